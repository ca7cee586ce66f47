// Drives the console as a user would and saves a PNG of each screen of the shell. Run by
// scripts/screenshots under Xvfb against a seeded velora-server; the console reads its settings
// from $XDG_CONFIG_HOME/velora/admin.ini as always.
//
//   shell_screenshots --out DIR --email E --password P

#include "app/console_startup.h"
#include "app/diagnostic_log.h"
#include "app/my_app.h"
#include "app/startup_problem.h"
#include "common/section_context.h"
#include "common/snack_queue.h"
#include "dashboard/dashboard_service.h"
#include "ui/window_driver.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QMessageBox>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTextStream>
#include <QtQml/qqmlextensionplugin.h>

// A statically linked QML plugin has to be named in the program. Without this the linker may drop
// it, and the engine would not find the module's types.
Q_IMPORT_QML_PLUGIN(VeloraPlugin)

int main(int argc, char *argv[])
{
    DiagnosticLog::install();
    QApplication app(argc, argv);
    // Both names are set before the start-up code runs, since Qt classes such as QStandardPaths
    // and QSettings build their default paths from them.
    QApplication::setApplicationName(QStringLiteral("velora-admin"));
    QApplication::setOrganizationName(QStringLiteral("velora"));

    QCommandLineParser parser;
    const QCommandLineOption outOpt(QStringLiteral("out"), QStringLiteral("Folder of the PNGs."),
                                    QStringLiteral("dir"));
    const QCommandLineOption emailOpt(QStringLiteral("email"), QStringLiteral("Account to sign in with."),
                                      QStringLiteral("email"));
    const QCommandLineOption passwordOpt(QStringLiteral("password"), QStringLiteral("Its password."),
                                         QStringLiteral("password"));
    parser.addOptions({outOpt, emailOpt, passwordOpt});
    // An unknown option ends the program inside process(). An option left out does not: value()
    // then gives an empty string.
    parser.process(app);
    const QString out = parser.value(outOpt);
    QDir().mkpath(out);

    ConsoleStartup startup;
    const Result<void> prepared = startup.prepare();
    if (!prepared.ok()) {
        QTextStream(stderr) << "shell_screenshots: " << prepared.error() << Qt::endl;
        // Status 2 marks a refused preparation. A window that fails to show and a picture that
        // fails both end in 1.
        return 2;
    }
    QQmlApplicationEngine engine;
    if (!startup.showWindow(engine))
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    if (!QTest::qWaitForWindowExposed(window))
        return 1;
    WindowDriver driver(window, out, QStringLiteral("shell_screenshots"));

    // Taken straight after the window is exposed, with no wait, because the splash gives way to
    // the login screen by itself.
    driver.shoot(QStringLiteral("splash"));

    driver.waitFor([&] { return driver.currentScreen() == QLatin1String("loginScreen"); }, 8000,
                   "the login screen");
    driver.shoot(QStringLiteral("login_empty"));

    driver.click(QStringLiteral("loginButton"));
    driver.shoot(QStringLiteral("login_required"));

    // An address without "@" and a password of five characters, for the picture of refused input.
    driver.type(QStringLiteral("emailField"), QStringLiteral("correo-invalido"));
    driver.type(QStringLiteral("passwordField"), QStringLiteral("12345"));
    driver.click(QStringLiteral("loginButton"));
    driver.shoot(QStringLiteral("login_invalid"));

    SnackQueue *snacks = startup.app()->snacks();
    driver.type(QStringLiteral("emailField"), parser.value(emailOpt));
    driver.type(QStringLiteral("passwordField"), QStringLiteral("clave-equivocada"));
    driver.click(QStringLiteral("loginButton"));
    // Nothing waits between the click and this picture: the server's answer ends the loading
    // state.
    driver.shoot(QStringLiteral("login_loading"));
    driver.waitFor([&] { return snacks->showing(); }, 15000, "the failure message");
    driver.shoot(QStringLiteral("login_failed"));

    // Only the password is typed again, as the e-mail field still holds the account's address.
    // This relies on type() replacing what a field held.
    driver.type(QStringLiteral("passwordField"), parser.value(passwordOpt));
    driver.click(QStringLiteral("loginButton"));
    driver.waitFor([&] { return driver.currentScreen() == QLatin1String("homeScreen"); }, 15000,
                   "the home shell");
    // The message of the failed sign-in may still be up, and would show in the pictures of the
    // home shell.
    snacks->dismiss();
    DashboardService *dashboard = startup.app()->sections()->shared<DashboardService>();
    // Both conditions are needed: a service that has not begun to load is not loading either, but
    // has no stats yet.
    driver.waitFor([&] { return !dashboard->isLoading() && dashboard->stats(); }, 30000, "the dashboard");
    driver.shoot(QStringLiteral("home_1280"));

    driver.click(QStringLiteral("logoutButton"));
    driver.shoot(QStringLiteral("home_logout_dialog"));
    // A message raised while the dialog is open shows above its dimmed backdrop.
    snacks->show(SnackMessage::Error, QStringLiteral("Error: Connection refused"));
    driver.shoot(QStringLiteral("home_snack_over_dialog"));
    snacks->dismiss();
    // Escape leaves the dialog without confirming it, so the narrower pictures still show the home
    // shell.
    QTest::keyClick(window, Qt::Key_Escape);

    driver.resize(700, 800);
    driver.shoot(QStringLiteral("home_700"));
    // The bottom bar at its narrowest labels, each cut between words.
    driver.resize(420, 800);
    driver.shoot(QStringLiteral("home_420"));

    // The windows of a start-up problem: a refused admin.ini, and no AnonKey.
    bool problemsSaved = true;
    const QString path = startup.settingsPath();
    // A plain array builds each pair in place. A container filled from an initializer list would
    // have to copy the unique_ptr, which cannot be copied.
    const std::pair<QString, std::unique_ptr<QMessageBox>> problems[] = {
        {QStringLiteral("startup_bad_configuration"),
         StartupProblem::badConfigurationWindow(QStringLiteral("BackendUrl in ") + path +
                                                QStringLiteral(" must start with http:// or https://"))},
        {QStringLiteral("startup_missing_anon_key"), StartupProblem::missingAnonKeyWindow(path)},
    };
    for (const auto &[name, box] : problems) {
        // show() returns at once, where exec() would block in its own event loop until a button is
        // pressed.
        box->show();
        const QString file = QDir(out).filePath(name + QStringLiteral(".png"));
        // The box is grabbed only once exposed. A timeout, like a failed save, is reported as
        // "could not write", and the loop goes on to the next box.
        const bool saved = QTest::qWaitForWindowExposed(box.get()) && box->grab().save(file);
        QTextStream(stdout) << (saved ? "wrote " : "could not write ") << file << Qt::endl;
        problemsSaved = problemsSaved && saved;
        box->hide();
    }
    // The results of the waits above are not looked at one by one, so driver.ok() answers for them
    // here. The message boxes bypass the driver and are counted apart.
    return driver.ok() && problemsSaved ? 0 : 1;
}
