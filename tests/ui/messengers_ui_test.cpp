/*
 * Drives the two messenger screens in a real window while an in-process fake server answers their
 * requests. Before a test runs, a fresh console is started with a handler that looks up the report
 * rows and the send delay as a request arrives, so a test can set them after the start but before
 * the read or send that uses them. The screen is then loaded into the view, and small helpers find
 * items by object name and read their properties. Loading and sending finish later, so results are
 * awaited with the QTRY macros before they are compared. The view borrows objects from the console
 * and has to go first.
 */
#include "app/console_startup.h"
#include "app/my_app.h"
#include "common/palette.h"
#include "common/snack_queue.h"
#include "support/fake_server.h"
#include "ui/accessibility_audit.h"
#include "ui/qml_window.h"
#include "ui/scripted_console.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>
#include <memory>

// The QML module is linked in statically. This reference keeps its plugin in the executable, and
// without it the screens' import of the module would not resolve.
Q_IMPORT_QML_PLUGIN(VeloraPlugin)

// The two messenger sections in a window against a scripted backend: the report cards with
// their numbers as written, the chips and the empty texts; the notification form's fields,
// checks, busy button and reset; both reached by keyboard.
class MessengersUiTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase() once, and init() and cleanup() around each test function below.
    void initTestCase();
    void init();
    void cleanup();

    void reportCardsAndChips();
    void emptyTableUnderEveryChip();
    void statusByKeyboard();
    void notificationFormChecksAndSends();
    void notificationsByKeyboard();

private:
    // Returns the screen's root item, or null when no view came up. The view owns the item, so the
    // pointer is good until cleanup() or the next showScreen().
    QQuickItem *showScreen(const char *file, int width = 1280, int height = 800);
    // Searches below the given item, or the whole screen when none is given. The result is ordered
    // by position, so index 0 is the topmost item whatever its place in the item tree. Hidden
    // items can be among those found.
    QList<QQuickItem *> findAll(const QString &name, QQuickItem *under = nullptr) const
    {
        QList<QQuickItem *> found =
            qmlwindow::itemsNamed(under ? under : (m_view ? m_view->rootObject() : nullptr), name);
        qmlwindow::sortTopToBottom(found);
        return found;
    }
    // The topmost item of that name, or null. An item may not exist yet while the screen loads,
    // which is why waiting conditions test the pointer before they read from it.
    QQuickItem *find(const QString &name) const
    {
        const QList<QQuickItem *> found = findAll(name);
        return found.isEmpty() ? nullptr : found.first();
    }
    QStringList texts(const QString &name) const
    {
        QStringList list;
        for (QQuickItem *item : findAll(name)) {
            // isVisible() is also false when a parent is hidden, so a message inside a collapsed
            // part of the form is left out.
            if (item->isVisible())
                list.append(item->property("text").toString());
        }
        return list;
    }
    // The cards the list holds now, in order (a list keeps spare cards for reuse out of sight).
    QList<QQuickItem *> cards() const
    {
        // The list view is asked index by index instead of searching for cards by name. An index
        // whose delegate is not made yet gives null and is skipped, so the result can be shorter
        // than the count; callers wait for the size they expect.
        QList<QQuickItem *> list;
        QQuickItem *view = find("reportsList");
        const int count = view ? view->property("count").toInt() : 0;
        for (int i = 0; i < count; ++i) {
            QQuickItem *card = nullptr;
            QMetaObject::invokeMethod(view, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, card), Q_ARG(int, i));
            if (card)
                list.append(card);
        }
        return list;
    }
    // Gives one entry for each card even if a card lacks the item: a null string holds its place,
    // so that positions still match the cards.
    QStringList cardTexts(const QString &name) const
    {
        QStringList list;
        for (QQuickItem *card : cards())
            list.append(findAll(name, card).value(0)
                            ? findAll(name, card).first()->property("text").toString()
                            : QString());
        return list;
    }
    // The figure values of the cards, card by card: "Hoy|Total|Distancia".
    QStringList figures() const
    {
        // Unlike cardTexts(), this takes for granted that each card has the three figures with a
        // value inside, since first() must not be called on an empty list.
        QStringList list;
        for (QQuickItem *card : cards()) {
            QStringList values;
            for (const char *figure : {"completedToday", "totalDeliveries", "distance"})
                values
                    << findAll("value", findAll(figure, card).first()).first()->property("text").toString();
            list << values.join('|');
        }
        return list;
    }
    QString focusedName() const { return AccessibilityAudit::focusedName(m_view.get()); }
    // Counts by path alone, whatever the method or query, from the start of this test's console.
    int requestsTo(const QString &path) const
    {
        const QList<FakeServer::Request> &requests = m_console->fake().requests();
        return int(std::count_if(requests.begin(), requests.end(),
                                 [&](const FakeServer::Request &r) { return r.path == path; }));
    }

    std::unique_ptr<ScriptedConsole> m_console;
    // JSON array of the rows that the status read answers with.
    QByteArray m_reports;
    // How long the reply to a send is held back; 0 means no delay.
    int m_sendDelayMs = 0;
    // Declared after the console, so that even without cleanup() it would be destroyed before it.
    std::unique_ptr<QQuickView> m_view;
};

void MessengersUiTest::initTestCase()
{
    ConsoleStartup::prepareToolkit();
}

void MessengersUiTest::init()
{
    // Back to an empty table and an undelayed send, so that nothing set by one test reaches the
    // next.
    m_reports = "[]";
    m_sendDelayMs = 0;
    m_console = std::make_unique<ScriptedConsole>();
    // The handler captures this, not the values, so what a test assigns to the two members later
    // on still takes effect.
    QVERIFY(m_console->start([this](const FakeServer::Request &request) {
        FakeServer::Reply reply;
        // Holds for the branches that fill in a body themselves; the rowsReply branch replaces the
        // whole reply, these headers included.
        reply.headers = {{"Content-Type", "application/json"}};
        if (request.path == "/rest/v1/messenger_status_history") {
            // Every report in one page, with the total a paged read asks for.
            reply = FakeServer::rowsReply(m_reports);
        } else if (request.path == "/functions/v1/list_users") {
            // Two users have the role "Mensajero" and one is a "Vendedor", so the form has
            // somebody to leave out: its choice must count 2, not 3.
            const QJsonArray users{
                QJsonObject{{"id", "m1"},
                            {"user_metadata", QJsonObject{{"name", "Ana"}, {"role", "Mensajero"}}}},
                QJsonObject{{"id", "m2"},
                            {"user_metadata", QJsonObject{{"name", "Beto"}, {"role", "Mensajero"}}}},
                QJsonObject{{"id", "s1"},
                            {"user_metadata", QJsonObject{{"name", "Sara"}, {"role", "Vendedor"}}}}};
            reply.body = QJsonDocument(QJsonObject{{"users", users}}).toJson(QJsonDocument::Compact);
        } else if (request.path == "/functions/v1/send_notification") {
            reply.body = R"({"success":true,"sent":1})";
            reply.delayMs = m_sendDelayMs;
        } else {
            // A path not named above gets an error instead of an invented answer.
            reply.status = 404;
        }
        return reply;
    }));
}

void MessengersUiTest::cleanup()
{
    // The view was given the console's sections, so it goes while they still exist; in the other
    // order its bindings could reach destroyed objects.
    m_view.reset();
    m_console.reset();
}

QQuickItem *MessengersUiTest::showScreen(const char *file, int width, int height)
{
    // The file name is relative to the messengers folder. Assigning to m_view also destroys the
    // view of an earlier call, along with its items.
    m_view = qmlwindow::showSectionFile(QStringLiteral("messengers/") + QLatin1String(file),
                                        m_console->app()->sections(), width, height);
    return m_view ? m_view->rootObject() : nullptr;
}

void MessengersUiTest::reportCardsAndChips()
{
    // Set before the screen is shown, because opening it starts the read. The first row mixes 3.0
    // with 3 to show that numbers keep their written form. The second leaves out the last visit,
    // total, rating and distance to bring out their fall-backs.
    m_reports = R"([{"id":1,"status":"en_descanso","last_seen":"2024-03-05T12:00:00Z","completed_today":3.0,
        "total_deliveries":3,"rating":5,"total_distance":12.25},
        {"id":2,"status":"Disponible","completed_today":2.5}])";
    QVERIFY(showScreen("MessengerStatusScreen.qml"));
    QTRY_COMPARE(cards().size(), 2);

    // The status is put in capitals with its underscore as a space: "en_descanso" becomes "EN
    // DESCANSO".
    QCOMPARE(cardTexts("statusText"), (QStringList{"EN DESCANSO", "DISPONIBLE"}));
    QCOMPARE(cardTexts("lastSeen"), (QStringList{"Visto: 5/3/2024", "Visto: N/A"}));
    QCOMPARE(cardTexts("rating"), (QStringList{"5.0", "0.0"}));
    // The distance is rounded to one decimal. 12.25 is an exact half in binary, so "12.3" also
    // pins down that a half goes up and not to the even digit. The missing total and distance
    // count as 0.
    QCOMPARE(figures(), (QStringList{"3.0|3|12.3 km", "2.5|0|0.0 km"}));
    const QList<QQuickItem *> icons = findAll("statusIcon");
    // The icons are sorted top to bottom, so they line up with the cards: blue for the known
    // state, grey for the one not recognised.
    QCOMPARE(icons.at(0)->property("color").value<QColor>(), Palette::blue());
    QCOMPARE(icons.at(1)->property("color").value<QColor>(), Palette::grey());
    QCOMPARE(findAll("stateBorder").at(0)->property("color").value<QColor>(), Palette::blue());
    QVERIFY_READABLE(m_view.get());

    // "Disponible" with a capital is no known state: hidden under its chip.
    QVERIFY(find("chip_todos")->property("selected").toBool());
    QVERIFY_CLICK(find("chip_disponible"));
    QTRY_VERIFY(find("chip_disponible")->property("selected").toBool());
    // Two rows were read but none match the chip, hence a different text from the one for a table
    // without rows.
    QTRY_VERIFY(find("emptyText") && find("emptyText")->isVisible());
    QCOMPARE(find("emptyText")->property("text").toString(),
             QStringLiteral("No hay mensajeros con este estado"));
    QVERIFY_READABLE(m_view.get());
    // Tapping the selected chip keeps it selected; chips read nothing anew.
    QVERIFY_CLICK(find("chip_disponible"));
    QVERIFY(find("chip_disponible")->property("selected").toBool());
    QVERIFY_CLICK(find("chip_en_descanso"));
    QTRY_COMPARE(cardTexts("statusText"), QStringList{"EN DESCANSO"});
    // Still the single read from opening the screen: the chips filter rows already held.
    QCOMPARE(requestsTo("/rest/v1/messenger_status_history"), 1);

    // The refresh action reads again.
    QVERIFY_CLICK(find("refreshButton"));
    // A counted request is not yet a reply on screen, so the list is awaited separately below.
    QTRY_COMPARE(requestsTo("/rest/v1/messenger_status_history"), 2);
    QTRY_VERIFY(find("reportsList") && find("reportsList")->isVisible());

    // A failed read says so in red and keeps the cards of the last one.
    m_console->fake().setHandler([](const FakeServer::Request &) {
        // Status, body, headers and delay. From here on any path answers 500, and the snack must
        // quote the message in this body.
        return FakeServer::Reply{500, R"({"message":"database unavailable"})", {}, 0};
    });
    QVERIFY_CLICK(find("refreshButton"));
    QTRY_VERIFY(m_console->app()->snacks()->showing());
    QCOMPARE(m_console->app()->snacks()->text(), QStringLiteral("❌ Error: database unavailable"));
    QCOMPARE(m_console->app()->snacks()->background(), Palette::red());
    QTRY_VERIFY(find("reportsList") && find("reportsList")->isVisible());
    // One card and not two, because the "en_descanso" chip is still chosen: the failure leaves the
    // filter alone as well as the rows.
    QCOMPARE(cardTexts("statusText"), QStringList{"EN DESCANSO"});
}

void MessengersUiTest::emptyTableUnderEveryChip()
{
    // m_reports is still the empty array from init(), so the read succeeds with no rows.
    QVERIFY(showScreen("MessengerStatusScreen.qml", 700, 800));
    QTRY_VERIFY(find("emptyText") && find("emptyText")->isVisible());
    const QStringList chips{"chip_todos", "chip_disponible", "chip_ocupado", "chip_en_descanso",
                            "chip_fuera_de_linea"};
    QStringList labels;
    for (const QString &chip : chips) {
        labels << find(chip)->property("text").toString();
        QVERIFY_CLICK(find(chip));
        QTRY_VERIFY(find(chip)->property("selected").toBool());
        // With no rows at all the text does not depend on the chip, not even on one that filters
        // by a state.
        QCOMPARE(find("emptyText")->property("text").toString(),
                 QStringLiteral("No hay mensajeros registrados"));
    }
    QCOMPARE(labels, (QStringList{"Todos", "Disponible", "Ocupado", "En descanso", "Fuera de línea"}));
    QVERIFY(!find("reportsList")->isVisible());
}

void MessengersUiTest::statusByKeyboard()
{
    // A row with nothing but a state, so the card's spoken name further down is made of
    // fall-backs.
    m_reports = R"([{"id":1,"status":"ocupado"}])";
    QVERIFY(showScreen("MessengerStatusScreen.qml", 700, 800));
    QTRY_VERIFY(find("reportsList") && find("reportsList")->isVisible());
    QStringList reached;
    // Seven stops: the refresh button, five chips and the list. One stop more or less would shift
    // the names and fail the comparison.
    for (int i = 0; i < 7; ++i) {
        QTest::keyClick(m_view.get(), Qt::Key_Tab);
        reached << focusedName();
    }
    // Last, the list's current card, read whole.
    QCOMPARE(reached,
             (QStringList{"Actualizar", "Todos", "Disponible", "Ocupado", "En descanso", "Fuera de línea",
                          "OCUPADO, Visto: N/A, calificación 0.0, Hoy 0, Total 0, Distancia 0.0 km"}));
    // Back on "Fuera de línea": Enter chooses it.
    QTest::keyClick(m_view.get(), Qt::Key_Backtab);
    QTest::keyClick(m_view.get(), Qt::Key_Return);
    QTRY_VERIFY(find("chip_fuera_de_linea")->property("selected").toBool());
}

void MessengersUiTest::notificationFormChecksAndSends()
{
    QVERIFY(showScreen("SendNotificationsScreen.qml", 1280, 1200));
    QTRY_VERIFY(find("sendButton") && find("sendButton")->isVisible());
    QCOMPARE(find("heading")->property("text").toString(), QStringLiteral("Crear y enviar notificaciones"));
    // The form's starting state: everybody as recipient, no messenger choice, the first type and
    // priority 1. The end of this test expects most of it back.
    QVERIFY(find("recipientAll")->property("checked").toBool());
    QVERIFY(!find("messengerChoice")->isVisible());
    QCOMPARE(find("typeChoice")->property("currentText").toString(), QStringLiteral("Información"));
    QCOMPARE(find("typeChoice")->property("count").toInt(), 5);
    QVERIFY(find("priority_1")->property("checked").toBool());
    QCOMPARE(find("sendButton")->property("text").toString(), QStringLiteral("Enviar Notificación"));

    QVERIFY_READABLE(m_view.get());
    // "Específico": the messengers only, and the checks under their fields.
    QVERIFY_CLICK(find("recipientOne"));
    QTRY_VERIFY(find("messengerChoice")->isVisible());
    QCOMPARE(find("messengerChoice")->property("count").toInt(), 2);
    QCOMPARE(find("messengerChoice")->property("displayText").toString(),
             QStringLiteral("Seleccionar mensajero"));
    // Nothing is filled in, so both checks fail on the same click and both messages must appear,
    // not just the first.
    QVERIFY_CLICK(find("sendButton"));
    QTRY_VERIFY(find("messengerError")->isVisible());
    QCOMPARE(find("messengerError")->property("text").toString(), QStringLiteral("Selecciona un mensajero"));
    // The messenger's message has an object name of its own, so only the one for the text is
    // listed here.
    QCOMPARE(texts("errorText"), QStringList{"El mensaje es requerido"});
    QVERIFY_READABLE(m_view.get());
    // Both messages are alerts, announced as they appear.
    QCOMPARE(AccessibilityAudit::alerts(m_view.get()),
             (QStringList{"Selecciona un mensajero", "El mensaje es requerido"}));
    // A form that fails its checks must not reach the server.
    QCOMPARE(requestsTo("/functions/v1/send_notification"), 0);

    // A slow reply: the button is busy meanwhile; then the form starts afresh, still "Específico".
    QObject *state = m_view->rootObject()->findChild<QObject *>("sendNotificationsState");
    QVERIFY(state);
    // The index counts the offered messengers from 0, so 1 is Beto, whose id "m2" is expected in
    // the body sent. The choice is made on the state object, and the drop-down has to follow it.
    QMetaObject::invokeMethod(state, "chooseMessenger", Q_ARG(int, 1));
    QTRY_COMPARE(find("messengerChoice")->property("displayText").toString(), QStringLiteral("Beto"));
    find("messageField")->setProperty("text", QStringLiteral("Recoge el pedido"));
    find("orderField")->setProperty("text", QStringLiteral("ORDER-12345"));
    QVERIFY_CLICK(find("priority_3"));
    // The type by keyboard: Down on the focused list takes the next type.
    QMetaObject::invokeMethod(find("typeChoice"), "forceActiveFocus");
    QTest::keyClick(m_view.get(), Qt::Key_Down);
    QTRY_COMPARE(state->property("type").toString(), QStringLiteral("delivery"));
    QCOMPARE(find("typeChoice")->property("displayText").toString(), QStringLiteral("Entrega"));
    // Held back long enough for the waits to catch the busy state; an immediate reply could pass
    // between two polls.
    m_sendDelayMs = 400;
    QVERIFY_CLICK(find("sendButton"));
    QTRY_COMPARE(find("sendButton")->property("text").toString(), QStringLiteral("Enviando..."));
    QVERIFY(!find("sendButton")->isEnabled());
    QVERIFY(find("sendingSpinner")->isVisible());
    QVERIFY_READABLE(m_view.get());
    QTRY_COMPARE(find("sendButton")->property("text").toString(), QStringLiteral("Enviar Notificación"));
    // Compared byte for byte, so the order of the keys counts too. The send has to be the latest
    // request for last() to be the right one.
    QCOMPARE(m_console->fake().requests().last().body,
             QByteArray(R"({"messenger_id":"m2","message":"Recoge el pedido","order_id":"ORDER-12345",)"
                        R"("type":"delivery","priority":3})"));
    QTRY_COMPARE(m_console->app()->snacks()->text(), QStringLiteral("✅ Notificación enviada al mensajero"));
    QCOMPARE(m_console->app()->snacks()->background(), Palette::green());
    // The kind of recipient is kept, while the messenger, texts, priority and type go back to
    // their starting values.
    QVERIFY(find("recipientOne")->property("checked").toBool());
    QCOMPARE(find("messengerChoice")->property("displayText").toString(),
             QStringLiteral("Seleccionar mensajero"));
    QCOMPARE(find("messageField")->property("text").toString(), QString());
    QCOMPARE(find("orderField")->property("text").toString(), QString());
    QVERIFY(find("priority_1")->property("checked").toBool());
    QCOMPARE(find("typeChoice")->property("displayText").toString(), QStringLiteral("Información"));
    // Emptying the fields after a send must not set off the checks again.
    QVERIFY(!find("messengerError")->isVisible());
    QVERIFY(texts("errorText").isEmpty());
}

void MessengersUiTest::notificationsByKeyboard()
{
    QVERIFY(showScreen("SendNotificationsScreen.qml", 700, 800));
    QTRY_VERIFY(find("sendButton") && find("sendButton")->isVisible());
    QStringList reached;
    for (int i = 0; i < 8; ++i) {
        QTest::keyClick(m_view.get(), Qt::Key_Tab);
        reached << focusedName();
    }
    QCOMPARE(reached, (QStringList{"Todos", "Específico", "Escribe tu notificación", "Ej: ORDER-12345",
                                   "Tipo de Notificación: Información", "Baja", "Media", "Alta"}));
    QTest::keyClick(m_view.get(), Qt::Key_Tab);
    QCOMPARE(focusedName(), QStringLiteral("Enviar Notificación"));
    // Enter on the button checks the form.
    QTest::keyClick(m_view.get(), Qt::Key_Return);
    // A single message this time: with everybody as recipient no messenger is required.
    QTRY_COMPARE(texts("errorText"), QStringList{"El mensaje es requerido"});
}

// Supplies main(). The moc file is included below because a class with Q_OBJECT is defined in this
// source file and not in a header.
QTEST_MAIN(MessengersUiTest)
#include "messengers_ui_test.moc"
