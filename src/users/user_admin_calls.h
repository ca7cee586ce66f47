#pragma once

#include "backend/admin_function_call.h"
#include "common/result.h"
#include "common/user_account.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <functional>

class QObject;
class SupabaseClient;

// The users section's calls of the backend's administrative functions, made as every caller makes
// them and judged by the section's own words (UsersMessages). Each call reports once, on the UI
// thread, while `context` lives; a failure reads as the user sees it after "❌ Error: ". A failed
// creation is also written to the diagnostic log, in those words.
class UserAdminCalls {
public:
    static constexpr int defaultTimeLimitMs = 10000;

    UserAdminCalls(SupabaseClient &client, QUrl functionsBaseUrl);

    // The limit of the list load and of the creation.
    void setTimeLimitMs(int ms) { m_timeLimitMs = ms; }

    // Every account of the reply, in reply order; none when the reply has no "users".
    void listUsers(QObject *context, std::function<void(Result<QList<UserAccount>>)> done) const;
    void createUser(const QString &phone, const QString &name, const QString &password, const QString &role,
                    QObject *context, std::function<void(Result<void>)> done) const;
    void deleteUser(const QString &userId, QObject *context, std::function<void(Result<void>)> done) const;
    void toggleUserStatus(const QString &userId, bool isDisabled, QObject *context,
                          std::function<void(Result<void>)> done) const;
    void updateUserPassword(const QString &userId, const QString &password, QObject *context,
                            std::function<void(Result<void>)> done) const;
    void updateUserRole(const QString &userId, const QString &role, QObject *context,
                        std::function<void(Result<void>)> done) const;

private:
    AdminFunctionCall listUsersCall() const;
    AdminFunctionCall createUserCall(const QString &phone, const QString &name, const QString &password,
                                     const QString &role) const;

    SupabaseClient &m_client;
    QUrl m_baseUrl;
    int m_timeLimitMs = defaultTimeLimitMs;
};
