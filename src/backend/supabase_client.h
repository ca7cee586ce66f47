#pragma once

#include "common/result.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class SessionStore;

// The signed-in user as GoTrue returns it.
struct AuthUser {
    QString id;
    QString email; // empty when unset
    QString phone;
    QJsonObject userMetadata;
    QJsonObject appMetadata;
    QJsonObject raw; // the whole user object
};

// One GoTrue session (the reply of the password or refresh grant).
struct AuthSession {
    QString accessToken;
    QString refreshToken;
    qint64 expiresAt = 0; // Unix seconds, from the access token's "exp"
    AuthUser user;
    QJsonObject raw; // the whole token reply, as saved
};

// The one backend client: session and authentication over GoTrue. Table queries, change
// feeds and function calls build on it (they take its access token and network manager).
//
// Asynchronous operations take a context object and deliver their result on the UI thread
// only while the context is alive; a late reply for a destroyed context is dropped.
class SupabaseClient : public QObject {
    Q_OBJECT
public:
    SupabaseClient(QUrl backendUrl, QString anonKey, std::unique_ptr<SessionStore> store,
                   QObject *parent = nullptr);
    ~SupabaseClient() override;

    // Restores a saved session without network; an expired one is refreshed in the background.
    // A saved session that cannot be read is logged, removed and ignored.
    void initialize();

    QUrl backendUrl() const;
    QString anonKey() const;
    QNetworkAccessManager *network() const;

    const std::optional<AuthSession> &currentSession() const;
    std::optional<AuthUser> currentUser() const;
    // The session's access token, sent as bearer to the functions; empty when signed out.
    QString accessToken() const;
    // The bearer for table calls: the session's access token, or the anon key when signed out.
    QString bearerToken() const;

    void signInWithPassword(const QString &email, const QString &password, QObject *context,
                            std::function<void(Result<AuthSession>)> done);
    // Drops the local session at once, then tells the server; 401/403/404 count as done.
    void signOut(QObject *context, std::function<void(Result<void>)> done);
    // One refresh at a time: callers during a refresh share its outcome. A refusal by the
    // auth server (4xx) drops the session; a network failure or 5xx keeps it and retries later.
    void refreshSession(QObject *context, std::function<void(Result<void>)> done);
    // The user as the server knows it now (GET /auth/v1/user); does not change the session.
    void fetchUser(QObject *context, std::function<void(Result<AuthUser>)> done);

    // Parses a GoTrue token reply (password or refresh grant) or a saved session.
    static std::optional<AuthSession> parseSession(const QJsonObject &reply, qint64 nowSeconds);
    static AuthUser parseUser(const QJsonObject &user);

signals:
    // Signed in, refreshed, or signed out (locally or because the server refused a refresh).
    void sessionChanged();
    // A new access token after a refresh; change feeds push it to their channels.
    void accessTokenChanged(const QString &accessToken);

private:
    class Private;
    std::unique_ptr<Private> d;
};
