#include "app/console_command_line.h"
#include "app/console_startup.h"
#include "app/diagnostic_log.h"
#include "app/startup_problem.h"

#include <QApplication>
#include <QMessageBox>
#include <QQmlApplicationEngine>
#include <QTextStream>
#include <QtQml/qqmlextensionplugin.h>
#include <memory>

Q_IMPORT_QML_PLUGIN(VeloraPlugin)

int main(int argc, char *argv[])
{
    DiagnosticLog::install();
    QApplication::setApplicationName(QStringLiteral("velora-admin"));
    QApplication::setApplicationVersion(QStringLiteral(VELORA_VERSION));
    QApplication::setOrganizationName(QStringLiteral("velora"));

    // Before the toolkit, which takes over the process when it finds no display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const ConsoleCommandLine commandLine = ConsoleCommandLine::parse(arguments);
    switch (commandLine.action()) {
    case ConsoleCommandLine::Action::Help:
    case ConsoleCommandLine::Action::Version:
        QTextStream(stdout) << commandLine.text();
        return 0;
    case ConsoleCommandLine::Action::Refuse:
        QTextStream(stderr) << commandLine.text() << Qt::endl;
        return ConsoleCommandLine::exitBadOptions;
    case ConsoleCommandLine::Action::Run:
        break;
    }
    const QString noDisplay = ConsoleCommandLine::missingDisplay(QProcessEnvironment::systemEnvironment());
    if (!noDisplay.isEmpty()) {
        QTextStream(stderr) << "velora-admin: " << noDisplay << Qt::endl;
        return ConsoleCommandLine::exitStartupFailed;
    }

    std::unique_ptr<QApplication> app;
    {
        DiagnosticLog::WindowSystemStart starting(ConsoleCommandLine::exitStartupFailed);
        app = std::make_unique<QApplication>(argc, argv);
    }
    // Names the window for the desktop's launcher and taskbar (Wayland's app id).
    QGuiApplication::setDesktopFileName(QStringLiteral(VELORA_APP_ID));

    ConsoleStartup startup;
    const Result<void> prepared = startup.prepare();
    if (!prepared.ok()) {
        QTextStream err(stderr);
        return StartupProblem::stopForBadConfiguration(prepared.error(), err);
    }
    // The engine goes before the root and its services, which the screens use to the end.
    QQmlApplicationEngine engine;
    if (!startup.showWindow(engine)) {
        QTextStream(stderr) << "velora-admin: the window could not be made" << Qt::endl;
        return ConsoleCommandLine::exitStartupFailed;
    }
    std::unique_ptr<QMessageBox> noAnonKey;
    if (startup.anonKeyMissing()) {
        noAnonKey = StartupProblem::missingAnonKeyWindow(startup.settingsPath());
        noAnonKey->show();
    }
    return app->exec();
}
