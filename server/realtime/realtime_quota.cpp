#include "realtime/realtime_quota.h"

namespace vserver {

namespace {

void release(QHash<QString, int> &counts, const QString &key)
{
    const auto it = counts.find(key);
    if (it == counts.end())
        return;
    if (--it.value() <= 0)
        counts.erase(it);
}

} // namespace

QString RealtimeQuota::addressKey(const QHostAddress &address)
{
    bool isIPv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIPv4);
    if (isIPv4)
        return QHostAddress(ipv4).toString();
    Q_IPV6ADDR ipv6 = address.toIPv6Address();
    for (int i = 8; i < 16; ++i)
        ipv6[i] = 0;
    return QHostAddress(ipv6).toString() + QStringLiteral("/64");
}

std::optional<QString> RealtimeQuota::refusal(const QHostAddress &address) const
{
    if (m_sockets >= m_limits.sockets)
        return QStringLiteral("Too many connected users");
    if (m_perAddress.value(addressKey(address)) >= m_limits.socketsPerAddress)
        return QStringLiteral("Too many connections from this address");
    return std::nullopt;
}

void RealtimeQuota::socketOpened(const QHostAddress &address)
{
    ++m_sockets;
    ++m_perAddress[addressKey(address)];
}

void RealtimeQuota::socketClosed(const QHostAddress &address)
{
    --m_sockets;
    release(m_perAddress, addressKey(address));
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
