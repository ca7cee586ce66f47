/*
 * Answers the token, logout and current-user endpoints under /auth/v1. Requests pass gatewayCheck
 * first; token requests then go through the throttle and split by grant_type, while logout and
 * currentUser identify the caller with BearerAuthenticator. Both grants end in sessionReply, which
 * signs an access token for a session that SessionStore has just opened or rotated. The stores are
 * built per request on the shared database, so between requests the module itself keeps just the
 * throttle's state.
 */
#include "auth/auth_module.h"

#include "auth/account_store.h"
#include "auth/auth_error_reply.h"
#include "auth/bearer_authenticator.h"
#include "auth/password_hasher.h"
#include "auth/session_store.h"
#include "core/http_util.h"
#include "core/jwt.h"
#include "core/strict_json.h"

#include <QDateTime>
#include <QHttpServer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

namespace vserver {

namespace {

// The first match wins: "scope=local&scope=global" gives "local". A missing name and an empty
// value both return an empty string, so a caller that must tell them apart passes present.
QString queryValue(const QHttpServerRequest &request, const QString &name, bool *present = nullptr)
{
    if (present)
        *present = false;
    for (const auto &item : queryItems(request, true)) {
        if (item.first == name) {
            if (present)
                *present = true;
            return item.second;
        }
    }
    return {};
}

// The body of an auth request: a JSON object, or the reason it is not one.
std::optional<QJsonObject> jsonBody(const QHttpServerRequest &request, QString *error)
{
    const QByteArray body = request.body();
    // An empty body counts as an empty object, so the grant's own field checks answer it: the
    // password grant says "missing email or phone" instead of reporting bad JSON.
    if (body.trimmed().isEmpty())
        return QJsonObject{};
    const auto doc = parseStrictJson(body);
    if (!doc) {
        *error = QStringLiteral("Could not parse request body as JSON: invalid JSON");
        return std::nullopt;
    }
    // Valid JSON such as [1] still stops here, because the grants look fields up by name. Both
    // failing paths set error, which the callers hand to badJson.
    if (!doc->isObject()) {
        *error = QStringLiteral("Could not parse request body as JSON: expected an object");
        return std::nullopt;
    }
    return doc->object();
}

QHttpServerResponse badJson(const QHttpServerRequest &request, const QString &message)
{
    return AuthErrorReply::make(request, 400, QStringLiteral("bad_json"), message);
}

QHttpServerResponse rateLimited(const QHttpServerRequest &request)
{
    return AuthErrorReply::make(request, 429, QStringLiteral("over_request_rate_limit"),
                                QStringLiteral("Request rate limit reached"));
}

QString issuer(const QHttpServerRequest &request)
{
    QUrl url = request.url();
    // Scheme, host and port stay as the request had them and the rest is replaced, so a call to
    // /auth/v1/token?grant_type=password yields an issuer ending in /auth/v1.
    url.setPath(QStringLiteral("/auth/v1"));
    url.setQuery(QString());
    url.setFragment(QString());
    return url.toString();
}

} // namespace

bool AuthModule::createSchema(ServerContext &ctx, QString *error)
{
    return AccountStore::createSchema(*ctx.db, error);
}

// The handlers capture this, so the module must live as long as the server can still dispatch to
// these routes.
void AuthModule::registerRoutes(QHttpServer &http)
{
    http.route(QStringLiteral("/auth/v1/token"), QHttpServerRequest::Method::Post,
               [this](const QHttpServerRequest &request) { return token(request); });
    http.route(QStringLiteral("/auth/v1/logout"), QHttpServerRequest::Method::Post,
               [this](const QHttpServerRequest &request) { return logout(request); });
    http.route(QStringLiteral("/auth/v1/user"), QHttpServerRequest::Method::Get,
               [this](const QHttpServerRequest &request) { return currentUser(request); });
}

QHttpServerResponse AuthModule::token(const QHttpServerRequest &request)
{
    // The response type can be moved but not copied, hence the move out of the optional. Running
    // this before the throttle keeps refused requests from counting against the address.
    if (auto refused = gatewayCheck(request, m_ctx.keys, m_ctx.config.maxBodyBytes))
        return std::move(*refused);
    // This limit goes by remote address and covers both grants, even an unsupported grant_type.
    // The password grant adds a second limit by login name.
    if (!m_throttle.admitRequest(request.remoteAddress()))
        return rateLimited(request);
    const QString grantType = queryValue(request, QStringLiteral("grant_type"));
    if (grantType == QLatin1String("password"))
        return passwordGrant(request);
    if (grantType == QLatin1String("refresh_token"))
        return refreshGrant(request);
    // A missing grant_type ends here too, since queryValue returns an empty string for it; a
    // grant_type in the JSON body is not looked at.
    return AuthErrorReply::make(request, 400, QStringLiteral("invalid_credentials"),
                                QStringLiteral("unsupported_grant_type"));
}

QHttpServerResponse AuthModule::passwordGrant(const QHttpServerRequest &request)
{
    QString error;
    const auto body = jsonBody(request, &error);
    if (!body)
        return badJson(request, error);
    // A missing or non-string field reads as an empty string, so {"email": 5} is handled like no
    // email at all. The password is not trimmed, because spaces may be part of it.
    const QString email = body->value(QLatin1String("email")).toString().trimmed();
    const QString phone = body->value(QLatin1String("phone")).toString().trimmed();
    const QString password = body->value(QLatin1String("password")).toString();
    if (!email.isEmpty() && !phone.isEmpty()) {
        return AuthErrorReply::make(
            request, 400, QStringLiteral("validation_failed"),
            QStringLiteral("Only an email address or phone number should be provided on login."));
    }
    // After this and the check above exactly one of the two is filled, which the choice of login
    // and of the lookup below relies on.
    if (email.isEmpty() && phone.isEmpty()) {
        return AuthErrorReply::make(request, 400, QStringLiteral("validation_failed"),
                                    QStringLiteral("missing email or phone"));
    }

    // An account that had too many wrong passwords is not tried, so that the answer tells a
    // guesser nothing; an account that does not exist is held back the same way.
    const QString login = email.isEmpty() ? phone : email;
    if (!m_throttle.mayTry(login))
        return rateLimited(request);
    AccountStore accounts(*m_ctx.db);
    const auto account = email.isEmpty() ? accounts.findByPhone(phone) : accounts.findByEmail(email);
    // An unknown login and a wrong password share this path: both count as a failed try and get
    // the same reply, so the answer does not tell which logins exist.
    const auto invalid = [&] {
        m_throttle.wrongPassword(login);
        return AuthErrorReply::make(request, 400, QStringLiteral("invalid_credentials"),
                                    QStringLiteral("Invalid login credentials"));
    };
    if (!account) {
        // There is no stored hash to check here, so the time of a check is spent anyway; a quicker
        // answer would give away that the account does not exist.
        PasswordHasher::burnVerifyTime(password);
        return invalid();
    }
    if (!PasswordHasher::verify(password, account->passwordHash))
        return invalid();
    // Only someone who knows the password learns that the account is switched off.
    if (account->isDisabled())
        return AuthErrorReply::make(request, 400, QStringLiteral("user_banned"),
                                    QStringLiteral("User is banned"));

    const auto issued = SessionStore(*m_ctx.db).open(account->id);
    // The sign-in is recorded only once a session was opened. If either step fails, no tokens are
    // sent.
    if (!issued || !accounts.recordSignIn(account->id).ok()) {
        return AuthErrorReply::make(
            request, 500, QStringLiteral("unexpected_failure"),
            QStringLiteral("Unexpected failure, please check server logs for more information"));
    }
    // Read again so that the reply shows the account after recordSignIn; if it can no longer be
    // read, the copy loaded before the password check is used.
    const auto signedIn = accounts.findById(account->id);
    return sessionReply(request, signedIn.value_or(*account), issued->sessionId, issued->refreshToken,
                        issued->signedInAt.toSecsSinceEpoch());
}

// Trades a refresh token for a new pair. Rotation comes last, so a request refused because the
// account is missing or disabled does not spend the token.
QHttpServerResponse AuthModule::refreshGrant(const QHttpServerRequest &request)
{
    QString error;
    const auto body = jsonBody(request, &error);
    if (!body)
        return badJson(request, error);
    const QString refreshToken = body->value(QLatin1String("refresh_token")).toString();
    // Trimming serves the blank test alone; the lookup uses the token exactly as sent.
    if (refreshToken.trimmed().isEmpty()) {
        return AuthErrorReply::make(request, 400, QStringLiteral("validation_failed"),
                                    QStringLiteral("Refresh token is not valid"));
    }

    SessionStore sessions(*m_ctx.db);
    const auto record = sessions.find(refreshToken);
    if (!record) {
        return AuthErrorReply::make(request, 400, QStringLiteral("refresh_token_not_found"),
                                    QStringLiteral("Invalid Refresh Token: Refresh Token Not Found"));
    }
    const auto alreadyUsed = [&] {
        return AuthErrorReply::make(request, 400, QStringLiteral("refresh_token_already_used"),
                                    QStringLiteral("Invalid Refresh Token: Already Used"));
    };
    // A revoked token that turns up again may have been copied, and nothing tells which holder is
    // the rightful one. So the whole session's family is revoked: if R1 was traded for R2 and R1
    // comes back, R2 goes too.
    if (record->revoked) {
        sessions.revokeFamily(record->sessionId);
        return alreadyUsed();
    }
    const auto account = AccountStore(*m_ctx.db).findById(record->userId);
    if (!account) {
        return AuthErrorReply::make(request, 400, QStringLiteral("refresh_token_not_found"),
                                    QStringLiteral("Invalid Refresh Token: Refresh Token Not Found"));
    }
    if (account->isDisabled()) {
        return AuthErrorReply::make(request, 400, QStringLiteral("user_banned"),
                                    QStringLiteral("Invalid Refresh Token: User Banned"));
    }
    // Rotation can fail although the record looked unused, for instance when a parallel request
    // spent the token after find. The reply is then the same as above, but the family is left
    // alone.
    const auto rotated = sessions.rotate(*record);
    if (!rotated)
        return alreadyUsed();
    return sessionReply(request, *account, rotated->sessionId, rotated->refreshToken,
                        rotated->signedInAt.toSecsSinceEpoch());
}

// Writes nothing to the database, so the caller must have opened or rotated the session first.
QHttpServerResponse AuthModule::sessionReply(const QHttpServerRequest &request, const Account &account,
                                             const QString &sessionId, const QString &refreshToken,
                                             qint64 signedInAt)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // One reading of the clock feeds iat, exp and expires_at, so they agree: with now at 1000000
    // and a lifetime of 3600 seconds, exp is 1003600.
    const qint64 expiresAt = now + m_ctx.config.jwtExpirySeconds;
    // BearerAuthenticator later finds the caller by sub and session_id, so these two must keep
    // their names. The amr timestamp is the session's signedInAt, not the time of this reply.
    // Metadata is copied in at signing, so a later change shows up in the next token.
    const QJsonObject claims{
        {QStringLiteral("iss"), issuer(request)},
        {QStringLiteral("sub"), account.id},
        {QStringLiteral("aud"), QStringLiteral("authenticated")},
        {QStringLiteral("exp"), expiresAt},
        {QStringLiteral("iat"), now},
        {QStringLiteral("email"), account.email},
        {QStringLiteral("phone"), account.phone},
        {QStringLiteral("app_metadata"), account.appMetadata},
        {QStringLiteral("user_metadata"), account.userMetadata},
        {QStringLiteral("role"), QStringLiteral("authenticated")},
        {QStringLiteral("aal"), QStringLiteral("aal1")},
        {QStringLiteral("amr"), QJsonArray{QJsonObject{{QStringLiteral("method"), QStringLiteral("password")},
                                                       {QStringLiteral("timestamp"), signedInAt}}}},
        {QStringLiteral("session_id"), sessionId},
        {QStringLiteral("is_anonymous"), false},
    };
    const QJsonObject reply{
        {QStringLiteral("access_token"), jwt::sign(claims, m_ctx.keys.jwtSecret)},
        {QStringLiteral("token_type"), QStringLiteral("bearer")},
        {QStringLiteral("expires_in"), m_ctx.config.jwtExpirySeconds},
        {QStringLiteral("expires_at"), expiresAt},
        {QStringLiteral("refresh_token"), refreshToken},
        {QStringLiteral("user"), userJson(account)},
    };
    return jsonResponse(reply, 200);
}

QHttpServerResponse AuthModule::logout(const QHttpServerRequest &request)
{
    if (auto refused = gatewayCheck(request, m_ctx.keys, m_ctx.config.maxBodyBytes))
        return std::move(*refused);
    bool present = false;
    QString scope = queryValue(request, QStringLiteral("scope"), &present);
    // Only an absent scope means global; "scope=" is present but empty and is refused below.
    if (!present)
        scope = QStringLiteral("global");
    // Checked before the bearer token, so an unknown scope gets 400 whoever asks. It also means
    // the last branch below can only be global.
    if (scope != QLatin1String("global") && scope != QLatin1String("local") &&
        scope != QLatin1String("others")) {
        return AuthErrorReply::make(request, 400, QStringLiteral("validation_failed"),
                                    QStringLiteral("Unsupported logout scope \"%1\"").arg(scope));
    }
    const BearerAuthenticator::Check caller = BearerAuthenticator(m_ctx).check(request);
    if (!caller.ok())
        return AuthErrorReply::make(request, caller.status, caller.errorCode, caller.message);

    SessionStore sessions(*m_ctx.db);
    bool done = false;
    // With sessions A, B and C and a call from A, local closes A, others closes B and C, and
    // global closes all three.
    if (scope == QLatin1String("local"))
        done = sessions.close(caller.sessionId);
    else if (scope == QLatin1String("others"))
        done = sessions.closeAllOf(caller.account->id, caller.sessionId);
    else
        done = sessions.closeAllOf(caller.account->id);
    // Sent after the closing, so a listener that reads the sessions again sees the result, and
    // sent before done is tested, so a failed closing is announced as well.
    m_ctx.changes.publishAccountChange(caller.account->id);
    if (!done) {
        return AuthErrorReply::make(
            request, 500, QStringLiteral("unexpected_failure"),
            QStringLiteral("Unexpected failure, please check server logs for more information"));
    }
    return emptyResponse(204);
}

QHttpServerResponse AuthModule::currentUser(const QHttpServerRequest &request)
{
    if (auto refused = gatewayCheck(request, m_ctx.keys, m_ctx.config.maxBodyBytes))
        return std::move(*refused);
    const BearerAuthenticator::Check caller = BearerAuthenticator(m_ctx).check(request);
    if (!caller.ok())
        return AuthErrorReply::make(request, caller.status, caller.errorCode, caller.message);
    // The account as it is now: the one the check knew may be a sign-in or two behind.
    const std::optional<Account> account = AccountStore(*m_ctx.db).findById(caller.account->id);
    // The account can vanish between the check and this read; the reply then matches the one the
    // authenticator gives for a missing user.
    if (!account)
        return AuthErrorReply::make(request, 403, QStringLiteral("user_not_found"),
                                    QStringLiteral("User from sub claim in JWT does not exist"));
    return jsonResponse(userJson(*account), 200);
}

} // namespace vserver
