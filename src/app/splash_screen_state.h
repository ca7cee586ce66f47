#pragma once

#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

// The splash screen's decision: after a fixed pause, home for a signed-in user, login for
// everybody else. The pause ends with the screen, so a closed splash opens nothing.
class SplashScreenState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(int pauseMs READ pauseMs WRITE setPauseMs NOTIFY pauseMsChanged)

public:
    static constexpr int defaultPauseMs = 4000;

    explicit SplashScreenState(QObject *parent = nullptr);

    int pauseMs() const { return m_pauseMs; }
    void setPauseMs(int ms);

    // Starts the pause (QML does so when the screen is complete).
    void start();

    // Asks AuthService once, without listening to it: "/home" or "/login".
    static QString nextRoute();

    void classBegin() override {}
    void componentComplete() override { start(); }

signals:
    void pauseMsChanged();
    void finished(const QString &route);

private:
    int m_pauseMs = defaultPauseMs;
    QTimer m_timer;
};
