// velora-admin as a program: its two options, its exit codes, a machine without a display, and
// its diagnostic lines on standard output by logging category.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// The environment of a person's shell with the given changes; an empty value removes the name.
QProcessEnvironment environment(const QList<QPair<QString, QString>> &changes)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto &[name, value] : changes) {
        if (value.isEmpty())
            env.remove(name);
        else
            env.insert(name, value);
    }
    return env;
}

Run runConsole(const QStringList &arguments, const QProcessEnvironment &env)
{
    QProcess console;
    console.setProcessEnvironment(env);
    console.start(QStringLiteral(VELORA_ADMIN_BINARY), arguments);
    Run run;
    if (!console.waitForFinished(30000) || console.exitStatus() != QProcess::NormalExit) {
        console.kill();
        console.waitForFinished();
        return run;
    }
    run.exitCode = console.exitCode();
    run.out = QString::fromLocal8Bit(console.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(console.readAllStandardError());
    return run;
}

// An X display number with no server behind it.
QString deadDisplay()
{
    for (int n = 87; n < 120; ++n) {
        if (!QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
            return QStringLiteral(":%1").arg(n);
    }
    return {};
}

} // namespace

class ShellCliTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;

    // A machine without any display, with settings of its own.
    QList<QPair<QString, QString>> headless() const
    {
        return {{"DISPLAY", {}},
                {"WAYLAND_DISPLAY", {}},
                {"QT_QPA_PLATFORM", {}},
                {"XDG_CONFIG_HOME", m_home.filePath("config")},
                {"XDG_DATA_HOME", m_home.filePath("data")}};
    }

private slots:
    void initTestCase() { QVERIFY(m_home.isValid()); }

    void answersWithoutStartingTheWindow_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");

        const QString version = QStringLiteral("velora-admin " VELORA_VERSION "\n");
        QTest::newRow("--version") << QStringList{"--version"} << 0 << version << QString();
        QTest::newRow("-v") << QStringList{"-v"} << 0 << version << QString();
        QTest::newRow("--help") << QStringList{"--help"} << 0 << "Usage: velora-admin" << QString();
        QTest::newRow("-h") << QStringList{"-h"} << 0 << "Usage: velora-admin" << QString();
        QTest::newRow("unknown option")
            << QStringList{"--frobnicate"} << 2 << QString() << "velora-admin: unknown option '--frobnicate'";
        // Qt's own options are not the console's: it has none but these two.
        QTest::newRow("toolkit option") << QStringList{"-platform", "offscreen"} << 2 << QString()
                                        << "velora-admin: unknown option '-platform'";
        QTest::newRow("argument") << QStringList{"orders"} << 2 << QString()
                                  << "velora-admin: takes no arguments (got 'orders')";
        QTest::newRow("wrong before --help") << QStringList{"--frobnicate", "--help"} << 2 << QString()
                                             << "velora-admin: unknown option '--frobnicate'";
        QTest::newRow("no display") << QStringList{} << 4 << QString()
                                    << "velora-admin: no display to show the window on: DISPLAY and "
                                       "WAYLAND_DISPLAY are not set\n";
    }

    // None of these needs a display: each answers on a headless machine, on the stream named.
    void answersWithoutStartingTheWindow()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        const Run run = runConsole(arguments, environment(headless()));
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(out.isEmpty() ? run.out.isEmpty() : run.out.startsWith(out), qPrintable(run.out));
        QVERIFY2(err.isEmpty() ? run.err.isEmpty() : run.err.startsWith(err), qPrintable(run.err));
        if (exitCode == 2)
            QVERIFY2(run.err.endsWith("Try 'velora-admin --help'.\n"), qPrintable(run.err));
        if (exitCode == 4)
            QCOMPARE(run.err.count('\n'), 1);
    }

    // The help lists every exit code the console uses.
    void helpListsTheExitCodes()
    {
        const Run run = runConsole({"--help"}, environment(headless()));
        QCOMPARE(run.exitCode, 0);
        for (const char *line : {"  0  the window was closed", "  2  bad options", "  3  bad configuration",
                                 "  4  failed start-up"})
            QVERIFY2(run.out.contains(QLatin1String(line)), line);
    }

    // A display that is named but does not answer: one line instead of the toolkit's abort.
    void displayThatDoesNotAnswer()
    {
        const QString display = deadDisplay();
        if (display.isEmpty())
            QSKIP("every display number tried has a server");
        QList<QPair<QString, QString>> changes = headless();
        changes.append({"DISPLAY", display});
        const Run run = runConsole({}, environment(changes));
        QCOMPARE(run.exitCode, 4);
        QCOMPARE(run.err,
                 QStringLiteral("velora-admin: cannot show the window: could not connect to display %1\n")
                     .arg(display));
    }

    // A failed plug-in registration is a line of the diagnostic log, on standard output in its
    // exact words; QT_LOGGING_RULES turns its category off.
    void logLinesFollowTheLoggingRules_data()
    {
        QTest::addColumn<QString>("rules");
        QTest::addColumn<bool>("shown");
        QTest::newRow("default") << QStringLiteral("velora.app.debug=true") << true;
        QTest::newRow("velora.app off")
            << QStringLiteral("velora.app.info=false;velora.app.debug=true") << false;
        QTest::newRow("another category off")
            << QStringLiteral("velora.orders.info=false;velora.app.debug=true") << true;
    }

    void logLinesFollowTheLoggingRules()
    {
        QFETCH(QString, rules);
        QFETCH(bool, shown);
        QProcess console;
        console.setProcessEnvironment(environment({{"QT_QPA_PLATFORM", "offscreen"},
                                                   {"XDG_CONFIG_HOME", m_home.filePath("config")},
                                                   {"XDG_DATA_HOME", m_home.filePath("data")},
                                                   {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus"},
                                                   {"QT_LOGGING_RULES", rules}}));
        QByteArray out;
        connect(&console, &QProcess::readyReadStandardOutput, this,
                [&] { out += console.readAllStandardOutput(); });
        console.start(QStringLiteral(VELORA_ADMIN_BINARY), {});
        QVERIFY(console.waitForStarted());
        // The last line of start-up, after the plug-ins were registered.
        QTRY_VERIFY_WITH_TIMEOUT(out.contains("Settings read from "), 30000);
        console.terminate();
        QVERIFY(console.waitForFinished(10000));
        const QStringList lines = QString::fromLocal8Bit(out).split('\n');
        const QString settingsLine = QStringLiteral("Settings read from %1: backend http://127.0.0.1:54321")
                                         .arg(m_home.filePath("config/velora/admin.ini"));
        QVERIFY2(lines.contains(settingsLine), qPrintable(out));
        // The line names the plug-in and the error, which depends on the session bus.
        const bool failedRegistration = std::any_of(lines.cbegin(), lines.cend(), [](const QString &line) {
            return line.startsWith(QLatin1String("Failed to register plugin desktop_notifications: "));
        });
        QCOMPARE(failedRegistration, shown);
    }
};

QTEST_GUILESS_MAIN(ShellCliTest)
#include "shell_cli_test.moc"
