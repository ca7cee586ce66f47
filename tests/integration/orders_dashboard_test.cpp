/*
 * Drives the orders section against a server that init() starts anew for each test and cleanup()
 * takes down. A test writes rows and accounts on the server's side, opens the screen, acts on it
 * or lets another client write, and then compares the list shown, the messages in the fixture's
 * queue and the rows stored. Replies and change events arrive later through the event loop, so
 * results are waited for, and several checks that nothing happened come after fixture->barrier(),
 * once late replies have had their chance.
 */
#include "backend/realtime_client.h"
#include "common/palette.h"
#include "integration/orders_fixture.h"
#include "storage/table_store.h"
#include "support/finished_replies.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

// The orders section against velora-server: what it lists, how it follows other clients'
// changes, status changes, both assignments, the messengers it offers, and closing it early.
class OrdersDashboardTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void opensWithNewestOrdersAndAssignedMarks();
    void filterListsExactStatus();
    void followsChangesOfOtherClients();
    void statusUpdate();
    void statusUpdateFailure();
    void loadFailureKeepsList();
    void offersMessengersByTheRule();
    void assignToMessengerMovesOrderAndMarksIt();
    void assignToAllNotifiesEveryMessenger();
    void assignmentFailureReloadsNothing();
    void closedDuringRequests();

private:
    // These times decide the order of the lists, newest first. at(3) gives
    // 2024-05-03T10:00:00+00:00; day and hour are filled to two digits, as the ISO form needs.
    static QString at(int day, int hour = 10)
    {
        return QStringLiteral("2024-05-%1T%2:00:00+00:00")
            .arg(day, 2, 10, QChar('0'))
            .arg(hour, 2, 10, QChar('0'));
    }
    static QStringList ids(OrdersDashboardScreenState &screen)
    {
        QStringList list;
        for (int row = 0; row < screen.orders()->count(); ++row)
            list.append(screen.orders()->orderAt(row).id());
        return list;
    }
    // Waits until the list has settled and matches, order of rows included. Right after
    // chooseFilter() the screen is loading, so the old list is not taken for the answer. On an
    // idle screen an unchanged list passes at once, so after a change event the expected ids must
    // differ from those already shown.
    static bool waitForIds(OrdersDashboardScreenState &screen, const QStringList &expected)
    {
        return QTest::qWaitFor([&] { return !screen.loading() && ids(screen) == expected; }, 10000);
    }
    // An empty object stands for no such row. Tests rely on that to check that no delivery was
    // made, or to wait until one is.
    QJsonObject row(const QString &table, const QString &id)
    {
        for (const QJsonObject &row : fixture->rows(table)) {
            if (row.value("id").toString() == id)
                return row;
        }
        return {};
    }
    // Writes the account straight into the server's store, so it needs no session. The counter
    // keeps the phone numbers apart: the first is +573000000001. An empty name leaves the key out
    // of the metadata altogether, which gives the nameless messenger that the screen must handle.
    QString createMessenger(const QString &name, const QString &role, bool disabled)
    {
        vserver::AccountStore accounts(*fixture->server().server().context().db);
        vserver::NewAccount account;
        account.phone = QStringLiteral("+5730%1").arg(++m_phones, 8, 10, QChar('0'));
        account.password = QStringLiteral("secreto-1");
        account.userMetadata = QJsonObject{{"role", role}, {"is_disabled", disabled}};
        // As create_user keeps it: the role that counts, and the one the console shows.
        account.appMetadata = QJsonObject{{"role", role}};
        if (!name.isEmpty())
            account.userMetadata.insert("name", name);
        vserver::Account created;
        accounts.create(account, &created);
        return created.id;
    }

    std::unique_ptr<OrdersFixture> fixture;
    // Goes on counting from test to test, as Qt Test runs them all on one object; a number only
    // has to be unused.
    int m_phones = 0;
};

// When this QVERIFY fails, Qt Test does not run the test function, so the tests use the fixture
// without checking it.
void OrdersDashboardTest::init()
{
    fixture = std::make_unique<OrdersFixture>();
    QVERIFY(fixture->start());
}

void OrdersDashboardTest::cleanup()
{
    fixture.reset();
}

void OrdersDashboardTest::opensWithNewestOrdersAndAssignedMarks()
{
    // 51 orders, one per hour; 51 deliveries, the oldest of them for the newest order.
    QList<QJsonObject> orders, deliveries;
    // i = 50 is the newest order, day 3 at 02:00, and i = 0 the oldest, so a list of fifty has to
    // leave out order-00-aaaa and nothing else.
    for (int i = 0; i < 51; ++i) {
        const QString id = QStringLiteral("order-%1-aaaa").arg(i, 2, 10, QChar('0'));
        orders << OrdersFixture::order(id, "pending", at(1 + i / 24, i % 24));
    }
    // A delivery carries the id of its order, which is how the order gets its mark. This one is
    // dated day 1, behind fifty deliveries of day 10.
    deliveries << QJsonObject{{"id", "order-50-aaaa"}, {"status", "asignado"}, {"created_at", at(1, 0)}};
    for (int i = 0; i < 50; ++i) {
        deliveries << QJsonObject{{"id", QStringLiteral("other-%1").arg(i)},
                                  {"status", "entregado"},
                                  {"created_at", at(10, i % 24)}};
    }
    // Index 10 held other-9, dated the same hour. Replacing it keeps the count at 51 and puts a
    // delivery for order 49 among the newest fifty.
    deliveries[10] = QJsonObject{{"id", "order-49-aaaa"}, {"status", "en_camino"}, {"created_at", at(10, 9)}};
    QVERIFY(fixture->insert("orders_velora", orders));
    QVERIFY(fixture->insert("delivery_orders", deliveries));

    auto screen = fixture->openScreen();
    QCOMPARE(screen->orders()->count(), 50);
    QCOMPARE(screen->orders()->orderAt(0).id(), QStringLiteral("order-50-aaaa"));
    QCOMPARE(screen->orders()->orderAt(49).id(), QStringLiteral("order-01-aaaa"));
    // The newest order's delivery is not among the 50 newest deliveries; the next one's is.
    QVERIFY(QTest::qWaitFor([&] { return screen->orders()->isAssigned(1); }, 10000));
    // Means something only after the wait above: with row 1 marked the deliveries are in, so row 0
    // is not unmarked merely for want of a reply.
    QVERIFY(!screen->orders()->isAssigned(0));
    QVERIFY(fixture->snacks->texts().isEmpty());
    QVERIFY(screen->filterHintShown());
    QCOMPARE(screen->filterText(), QStringLiteral("Filtrar por estado"));
}

void OrdersDashboardTest::filterListsExactStatus()
{
    // The second order has its status with a capital letter: it is listed without a filter, but
    // the filter for pending must leave it out.
    QVERIFY(fixture->insert("orders_velora", {OrdersFixture::order("p1-aaaaaaaa", "pending", at(5)),
                                              OrdersFixture::order("P2-aaaaaaaa", "Pending", at(4)),
                                              OrdersFixture::order("d1-aaaaaaaa", "delivered", at(3)),
                                              OrdersFixture::order("p3-aaaaaaaa", "pending", at(2))}));
    auto screen = fixture->openScreen();
    QCOMPARE(ids(*screen), (QStringList{"p1-aaaaaaaa", "P2-aaaaaaaa", "d1-aaaaaaaa", "p3-aaaaaaaa"}));

    screen->chooseFilter(1);
    QCOMPARE(screen->statusFilter(), QStringLiteral("pending"));
    QCOMPARE(screen->filterText(), QStringLiteral("Pendientes"));
    QVERIFY(screen->loading());
    QVERIFY(waitForIds(*screen, {"p1-aaaaaaaa", "p3-aaaaaaaa"}));

    screen->chooseFilter(3);
    QCOMPARE(screen->filterText(), QStringLiteral("Entregados"));
    QVERIFY(waitForIds(*screen, {"d1-aaaaaaaa"}));

    screen->chooseFilter(4); // "Cancelados": none
    QVERIFY(waitForIds(*screen, {}));

    screen->chooseFilter(0);
    QVERIFY(screen->filterHintShown());
    QCOMPARE(screen->filterText(), QStringLiteral("Filtrar por estado"));
    QVERIFY(waitForIds(*screen, {"p1-aaaaaaaa", "P2-aaaaaaaa", "d1-aaaaaaaa", "p3-aaaaaaaa"}));
}

void OrdersDashboardTest::followsChangesOfOtherClients()
{
    QVERIFY(fixture->insert("orders_velora", {OrdersFixture::order("d1-aaaaaaaa", "delivered", at(3)),
                                              OrdersFixture::order("p1-aaaaaaaa", "pending", at(2))}));
    auto screen = fixture->openScreen();
    screen->chooseFilter(3);
    QVERIFY(waitForIds(*screen, {"d1-aaaaaaaa"}));
    // Both feeds joined before the other client writes.
    QVERIFY(OrdersFixture::waitForFeeds({&screen->ordersLiveTable(), &screen->deliveriesLiveTable()}));

    // A change to an order outside the filter reloads the list, with the filter and spinner.
    QSignalSpy loading(screen.get(), &OrdersDashboardScreenState::loadingChanged);
    // The order is not on the filtered list when it changes, so the screen cannot find it among
    // its rows and has to read again. Being a day older than the delivered one, it then comes
    // second.
    QVERIFY(fixture->update("orders_velora", "p1-aaaaaaaa", {{"status", "delivered"}}));
    QVERIFY(waitForIds(*screen, {"d1-aaaaaaaa", "p1-aaaaaaaa"}));
    // One signal for the spinner going on and one for it going off; further reloads do no harm.
    QVERIFY(loading.size() >= 2);

    // A new delivery marks its order without a refresh.
    QVERIFY(!screen->orders()->isAssigned(0));
    QVERIFY(fixture->insert("delivery_orders",
                            {{{"id", "d1-aaaaaaaa"}, {"status", "entregado"}, {"created_at", at(4)}}}));
    QVERIFY(QTest::qWaitFor([&] { return screen->orders()->isAssigned(0); }, 10000));
    QVERIFY(fixture->snacks->texts().isEmpty());
}

void OrdersDashboardTest::statusUpdate()
{
    QVERIFY(fixture->insert("orders_velora", {OrdersFixture::order("p1-aaaaaaaa", "processing", at(2))}));
    auto screen = fixture->openScreen();
    screen->updateOrderStatus("p1-aaaaaaaa", "delivered");

    QVERIFY(fixture->snacks->waitFor(1));
    QCOMPARE(fixture->snacks->texts(), QStringList{"Estado actualizado a: delivered"});
    QCOMPARE(fixture->snacks->messages().at(0).background, QColor::fromRgba(palette::green));
    const QJsonObject stored = row("orders_velora", "p1-aaaaaaaa");
    QCOMPARE(stored.value("status").toString(), QStringLiteral("delivered"));
    QVERIFY(!stored.value("updated_at").toString().isEmpty());
    // The stored row was checked above; this waits for the screen's own list to catch up. Testing
    // loading() as well keeps the check off a list that is still being read.
    QVERIFY(QTest::qWaitFor(
        [&] {
            return !screen->loading() && screen->orders()->orderAt(0).status() == QLatin1String("delivered");
        },
        10000));
}

void OrdersDashboardTest::statusUpdateFailure()
{
    QVERIFY(fixture->insert("orders_velora", {OrdersFixture::order("p1-aaaaaaaa", "processing", at(2))}));
    auto screen = fixture->openScreen();
    // Signed out, the console writes with the public key only, which may not change orders.
    std::optional<bool> signedOut;
    // The optional stays empty until the callback runs, so one variable tells both that the reply
    // is in and how it went.
    fixture->client()->signOut(screen.get(), [&](const Result<void> &r) { signedOut = r.ok(); });
    QVERIFY(QTest::qWaitFor([&] { return signedOut.has_value(); }, 10000));

    QSignalSpy loading(screen.get(), &OrdersDashboardScreenState::loadingChanged);
    screen->updateOrderStatus("p1-aaaaaaaa", "delivered");
    QVERIFY(fixture->snacks->waitFor(1));
    QVERIFY2(fixture->snacks->texts().at(0).startsWith("Error: "),
             qPrintable(fixture->snacks->texts().at(0)));
    QCOMPARE(fixture->snacks->messages().at(0).background, QColor::fromRgba(palette::red));
    QCOMPARE(row("orders_velora", "p1-aaaaaaaa").value("status").toString(), QStringLiteral("processing"));
    // A reload could still be on its way when the message appears, so the spy is read only after
    // the barrier.
    QVERIFY(fixture->barrier());
    QCOMPARE(loading.size(), 0); // no reload
}

void OrdersDashboardTest::loadFailureKeepsList()
{
    QVERIFY(fixture->insert("orders_velora", {OrdersFixture::order("p1-aaaaaaaa", "pending", at(2))}));
    auto screen = fixture->openScreen();
    QCOMPARE(screen->orders()->count(), 1);

    fixture->server().stop();
    // Has to be announced before refresh() causes the message. Qt Test fails the test if an
    // announced message never comes, so this also proves that the deliveries' failure is logged.
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^Error loading deliveries: .+"));
    // Must exist before refresh(): a reply that fails quickly would otherwise go uncounted, and
    // the wait for two would run out.
    FinishedReplies replies(fixture->client()->network());
    screen->refresh();
    QVERIFY(fixture->snacks->waitFor(1));
    QVERIFY2(fixture->snacks->texts().at(0).startsWith("Error: "),
             qPrintable(fixture->snacks->texts().at(0)));
    QVERIFY(!screen->loading());
    QCOMPARE(ids(*screen), QStringList{"p1-aaaaaaaa"});
    // The orders' reply and the deliveries' are in.
    QVERIFY(replies.waitFor(2));
    QCOMPARE(fixture->snacks->texts().size(), 1); // the deliveries' failure is only logged
}

void OrdersDashboardTest::offersMessengersByTheRule()
{
    // Of these five accounts two qualify: the role must read exactly Mensajero and the account
    // must not be disabled. A missing name is no obstacle. The other three each fail on one point:
    // disabled, role in lower case, another role.
    const QString carlos = createMessenger("Carlos Gómez", "Mensajero", false);
    createMessenger("Diana Torres", "Mensajero", true);
    const QString nameless = createMessenger({}, "Mensajero", false);
    createMessenger("Santiago Ramírez", "mensajero", false);
    createMessenger("Laura Méndez", "Vendedor", false);
    QVERIFY(fixture->insert("orders_velora", {OrdersFixture::order("p1-aaaaaaaa", "pending", at(2))}));

    auto screen = fixture->openScreen();
    QVERIFY(QTest::qWaitFor([&] { return screen->messengers().size() == 2; }, 10000));
    QCOMPARE(screen->messengers().at(0).id(), carlos);
    QCOMPARE(screen->messengers().at(1).id(), nameless);

    screen->showOrderDetail(0);
    QVERIFY(screen->orderDetail());
    // The dialog calls the nameless messenger Sin nombre, whereas the message after an assignment
    // says Mensajero; the two texts are separate and both are tested.
    QCOMPARE(screen->orderDetail()->messengerNames(), (QStringList{"Carlos Gómez", "Sin nombre"}));

    // Refresh and change events leave the messengers as loaded on opening.
    createMessenger("Camila Vargas", "Mensajero", false);
    screen->refresh();
    QVERIFY(QTest::qWaitFor([&] { return !screen->loading(); }, 10000));
    QVERIFY(fixture->barrier());
    // The account added last meets the rule, so another read of the messengers would make three.
    // The barrier lets such a reply come in before the count.
    QCOMPARE(screen->messengers().size(), 2);
}

void OrdersDashboardTest::assignToMessengerMovesOrderAndMarksIt()
{
    const QString carlos = createMessenger("Carlos Gómez", "Mensajero", false);
    const QString nameless = createMessenger({}, "Mensajero", false);
    // With user_phone null, the delivery has to take its customer_phone from remitter, here +57
    // 311.
    QVERIFY(fixture->insert(
        "orders_velora", {OrdersFixture::order("p1-aaaaaaaa", "pending", at(3),
                                               {{"user_phone", QJsonValue::Null}, {"remitter", "+57 311"}}),
                          OrdersFixture::order("p2-aaaaaaaa", "pending", at(2))}));
    auto screen = fixture->openScreen();
    QVERIFY(QTest::qWaitFor([&] { return screen->messengers().size() == 2; }, 10000));
    QVERIFY(OrdersFixture::waitForFeeds({&screen->ordersLiveTable(), &screen->deliveriesLiveTable()}));

    screen->showOrderDetail(0);
    OrderDetailDialogState *dialog = screen->orderDetail();
    // The spy must be in place before the assignment, because finished is emitted within the call:
    // the dialog ends without waiting for the server.
    QSignalSpy finished(dialog, &OrderDetailDialogState::finished);
    dialog->chooseMessenger(0);
    dialog->assignToChosenMessenger();
    QCOMPARE(finished.size(), 1);

    // An assignment also moves the order to processing. That step reports itself with the ordinary
    // status message, which comes before the one about the assignment.
    QVERIFY(fixture->snacks->waitFor(2));
    QCOMPARE(fixture->snacks->texts(),
             (QStringList{"Estado actualizado a: processing", "✅ Pedido asignado a Carlos Gómez"}));
    const QJsonObject delivery = row("delivery_orders", "p1-aaaaaaaa");
    QCOMPARE(delivery.value("messenger_id").toString(), carlos);
    QCOMPARE(delivery.value("customer_name").toString(), QStringLiteral("Cliente p1-a"));
    QCOMPARE(delivery.value("customer_phone").toString(), QStringLiteral("+57 311"));
    QCOMPARE(delivery.value("delivery_address").toString(), QStringLiteral("Calle 1 # 2-3"));
    QCOMPARE(row("orders_velora", "p1-aaaaaaaa").value("status").toString(), QStringLiteral("processing"));
    // Mark and status come from two tables and may reach the screen at different times, so both
    // are awaited together, on a list that is not loading.
    QVERIFY(QTest::qWaitFor(
        [&] {
            return !screen->loading() && screen->orders()->isAssigned(0) &&
                   screen->orders()->orderAt(0).status() == QLatin1String("processing");
        },
        10000));

    // A messenger without a name is reported as "Mensajero".
    fixture->snacks->clear();
    // Goes to the screen directly, past the dialog. Row 1 is the order dated a day earlier. The
    // queue was just cleared, so two messages are expected again and the assignment's is the
    // second.
    screen->assignToSpecificMessenger(screen->orders()->orderAt(1), nameless);
    QVERIFY(fixture->snacks->waitFor(2));
    QCOMPARE(fixture->snacks->texts().at(1), QStringLiteral("✅ Pedido asignado a Mensajero"));
}

void OrdersDashboardTest::assignToAllNotifiesEveryMessenger()
{
    createMessenger("Carlos Gómez", "Mensajero", false);
    createMessenger("María López", "Mensajero", false);
    QVERIFY(fixture->insert("orders_velora", {OrdersFixture::order("p1-aaaaaaaa", "pending", at(3))}));
    auto screen = fixture->openScreen();

    screen->showOrderDetail(0);
    screen->orderDetail()->assignToAll();
    QVERIFY(fixture->snacks->waitFor(1));
    QCOMPARE(fixture->snacks->texts(), QStringList{"✅ Notificación enviada a todos los mensajeros"});
    QCOMPARE(fixture->snacks->messages().at(0).background, QColor::fromRgba(palette::green));
    // Each comparison adds 0 or 1, so this counts the notifications that carry the order: one for
    // each of the two messengers.
    int offers = 0;
    for (const QJsonObject &notification : fixture->rows("notifications"))
        offers += notification.value("order_id").toString() == QLatin1String("p1-aaaaaaaa");
    QCOMPARE(offers, 2);
    // Telling all the messengers is an offer, not an assignment: no delivery is made, the order
    // stays pending, and no status message joined the single one above.
    QVERIFY(row("delivery_orders", "p1-aaaaaaaa").isEmpty());
    QCOMPARE(row("orders_velora", "p1-aaaaaaaa").value("status").toString(), QStringLiteral("pending"));
}

void OrdersDashboardTest::assignmentFailureReloadsNothing()
{
    auto screen = fixture->openScreen();
    // Set up after the opening read, so it counts only loading that follows the failed
    // assignments.
    QSignalSpy loading(screen.get(), &OrdersDashboardScreenState::loadingChanged);
    // No such order: the backend refuses with its "error".
    screen->assignToAll(OrderRecord(QJsonObject{{"id", "missing-order"}}));
    QVERIFY(fixture->snacks->waitFor(1));
    QCOMPARE(fixture->snacks->texts(), QStringList{"❌ Error: Exception: Pedido no encontrado"});
    QCOMPARE(fixture->snacks->messages().at(0).background, QColor::fromRgba(palette::red));
    QCOMPARE(loading.size(), 0);

    // Signed out: nothing is sent.
    std::optional<bool> signedOut;
    fixture->client()->signOut(screen.get(), [&](const Result<void> &r) { signedOut = r.ok(); });
    QVERIFY(QTest::qWaitFor([&] { return signedOut.has_value(); }, 10000));
    // Neither the order nor m1 exists, yet the message is about the session: that check comes
    // before either id matters.
    screen->assignToSpecificMessenger(OrderRecord(QJsonObject{{"id", "missing-order"}}), "m1");
    QVERIFY(fixture->snacks->waitFor(2));
    QCOMPARE(fixture->snacks->texts().at(1), QStringLiteral("❌ Error: Exception: Sesión no iniciada"));
    QCOMPARE(loading.size(), 0);
}

void OrdersDashboardTest::closedDuringRequests()
{
    createMessenger("Carlos Gómez", "Mensajero", false);
    QVERIFY(fixture->insert("orders_velora", {OrdersFixture::order("p1-aaaaaaaa", "pending", at(3))}));
    auto screen = fixture->openScreen();
    QVERIFY(QTest::qWaitFor([&] { return screen->messengers().size() == 1; }, 10000));
    // Copied while the screen still exists, as its list of messengers goes with it.
    const QString carlos = screen->messengers().at(0).id();

    // Everything started, then the section closes before any reply.
    screen->refresh();
    // The assignment on the next line has to win over this change: the order must end as
    // processing, not cancelled.
    screen->updateOrderStatus("p1-aaaaaaaa", "cancelled");
    screen->assignToSpecificMessenger(screen->orders()->orderAt(0), carlos);
    screen.reset();
    // Checked without a wait, so destroying the screen must give up its channels on the spot.
    QCOMPARE(RealtimeClient::of(*fixture->client()).channels().size(), 0);

    // The assignment still moves the order to "processing"; nothing is shown.
    QVERIFY(QTest::qWaitFor([&] { return !row("delivery_orders", "p1-aaaaaaaa").isEmpty(); }, 10000));
    // The order may still read pending or cancelled for a while, so the final value is awaited. It
    // can only come if the assignment's second step runs on without the screen that started it.
    QVERIFY(QTest::qWaitFor(
        [&] {
            return row("orders_velora", "p1-aaaaaaaa").value("status").toString() ==
                   QLatin1String("processing");
        },
        10000));
    // The last status update's reply is in, and every earlier one.
    QVERIFY(fixture->barrier());
    // Later writes by others reach no listener: the feed took in whatever came before its socket
    // closed.
    QVERIFY(fixture->insert("orders_velora", {OrdersFixture::order("p2-aaaaaaaa", "pending", at(4))}));
    QTRY_COMPARE(fixture->feed().connectionState(), RealtimeClient::ConnectionState::Disconnected);
    // With the section open, the cancellation, the move to processing and the assignment would
    // have left a message each. After closing, none of the three may appear.
    QVERIFY(fixture->snacks->texts().isEmpty());
}

// The class is defined in a source file, so its moc output has to be included below; without it
// the symbols that Q_OBJECT declares would be undefined.
QTEST_MAIN(OrdersDashboardTest)
#include "orders_dashboard_test.moc"
