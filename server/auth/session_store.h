#pragma once

#include "core/database.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace vserver {

// Sign-in sessions and their rotating refresh tokens (auth_sessions, auth_refresh_tokens).
// Refresh tokens are long-lived credentials, so only their SHA-256 digests are stored.
class SessionStore {
public:
    explicit SessionStore(Database &db)
        : m_db(db)
    {
    }

    struct Issued {
        QString sessionId;
        QString refreshToken;
        QDateTime signedInAt; // when the session began (the amr timestamp)
    };

    struct TokenRecord {
        qint64 id = 0;
        QString userId;
        QString sessionId;
        bool revoked = false;
        QDateTime signedInAt;
    };

    // A new session with its first refresh token.
    std::optional<Issued> open(const QString &userId);
    std::optional<TokenRecord> find(const QString &refreshToken);
    // Marks the token used and issues its successor in the same session. Empty when the token
    // was used in the meantime: only one of two racing refreshes wins.
    std::optional<Issued> rotate(const TokenRecord &record);
    // A used token came back: someone holds a copy, so every token of that session dies.
    bool revokeFamily(const QString &sessionId);

    bool exists(const QString &sessionId);
    bool close(const QString &sessionId);
    // Every session of the user, except the one named (if any).
    bool closeAllOf(const QString &userId, const QString &exceptSessionId = {});

private:
    std::optional<QString> issueToken(const QString &userId, const QString &sessionId);

    Database &m_db;
};

} // namespace vserver
