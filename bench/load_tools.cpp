/*
 * Runs wrk, nginx, pgbench and psql as child processes and turns what they print into figures. The
 * three client tools share one path: find the program, build its arguments, run it to its end
 * within a time limit, then parse or return its standard output, with null standing for a failed
 * run. nginx instead stays up as a child of its StaticServer, which writes its folder and
 * configuration before starting it and stops it on destruction.
 */
#include "load_tools.h"

#include "bench_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QThread>
#include <QUrlQuery>
#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace bench {

namespace {

// Looks in the sbin folders too, since an ordinary user's PATH often leaves them out and nginx is
// usually installed there. An empty result means not found, already reported on stderr.
QString findProgram(const QString &name)
{
    QString found = QStandardPaths::findExecutable(name);
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    if (found.isEmpty())
        std::fprintf(stderr, "%s is not installed (bench/run_server_speed installs it)\n", qPrintable(name));
    return found;
}

// Runs a program to its end; its standard output, or null when it fails.
std::optional<QByteArray>
runToEnd(const QString &program, const QStringList &arguments, int timeoutMs,
         const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    // A timeout, a failed start, a crash and a non-zero exit code all end here. The kill matters
    // only for a child still running, and the wait after it reaps that child before its error
    // output is read.
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        process.kill();
        process.waitForFinished();
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(QFileInfo(program).fileName()),
                     process.readAllStandardError().constData());
        return std::nullopt;
    }
    return process.readAllStandardOutput();
}

// Gives 0 when the pattern is absent. The failure counts in runWrk rely on this, because wrk
// leaves out its error lines when there is nothing to report.
qint64 captured(const QByteArray &text, const char *pattern, int group = 1)
{
    const auto match = QRegularExpression(QLatin1String(pattern)).match(QString::fromUtf8(text));
    return match.hasMatch() ? match.captured(group).toLongLong() : 0;
}

// A Lua string literal of any bytes.
QByteArray luaString(const QByteArray &bytes)
{
    QByteArray out = "\"";
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7f && c != '"' && c != '\\')
            out += c;
        else
            out += '\\' + QByteArray::number(u);
    }
    return out + '"';
}

QStringList connectionArguments(const QUrl &url)
{
    return {QStringLiteral("-h"), url.host(),    QStringLiteral("-p"), QString::number(url.port(5432)),
            QStringLiteral("-U"), url.userName()};
}

// The password travels in the environment rather than among the arguments, where a process listing
// would show it. libpq, which both psql and pgbench use, reads PGPASSWORD.
QProcessEnvironment passwordEnvironment(const QUrl &url)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!url.password().isEmpty())
        environment.insert(QStringLiteral("PGPASSWORD"), url.password());
    return environment;
}

} // namespace

MachineLoad MachineLoad::now()
{
    MachineLoad load;
    load.cores = QThread::idealThreadCount();
    // The first field of this file is the one-minute average. Where the file cannot be opened, the
    // load stays 0.
    QFile file(QStringLiteral("/proc/loadavg"));
    if (file.open(QIODevice::ReadOnly))
        load.loadAverage = file.readAll().split(' ').value(0).toDouble();
    return load;
}

QString MachineLoad::describe() const
{
    return QStringLiteral("%1 cores, load %2").arg(cores).arg(loadAverage, 0, 'f', 1);
}

std::optional<WrkResult> runWrk(const WrkRequest &request, int connections, double seconds,
                                const QString &scratchDir)
{
    const QString wrk = findProgram(QStringLiteral("wrk"));
    if (wrk.isEmpty())
        return std::nullopt;
    // wrk refuses to run with fewer connections than threads, hence the minimum: 2 connections get
    // 2 threads, 64 get 4. The duration is rounded to whole seconds and is at least 1, so 0.3
    // becomes 1s and 2.5 becomes 3s.
    QStringList arguments{QStringLiteral("-t"), QString::number(std::min(connections, 4)),
                          QStringLiteral("-c"), QString::number(connections),
                          QStringLiteral("-d"), QStringLiteral("%1s").arg(std::max(1, int(seconds + 0.5)))};
    for (const auto &[name, value] : request.headers)
        arguments << QStringLiteral("-H") << QString::fromUtf8(name + ": " + value);
    // wrk sends GET by default; another method and its body have to come from a Lua script. The
    // script's name is fixed, so overlapping runs need separate scratch folders.
    if (request.method != "GET") {
        const QString script = QDir(scratchDir).filePath(QStringLiteral("wrk-request.lua"));
        QFile file(script);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return std::nullopt;
        file.write("wrk.method = " + luaString(request.method) + "\nwrk.body = " + luaString(request.body) +
                   "\n");
        file.close();
        arguments << QStringLiteral("-s") << script;
    }
    arguments << request.url;
    // The limit is the run's length plus a minute: 10 seconds of load may take 70 before the child
    // is killed.
    const auto output = runToEnd(wrk, arguments, int(seconds * 1000) + 60000);
    if (!output)
        return std::nullopt;
    WrkResult result;
    result.requests = captured(*output, R"((\d+) requests in)");
    result.perSecond = QRegularExpression(QStringLiteral(R"(Requests/sec:\s+([0-9.]+))"))
                           .match(QString::fromUtf8(*output))
                           .captured(1)
                           .toDouble();
    // Failures add up over both kinds: 3 bad replies with socket errors of connect 0, read 2,
    // write 0, timeout 1 make 6. Such a result is printed but still returned, so callers have to
    // check ok().
    result.failures = captured(*output, R"(Non-2xx or 3xx responses: (\d+))");
    for (int group = 1; group <= 4; ++group)
        result.failures += captured(
            *output, R"(Socket errors: connect (\d+), read (\d+), write (\d+), timeout (\d+))", group);
    if (!result.ok())
        std::fprintf(stderr, "wrk on %s:\n%s\n", qPrintable(request.url), output->constData());
    return result;
}

// nginx must be gone before its folder is: m_dir is destroyed only after this body has run. A
// polite terminate gets 10 seconds before the kill. The pointer is null when start() returned
// before creating the process.
StaticServer::~StaticServer()
{
    if (m_process) {
        m_process->terminate();
        if (!m_process->waitForFinished(10000))
            m_process->kill();
        m_process->waitForFinished();
        delete m_process;
    }
}

bool StaticServer::start(const QString &path, const QByteArray &body, const QString &workers)
{
    const QString nginx = findProgram(QStringLiteral("nginx"));
    if (nginx.isEmpty() || !m_dir.isValid())
        return false;
    const QDir dir(m_dir.path());
    const QString file = dir.filePath(QStringLiteral("www") + path);
    QDir().mkpath(QFileInfo(file).path());
    // nginx creates the last level of each temp path itself but not its parent.
    QDir().mkpath(dir.filePath(QStringLiteral("temp")));
    QFile served(file);
    if (!served.open(QIODevice::WriteOnly) || served.write(body) != body.size())
        return false;
    served.close();

    // No access log, and keep-alive connections as long-lived as velora-server's.
    m_workers = workers;
    m_port = freePort();
    const QByteArray root = m_dir.path().toUtf8();
    QByteArray config;
    if (::geteuid() == 0)
        config += "user root;\n"; // the files are in the owner's private folder
    // With the daemon off, nginx remains the direct child, so terminating m_process reaches its
    // master process.
    config += "daemon off;\nworker_processes " + m_workers.toUtf8() + ";\npid " + root +
              "/nginx.pid;\nerror_log " + root + "/error.log warn;\nevents { worker_connections 4096; }\n";
    config += "http {\n  access_log off;\n  server_tokens off;\n  keepalive_requests 100000000;\n"
              "  keepalive_timeout 300s;\n";
    // Keeps the temp folders inside the server's own directory instead of the locations built into
    // nginx, which an ordinary user may not be able to write to.
    for (const char *temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
        config += QByteArray("  ") + temp + "_temp_path " + root + "/temp/" + temp + ";\n";
    config += "  server {\n    listen 127.0.0.1:" + QByteArray::number(m_port) + ";\n    root " + root +
              "/www;\n    location / { default_type application/json; }\n  }\n}\n";
    const QString configPath = dir.filePath(QStringLiteral("nginx.conf"));
    QFile configFile(configPath);
    if (!configFile.open(QIODevice::WriteOnly) || configFile.write(config) != config.size())
        return false;
    configFile.close();

    m_process = new QProcess;
    m_process->setProcessChannelMode(QProcess::ForwardedChannels);
    m_process->start(nginx, {QStringLiteral("-c"), configPath, QStringLiteral("-p"), m_dir.path()});
    if (!m_process->waitForStarted())
        return false;
    // A started process may not be listening yet, so success means an accepted connection. When
    // refusals come at once, 200 tries 50 ms apart give it about 10 seconds.
    for (int attempt = 0; attempt < 200; ++attempt) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, m_port);
        if (probe.waitForConnected(100))
            return true;
        if (m_process->state() == QProcess::NotRunning)
            break;
        QThread::msleep(50);
    }
    std::fprintf(stderr, "nginx did not come up\n");
    return false;
}

QString StaticServer::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
}

std::optional<double> runPgbench(const QUrl &url, const QByteArray &script, int clients, double seconds,
                                 bool prepared, const QString &scratchDir)
{
    const QString pgbench = findProgram(QStringLiteral("pgbench"));
    if (pgbench.isEmpty())
        return std::nullopt;
    const QString scriptPath = QDir(scratchDir).filePath(QStringLiteral("pgbench-script.sql"));
    QFile file(scriptPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(script) != script.size())
        return std::nullopt;
    file.close();
    QStringList arguments = connectionArguments(url);
    // The -n skips vacuuming pgbench's own tables, which a custom script's database need not have.
    // Each client gets its own thread.
    arguments << QStringLiteral("-n") << QStringLiteral("-c") << QString::number(clients)
              << QStringLiteral("-j") << QString::number(clients) << QStringLiteral("-T")
              << QString::number(std::max(1, int(seconds + 0.5))) << QStringLiteral("-f") << scriptPath;
    if (prepared)
        arguments << QStringLiteral("-M") << QStringLiteral("prepared");
    // The database name is the URL's path without its leading slash: /shop gives shop.
    arguments << url.path().mid(1);
    const auto output = runToEnd(pgbench, arguments, int(seconds * 1000) + 60000, passwordEnvironment(url));
    if (!output)
        return std::nullopt;
    const auto match =
        QRegularExpression(QStringLiteral(R"(tps = ([0-9.]+))")).match(QString::fromUtf8(*output));
    if (!match.hasMatch()) {
        std::fprintf(stderr, "pgbench:\n%s\n", output->constData());
        return std::nullopt;
    }
    return match.captured(1).toDouble();
}

std::optional<QByteArray> psql(const QUrl &url, const QString &sql)
{
    const QString program = findProgram(QStringLiteral("psql"));
    if (program.isEmpty())
        return std::nullopt;
    QStringList arguments = connectionArguments(url);
    // These flags ignore the user's psqlrc and drop headers, alignment and notices, leaving bare
    // values to parse. ON_ERROR_STOP makes an SQL error a non-zero exit, which runToEnd turns into
    // null.
    arguments << QStringLiteral("-X") << QStringLiteral("-A") << QStringLiteral("-t") << QStringLiteral("-q")
              << QStringLiteral("-v") << QStringLiteral("ON_ERROR_STOP=1") << QStringLiteral("-d")
              << url.path().mid(1) << QStringLiteral("-c") << sql;
    return runToEnd(program, arguments, 600000, passwordEnvironment(url));
}

} // namespace bench
