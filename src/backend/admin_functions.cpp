/*
 * Describes backend account, order and notification functions as AdminFunctionCall values and runs
 * them through the shared client. The methods ending in Call only build the description: path,
 * HTTP method, JSON body and the ways the call departs from the defaults. Most operations then
 * pass through runForResult(), which keeps just success or an error text, while listUsers() runs
 * its call itself because it has to read the accounts out of the reply. Results come back through
 * the done callback, not as return values.
 */
#include "backend/admin_functions.h"

#include "backend/supabase_client.h"

#include <QJsonArray>

namespace {

using Json = nlohmann::ordered_json;

// toStdString() gives UTF-8, the encoding the JSON library needs in order to write the text.
Json text(const QString &value)
{
    return value.toStdString();
}

// Only an unset value becomes null; an empty text stays "".
Json textOrNull(const std::optional<QString> &value)
{
    return value ? text(*value) : Json(nullptr);
}

} // namespace

AdminFunctions::AdminFunctions(SupabaseClient &client)
    : AdminFunctions(client, functionsBaseUrlFor(client.backendUrl()))
{
}

// Takes the base URL separately, so the calls need not go under the client's own backend address.
// The client is held by reference and has to outlive this object.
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
    call.timeoutText = exceptionText(QStringLiteral("Tiempo de espera agotado"));
    // Both 200 and 201 count as created, but since the body is decoded before the status is
    // judged, a 201 with a body that is not JSON still fails.
    call.successStatuses = {200, 201};
    call.decode = AdminFunctionCall::Decode::BeforeStatus;
    call.failureMessage = AdminFunctionCall::FailureMessage::CreateUser;
    call.logBeforeSending = QStringLiteral("📡 Creando usuario con rol: ") + role;
    call.logStatusAndBody = true;
    call.logFailure = true;
    return call;
}

AdminFunctionCall AdminFunctions::listUsersCall(UsersCaller caller) const
{
    AdminFunctionCall call;
    call.path = QStringLiteral("/list_users");
    call.method = "GET";
    // The accounts list gets a time limit and decodes the body for failures as well; the other two
    // callers set no limit and read the body only on success.
    switch (caller) {
    case UsersCaller::UsersList:
        call.noSessionMessage = QStringLiteral("No hay sesión activa.");
        // The limit is in milliseconds and the text below in seconds; dividing by 1000.0 keeps the
        // fraction, so 1500 reads "1.5 s".
        call.timeoutMs = m_timeLimitMs;
        // The time-out is the transport's own failure, not a message of the console.
        call.timeoutText = QStringLiteral("Time-out: no reply within %1 s").arg(m_timeLimitMs / 1000.0);
        call.decode = AdminFunctionCall::Decode::BeforeStatus;
        call.failureMessage = AdminFunctionCall::FailureMessage::ErrorOrUnknown;
        break;
    case UsersCaller::OrdersDashboard:
        // The dashboard differs from the notifications caller in this one setting and shares the
        // rest.
        call.withoutSession = AdminFunctionCall::WithoutSession::Quiet;
        [[fallthrough]];
    case UsersCaller::SendNotifications:
        // OnSuccess replaces the OnFailure default, under which a successful reply would arrive
        // undecoded and listUsers() would find no "users" in it.
        call.decode = AdminFunctionCall::Decode::OnSuccess;
        call.failureMessage = AdminFunctionCall::FailureMessage::Ignore;
        break;
    }
    return call;
}

AdminFunctionCall AdminFunctions::accountChangeCall(const QString &path, QByteArray method,
                                                    nlohmann::ordered_json body)
{
    // What is not set here keeps its default: no time limit, 200 as the one success status, and a
    // body decoded only on failure, so a 200 with an empty body succeeds.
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
    // All five keys are sent even when no messenger or order is given; those two are then written
    // as null.
    call.body = Json{{"messenger_id", textOrNull(messengerId)},
                     {"message", text(message)},
                     {"order_id", textOrNull(orderId)},
                     {"type", text(type)},
                     {"priority", priority}};
    call.failureMessage = AdminFunctionCall::FailureMessage::ErrorOrUnknown;
    call.logShortStatus = true;
    return call;
}

void AdminFunctions::runForResult(const AdminFunctionCall &call, QObject *context,
                                  std::function<void(Result<void>)> done) const
{
    // The success body is dropped here, so an operation that needs data from the reply cannot use
    // this path.
    call.run(m_client, m_baseUrl, context, [done = std::move(done)](AdminFunctionOutcome outcome) {
        done(outcome.ok() ? Result<void>::success() : Result<void>::failure(outcome.error));
    });
}

void AdminFunctions::createUser(const QString &phone, const QString &name, const QString &password,
                                const QString &role, QObject *context,
                                std::function<void(Result<void>)> done) const
{
    runForResult(createUserCall(phone, name, password, role), context, std::move(done));
}

void AdminFunctions::listUsers(UsersCaller caller, QObject *context,
                               std::function<void(UserListOutcome)> done) const
{
    // Without a "users" key the accounts list gets a success with no entries, while the other
    // callers get a Failure from the array check below.
    const bool missingListIsEmpty = caller == UsersCaller::UsersList;
    listUsersCall(caller).run(
        m_client, m_baseUrl, context,
        [done = std::move(done), missingListIsEmpty](AdminFunctionOutcome outcome) {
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
                // One entry that is not an object fails the whole reply, so the accounts already
                // appended are not handed over as a partial list.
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
    // The id travels in the JSON body, for DELETE too, so it needs no escaping in the path.
    runForResult(accountChangeCall(QStringLiteral("/delete_user"), "DELETE", Json{{"user_id", text(userId)}}),
                 context, std::move(done));
}

void AdminFunctions::toggleUserStatus(const QString &userId, bool isDisabled, QObject *context,
                                      std::function<void(Result<void>)> done) const
{
    runForResult(accountChangeCall(QStringLiteral("/toggle_user_status"), "POST",
                                   Json{{"user_id", text(userId)}, {"is_disabled", isDisabled}}),
                 context, std::move(done));
}

void AdminFunctions::updateUserPassword(const QString &userId, const QString &password, QObject *context,
                                        std::function<void(Result<void>)> done) const
{
    runForResult(accountChangeCall(QStringLiteral("/update_user_password"), "POST",
                                   Json{{"user_id", text(userId)}, {"password", text(password)}}),
                 context, std::move(done));
}

void AdminFunctions::updateUserRole(const QString &userId, const QString &role, QObject *context,
                                    std::function<void(Result<void>)> done) const
{
    runForResult(accountChangeCall(QStringLiteral("/update_user_role"), "POST",
                                   Json{{"user_id", text(userId)}, {"role", text(role)}}),
                 context, std::move(done));
}

void AdminFunctions::sendNotification(const std::optional<QString> &messengerId, const QString &message,
                                      const std::optional<QString> &orderId, const QString &type,
                                      int priority, QObject *context,
                                      std::function<void(Result<void>)> done) const
{
    runForResult(sendNotificationCall(messengerId, message, orderId, type, priority), context,
                 std::move(done));
}

void AdminFunctions::assignOrderToMessenger(const nlohmann::ordered_json &body, QObject *context,
                                            std::function<void(Result<void>)> done) const
{
    // The caller supplies the whole body, which is sent as given, with no check of its keys here.
    runForResult(accountChangeCall(QStringLiteral("/assign_order_to_messenger"), "POST", body), context,
                 std::move(done));
}
