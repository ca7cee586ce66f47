// The console as assistive tools meet it: velora-admin (the real program) on an X display of
// the test's own, publishing itself on the accessibility bus that at-spi2-core runs on a D-Bus
// session of the test's own, against velora-server (the real binary) with its demo market. The
// test reads and drives the console only as such a tool does, over the bus: it runs objects'
// actions, moves the focus and types keys. It does one whole task in each section below, and
// after every step checks that what the tree says is shown is what the window shows: no object
// of a row that is not drawn, every shown control with its place on the screen, a name and an
// action, and no password readable anywhere. A failure names the object.

#include "support/accessible_desktop.h"
#include "support/atspi_client.h"
#include "support/server_process.h"
#include "support/test_server.h"

#include <QDir>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

namespace {

const QString kEmail = QStringLiteral("admin@velora.test");
const QString kPassword = QStringLiteral("bus-walk-secret");

// Long enough for a loaded machine, short enough to end a stuck run.
constexpr int kWaitMs = 60000;

using Match = std::function<bool(const AtspiNode &)>;

Match named(const QString &role, const QString &name)
{
    return [=](const AtspiNode &node) { return node.role == role && node.name == name; };
}

Match focused(const QString &role, const QString &name)
{
    return [=](const AtspiNode &node) {
        return node.role == role && node.name == name && node.has(AtspiState::Focused);
    };
}

Match namedFrom(const QString &role, const QString &start)
{
    return [=](const AtspiNode &node) { return node.role == role && node.name.startsWith(start); };
}

// Controls a person presses, which a tool presses through an action.
bool pressable(const AtspiNode &node)
{
    static const QStringList roles{QStringLiteral("push button"), QStringLiteral("toggle button"),
                                   QStringLiteral("check box"),   QStringLiteral("radio button"),
                                   QStringLiteral("page tab"),    QStringLiteral("combo box"),
                                   QStringLiteral("menu item"),   QStringLiteral("check menu item")};
    return roles.contains(node.role);
}

bool onlyBullets(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c == QChar(0x2022); });
}

} // namespace

class AccessibilityBusTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void signIn();
    void orderStatusChanged();
    void knowledgeBaseEntryAddedAndFound();
    void botSwitchedOffAndOn();
    void userRoleChanged();
    void newPasswordUnread();
    void signOutAskedByKeypadEnter();

private:
    // The shown objects of the console's tree, read now.
    QList<AtspiNode> shown() const;
    // The first shown object that `match` accepts, once there is one (nothing after the wait).
    std::optional<AtspiNode> waitFor(const Match &match) const;
    // The first object that `match` accepts, given the focus, as a reader moves to it, and then
    // shown: a page scrolls what takes the focus into view.
    std::optional<AtspiNode> focusOn(const Match &match) const;
    // Read again, parent, object and parent, since the tree is read one level after another
    // while the console may show or hide a part in between: true when the object was shown
    // while its parent was hidden both before and after.
    bool shownInsideHidden(const AtspiNode &node, const AtspiNode &parent) const;
    // Read again: true when the object is still shown with no place on the screen, not only
    // for the moment the console took to put it in its window.
    bool placeless(const AtspiNode &node) const;
    // What the tree says that the screen does not; empty when they agree.
    QStringList faults() const;
    // Waits until the tree and the screen agree (an animation or a layout may be under way);
    // false, with the faults that stayed, when they never do.
    bool treeMatchesScreen(QString *why) const;
    // A shown object's role and name, one a line, for a message.
    QString shownText() const;
    // The message of a wait for `what` that ended without it; the objects shown go to the log,
    // which, unlike a message, takes them whole.
    QString neverShown(const QString &what) const;
    bool press(const AtspiNode &node, QString *why) const;
    // Focuses the control and presses the key on it.
    bool pressKeyOn(const AtspiNode &node, quint32 keysym, QString *why) const;
    // Chooses an entry of a drop-down through its list.
    bool choose(const AtspiNode &dropDown, const QString &entry, QString *why) const;
    // Focuses the field and types the text into it, as keys.
    bool typeInto(const AtspiNode &field, const QString &text, QString *why) const;
    // The rows a list shows: its shown children but its scroll bar.
    QList<AtspiNode> rows(const QString &listName) const;

    QTemporaryDir m_dir;
    AccessibleDesktop m_desktop;
    TestServer m_database; // a fresh database on PostgreSQL, left to the server process
    QProcess m_server;
    QProcess m_console;
    AtspiClient m_atspi;
    AtspiRef m_app;
    // Every password typed so far, which nothing on the bus may read.
    QStringList m_secrets;
};

// The descriptions are made only on a failure: they read the whole tree.
#define WAIT_FOR(var, match, what)                                                                           \
    const std::optional<AtspiNode> var = waitFor(match);                                                     \
    if (!var)                                                                                                \
    QFAIL(qPrintable(neverShown(what)))

// Waits until the rows the list shows (`listed`) meet the condition.
#define WAIT_ROWS(list, condition, what)                                                                     \
    if (!QTest::qWaitFor(                                                                                    \
            [&] {                                                                                            \
                const QList<AtspiNode> listed = rows(list);                                                  \
                return condition;                                                                            \
            },                                                                                               \
            kWaitMs))                                                                                        \
    QFAIL(qPrintable(neverShown(what)))

#define DO(call)                                                                                             \
    do {                                                                                                     \
        QString why;                                                                                         \
        QVERIFY2(call, qPrintable(why));                                                                     \
    } while (false)

#define CHECK_TREE(step)                                                                                     \
    do {                                                                                                     \
        QString why;                                                                                         \
        QVERIFY2(treeMatchesScreen(&why), qPrintable(QStringLiteral("%1:\n%2").arg(step, why)));             \
    } while (false)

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
    m_server.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    QVERIFY(serverprocess::start(m_server, QStringLiteral(VELORA_SERVER_BINARY),
                                 {QStringLiteral("--data"), m_dir.filePath(QStringLiteral("server")),
                                  QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--seed"),
                                  QStringLiteral("demo"), QStringLiteral("--admin-email"), kEmail,
                                  QStringLiteral("--write-console-config"), config},
                                 serverEnvironment));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(config).size() > 0, kWaitMs);

    // A tool that listens before the console starts hears everything it announces.
    QVERIFY2(m_atspi.connect(m_desktop.sessionBusAddress(), &error), qPrintable(error));
    QVERIFY(m_atspi.recordTextChanges());

    // The console as a fresh desktop starts it: the server's settings, no saved session, and
    // accessibility on, as a screen reader's session has it.
    QProcessEnvironment environment = m_desktop.environment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("QT_ACCESSIBILITY"), QStringLiteral("1"));
    environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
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

QList<AtspiNode> AccessibilityBusTest::shown() const
{
    QList<AtspiNode> nodes = m_atspi.tree(m_app);
    nodes.removeIf([](const AtspiNode &node) { return !node.showing(); });
    return nodes;
}

std::optional<AtspiNode> AccessibilityBusTest::waitFor(const Match &match) const
{
    std::optional<AtspiNode> found;
    const bool seen = QTest::qWaitFor(
        [&] {
            const QList<AtspiNode> nodes = shown();
            const auto it = std::find_if(nodes.cbegin(), nodes.cend(), match);
            if (it != nodes.cend())
                found = *it;
            return found.has_value();
        },
        kWaitMs);
    return seen ? found : std::nullopt;
}

std::optional<AtspiNode> AccessibilityBusTest::focusOn(const Match &match) const
{
    std::optional<AtspiNode> found;
    const bool seen = QTest::qWaitFor(
        [&] {
            const QList<AtspiNode> nodes = m_atspi.tree(m_app);
            const auto it = std::find_if(nodes.cbegin(), nodes.cend(), match);
            if (it == nodes.cend())
                return false;
            // Asked again while the focus is elsewhere: a dialog that opens moves it.
            if (it->showing() && it->has(AtspiState::Focused))
                found = *it;
            else
                m_atspi.grabFocus(it->ref);
            return found.has_value();
        },
        kWaitMs);
    return seen ? found : std::nullopt;
}

QString AccessibilityBusTest::shownText() const
{
    QStringList lines;
    for (const AtspiNode &node : shown())
        lines << QStringLiteral("  %1 \"%2\"").arg(node.role, node.name);
    return lines.join(QLatin1Char('\n'));
}

QString AccessibilityBusTest::neverShown(const QString &what) const
{
    qInfo().noquote() << QStringLiteral("shown:\n") + shownText();
    return QStringLiteral("never shown: ") + what;
}

bool AccessibilityBusTest::shownInsideHidden(const AtspiNode &node, const AtspiNode &parent) const
{
    const auto hidden = [&] {
        const std::optional<AtspiNode> now = m_atspi.read(parent.ref);
        return now && !now->showing();
    };
    if (!hidden())
        return false;
    const std::optional<AtspiNode> now = m_atspi.read(node.ref);
    return now && now->showing() && hidden();
}

bool AccessibilityBusTest::placeless(const AtspiNode &node) const
{
    const std::optional<AtspiNode> now = m_atspi.read(node.ref);
    return now && now->showing() && now->extents.isEmpty();
}

QStringList AccessibilityBusTest::faults() const
{
    const QList<AtspiNode> nodes = m_atspi.tree(m_app);
    QHash<QString, const AtspiNode *> byPath;
    QHash<QString, const AtspiNode *> parentOf;
    for (const AtspiNode &node : nodes)
        byPath.insert(node.ref.path.path(), &node);
    for (const AtspiNode &node : nodes) {
        for (const AtspiRef &child : node.children)
            parentOf.insert(child.path.path(), &node);
    }

    QStringList found;
    for (const AtspiNode &node : nodes) {
        // A password reads as bullets or nothing, shown or not.
        if (node.isPassword() && node.text && !onlyBullets(*node.text))
            found << QStringLiteral("a password is readable in %1").arg(node.describe());
        for (const QString &secret : m_secrets) {
            if (node.name.contains(secret) || node.description.contains(secret) ||
                node.text.value_or(QString()).contains(secret))
                found << QStringLiteral("a password is readable in %1").arg(node.describe());
        }
        if (!node.showing() || node.role == QLatin1String("application"))
            continue;

        const AtspiNode *parent = parentOf.value(node.ref.path.path());
        if (parent && !parent->showing() && parent->role != QLatin1String("application") &&
            shownInsideHidden(node, *parent))
            found << QStringLiteral("%1 is shown inside the hidden %2")
                         .arg(node.describe(), parent->describe());
        if (node.extents.isEmpty() && placeless(node))
            found << QStringLiteral("%1 is shown but has no place on the screen").arg(node.describe());
        const bool inDropDown = parent && parent->role == QLatin1String("combo box");
        if ((pressable(node) || node.isPassword() || (node.role == QLatin1String("text") && !inDropDown)) &&
            node.name.trimmed().isEmpty())
            found << QStringLiteral("%1 has no name (at %2,%3 %4x%5, actions %6, states %7)")
                         .arg(node.describe())
                         .arg(node.extents.x())
                         .arg(node.extents.y())
                         .arg(node.extents.width())
                         .arg(node.extents.height())
                         .arg(node.actions.join(QLatin1Char(',')))
                         .arg(node.states, 0, 16);
        if (pressable(node) && node.has(AtspiState::Enabled) &&
            std::none_of(node.actions.cbegin(), node.actions.cend(),
                         [](const QString &action) { return action != QLatin1String("SetFocus"); }))
            found << QStringLiteral("%1 has no action to press it").arg(node.describe());

        // A list clips its rows: a row shown lies in the list, and never over another.
        if (node.role == QLatin1String("list")) {
            QList<const AtspiNode *> rows;
            for (const AtspiRef &ref : node.children) {
                const AtspiNode *row = byPath.value(ref.path.path());
                if (row && row->showing() && row->role != QLatin1String("scroll bar"))
                    rows << row;
            }
            for (qsizetype i = 0; i < rows.size(); ++i) {
                if (!rows[i]->extents.intersects(node.extents))
                    found << QStringLiteral("%1 is shown outside its list").arg(rows[i]->describe());
                for (qsizetype j = i + 1; j < rows.size(); ++j) {
                    if (rows[i]->extents.intersects(rows[j]->extents))
                        found << QStringLiteral("%1 lies over %2")
                                     .arg(rows[j]->describe(), rows[i]->describe());
                }
            }
        }
    }
    for (const QString &change : m_atspi.textChanges()) {
        for (const QString &secret : m_secrets) {
            if (change.contains(secret))
                found << QStringLiteral("a text change announced a password: %1").arg(change);
        }
    }
    found.removeDuplicates();
    return found;
}

bool AccessibilityBusTest::treeMatchesScreen(QString *why) const
{
    QStringList last;
    if (QTest::qWaitFor([&] { return (last = faults()).isEmpty(); }, kWaitMs))
        return true;
    *why = last.join(QLatin1Char('\n'));
    return false;
}

bool AccessibilityBusTest::press(const AtspiNode &node, QString *why) const
{
    if (m_atspi.doAction(node.ref, QStringLiteral("Press"), why))
        return true;
    *why = node.describe() + QStringLiteral(": ") + *why;
    return false;
}

bool AccessibilityBusTest::pressKeyOn(const AtspiNode &node, quint32 keysym, QString *why) const
{
    const bool focused = m_atspi.grabFocus(node.ref) && QTest::qWaitFor(
                                                            [&] {
                                                                const auto now = m_atspi.read(node.ref);
                                                                return now && now->has(AtspiState::Focused);
                                                            },
                                                            kWaitMs);
    if (!focused) {
        *why = node.describe() + QStringLiteral(" never took the focus");
        return false;
    }
    if (!m_atspi.pressKey(keysym)) {
        *why = QStringLiteral("the key could not be typed");
        return false;
    }
    return true;
}

bool AccessibilityBusTest::typeInto(const AtspiNode &field, const QString &text, QString *why) const
{
    if (!pressKeyOn(field, Keysym::End, why) || !m_atspi.typeText(text)) {
        *why += QStringLiteral(" (typing into %1)").arg(field.describe());
        return false;
    }
    // Typed once the field holds as many characters more.
    const qsizetype before = field.text.value_or(QString()).size();
    if (QTest::qWaitFor(
            [&] {
                const auto now = m_atspi.read(field.ref);
                return now && now->text && now->text->size() >= before + text.size();
            },
            kWaitMs))
        return true;
    *why = QStringLiteral("%1 never held what was typed").arg(field.describe());
    return false;
}

bool AccessibilityBusTest::choose(const AtspiNode &dropDown, const QString &entry, QString *why) const
{
    if (!press(dropDown, why))
        return false;
    const std::optional<AtspiNode> item = waitFor([&](const AtspiNode &node) {
        return (node.role == QLatin1String("list item") || node.role.contains(QLatin1String("menu item"))) &&
               node.name == entry;
    });
    if (!item) {
        *why = QStringLiteral("%1 never listed \"%2\"; ").arg(dropDown.describe(), entry) + neverShown(entry);
        return false;
    }
    return press(*item, why);
}

QList<AtspiNode> AccessibilityBusTest::rows(const QString &listName) const
{
    const QList<AtspiNode> nodes = m_atspi.tree(m_app);
    const auto list = std::find_if(nodes.cbegin(), nodes.cend(), [&](const AtspiNode &node) {
        return node.showing() && node.role == QLatin1String("list") && node.name == listName;
    });
    QList<AtspiNode> found;
    if (list == nodes.cend())
        return found;
    for (const AtspiNode &node : nodes) {
        if (node.showing() && node.role != QLatin1String("scroll bar") && list->children.contains(node.ref))
            found << node;
    }
    return found;
}

void AccessibilityBusTest::signIn()
{
    WAIT_FOR(email, named(QStringLiteral("text"), QStringLiteral("Correo electrónico")), "the e-mail field");
    CHECK_TREE("the login screen");
    DO(typeInto(*email, kEmail, &why));
    WAIT_FOR(
        password, [](const AtspiNode &node) { return node.isPassword(); }, "the password field");
    QCOMPARE(password->name, QStringLiteral("Contraseña"));
    m_secrets << kPassword;
    DO(typeInto(*password, kPassword, &why));
    CHECK_TREE("the login form, filled in");

    WAIT_FOR(login, named(QStringLiteral("push button"), QStringLiteral("Iniciar Sesión")), "Iniciar Sesión");
    DO(press(*login, &why));
    WAIT_FOR(logout, named(QStringLiteral("push button"), QStringLiteral("Cerrar sesión")), "Cerrar sesión");
    CHECK_TREE("signed in");
}

void AccessibilityBusTest::orderStatusChanged()
{
    // Return on the focused rail item opens the section.
    WAIT_FOR(rail, namedFrom(QStringLiteral("push button"), QStringLiteral("Pedidos")),
             "the Pedidos rail item");
    DO(pressKeyOn(*rail, Keysym::Return, &why));
    WAIT_ROWS(QStringLiteral("Pedidos"), !listed.isEmpty(), "the orders");
    CHECK_TREE("the orders");

    WAIT_FOR(filter, namedFrom(QStringLiteral("combo box"), QStringLiteral("Filtrar por estado")),
             "the status filter");
    DO(choose(*filter, QStringLiteral("Pendientes"), &why));
    WAIT_ROWS(QStringLiteral("Pedidos"),
              !listed.isEmpty() && std::all_of(listed.cbegin(), listed.cend(),
                                               [](const AtspiNode &row) {
                                                   return row.name.contains(QLatin1String(", PENDING,"));
                                               }),
              "only pending orders");
    CHECK_TREE("the pending orders");

    // The first pending order, opened and moved on to "En Proceso".
    const AtspiNode order = rows(QStringLiteral("Pedidos")).constFirst();
    const QString number = order.name.section(QStringLiteral(", "), 0, 0);
    const auto hasOrder = [&](const QList<AtspiNode> &listed) {
        return std::any_of(listed.cbegin(), listed.cend(), [&](const AtspiNode &row) {
            return row.name.startsWith(number + QStringLiteral(", "));
        });
    };
    DO(press(order, &why));
    WAIT_FOR(dialog, named(QStringLiteral("dialog"), number), "the order's dialog");
    // Open once it gives its close button the focus.
    WAIT_FOR(close, focused(QStringLiteral("push button"), QStringLiteral("Cerrar")), "the focused Cerrar");
    CHECK_TREE("the order's dialog");
    // Below the dialog's fold: the focus brings it into view.
    const std::optional<AtspiNode> processing =
        focusOn(named(QStringLiteral("push button"), QStringLiteral("En Proceso")));
    if (!processing)
        QFAIL(qPrintable(neverShown(QStringLiteral("En Proceso, with the focus"))));
    DO(press(*processing, &why));

    // The order leaves the pending ones: no row of it stays.
    WAIT_ROWS(QStringLiteral("Pedidos"), !hasOrder(listed), "the order gone from the pending ones");
    CHECK_TREE("the pending orders, one fewer");

    WAIT_FOR(filtered, namedFrom(QStringLiteral("combo box"), QStringLiteral("Filtrar por estado")),
             "the status filter");
    DO(choose(*filtered, QStringLiteral("En Proceso"), &why));
    WAIT_ROWS(QStringLiteral("Pedidos"), hasOrder(listed), "the order among those in process");
    CHECK_TREE("the orders in process");
}

void AccessibilityBusTest::knowledgeBaseEntryAddedAndFound()
{
    WAIT_FOR(rail, named(QStringLiteral("push button"), QStringLiteral("Knowledge Base")),
             "the Knowledge Base rail item");
    DO(press(*rail, &why));
    WAIT_ROWS(QStringLiteral("Entradas"), !listed.isEmpty(), "the entries");
    CHECK_TREE("the entries");

    WAIT_FOR(add, named(QStringLiteral("push button"), QStringLiteral("Nueva Entrada")), "Nueva Entrada");
    DO(press(*add, &why));
    // Open once it gives its first field the focus.
    WAIT_FOR(keywords, focused(QStringLiteral("text"), QStringLiteral("Keywords (separados por comas)")),
             "the focused keywords field");
    CHECK_TREE("the new entry's dialog");
    const QString keyword = QStringLiteral("lectorpantalla");
    DO(typeInto(*keywords, keyword, &why));
    WAIT_FOR(answer, named(QStringLiteral("text"), QStringLiteral("Respuesta")), "the answer field");
    DO(typeInto(*answer, QStringLiteral("Se lee lo que se ve."), &why));
    WAIT_FOR(create, named(QStringLiteral("push button"), QStringLiteral("Crear")), "Crear");
    DO(press(*create, &why));
    QVERIFY2(QTest::qWaitFor([&] { return !m_atspi.read(keywords->ref).value_or(AtspiNode()).showing(); },
                             kWaitMs),
             "the dialog stayed open after Crear");
    CHECK_TREE("the entries, one more");

    // Found by its keyword: its card alone is shown.
    WAIT_FOR(search, namedFrom(QStringLiteral("text"), QStringLiteral("Buscar en Knowledge Base")),
             "the search field");
    DO(typeInto(*search, keyword, &why));
    WAIT_ROWS(QStringLiteral("Entradas"), listed.size() == 1 && listed.constFirst().name.contains(keyword),
              "the entry alone");
    CHECK_TREE("the entry found");
}

void AccessibilityBusTest::botSwitchedOffAndOn()
{
    WAIT_FOR(rail, named(QStringLiteral("push button"), QStringLiteral("Bot Manager")),
             "the Bot Manager rail item");
    DO(pressKeyOn(*rail, Keysym::Return, &why));
    // From the first moment the section is there, busy or not, the tree tells what is drawn.
    std::optional<AtspiNode> toggle;
    QStringList early;
    const bool opened = QTest::qWaitFor(
        [&] {
            early << faults();
            const QList<AtspiNode> nodes = shown();
            const auto it = std::find_if(nodes.cbegin(), nodes.cend(),
                                         named(QStringLiteral("push button"), QStringLiteral("Bot Activo")));
            if (it != nodes.cend())
                toggle = *it;
            return toggle.has_value();
        },
        kWaitMs);
    if (!opened)
        QFAIL(qPrintable(neverShown(QStringLiteral("Bot Activo"))));
    early.removeDuplicates();
    QVERIFY2(early.isEmpty(),
             qPrintable(QStringLiteral("while the section opened:\n") + early.join(QLatin1Char('\n'))));
    CHECK_TREE("the bot, on");

    // Off and on again by the button's action, as switch access presses it.
    for (const auto &[before, after] :
         {std::pair(QStringLiteral("Bot Activo"), QStringLiteral("Bot Inactivo")),
          std::pair(QStringLiteral("Bot Inactivo"), QStringLiteral("Bot Activo"))}) {
        WAIT_FOR(button, named(QStringLiteral("push button"), before), before);
        DO(press(*button, &why));
        WAIT_FOR(switched, named(QStringLiteral("push button"), after), after);
        CHECK_TREE(after);
    }
}

void AccessibilityBusTest::userRoleChanged()
{
    WAIT_FOR(rail, named(QStringLiteral("push button"), QStringLiteral("Usuarios")),
             "the Usuarios rail item");
    DO(pressKeyOn(*rail, Keysym::Space, &why));
    const auto seller = [](const AtspiNode &row) {
        return row.name.endsWith(QLatin1String(", Rol: Vendedor"));
    };
    WAIT_ROWS(QStringLiteral("Usuarios"), std::any_of(listed.cbegin(), listed.cend(), seller), "a seller");
    CHECK_TREE("the users");

    const QList<AtspiNode> listed = rows(QStringLiteral("Usuarios"));
    const AtspiNode user = *std::find_if(listed.cbegin(), listed.cend(), seller);
    const QString name = user.name.section(QStringLiteral(", "), 0, 0);
    WAIT_FOR(actions, named(QStringLiteral("push button"), QStringLiteral("Acciones de ") + name),
             "the user's actions");
    DO(press(*actions, &why));
    WAIT_FOR(editRole, named(QStringLiteral("menu item"), QStringLiteral("Cambiar rol")), "Cambiar rol");
    CHECK_TREE("the user's menu");
    DO(press(*editRole, &why));
    // Open once it gives the drop-down the focus.
    WAIT_FOR(roleBox, focused(QStringLiteral("combo box"), QStringLiteral("Rol")),
             "the focused role drop-down");
    CHECK_TREE("the role dialog");
    DO(choose(*roleBox, QStringLiteral("Despachador"), &why));
    WAIT_FOR(save, named(QStringLiteral("push button"), QStringLiteral("Guardar")), "Guardar");
    DO(press(*save, &why));

    const auto dispatcher = [&](const QList<AtspiNode> &now) {
        return std::any_of(now.cbegin(), now.cend(), [&](const AtspiNode &row) {
            return row.name.startsWith(name + QStringLiteral(", ")) &&
                   row.name.endsWith(QLatin1String(", Rol: Despachador"));
        });
    };
    WAIT_ROWS(QStringLiteral("Usuarios"), dispatcher(listed), "the user as a dispatcher");
    CHECK_TREE("the user's new role");
}

void AccessibilityBusTest::newPasswordUnread()
{
    const QList<AtspiNode> listed = rows(QStringLiteral("Usuarios"));
    QVERIFY(!listed.isEmpty());
    const QString name = listed.constFirst().name.section(QStringLiteral(", "), 0, 0);
    WAIT_FOR(actions, named(QStringLiteral("push button"), QStringLiteral("Acciones de ") + name),
             "the user's actions");
    DO(press(*actions, &why));
    WAIT_FOR(editPassword, named(QStringLiteral("menu item"), QStringLiteral("Cambiar contraseña")),
             "Cambiar contraseña");
    DO(press(*editPassword, &why));
    WAIT_FOR(
        field, [](const AtspiNode &node) { return node.isPassword() && node.has(AtspiState::Focused); },
        "the focused new password field");
    QCOMPARE(field->name, QStringLiteral("Nueva contraseña"));
    const QString secret = QStringLiteral("otra-clave-secreta");
    m_secrets << secret;
    DO(typeInto(*field, secret, &why));
    CHECK_TREE("the new password, typed");

    WAIT_FOR(cancel, named(QStringLiteral("push button"), QStringLiteral("Cancelar")), "Cancelar");
    DO(press(*cancel, &why));
    QVERIFY2(
        QTest::qWaitFor([&] { return !m_atspi.read(field->ref).value_or(AtspiNode()).showing(); }, kWaitMs),
        "the password dialog stayed open after Cancelar");
    CHECK_TREE("the password dialog closed");
}

void AccessibilityBusTest::signOutAskedByKeypadEnter()
{
    WAIT_FOR(logout, named(QStringLiteral("push button"), QStringLiteral("Cerrar sesión")), "Cerrar sesión");
    DO(pressKeyOn(*logout, Keysym::KeypadEnter, &why));
    WAIT_FOR(leave, named(QStringLiteral("push button"), QStringLiteral("Salir")),
             "the logout dialog's Salir");
    CHECK_TREE("the logout dialog");
    WAIT_FOR(cancel, named(QStringLiteral("push button"), QStringLiteral("Cancelar")), "Cancelar");
    DO(press(*cancel, &why));
    QVERIFY2(
        QTest::qWaitFor([&] { return !m_atspi.read(leave->ref).value_or(AtspiNode()).showing(); }, kWaitMs),
        "the logout dialog stayed open after Cancelar");
    CHECK_TREE("still signed in");
}

QTEST_GUILESS_MAIN(AccessibilityBusTest)
#include "accessibility_bus_test.moc"
