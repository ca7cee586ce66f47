#include "core/server_config.h"
#include "core/server_keys.h"
#include "core/velora_server.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QTextStream>
#include <sys/stat.h>

namespace {

// The console's settings file for this server. It carries the project key, so it is made
// owner-only from the first byte: QSettings replaces the file on sync, hence the umask.
bool writeConsoleConfig(const QString &path, const vserver::VeloraServer &server, QString *error)
{
    const mode_t previous = umask(077);
    {
        QSettings settings(path, QSettings::IniFormat);
        settings.setValue(QStringLiteral("BackendUrl"), server.baseUrl());
        settings.setValue(QStringLiteral("AnonKey"), server.anonKey());
        settings.setValue(QStringLiteral("BotServerUrl"), server.baseUrl() + QStringLiteral("/bot_velora"));
        settings.sync();
        if (settings.status() != QSettings::NoError) {
            umask(previous);
            *error = QStringLiteral("cannot write %1").arg(path);
            return false;
        }
    }
    umask(previous);
    // A file that existed before keeps its old mode through the rewrite; tighten it as well.
    if (!QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        *error = QStringLiteral("cannot restrict the permissions of %1").arg(path);
        return false;
    }
    return true;
}

} // namespace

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

    if (config.printAnonKey) {
        vserver::ServerKeys keys;
        if (!vserver::ServerKeys::load(config.dataDir, config.jwtSecret, &keys, &error)) {
            QTextStream(stderr) << "velora-server: " << error << '\n';
            return 1;
        }
        QTextStream(stdout) << keys.anonKey << '\n';
        return 0;
    }

    vserver::VeloraServer server(config);
    if (!server.start(&error)) {
        QTextStream(stderr) << "velora-server: " << error << '\n';
        return 1;
    }
    if (!config.writeConsoleConfig.isEmpty()) {
        if (!writeConsoleConfig(config.writeConsoleConfig, server, &error)) {
            QTextStream(stderr) << "velora-server: " << error << '\n';
            return 1;
        }
    }
    QTextStream(stdout) << "velora-server listening on " << server.baseUrl() << Qt::endl;
    return app.exec();
}
