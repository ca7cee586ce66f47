// The velora-server program itself, run as a separate process: printing the anon key and
// writing the console's settings file.

#include "support/server_process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

namespace {

// Runs the server binary as a child process and judges it from outside, by its exit code, output,
// files, HTTP replies and memory use. Each test works in temporary folders of its own, so no keys
// or database carry over from one test to another, and each server that has to listen gets a port
// from freePort. The folder is declared before the process, so when a check fails and the test
// returns early, the process is killed first and its folder removed after. The path of the binary
// is fixed at compile time.
const QString kServer = QStringLiteral(VELORA_SERVER_BINARY);

// Gives an empty string when the file cannot be opened or holds no such key, so a caller comparing
// against it should also check that its own value looks like a key.
QString anonKeyInKeysFile(const QString &dataDir)
{
    QFile file(QDir(dataDir).filePath(QStringLiteral("keys.json")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String("anon_key")).toString();
}

using serverprocess::freePort;

// The most memory the process has held so far, in KiB.
qint64 peakMemoryKiB(qint64 pid)
{
    // This is the Linux proc file system; the file exists only while the process does, so the
    // reading has to be taken before the server is stopped.
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // VmHWM is a high-water mark that does not fall when memory is freed, so even a
        // short-lived buffer shows. From "VmHWM:   20480 kB" the six-character label is cut, the
        // rest trimmed to "20480 kB", and its first word gives 20480.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    // Reached when the status has no such line; the caller tells this from a real reading by
    // asking for more than zero.
    return -1;
}

// Starts velora-server on a fresh port; false when it did not come up.
bool startServer(QProcess &server, const QString &dataDir, quint16 port)
{
    return serverprocess::start(
        server, kServer,
        {QStringLiteral("--data"), dataDir, QStringLiteral("--port"), QString::number(port)});
}

// True when none of the six group and other bits is set. The owner's own bits are not looked at,
// and neither is whether the file exists, so callers establish that by other means.
bool ownerOnly(const QString &path)
{
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    return (QFileInfo(path).permissions() & others) == QFileDevice::Permissions();
}

} // namespace

class CliTest : public QObject {
    Q_OBJECT

private slots:
    void printAnonKeyPrintsTheFolderKey();
    void printAnonKeyOfASharedSecret();
    void writeConsoleConfigWritesPrivateIniAndKeepsServing();
    void refusesBadArguments_data();
    void refusesBadArguments();
    void oversizedBodyIsNeverBuffered();
    void dataIsTheOwnersAlone();
    void secondServerOnTheFolderIsRefused();
};

void CliTest::printAnonKeyPrintsTheFolderKey()
{
    QTemporaryDir dir;
    QProcess first;
    first.start(kServer, {QStringLiteral("--data"), dir.path(), QStringLiteral("--print-anon-key")});
    QVERIFY(first.waitForFinished(20000));
    // The exit code means something only after a normal exit, so this is checked first.
    QCOMPARE(first.exitStatus(), QProcess::NormalExit);
    QCOMPARE(first.exitCode(), 0);
    const QString printed = QString::fromLatin1(first.readAllStandardOutput()).trimmed();
    // A JWT is three parts joined by two dots. This also rules out empty output, which would equal
    // the empty string read from a missing keys file.
    QCOMPARE(printed.count(QLatin1Char('.')), 2);
    QCOMPARE(printed, anonKeyInKeysFile(dir.path()));
    QVERIFY(ownerOnly(QDir(dir.path()).filePath(QStringLiteral("keys.json"))));

    // The key belongs to the folder: a second run prints the same one.
    QProcess second;
    second.start(kServer, {QStringLiteral("--data"), dir.path(), QStringLiteral("--print-anon-key")});
    QVERIFY(second.waitForFinished(20000));
    QCOMPARE(QString::fromLatin1(second.readAllStandardOutput()).trimmed(), printed);
}

// Given a JWT secret, every folder prints the one key derived from it, and no keys file is made.
void CliTest::printAnonKeyOfASharedSecret()
{
    QStringList printed;
    for (int i = 0; i < 2; ++i) {
        // A new folder on each pass leaves the secret as the only thing the two runs have in
        // common.
        QTemporaryDir dir;
        QProcess process;
        // setProcessEnvironment replaces the whole environment, so the secret is added to a copy
        // of the current one and the child keeps its usual variables.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VELORA_JWT_SECRET"),
                           QStringLiteral("a secret every instance of the market shares"));
        process.setProcessEnvironment(environment);
        process.start(kServer, {QStringLiteral("--data"), dir.path(), QStringLiteral("--print-anon-key")});
        QVERIFY(process.waitForFinished(20000));
        QCOMPARE(process.exitCode(), 0);
        printed << QString::fromLatin1(process.readAllStandardOutput()).trimmed();
        QVERIFY(!QFile::exists(QDir(dir.path()).filePath(QStringLiteral("keys.json"))));
    }
    // Checked before the comparison, since two empty outputs would be equal as well.
    QCOMPARE(printed.first().count(QLatin1Char('.')), 2);
    QCOMPARE(printed.first(), printed.last());
}

void CliTest::writeConsoleConfigWritesPrivateIniAndKeepsServing()
{
    QTemporaryDir dir;
    const QString iniPath = QDir(dir.path()).filePath(QStringLiteral("console/admin.ini"));
    // Opening a file for writing does not create its folder, so the folder is made first.
    QVERIFY(QDir().mkpath(QFileInfo(iniPath).path()));
    // A file left readable by an earlier run is tightened too.
    {
        QFile old(iniPath);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("[General]\nBackendUrl=http://old\n");
    }
    // Set explicitly, so that the file starts out readable by others whatever umask the test runs
    // under.
    QFile::setPermissions(iniPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);

    const quint16 port = freePort();
    QProcess server;
    // The data folder does not exist yet, so the server has to create it as well as overwrite the
    // old settings file.
    server.start(kServer, {QStringLiteral("--data"), QDir(dir.path()).filePath(QStringLiteral("data")),
                           QStringLiteral("--port"), QString::number(port),
                           QStringLiteral("--write-console-config"), iniPath});
    QVERIFY(server.waitForStarted(10000));
    // The macro evaluates its condition once more after the wait: keep what was read.
    QByteArray output;
    // Also stops waiting when the process ends, so a failed start shows at once and not after 20
    // seconds. The state check that follows tells the two outcomes apart.
    QTRY_VERIFY_WITH_TIMEOUT((output += server.readAllStandardOutput()).contains("listening") ||
                                 server.state() != QProcess::Running,
                             20000);
    QCOMPARE(server.state(), QProcess::Running);

    // Read only after the server has said it is listening, so the file has to be complete by then.
    // The keys carry no group, which places them in the [General] section, where the old
    // BackendUrl stood.
    QSettings settings(iniPath, QSettings::IniFormat);
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
    QCOMPARE(settings.value(QStringLiteral("BackendUrl")).toString(), base);
    QCOMPARE(settings.value(QStringLiteral("BotServerUrl")).toString(), base + QStringLiteral("/bot_velora"));
    const QString anonKey = settings.value(QStringLiteral("AnonKey")).toString();
    QCOMPARE(anonKey, anonKeyInKeysFile(QDir(dir.path()).filePath(QStringLiteral("data"))));
    QVERIFY(ownerOnly(iniPath));

    // The server keeps running and accepts the key it wrote.
    QNetworkAccessManager http;
    QNetworkRequest request(QUrl(base + QStringLiteral("/auth/v1/user")));
    // Only the key is sent, without an Authorization header, so the request can get no further
    // than the user check.
    request.setRawHeader("apikey", anonKey.toLatin1());
    QNetworkReply *reply = http.get(request);
    // Connecting after the request was issued loses nothing: the reply finishes from the event
    // loop, which first runs in the wait below.
    QSignalSpy finished(reply, &QNetworkReply::finished);
    QVERIFY(finished.wait(10000));
    // Past the key check, refused only for want of a user token.
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 401);
    // The status alone does not say which check refused the request; the error code does.
    QCOMPARE(QJsonDocument::fromJson(reply->readAll()).object().value("error_code").toString(),
             QStringLiteral("no_authorization"));
    delete reply;

    server.terminate();
    QVERIFY(server.waitForFinished(10000));
}

void CliTest::refusesBadArguments_data()
{
    // DIR in the arguments stands for the temporary folder and is filled in by the test. The
    // complaint is a piece of text that must appear on standard error.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("complaint");
    QTest::addColumn<int>("exitCode"); // 3: a secret that cannot be used
    QTest::newRow("no data folder") << QStringList{QStringLiteral("--print-anon-key")} << "--data" << 2;
    QTest::newRow("demo seed without admin") << QStringList{QStringLiteral("--data"), QStringLiteral("DIR"),
                                                            QStringLiteral("--seed"), QStringLiteral("demo")}
                                             << "--admin-email" << 2;
    // The address is given, so the five-character password is the only thing left to complain
    // about.
    QTest::newRow("demo seed with a short password")
        << QStringList{QStringLiteral("--data"),           QStringLiteral("DIR"),
                       QStringLiteral("--seed"),           QStringLiteral("demo"),
                       QStringLiteral("--admin-email"),    QStringLiteral("a@b.test"),
                       QStringLiteral("--admin-password"), QStringLiteral("12345")}
        << "--admin-password" << 2;
    QTest::newRow("unknown seed") << QStringList{QStringLiteral("--data"), QStringLiteral("DIR"),
                                                 QStringLiteral("--seed"), QStringLiteral("everything")}
                                  << "--seed" << 2;
    QTest::newRow("market standing still")
        << QStringList{QStringLiteral("--data"), QStringLiteral("DIR"), QStringLiteral("--simulate-speed"),
                       QStringLiteral("0")}
        << "--simulate-speed" << 2;
    QTest::newRow("no readers") << QStringList{QStringLiteral("--data"), QStringLiteral("DIR"),
                                               QStringLiteral("--readers"), QStringLiteral("-1")}
                                << "--readers" << 2;
    // The test creates the named file for each row, so a missing file cannot be the reason for the
    // refusal.
    QTest::newRow("database URL twice")
        << QStringList{QStringLiteral("--data"),          QStringLiteral("DIR"),
                       QStringLiteral("--database"),      QStringLiteral("postgres://u@127.0.0.1/db"),
                       QStringLiteral("--database-file"), QStringLiteral("DIR/short-secret")}
        << "--database-file" << 2;
    QTest::newRow("secret file missing")
        << QStringList{QStringLiteral("--data"), QStringLiteral("DIR"), QStringLiteral("--jwt-secret-file"),
                       QStringLiteral("DIR/none")}
        << "--jwt-secret-file" << 3;
    // The file holds "too short", nine characters against the required 32. Like the missing file
    // above, it ends with code 3, not the 2 of a wrong argument.
    QTest::newRow("secret too short")
        << QStringList{QStringLiteral("--data"), QStringLiteral("DIR"), QStringLiteral("--jwt-secret-file"),
                       QStringLiteral("DIR/short-secret")}
        << "at least 32" << 3;
    // The upper end of the range; the row with -1 covers the lower end.
    QTest::newRow("a reader a thread, without end")
        << QStringList{QStringLiteral("--data"), QStringLiteral("DIR"), QStringLiteral("--readers"),
                       QStringLiteral("100000")}
        << "--readers" << 2;
    QTest::newRow("no change-feed sockets")
        << QStringList{QStringLiteral("--data"), QStringLiteral("DIR"),
                       QStringLiteral("--realtime-max-sockets-per-address"), QStringLiteral("0")}
        << "--realtime-max-sockets-per-address" << 2;
}

void CliTest::refusesBadArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, complaint);
    QFETCH(int, exitCode);
    QTemporaryDir dir;
    // Replaces the text inside longer arguments too, so "DIR/none" becomes a path in the temporary
    // folder.
    arguments.replaceInStrings(QStringLiteral("DIR"), dir.path());
    QFile shortSecret(QDir(dir.path()).filePath(QStringLiteral("short-secret")));
    QVERIFY(shortSecret.open(QIODevice::WriteOnly) && shortSecret.write("too short\n") > 0);
    // Closing flushes the buffered text to disk, where the server process can read it.
    shortSecret.close();
    QProcess process;
    process.start(kServer, arguments);
    // Arguments that were wrongly accepted would leave a server running, and the wait would time
    // out.
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitCode(), exitCode);
    QVERIFY(QString::fromUtf8(process.readAllStandardError()).contains(complaint));
    // The refusal has to come before any database is created in the folder.
    QVERIFY(!QFile::exists(QDir(dir.path()).filePath(QStringLiteral("velora.sqlite3"))));
}

// A body far over the limit is refused by its declared length, and what the client goes on
// sending is read and dropped, never held: the server's memory does not grow with it.
void CliTest::oversizedBodyIsNeverBuffered()
{
    QTemporaryDir dir;
    const quint16 port = freePort();
    QProcess server;
    QVERIFY(startServer(server, dir.path(), port));
    // Taken once the server is up, so that the memory it needs for starting is not counted as
    // growth.
    const qint64 before = peakMemoryKiB(server.processId());
    QVERIFY(before > 0);

    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(client.waitForConnected(5000));
    // Written by hand on a plain socket, so that the head can declare a body that is never sent in
    // full: 536870912 is 512 times 1024 times 1024 bytes.
    client.write("POST /bot_velora/bot/whitelist/add HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                 "Content-Type: application/json\r\nContent-Length: 536870912\r\n\r\n");
    // Up to 48 MiB of the declared 512 MiB, sent while the reply is awaited.
    const QByteArray piece(1024 * 1024, 'x');
    QByteArray reply;
    int sent = 0;
    // Between calls of the lambda the wait runs the event loop, which the socket needs in order to
    // send its queue and receive the reply.
    QVERIFY(QTest::qWaitFor(
        [&] {
            // Adds at most one piece per call, and only while under 4 MiB are still queued, so the
            // data leaves at the pace the server reads it. Nothing more is written once the server
            // has closed the connection.
            if (sent < 48 && client.state() == QAbstractSocket::ConnectedState &&
                client.bytesToWrite() < 4 * piece.size()) {
                client.write(piece);
                ++sent;
            }
            reply += client.readAll();
            // The blank line ends the head of the reply, and the status line is all that is
            // checked.
            return reply.contains("\r\n\r\n");
        },
        20000));
    QVERIFY2(reply.startsWith("HTTP/1.1 413"), reply.constData());
    // Answered on the head, long before the declared body could have arrived.
    QVERIFY(sent < 48);
    // The connection cannot serve another request with most of the declared body outstanding, so
    // the server has to close it.
    QVERIFY(QTest::qWaitFor([&] { return client.state() == QAbstractSocket::UnconnectedState; }, 10000));
    // The peak can only rise, so the difference is never negative. It is read before terminate,
    // while the process still has a status file.
    const qint64 growth = peakMemoryKiB(server.processId()) - before;
    // Both figures are in KiB, so the limit is 16 MiB, far below the declared 512.
    QVERIFY2(growth < 16 * 1024, qPrintable(QStringLiteral("grew by %1 KiB").arg(growth)));

    server.terminate();
    QVERIFY(server.waitForFinished(10000));
}

// The data folder and the database files are the owner's alone whatever the umask: they hold
// password hashes and customers' phone numbers. Files of an earlier run are tightened too.
void CliTest::dataIsTheOwnersAlone()
{
    QTemporaryDir dir;
    const QString data = QDir(dir.path()).filePath(QStringLiteral("data"));
    // The child inherits this mask. With 0 nothing is taken away from new files, so tight
    // permissions can only come from the server itself.
    const mode_t previous = ::umask(0);
    QProcess server;
    const bool started = startServer(server, data, freePort());
    ::umask(previous);
    // Checked only after the mask is restored: a failure returns from the test at once and would
    // otherwise leave mask 0 for the tests that follow.
    QVERIFY(started);
    server.terminate();
    QVERIFY(server.waitForFinished(10000));

    // Qt reports the current user's rights in separate User bits beside the Owner bits. They are
    // masked out, and the rest must be exactly read, write and search for the owner.
    QCOMPARE(QFileInfo(data).permissions() &
                 ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString database = QDir(data).filePath(QStringLiteral("velora.sqlite3"));
    QVERIFY(QFile::exists(database));
    // Goes through whatever files the run left behind, not only the database, and names the
    // offending one on failure.
    for (const QString &file : QDir(data).entryList(QDir::Files))
        QVERIFY2(ownerOnly(QDir(data).filePath(file)), qPrintable(file));

    // Loosened while no server runs, so the next start is what has to tighten it again.
    QFile::setPermissions(database,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    QVERIFY(startServer(server, data, freePort()));
    server.terminate();
    QVERIFY(server.waitForFinished(10000));
    QVERIFY(ownerOnly(database));
}

// One SQLite file, one server: a second one on the same folder stops at once, naming the folder.
void CliTest::secondServerOnTheFolderIsRefused()
{
    QTemporaryDir dir;
    QProcess first;
    QVERIFY(startServer(first, dir.path(), freePort()));
    QProcess second;
    // It gets a free port of its own, so the refusal cannot come from a port already in use.
    second.start(kServer, {QStringLiteral("--data"), dir.path(), QStringLiteral("--port"),
                           QString::number(freePort())});
    QVERIFY(second.waitForFinished(20000));
    QCOMPARE(second.exitCode(), 4); // a failed start-up
    QVERIFY(QString::fromUtf8(second.readAllStandardError()).contains(QDir(dir.path()).absolutePath()));
    // The refused start must not disturb the server that already holds the folder.
    QCOMPARE(first.state(), QProcess::Running);
    first.terminate();
    QVERIFY(first.waitForFinished(10000));
}

// Supplies the application object and event loop that sockets and processes need, without
// requiring a display.
QTEST_GUILESS_MAIN(CliTest)
#include "cli_test.moc"
