// velora-server as the official JavaScript client sees it with its default options: Node.js runs
// tests/js/supabase_client_checks.mjs against an in-process server, and each of its checks must
// pass. The client library is installed in tests/js by scripts/setup (npm ci).

#include "auth/account_store.h"
#include "support/test_server.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

class SupabaseClientTest : public QObject {
    Q_OBJECT

private slots:
    void officialClientWithDefaultOptions()
    {
        const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
        QVERIFY2(!node.isEmpty(), "node is not installed: run scripts/setup");
        const QDir scripts(QStringLiteral(VELORA_JS_TESTS_DIR));
        QVERIFY2(QFileInfo::exists(scripts.filePath(QStringLiteral("node_modules/@supabase/supabase-js"))),
                 "the client library is not installed in tests/js: run scripts/setup");

        TestServer server;
        QVERIFY(server.start());
        vserver::NewAccount account;
        account.email = QStringLiteral("js-client@velora.test");
        account.password = QStringLiteral("js-client-secret");
        account.appMetadata = QJsonObject{{QStringLiteral("role"), QStringLiteral("admin")}};
        QVERIFY(vserver::AccountStore(*server.server().context().db).create(account).ok());

        // Node before 22 keeps its WebSocket, which the library's change feed needs, behind a flag.
        QStringList arguments;
        if (nodeMajorVersion(node) < 22)
            arguments << QStringLiteral("--experimental-websocket");
        arguments << scripts.filePath(QStringLiteral("supabase_client_checks.mjs")) << server.baseUrl()
                  << server.anonKey() << account.email << account.password;
        QProcess client;
        client.setProcessChannelMode(QProcess::MergedChannels);
        client.setWorkingDirectory(scripts.path());
        client.start(node, arguments);
        QVERIFY(client.waitForStarted(10000));
        // The server runs on this thread: the wait goes through its event loop.
        QTRY_VERIFY_WITH_TIMEOUT(client.state() == QProcess::NotRunning, 120000);
        const QByteArray output = client.readAll();
        qInfo().noquote() << output;
        QVERIFY2(client.exitStatus() == QProcess::NormalExit && client.exitCode() == 0, output.constData());
        QVERIFY2(!output.contains("FAIL"), output.constData());
    }

private:
    static int nodeMajorVersion(const QString &node)
    {
        QProcess version;
        version.start(node, {QStringLiteral("--version")});
        version.waitForFinished(10000);
        // "v20.20.2"
        return QString::fromLatin1(version.readAll())
            .trimmed()
            .mid(1)
            .section(QLatin1Char('.'), 0, 0)
            .toInt();
    }
};

QTEST_MAIN(SupabaseClientTest)
#include "supabase_client_test.moc"
