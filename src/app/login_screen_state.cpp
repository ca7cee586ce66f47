/*
 * Takes a login attempt from the typed fields to either signedIn or an error in the snack queue.
 * The loading flag spans the request: it goes up once both checks pass and comes down in the
 * reply, and login() ignores calls in between.
 */
#include "app/login_screen_state.h"

#include "app/auth_service.h"
#include "app/login_validator.h"
#include "app/my_app.h"
#include "common/snack_queue.h"

LoginScreenState::LoginScreenState(QObject *parent)
    : QObject(parent)
{
}

void LoginScreenState::togglePasswordHidden()
{
    m_passwordHidden = !m_passwordHidden;
    emit passwordHiddenChanged();
}

void LoginScreenState::login(const QString &email, const QString &password)
{
    if (m_loading)
        return;
    m_emailError = LoginValidator::validateEmail(email);
    m_passwordError = LoginValidator::validatePassword(password);
    // Emitted on every attempt, even when both texts are empty, so that messages from an earlier
    // attempt disappear.
    emit errorsChanged();
    if (!m_emailError.isEmpty() || !m_passwordError.isEmpty())
        return;

    // Set before the request, so that the reset in the reply comes after it however soon the reply
    // arrives.
    setLoading(true);
    MyApp::instance()->service<AuthService>()->signIn(
        email.trimmed(), password, this, [this](const Result<AuthSession> &result) {
            if (result.ok()) {
                emit signedIn();
            } else {
                MyApp::instance()->snacks()->show(SnackMessage::Error,
                                                  QStringLiteral("Error: ") + result.error());
            }
            setLoading(false);
        });
}

void LoginScreenState::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    emit loadingChanged();
}
