/*
 * Checks how the console's INI file becomes settings and what is said when it cannot be used. The
 * tests of values and refusals call AppSettings::load directly, each on a temporary directory of
 * its own. One test then runs the real console as a child process to see its standard error, and
 * the last calls the StartupProblem functions inside the test process, where the message box can
 * be inspected and clicked.
 */
#include "app/app_settings.h"
#include "app/startup_problem.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QTimer>

// The console's four settings: the INI file, its defaults, and a file that must be refused, which
// the console says in a window as well as on standard error.
class ShellSettingsTest : public QObject {
    Q_OBJECT

    static QString writeIni(const QTemporaryDir &dir, const QByteArray &content)
    {
        // Console and tests agree on this layout: with XDG_CONFIG_HOME set to the directory, the
        // console reads velora/admin.ini below it.
        const QString path = dir.filePath("velora/admin.ini");
        // QFile does not create missing directories, so opening the file would fail without this.
        QDir().mkpath(dir.filePath("velora"));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(content);
        // The destructor of the QFile flushes and closes it on return, so the caller finds the
        // whole content on disk.
        return path;
    }

private slots:
    void withoutFileTheLocalServer()
    {
        QTemporaryDir dir;
        // Nothing was written here: a missing file is a success with default values, not an error.
        const Result<AppSettings> settings = AppSettings::load(dir.filePath("velora/admin.ini"));
        QVERIFY(settings.ok());
        QCOMPARE(settings.value().backendUrl, QUrl("http://127.0.0.1:54321"));
        QCOMPARE(settings.value().functionsBaseUrl, QUrl("http://127.0.0.1:54321/functions/v1"));
        QCOMPARE(settings.value().botServerUrl, QUrl("http://127.0.0.1:54321/bot_velora"));
        // A missing key does not make load fail; it is left empty for the caller to notice.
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
        // A key that is present but empty is refused, unlike an absent key, which takes its
        // default.
        QTest::newRow("empty") << QByteArray("BackendUrl=\n") << "BackendUrl";
        QTest::newRow("no host") << QByteArray("BackendUrl=http://\n") << "BackendUrl";
        // The quotes belong to the INI syntax; the blank inside the host is what makes the URL
        // invalid.
        QTest::newRow("bad characters") << QByteArray("BackendUrl=\"http://exa mple.com\"\n") << "BackendUrl";
        // The port is past 65535, the highest there is. This row also shows that the error names
        // the key at fault and not always BackendUrl.
        QTest::newRow("bad port") << QByteArray("BotServerUrl=http://host:99999/bot_velora\n")
                                  << "BotServerUrl";
        QTest::newRow("query") << QByteArray("BackendUrl=http://host/?x=1\n") << "BackendUrl";
    }

    void malformedUrlsAreRefused()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QString, key);
        QTemporaryDir dir;
        // Each row ends with a newline, so the key lands on a line of its own and every refused
        // file holds a secret.
        const QString path = writeIni(dir, ini + "AnonKey=secret-anon-key\n");
        const Result<AppSettings> settings = AppSettings::load(path);
        QVERIFY(!settings.ok());
        QVERIFY2(settings.error().startsWith(key + " in " + path), qPrintable(settings.error()));
        // The error text goes to standard error and into a window, so it must not carry other
        // values of the file.
        QVERIFY(!settings.error().contains("secret-anon-key"));
    }

    // The console itself: a refused file is said on standard error and in a window, which is all
    // the console shows; the process ends when that is closed (the status of a bad
    // configuration is checked below, where the window can be closed).
    void consoleRefusesToStartWithAMalformedUrl()
    {
        QTemporaryDir dir;
        writeIni(dir, "BackendUrl=not a url\nAnonKey=secret-anon-key\n");
        QProcess console;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", dir.path());
        env.insert("XDG_DATA_HOME", dir.filePath("data"));
        // The offscreen platform lets the console open its window on a machine without a display.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        console.setProcessEnvironment(env);
        // Output can arrive in pieces and reading empties the process's buffer, so the pieces are
        // gathered here.
        QByteArray err;
        connect(&console, &QProcess::readyReadStandardError, this,
                [&] { err += console.readAllStandardError(); });
        console.start(VELORA_ADMIN_BINARY, {});
        // The newline marks the end of the message, so the comparison below does not see half a
        // line.
        QTRY_VERIFY_WITH_TIMEOUT(err.contains('\n'), 30000);
        QVERIFY2(QString::fromUtf8(err).startsWith("velora-admin: BackendUrl in " +
                                                   dir.filePath("velora/admin.ini")),
                 err.constData());
        // The message is out but the process has not ended: the open window holds it.
        QCOMPARE(console.state(), QProcess::Running);
        console.terminate();
        QVERIFY(console.waitForFinished(10000));
        // Adds what the handler has not taken yet, so that the search for the key covers the whole
        // output.
        err += console.readAllStandardError();
        QVERIFY(!err.contains("secret-anon-key"));
        QVERIFY(!console.readAllStandardOutput().contains("secret-anon-key"));
    }

    // What the two windows say, and how each ends. A refused file: the stderr line, then the
    // window until it is closed, then the status of a bad configuration. No AnonKey: a window
    // beside the console's that lets the program end with the console's own.
    void startupProblemsAreShownInAWindow()
    {
        const QString reason = QStringLiteral("BackendUrl in /home/ana/.config/velora/admin.ini is empty");
        QString shownText;
        QString shownTitle;
        QMessageBox::Icon shownIcon = QMessageBox::NoIcon;
        QTimer closer;
        // stopForBadConfiguration returns only once its window is closed, so the click has to come
        // from inside the event loop it runs. The timer looks for the box every 10 ms and must be
        // started before that call.
        closer.setInterval(10);
        connect(&closer, &QTimer::timeout, this, [&] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                auto *box = qobject_cast<QMessageBox *>(widget);
                if (!box || !box->isVisible())
                    continue;
                // Stopped before the click, so that a box already dealt with is not handled a
                // second time.
                closer.stop();
                shownTitle = box->windowTitle();
                // Both texts are joined, so the checks below hold whichever of the two carries the
                // reason.
                shownText = box->text() + '\n' + box->informativeText();
                shownIcon = box->icon();
                QCOMPARE(box->buttons().size(), 1);
                QCOMPARE(box->buttons().first()->text(), QStringLiteral("Cerrar"));
                box->buttons().first()->click();
            }
        });
        closer.start();
        QString err;
        QTextStream errStream(&err);
        QCOMPARE(StartupProblem::stopForBadConfiguration(reason, errStream), 3);
        QCOMPARE(err, "velora-admin: " + reason + '\n');
        QCOMPARE(shownTitle, QStringLiteral("Velora - Admin"));
        QCOMPARE(shownIcon, QMessageBox::Critical);
        QVERIFY2(shownText.contains(QStringLiteral("no es válida")) && shownText.contains(reason),
                 qPrintable(shownText));

        const QString path = QStringLiteral("/home/ana/.config/velora/admin.ini");
        const std::unique_ptr<QMessageBox> noKey = StartupProblem::missingAnonKeyWindow(path);
        // Unlike the call above, show() returns at once, and the window stays owned by the
        // unique_ptr until the test ends.
        noKey->show();
        QVERIFY(QTest::qWaitForWindowExposed(noKey.get()));
        QCOMPARE(noKey->windowTitle(), QStringLiteral("Velora - Admin"));
        QCOMPARE(noKey->icon(), QMessageBox::Warning);
        QVERIFY(!noKey->isModal());
        // Without this attribute Qt leaves the window out when it decides whether the last one was
        // closed, so it cannot keep the program running after the console's own window is gone.
        QVERIFY(!noKey->testAttribute(Qt::WA_QuitOnClose));
        QVERIFY(noKey->text().startsWith("Falta AnonKey en " + path));
        QVERIFY(noKey->informativeText().contains("velora-server --data DIR --write-console-config " + path));
    }
};

// Message boxes are widgets and need a QApplication, which the guiless variant of this macro does
// not create.
QTEST_MAIN(ShellSettingsTest)
#include "shell_settings_test.moc"
