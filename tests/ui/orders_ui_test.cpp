/*
 * Tests the order views in two settings that share the same lookups. showQml() compiles a small
 * snippet in an engine and window of its own, and the test hands the card or dialog its data
 * directly; showScreen() opens the whole section, which loads its orders from the fake server.
 * Either way m_root points at what is on show, and text() and shown() search the window that holds
 * it. The server's handler reads the order and history rows when a request comes in and notes the
 * search of each first-page read. Teardown goes from the items shown back to the objects they use.
 */
#include "app/console_startup.h"
#include "app/my_app.h"
#include "common/order_record.h"
#include "common/palette.h"
#include "common/snack_queue.h"
#include "common/user_account.h"
#include "orders/order_detail_dialog.h"
#include "support/fake_server.h"
#include "ui/accessibility_audit.h"
#include "ui/qml_window.h"
#include "ui/scripted_console.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QTest>
#include <QUrlQuery>
#include <QtQml/qqmlextensionplugin.h>
#include <memory>

// Keeps the statically linked module's plugin in the executable, so that "import Velora" in the
// snippets of showQml() resolves.
Q_IMPORT_QML_PLUGIN(VeloraPlugin)

// The orders section's views: what a card and the detail dialog show for the awkward orders,
// what the dialog offers by status, and the screen in a window against a scripted backend
// (empty view, cards, the dialog from a click or the keyboard, messages after an action).
class OrdersUiTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // Qt Test calls a _data function to fill the table for the test of the same name, then runs
    // that test once for each row, with init() and cleanup() around every run.
    void cardTexts_data();
    void cardTexts();
    void dialogTexts_data();
    void dialogTexts();
    void dialogControlsByStatus_data();
    void dialogControlsByStatus();
    void messengerDropDownEnablesAssign();
    void markupShowsAsWritten();

    void emptyView();
    void cardOpensDialogAndActionCloses();
    void keyboardReachesEveryControl();
    void searchAsOneTypes();

private:
    // A QML snippet of the module in a window; returns its root item.
    QQuickItem *showQml(const QByteArray &qml, int width = 1280, int height = 800);
    // The complete orders section, served by the console; returns its root item, or null when no
    // view came up.
    QQuickItem *showScreen(int width = 1280, int height = 800);
    // Searches the QObject tree below the root. With T = QObject it also finds the dialog itself,
    // which is a popup and not an item, so a search of the visual tree would miss it.
    template<typename T = QQuickItem> T *find(const QString &name) const
    {
        return m_root ? m_root->findChild<T *>(name) : nullptr;
    }
    // The popup's own items live under the overlay, not under the root.
    QQuickItem *findInWindow(const QString &name) const;
    // A missing item gives "<no name>" with its name filled in, so a failed comparison tells which
    // item was absent.
    QString text(const QString &name) const;
    // False for a hidden item and for one that does not exist, so a check that something is not
    // shown accepts both.
    bool shown(const QString &name) const;
    static OrderRecord order(const QByteArray &json)
    {
        return OrderRecord(QJsonDocument::fromJson(json).object());
    }

    // Made for each test, also for those that show a snippet and ask nothing of the server.
    std::unique_ptr<ScriptedConsole> m_console;
    // The rows of the first page of orders. Fill them in before showScreen(), which starts the
    // read.
    QJsonArray m_orders;
    // What every read of an order's history answers, newest first.
    QJsonArray m_history;
    // The or=(…) of every first-page read of the orders, in order.
    QStringList m_searches;
    // Used by showQml() with m_window and m_ownedRoot; showScreen() uses m_view alone.
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    std::unique_ptr<QQuickView> m_view;
    // Not owned: it points into m_ownedRoot for a snippet and into m_view for the screen.
    QQuickItem *m_root = nullptr;
    std::unique_ptr<QQuickItem> m_ownedRoot;
    // The dialog gets a bare pointer to this, so it must outlive the dialog.
    std::unique_ptr<OrderDetailDialogState> m_detail;
};

void OrdersUiTest::initTestCase()
{
    ConsoleStartup::prepareToolkit();
}

void OrdersUiTest::init()
{
    // An empty market is the starting point; a test that needs orders or history adds them before
    // it opens the screen.
    m_orders = QJsonArray();
    m_history = QJsonArray();
    m_searches.clear();
    m_console = std::make_unique<ScriptedConsole>();
    // The rows are looked up through this at each request, so what a test adds after init() is
    // what gets served.
    QVERIFY(m_console->start([this](const FakeServer::Request &request) {
        FakeServer::Reply reply;
        reply.headers = {{"Content-Type", "application/json"}};
        // Reads go on page by page, each after the last row of the one before, until one comes
        // back short: later pages are empty here.
        const QUrlQuery query(QString::fromLatin1(request.rawQuery));
        // A page position and a search can both arrive as an "or" parameter, so all of them are
        // collected. A tree that begins with "(created_at." is a position: it marks a later page
        // and is taken out. What stays, such as "(user_name.imatch…)", is the search. A position
        // can also come as an id with "gt." or "lt.".
        QStringList trees = query.allQueryItemValues("or", QUrl::FullyDecoded);
        const bool laterPage =
            trees.removeIf([](const QString &tree) { return tree.startsWith("(created_at."); }) > 0 ||
            query.queryItemValue("id").startsWith("gt.") || query.queryItemValue("id").startsWith("lt.");
        // Only a GET is answered with rows; another method on this path falls through to the 404.
        if (request.path == "/rest/v1/orders_velora" && request.method == "GET") {
            // Later pages are not noted, so one entry stands for one read however many pages it
            // takes. A read without a search adds an empty string.
            if (!laterPage)
                m_searches << trees.join(QLatin1Char('&'));
            reply.body = laterPage ? "[]" : QJsonDocument(m_orders).toJson(QJsonDocument::Compact);
        } else if (request.path == "/rest/v1/delivery_orders")
            reply.body = "[]";
        else if (request.path == "/rest/v1/order_history")
            reply.body = laterPage ? "[]" : QJsonDocument(m_history).toJson(QJsonDocument::Compact);
        else if (request.path == "/functions/v1/list_users")
            reply.body =
                R"({"users":[{"id":"m-1","user_metadata":{"name":"Carlos Gómez","role":"Mensajero"}}]})";
        else if (request.path.startsWith("/functions/v1/"))
            reply.body = R"({"success":true})";
        else
            reply.status = 404;
        return reply;
    }));
}

void OrdersUiTest::cleanup()
{
    // The snippet's root goes while its window and engine still exist.
    m_ownedRoot.reset();
    // Cleared before the view is destroyed, because for a screen test it points at an item the
    // view owns.
    m_root = nullptr;
    m_view.reset();
    m_window.reset();
    m_engine.reset();
    // By now no dialog is left that could still read this state.
    m_detail.reset();
    // Last, because the view that has just gone was showing this console's sections.
    m_console.reset();
}

QQuickItem *OrdersUiTest::showQml(const QByteArray &qml, int width, int height)
{
    // Assigning destroys the engine of an earlier call, so a test that shows a second snippet has
    // to drop the first root and window beforehand.
    m_engine = std::make_unique<QQmlEngine>();
    m_engine->addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(m_engine.get());
    // The snippet is compiled from memory with the common imports put in front, so callers write
    // just the element. The URL gives it a base address and a name for error messages.
    component.setData("import QtQuick\nimport QtQuick.Controls\nimport Velora\n" + qml,
                      QUrl("qrc:/orders_ui_test.qml"));
    if (!component.isReady()) {
        // The caller sees no more than a null pointer; this line is where the QML error itself can
        // be read.
        qWarning("%s", qPrintable(component.errorString()));
        return nullptr;
    }
    m_window = std::make_unique<QQuickWindow>();
    m_window->resize(width, height);
    // create() leaves ownership with the caller, hence the smart pointer. The cast gives null when
    // the snippet's root is not an item.
    m_ownedRoot.reset(qobject_cast<QQuickItem *>(component.create()));
    m_root = m_ownedRoot.get();
    if (!m_root)
        return nullptr;
    // The visual parent makes the item appear in the window but does not take ownership of it.
    m_root->setParentItem(m_window->contentItem());
    // Replaces the size written in the snippet: a card declared 600 wide becomes 700 wide in a
    // window of 700.
    m_root->setSize(QSizeF(width, height));
    m_window->show();
    // Clicks and visibility checks need a window that is really on screen.
    if (!QTest::qWaitForWindowExposed(m_window.get()))
        return nullptr;
    return m_root;
}

QQuickItem *OrdersUiTest::showScreen(int width, int height)
{
    m_view = qmlwindow::showSectionFile(QStringLiteral("orders/OrdersDashboardScreen.qml"),
                                        m_console->app()->sections(), width, height);
    m_root = m_view ? m_view->rootObject() : nullptr;
    return m_root;
}

QQuickItem *OrdersUiTest::findInWindow(const QString &name) const
{
    // The view is itself a QQuickWindow; the cast gives both branches of the conditional the same
    // type.
    QQuickWindow *window = m_view ? static_cast<QQuickWindow *>(m_view.get()) : m_window.get();
    if (!window)
        return nullptr;
    // Through the visual tree: popups live under the window's overlay.
    return qmlwindow::itemsNamed(window->contentItem(), name).value(0);
}

QString OrdersUiTest::text(const QString &name) const
{
    QQuickItem *item = findInWindow(name);
    return item ? item->property("text").toString() : QStringLiteral("<no %1>").arg(name);
}

bool OrdersUiTest::shown(const QString &name) const
{
    QQuickItem *item = findInWindow(name);
    return item && item->isVisible();
}

void OrdersUiTest::cardTexts_data()
{
    // The values streamed into each row below must follow the order of these columns.
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("assigned");
    QTest::addColumn<QStringList>("texts"); // number, customer, chip, count, total, date
    QTest::addColumn<QColor>("statusColor");

    // The number is the first eight characters of the id in capitals. A time without an offset is
    // shown as it stands, 09:05.
    QTest::newRow("pending, one item, total 12")
        << QByteArray(R"({"id":"a1b2c3d4-e5f6","status":"pending","user_name":"Ana Ruiz",
                          "items":[{"name":"Pan","price":12,"quantity":1}],"total":12,"created_at":"2024-03-05T09:05:00"})")
        << false << QStringList{"Pedido #A1B2C3D4", "Ana Ruiz", "PENDING",
                                "1 producto(s)",    "$ 12.00",  "05/03/2024 09:05"}
        << QColor::fromRgba(palette::orange);
    // 16:30 at +02:00 is 14:30 in UTC. This is also the one row that expects the assigned badge.
    QTest::newRow("no user_name: Cliente; offset date shown in UTC")
        << QByteArray(R"({"id":"ffffffff0000","status":"processing","items":[],"total":0,
                          "created_at":"2024-03-05T16:30:00+02:00"})")
        << true << QStringList{"Pedido #FFFFFFFF", "Cliente", "PROCESSING",
                               "0 producto(s)",    "$ 0.00",  "05/03/2024 14:30"}
        << QColor::fromRgba(palette::blue);
    // The count is of lines, not pieces: quantities 3 and 1 still make "2 producto(s)". The
    // seconds are dropped without rounding, so 23:59:59 stays on the same day.
    QTest::newRow("Pending with capital P looks pending")
        << QByteArray(R"({"id":"abcdefghij","status":"Pending","user_name":"Luis",
                          "items":[{"name":"A","price":2.5,"quantity":3},{"name":"B","price":1,"quantity":1}],
                          "total":8.5,"created_at":"2024-12-31T23:59:59Z"})")
        << false
        << QStringList{"Pedido #ABCDEFGH", "Luis", "PENDING", "2 producto(s)", "$ 8.50", "31/12/2024 23:59"}
        << QColor::fromRgba(palette::orange);
    // An unknown state keeps its underscore and is put in capitals. The total gets two decimals
    // and no thousands separator, and a time with microseconds is still read.
    QTest::newRow("unknown status is grey")
        << QByteArray(R"({"id":"12345678","status":"en_espera","user_name":"Eva","items":[],"total":1234.5,
                          "created_at":"2024-01-02T03:04:05.123456+00:00"})")
        << false << QStringList{"Pedido #12345678", "Eva",       "EN_ESPERA",
                                "0 producto(s)",    "$ 1234.50", "02/01/2024 03:04"}
        << QColor::fromRgba(palette::grey);
}

void OrdersUiTest::cardTexts()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, assigned);
    QFETCH(QStringList, texts);
    QFETCH(QColor, statusColor);

    QVERIFY(showQml("OrderCard { width: 600; assigned: false }", 700, 300));
    const OrderRecord record = order(json);
    // The card is created without an order and filled in afterwards, so its texts have to follow
    // the property when it changes.
    m_root->setProperty("order", QVariant::fromValue(record));
    m_root->setProperty("assigned", assigned);
    // The card does not count for itself: the text is handed to it, here built from the record's
    // own count.
    m_root->setProperty("productCountText", QStringLiteral("%1 producto(s)").arg(record.itemCount()));

    // Same order as the texts column, since the two lists are compared position by position.
    const QStringList names{"shortNumber",  "customerName", "statusChip",
                            "productCount", "total",        "createdAt"};
    QStringList shownTexts;
    for (const QString &name : names)
        shownTexts << text(name);
    QCOMPARE(shownTexts, texts);
    QCOMPARE(findInWindow("statusChip")->property("color").value<QColor>(), statusColor);
    QCOMPARE(shown("assignedBadge"), assigned);
    QVERIFY_READABLE(m_root->window());
}

void OrdersUiTest::dialogTexts_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QStringList>("info"); // Cliente, Teléfono, Dirección, Fecha, Estado
    QTest::addColumn<QString>("total");

    // Both sources are present for the phone and the address, so the row shows which one wins:
    // user_phone over remitter, and delivery_address over address.
    QTest::newRow("every field")
        << QByteArray(
               R"({"id":"a1b2c3d4-e5f6","status":"pending","user_name":"Ana","user_phone":"300 1","remitter":"9",
                          "delivery_address":"Calle 1","address":"Otra","items":[],"total":12,
                          "created_at":"2024-03-05T16:30:00+02:00"})")
        << QStringList{"Ana", "300 1", "Calle 1", "05/03/2024 14:30", "PENDING"} << "$ 12.00";
    // A missing customer reads "N/A" in the dialog, whereas the card shows "Cliente" for the same
    // gap.
    QTest::newRow("fall-backs: N/A, remitter, address")
        << QByteArray(R"({"id":"a1b2c3d4-e5f6","status":"delivered","remitter":"+57 311","address":"Cra 7",
                          "items":[],"total":7.5,"created_at":"2024-03-05T08:00:00"})")
        << QStringList{"N/A", "+57 311", "Cra 7", "05/03/2024 08:00", "DELIVERED"} << "$ 7.50";
}

void OrdersUiTest::dialogTexts()
{
    QFETCH(QByteArray, json);
    QFETCH(QStringList, info);
    QFETCH(QString, total);

    // The dialog is a popup and cannot be the root item, so a plain item carries it and the object
    // name is used to reach it.
    QVERIFY(showQml("Item { OrderDetailDialog { objectName: \"dialog\" } }"));
    // No messengers and no actions: this test reads texts and presses nothing.
    m_detail =
        std::make_unique<OrderDetailDialogState>(order(json), QList<UserAccount>{}, OrderDetailActions{});
    auto *dialog = m_root->findChild<QObject *>("dialog");
    dialog->setProperty("detail", QVariant::fromValue(m_detail.get()));
    QMetaObject::invokeMethod(dialog, "open");
    // "opened" turns true when the opening transition is over, so the texts are read from a dialog
    // at rest.
    QTRY_VERIFY(dialog->property("opened").toBool());

    QCOMPARE(text("dialogTitle"), QStringLiteral("Pedido #A1B2C3D4"));
    QStringList shownInfo;
    // The label is part of the object name, accents included, so it has to be decoded as UTF-8.
    for (const char *label : {"Cliente", "Teléfono", "Dirección", "Fecha", "Estado"})
        shownInfo << text(QStringLiteral("info_") + QString::fromUtf8(label));
    QCOMPARE(shownInfo, info);
    QCOMPARE(text("dialogTotal"), total);
    QVERIFY_READABLE(m_root->window());
}

void OrdersUiTest::dialogControlsByStatus_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("withMessengers");
    QTest::addColumn<QStringList>("visible");
    QTest::addColumn<QStringList>("hidden");

    // The nine controls that depend on the state or on the messengers; each row splits them into
    // shown and hidden.
    const QStringList all{"assignmentPanel",         "assignToAllButton",      "messengerChoice",
                          "assignToMessengerButton", "noMessengers",           "statusActions",
                          "statusAction_processing", "statusAction_delivered", "statusAction_cancelled"};
    // Works out the hidden controls as all those not listed as visible, so a row cannot leave one
    // unchecked. "processing" shows three, which leaves six that must be hidden.
    auto rest = [&all](const QStringList &visible) {
        QStringList hidden;
        for (const QString &name : all) {
            if (!visible.contains(name))
                hidden << name;
        }
        return hidden;
    };
    // With messengers the choice and its button appear; without them the "noMessengers" note takes
    // their place. The action for "delivered" is absent in both cases.
    const QStringList pendingWith{"assignmentPanel",         "assignToAllButton", "messengerChoice",
                                  "assignToMessengerButton", "statusActions",     "statusAction_processing",
                                  "statusAction_cancelled"};
    const QStringList pendingWithout{"assignmentPanel", "assignToAllButton",       "noMessengers",
                                     "statusActions",   "statusAction_processing", "statusAction_cancelled"};
    const QStringList processing{"statusActions", "statusAction_delivered", "statusAction_cancelled"};
    const QStringList onlyCancel{"statusActions", "statusAction_cancelled"};

    QTest::newRow("pending with messengers") << "pending" << true << pendingWith << rest(pendingWith);
    QTest::newRow("pending without messengers")
        << "pending" << false << pendingWithout << rest(pendingWithout);
    QTest::newRow("processing") << "processing" << true << processing << rest(processing);
    // The comparison is exact here: "Pending" is not "pending", so the assignment panel stays
    // away, though the card gives both the same colour. Not being a final state, it can still be
    // cancelled.
    QTest::newRow("Pending: only Cancelar") << "Pending" << true << onlyCancel << rest(onlyCancel);
    QTest::newRow("delivered: nothing") << "delivered" << true << QStringList{} << all;
    QTest::newRow("cancelled: nothing") << "cancelled" << true << QStringList{} << all;
}

void OrdersUiTest::dialogControlsByStatus()
{
    QFETCH(QString, status);
    QFETCH(bool, withMessengers);
    QFETCH(QStringList, visible);
    QFETCH(QStringList, hidden);

    QVERIFY(showQml("Item { OrderDetailDialog { objectName: \"dialog\" } }", 1280, 1400));
    // One messenger is enough to switch the panel, and it needs no name for that.
    QList<UserAccount> messengers;
    if (withMessengers)
        messengers << UserAccount(
            QJsonObject{{"id", "m-1"}, {"user_metadata", QJsonObject{{"role", "Mensajero"}}}});
    m_detail = std::make_unique<OrderDetailDialogState>(
        OrderRecord(QJsonObject{{"id", "abcdefgh-1"}, {"status", status}}), messengers, OrderDetailActions{});
    auto *dialog = m_root->findChild<QObject *>("dialog");
    dialog->setProperty("detail", QVariant::fromValue(m_detail.get()));
    QMetaObject::invokeMethod(dialog, "open");
    QTRY_VERIFY(dialog->property("opened").toBool());

    // The message names the control, since the macro by itself would print the same expression for
    // all of them.
    for (const QString &name : visible)
        QVERIFY2(shown(name), qPrintable(name + " should be shown"));
    for (const QString &name : hidden)
        QVERIFY2(!shown(name), qPrintable(name + " should be hidden"));
    QVERIFY_READABLE(m_root->window());
}

void OrdersUiTest::messengerDropDownEnablesAssign()
{
    QVERIFY(showQml("Item { OrderDetailDialog { objectName: \"dialog\" } }", 1280, 1400));
    // Collects the ids handed to the action, so the test sees both which messenger was passed on
    // and how often.
    QStringList calls;
    OrderDetailActions actions;
    actions.assignToMessenger = [&calls](const QString &id) { calls << id; };
    const QList<UserAccount> messengers{
        UserAccount(QJsonObject{{"id", "m-1"}, {"user_metadata", QJsonObject{{"name", "Carlos"}}}}),
        UserAccount(QJsonObject{{"id", "m-2"}})};
    m_detail = std::make_unique<OrderDetailDialogState>(
        OrderRecord(QJsonObject{{"id", "abcdefgh-1"}, {"status", "pending"}}), messengers, actions);
    auto *dialog = m_root->findChild<QObject *>("dialog");
    dialog->setProperty("detail", QVariant::fromValue(m_detail.get()));
    QMetaObject::invokeMethod(dialog, "open");
    QTRY_VERIFY(dialog->property("opened").toBool());

    QQuickItem *choice = findInWindow("messengerChoice");
    QQuickItem *assign = findInWindow("assignToMessengerButton");
    QCOMPARE(choice->property("displayText").toString(), QStringLiteral("Seleccionar mensajero"));
    // The second messenger has no name and is listed as "Sin nombre", so it can still be chosen.
    QCOMPARE(choice->property("model").toStringList(), (QStringList{"Carlos", "Sin nombre"}));
    QVERIFY(!assign->isEnabled());
    // Nobody chosen, and the open list highlights nobody either.
    QCOMPARE(choice->property("currentIndex").toInt(), -1);
    // The open list is an object of its own inside the drop-down, with its own opened and visible
    // states.
    auto *list = choice->property("popup").value<QObject *>();
    QVERIFY(list);
    QMetaObject::invokeMethod(list, "open");
    QTRY_VERIFY(list->property("opened").toBool());
    QCOMPARE(choice->property("highlightedIndex").toInt(), -1);
    QMetaObject::invokeMethod(list, "close");
    QTRY_VERIFY(!list->property("visible").toBool());
    // Opening and closing the list without a pick must not choose anybody.
    QCOMPARE(m_detail->chosenMessengerIndex(), -1);

    // Emits the signal that a pick by the user gives. The signal does not move currentIndex, so
    // the checks that follow show that the drop-down takes its index from the dialog's state.
    QMetaObject::invokeMethod(choice, "activated", Q_ARG(int, 1));
    QCOMPARE(choice->property("displayText").toString(), QStringLiteral("Sin nombre"));
    QCOMPARE(choice->property("currentIndex").toInt(), 1);
    QVERIFY(assign->isEnabled());
    QVERIFY_CLICK(assign);
    // Entry 1 is the second messenger, so exactly one call with "m-2" is expected.
    QCOMPARE(calls, QStringList{"m-2"});
    // The dialog closes by itself after the assignment; visible turns false once the closing
    // transition has ended.
    QTRY_VERIFY(!dialog->property("visible").toBool());
}

void OrdersUiTest::markupShowsAsWritten()
{
    // Tags that a text item would render or follow if it took the string for rich text: bold, an
    // image and a link.
    const QString markup = QStringLiteral(R"(<b>x</b><img src="none.png"><a href="x">y</a>)");
    const OrderRecord record(
        QJsonObject{{"id", "a1b2c3d4-e5f6"},
                    {"status", "pending"},
                    {"user_name", markup},
                    {"delivery_address", markup},
                    {"items", QJsonArray{QJsonObject{{"name", markup}, {"price", 1}, {"quantity", 1}}}},
                    {"total", 1}});
    // Why the item of that name does not show the markup as written, or an empty text.
    const auto notAsWritten = [&](const QString &name) {
        // Two things can go wrong: the text may have been altered on its way to the item, or the
        // item may hold it unchanged but not display it literally. The first is looked at here,
        // the second by notLiteral().
        QQuickItem *item = findInWindow(name);
        if (item && item->property("text").toString() != markup)
            return name + QStringLiteral(" shows ") + item->property("text").toString();
        return qmlwindow::notLiteral(item);
    };
    QVERIFY(showQml("OrderCard { width: 600; assigned: false }", 700, 300));
    m_root->setProperty("order", QVariant::fromValue(record));
    QVERIFY2(notAsWritten("customerName").isEmpty(), qPrintable(notAsWritten("customerName")));
    // The same order as in cleanup(), done by hand because the next showQml() replaces the engine
    // first. m_root is not to be used until that call sets it again.
    m_ownedRoot.reset();
    m_window.reset();
    m_engine.reset();

    // The dialog: the customer, the address and a messenger's name in the list.
    QVERIFY(showQml("Item { OrderDetailDialog { objectName: \"dialog\" } }", 1280, 1400));
    m_detail = std::make_unique<OrderDetailDialogState>(
        record,
        QList<UserAccount>{
            UserAccount(QJsonObject{{"id", "m-1"}, {"user_metadata", QJsonObject{{"name", markup}}}})},
        OrderDetailActions{});
    auto *dialog = m_root->findChild<QObject *>("dialog");
    dialog->setProperty("detail", QVariant::fromValue(m_detail.get()));
    QMetaObject::invokeMethod(dialog, "open");
    QTRY_VERIFY(dialog->property("opened").toBool());
    for (const char *label : {"Cliente", "Dirección"}) {
        const QString why = notAsWritten(QStringLiteral("info_") + QString::fromUtf8(label));
        QVERIFY2(why.isEmpty(), qPrintable(why));
    }
    QQuickItem *choice = findInWindow("messengerChoice");
    auto *list = choice->property("popup").value<QObject *>();
    // The entries are made when the list is shown, so it has to be opened before one can be
    // inspected.
    QMetaObject::invokeMethod(list, "open");
    QTRY_VERIFY(list->property("opened").toBool());
    // The popup's content is the list view, which is asked for its first entry.
    QQuickItem *entries = list->property("contentItem").value<QQuickItem *>();
    QQuickItem *entry = nullptr;
    // invokeMethod() returning true means only that the call was made; the entry can still be null
    // until the list is laid out. Both are therefore retried together.
    QTRY_VERIFY(
        QMetaObject::invokeMethod(entries, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, entry), Q_ARG(int, 0)) &&
        entry);
    // The visible text is the entry's content item, not the entry itself.
    QQuickItem *entryText = entry->property("contentItem").value<QQuickItem *>();
    QCOMPARE(entryText->property("text").toString(), markup);
    QVERIFY2(qmlwindow::notLiteral(entryText).isEmpty(), qPrintable(qmlwindow::notLiteral(entryText)));
}

void OrdersUiTest::emptyView()
{
    QVERIFY(showScreen());
    // init() left no orders, so the empty view stands for a finished read; the loading indicator
    // must be gone by then.
    QTRY_VERIFY(shown("emptyView"));
    QVERIFY(!shown("loadingIndicator"));
    QVERIFY(!shown("ordersList"));
    QCOMPARE(find("statusFilter")->property("displayText").toString(), QStringLiteral("Filtrar por estado"));
    QVERIFY_READABLE(m_root->window());
}

void OrdersUiTest::cardOpensDialogAndActionCloses()
{
    for (int i = 0; i < 50; ++i) {
        // The number is padded to two digits, "order00-xxxx" to "order49-xxxx". The first eight
        // characters include the hyphen, hence the title "Pedido #ORDER00-" further down.
        m_orders.append(QJsonObject{{"id", QStringLiteral("order%1-xxxx").arg(i, 2, 10, QChar('0'))},
                                    {"status", "pending"},
                                    {"user_name", "Cliente"},
                                    {"items", QJsonArray{}},
                                    {"total", i},
                                    {"created_at", "2024-03-05T10:00:00"}});
    }
    // Served in the order written here, so the newest entry has to come first. The second has no
    // actor and no earlier state, which brings out the "Sistema" and "creado" wording.
    m_history = QJsonArray{
        QJsonObject{{"id", 2},
                    {"order_id", "order00-xxxx"},
                    {"kind", "assignment"},
                    {"messenger_id", "m-1"},
                    {"messenger_name", "Carlos Gómez"},
                    {"actor_id", "a-1"},
                    {"actor_name", "Laura Méndez"}},
        QJsonObject{{"id", 1}, {"order_id", "order00-xxxx"}, {"kind", "status"}, {"to_status", "pending"}}};
    QVERIFY(showScreen());
    QTRY_VERIFY(shown("ordersList"));
    auto *list = find("ordersList");
    QTRY_COMPARE(list->property("count").toInt(), 50);
    // The dialog exists from the start but stays hidden; being a popup, it is looked up as a plain
    // QObject.
    QTRY_VERIFY(!find<QObject>("orderDetailDialog")->property("visible").toBool());
    QVERIFY_READABLE(m_root->window());

    // The delegates are made on the list's next polish, which a busy machine may hold back.
    QQuickItem *firstCard = nullptr;
    QTRY_VERIFY(QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, firstCard),
                                          Q_ARG(int, 0)) &&
                firstCard);
    // The first row is the order that the history above belongs to.
    QVERIFY_CLICK(firstCard);
    auto *dialog = find<QObject>("orderDetailDialog");
    QTRY_VERIFY(dialog->property("opened").toBool());
    QCOMPARE(text("dialogTitle"), QStringLiteral("Pedido #ORDER00-"));
    // The history under the actions, newest first.
    QTRY_COMPARE(qmlwindow::itemsNamed(m_view->contentItem(), "historyLine").size(), 2);
    const QList<QQuickItem *> lines = qmlwindow::itemsNamed(m_view->contentItem(), "historyLine");
    QCOMPARE(lines.at(0)->property("text").toString(),
             QStringLiteral("Laura Méndez · asignado a Carlos Gómez"));
    QCOMPARE(lines.at(1)->property("text").toString(), QStringLiteral("Sistema · creado (pending)"));
    QVERIFY(!shown("historyNote"));
    // The two items have different parents, so their positions are compared in scene coordinates.
    // A larger y is further down.
    QVERIFY(lines.at(0)->mapToScene({}).y() > findInWindow("assignmentPanel")->mapToScene({}).y());
    QVERIFY_READABLE(m_root->window());

    QVERIFY_CLICK(findInWindow("assignToAllButton"));
    // The dialog closes and the message comes after the server's reply, so each is awaited on its
    // own.
    QTRY_VERIFY(!dialog->property("visible").toBool());
    QTRY_COMPARE(m_console->app()->snacks()->text(),
                 QStringLiteral("✅ Notificación enviada a todos los mensajeros"));
}

void OrdersUiTest::keyboardReachesEveryControl()
{
    // A single order without a customer name, so that the card is the fifth and last stop of the
    // walk.
    m_orders.append(QJsonObject{{"id", "order-01-xxxx"},
                                {"status", "pending"},
                                {"items", QJsonArray{}},
                                {"total", 3},
                                {"created_at", "2024-03-05T10:00:00"}});
    QVERIFY(showScreen(700, 800));
    QTRY_VERIFY(shown("ordersList"));
    QTRY_COMPARE(find("ordersList")->property("count").toInt(), 1);

    // Tab walks the filter, the export and refresh buttons, the search field and the card, each
    // with a name.
    QStringList reached;
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(m_view.get(), Qt::Key_Tab);
        // Without this check, a Tab that leaves the focus nowhere would show up only as a wrong
        // name.
        QVERIFY(m_view->activeFocusItem());
        reached << AccessibilityAudit::focusedName(m_view.get());
    }
    QCOMPARE(reached.at(0), QStringLiteral("Filtrar por estado"));
    QCOMPARE(reached.at(1), QStringLiteral("Exportar CSV"));
    QCOMPARE(reached.at(2), QStringLiteral("Actualizar"));
    QCOMPARE(reached.at(3), QStringLiteral("Buscar por número, cliente o teléfono"));
    // Just the beginning is compared, because the card's spoken name goes on after the number.
    QVERIFY2(reached.at(4).startsWith("Pedido #ORDER-01"), qPrintable(reached.at(4)));

    // Enter on the card opens its dialog; Escape closes it.
    QTest::keyClick(m_view.get(), Qt::Key_Return);
    auto *dialog = find<QObject>("orderDetailDialog");
    QTRY_VERIFY(dialog->property("opened").toBool());
    QTest::keyClick(m_view.get(), Qt::Key_Escape);
    QTRY_VERIFY(!dialog->property("visible").toBool());
}

void OrdersUiTest::searchAsOneTypes()
{
    QVERIFY(showScreen());
    QTRY_VERIFY(shown("emptyView"));
    // Opening the screen makes one read, without a search.
    QCOMPARE(m_searches, QStringList{QString()});
    QCOMPARE(text("emptyText"), QStringLiteral("No hay pedidos"));

    // Typed key by key, read once when the typing stops.
    find("searchField")->forceActiveFocus();
    // Sent as text with an unknown key code, because keyClick() takes a plain char and cannot type
    // the "í".
    for (const QChar c : QStringLiteral("Sofía"))
        QTest::sendKeyEvent(QTest::Click, m_view.get(), Qt::Key_unknown, QString(c), Qt::NoModifier);
    // Five letters read one by one would make six reads with the first one; two means that the
    // typing was gathered. The next check makes sure that the second carries the whole word.
    QTRY_COMPARE(m_searches.size(), 2);
    // Each vowel becomes a set of its plain and accented forms in both cases, so "Sofía" also
    // matches "Sofia". Consonants stay as typed, and imatch ignores case for them.
    QCOMPARE(m_searches.last(),
             QStringLiteral("(user_name.imatch.\"S[oóòöôõOÓÒÖÔÕ]f[iíìïîIÍÌÏÎ][aáàäâãAÁÀÄÂÃ]\")"));
    // The server has no orders either way; the text differs because a search is now active.
    QTRY_COMPARE(text("emptyText"), QStringLiteral("Ningún pedido coincide con la búsqueda"));

    // The clear button ends the search: the newest orders again.
    QVERIFY_CLICK(findInWindow("trailingButton"));
    // Clearing reads again by itself, and the empty entry shows that no search was sent along.
    QTRY_COMPARE(m_searches.size(), 3);
    QCOMPARE(m_searches.last(), QString());
    QCOMPARE(find("searchField")->property("text").toString(), QString());
}

// Supplies main(). The moc file has to be included below because the Q_OBJECT class is defined in
// this source file.
QTEST_MAIN(OrdersUiTest)
#include "orders_ui_test.moc"
