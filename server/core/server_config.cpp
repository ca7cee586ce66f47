#include "core/server_config.h"

#include "core/exit_codes.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

namespace vserver {

namespace {

// Each reader is a thread and a database connection; past this many they only contend.
constexpr int kMaxReaders = 64;
// A secret file is a line of text; anything larger is the wrong file.
constexpr qint64 kMaxSecretFileBytes = 64 * 1024;
// As the hosted auth server asks of its HS256 secret.
constexpr int kMinJwtSecretLength = 32;

// A secret given as an option's value (valueOpt, when the secret has one), in the file that
// fileOpt names, or in the environment variable, in that order; left empty when none is given.
// The file holds the secret alone; a line end after it is not part of it.
bool readSecret(const QCommandLineParser &parser, const QCommandLineOption *valueOpt,
                const QCommandLineOption &fileOpt, const QString &variable,
                const QProcessEnvironment &environment, QString *out, QString *error, bool *unusable)
{
    const QString fileName = fileOpt.names().constFirst();
    if (valueOpt && parser.isSet(*valueOpt) && parser.isSet(fileOpt)) {
        *error =
            QStringLiteral("--%1 and --%2: give one of them").arg(valueOpt->names().constFirst(), fileName);
        return false;
    }
    if (valueOpt && parser.isSet(*valueOpt)) {
        *out = parser.value(*valueOpt);
        return true;
    }
    if (parser.isSet(fileOpt)) {
        const QString path = parser.value(fileOpt);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("--%1: cannot read %2: %3").arg(fileName, path, file.errorString());
            *unusable = true;
            return false;
        }
        if (file.size() > kMaxSecretFileBytes) {
            *error = QStringLiteral("--%1: %2 is too large for a secret").arg(fileName, path);
            *unusable = true;
            return false;
        }
        QByteArray text = file.readAll();
        while (text.endsWith('\n') || text.endsWith('\r'))
            text.chop(1);
        if (text.isEmpty()) {
            *error = QStringLiteral("--%1: %2 is empty").arg(fileName, path);
            *unusable = true;
            return false;
        }
        *out = QString::fromUtf8(text);
        return true;
    }
    *out = environment.value(variable);
    return true;
}

} // namespace

bool ServerConfig::parse(const QStringList &arguments, QString *error, const QProcessEnvironment &environment)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Local backend for Velora Admin: auth, tables, change feeds, functions, bot API."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption portOpt(QStringLiteral("port"), QStringLiteral("TCP port (default 54321)."),
                                     QStringLiteral("port"), QString::number(port));
    const QCommandLineOption hostOpt(QStringLiteral("host"),
                                     QStringLiteral("Address to bind (default 127.0.0.1)."),
                                     QStringLiteral("address"), host.toString());
    const QCommandLineOption dataOpt(
        QStringLiteral("data"), QStringLiteral("Data folder (SQLite file and keys)."), QStringLiteral("dir"));
    const QCommandLineOption dbOpt(
        QStringLiteral("database"),
        QStringLiteral("postgres://user:password@host:port/db instead of SQLite (shown in the process list: "
                       "prefer --database-file or VELORA_DATABASE_URL)."),
        QStringLiteral("url"));
    const QCommandLineOption dbFileOpt(QStringLiteral("database-file"),
                                       QStringLiteral("File holding the postgres:// URL."),
                                       QStringLiteral("file"));
    const QCommandLineOption jwtSecretFileOpt(
        QStringLiteral("jwt-secret-file"),
        QStringLiteral("File holding the JWT secret that every instance behind one address shares (at least "
                       "32 characters; or VELORA_JWT_SECRET). Without it, the data folder's own."),
        QStringLiteral("file"));
    const QCommandLineOption maxRowsOpt(QStringLiteral("max-rows"),
                                        QStringLiteral("Row cap per read (default 1000)."),
                                        QStringLiteral("n"), QString::number(maxRows));
    const QCommandLineOption readersOpt(
        QStringLiteral("readers"),
        QStringLiteral("Connections that serve table reads beside the writer (default: one a core, 2 to 4)."),
        QStringLiteral("n"), QString::number(readers));
    const QCommandLineOption expiryOpt(QStringLiteral("jwt-expiry"),
                                       QStringLiteral("Access token lifetime in seconds (default 3600)."),
                                       QStringLiteral("seconds"), QString::number(jwtExpirySeconds));
    const QCommandLineOption seedOpt(QStringLiteral("seed"), QStringLiteral("Fill the database: 'demo'."),
                                     QStringLiteral("name"));
    const QCommandLineOption seedNumberOpt(QStringLiteral("seed-number"),
                                           QStringLiteral("Random seed of the demo data (default 1)."),
                                           QStringLiteral("n"), QString::number(seedNumber));
    const QCommandLineOption adminEmailOpt(QStringLiteral("admin-email"),
                                           QStringLiteral("E-mail of the demo admin account."),
                                           QStringLiteral("email"));
    const QCommandLineOption adminPasswordOpt(
        QStringLiteral("admin-password"),
        QStringLiteral("Password of the demo admin account (shown in the process list: prefer "
                       "--admin-password-file or VELORA_ADMIN_PASSWORD)."),
        QStringLiteral("password"));
    const QCommandLineOption adminPasswordFileOpt(QStringLiteral("admin-password-file"),
                                                  QStringLiteral("File holding the demo admin's password."),
                                                  QStringLiteral("file"));
    const QCommandLineOption simulateOpt(
        QStringLiteral("simulate"), QStringLiteral("Keep the market moving (orders, deliveries, reports)."));
    const QCommandLineOption simulateSpeedOpt(
        QStringLiteral("simulate-speed"),
        QStringLiteral("How many times faster than the clock the simulated market runs (default 1)."),
        QStringLiteral("factor"), QString::number(simulateSpeed));
    const QCommandLineOption printKeyOpt(QStringLiteral("print-anon-key"),
                                         QStringLiteral("Print the anon key of the data folder and exit."));
    const QCommandLineOption printServiceKeyOpt(
        QStringLiteral("print-service-role-key"),
        QStringLiteral("Print the service-role key of the data folder and exit. It acts above every account: "
                       "give it to server-side programs only."));
    const QCommandLineOption consoleConfigOpt(QStringLiteral("write-console-config"),
                                              QStringLiteral("Write the console's INI file for this server."),
                                              QStringLiteral("file"));
    const QCommandLineOption logRequestsOpt(
        QStringLiteral("log-requests"),
        QStringLiteral("Log one line per request: method, path, status, time (velora.server.requests)."));
    parser.addOptions({portOpt,          hostOpt,
                       dataOpt,          dbOpt,
                       dbFileOpt,        jwtSecretFileOpt,
                       maxRowsOpt,       readersOpt,
                       expiryOpt,        seedOpt,
                       seedNumberOpt,    adminEmailOpt,
                       adminPasswordOpt, adminPasswordFileOpt,
                       simulateOpt,      simulateSpeedOpt,
                       printKeyOpt,      printServiceKeyOpt,
                       consoleConfigOpt, logRequestsOpt});
    // Limits a server open to the network may need to set otherwise; each a positive number.
    struct Limit {
        QCommandLineOption option;
        int *value;
    };
    const QList<Limit> limits{
        {QCommandLineOption(QStringLiteral("max-write-rows"),
                            QStringLiteral("Rows one table write may insert, update or delete (default %1).")
                                .arg(maxWriteRows),
                            QStringLiteral("n"), QString::number(maxWriteRows)),
         &maxWriteRows},
        {QCommandLineOption(
             QStringLiteral("auth-requests-per-5-minutes"),
             QStringLiteral("Sign-ins and token refreshes per address and five minutes, after a "
                            "burst of 30 (default %1; behind a proxy every client has the "
                            "proxy's).")
                 .arg(authRequestsPerFiveMinutes),
             QStringLiteral("n"), QString::number(authRequestsPerFiveMinutes)),
         &authRequestsPerFiveMinutes},
        {QCommandLineOption(
             QStringLiteral("http-head-seconds"),
             QStringLiteral("Seconds a request's head may take to arrive (default %1).").arg(httpHeadSeconds),
             QStringLiteral("seconds"), QString::number(httpHeadSeconds)),
         &httpHeadSeconds},
        {QCommandLineOption(
             QStringLiteral("realtime-max-sockets"),
             QStringLiteral("Change-feed sockets in all (default %1).").arg(realtimeMaxSockets),
             QStringLiteral("n"), QString::number(realtimeMaxSockets)),
         &realtimeMaxSockets},
        {QCommandLineOption(QStringLiteral("realtime-max-sockets-per-address"),
                            QStringLiteral("Change-feed sockets from one address (default %1; behind a proxy "
                                           "every client has the proxy's).")
                                .arg(realtimeMaxSocketsPerAddress),
                            QStringLiteral("n"), QString::number(realtimeMaxSocketsPerAddress)),
         &realtimeMaxSocketsPerAddress},
        {QCommandLineOption(QStringLiteral("realtime-max-sockets-per-session"),
                            QStringLiteral("Change-feed sockets holding channels of one signed-in session "
                                           "(default %1).")
                                .arg(realtimeMaxSocketsPerSession),
                            QStringLiteral("n"), QString::number(realtimeMaxSocketsPerSession)),
         &realtimeMaxSocketsPerSession},
    };
    for (const Limit &limit : limits)
        parser.addOption(limit.option);
    if (!parser.parse(arguments)) {
        *error = parser.errorText();
        return false;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        helpOrVersion = parser.helpText() + QLatin1Char('\n') + exitCodesText();
        return true;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        helpOrVersion = QCoreApplication::applicationName() + QLatin1Char(' ') +
                        QCoreApplication::applicationVersion() + QLatin1Char('\n');
        return true;
    }

    bool ok = false;
    const int p = parser.value(portOpt).toInt(&ok);
    if (!ok || p < 0 || p > 65535) {
        *error = QStringLiteral("--port: not a port number: %1").arg(parser.value(portOpt));
        return false;
    }
    port = quint16(p);
    if (!host.setAddress(parser.value(hostOpt))) {
        *error = QStringLiteral("--host: not an address: %1").arg(parser.value(hostOpt));
        return false;
    }
    maxRows = parser.value(maxRowsOpt).toInt(&ok);
    if (!ok || maxRows < 1) {
        *error = QStringLiteral("--max-rows: must be a positive number");
        return false;
    }
    readers = parser.value(readersOpt).toInt(&ok);
    if (!ok || readers < 0 || readers > kMaxReaders) {
        *error =
            QStringLiteral("--readers: must be a number from 1 to %1 (0 for the default)").arg(kMaxReaders);
        return false;
    }
    jwtExpirySeconds = parser.value(expiryOpt).toInt(&ok);
    if (!ok || jwtExpirySeconds < 1) {
        *error = QStringLiteral("--jwt-expiry: must be a positive number of seconds");
        return false;
    }
    seedNumber = parser.value(seedNumberOpt).toUInt(&ok);
    if (!ok) {
        *error = QStringLiteral("--seed-number: must be a non-negative number");
        return false;
    }
    dataDir = parser.value(dataOpt);
    QString secret;
    if (!readSecret(parser, &dbOpt, dbFileOpt, QStringLiteral("VELORA_DATABASE_URL"), environment,
                    &databaseUrl, error, &badConfiguration) ||
        !readSecret(parser, &adminPasswordOpt, adminPasswordFileOpt, QStringLiteral("VELORA_ADMIN_PASSWORD"),
                    environment, &adminPassword, error, &badConfiguration) ||
        !readSecret(parser, nullptr, jwtSecretFileOpt, QStringLiteral("VELORA_JWT_SECRET"), environment,
                    &secret, error, &badConfiguration))
        return false;
    if (!secret.isEmpty() && secret.size() < kMinJwtSecretLength) {
        badConfiguration = true;
        *error = QStringLiteral("the JWT secret (--jwt-secret-file or VELORA_JWT_SECRET) must be at least %1 "
                                "characters")
                     .arg(kMinJwtSecretLength);
        return false;
    }
    jwtSecret = secret.toUtf8();
    seed = parser.value(seedOpt);
    if (!seed.isEmpty() && seed != QLatin1String("demo")) {
        *error = QStringLiteral("--seed: unknown data set '%1' (only 'demo')").arg(seed);
        return false;
    }
    adminEmail = parser.value(adminEmailOpt);
    if (seed == QLatin1String("demo") && (adminEmail.isEmpty() || adminPassword.size() < 6)) {
        *error =
            QStringLiteral("--seed demo needs --admin-email and --admin-password (at least 6 characters)");
        return false;
    }
    simulate = parser.isSet(simulateOpt);
    simulateSpeed = parser.value(simulateSpeedOpt).toDouble(&ok);
    if (!ok || !(simulateSpeed > 0) || simulateSpeed > 1e6) {
        *error = QStringLiteral("--simulate-speed: must be a positive number");
        return false;
    }
    for (const Limit &limit : limits) {
        *limit.value = parser.value(limit.option).toInt(&ok);
        if (!ok || *limit.value < 1) {
            *error = QStringLiteral("--%1: must be a positive number").arg(limit.option.names().constFirst());
            return false;
        }
    }
    printAnonKey = parser.isSet(printKeyOpt);
    printServiceRoleKey = parser.isSet(printServiceKeyOpt);
    writeConsoleConfig = parser.value(consoleConfigOpt);
    logRequests = parser.isSet(logRequestsOpt);
    if (dataDir.isEmpty()) {
        *error = QStringLiteral(
            "--data DIR is required (keys are kept there, and the SQLite file without --database)");
        return false;
    }
    return true;
}

} // namespace vserver
