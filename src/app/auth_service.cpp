/*
 * Passes sign-in and sign-out on to the backend client and, once the client reports success,
 * announces the change before the caller's own callback runs. Who is signed in is asked of the
 * client each time, and the name to show is worked out from that answer by a static function that
 * needs no service. QML is given the application root's instance, so its bindings follow the same
 * object that signs people in and out.
 */
#include "app/auth_service.h"

#include "app/my_app.h"
#include "app/supabase_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QQmlEngine>

AuthService::AuthService(QObject *parent)
    : AuthService(SupabaseService::client(), parent)
{
}

AuthService::AuthService(SupabaseClient *client, QObject *parent)
    : QObject(parent)
    , m_client(client)
{
}

AuthService *AuthService::create(QQmlEngine *, QJSEngine *)
{
    // The instance comes from the application root, so the QML engine has to be told that it is
    // not the owner: it would otherwise delete the singleton along with itself.
    AuthService *service = MyApp::instance()->service<AuthService>();
    QJSEngine::setObjectOwnership(service, QJSEngine::CppOwnership);
    return service;
}

void AuthService::signIn(const QString &email, const QString &password, QObject *context,
                         std::function<void(Result<AuthSession>)> done)
{
    // The guard is tested after `changed` is emitted, because a listener may destroy the context
    // in response. A null context counts as a dead one: `done` is then dropped.
    const QPointer<QObject> guard(context);
    m_client->signInWithPassword(email, password, this,
                                 [this, guard, done = std::move(done)](Result<AuthSession> result) {
                                     if (result.ok())
                                         emit changed();
                                     if (guard)
                                         done(std::move(result));
                                 });
}

void AuthService::signOut(QObject *context, std::function<void(Result<void>)> done)
{
    const QPointer<QObject> guard(context);
    m_client->signOut(this, [this, guard, done = std::move(done)](Result<void> result) {
        // A failure skips the signal but still reaches `done`, so the caller can report it.
        if (result.ok())
            emit changed();
        if (guard)
            done(std::move(result));
    });
}

std::optional<AuthUser> AuthService::currentUser() const
{
    return m_client->currentUser();
}

bool AuthService::isAuthenticated() const
{
    return currentUser().has_value();
}

QString AuthService::getUserName() const
{
    return userNameOf(currentUser());
}

namespace {

// A JSON value as text, the way it reads when printed: strings as they are, whole numbers
// without a fraction.
QString textOf(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
        // Seventeen significant digits tell any two doubles apart; 42.0 reads "42", while 1e17 and
        // above switch to exponent form.
        return QString::number(value.toDouble(), 'g', 17);
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    default:
        return QString();
    }
}

} // namespace

QString AuthService::userNameOf(const std::optional<AuthUser> &user)
{
    const QString fallback = QStringLiteral("Admin");
    if (!user)
        return fallback;
    // GoTrue writes "" for a user without an e-mail: that is no e-mail to show.
    const QString email = user->email.isEmpty() ? fallback : user->email;
    // The user as the server sent it goes first, even when its "user_metadata" is null or no
    // object; the e-mail is then shown and the parsed copy is not consulted.
    const QJsonValue metadata = user->raw.contains(QLatin1String("user_metadata"))
                                    ? user->raw.value(QLatin1String("user_metadata"))
                                    : QJsonValue(user->userMetadata);
    if (!metadata.isObject())
        return email;
    const QJsonValue fullName = metadata.toObject().value(QLatin1String("full_name"));
    if (fullName.isUndefined() || fullName.isNull())
        return email;
    return textOf(fullName);
}
