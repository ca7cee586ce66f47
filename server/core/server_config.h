#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace vserver {

// Everything velora-server is told on its command line, and the secrets it may be given in the
// environment or in files instead (so that they never show in the process list).
struct ServerConfig {
    QHostAddress host = QHostAddress::LocalHost;
    quint16 port = 54321; // 0 picks a free port (tests)
    QString dataDir;      // SQLite file and keys live here
    QString databaseUrl;  // postgres://… instead of SQLite; keys still live in dataDir
    // The JWT secret every instance behind one address shares (the anon key is derived from it);
    // empty: the data folder's own keys.
    QByteArray jwtSecret;
    int maxRows = 1000;      // PostgREST's db-max-rows, as on hosted projects
    int maxWriteRows = 1000; // rows one REST write may take or reach
    int readers = 0;         // connections serving table reads; 0 picks ReaderPool::defaultSize()
    int jwtExpirySeconds = 3600;
    qint64 maxBodyBytes = 8 * 1024 * 1024;
    int realtimeIdleSeconds = 60;
    int httpIdleSeconds = 60;                         // an HTTP connection silent this long is closed
    int httpHeadSeconds = 10;                         // a request's head must arrive within this
    int authRequestsPerFiveMinutes = 150;             // /auth/v1/token per address, after a burst of 30
    int signInFailureBurst = 10;                      // wrong passwords per account at once,
    int signInFailureRefillSeconds = 30;              // then one each this many seconds
    int realtimeMaxChannels = 100;                    // per socket, as the hosted service's default
    int realtimeMaxSockets = 500;                     // in all, as a hosted Pro project's connections
    int realtimeMaxSocketsPerAddress = 100;           // behind a proxy every client has the proxy's
    int realtimeMaxSocketsPerSession = 10;            // holding channels of one signed-in session
    qint64 realtimeMaxUnsentBytes = 16 * 1024 * 1024; // a subscriber that falls this far behind is dropped

    QString seed; // "demo" fills a realistic market
    quint32 seedNumber = 1;
    QString adminEmail; // the demo admin's sign-in, passed by scripts/demo
    QString adminPassword;
    bool simulate = false;
    int simulateIntervalMs = 3000;
    double simulateSpeed = 1.0; // market time per tick: the interval times this

    bool printAnonKey = false;
    bool printServiceRoleKey = false;
    QString writeConsoleConfig; // path of the console's INI to write
    bool logRequests = false;   // one line per request on velora.server.requests

    // --help or --version: parse() succeeds with the text to print, and nothing else is read.
    QString helpOrVersion;
    // Set when parse() fails on a secret that cannot be used (its file unreadable or empty, the JWT
    // secret too short) rather than on the options themselves.
    bool badConfiguration = false;

    // Parses the arguments, taking what they leave out of the secrets from the environment; on
    // failure returns false and puts the reason in *error.
    bool parse(const QStringList &arguments, QString *error,
               const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());
};

} // namespace vserver
