/*
 * Counts open sockets and held sessions and compares the counts with the caps. The questions
 * change nothing, so each socketOpened() or sessionHeld() needs one matching close or release with
 * the same key.
 */
#include "realtime/realtime_quota.h"

#include "core/client_limits.h"

namespace vserver {

namespace {

// A count that falls to zero is erased, so idle keys take no room; an unknown key is ignored.
void release(QHash<QString, int> &counts, const QString &key)
{
    const auto it = counts.find(key);
    if (it == counts.end())
        return;
    if (--it.value() <= 0)
        counts.erase(it);
}

} // namespace

std::optional<QString> RealtimeQuota::refusal(const QHostAddress &address) const
{
    // With a cap of 2, two open sockets refuse the third.
    if (m_sockets >= m_limits.sockets)
        return QStringLiteral("Too many connected users");
    if (m_perAddress.value(clientAddressKey(address)) >= m_limits.socketsPerAddress)
        return QStringLiteral("Too many connections from this address");
    return std::nullopt;
}

void RealtimeQuota::socketOpened(const QHostAddress &address)
{
    ++m_sockets;
    ++m_perAddress[clientAddressKey(address)];
}

void RealtimeQuota::socketClosed(const QHostAddress &address)
{
    --m_sockets;
    release(m_perAddress, clientAddressKey(address));
}

bool RealtimeQuota::mayHoldSession(const QString &session) const
{
    return m_perSession.value(session) < m_limits.socketsPerSession;
}

void RealtimeQuota::sessionHeld(const QString &session)
{
    ++m_perSession[session];
}

void RealtimeQuota::sessionReleased(const QString &session)
{
    release(m_perSession, session);
}

} // namespace vserver
