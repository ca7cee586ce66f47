#include "common/admin_functions.h"

#include "backend/supabase_client.h"
#include "common/log_categories.h"

#include <QDebug>
#include <QJsonArray>

namespace {

using Json = nlohmann::ordered_json;

Json text(const QString &value)
{
    return value.toStdString();
}

Json textOrNull(const std::optional<QString> &value)
{
    return value ? text(*value) : Json(nullptr);
}

} // namespace

AdminFunctionOutcome AdminFunctionRules::judge(const AdminFunctionReply &reply) const
{
    using Kind = AdminFunctionOutcome::Kind;
    AdminFunctionOutcome outcome{Kind::Failure, reply.status, reply.body, {}};
    switch (reply.kind) {
    case AdminFunctionReply::Kind::Success:
        outcome.kind = Kind::Success;
        return outcome;
    case AdminFunctionReply::Kind::NoSession:
        if (withoutSession == WithoutSession::Quiet)
            return {};
        outcome.error = exceptionText(noSessionMessage);
        break;
    case AdminFunctionReply::Kind::TimedOut:
        outcome.error = timeoutText;
        break;
    case AdminFunctionReply::Kind::Failed:
        outcome.error = reply.error;
        break;
    case AdminFunctionReply::Kind::Refused:
        if (failureMessage == FailureMessage::Ignore)
            return {Kind::Quiet, reply.status, {}, {}};
        outcome.error = reply.body.isObject() ? refusalText(reply.status, reply.body)
                                              : QStringLiteral("Unexpected reply: not a JSON object");
        break;
    }
    if (logFailure)
        qCInfo(lcFunctions).noquote() << QStringLiteral("❌ Error: ") + outcome.error;
    return outcome;
}

QString AdminFunctionRules::refusalText(int status, const QJsonDocument &body) const
{
    const QString error =
        AdminFunctionReply{AdminFunctionReply::Kind::Refused, status, body, {}}.errorField();
    switch (failureMessage) {
    case FailureMessage::CreateUser:
        if (status == 401)
            return exceptionText(QStringLiteral("Token inválido. Por favor, inicia sesión nuevamente."));
        if (status == 403)
            return exceptionText(QStringLiteral("No tienes permisos para crear usuarios."));
        return exceptionText(error.isEmpty() ? QStringLiteral("Error al crear usuario (%1)").arg(status)
                                             : error);
    case FailureMessage::ErrorOrUnknown:
        return exceptionText(error.isEmpty() ? QStringLiteral("Error desconocido") : error);
    case FailureMessage::ErrorOrNothing:
    case FailureMessage::Ignore:
        break;
    }
    return exceptionText(error);
}

AdminFunctions::AdminFunctions(SupabaseClient &client)
    : AdminFunctions(client, functionsBaseUrlFor(client.backendUrl()))
{
}

AdminFunctions::AdminFunctions(SupabaseClient &client, QUrl functionsBaseUrl)
    : m_client(client)
    , m_baseUrl(std::move(functionsBaseUrl))
{
}

AdminFunctionCall AdminFunctions::createUserCall(const QString &phone, const QString &name,
                                                 const QString &password, const QString &role) const
{
    AdminFunctionCall call;
    call.path = QStringLiteral("/create_user");
    call.body = Json{
        {"phone", text(phone)}, {"name", text(name)}, {"password", text(password)}, {"role", text(role)}};
    call.timeoutMs = m_timeLimitMs;
    call.successStatuses = {200, 201};
    call.decode = AdminFunctionCall::Decode::BeforeStatus;
    call.logBeforeSending = QStringLiteral("📡 Creando usuario con rol: ") + role;
    call.logStatusAndBody = true;
    return call;
}

AdminFunctionRules AdminFunctions::createUserRules() const
{
    AdminFunctionRules rules;
    rules.timeoutText = exceptionText(QStringLiteral("Tiempo de espera agotado"));
    rules.failureMessage = AdminFunctionRules::FailureMessage::CreateUser;
    rules.logFailure = true;
    return rules;
}

AdminFunctionCall AdminFunctions::listUsersCall(UsersCaller caller) const
{
    AdminFunctionCall call;
    call.path = QStringLiteral("/list_users");
    call.method = "GET";
    if (caller == UsersCaller::UsersList) {
        call.timeoutMs = m_timeLimitMs;
        call.decode = AdminFunctionCall::Decode::BeforeStatus;
    } else {
        call.decode = AdminFunctionCall::Decode::OnSuccess;
    }
    return call;
}

AdminFunctionRules AdminFunctions::listUsersRules(UsersCaller caller) const
{
    AdminFunctionRules rules;
    switch (caller) {
    case UsersCaller::UsersList:
        rules.noSessionMessage = QStringLiteral("No hay sesión activa.");
        // The time-out is the transport's own failure, not a message of the console.
        rules.timeoutText = QStringLiteral("Time-out: no reply within %1 s").arg(m_timeLimitMs / 1000.0);
        rules.failureMessage = AdminFunctionRules::FailureMessage::ErrorOrUnknown;
        break;
    case UsersCaller::OrdersDashboard:
        rules.withoutSession = AdminFunctionRules::WithoutSession::Quiet;
        [[fallthrough]];
    case UsersCaller::SendNotifications:
        rules.failureMessage = AdminFunctionRules::FailureMessage::Ignore;
        break;
    }
    return rules;
}

AdminFunctionCall AdminFunctions::accountChangeCall(const QString &path, QByteArray method,
                                                    nlohmann::ordered_json body)
{
    AdminFunctionCall call;
    call.path = path;
    call.method = std::move(method);
    call.body = std::move(body);
    return call;
}

AdminFunctionCall AdminFunctions::sendNotificationCall(const std::optional<QString> &messengerId,
                                                       const QString &message,
                                                       const std::optional<QString> &orderId,
                                                       const QString &type, int priority)
{
    AdminFunctionCall call;
    call.path = QStringLiteral("/send_notification");
    call.body = Json{{"messenger_id", textOrNull(messengerId)},
                     {"message", text(message)},
                     {"order_id", textOrNull(orderId)},
                     {"type", text(type)},
                     {"priority", priority}};
    call.logShortStatus = true;
    return call;
}

AdminFunctionRules AdminFunctions::sendNotificationRules()
{
    AdminFunctionRules rules;
    rules.failureMessage = AdminFunctionRules::FailureMessage::ErrorOrUnknown;
    return rules;
}

void AdminFunctions::run(const AdminFunctionCall &call, const AdminFunctionRules &rules, QObject *context,
                         std::function<void(AdminFunctionOutcome)> done) const
{
    call.run(m_client, m_baseUrl, context,
             [rules, done = std::move(done)](const AdminFunctionReply &reply) { done(rules.judge(reply)); });
}

void AdminFunctions::runForResult(const AdminFunctionCall &call, const AdminFunctionRules &rules,
                                  QObject *context, std::function<void(Result<void>)> done) const
{
    run(call, rules, context, [done = std::move(done)](const AdminFunctionOutcome &outcome) {
        done(outcome.ok() ? Result<void>::success() : Result<void>::failure(outcome.error));
    });
}

void AdminFunctions::createUser(const QString &phone, const QString &name, const QString &password,
                                const QString &role, QObject *context,
                                std::function<void(Result<void>)> done) const
{
    runForResult(createUserCall(phone, name, password, role), createUserRules(), context, std::move(done));
}

void AdminFunctions::listUsers(UsersCaller caller, QObject *context,
                               std::function<void(UserListOutcome)> done) const
{
    const bool missingListIsEmpty = caller == UsersCaller::UsersList;
    run(listUsersCall(caller), listUsersRules(caller), context,
        [done = std::move(done), missingListIsEmpty](const AdminFunctionOutcome &outcome) {
            UserListOutcome list{outcome.kind, {}, outcome.error};
            if (!outcome.ok()) {
                done(std::move(list));
                return;
            }
            const QJsonValue users = outcome.body.object().value(QLatin1String("users"));
            if ((users.isUndefined() || users.isNull()) && missingListIsEmpty) {
                done(std::move(list));
                return;
            }
            if (!users.isArray()) {
                done({AdminFunctionOutcome::Kind::Failure,
                      {},
                      QStringLiteral("Unexpected reply: no \"users\" list")});
                return;
            }
            const QJsonArray array = users.toArray();
            list.users.reserve(array.size());
            for (const QJsonValue &user : array) {
                if (!user.isObject()) {
                    done({AdminFunctionOutcome::Kind::Failure,
                          {},
                          QStringLiteral("Unexpected reply: an account that is not an object")});
                    return;
                }
                list.users.append(user.toObject());
            }
            done(std::move(list));
        });
}

void AdminFunctions::deleteUser(const QString &userId, QObject *context,
                                std::function<void(Result<void>)> done) const
{
    runForResult(accountChangeCall(QStringLiteral("/delete_user"), "DELETE", Json{{"user_id", text(userId)}}),
                 {}, context, std::move(done));
}

void AdminFunctions::toggleUserStatus(const QString &userId, bool isDisabled, QObject *context,
                                      std::function<void(Result<void>)> done) const
{
    runForResult(accountChangeCall(QStringLiteral("/toggle_user_status"), "POST",
                                   Json{{"user_id", text(userId)}, {"is_disabled", isDisabled}}),
                 {}, context, std::move(done));
}

void AdminFunctions::updateUserPassword(const QString &userId, const QString &password, QObject *context,
                                        std::function<void(Result<void>)> done) const
{
    runForResult(accountChangeCall(QStringLiteral("/update_user_password"), "POST",
                                   Json{{"user_id", text(userId)}, {"password", text(password)}}),
                 {}, context, std::move(done));
}

void AdminFunctions::updateUserRole(const QString &userId, const QString &role, QObject *context,
                                    std::function<void(Result<void>)> done) const
{
    runForResult(accountChangeCall(QStringLiteral("/update_user_role"), "POST",
                                   Json{{"user_id", text(userId)}, {"role", text(role)}}),
                 {}, context, std::move(done));
}

void AdminFunctions::sendNotification(const std::optional<QString> &messengerId, const QString &message,
                                      const std::optional<QString> &orderId, const QString &type,
                                      int priority, QObject *context,
                                      std::function<void(Result<void>)> done) const
{
    runForResult(sendNotificationCall(messengerId, message, orderId, type, priority), sendNotificationRules(),
                 context, std::move(done));
}

void AdminFunctions::assignOrderToMessenger(const nlohmann::ordered_json &body, QObject *context,
                                            std::function<void(Result<void>)> done) const
{
    runForResult(accountChangeCall(QStringLiteral("/assign_order_to_messenger"), "POST", body), {}, context,
                 std::move(done));
}
