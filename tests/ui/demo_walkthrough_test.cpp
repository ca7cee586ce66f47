// The demo as a user meets it: velora-server (the real binary) with the demo market and its
// simulation, the console started as velora-admin starts, signed in through the login screen.
// The dashboard opens filled; the delivery counters move while nobody touches the console; an
// order assigned to a messenger shows "Asignada" on its card without a refresh; the bot section
// shows the bot connected, its counter following the bot server, and steers it;
// the title bar says the feeds are live, the rail counts the pending orders, and the oldest
// order is found by its number; a knowledge base entry is found by a search, added, switched off and deleted;
// the messengers' reports list newest first and filter by state; a notification goes out to one messenger.
// With VELORA_WALKTHROUGH_OUT set (under Xvfb), each step is also saved as a PNG there.

#include "app/console_startup.h"
#include "app/diagnostic_log.h"
#include "app/my_app.h"
#include "backend/postgrest_client.h"
#include "backend/supabase_client.h"
#include "bot/bot_control_screen.h"
#include "common/snack_queue.h"
#include "deliveries/delivery_tracking_screen.h"
#include "knowledge_base/knowledge_base_screen.h"
#include "messengers/messenger_status_screen.h"
#include "messengers/send_notifications_screen.h"
#include "orders/order_detail_dialog.h"
#include "orders/orders_dashboard_screen.h"
#include "orders/orders_list_model.h"
#include "ui/window_driver.h"
#include "users/admin_users_list_screen.h"

#include <QFontDatabase>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <memory>

Q_IMPORT_QML_PLUGIN(VeloraPlugin)

namespace {

const QString kEmail = QStringLiteral("admin@velora.test");
const QString kPassword = QStringLiteral("walkthrough password");

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

class DemoWalkthroughTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void signsInToAFilledDashboard();
    void deliveryCountersMoveOnTheirOwn();
    void botSectionFollowsTheSimulatedBot();
    void assignedOrderIsMarkedWithoutRefresh();
    void oldestOrderFoundByItsNumber();
    void messengerCreatedChangedAndDeleted();
    void knowledgeBaseEntryFromAddToDelete();
    void messengerReportsNewestFirst();
    void notificationToOneMessenger();
    void snackMessagesLeaveTheBottomBarFree_data();
    void snackMessagesLeaveTheBottomBarFree();
    void snackMessagesShowAboveDialogs();

private:
    QObject *sectionState(const char *name) const;

    QTemporaryDir m_dir;
    QProcess m_server;
    std::unique_ptr<ConsoleStartup> m_startup;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    std::unique_ptr<WindowDriver> m_driver;
};

void DemoWalkthroughTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString config = m_dir.filePath(QStringLiteral("config/velora/admin.ini"));
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("config/velora"))));
    m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_server.start(QStringLiteral(VELORA_SERVER_BINARY),
                   {QStringLiteral("--data"), m_dir.filePath(QStringLiteral("server")),
                    QStringLiteral("--port"), QString::number(freePort()), QStringLiteral("--seed"),
                    QStringLiteral("demo"), QStringLiteral("--simulate"),
                    // A real market's pace leaves minutes between events; twenty times faster,
                    // a minute of the test holds several.
                    QStringLiteral("--simulate-speed"), QStringLiteral("20"), QStringLiteral("--admin-email"),
                    kEmail, QStringLiteral("--admin-password"), kPassword,
                    QStringLiteral("--write-console-config"), config});
    QVERIFY(m_server.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(config).size() > 0, 60000);

    // As a fresh desktop: the server's settings, no saved session, no keychain.
    qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", m_dir.filePath(QStringLiteral("data")).toLocal8Bit());
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");

    m_startup = std::make_unique<ConsoleStartup>();
    const Result<void> prepared = m_startup->prepare();
    QVERIFY2(prepared.ok(), qPrintable(prepared.ok() ? QString() : prepared.error()));
    m_engine = std::make_unique<QQmlApplicationEngine>();
    QVERIFY(m_startup->showWindow(*m_engine));
    auto *window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
    QVERIFY(QTest::qWaitForWindowExposed(window));
    m_driver = std::make_unique<WindowDriver>(window, qEnvironmentVariable("VELORA_WALKTHROUGH_OUT"),
                                              QStringLiteral("demo_walkthrough"));
    if (!qEnvironmentVariableIsEmpty("VELORA_WALKTHROUGH_OUT"))
        QDir().mkpath(qEnvironmentVariable("VELORA_WALKTHROUGH_OUT"));
}

void DemoWalkthroughTest::cleanupTestCase()
{
    m_driver.reset();
    m_engine.reset();
    m_startup.reset();
    m_server.terminate();
    m_server.waitForFinished();
}

QObject *DemoWalkthroughTest::sectionState(const char *name) const
{
    return m_driver->findObject(QLatin1String(name));
}

void DemoWalkthroughTest::signsInToAFilledDashboard()
{
    WindowDriver &driver = *m_driver;
    QTRY_COMPARE_WITH_TIMEOUT(driver.currentScreen(), QStringLiteral("loginScreen"), 10000);
    // The icon fonts load after the splash's first frame, before any screen that draws an icon.
    QVERIFY(QFontDatabase::hasFamily(MyApp::iconFontFamily()));
    QVERIFY(QFontDatabase::hasFamily(MyApp::outlinedIconFontFamily()));
    driver.type(QStringLiteral("emailField"), QStringLiteral("  ") + kEmail + QStringLiteral(" "));
    driver.type(QStringLiteral("passwordField"), kPassword);
    driver.click(QStringLiteral("loginButton"));
    QTRY_COMPARE_WITH_TIMEOUT(driver.currentScreen(), QStringLiteral("homeScreen"), 15000);

    // The first section is the dashboard; its cards appear once the 30 days are loaded.
    const auto totalOrders = [&] {
        const auto cards =
            WindowDriver::findAllIn(driver.window()->contentItem(), QStringLiteral("statCard"));
        for (QQuickItem *card : cards) {
            if (card->isVisible() && card->property("title").toString() == QLatin1String("Total Pedidos"))
                return card->property("value").toString().toInt();
        }
        return 0;
    };
    QTRY_VERIFY_WITH_TIMEOUT(totalOrders() > 0, 60000);
    QVERIFY(driver.find(QStringLiteral("errorView")) == nullptr ||
            !driver.find(QStringLiteral("errorView"))->isVisible());
    driver.shoot(QStringLiteral("walkthrough_dashboard"));
    QVERIFY(driver.ok());
}

void DemoWalkthroughTest::deliveryCountersMoveOnTheirOwn()
{
    WindowDriver &driver = *m_driver;
    driver.click(QStringLiteral("railItem3"));
    QTRY_VERIFY_WITH_TIMEOUT(sectionState("deliveryTrackingState") != nullptr, 10000);
    auto *state = qobject_cast<DeliveryTrackingScreenState *>(sectionState("deliveryTrackingState"));
    QVERIFY(state);
    QTRY_VERIFY_WITH_TIMEOUT(!state->loading() && state->totalCount() > 0, 30000);
    const auto counters = [&] {
        return QList<int>{state->totalCount(), state->onTheWayCount(), state->deliveredCount()};
    };
    const QList<int> before = counters();
    driver.shoot(QStringLiteral("walkthrough_deliveries_before"));

    // The simulation moves deliveries on within a minute; the change feed brings them here.
    QTRY_VERIFY_WITH_TIMEOUT(!state->loading() && counters() != before, 60000);
    driver.shoot(QStringLiteral("walkthrough_deliveries_after"));
    QVERIFY(driver.ok());
}

void DemoWalkthroughTest::assignedOrderIsMarkedWithoutRefresh()
{
    WindowDriver &driver = *m_driver;
    driver.click(QStringLiteral("railItem2"));
    QTRY_VERIFY_WITH_TIMEOUT(sectionState("ordersState") != nullptr, 10000);
    auto *state = qobject_cast<OrdersDashboardScreenState *>(sectionState("ordersState"));
    QVERIFY(state);
    QTRY_VERIFY_WITH_TIMEOUT(
        !state->loading() && state->orders()->count() > 0 && !state->messengers().isEmpty(), 30000);

    int row = -1;
    for (int i = 0; i < state->orders()->count() && row < 0; ++i) {
        if (state->orders()->orderAt(i).status() == QLatin1String("pending") &&
            !state->orders()->isAssigned(i))
            row = i;
    }
    QVERIFY2(row >= 0, "no unassigned pending order among the newest");
    const QString shortNumber = state->orders()->orderAt(row).shortNumber();

    // What a click on the order's card does.
    state->showOrderDetail(row);
    QObject *dialog = driver.findObject(QStringLiteral("orderDetailDialog"));
    QVERIFY(QMetaObject::invokeMethod(dialog, "open"));
    // Opened, not just visible: until the dialog has grown to its size, its buttons move.
    QTRY_VERIFY_WITH_TIMEOUT(dialog->property("opened").toBool(), 5000);
    QVERIFY(driver.find(QStringLiteral("assignToMessengerButton"))->isVisible());
    state->orderDetail()->chooseMessenger(0);
    driver.shoot(QStringLiteral("walkthrough_assign"));
    driver.click(QStringLiteral("assignToMessengerButton"));

    // The card of that order, wherever the reloads put it, shows the badge.
    const auto badgeShown = [&] {
        const auto cards =
            WindowDriver::findAllIn(driver.window()->contentItem(), QStringLiteral("shortNumber"));
        for (QQuickItem *number : cards) {
            if (!number->property("text").toString().endsWith(shortNumber))
                continue;
            for (QQuickItem *card = number; card; card = card->parentItem()) {
                if (QQuickItem *badge = WindowDriver::findIn(card, QStringLiteral("assignedBadge")))
                    return badge->isVisible();
            }
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(badgeShown(), 20000);
    driver.shoot(QStringLiteral("walkthrough_assigned"));
    QVERIFY(driver.ok());
}

void DemoWalkthroughTest::oldestOrderFoundByItsNumber()
{
    WindowDriver &driver = *m_driver;
    // The title bar says the feeds are live; the rail counts the orders waiting for a messenger.
    QTRY_COMPARE_WITH_TIMEOUT(driver.find(QStringLiteral("liveText"))->property("text").toString(),
                              QStringLiteral("En vivo"), 10000);
    QQuickItem *orders = driver.find(QStringLiteral("railItem2"));
    QTRY_VERIFY_WITH_TIMEOUT(WindowDriver::findIn(orders, QStringLiteral("badge"))->isVisible(), 10000);

    auto *state = qobject_cast<OrdersDashboardScreenState *>(sectionState("ordersState"));
    QVERIFY(state);
    std::optional<Result<JsonRows>> oldest;
    PostgrestClient(*MyApp::instance()->client())
        .select(PostgrestQuery(QStringLiteral("orders_velora"))
                    .order(QStringLiteral("created_at"), PostgrestQuery::Direction::Ascending)
                    .limit(1),
                state, [&](Result<JsonRows> rows) { oldest.emplace(std::move(rows)); });
    QTRY_VERIFY_WITH_TIMEOUT(oldest.has_value(), 10000);
    QVERIFY(oldest->ok() && !oldest->value().isEmpty());
    const OrderRecord wanted(oldest->value().constFirst());

    // Far older than the newest 50, found by the number its card shows.
    driver.type(QStringLiteral("searchField"), wanted.shortNumber());
    QTRY_VERIFY_WITH_TIMEOUT(!state->loading() && state->orders()->count() == 1 &&
                                 state->orders()->orderAt(0).id() == wanted.id(),
                             20000);
    driver.shoot(QStringLiteral("walkthrough_search"));
    driver.type(QStringLiteral("searchField"), QString());
    QTRY_VERIFY_WITH_TIMEOUT(!state->loading() && state->orders()->count() > 1, 20000);
    QVERIFY(driver.ok());
}

void DemoWalkthroughTest::botSectionFollowsTheSimulatedBot()
{
    WindowDriver &driver = *m_driver;
    driver.click(QStringLiteral("railItem7"));
    QTRY_VERIFY_WITH_TIMEOUT(sectionState("botControlState") != nullptr, 10000);
    auto *state = qobject_cast<BotControlScreenState *>(sectionState("botControlState"));
    QVERIFY(state);
    QTRY_VERIFY_WITH_TIMEOUT(!state->loading(), 15000);
    QCOMPARE(state->connectionText(), QStringLiteral("✅ Conectado"));
    driver.shoot(QStringLiteral("walkthrough_bot"));

    // The screen follows the bot: the count it shows catches up with what the bot server says
    // now (the simulated customers write at a shop's pace, too rarely to wait for one).
    QNetworkAccessManager network;
    QUrl statusUrl = m_startup->app()->settings().botServerUrl;
    statusUrl.setPath(statusUrl.path() + QStringLiteral("/status"));
    QNetworkRequest statusRequest(statusUrl);
    // As the console asks: with the signed-in admin's token.
    statusRequest.setRawHeader("Authorization",
                               "Bearer " + m_startup->app()->client()->accessToken().toLatin1());
    QNetworkReply *reply = network.get(statusRequest);
    QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 10000);
    const int reported = QJsonDocument::fromJson(reply->readAll())
                             .object()
                             .value("metrics")
                             .toObject()
                             .value("messagesProcessed")
                             .toInt(-1);
    reply->deleteLater();
    QVERIFY(reported >= 0);
    QTRY_VERIFY_WITH_TIMEOUT(state->messagesProcessedText().toInt() >= reported, 10000);

    SnackQueue *snacks = m_startup->app()->snacks();
    driver.click(QStringLiteral("toggleButton"));
    QTRY_COMPARE_WITH_TIMEOUT(state->toggleText(), QStringLiteral("Bot Inactivo"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(snacks->text(), QStringLiteral("Bot desactivado"), 20000);
    driver.click(QStringLiteral("toggleButton"));
    QTRY_COMPARE_WITH_TIMEOUT(state->toggleText(), QStringLiteral("Bot Activo"), 10000);

    // The lists are below the fold at this height: scrolled down as a wheel would.
    QQuickItem *page = driver.find(QStringLiteral("botPage"));
    QVERIFY(page);
    const auto scrollDown = [page] {
        page->setProperty("contentY", page->property("contentHeight").toReal() - page->height());
    };
    scrollDown();
    driver.type(QStringLiteral("phoneField"), QStringLiteral("573001112233"));
    driver.click(QStringLiteral("whitelistAddButton"));
    QTRY_COMPARE_WITH_TIMEOUT(state->whitelist(), QStringList{"573001112233"}, 10000);
    QCOMPARE(state->phoneNumber(), QString());
    scrollDown();
    driver.shoot(QStringLiteral("walkthrough_bot_whitelist"));
    driver.click(QStringLiteral("deleteButton"));
    QTRY_COMPARE_WITH_TIMEOUT(state->whitelist(), QStringList{}, 10000);
    snacks->dismiss();
    QVERIFY(driver.ok());
}

void DemoWalkthroughTest::messengerReportsNewestFirst()
{
    WindowDriver &driver = *m_driver;
    // A dialog of the step before may still be leaving; its overlay takes clicks until then, so
    // the rail item is clicked again until the section shows.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            if (!sectionState("messengerStatusState"))
                driver.click(QStringLiteral("railItem5"));
            return sectionState("messengerStatusState") != nullptr;
        }(),
        30000);
    auto *state = qobject_cast<MessengerStatusScreenState *>(sectionState("messengerStatusState"));
    QVERIFY(state);
    QTRY_VERIFY_WITH_TIMEOUT(!state->loading() && state->reports()->count() > 0, 30000);
    QTRY_VERIFY(driver.find(QStringLiteral("reportsList")) &&
                driver.find(QStringLiteral("reportsList"))->isVisible());
    // The simulation reports as it goes: the newest report was seen moments ago.
    QCOMPARE(state->reports()->reportAt(0).lastSeenText().left(5), QStringLiteral("Hace "));
    driver.shoot(QStringLiteral("walkthrough_messenger_status"));

    driver.click(QStringLiteral("chip_ocupado"));
    QTRY_COMPARE(state->selectedFilter(), QStringLiteral("ocupado"));
    for (int i = 0; i < state->reports()->count(); ++i)
        QCOMPARE(state->reports()->reportAt(i).status(), QStringLiteral("ocupado"));
    const int reportsBefore = int(state->loaded().size());
    // A refresh brings the reports made since, under the same chip.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            if (!state->loading() && int(state->loaded().size()) == reportsBefore)
                driver.click(QStringLiteral("refreshButton"));
            return !state->loading() && int(state->loaded().size()) > reportsBefore;
        }(),
        60000);
    QCOMPARE(state->selectedFilter(), QStringLiteral("ocupado"));
    driver.shoot(QStringLiteral("walkthrough_messenger_status_ocupado"));
    QVERIFY(driver.ok());
}

void DemoWalkthroughTest::notificationToOneMessenger()
{
    WindowDriver &driver = *m_driver;
    driver.click(QStringLiteral("railItem4"));
    QTRY_VERIFY_WITH_TIMEOUT(sectionState("sendNotificationsState") != nullptr, 30000);
    auto *state = qobject_cast<SendNotificationsScreenState *>(sectionState("sendNotificationsState"));
    QVERIFY(state);
    QTRY_VERIFY_WITH_TIMEOUT(!state->loadingMessengers() && !state->messengerNames().isEmpty(), 30000);

    driver.click(QStringLiteral("recipientOne"));
    QTRY_VERIFY(driver.find(QStringLiteral("messengerChoice"))->isVisible());
    state->chooseMessenger(0);
    driver.type(QStringLiteral("messageField"), QStringLiteral("Pasa por la tienda antes de las 5"));
    driver.type(QStringLiteral("orderField"), QStringLiteral("ORDER-12345"));
    driver.shoot(QStringLiteral("walkthrough_notification"));
    SnackQueue *snacks = m_startup->app()->snacks();
    snacks->dismiss();
    // Reached by keyboard focus, the button scrolls into view.
    QVERIFY(QMetaObject::invokeMethod(driver.find(QStringLiteral("sendButton")), "forceActiveFocus"));
    driver.click(QStringLiteral("sendButton"));
    QTRY_COMPARE_WITH_TIMEOUT(snacks->text(), QStringLiteral("✅ Notificación enviada al mensajero"), 60000);
    QCOMPARE(state->recipient(), QStringLiteral("especifico"));
    QVERIFY(state->message().isEmpty());
    driver.shoot(QStringLiteral("walkthrough_notification_sent"));
    snacks->dismiss();
    QVERIFY(driver.ok());
}

void DemoWalkthroughTest::messengerCreatedChangedAndDeleted()
{
    WindowDriver &driver = *m_driver;
    // Chosen from the keyboard: the first mouse click after the orders dialog closed does not
    // reach the rail in the offscreen window.
    QQuickItem *rail = driver.find(QStringLiteral("railItem6"));
    QVERIFY(rail);
    rail->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(driver.window(), Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT(sectionState("usersState") != nullptr, 10000);
    auto *users = qobject_cast<AdminUsersListScreenState *>(sectionState("usersState"));
    QVERIFY(users);
    QTRY_VERIFY_WITH_TIMEOUT(!users->loading() && users->users()->count() > 0, 30000);
    driver.shoot(QStringLiteral("walkthrough_users"));
    const auto rowOf = [&](const QString &name) {
        for (int row = 0; row < users->users()->count(); ++row) {
            if (users->users()->accountAt(row).name() == name)
                return row;
        }
        return -1;
    };
    QCOMPARE(rowOf(QStringLiteral("Rita Recorrido")), -1);

    // The create page, over the whole window: a new messenger.
    driver.click(QStringLiteral("newUserButton"));
    QTRY_VERIFY_WITH_TIMEOUT(driver.find(QStringLiteral("createButton")) != nullptr, 5000);
    driver.type(QStringLiteral("nameField"), QStringLiteral("Rita Recorrido"));
    driver.type(QStringLiteral("phoneField"), QStringLiteral("+53-55598765"));
    driver.type(QStringLiteral("passwordField"), QStringLiteral("rita-clave"));
    driver.shoot(QStringLiteral("walkthrough_users_create"));
    driver.click(QStringLiteral("createButton"));
    // It closes by itself; the list, read again, shows her.
    QTRY_VERIFY_WITH_TIMEOUT(driver.find(QStringLiteral("createButton")) == nullptr, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(!users->loading() && rowOf(QStringLiteral("Rita Recorrido")) >= 0, 15000);
    const UserAccount rita = users->users()->accountAt(rowOf(QStringLiteral("Rita Recorrido")));
    QCOMPARE(rita.role(), QStringLiteral("Mensajero"));

    // Switched off from her card's dialog: the badge shows once the list is read again.
    users->toggleUserStatus(rita.id(), rita.isDisabled());
    QTRY_VERIFY_WITH_TIMEOUT(driver.find(QStringLiteral("accountConfirmButton")) != nullptr &&
                                 driver.find(QStringLiteral("accountConfirmButton"))->isVisible(),
                             5000);
    driver.shoot(QStringLiteral("walkthrough_users_disable"));
    driver.click(QStringLiteral("accountConfirmButton"));
    QTRY_VERIFY_WITH_TIMEOUT(
        !users->loading() && rowOf(QStringLiteral("Rita Recorrido")) >= 0 &&
            users->users()->accountAt(rowOf(QStringLiteral("Rita Recorrido"))).isDisabled(),
        15000);
    driver.shoot(QStringLiteral("walkthrough_users_disabled"));

    users->deleteUser(rita.id());
    QTRY_VERIFY_WITH_TIMEOUT(driver.find(QStringLiteral("accountConfirmButton")) != nullptr &&
                                 driver.find(QStringLiteral("accountConfirmButton"))->isVisible(),
                             5000);
    driver.click(QStringLiteral("accountConfirmButton"));
    QTRY_VERIFY_WITH_TIMEOUT(!users->loading() && rowOf(QStringLiteral("Rita Recorrido")) < 0, 15000);
    QVERIFY(driver.ok());
}

void DemoWalkthroughTest::knowledgeBaseEntryFromAddToDelete()
{
    WindowDriver &driver = *m_driver;
    SnackQueue *snacks = m_startup->app()->snacks();
    // Chosen from the keyboard: a dialog on its way out still holds the clicks beside it.
    QQuickItem *rail = driver.find(QStringLiteral("railItem1"));
    QVERIFY(rail);
    rail->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(driver.window(), Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT(sectionState("knowledgeBaseState") != nullptr, 10000);
    auto *state = qobject_cast<KnowledgeBaseScreenState *>(sectionState("knowledgeBaseState"));
    QVERIFY(state);
    QTRY_VERIFY_WITH_TIMEOUT(!state->loading() && state->entries()->count() > 0, 30000);
    const int all = state->entries()->count();

    // A search narrows the list as it is typed; emptied, it shows every entry again.
    driver.type(QStringLiteral("searchField"), QStringLiteral("ENVIO"));
    QTRY_VERIFY(state->entries()->count() > 0 && state->entries()->count() < all);
    driver.shoot(QStringLiteral("walkthrough_knowledge_search"));
    driver.type(QStringLiteral("searchField"), QString());
    QTRY_COMPARE(state->entries()->count(), all);

    // Added through the dialog.
    driver.click(QStringLiteral("addButton"));
    QTRY_VERIFY_WITH_TIMEOUT(driver.find(QStringLiteral("keywordsField")) &&
                                 driver.find(QStringLiteral("keywordsField"))->isVisible(),
                             5000);
    driver.type(QStringLiteral("keywordsField"), QStringLiteral("mascotas, perro, gato"));
    driver.type(QStringLiteral("answerField"), QStringLiteral("Tenemos alimento y arena para mascotas."));
    driver.type(QStringLiteral("priorityField"), QStringLiteral("99"));
    driver.type(QStringLiteral("categoryField"), QStringLiteral("productos"));
    driver.shoot(QStringLiteral("walkthrough_knowledge_new"));
    driver.click(QStringLiteral("saveButton"));
    // Messages of earlier steps may still be queued ahead of it, four seconds each.
    QTRY_VERIFY_WITH_TIMEOUT(snacks->text() == QLatin1String("Entrada creada"), 60000);
    const auto added = [&]() -> std::optional<KnowledgeBaseEntry> {
        for (const KnowledgeBaseEntry &entry : state->shownEntries()) {
            if (entry.keywords() == QLatin1String("mascotas, perro, gato"))
                return entry;
        }
        return std::nullopt;
    };
    QTRY_VERIFY_WITH_TIMEOUT(!state->loading() && added().has_value(), 15000);
    QCOMPARE(added()->priority(), 99);
    snacks->dismiss();

    // Its card: the keywords text, and the card's own controls.
    const auto control = [&](const QString &name) -> QQuickItem * {
        for (QQuickItem *text :
             WindowDriver::findAllIn(driver.window()->contentItem(), QStringLiteral("keywordsText"))) {
            if (!text->isVisible() ||
                text->property("text").toString() != QLatin1String("Keywords: mascotas, perro, gato"))
                continue;
            for (QQuickItem *card = text; card; card = card->parentItem()) {
                if (QQuickItem *found = WindowDriver::findIn(card, name))
                    return found;
            }
        }
        return nullptr;
    };
    // Switched off: after the reloads the card reads "INACTIVO". (The list makes the card on
    // its next layout.)
    QTRY_VERIFY_WITH_TIMEOUT(control(QStringLiteral("activeSwitch")) != nullptr, 5000);
    driver.click(control(QStringLiteral("activeSwitch")));
    QTRY_VERIFY_WITH_TIMEOUT(!state->loading() && added() && !added()->active(), 15000);
    QTRY_COMPARE(control(QStringLiteral("stateLabel"))->property("text").toString(),
                 QStringLiteral("INACTIVO"));
    driver.shoot(QStringLiteral("walkthrough_knowledge_inactive"));

    // Deleted after the question.
    QTRY_VERIFY_WITH_TIMEOUT(control(QStringLiteral("deleteButton")) != nullptr, 5000);
    driver.click(control(QStringLiteral("deleteButton")));
    QTRY_VERIFY_WITH_TIMEOUT(driver.find(QStringLiteral("confirmDeleteButton")) &&
                                 driver.find(QStringLiteral("confirmDeleteButton"))->isVisible(),
                             5000);
    driver.shoot(QStringLiteral("walkthrough_knowledge_delete"));
    driver.click(QStringLiteral("confirmDeleteButton"));
    QTRY_VERIFY_WITH_TIMEOUT(snacks->text() == QLatin1String("Entrada eliminada"), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!state->loading() && !added().has_value(), 15000);
    QCOMPARE(state->entries()->count(), all);
    snacks->dismiss();
    QVERIFY(driver.ok());
}

void DemoWalkthroughTest::snackMessagesLeaveTheBottomBarFree_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("narrow, with the bottom bar") << 700;
    QTest::newRow("wide, with the rail") << 1280;
}

void DemoWalkthroughTest::snackMessagesLeaveTheBottomBarFree()
{
    QFETCH(int, width);
    WindowDriver &driver = *m_driver;
    driver.resize(width, 800);
    SnackQueue *snacks = m_startup->app()->snacks();
    snacks->dismiss();
    snacks->show(SnackMessage::Notice, QStringLiteral("Estado actualizado a: processing"));
    QTRY_VERIFY(snacks->showing());
    QQuickItem *snack = driver.find(QStringLiteral("snackBar"));
    QQuickItem *bar = driver.find(QStringLiteral("bottomBar"));
    QVERIFY(snack && bar);
    const qreal snackBottom = snack->mapToScene(QPointF(0, snack->height())).y();
    if (bar->isVisible())
        QTRY_COMPARE(snackBottom, bar->mapToScene(QPointF(0, 0)).y());
    else
        QTRY_COMPARE(snackBottom, qreal(driver.window()->height()));
    driver.shoot(QStringLiteral("walkthrough_snack_%1").arg(width));
    snacks->dismiss();
}

// A message raised while a modal dialog is open reads in its own colour, not through the dialog's
// dimmed backdrop.
void DemoWalkthroughTest::snackMessagesShowAboveDialogs()
{
    WindowDriver &driver = *m_driver;
    driver.resize(1280, 800);
    SnackQueue *snacks = m_startup->app()->snacks();
    snacks->dismiss();
    QQuickItem *snack = driver.find(QStringLiteral("snackBar"));
    QVERIFY(snack);
    QTRY_VERIFY(!snack->isVisible());

    driver.click(QStringLiteral("logoutButton"));
    QObject *dialog = driver.findObject(QStringLiteral("logoutDialog"));
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->property("opened").toBool());
    const QColor red(0xE5, 0x39, 0x35);
    snacks->show(
        SnackMessage{QStringLiteral("Error: Connection refused"), red, SnackQueue::defaultDurationMs});
    QTRY_COMPARE(snack->opacity(), 1.0);

    // Left of the message's text, inside its margin: nothing but the bar's own colour.
    const QPoint probe = snack->mapToScene(QPointF(4, snack->height() / 2)).toPoint();
    QTRY_COMPARE(driver.window()->grabWindow().pixelColor(probe), red);
    driver.shoot(QStringLiteral("walkthrough_snack_over_dialog"));

    QTest::keyClick(driver.window(), Qt::Key_Escape);
    QTRY_VERIFY(!dialog->property("visible").toBool());
    snacks->dismiss();
}

QTEST_MAIN(DemoWalkthroughTest)
#include "demo_walkthrough_test.moc"
