/*
 * Serves the admin functions behind a single route and decides who may run which. A request passes
 * the gateway check, the lookup of its name and method in kFunctions, the check of its bearer
 * token, the grant of the account's role and the parsing of its body, in that order, and the first
 * failure is the reply. What passes is packed into a FunctionCall and handed to the static
 * function of the table row, which therefore need not check the caller's role again.
 */
#include "functions/admin_functions_module.h"

#include "auth/bearer_authenticator.h"
#include "core/http_util.h"
#include "core/strict_json.h"
#include "functions/account_functions.h"
#include "functions/messenger_functions.h"

#include <QHttpServer>
#include <QJsonDocument>
#include <QUrlQuery>

namespace vserver {

namespace {

struct FunctionDef {
    const char *name;
    QHttpServerRequest::Method method;
    QHttpServerResponse (*run)(FunctionCall &);
};

// A new function needs a row here and also a grant in RoleRights; without the grant its calls end
// in 403.
const FunctionDef kFunctions[] = {
    {"create_user", QHttpServerRequest::Method::Post, &AccountFunctions::createUser},
    {"list_users", QHttpServerRequest::Method::Get, &AccountFunctions::listUsers},
    {"delete_user", QHttpServerRequest::Method::Delete, &AccountFunctions::deleteUser},
    {"toggle_user_status", QHttpServerRequest::Method::Post, &AccountFunctions::toggleUserStatus},
    {"update_user_password", QHttpServerRequest::Method::Post, &AccountFunctions::updateUserPassword},
    {"update_user_role", QHttpServerRequest::Method::Post, &AccountFunctions::updateUserRole},
    {"send_notification", QHttpServerRequest::Method::Post, &MessengerFunctions::sendNotification},
    {"assign_order_to_messenger", QHttpServerRequest::Method::Post,
     &MessengerFunctions::assignOrderToMessenger},
};

// Names match exactly, case included. The pointer leads into the static table, so it stays valid;
// null means no such function.
const FunctionDef *findFunction(const QString &name)
{
    for (const FunctionDef &def : kFunctions) {
        if (name == QLatin1String(def.name))
            return &def;
    }
    return nullptr;
}

// Functions are called with the user's token alone; the project key is not required here, as on
// the hosted service, but a key that is sent must be the right one.
std::optional<QHttpServerResponse> gateway(const QHttpServerRequest &request, const ServerContext &ctx)
{
    // An empty header counts as no key, but the query item counts by its presence: "?apikey=" is
    // sent on to gatewayCheck() and judged there.
    const bool keySent = !header(request, QByteArrayLiteral("apikey")).isEmpty() ||
                         QUrlQuery(request.url()).hasQueryItem(QStringLiteral("apikey"));
    if (keySent)
        return gatewayCheck(request, ctx.keys, ctx.config.maxBodyBytes);
    // Without a key gatewayCheck() is skipped, so the size limit is applied here. A body of
    // exactly maxBodyBytes still passes.
    if (request.body().size() > ctx.config.maxBodyBytes)
        return function_reply::error(413, QStringLiteral("Request Entity Too Large"));
    return std::nullopt;
}

} // namespace

void AdminFunctionsModule::registerRoutes(QHttpServer &http)
{
    // No method is named, so that a wrong one reaches call() and gets its JSON 405. The lambda
    // keeps this module's address, so the module must outlive the serving of requests.
    http.route(
        QStringLiteral("/functions/v1/<arg>"),
        [this](const QString &name, const QHttpServerRequest &request) { return call(name, request); });
}

QHttpServerResponse AdminFunctionsModule::call(const QString &name, const QHttpServerRequest &request)
{
    if (auto refused = gateway(request, m_ctx))
        return std::move(*refused);
    const FunctionDef *function = findFunction(name);
    if (!function)
        return function_reply::error(404, QStringLiteral("Requested function was not found"));
    if (request.method() != function->method)
        return function_reply::error(405, QStringLiteral("Method not allowed"));

    // Every failed check is answered with 401; the status it carries only chooses between the text
    // for a missing token and that for an invalid one.
    const BearerAuthenticator::Check caller = BearerAuthenticator(m_ctx).check(request);
    if (!caller.ok()) {
        return function_reply::error(401, caller.status == 401
                                              ? QStringLiteral("Falta el token de autorización")
                                              : QStringLiteral("Token inválido o expirado"));
    }
    // Rights are read from the account as stored now, not from the token's copy of app_metadata.
    const CallGrant *grant = RoleRights::callGrant(caller.account->role(), name);
    // The grant depends on role and function name together, so a role may hold one function and be
    // refused the next. It also travels in the call, where listUsers() narrows its list by it.
    if (!grant)
        return function_reply::error(403, QStringLiteral("No tienes permisos de administrador"));

    FunctionCall call{m_ctx, *caller.account, caller.sessionId, *grant, {}};
    // A GET function gets an empty object, and a body sent with it is not parsed.
    if (function->method != QHttpServerRequest::Method::Get) {
        const auto doc = parseStrictJson(request.body());
        // Valid JSON is not enough: "[]" is refused too, as the functions look their fields up by
        // name.
        if (!doc || !doc->isObject())
            return function_reply::error(
                400, QStringLiteral("El cuerpo de la solicitud no es un objeto JSON válido"));
        call.body = doc->object();
    }
    return function->run(call);
}

} // namespace vserver
