#pragma once

#include "backend/admin_function_call.h"
#include "common/result.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <nlohmann/json.hpp>

class SupabaseClient;

// How an administrative function call ended for the console: done, failed with the text the
// user sees after "Error: ", or ended without a word (as some callers want).
struct AdminFunctionOutcome {
    enum class Kind { Success, Failure, Quiet };

    Kind kind = Kind::Quiet;
    int status = 0;
    QJsonDocument body;
    QString error;

    bool ok() const { return kind == Kind::Success; }
    bool failed() const { return kind == Kind::Failure; }
    bool quiet() const { return kind == Kind::Quiet; }
};

// What a caller tells the user when a call does not succeed: the console's convention for the
// backend's administrative functions, with the choices a caller makes in it. A caller whose
// words follow no such rule judges the reply itself.
struct AdminFunctionRules {
    enum class WithoutSession { Fail, Quiet };
    // The message of a refusal (a status that is not a success).
    enum class FailureMessage {
        ErrorOrUnknown, // "error", or "Error desconocido"
        ErrorOrNothing, // "error", or no message at all ("Exception")
        Ignore,         // the status is not looked at: the call ends quietly
    };

    WithoutSession withoutSession = WithoutSession::Fail;
    QString noSessionMessage = QStringLiteral("Sesión no iniciada");
    QString timeoutText;
    FailureMessage failureMessage = FailureMessage::ErrorOrNothing;

    AdminFunctionOutcome judge(const AdminFunctionReply &reply) const;
    // The failure text of a refusal, from the decoded reply.
    QString refusalText(int status, const QJsonDocument &body) const;
};

// The accounts that "/list_users" returned, in reply order, or why there are none.
struct UserListOutcome {
    AdminFunctionOutcome::Kind kind = AdminFunctionOutcome::Kind::Quiet;
    QList<QJsonObject> users;
    QString error;

    bool ok() const { return kind == AdminFunctionOutcome::Kind::Success; }
    bool failed() const { return kind == AdminFunctionOutcome::Kind::Failure; }
    bool quiet() const { return kind == AdminFunctionOutcome::Kind::Quiet; }
};

// The backend's administrative functions as the console calls them: a caller's call, judged by
// its rules. Which function a section calls, with which limit and which words, is the section's;
// what every call shares is here.
class AdminFunctions {
public:
    // Functions under `BackendUrl` + "/functions/v1".
    explicit AdminFunctions(SupabaseClient &client);
    AdminFunctions(SupabaseClient &client, QUrl functionsBaseUrl);

    // "/list_users", every account; a caller adds its time limit and when the reply is read.
    static AdminFunctionCall listUsersCall();
    // A change of one record: the function at `path` with that body, nothing read from a success.
    static AdminFunctionCall changeCall(const QString &path, QByteArray method, nlohmann::ordered_json body);

    // Any call, judged by the caller's rules.
    void run(const AdminFunctionCall &call, const AdminFunctionRules &rules, QObject *context,
             std::function<void(AdminFunctionOutcome)> done) const;
    // The same, for a caller that only tells success from failure.
    void runForResult(const AdminFunctionCall &call, const AdminFunctionRules &rules, QObject *context,
                      std::function<void(Result<void>)> done) const;
    // A "/list_users" call judged by the caller's rules, its accounts read from a success; a
    // reply without the list fails.
    void listUsers(const AdminFunctionCall &call, const AdminFunctionRules &rules, QObject *context,
                   std::function<void(UserListOutcome)> done) const;

private:
    SupabaseClient &m_client;
    QUrl m_baseUrl;
};
