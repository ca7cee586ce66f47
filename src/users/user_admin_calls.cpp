/*
 * Turns each administrative action on accounts into one HTTP call and its reply into a Result. The
 * list load and the creation set up their own call, with the time limit, and read the reply in
 * their own way. The four changes to an existing account share one path: a prepared change call,
 * run by a common helper that keeps nothing of a successful reply but the fact of it. Failure
 * texts come from UsersMessages, so that callers receive words ready to show.
 */
#include "users/user_admin_calls.h"

#include "backend/supabase_client.h"
#include "common/admin_functions.h"
#include "common/log_categories.h"
#include "users/users_messages.h"

#include <QDebug>
#include <QJsonObject>

namespace {

using Json = nlohmann::ordered_json;

// The JSON library holds strings as UTF-8 std::string, which is what toStdString gives; accents
// and characters outside the basic plane survive the conversion.
Json text(const QString &value)
{
    return value.toStdString();
}

// An account change: done, or the words UsersMessages gives its failure.
void runAccountChange(const AdminFunctionCall &call, SupabaseClient &client, const QUrl &baseUrl,
                      QObject *context, std::function<void(Result<void>)> done)
{
    // The callback is moved into the reply handler, which owns it until the reply comes; the
    // caller's copy is used up by then.
    call.run(client, baseUrl, context, [done = std::move(done)](const AdminFunctionReply &reply) {
        done(reply.ok() ? Result<void>::success()
                        : Result<void>::failure(UsersMessages::actionFailure(reply)));
    });
}

} // namespace

UserAdminCalls::UserAdminCalls(SupabaseClient &client, QUrl functionsBaseUrl)
    : m_client(client)
    , m_baseUrl(std::move(functionsBaseUrl))
{
}

AdminFunctionCall UserAdminCalls::listUsersCall() const
{
    // Starts from the shared definition of the call and overrides only the limit and the decoding,
    // so the path and method stay as other users of that definition have them.
    AdminFunctionCall call = AdminFunctions::listUsersCall();
    call.timeoutMs = m_timeLimitMs;
    call.decode = AdminFunctionCall::Decode::BeforeStatus;
    return call;
}

AdminFunctionCall UserAdminCalls::createUserCall(const QString &phone, const QString &name,
                                                 const QString &password, const QString &role) const
{
    AdminFunctionCall call;
    call.path = QStringLiteral("/create_user");
    call.body = Json{
        {"phone", text(phone)}, {"name", text(name)}, {"password", text(password)}, {"role", text(role)}};
    call.timeoutMs = m_timeLimitMs;
    // Both statuses count as a creation; a reply with another one goes to createFailure for its
    // words.
    call.successStatuses = {200, 201};
    call.decode = AdminFunctionCall::Decode::BeforeStatus;
    // Of the four values sent, this log line carries the role alone; neither the phone, the name
    // nor the password belongs in it.
    call.logBeforeSending = QStringLiteral("📡 Creando usuario con rol: ") + role;
    call.logStatusAndBody = true;
    return call;
}

void UserAdminCalls::listUsers(QObject *context, std::function<void(Result<QList<UserAccount>>)> done) const
{
    using Accounts = Result<QList<UserAccount>>;
    // Copied to a local because the handler may run after this object is gone: callers use a
    // temporary. Capturing `this` to read the limit later would leave a dangling pointer.
    const int limitMs = m_timeLimitMs;
    listUsersCall().run(m_client, m_baseUrl, context,
                        [done = std::move(done), limitMs](const AdminFunctionReply &reply) {
                            // The order matters: a failed call is worded first, then the shape is
                            // checked, and only a JSON object reaches listFromReply. A successful
                            // reply holding an array, for instance, ends as unexpectedReply.
                            if (!reply.ok())
                                done(Accounts::failure(UsersMessages::listFailure(reply, limitMs)));
                            else if (!reply.body.isObject())
                                done(Accounts::failure(UsersMessages::unexpectedReply()));
                            else
                                done(UserAccount::listFromReply(reply.body.object()));
                        });
}

void UserAdminCalls::createUser(const QString &phone, const QString &name, const QString &password,
                                const QString &role, QObject *context,
                                std::function<void(Result<void>)> done) const
{
    createUserCall(phone, name, password, role)
        .run(m_client, m_baseUrl, context, [done = std::move(done)](const AdminFunctionReply &reply) {
            if (reply.ok()) {
                done(Result<void>::success());
                return;
            }
            const QString failure = UsersMessages::createFailure(reply);
            // The log gets the text with the snack's wording around it, while the caller gets the
            // bare failure and adds that wording itself when it shows it.
            qCInfo(lcUsers).noquote() << UsersMessages::failureSnack(failure);
            done(Result<void>::failure(failure));
        });
}

void UserAdminCalls::deleteUser(const QString &userId, QObject *context,
                                std::function<void(Result<void>)> done) const
{
    // The id travels in a JSON body although the method is DELETE, not in the path or a query. The
    // limit set by setTimeLimitMs is not applied to this or the other account changes.
    runAccountChange(
        AdminFunctions::changeCall(QStringLiteral("/delete_user"), "DELETE", Json{{"user_id", text(userId)}}),
        m_client, m_baseUrl, context, std::move(done));
}

// Here isDisabled is the state wanted, not the present one: true disables the account. The caller
// does the inversion.
void UserAdminCalls::toggleUserStatus(const QString &userId, bool isDisabled, QObject *context,
                                      std::function<void(Result<void>)> done) const
{
    runAccountChange(AdminFunctions::changeCall(QStringLiteral("/toggle_user_status"), "POST",
                                                Json{{"user_id", text(userId)}, {"is_disabled", isDisabled}}),
                     m_client, m_baseUrl, context, std::move(done));
}

void UserAdminCalls::updateUserPassword(const QString &userId, const QString &password, QObject *context,
                                        std::function<void(Result<void>)> done) const
{
    runAccountChange(
        AdminFunctions::changeCall(QStringLiteral("/update_user_password"), "POST",
                                   Json{{"user_id", text(userId)}, {"password", text(password)}}),
        m_client, m_baseUrl, context, std::move(done));
}

void UserAdminCalls::updateUserRole(const QString &userId, const QString &role, QObject *context,
                                    std::function<void(Result<void>)> done) const
{
    runAccountChange(AdminFunctions::changeCall(QStringLiteral("/update_user_role"), "POST",
                                                Json{{"user_id", text(userId)}, {"role", text(role)}}),
                     m_client, m_baseUrl, context, std::move(done));
}
