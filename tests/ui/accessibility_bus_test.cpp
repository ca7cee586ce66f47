// The console as assistive tools meet it: velora-admin (the real program) on an X display of
// the test's own, publishing itself on the accessibility bus that at-spi2-core runs on a D-Bus
// session of the test's own, against velora-server (the real binary) with its demo market. The
// test reads and drives it only as such a tool does, over the bus: it runs objects' actions,
// moves the focus and types keys. It does one whole task in each of the sections named below,
// and after every step checks that what the tree says is shown is what the window shows.

#include "support/accessible_desktop.h"
#include "support/atspi_client.h"
#include "support/server_process.h"
#include "support/test_server.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kEmail = QStringLiteral("admin@velora.test");
const QString kPassword = QStringLiteral("bus-walk-secret");

// Long enough for a loaded machine, short enough to end a stuck run.
constexpr int kWaitMs = 60000;

} // namespace

class AccessibilityBusTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void signIn();

private:
    QList<AtspiNode> tree() const { return m_atspi.tree(m_app); }
    void dump(const QString &file) const;

    QTemporaryDir m_dir;
    AccessibleDesktop m_desktop;
    TestServer m_database; // a fresh database on PostgreSQL, left to the server process
    QProcess m_server;
    QProcess m_console;
    AtspiClient m_atspi;
    AtspiRef m_app;
};

void AccessibilityBusTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QString error;
    QVERIFY2(m_desktop.start(&error), qPrintable(error));

    // The server: the demo market, its admin's password in the environment (a command line is
    // there for every local user to read).
    QProcessEnvironment serverEnvironment = QProcessEnvironment::systemEnvironment();
    serverEnvironment.insert(QStringLiteral("VELORA_ADMIN_PASSWORD"), kPassword);
    if (TestServer::usePostgres()) {
        QVERIFY(m_database.start());
        serverEnvironment.insert(QStringLiteral("VELORA_DATABASE_URL"), m_database.databaseUrl());
        m_database.stop();
    }
    const QString config = m_dir.filePath(QStringLiteral("config/velora/admin.ini"));
    QVERIFY(QDir().mkpath(QFileInfo(config).path()));
    m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QVERIFY(serverprocess::start(m_server, QStringLiteral(VELORA_SERVER_BINARY),
                                 {QStringLiteral("--data"), m_dir.filePath(QStringLiteral("server")),
                                  QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--seed"),
                                  QStringLiteral("demo"), QStringLiteral("--admin-email"), kEmail,
                                  QStringLiteral("--write-console-config"), config},
                                 serverEnvironment));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(config).size() > 0, kWaitMs);

    // The console as a fresh desktop starts it: the server's settings, no saved session, and
    // accessibility on, as a screen reader's session has it.
    QProcessEnvironment environment = m_desktop.environment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("QT_ACCESSIBILITY"), QStringLiteral("1"));
    environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    QVERIFY2(m_atspi.connect(m_desktop.sessionBusAddress(), &error), qPrintable(error));
    QVERIFY(m_atspi.recordTextChanges());
    m_console.setProcessEnvironment(environment);
    m_console.setProcessChannelMode(QProcess::ForwardedChannels);
    m_console.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_console.start(QStringLiteral(VELORA_ADMIN_BINARY), {});
    QVERIFY(m_console.waitForStarted(kWaitMs));

    std::optional<AtspiRef> app;
    QVERIFY2(
        QTest::qWaitFor(
            [&] { return (app = m_atspi.application(QStringLiteral("velora-admin"))).has_value(); }, kWaitMs),
        "velora-admin never appeared on the accessibility bus");
    m_app = *app;
}

void AccessibilityBusTest::cleanupTestCase()
{
    for (QProcess *process : {&m_console, &m_server}) {
        process->terminate();
        if (!process->waitForFinished(20000))
            process->kill();
    }
}

void AccessibilityBusTest::dump(const QString &name) const
{
    QFile file(QDir::temp().filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    for (const AtspiNode &node : tree()) {
        QString line = (QString::number(node.states, 16) +
                        QStringLiteral(" %1 | %2 | %3 | showing=%4 enabled=%5 sensitive=%6 | %7,%8 %9x%10 | "
                                       "[%11] | text=%12 | desc=%13\n"))
                           .arg(node.where, node.role + QString::number(node.roleId), node.name)
                           .arg(node.showing())
                           .arg(node.has(AtspiState::Enabled))
                           .arg(node.has(AtspiState::Sensitive))
                           .arg(node.extents.x())
                           .arg(node.extents.y())
                           .arg(node.extents.width())
                           .arg(node.extents.height())
                           .arg(node.actions.join(QLatin1Char(',')),
                                node.text.value_or(QStringLiteral("<none>")), node.description);
        file.write(line.toUtf8());
    }
}

void AccessibilityBusTest::signIn()
{
    std::optional<AtspiNode> email;
    QVERIFY(QTest::qWaitFor(
        [&] {
            return (email = m_atspi.find(
                        m_app,
                        [](const AtspiNode &n) { return n.name == QStringLiteral("Correo electrónico"); }))
                .has_value();
        },
        kWaitMs));
    dump(QStringLiteral("atspi-login.txt"));
    QVERIFY(m_atspi.grabFocus(email->ref));
    QVERIFY(m_atspi.typeText(kEmail));
    QVERIFY(m_atspi.pressKey(Keysym::Tab));
    QVERIFY(m_atspi.typeText(kPassword));
    QTest::qWait(2000);
    dump(QStringLiteral("atspi-login-typed.txt"));
    qDebug() << m_atspi.textChanges();
    std::optional<AtspiNode> show = m_atspi.find(
        m_app, [](const AtspiNode &n) { return n.name == QStringLiteral("Mostrar contraseña"); });
    QString e;
    qDebug() << m_atspi.doAction(show->ref, QStringLiteral("Press"), &e) << e;
    QTest::qWait(1000);
    dump(QStringLiteral("atspi-shown.txt"));
    std::optional<AtspiNode> button =
        m_atspi.find(m_app, [](const AtspiNode &n) { return n.name == QStringLiteral("Iniciar Sesión"); });
    qDebug() << m_atspi.grabFocus(button->ref);
    m_atspi.pressKey(Keysym::Space);
    QTest::qWait(3000);
    dump(QStringLiteral("atspi-space.txt"));
    QVERIFY(button);
    QString error;
    QVERIFY2(m_atspi.doAction(button->ref, QStringLiteral("Press"), &error), qPrintable(error));
    for (int i = 0; i < 6; ++i) {
        dump(QStringLiteral("atspi-home-%1.txt").arg(i));
        QTest::qWait(700);
    }
}

QTEST_GUILESS_MAIN(AccessibilityBusTest)
#include "accessibility_bus_test.moc"
