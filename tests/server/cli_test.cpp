// The velora-server program itself, run as a separate process: printing the anon key and
// writing the console's settings file.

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
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kServer = QStringLiteral(VELORA_SERVER_BINARY);

QString anonKeyInKeysFile(const QString &dataDir)
{
    QFile file(QDir(dataDir).filePath(QStringLiteral("keys.json")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String("anon_key")).toString();
}

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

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
    void writeConsoleConfigWritesPrivateIniAndKeepsServing();
    void refusesBadArguments_data();
    void refusesBadArguments();
};

void CliTest::printAnonKeyPrintsTheFolderKey()
{
    QTemporaryDir dir;
    QProcess first;
    first.start(kServer, {QStringLiteral("--data"), dir.path(), QStringLiteral("--print-anon-key")});
    QVERIFY(first.waitForFinished(20000));
    QCOMPARE(first.exitStatus(), QProcess::NormalExit);
    QCOMPARE(first.exitCode(), 0);
    const QString printed = QString::fromLatin1(first.readAllStandardOutput()).trimmed();
    QCOMPARE(printed.count(QLatin1Char('.')), 2);
    QCOMPARE(printed, anonKeyInKeysFile(dir.path()));
    QVERIFY(ownerOnly(QDir(dir.path()).filePath(QStringLiteral("keys.json"))));

    // The key belongs to the folder: a second run prints the same one.
    QProcess second;
    second.start(kServer, {QStringLiteral("--data"), dir.path(), QStringLiteral("--print-anon-key")});
    QVERIFY(second.waitForFinished(20000));
    QCOMPARE(QString::fromLatin1(second.readAllStandardOutput()).trimmed(), printed);
}

void CliTest::writeConsoleConfigWritesPrivateIniAndKeepsServing()
{
    QTemporaryDir dir;
    const QString iniPath = QDir(dir.path()).filePath(QStringLiteral("console/admin.ini"));
    QVERIFY(QDir().mkpath(QFileInfo(iniPath).path()));
    // A file left readable by an earlier run is tightened too.
    {
        QFile old(iniPath);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("[General]\nBackendUrl=http://old\n");
    }
    QFile::setPermissions(iniPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);

    const quint16 port = freePort();
    QProcess server;
    server.start(kServer, {QStringLiteral("--data"), QDir(dir.path()).filePath(QStringLiteral("data")),
                           QStringLiteral("--port"), QString::number(port),
                           QStringLiteral("--write-console-config"), iniPath});
    QVERIFY(server.waitForStarted(10000));
    // The macro evaluates its condition once more after the wait: keep what was read.
    QByteArray output;
    QTRY_VERIFY_WITH_TIMEOUT((output += server.readAllStandardOutput()).contains("listening") ||
                                 server.state() != QProcess::Running,
                             20000);
    QCOMPARE(server.state(), QProcess::Running);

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
    request.setRawHeader("apikey", anonKey.toLatin1());
    QNetworkReply *reply = http.get(request);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    QVERIFY(finished.wait(10000));
    // Past the key check, refused only for want of a user token.
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 401);
    QCOMPARE(QJsonDocument::fromJson(reply->readAll()).object().value("error_code").toString(),
             QStringLiteral("no_authorization"));
    delete reply;

    server.terminate();
    QVERIFY(server.waitForFinished(10000));
}

void CliTest::refusesBadArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("complaint");
    QTest::newRow("no data folder") << QStringList{QStringLiteral("--print-anon-key")} << "--data";
    QTest::newRow("demo seed without admin") << QStringList{QStringLiteral("--data"), QStringLiteral("DIR"),
                                                            QStringLiteral("--seed"), QStringLiteral("demo")}
                                             << "--admin-email";
    QTest::newRow("demo seed with a short password")
        << QStringList{QStringLiteral("--data"),           QStringLiteral("DIR"),
                       QStringLiteral("--seed"),           QStringLiteral("demo"),
                       QStringLiteral("--admin-email"),    QStringLiteral("a@b.test"),
                       QStringLiteral("--admin-password"), QStringLiteral("12345")}
        << "--admin-password";
    QTest::newRow("unknown seed") << QStringList{QStringLiteral("--data"), QStringLiteral("DIR"),
                                                 QStringLiteral("--seed"), QStringLiteral("everything")}
                                  << "--seed";
    QTest::newRow("market standing still")
        << QStringList{QStringLiteral("--data"), QStringLiteral("DIR"), QStringLiteral("--simulate-speed"),
                       QStringLiteral("0")}
        << "--simulate-speed";
}

void CliTest::refusesBadArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, complaint);
    QTemporaryDir dir;
    arguments.replaceInStrings(QStringLiteral("DIR"), dir.path());
    QProcess process;
    process.start(kServer, arguments);
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitCode(), 2);
    QVERIFY(QString::fromUtf8(process.readAllStandardError()).contains(complaint));
    QVERIFY(!QFile::exists(QDir(dir.path()).filePath(QStringLiteral("velora.sqlite3"))));
}

QTEST_GUILESS_MAIN(CliTest)
#include "cli_test.moc"
