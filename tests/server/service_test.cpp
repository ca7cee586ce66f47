// velora-server as a service manager runs it, as its own process: its options and exit codes,
// the health checks, the request log, and a stop by SIGTERM in the middle of a burst of writes.

#include "support/test_accounts.h"
#include "support/test_server.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTcpServer>
#include <QTest>
#include <QWebSocket>

namespace {

// The path of the binary comes from the build as a macro.
const QString kServer = QStringLiteral(VELORA_SERVER_BINARY);

// velora-server on the data (and database) of a test server that made them and stopped.
class ServerProcess {
public:
    // A failed check leaves a test early, with the server perhaps still running. It is killed and
    // waited for, so that it does not hold on to the data folder that the next test starts a
    // server on.
    ~ServerProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

    // Port 0 lets the system pick a free port. The address is then read from the line the server
    // prints, so this returns true only once it is listening.
    bool start(const TestServer &data, const QStringList &extra = {})
    {
        QStringList arguments{QStringLiteral("--data"), data.dataDir(), QStringLiteral("--port"),
                              QStringLiteral("0")};
        // Given only when the test data is in PostgreSQL; otherwise the data folder is enough.
        if (!data.databaseUrl().isEmpty())
            arguments << QStringLiteral("--database") << data.databaseUrl();
        m_process.start(kServer, arguments + extra);
        static const QRegularExpression listening(
            QStringLiteral("listening on (http://127\\.0\\.0\\.1:\\d+)"));
        QRegularExpressionMatch match;
        const bool up = m_process.waitForStarted(10000) &&
                        QTest::qWaitFor(
                            [&] {
                                // Output can arrive in pieces that split the line, so it is
                                // gathered and the whole of it is matched each time.
                                m_out += m_process.readAllStandardOutput();
                                match = listening.match(QString::fromLatin1(m_out));
                                // Also ends the wait when the process dies, so a failed start is
                                // reported at once and not after a minute.
                                return match.hasMatch() || m_process.state() != QProcess::Running;
                            },
                            60000);
        m_baseUrl = match.captured(1);
        return up && match.hasMatch();
    }

    // SIGTERM; true once the process has ended by itself.
    bool stop()
    {
        // Sends SIGTERM on Unix. How the process ended is not looked at here; a test that cares
        // checks the exit code itself.
        m_process.terminate();
        return finished();
    }
    bool finished()
    {
        // Waits with the event loop running, so network replies are still handled meanwhile. The
        // write burst depends on that.
        return QTest::qWaitFor([&] { return m_process.state() == QProcess::NotRunning; }, 30000);
    }

    QProcess &process() { return m_process; }
    QString url(const QString &path) const { return m_baseUrl + path; }
    // Everything printed since the start, including what start() read while it looked for the
    // address.
    QByteArray out() { return m_out += m_process.readAllStandardOutput(); }

private:
    QProcess m_process;
    QByteArray m_out;
    QString m_baseUrl;
};

// A status of 0 means that no HTTP answer came.
struct Reply {
    int status = 0;
    QByteArray body;
};

Reply get(QNetworkAccessManager &http, const QString &url,
          const QList<QPair<QByteArray, QByteArray>> &headers = {})
{
    QNetworkRequest request{QUrl(url)};
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    QNetworkReply *reply = http.get(request);
    // An abort finishes the reply, so the lines below can read and delete it in either case.
    if (!QTest::qWaitFor([&] { return reply->isFinished(); }, 20000))
        reply->abort();
    Reply result{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
    delete reply;
    return result;
}

// Both credentials go with each request: the project's key and the account's token. An empty token
// leaves a bare "Bearer ".
QNetworkRequest restRequest(const QString &url, const QString &anonKey, const QString &token)
{
    QNetworkRequest request{QUrl(url)};
    request.setRawHeader("apikey", anonKey.toLatin1());
    request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    return request;
}

} // namespace

// One in-process server prepares the data and stops; each test then runs the real binary on the
// same folder, one process at a time. The admin's token and the key keep working there because
// what they depend on is stored with the data.
class ServiceTest : public QObject {
    Q_OBJECT

    // The data folder (and database) with an admin account, made by an in-process server.
    TestServer m_data;
    testaccounts::SignedIn m_admin;
    QString m_anonKey;

private slots:
    void initTestCase()
    {
        // The account and the key can be had only while this server runs, and it must have stopped
        // before a process opens the same data.
        QVERIFY(m_data.start());
        m_admin = testaccounts::signIn(m_data.server().context(), testaccounts::Kind::Admin);
        QVERIFY(!m_admin.token.isEmpty());
        m_anonKey = m_data.anonKey();
        m_data.stop();
    }

    // The last two columns are the expected beginnings of the two output streams; an empty one
    // means that nothing at all may be printed there. DIR, BROKEN and TAKEN are markers that
    // commandLine() replaces, as their values are known only at run time.
    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::newRow("--help") << QStringList{"--help"} << 0 << "Usage: " << QString();
        QTest::newRow("--version") << QStringList{"--version"} << 0 << "velora-server " VELORA_VERSION "\n"
                                   << QString();
        QTest::newRow("unknown option") << QStringList{"--frobnicate"} << 2 << QString()
                                        << "Unknown option 'frobnicate'.\nTry 'velora-server --help'.\n";
        QTest::newRow("bad value") << QStringList{"--data", "DIR", "--port", "http"} << 2 << QString()
                                   << "--port: not a port number: http";
        QTest::newRow("bad database address")
            << QStringList{"--data", "DIR", "--database", "mysql://localhost/velora"} << 3 << QString()
            << "velora-server: --database: not a postgres:// URL\n";
        // Only the beginning of the message is fixed, since the rest depends on the path.
        QTest::newRow("keys that cannot be read")
            << QStringList{"--data", "BROKEN", "--port", "0"} << 3 << QString() << "velora-server: ";
        QTest::newRow("port taken") << QStringList{"--data", "DIR", "--port", "TAKEN"} << 4 << QString()
                                    << "velora-server: cannot listen on 127.0.0.1:";
    }

    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QTemporaryDir dir;
        // Holds a port for as long as the test function runs, for the row that needs one already
        // in use.
        QTcpServer taken;
        QVERIFY(taken.listen(QHostAddress::LocalHost, 0));
        const QString broken = dir.filePath("broken");
        QVERIFY(QDir().mkpath(broken));
        QFile keys(broken + "/keys.json");
        QVERIFY(keys.open(QIODevice::WriteOnly));
        // Not valid JSON, so a server pointed at this folder cannot read its keys.
        keys.write("{not json");
        keys.close();
        arguments.replaceInStrings(QStringLiteral("BROKEN"), broken);
        arguments.replaceInStrings(QStringLiteral("DIR"), dir.filePath("data"));
        arguments.replaceInStrings(QStringLiteral("TAKEN"), QString::number(taken.serverPort()));

        QProcess process;
        process.start(kServer, arguments);
        // Each of these command lines makes the process end by itself; one that went on to serve
        // would fail here.
        QVERIFY(process.waitForFinished(30000));
        // Checked first, because the exit code means nothing after a crash.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        const QString stdOut = QString::fromUtf8(process.readAllStandardOutput());
        const QString stdErr = QString::fromUtf8(process.readAllStandardError());
        QVERIFY2(process.exitCode() == exitCode, qPrintable(stdErr));
        QVERIFY2(out.isEmpty() ? stdOut.isEmpty() : stdOut.startsWith(out), qPrintable(stdOut));
        QVERIFY2(err.isEmpty() ? stdErr.isEmpty() : stdErr.startsWith(err), qPrintable(stdErr));
    }

    // The help lists the exit codes the server uses.
    void helpListsTheExitCodes()
    {
        QProcess process;
        process.start(kServer, {"--help"});
        QVERIFY(process.waitForFinished(30000));
        const QString help = QString::fromUtf8(process.readAllStandardOutput());
        for (const char *line : {"Exit status:", "  0  stopped by SIGTERM", "  2  bad options",
                                 "  3  bad configuration", "  4  failed start-up", "--log-requests"})
            QVERIFY2(help.contains(QLatin1String(line)), line);
    }

    // Both checks answer without a key; /health follows the database.
    void healthChecks()
    {
        ServerProcess server;
        QVERIFY(server.start(m_data));
        QNetworkAccessManager http;
        const Reply health = get(http, server.url("/health"));
        QCOMPARE(health.status, 200);
        // The whole object is compared, so a field added to the answer would fail this as well.
        QCOMPARE(QJsonDocument::fromJson(health.body).object(),
                 (QJsonObject{{"status", "ok"}, {"database", "ok"}}));
        const Reply auth = get(http, server.url("/auth/v1/health"));
        QCOMPARE(auth.status, 200);
        const QJsonObject about = QJsonDocument::fromJson(auth.body).object();
        // The name is that of the auth service whose API this follows, while the version is the
        // server's own.
        QCOMPARE(about.value("name").toString(), QStringLiteral("GoTrue"));
        QCOMPARE(about.value("version").toString(), QStringLiteral(VELORA_VERSION));
        QVERIFY(!about.value("description").toString().isEmpty());

        // Started with nothing wrong: nothing on standard error (on PostgreSQL, no notices about
        // the tables it finds in place either).
        QCOMPARE(server.process().readAllStandardError(), QByteArray());

        if (TestServer::usePostgres()) {
            // Every connection of the server cut: the database no longer answers it.
            QVERIFY(m_data.terminateConnections());
            const Reply down = get(http, server.url("/health"));
            QCOMPARE(down.status, 503);
            QCOMPARE(QJsonDocument::fromJson(down.body).object().value("database").toString(),
                     QStringLiteral("unavailable"));
        }
        QVERIFY(server.stop());
    }

    void requestLog_data()
    {
        QTest::addColumn<bool>("on");
        QTest::newRow("off by default") << false;
        QTest::newRow("--log-requests") << true;
    }

    // One line per request, in order: method, path with the names of its query, status, time.
    // Never a value of the query, a token, a key or a password.
    void requestLog()
    {
        QFETCH(bool, on);
        ServerProcess server;
        // The same requests are made either way; only the option differs.
        QVERIFY(server.start(m_data, on ? QStringList{"--log-requests"} : QStringList{}));
        QNetworkAccessManager http;
        const QString phone = QStringLiteral("3009998877");
        QNetworkReply *read = http.get(restRequest(
            server.url("/rest/v1/orders_velora?select=id&user_phone=eq." + phone), m_anonKey, m_admin.token));
        // Each request is finished before the next one starts, since the log is compared line by
        // line in order.
        QVERIFY(QTest::qWaitFor([&] { return read->isFinished(); }, 20000));
        QNetworkRequest signIn = restRequest(server.url("/auth/v1/token?grant_type=password"), m_anonKey, {});
        QNetworkReply *refused = http.post(signIn, QJsonDocument(QJsonObject{{"email", "nadie@velora.test"},
                                                                             {"password", "clave-de-prueba"}})
                                                       .toJson());
        QVERIFY(QTest::qWaitFor([&] { return refused->isFinished(); }, 20000));
        QCOMPARE(get(http, server.url("/nowhere")).status, 404);
        QWebSocket socket;
        // The address printed by the server is http, and a WebSocket needs the ws scheme.
        socket.open(QUrl(server.url("/realtime/v1/websocket?apikey=" + m_anonKey + "&vsn=1.0.0")
                             .replace(QStringLiteral("http:"), QStringLiteral("ws:"))));
        QVERIFY(QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 20000));
        socket.close();
        QCOMPARE(read->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QCOMPARE(refused->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 400);
        delete read;
        delete refused;
        // Standard error is read after the process has ended, so that no line of the log is still
        // to come.
        QVERIFY(server.stop());

        const QString err = QString::fromUtf8(server.process().readAllStandardError());
        // Without the option, standard error must be empty, not merely free of request lines.
        if (!on) {
            QCOMPARE(err, QString());
            return;
        }
        const QStringList lines = err.split('\n', Qt::SkipEmptyParts);
        // Qt's log names the category before each line.
        const QStringList expected{
            "velora.server.requests: GET /rest/v1/orders_velora?select&user_phone 200 ",
            "velora.server.requests: POST /auth/v1/token?grant_type 400 ",
            "velora.server.requests: GET /nowhere 404 ",
            "velora.server.requests: GET /realtime/v1/websocket?apikey&vsn 101 "};
        QCOMPARE(lines.size(), expected.size());
        // The time varies, so only its form is checked: one decimal and the unit at the very end,
        // as in " 3.2 ms".
        static const QRegularExpression time(QStringLiteral(" \\d+\\.\\d ms$"));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            QVERIFY2(lines.at(i).startsWith(expected.at(i)), qPrintable(lines.at(i)));
            QVERIFY2(time.match(lines.at(i)).hasMatch(), qPrintable(lines.at(i)));
        }
        // Each of these values was sent in one of the requests above, in a header, a query or a
        // body.
        for (const QString &secret : {m_admin.token, m_anonKey, phone, QStringLiteral("clave-de-prueba"),
                                      QStringLiteral("nadie@velora.test")})
            QVERIFY(!err.contains(secret));
    }

    // SIGTERM while writes stream in: the server finishes the ones under way and exits 0; every
    // write it acknowledged is there afterwards, and SQLite's write-ahead log is folded back in.
    void stopDuringAWriteBurst()
    {
        ServerProcess server;
        QVERIFY(server.start(m_data));
        QNetworkAccessManager http;
        // The ids of the orders that the server confirmed with 201, which is its promise that they
        // are stored.
        QSet<QString> acknowledged;
        int inFlight = 0;
        int sent = 0;
        bool stopAsked = false;
        // A named std::function, so that the reply handler can call it again. It refers to the
        // locals of this test, and the wait for inFlight to reach 0 keeps them alive until the
        // last reply has been handled.
        std::function<void()> send = [&] {
            QNetworkRequest request =
                restRequest(server.url("/rest/v1/orders_velora"), m_anonKey, m_admin.token);
            // Makes the answer carry the stored row, from which the handler takes the id.
            request.setRawHeader("Prefer", "return=representation");
            const QJsonObject order{
                {"user_name", QStringLiteral("Ráfaga %1").arg(sent++)},
                {"user_phone", "3001234567"},
                {"total", 12.5},
                {"status", "pending"},
                {"items", QJsonArray{QJsonObject{{"name", "Pan"}, {"price", 2.5}, {"quantity", 5}}}}};
            QNetworkReply *reply = http.post(request, QJsonDocument(order).toJson(QJsonDocument::Compact));
            ++inFlight;
            connect(reply, &QNetworkReply::finished, this, [&, reply] {
                --inFlight;
                // A request cut off by the stop has another status or none, and counts as not
                // acknowledged.
                if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 201)
                    acknowledged.insert(QJsonDocument::fromJson(reply->readAll())
                                            .array()
                                            .at(0)
                                            .toObject()
                                            .value("id")
                                            .toString());
                reply->deleteLater();
                // The stop comes once, after 60 confirmed writes, with other requests still under
                // way.
                if (!stopAsked && acknowledged.size() >= 60) {
                    stopAsked = true;
                    server.process().terminate();
                }
                // The burst goes on until the server has gone.
                if (server.process().state() == QProcess::Running && sent < 5000)
                    send();
            });
        };
        // Eight requests side by side to begin with.
        for (int i = 0; i < 8; ++i)
            send();
        QVERIFY(server.finished());
        QVERIFY(QTest::qWaitFor([&] { return inFlight == 0; }, 30000));
        // Rules out that the process ended before the signal was sent.
        QVERIFY(stopAsked);
        QCOMPARE(server.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(server.process().exitCode(), 0);
        QVERIFY(server.out().contains("stopping"));
        // SQLite removes this log once the last connection has closed properly and its content is
        // in the database. This has to be checked before the restart below, which opens the
        // database again.
        if (!TestServer::usePostgres())
            QVERIFY(!QFile::exists(QDir(m_data.dataDir()).filePath("velora.sqlite3-wal")));

        // The in-process server opens the same data, so the rows can be read without going through
        // the API.
        QVERIFY(m_data.restart());
        const vserver::SqlResult rows =
            m_data.server().context().db->exec(QStringLiteral("SELECT id FROM orders_velora"));
        QVERIFY(rows.ok);
        QSet<QString> stored;
        for (const QVariantList &row : rows.rows)
            stored.insert(row.value(0).toString());
        // An answer with 201 but no readable row would have left an empty id. That is no write to
        // look for, so the minimum of 60 is checked again without it.
        acknowledged.remove(QString());
        QVERIFY(acknowledged.size() >= 60);
        // Only one direction counts. A stored order without an acknowledgement is fine, because
        // its answer may have been lost in the stop; an acknowledged one that is not stored is a
        // lost write.
        const QSet<QString> missing = acknowledged - stored;
        QVERIFY2(missing.isEmpty(),
                 qPrintable(QStringLiteral("%1 acknowledged writes missing").arg(missing.size())));
        m_data.stop();
    }
};

// Without a GUI: the event loop of a core application is enough for the processes, requests and
// sockets used here.
QTEST_GUILESS_MAIN(ServiceTest)
#include "service_test.moc"
