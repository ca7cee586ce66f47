#include "core/server_config.h"
#include "core/velora_server.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velora-server"));

    vserver::ServerConfig config;
    QString error;
    if (!config.parse(app.arguments(), &error)) {
        QTextStream(stderr) << error << '\n';
        return 2;
    }
    vserver::VeloraServer server(config);
    if (!server.start(&error)) {
        QTextStream(stderr) << "velora-server: " << error << '\n';
        return 1;
    }
    QTextStream(stdout) << "velora-server listening on " << server.baseUrl() << Qt::endl;
    return app.exec();
}
