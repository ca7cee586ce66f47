#include "app/console_startup.h"
#include "app/my_app.h"
#include "bot/bot_control_screen.h"
#include "common/palette.h"
#include "support/fake_server.h"
#include "support/snack_recorder.h"
#include "ui/accessibility_audit.h"
#include "ui/qml_window.h"
#include "ui/scripted_console.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>
#include <memory>

// A statically linked QML plugin needs this reference, or the linker may drop it and the module's
// types are missing at run time.
Q_IMPORT_QML_PLUGIN(VeloraPlugin)

// The bot control section in a window against a scripted bot server that keeps its settings
// as a real one would: the texts of every card, the list cards only when their list has
// numbers, the buttons, switches, field and bin buttons by mouse and by keyboard.
class BotControlUiTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void textsOfEveryCard();
    void controlsChangeTheBot();
    void keyboardReachesEveryControl();

private:
    QQuickItem *showScreen(int width, int height);
    FakeServer::Reply answer(const FakeServer::Request &request);

    // Gives the first match in the tree, hidden items included, or null when there is none. A null
    // `under` means the whole window, so the window must exist by then.
    QQuickItem *find(const QString &name, QQuickItem *under = nullptr) const
    {
        return qmlwindow::itemsNamed(under ? under : m_view->rootObject(), name).value(0);
    }
    // The texts of the visible items of that name, top to bottom.
    QStringList texts(const QString &name, QQuickItem *under = nullptr) const
    {
        QList<QQuickItem *> found = qmlwindow::itemsNamed(under ? under : m_view->rootObject(), name);
        // isVisible() is also false when a parent is hidden, so the texts of a hidden card drop
        // out although its items are still in the tree.
        found.removeIf([](QQuickItem *item) { return !item->isVisible(); });
        qmlwindow::sortTopToBottom(found);
        QStringList list;
        for (QQuickItem *item : found)
            list.append(item->property("text").toString());
        return list;
    }
    // Matches the whole path, so "/bot/response-types" finds "/bot_velora/bot/response-types" and
    // nothing longer. The result keeps the recorded order: at(0) is the first such request of the
    // running test.
    QList<FakeServer::Request> requestsTo(const QString &path) const
    {
        QList<FakeServer::Request> found;
        for (const FakeServer::Request &request : m_console->fake().requests()) {
            if (request.path == "/bot_velora" + path)
                found.append(request);
        }
        return found;
    }
    // QTest types into windows one key at a time only.
    void type(const char *text)
    {
        for (const char *c = text; *c; ++c)
            QTest::keyClick(m_view.get(), *c);
    }
    QString focusedName() const { return AccessibilityAudit::focusedName(m_view.get()); }

    // The console is declared first so that it is destroyed last: the recorder listens to its app,
    // and the page in the view works with it.
    std::unique_ptr<ScriptedConsole> m_console;
    std::unique_ptr<SnackRecorder> m_snacks;
    std::unique_ptr<QQuickView> m_view;
    // The server's memory, under the key names of the JSON. answer() reads it afresh for each
    // request, so a test may change it before showScreen() to open the page on other settings.
    QJsonObject m_settings;
};

void BotControlUiTest::initTestCase()
{
    ConsoleStartup::prepareToolkit();
}

// QTest runs this before every test function, and a failed QVERIFY here skips that function. Two
// white numbers and no black ones mean that only the white list card shows at first.
void BotControlUiTest::init()
{
    m_settings = {{"bot_enabled", true},
                  {"respond_to_contacts", true},
                  {"respond_to_non_contacts", false},
                  {"respond_to_groups", false},
                  {"whitelist_numbers", QJsonArray{"573001112233", "573004445566"}},
                  {"blacklist_numbers", QJsonArray{}}};
    m_console = std::make_unique<ScriptedConsole>();
    // The handler holds `this`, so the console must not outlive the fixture. The tests need no
    // session: the bot requests go out while signed out.
    QVERIFY(m_console->start([this](const FakeServer::Request &request) { return answer(request); },
                             ScriptedConsole::SignedOut));
    m_snacks = std::make_unique<SnackRecorder>(m_console->app()->snacks());
}

// Tears down users before what they use: the page, then the recorder attached to the app's snacks,
// then the console that owns the app.
void BotControlUiTest::cleanup()
{
    m_view.reset();
    m_snacks.reset();
    m_console.reset();
}

// Routes by the path after the prefix and gives JSON back in every case. A request without a body
// parses to an empty object, which does no harm as only the routes that need a body look into it.
FakeServer::Reply BotControlUiTest::answer(const FakeServer::Request &request)
{
    FakeServer::Reply reply;
    reply.headers = {{"Content-Type", "application/json"}};
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    // Drops the 11 characters of the prefix: "/bot_velora/status" becomes "/status".
    const QString path = request.path.mid(QStringLiteral("/bot_velora").size());
    QJsonObject out;
    if (path == "/status") {
        // Fixed figures, independent of m_settings: switching the bot off leaves the connection
        // "connected".
        out = {{"connection_state", "connected"},
               {"phone_number", "573000000000"},
               {"metrics", QJsonObject{{"messagesProcessed", 1234}, {"connectionAttempts", 2}}}};
    } else if (path == "/settings") {
        out = {{"settings", m_settings}};
    } else if (path == "/bot/toggle") {
        // The request carries no wanted state; each call flips the stored one, so two calls bring
        // it back.
        m_settings["bot_enabled"] = !m_settings["bot_enabled"].toBool();
        out = {{"bot_enabled", m_settings["bot_enabled"]}, {"message", "Bot cambiado"}};
    } else if (path == "/bot/response-types") {
        // Merges just the keys that were sent; a setting missing from the body keeps its value.
        for (const QString &key : body.keys())
            m_settings[key] = body[key];
        out = {{"message", "ok"}};
    } else if (path.endsWith("/add") || path.endsWith("/remove")) {
        // "/bot/whitelist/add" splits at the slashes into "", "bot", "whitelist" and "add", so
        // field 2 is the list, and "whitelist_numbers" its key in the settings.
        const QString list = path.section('/', 2, 2); // whitelist or blacklist
        QStringList numbers;
        for (const QJsonValue &number : m_settings[list + "_numbers"].toArray())
            numbers.append(number.toString());
        const QString number = body["phone_number"].toString();
        if (path.endsWith("/add"))
            numbers.append(number);
        else
            numbers.removeAll(number);
        // Adding appends without looking for duplicates, while removing takes out every copy. The
        // settings keep the list under "whitelist_numbers", but the reply names it "whitelist".
        m_settings[list + "_numbers"] = QJsonArray::fromStringList(numbers);
        out = {{list, QJsonArray::fromStringList(numbers)}, {"message", "Número agregado"}};
    } else {
        // `out` is still empty here, so the 404 carries "{}" as its body.
        reply.status = 404;
    }
    reply.body = QJsonDocument(out).toJson(QJsonDocument::Compact);
    return reply;
}

QQuickItem *BotControlUiTest::showScreen(int width, int height)
{
    m_view = qmlwindow::showSectionFile(QStringLiteral("bot/BotControlScreen.qml"),
                                        m_console->app()->sections(), width, height);
    if (!m_view)
        return nullptr;
    // The first status comes 2 s after opening; a test need not wait that long.
    if (auto *state = m_view->rootObject()->findChild<BotControlScreenState *>("botControlState"))
        state->setStatusInterval(100);
    return m_view->rootObject();
}

void BotControlUiTest::textsOfEveryCard()
{
    QVERIFY(showScreen(1280, 1000));
    // Plain checks, not polled ones: the ring has to be there from the start, before a status is
    // in. Once the page shows, the ring must be gone at that same moment.
    QVERIFY(find("loadingIndicator")->isVisible());
    QVERIFY(!find("botPage")->isVisible());
    QTRY_VERIFY(find("botPage")->isVisible());
    QVERIFY(!find("loadingIndicator")->isVisible());

    QCOMPARE(find("title")->property("text").toString(), QStringLiteral("🤖 Control del Bot"));
    QCOMPARE(texts("cardTitle"), (QStringList{"Estado del Bot", "Control Principal", "Tipos de Respuesta",
                                              "Gestionar Números", "✅ Lista Blanca"}));
    QCOMPARE(find("connectionText")->property("text").toString(), QStringLiteral("✅ Conectado"));
    QCOMPARE(find("connectionBadge")->property("color").value<QColor>(), Palette::green());
    // Number, processed messages and connection attempts, straight from the "/status" reply.
    QCOMPARE(texts("infoValue"), (QStringList{"573000000000", "1234", "2"}));
    QCOMPARE(find("toggleButton")->property("text").toString(), QStringLiteral("Bot Activo"));
    QVERIFY(find("whitelistCard")->isVisible());
    // The empty black list hides its card but leaves it in the tree, so find() still returns it.
    QVERIFY(!find("blacklistCard")->isVisible());
    QCOMPARE(texts("phoneNumber", find("whitelistCard")), (QStringList{"573001112233", "573004445566"}));

    QVERIFY_READABLE(m_view.get());
    const QStringList names = AccessibilityAudit::names(m_view.get());
    for (const char *text : {"🤖 Control del Bot",
                             "Estado del Bot",
                             "✅ Conectado",
                             "📱 Número",
                             "💬 Mensajes procesados",
                             "🔌 Intentos de conexión",
                             "Control Principal",
                             "Bot Activo",
                             "Recargar",
                             "Tipos de Respuesta",
                             "Responder a Contactos",
                             "Responder a No-Contactos",
                             "Responder a Grupos",
                             "Gestionar Números",
                             "Ingresa número sin +",
                             "Lista Blanca",
                             "Lista Negra",
                             "✅ Lista Blanca",
                             "573001112233",
                             "573004445566"}) {
        // The text is also the failure message, so a failed run says which name was missing.
        QVERIFY2(names.contains(QString::fromUtf8(text)), text);
    }
    // A row of figures is announced as label and value together, and a hidden card must not be
    // announced.
    QVERIFY(names.contains("📱 Número: 573000000000"));
    QVERIFY(!names.contains("❌ Lista Negra"));
}

void BotControlUiTest::controlsChangeTheBot()
{
    QVERIFY(showScreen(700, 1400));
    QTRY_VERIFY(find("botPage")->isVisible());

    QVERIFY_CLICK(find("toggleButton"));
    QTRY_COMPARE(find("toggleButton")->property("text").toString(), QStringLiteral("Bot Inactivo"));
    QCOMPARE(find("toggleButton")->property("fill").value<QColor>(), Palette::red());

    // A click on the row flips its switch, as a click on the switch does.
    QVERIFY_CLICK(find("groupsSwitch"));
    QTRY_COMPARE(requestsTo("/bot/response-types").size(), 1);
    QCOMPARE(requestsTo("/bot/response-types").at(0).body,
             QByteArray(
                 R"({"respond_to_contacts":true,"respond_to_non_contacts":false,"respond_to_groups":true})"));
    QVERIFY(find("switch", find("groupsSwitch"))->property("checked").toBool());
    QVERIFY_CLICK(find("switch", find("contactsSwitch")));
    QTRY_COMPARE(requestsTo("/bot/response-types").size(), 2);
    QVERIFY(!find("switch", find("contactsSwitch"))->property("checked").toBool());

    // Typed, added to the black list: its card appears and the field empties.
    QQuickItem *input = find("input", find("phoneField"));
    QVERIFY_CLICK(input);
    type("1800");
    QVERIFY_CLICK(find("blacklistAddButton"));
    QTRY_VERIFY(find("blacklistCard")->isVisible());
    QCOMPARE(texts("phoneNumber", find("blacklistCard")), QStringList{"1800"});
    QCOMPARE(input->property("text").toString(), QString());

    // Both white numbers removed by their bins: the card goes.
    QVERIFY_CLICK(find("deleteButton", find("whitelistCard")));
    QTRY_COMPARE(texts("phoneNumber", find("whitelistCard")), QStringList{"573004445566"});
    QVERIFY_CLICK(find("deleteButton", find("whitelistCard")));
    QTRY_VERIFY(!find("whitelistCard")->isVisible());

    // "Recargar" brings the busy ring back until the next status. The status may already be in
    // by the time the click returns (the click's own event processing takes in quick replies),
    // so the ring is seen coming and going.
    QQuickItem *ring = find("loadingIndicator");
    QSignalSpy ringShown(ring, &QQuickItem::visibleChanged);
    QVERIFY_CLICK(find("reloadButton"));
    QTRY_VERIFY(find("botPage")->isVisible());
    QVERIFY(!ring->isVisible());
    QCOMPARE(ringShown.count(), 2);
    QCOMPARE(find("toggleButton")->property("text").toString(), QStringLiteral("Bot Inactivo"));
    QVERIFY(find("switch", find("groupsSwitch"))->property("checked").toBool());
    QVERIFY(!find("switch", find("contactsSwitch"))->property("checked").toBool());
}

void BotControlUiTest::keyboardReachesEveryControl()
{
    // Must come before showScreen(), so the page opens with a third bin.
    m_settings["blacklist_numbers"] = QJsonArray{"1800"};
    QVERIFY(showScreen(700, 500));
    QTRY_VERIFY(find("botPage")->isVisible());

    QStringList reached;
    // 11 stops: two buttons, three switches, the field, two add buttons and three bins.
    for (int i = 0; i < 11; ++i) {
        QTest::keyClick(m_view.get(), Qt::Key_Tab);
        reached << focusedName();
    }
    QCOMPARE(reached,
             (QStringList{"Bot Activo", "Recargar", "Responder a Contactos", "Responder a No-Contactos",
                          "Responder a Grupos", "Ingresa número sin +", "Lista Blanca", "Lista Negra",
                          "Eliminar 573001112233 de la lista blanca",
                          "Eliminar 573004445566 de la lista blanca", "Eliminar 1800 de la lista negra"}));
    // The page scrolled to keep the focused bin in view.
    QQuickItem *page = find("botPage");
    QQuickItem *focused = m_view->activeFocusItem();
    // Measured against the page's own frame rather than its scrolled content, so 0 to the page's
    // height is the part in view.
    const qreal y = focused->mapToItem(page, {0, 0}).y();
    QVERIFY2(y >= 0 && y + focused->height() <= page->height(), qPrintable(QString::number(y)));

    // Back to "Lista Negra" with an empty field: Enter asks for a number.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(m_view.get(), Qt::Key_Backtab);
    QCOMPARE(focusedName(), QStringLiteral("Lista Negra"));
    QTest::keyClick(m_view.get(), Qt::Key_Return);
    QVERIFY(m_snacks->waitFor(1));
    QCOMPARE(m_snacks->texts(), QStringList{"Ingresa un número de teléfono"});
    QCOMPARE(m_snacks->messages().at(0).background, Palette::orange());

    // The field by keyboard, then "Lista Blanca" by Space.
    QTest::keyClick(m_view.get(), Qt::Key_Backtab);
    QTest::keyClick(m_view.get(), Qt::Key_Backtab);
    QCOMPARE(focusedName(), QStringLiteral("Ingresa número sin +"));
    type("573009");
    QTest::keyClick(m_view.get(), Qt::Key_Tab);
    QTest::keyClick(m_view.get(), Qt::Key_Space);
    QTRY_COMPARE(requestsTo("/bot/whitelist/add").size(), 1);
    QCOMPARE(requestsTo("/bot/whitelist/add").at(0).body, QByteArray(R"({"phone_number":"573009"})"));

    // A switch by Enter and by Space.
    for (int i = 0; i < 2; ++i)
        QTest::keyClick(m_view.get(), Qt::Key_Backtab);
    QCOMPARE(focusedName(), QStringLiteral("Responder a Grupos"));
    QTest::keyClick(m_view.get(), Qt::Key_Return);
    // Waiting for the first request before pressing Space fixes the order of the two: at(0) turns
    // groups on, at(1) turns it off again.
    QTRY_COMPARE(requestsTo("/bot/response-types").size(), 1);
    QTest::keyClick(m_view.get(), Qt::Key_Space);
    QTRY_COMPARE(requestsTo("/bot/response-types").size(), 2);
    QCOMPARE(requestsTo("/bot/response-types").at(0).body,
             QByteArray(
                 R"({"respond_to_contacts":true,"respond_to_non_contacts":false,"respond_to_groups":true})"));
    QCOMPARE(
        requestsTo("/bot/response-types").at(1).body,
        QByteArray(
            R"({"respond_to_contacts":true,"respond_to_non_contacts":false,"respond_to_groups":false})"));
}

// Writes main() with the application object that windows need. The .moc include after it is
// required because the Q_OBJECT class lives in a .cpp file.
QTEST_MAIN(BotControlUiTest)
#include "bot_control_ui_test.moc"
