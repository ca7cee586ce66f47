/*
 * Keeps two hashes in step: one answers look-ups by session id, the other lists each account's
 * session ids so that a change to an account drops its entries without a scan.
 */
#include "auth/live_sessions.h"

#include "core/change_bus.h"

namespace vserver {

LiveSessions::LiveSessions(ChangeBus &changes, QObject *parent)
    : QObject(parent)
{
    m_clock.start();
    connect(&changes, &ChangeBus::accountChanged, this, &LiveSessions::forget);
}

std::optional<Account> LiveSessions::find(const QString &sessionId, const QString &userId) const
{
    // The user id must match as well, and an entry past its age counts as unknown but stays stored
    // until it is replaced or dropped.
    const auto it = m_bySession.constFind(sessionId);
    if (it == m_bySession.constEnd() || it->account.id != userId ||
        m_clock.elapsed() - it->foundAtMs > kMaxAgeMs)
        return std::nullopt;
    return it->account;
}

void LiveSessions::remember(const QString &sessionId, const Account &account)
{
    if (m_bySession.size() >= kMaxEntries) {
        m_bySession.clear();
        m_sessionsOf.clear();
    }
    m_bySession.insert(sessionId, Entry{account, m_clock.elapsed()});
    m_sessionsOf[account.id].insert(sessionId);
}

void LiveSessions::forget(const QString &userId)
{
    const QSet<QString> sessions = m_sessionsOf.take(userId);
    for (const QString &sessionId : sessions)
        m_bySession.remove(sessionId);
}

} // namespace vserver
