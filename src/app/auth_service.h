#pragma once

#include "backend/supabase_client.h"
#include "common/result.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

class QJSEngine;
class QQmlEngine;

// The console's one view of the signed-in session. It keeps no session of its own: every
// answer is read from the backend client when asked, so a session restored at start-up is
// visible at once. Listeners (the home shell) hear `changed` after each sign-in and sign-out.
class AuthService : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool authenticated READ isAuthenticated NOTIFY changed)
    Q_PROPERTY(QString userName READ getUserName NOTIFY changed)

public:
    // Holds the shared client of SupabaseService. No default argument: QML must take the root's
    // service through create(), and Qt 6.4 would rather default-construct one of its own.
    explicit AuthService(QObject *parent);
    AuthService(SupabaseClient *client, QObject *parent);
    static AuthService *create(QQmlEngine *, QJSEngine *);

    // On success the client's session is the new user's and listeners are notified; on
    // failure nothing changes and nobody is notified. `done` runs only while context lives.
    void signIn(const QString &email, const QString &password, QObject *context,
                std::function<void(Result<AuthSession>)> done);
    // The local session is gone at once, whatever the server answers; listeners are notified
    // only when the server was told (or needed no telling).
    void signOut(QObject *context, std::function<void(Result<void>)> done);

    std::optional<AuthUser> currentUser() const;
    Q_INVOKABLE bool isAuthenticated() const;
    Q_INVOKABLE QString getUserName() const;

    // The name shown for a user: user_metadata "full_name" as text when present and not
    // null (even when empty), else the e-mail, else "Admin".
    static QString userNameOf(const std::optional<AuthUser> &user);

signals:
    void changed();

private:
    SupabaseClient *m_client;
};
