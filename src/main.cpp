#include "app/console_startup.h"
#include "app/diagnostic_log.h"

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QTextStream>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VeloraPlugin)

int main(int argc, char *argv[])
{
    DiagnosticLog::install();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velora-admin"));
    QApplication::setOrganizationName(QStringLiteral("velora"));

    ConsoleStartup startup;
    const Result<void> prepared = startup.prepare();
    if (!prepared.ok()) {
        QTextStream(stderr) << "velora-admin: " << prepared.error() << Qt::endl;
        return 2;
    }
    // The engine goes before the root and its services, which the screens use to the end.
    QQmlApplicationEngine engine;
    if (!startup.showWindow(engine))
        return 1;
    return app.exec();
}
