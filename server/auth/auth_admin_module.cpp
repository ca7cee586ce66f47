/*
 * Serves the user administration routes under /auth/v1/admin/users, and the route by which
 * signed-in users change their own account. Each handler first checks the caller, then parses and
 * validates the whole body, and only then writes through AccountStore. The admin routes want a
 * service token, while the own-user route works on the account behind the caller's bearer token.
 * Routes that change or delete an existing account publish the change, and successful creates and
 * updates answer with the account as stored.
 */
#include "auth/auth_admin_module.h"

#include "auth/account_store.h"
#include "auth/auth_error_reply.h"
#include "auth/bearer_authenticator.h"
#include "core/http_util.h"
#include "core/service_role_key.h"
#include "core/strict_json.h"

#include <QHttpServer>
#include <QRegularExpression>
#include <QUuid>
#include <cmath>

namespace vserver {

namespace {

// Every refusal made here takes this path, so clients get one error shape. The code is passed as a
// Latin-1 literal.
QHttpServerResponse refuse(const QHttpServerRequest &request, int status, const char *code,
                           const QString &message)
{
    return AuthErrorReply::make(request, status, QLatin1String(code), message);
}

QHttpServerResponse userNotFound(const QHttpServerRequest &request)
{
    return refuse(request, 404, "user_not_found", QStringLiteral("User not found"));
}

// The detail, often a raw database error, goes to the server log; the client only sees the general
// text.
QHttpServerResponse unexpectedFailure(const QHttpServerRequest &request, const QString &detail)
{
    qWarning("auth admin: %s", qPrintable(detail));
    return refuse(request, 500, "unexpected_failure",
                  QStringLiteral("Unexpected failure, please check server logs for more information"));
}

// The request's JSON object (an empty body is an empty object), or the refusal.
std::optional<QJsonObject> bodyObject(const QHttpServerRequest &request,
                                      std::optional<QHttpServerResponse> *refusal)
{
    // Lets a request without a body through as a change of nothing; required fields are then
    // checked by the handler.
    if (request.body().trimmed().isEmpty())
        return QJsonObject{};
    const auto doc = parseStrictJson(request.body());
    // Valid JSON that is not an object, such as [] or 5, is refused like broken JSON. The refusal
    // is set exactly when nullopt is returned, and the callers rely on that when they move it out.
    if (!doc || !doc->isObject()) {
        *refusal = refuse(request, 400, "bad_json", QStringLiteral("Could not parse request body as JSON"));
        return std::nullopt;
    }
    return doc->object();
}

// The fields of a user change, each checked for its type. Unknown fields are left alone, as
// GoTrue leaves them.
struct UserChange {
    // An empty optional means the field was not sent, which differs from an empty string: for
    // password, the first leaves it alone and the second is refused as too short.
    std::optional<QString> email, phone, password, banDuration, id;
    // The first is filled from whichever key the route uses for user metadata, see readChange.
    std::optional<QJsonObject> userMetadata, appMetadata;
};

// metadataKey is "user_metadata" on the admin routes and "data" on the own-user route. On nullopt,
// error holds the message for the reply.
std::optional<UserChange> readChange(const QJsonObject &body, const char *metadataKey, QString *error)
{
    UserChange change;
    const auto text = [&](const char *key, std::optional<QString> *out) {
        const QJsonValue value = body.value(QLatin1String(key));
        // A top-level null counts as not sent. Only inside a metadata object does null mean
        // removal, see merged.
        if (value.isUndefined() || value.isNull())
            return true;
        if (!value.isString()) {
            *error = QStringLiteral("%1 must be a string").arg(QLatin1String(key));
            return false;
        }
        *out = value.toString();
        return true;
    };
    const auto object = [&](const char *key, std::optional<QJsonObject> *out) {
        const QJsonValue value = body.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull())
            return true;
        if (!value.isObject()) {
            *error = QStringLiteral("%1 must be an object").arg(QLatin1String(key));
            return false;
        }
        *out = value.toObject();
        return true;
    };
    // The chain stops at the first field of the wrong type, so the error names that one:
    // {"email":5,"phone":6} gives "email must be a string".
    if (!text("email", &change.email) || !text("phone", &change.phone) ||
        !text("password", &change.password) || !text("ban_duration", &change.banDuration) ||
        !text("id", &change.id) || !object(metadataKey, &change.userMetadata) ||
        !object("app_metadata", &change.appMetadata))
        return std::nullopt;
    return change;
}

// GoTrue merges a metadata change into what is stored: keys given are set, keys given as null
// are removed, the others stay.
QJsonObject merged(QJsonObject stored, const QJsonObject &change)
{
    // Works on the top level only; a nested object replaces the old one whole. Stored
    // {"a":1,"b":2} with change {"b":null,"c":3} gives {"a":1,"c":3}.
    for (auto it = change.begin(); it != change.end(); ++it) {
        if (it.value().isNull())
            stored.remove(it.key());
        else
            stored.insert(it.key(), it.value());
    }
    return stored;
}

// A ban_duration as GoTrue reads it, a Go duration such as "876000h" or "1h30m", in seconds;
// nullopt when it is not one.
std::optional<double> durationSeconds(const QString &text)
{
    // ms stands before m in the unit list because the first alternative that fits is taken:
    // otherwise "5ms" would match as "5m" and leave an s over.
    static const QRegularExpression part(
        QStringLiteral("(\\d+(?:\\.\\d*)?|\\.\\d+)(ns|us|\u00b5s|ms|s|m|h)"));
    if (text.isEmpty())
        return std::nullopt;
    // Zero is the one value accepted without a unit.
    if (text == QLatin1String("0"))
        return 0.0;
    double seconds = 0;
    qsizetype at = 0;
    auto parts = part.globalMatch(text);
    while (parts.hasNext()) {
        const QRegularExpressionMatch match = parts.next();
        // Each part must start where the last one ended. A gap or a sign is therefore refused: in
        // "1h 30m" the second match starts at 3 instead of 2, and in "-1h" the first starts at 1
        // instead of 0.
        if (match.capturedStart() != at)
            return std::nullopt;
        at = match.capturedEnd();
        const QString unit = match.captured(2);
        // The last branch covers both spellings of microseconds, as the pattern lets no other unit
        // through.
        const double scale = unit == QLatin1String("h")    ? 3600.0
                             : unit == QLatin1String("m")  ? 60.0
                             : unit == QLatin1String("s")  ? 1.0
                             : unit == QLatin1String("ms") ? 1e-3
                             : unit == QLatin1String("ns") ? 1e-9
                                                           : 1e-6;
        // "1h30m" adds 3600 and 1800 to give 5400.
        seconds += match.captured(1).toDouble() * scale;
    }
    // Catches text left after the last match, text with no match at all, and numbers too large for
    // a double.
    if (at != text.size() || !std::isfinite(seconds))
        return std::nullopt;
    return seconds;
}

QJsonObject usersPage(const QList<Account> &accounts)
{
    QJsonArray users;
    for (const Account &account : accounts)
        users.append(userJson(account));
    return QJsonObject{{QStringLiteral("users"), users},
                       {QStringLiteral("aud"), QStringLiteral("authenticated")}};
}

} // namespace

// The handlers capture this, so the module must live as long as the server can call them. The
// <arg> part of the path arrives as the first parameter, ahead of the request.
void AuthAdminModule::registerRoutes(QHttpServer &http)
{
    using Method = QHttpServerRequest::Method;
    http.route(QStringLiteral("/auth/v1/admin/users"), Method::Post,
               [this](const QHttpServerRequest &request) { return createUser(request); });
    http.route(QStringLiteral("/auth/v1/admin/users"), Method::Get,
               [this](const QHttpServerRequest &request) { return listUsers(request); });
    http.route(QStringLiteral("/auth/v1/admin/users/<arg>"), Method::Get,
               [this](const QString &id, const QHttpServerRequest &request) { return getUser(id, request); });
    http.route(
        QStringLiteral("/auth/v1/admin/users/<arg>"), Method::Put,
        [this](const QString &id, const QHttpServerRequest &request) { return updateUser(id, request); });
    http.route(
        QStringLiteral("/auth/v1/admin/users/<arg>"), Method::Delete,
        [this](const QString &id, const QHttpServerRequest &request) { return deleteUser(id, request); });
    // Shares this class but not the service token check: the caller here is a user.
    http.route(QStringLiteral("/auth/v1/user"), Method::Put,
               [this](const QHttpServerRequest &request) { return updateOwnUser(request); });
}

// Returns nullopt when the caller may go on and the finished refusal otherwise, so each admin
// handler calls it before anything else.
std::optional<QHttpServerResponse> AuthAdminModule::requireServiceRole(const QHttpServerRequest &request)
{
    // The gateway rules, including the limit on body size, come first, before the token is looked
    // at.
    if (auto refused = gatewayCheck(request, m_ctx.keys, m_ctx.config.maxBodyBytes))
        return refused;
    if (service_role::isServiceToken(bearerToken(request), m_ctx.keys))
        return std::nullopt;
    // Anything else is refused as the auth server refuses it: no token, a bad one, or a user's.
    const BearerAuthenticator::Check caller = BearerAuthenticator(m_ctx).check(request);
    // A missing or bad token keeps the status and code of the ordinary token check.
    if (!caller.ok())
        return AuthErrorReply::make(request, caller.status, caller.errorCode, caller.message);
    // Reached with a valid user token. The user's role is not consulted, so an admin's own token
    // gets this 403 too.
    return refuse(request, 403, "not_admin", QStringLiteral("User not allowed"));
}

// Repeats some checks that AccountStore::create makes itself, because here each one has its own
// HTTP status and error code.
QHttpServerResponse AuthAdminModule::createUser(const QHttpServerRequest &request)
{
    // The response type can only be moved, hence the std::move here and in the other handlers.
    if (auto refused = requireServiceRole(request))
        return std::move(*refused);
    std::optional<QHttpServerResponse> refusal;
    const auto body = bodyObject(request, &refusal);
    if (!body)
        return std::move(*refusal);
    QString error;
    const auto change = readChange(*body, "user_metadata", &error);
    if (!change)
        return refuse(request, 400, "validation_failed", error);

    NewAccount input;
    // Fields that were not sent become empty strings and are caught by the checks below.
    input.email = change->email.value_or(QString());
    input.phone = change->phone.value_or(QString());
    input.password = change->password.value_or(QString());
    input.userMetadata = change->userMetadata.value_or(QJsonObject{});
    input.appMetadata = change->appMetadata.value_or(QJsonObject{});
    if (change->id) {
        // Parsed and written out again so that ids are stored in one form, lower case without
        // braces, since findById compares text. Text that is no UUID gives a null one, and so does
        // the all-zero UUID; both are refused.
        const QUuid id = QUuid::fromString(*change->id);
        if (id.isNull())
            return refuse(request, 400, "validation_failed", QStringLiteral("id must be a UUID"));
        input.id = id.toString(QUuid::WithoutBraces);
    }
    // Trimmed as the store trims, so an email of spaces counts as missing.
    if (input.email.trimmed().isEmpty() == input.phone.trimmed().isEmpty())
        return refuse(request, 400, "validation_failed",
                      QStringLiteral("Give either an email address or a phone number"));
    // This server keeps a password for every account; GoTrue's own check says the same.
    if (input.password.size() < AccountStore::kMinPasswordLength)
        return refuse(request, 422, "weak_password",
                      QStringLiteral("Password should be at least %1 characters.")
                          .arg(AccountStore::kMinPasswordLength));
    // Stays empty when no ban is asked for or it is "none". Only whether the duration is above
    // zero matters afterwards: "1s" and "876000h" both set the switch, and the length is not
    // stored.
    std::optional<double> ban;
    if (change->banDuration && *change->banDuration != QLatin1String("none")) {
        ban = durationSeconds(*change->banDuration);
        if (!ban)
            return refuse(request, 400, "validation_failed",
                          QStringLiteral("invalid format for ban duration: %1").arg(*change->banDuration));
    }
    // A ban is kept as the account's switch, which sign-in and every token check read.
    if (ban && *ban > 0)
        input.userMetadata.insert(QStringLiteral("is_disabled"), true);

    AccountStore accounts(*m_ctx.db);
    Account created;
    const AccountStore::Outcome outcome = accounts.create(input, &created);
    // Turns the store's outcome into HTTP. A conflict is named after the field the account was to
    // sign in with.
    switch (outcome.status) {
    case AccountStore::Status::Ok:
        return jsonResponse(userJson(created), 200);
    case AccountStore::Status::Conflict:
        return input.email.trimmed().isEmpty() ? refuse(request, 422, "phone_exists", outcome.message)
                                               : refuse(request, 422, "email_exists", outcome.message);
    case AccountStore::Status::Invalid:
        return refuse(request, 400, "validation_failed", outcome.message);
    // create does not return NotFound; it is listed so that the switch covers every status.
    case AccountStore::Status::NotFound:
    case AccountStore::Status::Failed:
        break;
    }
    return unexpectedFailure(request, outcome.message);
}

QHttpServerResponse AuthAdminModule::listUsers(const QHttpServerRequest &request)
{
    if (auto refused = requireServiceRole(request))
        return std::move(*refused);
    // Used when a parameter is absent or empty.
    qint64 page = 1, perPage = 50;
    // Text that is not a number is turned into 0 so that the range check below refuses it. If a
    // parameter is repeated, the last one counts.
    for (const auto &[name, value] : queryItems(request, true)) {
        bool ok = true;
        const qint64 number = value.isEmpty() ? -1 : value.toLongLong(&ok);
        if (name == QLatin1String("page") && !value.isEmpty())
            page = ok ? number : 0;
        else if (name == QLatin1String("per_page") && !value.isEmpty())
            perPage = ok ? number : 0;
    }
    if (page < 1 || perPage < 1 || perPage > 1000000)
        return refuse(request, 400, "validation_failed", QStringLiteral("Bad Pagination Parameters"));

    // Newest first, as GoTrue sorts them by default.
    QList<Account> all = AccountStore(*m_ctx.db).list();
    // The store lists oldest first.
    std::reverse(all.begin(), all.end());
    const qint64 total = all.size();
    // With 120 accounts and 50 per page, page 3 starts at 100 and shows min(50, 20) = 20. Page 4
    // would start at 150, is held to 120, and shows an empty list rather than an error.
    const qint64 first = std::min(total, (page - 1) * perPage);
    const QList<Account> shown = all.mid(first, std::min<qint64>(perPage, total - first));

    QHttpServerResponse response = jsonResponse(usersPage(shown), 200);
    // Division rounded up: (120 + 49) / 50 = 3. With no accounts it would be 0, so page 1 is the
    // least.
    const qint64 lastPage = std::max<qint64>(1, (total + perPage - 1) / perPage);
    QStringList links;
    const auto link = [&](qint64 number, const char *rel) {
        links << QStringLiteral("</admin/users?page=%1&per_page=%2>; rel=\"%3\"")
                     .arg(number)
                     .arg(perPage)
                     .arg(QLatin1String(rel));
    };
    // Page 1 of 3 links next to 2 and last to 3; the last page, and any beyond it, has no next
    // link.
    if (page < lastPage)
        link(page + 1, "next");
    link(lastPage, "last");
    // The count of all accounts, not of those on this page.
    response.addHeader(QByteArrayLiteral("x-total-count"), QByteArray::number(total));
    response.addHeader(QByteArrayLiteral("link"), links.join(QStringLiteral(", ")).toUtf8());
    return response;
}

QHttpServerResponse AuthAdminModule::getUser(const QString &id, const QHttpServerRequest &request)
{
    if (auto refused = requireServiceRole(request))
        return std::move(*refused);
    const auto account = AccountStore(*m_ctx.db).findById(id);
    if (!account)
        return userNotFound(request);
    return jsonResponse(userJson(*account), 200);
}

// Everything that can be refused is checked before the first write, so a request with one bad
// field changes nothing.
QHttpServerResponse AuthAdminModule::updateUser(const QString &id, const QHttpServerRequest &request)
{
    if (auto refused = requireServiceRole(request))
        return std::move(*refused);
    std::optional<QHttpServerResponse> refusal;
    const auto body = bodyObject(request, &refusal);
    if (!body)
        return std::move(*refusal);
    QString error;
    const auto change = readChange(*body, "user_metadata", &error);
    if (!change)
        return refuse(request, 400, "validation_failed", error);
    AccountStore accounts(*m_ctx.db);
    // This copy is the base for the merges and for comparing the email and phone.
    const auto account = accounts.findById(id);
    if (!account)
        return userNotFound(request);
    // Accounts sign in with what they were made with; moving them to another is not offered.
    if ((change->email && *change->email != account->email) ||
        (change->phone && *change->phone != account->phone))
        return refuse(request, 422, "validation_failed",
                      QStringLiteral("Changing an account's email address or phone number is not supported"));
    if (change->password && change->password->size() < AccountStore::kMinPasswordLength)
        return refuse(request, 422, "weak_password",
                      QStringLiteral("Password should be at least %1 characters.")
                          .arg(AccountStore::kMinPasswordLength));
    // Three states: empty leaves the switch as it is, true bans, false lifts the ban.
    std::optional<bool> banned;
    if (change->banDuration) {
        if (*change->banDuration == QLatin1String("none")) {
            banned = false;
        } else {
            const auto seconds = durationSeconds(*change->banDuration);
            if (!seconds)
                return refuse(
                    request, 400, "validation_failed",
                    QStringLiteral("invalid format for ban duration: %1").arg(*change->banDuration));
            // A duration of zero lifts a ban, just as "none" does.
            banned = *seconds > 0;
        }
    }

    // The ban is applied after the merge, so it wins when the same request also sets is_disabled
    // in user_metadata.
    QJsonObject userMetadata = merged(account->userMetadata, change->userMetadata.value_or(QJsonObject{}));
    if (banned)
        userMetadata.insert(QStringLiteral("is_disabled"), *banned);
    // Merged here because updateMetadata replaces whole objects; it also puts the stored provider
    // keys back if the change touched them.
    const QJsonObject appMetadata = merged(account->appMetadata, change->appMetadata.value_or(QJsonObject{}));
    // The metadata is always written, even when unchanged. The password and the sessions follow,
    // each only if the step before succeeded.
    AccountStore::Outcome outcome = accounts.updateMetadata(id, userMetadata, appMetadata);
    if (outcome.ok() && change->password)
        outcome = accounts.updatePassword(id, *change->password);
    // A banned account loses its sessions at once, not when its tokens run out.
    if (outcome.ok() && banned.value_or(false))
        outcome = accounts.revokeSessions(id);
    // Published before the outcome is looked at, because an earlier step may have been written
    // even though a later one failed.
    m_ctx.changes.publishAccountChange(id);
    if (!outcome.ok())
        return outcome.status == AccountStore::Status::NotFound ? userNotFound(request)
                                                                : unexpectedFailure(request, outcome.message);
    // Read again so that the reply shows the stored result with its new updated_at.
    const auto updated = accounts.findById(id);
    if (!updated)
        return userNotFound(request);
    return jsonResponse(userJson(*updated), 200);
}

QHttpServerResponse AuthAdminModule::deleteUser(const QString &id, const QHttpServerRequest &request)
{
    if (auto refused = requireServiceRole(request))
        return std::move(*refused);
    AccountStore accounts(*m_ctx.db);
    if (!accounts.findById(id))
        return userNotFound(request);
    const AccountStore::Outcome outcome = accounts.remove(id);
    // As in updateUser, this goes out whatever the outcome.
    m_ctx.changes.publishAccountChange(id);
    // remove looks the account up once more, so it can still be missing here if another request
    // deleted it after the check above.
    if (outcome.status == AccountStore::Status::NotFound)
        return userNotFound(request);
    if (!outcome.ok())
        return unexpectedFailure(request, outcome.message);
    return jsonResponse(QJsonObject{}, 200);
}

// The account comes from the token and not from the path or body, so callers can only change their
// own.
QHttpServerResponse AuthAdminModule::updateOwnUser(const QHttpServerRequest &request)
{
    if (auto refused = gatewayCheck(request, m_ctx.keys, m_ctx.config.maxBodyBytes))
        return std::move(*refused);
    const BearerAuthenticator::Check caller = BearerAuthenticator(m_ctx).check(request);
    if (!caller.ok())
        return AuthErrorReply::make(request, caller.status, caller.errorCode, caller.message);
    std::optional<QHttpServerResponse> refusal;
    const auto body = bodyObject(request, &refusal);
    if (!body)
        return std::move(*refusal);
    QString error;
    // The other fields are still checked for type, so an app_metadata that is not an object gives
    // a 400. A well-formed app_metadata, id or ban_duration has no effect here.
    const auto change = readChange(*body, "data", &error);
    if (!change)
        return refuse(request, 400, "validation_failed", error);
    // app_metadata is not the user's to write; GoTrue leaves it out of this request's fields.
    const Account &account = *caller.account;
    if ((change->email && *change->email != account.email) ||
        (change->phone && *change->phone != account.phone))
        return refuse(request, 422, "validation_failed",
                      QStringLiteral("Changing an account's email address or phone number is not supported"));
    if (change->password && change->password->size() < AccountStore::kMinPasswordLength)
        return refuse(request, 422, "weak_password",
                      QStringLiteral("Password should be at least %1 characters.")
                          .arg(AccountStore::kMinPasswordLength));

    AccountStore accounts(*m_ctx.db);
    // Starts as Ok, so a request with only a password passes the test below, and an empty request
    // writes nothing and returns the account as it is.
    AccountStore::Outcome outcome;
    // Merged into the metadata loaded with the token check. Passing nullopt leaves app_metadata,
    // and with it the role that gives rights, unchanged.
    if (change->userMetadata)
        outcome = accounts.updateMetadata(account.id, merged(account.userMetadata, *change->userMetadata),
                                          std::nullopt);
    if (outcome.ok() && change->password)
        outcome = accounts.updatePassword(account.id, *change->password);
    // Sent on failure as well, since the metadata may have been saved before the password step
    // failed.
    m_ctx.changes.publishAccountChange(account.id);
    if (!outcome.ok())
        return unexpectedFailure(request, outcome.message);
    // Can be empty if the account was deleted in the meantime, which is answered as not found.
    const auto updated = accounts.findById(account.id);
    if (!updated)
        return userNotFound(request);
    return jsonResponse(userJson(*updated), 200);
}

} // namespace vserver
