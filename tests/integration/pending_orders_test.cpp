/*
 * Runs the shell's pending orders watcher on a real server and checks its count, its notices and
 * what a click on a notice does. Orders are written straight into the table; the watcher picks
 * them up from its first read or from the live channel, and a recording notifier keeps what it
 * would have shown. Tests that depend on live changes wait for the channel to join before they
 * write. The notifier and the window's state are put in place before the watcher starts.
 */
#include "app/home_screen_state.h"
#include "common/section_context.h"
#include "integration/orders_fixture.h"
#include "orders/pending_orders.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// The pending orders the shell follows against velora-server: the rail's count, the notification
// of a new one while the window is elsewhere (through a recording notifier), a click on it that
// opens the order's detail, and the choice to turn notifications off, kept in the settings.
class PendingOrdersTest : public QObject {
    Q_OBJECT

private slots:
    void countFollowsThePendingOrders();
    void newPendingOrderIsNotified_data();
    void newPendingOrderIsNotified();
    void clickOpensTheOrdersDetail_data();
    void clickOpensTheOrdersDetail();
    void turningNotificationsOffIsRemembered();
};

namespace {

// Takes the place of the desktop's notification service: it keeps each notice instead of showing
// it, and click() sends back the signal a real click would cause.
class RecordingNotifier : public OrderNotifier {
public:
    struct Shown {
        QString key, summary, body;
    };
    bool isAvailable = true;
    QList<Shown> shown;

    bool available() override { return isAvailable; }
    void notify(const QString &key, const QString &summary, const QString &body) override
    {
        shown.append({key, summary, body});
    }
    void click(const QString &key) { emit activated(key); }
};

// The shell's pending orders with a recording notifier and a window as active as told.
struct Watch {
    PendingOrders *pending;
    RecordingNotifier *notifier;
    bool windowActive = false;

    // The watcher is the one shared through the console's sections, so the home screen and the
    // orders section work with the same object as the test.
    explicit Watch(ConsoleFixture &console)
        : pending(console.app()->sections()->shared<PendingOrders>())
    {
        auto recording = std::make_unique<RecordingNotifier>();
        // Taken before the move below, which hands ownership to the watcher; from then on this
        // pointer only borrows the notifier.
        notifier = recording.get();
        pending->setNotifier(std::move(recording));
        // Reads the flag each time it is asked, so a test can set windowActive after the Watch is
        // built.
        pending->setWindowActive([this] { return windowActive; });
    }
};

// Ten o'clock UTC on a day of May 2024, padded to two digits: at(3) gives
// "2024-05-03T10:00:00+00:00". A higher day is a newer order.
QString at(int day)
{
    return QStringLiteral("2024-05-%1T10:00:00+00:00").arg(day, 2, 10, QChar('0'));
}

// Turns the event loop until the live channel has joined, for ten seconds at most. Call it after
// start() and before the first write that must arrive as a live change.
bool joined(ConsoleFixture &console)
{
    return QTest::qWaitFor(
        [&] {
            RealtimeChannel *channel = console.feed().channel(PendingOrders::channelName);
            return channel->state() == RealtimeChannel::State::Joined;
        },
        10000);
}

} // namespace

void PendingOrdersTest::countFollowsThePendingOrders()
{
    OrdersFixture console;
    QVERIFY(console.start());
    // Written before start(), so these are found by the first read. Only a1 and a2 are pending,
    // which makes the count 2 of 3 rows.
    QVERIFY(console.insert("orders_velora", {OrdersFixture::order("a1", "pending", at(1)),
                                             OrdersFixture::order("a2", "pending", at(2)),
                                             OrdersFixture::order("a3", "processing", at(3))}));
    Watch watch(console);
    watch.pending->start();
    QTRY_COMPARE_WITH_TIMEOUT(watch.pending->count(), 2, 10000);
    QVERIFY(joined(console));

    QVERIFY(console.insert("orders_velora", {OrdersFixture::order("a4", "pending", at(4))}));
    QTRY_COMPARE_WITH_TIMEOUT(watch.pending->count(), 3, 10000);
    // Taken by a messenger: no longer waiting.
    QVERIFY(console.update("orders_velora", "a1", {{"status", "processing"}}));
    // Back from 3 to 2: a change of status has to take an order out of the count, not only a
    // deletion.
    QTRY_COMPARE_WITH_TIMEOUT(watch.pending->count(), 2, 10000);

    watch.pending->stop();
    // Compared without a wait, since stop() has to clear the count before it returns.
    QCOMPARE(watch.pending->count(), 0);
}

void PendingOrdersTest::newPendingOrderIsNotified_data()
{
    QTest::addColumn<bool>("windowActive");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("serviceAvailable");
    QTest::addColumn<bool>("notified");
    // A notice needs all three conditions: window inactive, notifications on, service available.
    // Each later row breaks exactly one of them.
    QTest::newRow("window elsewhere") << false << true << true << true;
    QTest::newRow("window active") << true << true << true << false;
    QTest::newRow("turned off") << false << false << true << false;
    QTest::newRow("no notification service") << false << true << false << false;
}

void PendingOrdersTest::newPendingOrderIsNotified()
{
    QFETCH(bool, windowActive);
    QFETCH(bool, enabled);
    QFETCH(bool, serviceAvailable);
    QFETCH(bool, notified);

    OrdersFixture console;
    QVERIFY(console.start());
    Watch watch(console);
    watch.windowActive = windowActive;
    watch.notifier->isAvailable = serviceAvailable;
    watch.pending->setNotificationsEnabled(enabled);
    watch.pending->start();
    QVERIFY(joined(console));

    // Neither an order written as already taken nor a change of an existing one is new work.
    QVERIFY(console.insert("orders_velora", {OrdersFixture::order("taken", "processing", at(1))}));
    QVERIFY(console.insert("orders_velora", {OrdersFixture::order("old00001", "pending", at(2))}));
    QTRY_COMPARE_WITH_TIMEOUT(watch.pending->count(), 1, 10000);
    // A notice comes with its order's change, which may be handled after a reload started by an
    // earlier change has already counted the order.
    if (notified)
        QTRY_COMPARE_WITH_TIMEOUT(watch.notifier->shown.size(), 1, 10000);
    // Drops the notice for old00001, so the single notice expected at the end can come only from a
    // later write. The edit of its notes on the next line must not bring one.
    watch.notifier->shown.clear();
    QVERIFY(console.update("orders_velora", "old00001", {{"notes", "sin cebolla"}}));
    QVERIFY(console.insert("orders_velora", {OrdersFixture::order("abcd1234-new", "pending", at(3),
                                                                  {{"user_name", "Lucía Pérez"}})}));
    // The badge counts it whatever the notifications do.
    QTRY_COMPARE_WITH_TIMEOUT(watch.pending->count(), 2, 10000);

    if (!notified) {
        QVERIFY(watch.notifier->shown.isEmpty());
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(watch.notifier->shown.size(), 1, 10000);
    QCOMPARE(watch.notifier->shown[0].key, QStringLiteral("abcd1234-new"));
    QCOMPARE(watch.notifier->shown[0].summary, QStringLiteral("Nuevo pedido"));
    // Built from the order's own fields: "abcd1234" from the id in upper case, the customer's
    // name, and the fixture's total of 7.5 with two decimals.
    QCOMPARE(watch.notifier->shown[0].body, QStringLiteral("Pedido #ABCD1234 · Lucía Pérez · $ 7.50"));
}

void PendingOrdersTest::clickOpensTheOrdersDetail_data()
{
    QTest::addColumn<bool>("sectionOpen");
    QTest::newRow("orders section shown") << true;
    QTest::newRow("another section shown") << false;
}

void PendingOrdersTest::clickOpensTheOrdersDetail()
{
    QFETCH(bool, sectionOpen);
    OrdersFixture console;
    QVERIFY(console.start());
    // Older than the 50 the section lists: the detail is read on its own.
    QList<QJsonObject> rows{OrdersFixture::order("wanted-order", "pending", at(1))};
    // As many orders as the section lists, each a day newer than the wanted one, which therefore
    // falls just off the end of the list.
    for (int i = 0; i < OrdersDashboardScreenState::orderLimit; ++i)
        rows.append(OrdersFixture::order(QStringLiteral("later-%1").arg(i), "pending", at(2)));
    QVERIFY(console.insert("orders_velora", rows));
    Watch watch(console);
    HomeScreenState home;
    // The test does not call start() itself; the watcher has to be running once the home screen's
    // state exists.
    QVERIFY(watch.pending->started());

    std::unique_ptr<OrdersDashboardScreenState> screen;
    std::unique_ptr<QSignalSpy> requested;
    if (sectionOpen) {
        screen = console.openScreen();
        // Attached before the click, so a request answered straight away is still counted.
        requested = std::make_unique<QSignalSpy>(screen.get(), &OrdersDashboardScreenState::detailRequested);
    }
    watch.notifier->click("wanted-order");
    // No wait here: the click's signal has to switch the section before click() returns.
    QCOMPARE(home.selectedIndex(), HomeScreenState::ordersIndex());
    if (!sectionOpen) {
        // The shell's Loader makes the section now; it takes the request on opening.
        screen = std::make_unique<OrdersDashboardScreenState>();
        screen->setContext(console.context());
        requested = std::make_unique<QSignalSpy>(screen.get(), &OrdersDashboardScreenState::detailRequested);
        screen->open();
    }
    QTRY_COMPARE_WITH_TIMEOUT(requested->count(), 1, 10000);
    QVERIFY(screen->orderDetail());
    QCOMPARE(screen->orderDetail()->order().id(), QStringLiteral("wanted-order"));
    // The request is used up by the section that opened it. Left in place, it could open the same
    // detail again the next time the section is shown.
    QVERIFY(!watch.pending->hasRequestedOrder());
}

void PendingOrdersTest::turningNotificationsOffIsRemembered()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("admin.ini");
    OrdersFixture console;
    QVERIFY(console.start());
    // Points the settings at a temporary file that goes away with dir, so the test can read back
    // what was saved. Nothing has been saved there yet, and notifications are expected to be on by
    // default.
    console.app()->settings().path = path;
    PendingOrders *pending = console.app()->sections()->shared<PendingOrders>();
    QVERIFY(pending->notificationsEnabled());
    QSignalSpy changed(pending, &PendingOrders::notificationsEnabledChanged);

    pending->setNotificationsEnabled(false);
    QCOMPARE(changed.count(), 1);
    QVERIFY(!pending->notificationsEnabled());
    // Loaded again from disk instead of asked of the running watcher, which shows that the choice
    // was written at once and not just held in memory.
    QVERIFY(!AppSettings::load(path).value().orderNotifications);

    pending->setNotificationsEnabled(true);
    QVERIFY(AppSettings::load(path).value().orderNotifications);
}

// These tests work on state objects without making a window, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(PendingOrdersTest)
#include "pending_orders_test.moc"
