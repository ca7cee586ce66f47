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
#include <optional>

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
// backend's administrative functions, with each caller's own choices.
struct AdminFunctionRules {
    enum class WithoutSession { Fail, Quiet };
    // The message of a refusal (a status that is not a success).
    enum class FailureMessage {
        CreateUser, // 401 and 403 have their own texts; else "error" or "Error al crear usuario ({status})"
        ErrorOrUnknown, // "error", or "Error desconocido"
        ErrorOrNothing, // "error", or no message at all ("Exception")
        Ignore,         // the status is not looked at: the call ends quietly
    };

    WithoutSession withoutSession = WithoutSession::Fail;
    QString noSessionMessage = QStringLiteral("Sesión no iniciada");
    QString timeoutText;
    FailureMessage failureMessage = FailureMessage::ErrorOrNothing;
    bool logFailure = false; // "❌ Error: …"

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

// The backend's administrative functions as the console calls them: each call with the rules of
// its caller (the message without a session, the time limit, which message a refusal carries).
// Failures read as the user sees them after "Error: ".
class AdminFunctions {
public:
    // Who asks for the account list; each has its own rules.
    enum class UsersCaller { UsersList, SendNotifications, OrdersDashboard };

    // Functions under `BackendUrl` + "/functions/v1".
    explicit AdminFunctions(SupabaseClient &client);
    AdminFunctions(SupabaseClient &client, QUrl functionsBaseUrl);

    // The limit of the two calls that have one (10 s).
    void setTimeLimitMs(int ms) { m_timeLimitMs = ms; }

    void createUser(const QString &phone, const QString &name, const QString &password, const QString &role,
                    QObject *context, std::function<void(Result<void>)> done) const;
    void listUsers(UsersCaller caller, QObject *context, std::function<void(UserListOutcome)> done) const;
    void deleteUser(const QString &userId, QObject *context, std::function<void(Result<void>)> done) const;
    void toggleUserStatus(const QString &userId, bool isDisabled, QObject *context,
                          std::function<void(Result<void>)> done) const;
    void updateUserPassword(const QString &userId, const QString &password, QObject *context,
                            std::function<void(Result<void>)> done) const;
    void updateUserRole(const QString &userId, const QString &role, QObject *context,
                        std::function<void(Result<void>)> done) const;
    // A missing messenger (all messengers) or order is sent as null; the keys are always there.
    void sendNotification(const std::optional<QString> &messengerId, const QString &message,
                          const std::optional<QString> &orderId, const QString &type, int priority,
                          QObject *context, std::function<void(Result<void>)> done) const;
    // The body is the assignment request, keys in its own order.
    void assignOrderToMessenger(const nlohmann::ordered_json &body, QObject *context,
                                std::function<void(Result<void>)> done) const;

    // The calls as they are made, for whoever needs to look at one.
    AdminFunctionCall createUserCall(const QString &phone, const QString &name, const QString &password,
                                     const QString &role) const;
    AdminFunctionRules createUserRules() const;
    AdminFunctionCall listUsersCall(UsersCaller caller) const;
    AdminFunctionRules listUsersRules(UsersCaller caller) const;

    // Any call, judged by the caller's rules.
    void run(const AdminFunctionCall &call, const AdminFunctionRules &rules, QObject *context,
             std::function<void(AdminFunctionOutcome)> done) const;
    static AdminFunctionCall accountChangeCall(const QString &path, QByteArray method,
                                               nlohmann::ordered_json body);
    static AdminFunctionCall sendNotificationCall(const std::optional<QString> &messengerId,
                                                  const QString &message,
                                                  const std::optional<QString> &orderId, const QString &type,
                                                  int priority);
    static AdminFunctionRules sendNotificationRules();

private:
    void runForResult(const AdminFunctionCall &call, const AdminFunctionRules &rules, QObject *context,
                      std::function<void(Result<void>)> done) const;

    SupabaseClient &m_client;
    QUrl m_baseUrl;
    int m_timeLimitMs = 10000;
};
