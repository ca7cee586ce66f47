/*
 * Sends calls to the backend's functions and turns each reply into an outcome with the text to
 * show. The static builders only fill in a call; run() sends it and passes the reply through
 * judge() before the callback sees it. runForResult() and listUsers() are both built on run(): one
 * narrows the outcome to a Result, the other reads the accounts out of a successful body. The
 * client is held by reference, so it must outlive this object.
 */
#include "common/admin_functions.h"

#include "backend/supabase_client.h"

#include <QJsonArray>

AdminFunctionOutcome AdminFunctionRules::judge(const AdminFunctionReply &reply) const
{
    using Kind = AdminFunctionOutcome::Kind;
    // Failure is the starting verdict, so a branch that only sets the error and breaks still ends
    // as a failure, with the status and body kept.
    AdminFunctionOutcome outcome{Kind::Failure, reply.status, reply.body, {}};
    switch (reply.kind) {
    case AdminFunctionReply::Kind::Success:
        outcome.kind = Kind::Success;
        return outcome;
    case AdminFunctionReply::Kind::NoSession:
        // The empty outcome is Quiet with status 0; the callback still gets it, only without a
        // text.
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
        // Ignore covers refusals alone; a timeout or a failed call still gives its text. A 403
        // ends as Quiet with status 403 and no body.
        if (failureMessage == FailureMessage::Ignore)
            return {Kind::Quiet, reply.status, {}, {}};
        // This check comes before the failureMessage choice, so an array or an empty body gives
        // the fixed text even under ErrorOrUnknown.
        outcome.error = reply.body.isObject() ? refusalText(reply.status, reply.body)
                                              : QStringLiteral("Unexpected reply: not a JSON object");
        break;
    }
    return outcome;
}

QString AdminFunctionRules::refusalText(int status, const QJsonDocument &body) const
{
    const QString error =
        AdminFunctionReply{AdminFunctionReply::Kind::Refused, status, body, {}}.errorField();
    // With a body of {} this choice gives "Error desconocido", while ErrorOrNothing passes the
    // empty text on to exceptionText().
    if (failureMessage == FailureMessage::ErrorOrUnknown && error.isEmpty())
        return exceptionText(QStringLiteral("Error desconocido"));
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

AdminFunctionCall AdminFunctions::listUsersCall()
{
    AdminFunctionCall call;
    call.path = QStringLiteral("/list_users");
    call.method = "GET";
    return call;
}

AdminFunctionCall AdminFunctions::changeCall(const QString &path, QByteArray method,
                                             nlohmann::ordered_json body)
{
    AdminFunctionCall call;
    call.path = path;
    call.method = std::move(method);
    call.body = std::move(body);
    return call;
}

void AdminFunctions::run(const AdminFunctionCall &call, const AdminFunctionRules &rules, QObject *context,
                         std::function<void(AdminFunctionOutcome)> done) const
{
    // The rules are copied into the callback, so the caller's object need not live until the reply
    // arrives.
    call.run(m_client, m_baseUrl, context,
             [rules, done = std::move(done)](const AdminFunctionReply &reply) { done(rules.judge(reply)); });
}

void AdminFunctions::runForResult(const AdminFunctionCall &call, const AdminFunctionRules &rules,
                                  QObject *context, std::function<void(Result<void>)> done) const
{
    run(call, rules, context, [done = std::move(done)](const AdminFunctionOutcome &outcome) {
        // A Quiet outcome is not ok() either, so it arrives here as a failure with an empty error.
        done(outcome.ok() ? Result<void>::success() : Result<void>::failure(outcome.error));
    });
}

void AdminFunctions::listUsers(const AdminFunctionCall &call, const AdminFunctionRules &rules,
                               QObject *context, std::function<void(UserListOutcome)> done) const
{
    run(call, rules, context, [done = std::move(done)](const AdminFunctionOutcome &outcome) {
        UserListOutcome list{outcome.kind, {}, outcome.error};
        if (!outcome.ok()) {
            done(std::move(list));
            return;
        }
        // A body that is not an object reads as an empty one, so it ends in the same failure as a
        // missing list. An empty "users" array is a success with no accounts.
        const QJsonValue users = outcome.body.object().value(QLatin1String("users"));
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
                // One bad entry fails the whole reply and drops the accounts already gathered, so
                // a caller never takes a partial list for a full one.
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
