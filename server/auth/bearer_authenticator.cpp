/*
 * Turns a request's bearer token into the account and session behind it, or into a refusal whose
 * status, code and message the caller can send on. check verifies the JWT, then checkClaims looks
 * for the session among the shared live sessions and falls back to the database, remembering what
 * it finds there.
 */
#include "auth/bearer_authenticator.h"

#include "auth/live_sessions.h"
#include "auth/session_store.h"
#include "core/http_util.h"
#include "core/jwt.h"

#include <QDateTime>

namespace vserver {

namespace {

// The account stays empty, so it must not be dereferenced on a refusal, and access() yields
// anonymous rights.
BearerAuthenticator::Check refusal(int status, const QString &code, const QString &message)
{
    BearerAuthenticator::Check check;
    check.status = status;
    check.errorCode = code;
    check.message = message;
    return check;
}

} // namespace

BearerAuthenticator::Check BearerAuthenticator::check(const QHttpServerRequest &request)
{
    const QString token = bearerToken(request);
    if (token.isEmpty())
        return refusal(401, QStringLiteral("no_authorization"),
                       QStringLiteral("This endpoint requires a valid Bearer token"));

    const QString prefix = QStringLiteral("invalid JWT: unable to parse or verify signature, ");
    const jwt::Verified verified =
        jwt::verify(token, m_ctx.keys.jwtSecret, QDateTime::currentSecsSinceEpoch());
    // A new VerifyError needs its own case here; without one it would leave the switch and reach
    // checkClaims.
    switch (verified.error) {
    case jwt::VerifyError::None:
        break;
    case jwt::VerifyError::Expired:
        return refusal(403, QStringLiteral("bad_jwt"),
                       prefix + QStringLiteral("token has invalid claims: token is expired"));
    case jwt::VerifyError::BadSignature:
        return refusal(403, QStringLiteral("bad_jwt"),
                       prefix + QStringLiteral("token signature is invalid: signature is invalid"));
    case jwt::VerifyError::Malformed:
        return refusal(403, QStringLiteral("bad_jwt"), prefix + QStringLiteral("token is malformed"));
    }

    return checkClaims(verified.claims);
}

// Checks neither signature nor expiry, so the claims must have been verified before.
BearerAuthenticator::Check BearerAuthenticator::checkClaims(const QJsonObject &claims)
{
    // The anon key is a valid JWT too, but it names nobody.
    const QString subject = claims.value(QLatin1String("sub")).toString();
    if (subject.isEmpty())
        return refusal(403, QStringLiteral("bad_jwt"), QStringLiteral("invalid claim: missing sub claim"));

    const QString sessionId = claims.value(QLatin1String("session_id")).toString();
    std::optional<Account> account = m_ctx.sessions->find(sessionId, subject);
    // A hit skips the database checks in this block.
    if (!account) {
        account = AccountStore(*m_ctx.db).findById(subject);
        if (!account) {
            return refusal(403, QStringLiteral("user_not_found"),
                           QStringLiteral("User from sub claim in JWT does not exist"));
        }
        if (account->isDisabled())
            return refusal(403, QStringLiteral("user_banned"), QStringLiteral("User is banned"));
        // A token can outlast its session: once that is closed, the token is refused here although
        // its exp still lies ahead.
        if (!SessionStore(*m_ctx.db).exists(sessionId)) {
            return refusal(403, QStringLiteral("session_not_found"),
                           QStringLiteral("Session from session_id claim in JWT does not exist"));
        }
        // Reached only when all three checks passed; refusals are not remembered, so the next
        // request asks the database again.
        m_ctx.sessions->remember(sessionId, *account);
    }
    Check check;
    check.account = std::move(account);
    check.sessionId = sessionId;
    check.claims = claims;
    return check;
}

Access BearerAuthenticator::Check::access() const
{
    if (!account)
        return Access::anon();
    // The role comes from the account, not from the token's role claim.
    return Access{account->id, account->role()};
}

} // namespace vserver
