/*
 * Turns each action of the users section into one call of a backend function. AdminFunctions
 * builds the call, it runs with the client and base URL kept here, and the reply comes back
 * through a lambda that makes a Result of it, with UsersMessages giving the words of a failure.
 * The list and the creation are built through functions() and so take the time limit; the account
 * changes come from a static builder, which is not given it, and share runAccountChange. No call
 * changes this object.
 */
#include "users/user_admin_calls.h"

#include "backend/supabase_client.h"
#include "common/admin_functions.h"
#include "users/users_messages.h"

#include <QJsonObject>

namespace {

using Json = nlohmann::ordered_json;

// The JSON library holds text as UTF-8 bytes, which is what toStdString yields: "ñ" becomes two
// bytes.
Json text(const QString &value)
{
    return value.toStdString();
}

// An account change: done, or the words UsersMessages gives its failure.
void runAccountChange(const AdminFunctionCall &call, SupabaseClient &client, const QUrl &baseUrl,
                      QObject *context, std::function<void(Result<void>)> done)
{
    // `done` is moved into the lambda because the reply comes after this function has returned.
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

// Made anew for each call, so it carries the limit as it stands then. The object is a temporary of
// the calling statement, so reply lambdas must not refer to it.
AdminFunctions UserAdminCalls::functions() const
{
    AdminFunctions functions(m_client, m_baseUrl);
    functions.setTimeLimitMs(m_timeLimitMs);
    return functions;
}

void UserAdminCalls::listUsers(QObject *context, std::function<void(Result<QList<UserAccount>>)> done) const
{
    using Accounts = Result<QList<UserAccount>>;
    // Copied so that the lambda does not capture `this`, which may be gone when the reply comes.
    // The failure text names this same limit: 10000 reads as 10 s.
    const int limitMs = m_timeLimitMs;
    functions()
        .listUsersCall(AdminFunctions::UsersCaller::UsersList)
        .run(m_client, m_baseUrl, context,
             [done = std::move(done), limitMs](const AdminFunctionReply &reply) {
                 // The shape is checked before parsing because object() of a JSON array is an
                 // empty object, which would pass for a reply without users.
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
    // On success the reply's body is not used; only a failure looks further, through
    // createFailure.
    functions()
        .createUserCall(phone, name, password, role)
        .run(m_client, m_baseUrl, context, [done = std::move(done)](const AdminFunctionReply &reply) {
            done(reply.ok() ? Result<void>::success()
                            : Result<void>::failure(UsersMessages::createFailure(reply)));
        });
}

void UserAdminCalls::deleteUser(const QString &userId, QObject *context,
                                std::function<void(Result<void>)> done) const
{
    // The double braces matter: a list of key and value pairs becomes an object, {"user_id":"u1"},
    // while a single pair of braces would make an array.
    runAccountChange(AdminFunctions::accountChangeCall(QStringLiteral("/delete_user"), "DELETE",
                                                       Json{{"user_id", text(userId)}}),
                     m_client, m_baseUrl, context, std::move(done));
}

void UserAdminCalls::toggleUserStatus(const QString &userId, bool isDisabled, QObject *context,
                                      std::function<void(Result<void>)> done) const
{
    // The flag is sent as given, as a JSON boolean and without being negated here.
    runAccountChange(
        AdminFunctions::accountChangeCall(QStringLiteral("/toggle_user_status"), "POST",
                                          Json{{"user_id", text(userId)}, {"is_disabled", isDisabled}}),
        m_client, m_baseUrl, context, std::move(done));
}

void UserAdminCalls::updateUserPassword(const QString &userId, const QString &password, QObject *context,
                                        std::function<void(Result<void>)> done) const
{
    // The password goes out character for character; nothing is trimmed or measured at this level.
    runAccountChange(
        AdminFunctions::accountChangeCall(QStringLiteral("/update_user_password"), "POST",
                                          Json{{"user_id", text(userId)}, {"password", text(password)}}),
        m_client, m_baseUrl, context, std::move(done));
}

void UserAdminCalls::updateUserRole(const QString &userId, const QString &role, QObject *context,
                                    std::function<void(Result<void>)> done) const
{
    // An empty role would go out as "", not as null.
    runAccountChange(AdminFunctions::accountChangeCall(QStringLiteral("/update_user_role"), "POST",
                                                       Json{{"user_id", text(userId)}, {"role", text(role)}}),
                     m_client, m_baseUrl, context, std::move(done));
}
