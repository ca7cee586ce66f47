/*
 * Gathers log output in two ways and searches it for every secret the test has met. The first test
 * runs two clients in this process and collects their lines through a message handler; the second
 * starts the console binary and reads its output pipe. Tokens change with each sign-in and
 * refresh, so every new session has to be added to the shared secrets list before the search. Both
 * tests also prove that logging was really on, since an empty log would pass the search.
 */
#include "app/supabase_service.h"
#include "backend/session_store_file.h"
#include "backend/session_store_keychain.h"
#include "backend/supabase_client.h"
#include "integration/auth_test_support.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QMutex>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace authtest;

namespace {

// Qt may call a message handler from whichever thread logs, so each access to the list takes this
// lock.
QMutex capturedLock;
QStringList captured;

// Stores the bare message text. The server's lines are dropped by category because it shares this
// process, and its request traces would show keys the client rightly sent.
void capture(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    // The in-process server stands for a separate program; Qt's HTTP server traces its
    // requests, headers included, when its debug output is on.
    if (context.category && QByteArray(context.category).startsWith("qt.httpserver"))
        return;
    QMutexLocker lock(&capturedLock);
    captured.append(message);
}

const QString email = QStringLiteral("log@velora.test");
const QString password = QStringLiteral("clave-secreta-log");

} // namespace

// Every line the console writes, with all of Qt's debug output switched on, through sign-in,
// refresh, a refused refresh, restore and sign-out: no token, key or password among them.
class ShellLogTest : public QObject {
    Q_OBJECT

    TestServer m_server;
    QString m_userId;
    // Grows over both tests: the second also searches for the tokens of the first.
    QStringList m_secrets;

    void remember(const AuthSession &session) { m_secrets << session.accessToken << session.refreshToken; }

    // A failed check returns from this helper alone, not from its caller, so both tests call it as
    // their last step. Besides the whole secret, a piece from its middle is searched for: of a
    // 100-character token, the 30 characters from index 50.
    void verifyNothingSecret(const QStringList &lines)
    {
        // With no secrets the loop would not run and the test would pass without checking a thing.
        QVERIFY(!m_secrets.isEmpty());
        const QString all = lines.join('\n');
        for (const QString &secret : std::as_const(m_secrets)) {
            // Every string contains the empty one, so an empty secret would look like a leak in
            // any log.
            QVERIFY(!secret.isEmpty());
            for (const QString &line : lines) {
                if (line.contains(secret))
                    qWarning("LEAK: %s", qPrintable(line.left(60).replace(secret, "<secret>")));
            }
            QVERIFY2(!all.contains(secret),
                     qPrintable("a secret of " + QString::number(secret.size()) + " characters was logged"));
            // Tokens are long; a logged half is as bad.
            if (secret.size() > 40)
                QVERIFY(!all.contains(secret.mid(secret.size() / 2, 30)));
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_server.start());
        QVERIFY(createAccount(m_server, email, password, {}, &m_userId));
        // These two are known before any session exists; the tokens follow as they are issued.
        m_secrets << m_server.anonKey() << password;
    }

    void clientFlowLogsNoSecret()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
        const QtMessageHandler previous = qInstallMessageHandler(capture);
        QTemporaryDir dir;
        // With no session bus to reach, the keychain store falls back to the file at path, which
        // the second client below then reads.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velora-test-bus");
        const QString path = dir.filePath("velora/session.json");
        {
            // The block destroys this client and its store before the next one opens the same
            // file, so a queued session write is finished by then.
            SupabaseClient client(QUrl(m_server.baseUrl()), m_server.anonKey(),
                                  std::make_unique<KeychainSessionStore>("velora-log-test", "sb-log", path));
            client.initialize();
            // A wrong password on purpose: the failure path writes log lines too.
            QVERIFY(!signIn(client, email, "equivocada").ok());
            const Result<AuthSession> session = signIn(client, email, password);
            QVERIFY(session.ok());
            remember(session.value());
            QVERIFY(refresh(client).ok());
            // The refresh issued a new pair of tokens; the earlier pair stays in the list, as
            // either could have been logged.
            remember(*client.currentSession());
            QVERIFY(
                await<AuthUser>([&](QObject *c, auto done) { client.fetchUser(c, std::move(done)); }).ok());
        }
        {
            // Restored from the file, then refused: the server ended every session.
            SupabaseClient client(QUrl(m_server.baseUrl()), m_server.anonKey(),
                                  std::make_unique<KeychainSessionStore>("velora-log-test", "sb-log", path));
            client.initialize();
            // A user without a sign-in on this client shows that the session came back from the
            // file.
            QVERIFY(client.currentUser());
            // Works on the in-process server's own database, so the sessions end without the
            // client being told. Its next refresh is then refused.
            vserver::AccountStore accounts(*m_server.server().context().db);
            QVERIFY(accounts.revokeSessions(m_userId).ok());
            QVERIFY(!refresh(client).ok());
            const Result<AuthSession> again = signIn(client, email, password);
            QVERIFY(again.ok());
            remember(again.value());
            QVERIFY(signOut(client).ok());
        }
        // The handler is put back before the captured lines are checked, so the LEAK warnings
        // reach the test's output instead of the list.
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
        QStringList lines;
        {
            QMutexLocker lock(&capturedLock);
            lines = captured;
        }
        QVERIFY(lines.join('\n').contains("Session refresh refused")); // the capture works
        verifyNothingSecret(lines);
    }

    // The console as shipped, restoring a saved session, with Qt's debug output on.
    void consoleLogsNoSecret()
    {
        QTemporaryDir home;
        QByteArray saved;
        {
            auto store = std::make_unique<MemorySessionStore>();
            // The store is moved into the client, so this pointer is good only while the client
            // lives; saved is filled inside the block for that reason.
            MemorySessionStore *raw = store.get();
            SupabaseClient client(QUrl(m_server.baseUrl()), m_server.anonKey(), std::move(store));
            const Result<AuthSession> session = signIn(client, email, password);
            QVERIFY(session.ok());
            remember(session.value());
            saved = raw->saved();
        }
        // QFile does not create missing folders.
        QDir().mkpath(home.filePath("config/velora"));
        QFile ini(home.filePath("config/velora/admin.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(
            QString("BackendUrl=%1\nAnonKey=%2\n").arg(m_server.baseUrl(), m_server.anonKey()).toUtf8());
        ini.close();
        // The name comes from the console's own key function, so the file lies where the console
        // looks for the session of this backend.
        const QString sessionFile =
            home.filePath("data/velora/") + SupabaseService::sessionKey(QUrl(m_server.baseUrl())) + ".json";
        QVERIFY(FileSessionStore(sessionFile).write(saved).ok());

        QProcess console;
        // Starts from the real environment and overrides the config and data folders, which keeps
        // the user's own settings and session out of the run.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", home.filePath("config"));
        env.insert("XDG_DATA_HOME", home.filePath("data"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("QT_LOGGING_RULES", "*.debug=true");
        env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velora-test-bus");
        console.setProcessEnvironment(env);
        // Log lines normally go to standard error; merged, they all arrive through the one channel
        // read below.
        console.setProcessChannelMode(QProcess::MergedChannels);
        QByteArray written;
        connect(&console, &QProcess::readyReadStandardOutput, this,
                [&] { written += console.readAllStandardOutput(); });
        console.start(VELORA_ADMIN_BINARY, {});
        QVERIFY(console.waitForStarted());
        // Through the restore and the splash to the home shell, whose dashboard has read its
        // figures over the network.
        QTRY_VERIFY_WITH_TIMEOUT(written.contains(" days loaded in "), 30000);
        console.terminate();
        QVERIFY(console.waitForFinished(10000));
        // Picks up what was still in the pipe when the process ended, shutdown lines included.
        written += console.readAllStandardOutput();
        const QString output = QString::fromLocal8Bit(written);
        QVERIFY2(output.count('\n') > 1000, "debug output was not switched on");
        verifyNothingSecret(output.split('\n'));
    }
};

QTEST_GUILESS_MAIN(ShellLogTest)
#include "shell_log_test.moc"
