/*
 * Waits out the splash pause, then emits finished() with the route to open. The session is checked
 * when the timer fires, not when start() is called.
 */
#include "app/splash_screen_state.h"

#include "app/auth_service.h"
#include "app/my_app.h"

SplashScreenState::SplashScreenState(QObject *parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    // A coarse timer may end the pause up to 5 % early.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] { emit finished(nextRoute()); });
}

void SplashScreenState::setPauseMs(int ms)
{
    if (ms == m_pauseMs)
        return;
    m_pauseMs = ms;
    emit pauseMsChanged();
}

void SplashScreenState::start()
{
    // The pause is read here, so a later setPauseMs() does not alter a running wait.
    m_timer.start(m_pauseMs);
}

QString SplashScreenState::nextRoute()
{
    return MyApp::instance()->service<AuthService>()->isAuthenticated() ? QStringLiteral("/home")
                                                                        : QStringLiteral("/login");
}
