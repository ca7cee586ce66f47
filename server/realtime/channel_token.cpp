/*
 * Turns a JWT into the verdict a channel works by: its claims, its expiry and, if it cannot be
 * used, the reason. verify() settles the failure once; the message methods and mayRead() only read
 * the stored result. Rights are not part of verification and are set afterwards with setAccess().
 */
#include "realtime/channel_token.h"

#include "core/jwt.h"

namespace vserver {

ChannelToken ChannelToken::verify(const QString &token, const ServerKeys &keys, qint64 nowSeconds)
{
    ChannelToken result;
    result.m_token = token;
    const jwt::Verified verified = jwt::verify(token, keys.jwtSecret, nowSeconds);
    // Kept before the error is examined, because the later steps need the claims or the expiry
    // even of a refused token.
    result.m_claims = verified.claims;
    const QJsonValue exp = verified.claims.value(QLatin1String("exp"));
    // 0 means that exp is absent or not a number.
    result.m_expiresAt = exp.isDouble() ? qint64(exp.toDouble()) : 0;
    switch (verified.error) {
    case jwt::VerifyError::None:
        break;
    case jwt::VerifyError::Expired:
        result.m_failure = Failure::Expired;
        // A token that expired at 940 and is checked at 1000 gives 60, the figure
        // shutdownMessage() reports.
        result.m_expiredSecondsAgo = nowSeconds - result.m_expiresAt;
        return result;
    case jwt::VerifyError::BadSignature:
        result.m_failure = Failure::BadSignature;
        return result;
    case jwt::VerifyError::Malformed:
        // A signed token whose only fault is a missing exp lacks a required claim.
        result.m_failure = verified.claims.isEmpty() ? Failure::Malformed : Failure::MissingClaims;
        return result;
    }
    // A token that passed jwt::verify() is still refused unless its role is a text.
    if (!result.m_claims.value(QLatin1String("role")).isString()) {
        result.m_failure = Failure::MissingClaims;
        return result;
    }
    result.m_failure = Failure::None;
    return result;
}

QString ChannelToken::joinError() const
{
    switch (m_failure) {
    case Failure::None:
        return {};
    case Failure::Malformed:
        return QStringLiteral("MalformedJWT: ") + shutdownMessage();
    case Failure::BadSignature:
        return QStringLiteral("JwtSignatureError: ") + shutdownMessage();
    case Failure::Expired:
    case Failure::MissingClaims:
        // Both failures share one code; the text after it tells them apart.
        return QStringLiteral("InvalidJWTToken: ") + shutdownMessage();
    }
    return {};
}

QString ChannelToken::shutdownMessage() const
{
    switch (m_failure) {
    case Failure::None:
        return {};
    case Failure::Malformed:
        return QStringLiteral("The token provided is not a valid JWT");
    case Failure::BadSignature:
        return QStringLiteral("Failed to validate JWT signature");
    case Failure::Expired:
        return QStringLiteral("Token has expired %1 seconds ago").arg(m_expiredSecondsAgo);
    case Failure::MissingClaims:
        return QStringLiteral("Fields `role` and `exp` are required in JWT");
    }
    return {};
}

bool ChannelToken::mayRead(const RowChange &change) const
{
    // Validity comes first, so rights set on a refused token are never consulted.
    return isValid() && RowRules::maySee(m_access, change);
}

} // namespace vserver
