// Several velora-server instances as one backend: a JWT secret they share (and the anon key made
// from it alone), given with the other secrets in the environment or in files rather than on the
// command line; on PostgreSQL, instances on one database where a write through one reaches the
// feeds of another, a token of one works on another, and an account ended on one loses its feeds
// on the others at once; and a second instance refused on an SQLite data folder already in use.

#include "auth/session_store.h"
#include "realtime_test_client.h"
#include "server/auth_test_http.h"
#include "support/server_process.h"
#include "support/test_accounts.h"
#include "support/test_server.h"

#include <QDir>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QByteArray kSecret = "the market's secret, shared by every instance: 48 chars";
const QString kEmail = QStringLiteral("staff@velora.test");
const QString kPassword = QStringLiteral("clave-compartida");

void shareSecret(vserver::ServerConfig &config)
{
    config.jwtSecret = kSecret;
}

QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &content)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(content);
    return path;
}

QByteArray commandLineOf(const QProcess &process)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(process.processId()));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class InstancesTest : public QObject {
    Q_OBJECT

private slots:
    void sharedSecretMakesOneAnonKey();
    void secretsComeFromTheEnvironmentOrFiles();
    void oneDataFolderOneServerOnSqlite();
    void writeThroughOneReachesAnothersFeeds();
    void tokenOfOneWorksOnAnother();
    void endedAccountLosesItsFeedsEverywhere_data();
    void endedAccountLosesItsFeedsEverywhere();

private:
    // A and B on one database, sharing the secret; false (and skipped) on SQLite.
    bool startPair();
    // Points the client at the server, with its project key.
    static void aim(AuthTestHttp &client, TestServer &server);

    std::unique_ptr<TestServer> m_a;
    std::unique_ptr<TestServer> m_b;
};

bool InstancesTest::startPair()
{
    m_a = std::make_unique<TestServer>();
    m_b = std::make_unique<TestServer>();
    return m_a->start(shareSecret) && m_b->startBeside(*m_a, shareSecret);
}

void InstancesTest::aim(AuthTestHttp &client, TestServer &server)
{
    client.setBaseUrl(server.baseUrl());
    client.setApiKey(server.anonKey());
}

// Instances given one secret make one anon key, whatever their folders hold, and each accepts the
// others'; without it, each folder has a key of its own.
void InstancesTest::sharedSecretMakesOneAnonKey()
{
    TestServer own;
    TestServer first;
    TestServer second;
    QVERIFY(own.start());
    QVERIFY(first.start(shareSecret));
    QVERIFY(second.start(shareSecret));
    QCOMPARE(first.anonKey(), second.anonKey());
    QVERIFY(own.anonKey() != first.anonKey());
    QCOMPARE(first.server().context().keys.jwtSecret, kSecret);
    // The secret's key, not the folder's: no keys file is made.
    QVERIFY(!QFile::exists(QDir(first.dataDir()).filePath(QStringLiteral("keys.json"))));

    AuthTestHttp client;
    aim(client, second);
    client.setApiKey(first.anonKey());
    QCOMPARE(client.send("GET", "/rest/v1/orders_velora?limit=1", {}).status, 200);
    client.setApiKey(own.anonKey());
    QCOMPARE(client.send("GET", "/rest/v1/orders_velora?limit=1", {}).status, 401);
}

// Two server processes, told their secrets by a file or by the environment (never on their command
// lines): they make one anon key, the demo admin signs in with the password from the file on one
// and its token works on the other (on PostgreSQL, where they share the database whose URL came
// the same two ways).
void InstancesTest::secretsComeFromTheEnvironmentOrFiles()
{
    QTemporaryDir dir;
    const QString secretFile = writeFile(dir, QStringLiteral("jwt-secret"), kSecret + "\n");
    const QString passwordFile = writeFile(dir, QStringLiteral("admin-password"), kPassword.toUtf8() + "\n");
    QString databaseUrl;
    QString databaseFile;
    TestServer database; // makes a fresh database on PostgreSQL, then leaves it to the processes
    if (TestServer::usePostgres()) {
        QVERIFY(database.start());
        databaseUrl = database.databaseUrl();
        database.stop();
        databaseFile = writeFile(dir, QStringLiteral("database-url"), databaseUrl.toUtf8());
    }
    quint16 portA = 0;
    quint16 portB = 0;

    QProcessEnvironment environmentA = QProcessEnvironment::systemEnvironment();
    environmentA.insert(QStringLiteral("VELORA_JWT_SECRET"), QString::fromUtf8(kSecret));
    QStringList argumentsA{
        "--data", dir.filePath("a"),       "--port",    "0", "--seed", "demo", "--admin-email",
        kEmail,   "--admin-password-file", passwordFile};
    if (!databaseUrl.isEmpty())
        environmentA.insert(QStringLiteral("VELORA_DATABASE_URL"), databaseUrl);
    QStringList argumentsB{"--data", dir.filePath("b"), "--port", "0", "--jwt-secret-file", secretFile};
    if (!databaseFile.isEmpty())
        argumentsB << QStringLiteral("--database-file") << databaseFile;

    QProcess a;
    QProcess b;
    QVERIFY(serverprocess::start(a, QStringLiteral(VELORA_SERVER_BINARY), argumentsA, environmentA, &portA));
    QVERIFY(serverprocess::start(b, QStringLiteral(VELORA_SERVER_BINARY), argumentsB,
                                 QProcessEnvironment::systemEnvironment(), &portB));
    for (const QProcess *process : {&a, &b}) {
        const QByteArray commandLine = commandLineOf(*process);
        QVERIFY(!commandLine.isEmpty());
        QVERIFY(!commandLine.contains(kSecret) && !commandLine.contains(kPassword.toUtf8()));
        QVERIFY(databaseUrl.isEmpty() || !commandLine.contains(databaseUrl.toUtf8()));
    }

    const QString anonKey = vserver::ServerKeys::fromSecret(kSecret).anonKey;
    AuthTestHttp toA;
    toA.setBaseUrl(QStringLiteral("http://127.0.0.1:%1").arg(portA));
    toA.setApiKey(anonKey);
    AuthTestHttp toB;
    toB.setBaseUrl(QStringLiteral("http://127.0.0.1:%1").arg(portB));
    toB.setApiKey(anonKey);
    const AuthTestReply session = toA.signIn(kEmail, kPassword);
    QCOMPARE(session.status, 200);
    const QString token = session.json.value("access_token").toString();
    const AuthTestReply onB = toB.send("GET", "/auth/v1/user", {}, AuthTestHttp::bearer(token));
    // On SQLite B has accounts of its own: the token's signature holds, its account is not there.
    QCOMPARE(onB.status, TestServer::usePostgres() ? 200 : 403);
    QCOMPARE(onB.errorCode(), TestServer::usePostgres() ? QString() : QStringLiteral("user_not_found"));

    a.terminate();
    b.terminate();
    QVERIFY(a.waitForFinished(10000) && b.waitForFinished(10000));
}

// SQLite is one file one server writes: a second server on the folder refuses to start and names
// it, until the first has stopped. On PostgreSQL the data folder holds no database, and instances
// may share it.
void InstancesTest::oneDataFolderOneServerOnSqlite()
{
    TestServer first;
    QVERIFY(first.start());
    TestServer second;
    if (TestServer::usePostgres()) {
        QVERIFY(second.startBeside(first,
                                   [&](vserver::ServerConfig &config) { config.dataDir = first.dataDir(); }));
        return;
    }
    QVERIFY(!second.startBeside(first));
    QVERIFY2(second.error().contains(QDir(first.dataDir()).absolutePath()), qPrintable(second.error()));
    first.stop();
    QVERIFY(second.startBeside(first));
}

void InstancesTest::writeThroughOneReachesAnothersFeeds()
{
    if (!TestServer::usePostgres())
        QSKIP("instances share a database on PostgreSQL only");
    QVERIFY(startPair());
    const testaccounts::SignedIn admin =
        testaccounts::signIn(m_a->server().context(), testaccounts::Kind::Admin);
    RealtimeTestClient feed;
    QVERIFY(feed.open(*m_b));
    QCOMPARE(feed.joinSubscribed("realtime:orders", {RealtimeTestClient::binding("INSERT", "orders_velora")},
                                 admin.token)
                 .size(),
             1);

    AuthTestHttp a;
    aim(a, *m_a);
    const AuthTestReply written =
        a.send("POST", "/rest/v1/orders_velora", R"({"id":"o-through-a","total":12.5})",
               AuthTestHttp::bearer(admin.token));
    QCOMPARE(written.status, 201);
    const QJsonObject event = feed.next(10000);
    QCOMPARE(event.value("event").toString(), QStringLiteral("postgres_changes"));
    QCOMPARE(event["payload"]["data"]["record"]["id"].toString(), QStringLiteral("o-through-a"));
}

// Signed in through A: the access token reads through B, and the refresh token renews through B.
void InstancesTest::tokenOfOneWorksOnAnother()
{
    if (!TestServer::usePostgres())
        QSKIP("instances share a database on PostgreSQL only");
    QVERIFY(startPair());
    vserver::NewAccount staff;
    staff.email = kEmail;
    staff.password = kPassword;
    staff.appMetadata = QJsonObject{{"role", "Vendedor"}};
    QVERIFY(vserver::AccountStore(*m_a->server().context().db).create(staff).ok());

    AuthTestHttp a;
    aim(a, *m_a);
    AuthTestHttp b;
    aim(b, *m_b);
    const AuthTestReply session = a.signIn(kEmail, kPassword);
    QCOMPARE(session.status, 200);
    const QString token = session.json.value("access_token").toString();
    QCOMPARE(b.send("GET", "/rest/v1/orders_velora", {}, AuthTestHttp::bearer(token)).status, 200);
    QCOMPARE(b.send("GET", "/auth/v1/user", {}, AuthTestHttp::bearer(token)).json.value("email").toString(),
             kEmail);
    const AuthTestReply renewed = b.refresh(session.json.value("refresh_token").toString());
    QCOMPARE(renewed.status, 200);
    QCOMPARE(a.send("GET", "/rest/v1/orders_velora", {},
                    AuthTestHttp::bearer(renewed.json.value("access_token").toString()))
                 .status,
             200);
}

// The end of an account's access on A (sign-out, switched off, deleted, new password) shuts the
// feeds it holds on B at once, and B refuses its token, though it had found its session live.
void InstancesTest::endedAccountLosesItsFeedsEverywhere_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("signed out") << "logout";
    QTest::newRow("switched off") << "disable";
    QTest::newRow("deleted") << "delete";
    QTest::newRow("password changed") << "password";
}

void InstancesTest::endedAccountLosesItsFeedsEverywhere()
{
    QFETCH(QString, how);
    if (!TestServer::usePostgres())
        QSKIP("instances share a database on PostgreSQL only");
    QVERIFY(startPair());
    vserver::ServerContext &ctx = m_a->server().context();
    const testaccounts::SignedIn admin = testaccounts::signIn(ctx, testaccounts::Kind::Admin);
    const testaccounts::SignedIn victim = testaccounts::signIn(ctx, testaccounts::Kind::Seller);
    RealtimeTestClient feed;
    QVERIFY(feed.open(*m_b));
    QCOMPARE(feed.joinSubscribed("realtime:orders", {RealtimeTestClient::binding("*", "orders_velora")},
                                 victim.token)
                 .size(),
             1);

    // B has checked the token for a read too, and knows the session from now on.
    AuthTestHttp b;
    aim(b, *m_b);
    QCOMPARE(b.send("GET", "/rest/v1/orders_velora", {}, AuthTestHttp::bearer(victim.token)).status, 200);

    AuthTestHttp a;
    aim(a, *m_a);
    a.setApiKey(QString()); // the functions take the user's token alone
    const QJsonObject user{{"user_id", victim.userId}};
    AuthTestReply done;
    if (how == QLatin1String("logout")) {
        a.setApiKey(m_a->anonKey());
        done = a.send("POST", "/auth/v1/logout", {}, AuthTestHttp::bearer(victim.token));
        QCOMPARE(done.status, 204);
    } else if (how == QLatin1String("disable")) {
        QJsonObject body = user;
        body.insert("is_disabled", true);
        done =
            a.send("POST", "/functions/v1/toggle_user_status", json(body), AuthTestHttp::bearer(admin.token));
        QCOMPARE(done.status, 200);
    } else if (how == QLatin1String("delete")) {
        done = a.send("DELETE", "/functions/v1/delete_user", json(user), AuthTestHttp::bearer(admin.token));
        QCOMPARE(done.status, 200);
    } else {
        QJsonObject body = user;
        body.insert("password", "una-clave-nueva");
        done = a.send("POST", "/functions/v1/update_user_password", json(body),
                      AuthTestHttp::bearer(admin.token));
        QCOMPARE(done.status, 200);
    }

    const QJsonObject system = feed.next(10000);
    QCOMPARE(system.value("event").toString(), QStringLiteral("system"));
    QCOMPARE(system["payload"]["status"].toString(), QStringLiteral("error"));
    QCOMPARE(feed.next().value("event").toString(), QStringLiteral("phx_close"));
    QCOMPARE(b.send("GET", "/rest/v1/orders_velora", {}, AuthTestHttp::bearer(victim.token)).status, 401);
    QCOMPARE(b.refresh(victim.refreshToken).status, 400);
}

QTEST_GUILESS_MAIN(InstancesTest)
#include "instances_test.moc"
