#pragma once

#include "app/app_settings.h"
#include "common/result.h"

#include <QUrl>
#include <initializer_list>
#include <memory>

class MyApp;
class QQmlApplicationEngine;

// The console's start-up, in its order: settings, platform services, the window toolkit, the
// backend client with the saved session, then the application root and its first screen.
// main.cpp runs it; so do the screenshot driver and the start-up benchmark, so what they show
// and time is the console itself.
class ConsoleStartup {
public:
    ConsoleStartup();
    ~ConsoleStartup();

    // Everything before the first screen (needs the QApplication). Fails only when the
    // settings are refused; the text says why and never includes the anon key.
    Result<void> prepare();
    // Loads Main.qml (the splash screen first). False when the window could not be made.
    bool showWindow(QQmlApplicationEngine &engine);

    MyApp *app() const { return m_app.get(); }
    // The settings file read (or where it was looked for), and whether it left AnonKey out, so
    // that the backend will refuse every call.
    const QString &settingsPath() const { return m_settingsPath; }
    bool anonKeyMissing() const { return m_anonKeyMissing; }
    static QUrl mainQml() { return QUrl(QStringLiteral("qrc:/Velora/app/Main.qml")); }

    // Toolkit preparation alone: Material style, fonts, locale, window icon.
    static void prepareToolkit();
    static bool loadFonts();

private:
    // What the splash's first frame needs (style, locale, text fonts), and the rest (icon fonts,
    // window icon), which the console loads once that frame is shown.
    static void prepareSplashToolkit();
    static void completeToolkit();
    static bool loadFonts(std::initializer_list<const char *> files);

    std::unique_ptr<MyApp> m_app;
    QString m_settingsPath;
    bool m_anonKeyMissing = false;
};
