#pragma once

#include "auth/account_store.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <optional>

namespace vserver {

class ChangeBus;

// The sessions this server has lately found live, with their accounts, so that a request with a
// user token waits on the database only for the first look-up of its session. Whatever ends a
// session or changes an account's rights reaches the change bus (a sign-out, a new password, an
// account switched off, deleted or given another role, made on this server or, through the
// database, on another one): the account's entries go at once. An entry is looked up again after
// kMaxAgeMs in any case, for a change made in the database by other means.
class LiveSessions : public QObject {
public:
    static constexpr qint64 kMaxAgeMs = 30'000;
    // Entries are made for signed tokens of live sessions only; past this many they all go.
    static constexpr qsizetype kMaxEntries = 100'000;

    explicit LiveSessions(ChangeBus &changes, QObject *parent = nullptr);

    // The account that the live session `sessionId` of `userId` belongs to, when known.
    std::optional<Account> find(const QString &sessionId, const QString &userId) const;
    void remember(const QString &sessionId, const Account &account);

private:
    void forget(const QString &userId);

    struct Entry {
        Account account;
        qint64 foundAtMs = 0;
    };
    QHash<QString, Entry> m_bySession;
    QHash<QString, QSet<QString>> m_sessionsOf; // by account id
    QElapsedTimer m_clock;
};

} // namespace vserver
