/*
 * Keeps sessions and refresh tokens in two tables tied by the session id. Opening a session writes
 * its row and a first token; each rotation marks one token revoked and inserts another under the
 * same session. Used tokens stay in the table so that their return can be recognised, whereas
 * closing a session deletes its rows. The clear text of a token leaves only through the returned
 * Issued value.
 */
#include "auth/session_store.h"

#include "core/jwt.h"

#include <QCryptographicHash>
#include <QUuid>
#include <openssl/rand.h>

namespace vserver {

namespace {

// A fixed-width UTC text with milliseconds, so comparing stored times as strings also orders them
// by time.
QString storedNow()
{
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

// The digest has no salt, so equal tokens give equal digests and find can look one up by equality.
// Changing it would orphan the tokens already stored.
QString digest(const QString &token)
{
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// 24 random bytes become 32 base64url characters. If no randomness is available there is no token,
// never a weaker one.
std::optional<QString> randomToken()
{
    QByteArray bytes(24, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(bytes.data()), int(bytes.size())) != 1)
        return std::nullopt;
    return QString::fromLatin1(jwt::base64UrlEncode(bytes));
}

} // namespace

// The caller gets the only clear copy; once it is dropped, the token cannot be recovered from the
// database.
std::optional<QString> SessionStore::issueToken(const QString &userId, const QString &sessionId)
{
    const auto token = randomToken();
    if (!token)
        return std::nullopt;
    const SqlResult result =
        m_db.exec(QStringLiteral("INSERT INTO auth_refresh_tokens (token_hash, user_id, "
                                 "session_id, revoked, created_at) VALUES (?, ?, ?, 0, ?)"),
                  {digest(*token), userId, sessionId, storedNow()});
    if (!result.ok)
        return std::nullopt;
    return token;
}

std::optional<SessionStore::Issued> SessionStore::open(const QString &userId)
{
    Issued issued;
    issued.sessionId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString now = storedNow();
    // Parsed back from the stored text, so this value equals the one find later reads from
    // created_at.
    issued.signedInAt = QDateTime::fromString(now, Qt::ISODateWithMs);
    if (!m_db.exec(QStringLiteral(
                       "INSERT INTO auth_sessions (id, user_id, created_at, updated_at) VALUES (?, ?, ?, ?)"),
                   {issued.sessionId, userId, now, now})
             .ok)
        return std::nullopt;
    // The session row must exist before its token is of use, since find joins the two tables.
    const auto token = issueToken(userId, issued.sessionId);
    if (!token)
        return std::nullopt;
    issued.refreshToken = *token;
    return issued;
}

// Revoked tokens are returned too, with the flag set, so that the caller can detect reuse. The
// join hides tokens whose session row is gone. A failed query looks the same as an unknown token.
std::optional<SessionStore::TokenRecord> SessionStore::find(const QString &refreshToken)
{
    if (refreshToken.isEmpty())
        return std::nullopt;
    const SqlResult result =
        m_db.exec(QStringLiteral("SELECT t.id, t.user_id, t.session_id, t.revoked, s.created_at "
                                 "FROM auth_refresh_tokens t JOIN auth_sessions s ON s.id = t.session_id "
                                 "WHERE t.token_hash = ?"),
                  {digest(refreshToken)});
    if (!result.ok || result.rows.isEmpty())
        return std::nullopt;
    const QVariantList &row = result.rows.first();
    TokenRecord record;
    record.id = row.value(0).toLongLong();
    record.userId = row.value(1).toString();
    record.sessionId = row.value(2).toString();
    record.revoked = row.value(3).toInt() != 0;
    record.signedInAt = QDateTime::fromString(row.value(4).toString(), Qt::ISODateWithMs);
    return record;
}

std::optional<SessionStore::Issued> SessionStore::rotate(const TokenRecord &record)
{
    // The conditional update is the compare-and-set that lets exactly one refresh through.
    const SqlResult used =
        m_db.exec(QStringLiteral("UPDATE auth_refresh_tokens SET revoked = 1 WHERE id = ? AND revoked = 0"),
                  {record.id});
    // Of two requests holding the same record, the first changes one row and the second changes
    // none, because revoked is already 1.
    if (!used.ok || used.rowsAffected != 1)
        return std::nullopt;
    m_db.exec(QStringLiteral("UPDATE auth_sessions SET updated_at = ? WHERE id = ?"),
              {storedNow(), record.sessionId});
    const auto token = issueToken(record.userId, record.sessionId);
    if (!token)
        return std::nullopt;
    // The start of the session is carried over unchanged, so refreshing does not make the sign-in
    // look more recent.
    return Issued{record.sessionId, *token, record.signedInAt};
}

bool SessionStore::revokeFamily(const QString &sessionId)
{
    return m_db
        .exec(QStringLiteral("UPDATE auth_refresh_tokens SET revoked = 1 WHERE session_id = ?"), {sessionId})
        .ok;
}

// An ended session has no row. A failed query also counts as absent, so a database error refuses
// the token.
bool SessionStore::exists(const QString &sessionId)
{
    if (sessionId.isEmpty())
        return false;
    const SqlResult result =
        m_db.exec(QStringLiteral("SELECT 1 FROM auth_sessions WHERE id = ?"), {sessionId});
    return result.ok && !result.rows.isEmpty();
}

// Tokens go first, and the session row is kept if that step fails. Closing an unknown session
// deletes nothing and still returns true.
bool SessionStore::close(const QString &sessionId)
{
    return m_db.exec(QStringLiteral("DELETE FROM auth_refresh_tokens WHERE session_id = ?"), {sessionId})
               .ok &&
           m_db.exec(QStringLiteral("DELETE FROM auth_sessions WHERE id = ?"), {sessionId}).ok;
}

bool SessionStore::closeAllOf(const QString &userId, const QString &exceptSessionId)
{
    // A null QString binds as SQL NULL, and "id <> NULL" matches nothing: spell out both cases.
    if (exceptSessionId.isEmpty()) {
        return m_db.exec(QStringLiteral("DELETE FROM auth_refresh_tokens WHERE user_id = ?"), {userId}).ok &&
               m_db.exec(QStringLiteral("DELETE FROM auth_sessions WHERE user_id = ?"), {userId}).ok;
    }
    // For a user with sessions a, b and c and the exception b, the rows of a and c go while those
    // of b remain.
    return m_db.exec(QStringLiteral("DELETE FROM auth_refresh_tokens WHERE user_id = ? AND session_id <> ?"),
                     {userId, exceptSessionId})
               .ok &&
           m_db.exec(QStringLiteral("DELETE FROM auth_sessions WHERE user_id = ? AND id <> ?"),
                     {userId, exceptSessionId})
               .ok;
}

} // namespace vserver
