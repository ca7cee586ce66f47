#include "core/exit_codes.h"
#include "core/request_log.h"
#include "core/server_config.h"
#include "core/server_keys.h"
#include "core/service_role_key.h"
#include "core/termination_signals.h"
#include "core/velora_server.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QTextStream>
#include <sys/stat.h>

namespace {

// How long a stop waits for the requests under way; the service unit allows 30 s in all.
constexpr int kDrainMs = 10000;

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

int fail(const QString &error, int code)
{
    QTextStream(stderr) << "velora-server: " << error << '\n';
    return code;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velora-server"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELORA_VERSION));

    vserver::ServerConfig config;
    QString error;
    if (!config.parse(app.arguments(), &error)) {
        if (config.badConfiguration)
            return fail(error, vserver::ExitBadConfiguration);
        QTextStream(stderr) << error << "\nTry 'velora-server --help'.\n";
        return vserver::ExitBadOptions;
    }
    if (!config.helpOrVersion.isEmpty()) {
        QTextStream(stdout) << config.helpOrVersion;
        return 0;
    }
    if (config.logRequests)
        vserver::RequestLogSocket::setEnabled(true);

    if (config.printAnonKey || config.printServiceRoleKey) {
        vserver::ServerKeys keys;
        if (!vserver::ServerKeys::load(config.dataDir, config.jwtSecret, &keys, &error))
            return fail(error, vserver::ExitBadConfiguration);
        QTextStream(stdout) << (config.printAnonKey ? keys.anonKey : vserver::service_role::key(keys))
                            << '\n';
        return 0;
    }

    // Before the start, which may take a while on a large database: a stop asked for meanwhile
    // waits for the event loop and is not lost.
    vserver::TerminationSignals stopSignals;
    vserver::VeloraServer server(config);
    if (!server.start(&error))
        return fail(error, server.failedOnConfiguration() ? vserver::ExitBadConfiguration
                                                          : vserver::ExitStartupFailed);
    if (!config.writeConsoleConfig.isEmpty()) {
        if (!writeConsoleConfig(config.writeConsoleConfig, server, &error))
            return fail(error, vserver::ExitStartupFailed);
    }

    bool stopping = false;
    QObject::connect(&stopSignals, &vserver::TerminationSignals::received, &server, [&](int) {
        // A second signal does not wait for the requests; the database still closes on the way out.
        if (stopping) {
            app.quit();
            return;
        }
        stopping = true;
        QTextStream(stdout) << "velora-server stopping: finishing the requests under way" << Qt::endl;
        server.shutDown(kDrainMs, [&app] { app.quit(); });
    });
    QTextStream(stdout) << "velora-server listening on " << server.baseUrl() << Qt::endl;
    app.exec();
    return vserver::ExitStopped;
}
