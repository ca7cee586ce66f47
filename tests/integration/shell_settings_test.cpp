#include "app/app_settings.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The console's four settings: the INI file, its defaults, and a file that must be refused.
class ShellSettingsTest : public QObject {
    Q_OBJECT

    static QString writeIni(const QTemporaryDir &dir, const QByteArray &content)
    {
        const QString path = dir.filePath("velora/admin.ini");
        QDir().mkpath(dir.filePath("velora"));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(content);
        return path;
    }

private slots:
    void withoutFileTheLocalServer()
    {
        QTemporaryDir dir;
        const Result<AppSettings> settings = AppSettings::load(dir.filePath("velora/admin.ini"));
        QVERIFY(settings.ok());
        QCOMPARE(settings.value().backendUrl, QUrl("http://127.0.0.1:54321"));
        QCOMPARE(settings.value().functionsBaseUrl, QUrl("http://127.0.0.1:54321/functions/v1"));
        QCOMPARE(settings.value().botServerUrl, QUrl("http://127.0.0.1:54321/bot_velora"));
        QVERIFY(settings.value().anonKey.isEmpty());
    }

    void fileValues_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("functions");
        QTest::addColumn<QString>("bot");
        QTest::newRow("hosted project")
            << QByteArray("BackendUrl=https://abcd.supabase.co\nAnonKey=eyJ.key.sig\nBotServerUrl=https://"
                          "bot.example.com/bot_velora\n")
            << "https://abcd.supabase.co"
            << "https://abcd.supabase.co/functions/v1"
            << "https://bot.example.com/bot_velora";
        QTest::newRow("trailing slashes")
            << QByteArray("BackendUrl=http://10.0.0.5:8000/\nBotServerUrl=http://10.0.0.5:9000/bot_velora/\n")
            << "http://10.0.0.5:8000"
            << "http://10.0.0.5:8000/functions/v1"
            << "http://10.0.0.5:9000/bot_velora";
        QTest::newRow("only the key") << QByteArray("AnonKey=k\n") << "http://127.0.0.1:54321"
                                      << "http://127.0.0.1:54321/functions/v1"
                                      << "http://127.0.0.1:54321/bot_velora";
        QTest::newRow("in a General section")
            << QByteArray("[General]\nBackendUrl=http://host:1\n") << "http://host:1"
            << "http://host:1/functions/v1"
            << "http://127.0.0.1:54321/bot_velora";
    }

    void fileValues()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QString, backend);
        QFETCH(QString, functions);
        QFETCH(QString, bot);
        QTemporaryDir dir;
        const Result<AppSettings> settings = AppSettings::load(writeIni(dir, ini));
        QVERIFY2(settings.ok(), qPrintable(settings.error()));
        QCOMPARE(settings.value().backendUrl.toString(), backend);
        QCOMPARE(settings.value().functionsBaseUrl.toString(), functions);
        QCOMPARE(settings.value().botServerUrl.toString(), bot);
    }

    void malformedUrlsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("key");
        QTest::newRow("no scheme") << QByteArray("BackendUrl=abcd.supabase.co\n") << "BackendUrl";
        QTest::newRow("other scheme") << QByteArray("BackendUrl=ftp://host\n") << "BackendUrl";
        QTest::newRow("empty") << QByteArray("BackendUrl=\n") << "BackendUrl";
        QTest::newRow("no host") << QByteArray("BackendUrl=http://\n") << "BackendUrl";
        QTest::newRow("bad characters") << QByteArray("BackendUrl=\"http://exa mple.com\"\n") << "BackendUrl";
        QTest::newRow("bad port") << QByteArray("BotServerUrl=http://host:99999/bot_velora\n")
                                  << "BotServerUrl";
        QTest::newRow("query") << QByteArray("BackendUrl=http://host/?x=1\n") << "BackendUrl";
    }

    void malformedUrlsAreRefused()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QString, key);
        QTemporaryDir dir;
        const QString path = writeIni(dir, ini + "AnonKey=secret-anon-key\n");
        const Result<AppSettings> settings = AppSettings::load(path);
        QVERIFY(!settings.ok());
        QVERIFY2(settings.error().startsWith(key + " in " + path), qPrintable(settings.error()));
        QVERIFY(!settings.error().contains("secret-anon-key"));
    }

    // The console itself: a refused file ends start-up with a message and the status of a bad
    // configuration.
    void consoleRefusesToStartWithAMalformedUrl()
    {
        QTemporaryDir dir;
        writeIni(dir, "BackendUrl=not a url\nAnonKey=secret-anon-key\n");
        QProcess console;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", dir.path());
        env.insert("XDG_DATA_HOME", dir.filePath("data"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        console.setProcessEnvironment(env);
        console.start(VELORA_ADMIN_BINARY, {});
        QVERIFY(console.waitForFinished(30000));
        QCOMPARE(console.exitStatus(), QProcess::NormalExit);
        QCOMPARE(console.exitCode(), 3);
        const QString err = QString::fromUtf8(console.readAllStandardError());
        const QString out = QString::fromUtf8(console.readAllStandardOutput());
        QVERIFY2(err.contains("velora-admin: BackendUrl in " + dir.filePath("velora/admin.ini")),
                 qPrintable(err));
        QVERIFY(!err.contains("secret-anon-key"));
        QVERIFY(!out.contains("secret-anon-key"));
    }
};

QTEST_GUILESS_MAIN(ShellSettingsTest)
#include "shell_settings_test.moc"
