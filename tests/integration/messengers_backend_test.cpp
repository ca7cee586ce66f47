/*
 * Runs the messenger status list and the notification form against a server started for each test.
 * start() brings up a relay, then the fixture, and joins the two: the console's function calls
 * pass through the relay, which records them for comparison, while the tests write and read rows
 * and accounts through the fixture. Screen calls return before their replies arrive, so a test
 * starts an action, waits for loading or sending to turn false, and then looks at messages, form
 * and rows. cleanup() takes both down again.
 */
#include "common/palette.h"
#include "messengers/messenger_status_screen.h"
#include "messengers/send_notifications_screen.h"
#include "support/console_fixture.h"
#include "support/fake_server.h"

#include <QSignalSpy>
#include <QTest>

// The two messenger sections against velora-server: the status list arrives whole through the
// row cap, newest report first; a notification reaches the server with the body the console
// means and is stored once per addressed messenger; refusals end in the section's messages.
// The functions are reached through a recording relay, so the test sees the bytes the server got.
class MessengersBackendTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this after each test and each data row, also when a QVERIFY returned early.
    // There is no init() beside it: a test calls start() itself, as session and row cap differ
    // between tests.
    void cleanup();

    void statusListThroughRowCap();
    void notificationBodyAndRows_data();
    void notificationBodyAndRows();
    void notificationToNobodyKeepsForm();
    void messengersWithoutSession();

private:
    bool start(bool signIn = true, int maxRows = 1000);
    QString account(const QString &phone, const QJsonObject &metadata);
    std::unique_ptr<SendNotificationsScreenState> openNotifications();
    QList<QJsonObject> notifications() { return fixture->rows(QStringLiteral("notifications")); }

    std::unique_ptr<ConsoleFixture> fixture;
    std::unique_ptr<FakeServer> relay;
    // Ids of the two active messengers. A data row's index is used both here and on the form, so
    // the order must stay that of the loaded list.
    QStringList activeMessengers;
};

bool MessengersBackendTest::start(bool signIn, int maxRows)
{
    // The relay must listen before the fixture starts, since its address goes into
    // functionsBaseUrl, and it is pointed at the server only afterwards, when the server's own
    // address can be read. No screen exists before forwardTo(), so no call comes too early.
    relay = std::make_unique<FakeServer>();
    if (!relay->listen())
        return false;
    fixture = std::make_unique<ConsoleFixture>();
    fixture->functionsBaseUrl = QUrl(relay->httpUrl().toString() + QStringLiteral("/functions/v1"));
    if (!fixture->start([maxRows](vserver::ServerConfig &config) { config.maxRows = maxRows; }, signIn))
        return false;
    relay->forwardTo(QUrl(fixture->server().baseUrl()));
    activeMessengers = {
        account("300-100-0001", {{"name", "Ana"}, {"role", "Mensajero"}}),
        account("300-100-0002", {{"name", "Beto"}, {"role", "Mensajero"}, {"is_disabled", false}})};
    // Three accounts that must not be offered or addressed: one is disabled, one has the role in
    // lower case, one has another role. The first active account has no is_disabled key at all, so
    // a missing flag counts as enabled.
    account("300-100-0003", {{"name", "Off"}, {"role", "Mensajero"}, {"is_disabled", true}});
    account("300-100-0004", {{"name", "Low"}, {"role", "mensajero"}});
    account("300-100-0005", {{"name", "Vera"}, {"role", "Vendedor"}});
    return true;
}

QString MessengersBackendTest::account(const QString &phone, const QJsonObject &metadata)
{
    vserver::NewAccount input;
    input.phone = phone;
    input.password = QStringLiteral("secreto-mensajero");
    input.userMetadata = metadata;
    // As create_user keeps it: the role that counts, and the one the console shows.
    input.appMetadata = QJsonObject{{"role", metadata.value("role")}};
    vserver::Account created;
    if (!vserver::AccountStore(*fixture->server().server().context().db).create(input, &created).ok())
        qWarning("account %s not created", qPrintable(phone));
    return created.id;
}

std::unique_ptr<SendNotificationsScreenState> MessengersBackendTest::openNotifications()
{
    // No QML engine builds the screen here, so the context is set and componentComplete() called
    // by hand. On a timeout the screen is returned all the same, and the warning explains the
    // checks that then fail.
    auto screen = std::make_unique<SendNotificationsScreenState>();
    screen->setContext(fixture->context());
    screen->componentComplete();
    if (!QTest::qWaitFor([&] { return !screen->loadingMessengers(); }, 15000))
        qWarning("the messengers did not load");
    return screen;
}

void MessengersBackendTest::cleanup()
{
    // The console goes before the relay, so its functions address has a listener for as long as it
    // exists. Either pointer may be null after a failed start(), which reset() accepts.
    fixture.reset();
    relay.reset();
}

void MessengersBackendTest::statusListThroughRowCap()
{
    // With at most five rows to a reply, twelve reports take at least three reads: five, five and
    // two. A list that stopped after the first would show 5.
    QVERIFY(start(true, 5));
    // Twelve reports, more than twice the cap, two of them never seen; written out of order.
    QList<QJsonObject> reports;
    QStringList expected;
    for (int i = 0; i < 10; ++i) {
        // 7 and 10 share no factor, so no day repeats: i = 0, 1, 2, 3 gives 1, 8, 5, 2. Rows left
        // in the order of insertion would fail the date check below.
        const int day = (i * 7) % 10 + 1; // every day of 1..10 once
        reports << QJsonObject{
            {"messenger_id", activeMessengers.at(i % 2)},
            {"status", i % 3 == 0 ? "ocupado" : "disponible"},
            {"last_seen", QStringLiteral("2024-05-%1T10:00:00+00:00").arg(day, 2, 10, QChar('0'))},
            {"completed_today", i},
            {"total_deliveries", 100 + i},
            {"rating", 4.5},
            {"total_distance", 10.25}};
    }
    // Without last_seen these two have to sort behind the dated reports, and they must be listed
    // although their ids belong to no account made here.
    reports << QJsonObject{{"messenger_id", "x"}, {"status", "en_descanso"}}
            << QJsonObject{{"messenger_id", "y"}, {"status", "fuera_de_linea"}};
    QVERIFY(fixture->insert(QStringLiteral("messenger_status_history"), reports));

    MessengerStatusScreenState screen;
    screen.setContext(fixture->context());
    // The screen counts as loading even before open(), so the wait below cannot pass on an idle
    // screen with an empty list.
    QVERIFY(screen.loading());
    screen.open();
    QVERIFY(QTest::qWaitFor([&] { return !screen.loading(); }, 15000));
    QCOMPARE(screen.reports()->count(), 12);
    // Seen from a year later, each report reads as its date: newest first, the unseen last.
    const qint64 yearLater = QDateTime(QDate(2025, 5, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch() * 1000;
    QStringList seen;
    for (int i = 0; i < 12; ++i)
        seen << screen.reports()->reportAt(i).lastSeenText(yearLater);
    QCOMPARE(seen, (QStringList{"10/5/2024", "9/5/2024", "8/5/2024", "7/5/2024", "6/5/2024", "5/5/2024",
                                "4/5/2024", "3/5/2024", "2/5/2024", "1/5/2024", "N/A", "N/A"}));
    // The newest report, day 10, is i = 7. Its distance of 10.25 lies exactly between two tenths
    // and has to round up to 10.3, not to the even 10.2.
    const MessengerStatusRecord newest(screen.reports()->rowAt(0));
    QCOMPARE(newest.ratingText(), QStringLiteral("4.5"));
    QCOMPARE(newest.distanceText(), QStringLiteral("10.3 km"));

    // The chips work on what was read; no new read.
    screen.chooseFilter(QStringLiteral("ocupado"));
    QVERIFY(!screen.loading());
    // i = 0, 3, 6 and 9 were given this status.
    QCOMPARE(screen.reports()->count(), 4);
    // A new choice replaces the one before; narrowing the four rows further would leave none.
    screen.chooseFilter(QStringLiteral("fuera_de_linea"));
    QCOMPARE(screen.reports()->count(), 1);
    QVERIFY(fixture->snacks->texts().isEmpty());
}

void MessengersBackendTest::notificationBodyAndRows_data()
{
    // Each row below runs notificationBodyAndRows() once, with a new server and new accounts. The
    // body is kept as text because the order of its keys is compared too, and a QJsonObject would
    // sort them.
    QTest::addColumn<int>("messenger"); // -1: all
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("orderText");
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("priority");
    QTest::addColumn<QByteArray>("body"); // {messenger} stands for the chosen id
    QTest::addColumn<QString>("snack");

    QTest::newRow("all, no order")
        << -1 << "  Reunión a las 5  "
        << ""
        << "info" << 1
        << QByteArray(
               R"({"messenger_id":null,"message":"Reunión a las 5","order_id":null,"type":"info","priority":1})")
        << "✅ Notificación enviada a todos los mensajeros";
    // Only an empty order text becomes null. Three blanks go out unchanged, unlike the blanks
    // around the message in the row above, which are cut.
    QTest::newRow("all, order of blanks")
        << -1 << "Lluvia fuerte"
        << "   "
        << "warning" << 3
        << QByteArray(
               R"({"messenger_id":null,"message":"Lluvia fuerte","order_id":"   ","type":"warning","priority":3})")
        << "✅ Notificación enviada a todos los mensajeros";
    QTest::newRow("one, with order")
        << 1 << "Recoge el pedido"
        << "ORDER-12345"
        << "order_assigned" << 2
        << QByteArray(
               R"({"messenger_id":"{messenger}","message":"Recoge el pedido","order_id":"ORDER-12345",)"
               R"("type":"order_assigned","priority":2})")
        << "✅ Notificación enviada al mensajero";
}

void MessengersBackendTest::notificationBodyAndRows()
{
    QFETCH(int, messenger);
    QFETCH(QString, message);
    QFETCH(QString, orderText);
    QFETCH(QString, type);
    QFETCH(int, priority);
    QFETCH(QByteArray, body);
    QFETCH(QString, snack);

    QVERIFY(start());
    auto screen = openNotifications();
    // The active messengers, in the reply's order.
    QCOMPARE(screen->messengerNames(), (QStringList{"Ana", "Beto"}));

    if (messenger >= 0) {
        screen->chooseRecipient(QStringLiteral("especifico"));
        screen->chooseMessenger(messenger);
        // Ids exist only once start() has made the accounts, so the data row holds a placeholder
        // that is filled in here.
        body.replace("{messenger}", activeMessengers.at(messenger).toUtf8());
    }
    screen->setMessage(message);
    screen->setOrderText(orderText);
    screen->chooseType(type);
    screen->choosePriority(priority);
    screen->sendNotification();
    // This has to be true as soon as the call returns, or the wait after it would end before any
    // reply.
    QVERIFY(screen->sending());
    QVERIFY(QTest::qWaitFor([&] { return !screen->sending(); }, 15000));

    const FakeServer::Request sent = relay->requests().last();
    QCOMPARE(sent.method, QByteArray("POST"));
    QCOMPARE(sent.path, QStringLiteral("/functions/v1/send_notification"));
    QCOMPARE(sent.body, body);
    QCOMPARE(sent.header("Content-Type"), QByteArray("application/json; charset=utf-8"));
    QVERIFY(fixture->snacks->waitFor(1));
    QCOMPARE(fixture->snacks->texts(), QStringList{snack});

    // One row per addressed messenger.
    QStringList addressed;
    for (const QJsonObject &row : notifications()) {
        addressed << row.value("messenger_id").toString();
        QCOMPARE(row.value("message").toString(), message.trimmed());
        QCOMPARE(row.value("type").toString(), type);
        QCOMPARE(row.value("priority").toInt(), priority);
    }
    // The order of the rows is not part of the check, so both lists are sorted. Comparing them
    // whole also catches a messenger notified twice, or an extra one such as the disabled account.
    addressed.sort();
    QStringList expected = messenger >= 0 ? QStringList{activeMessengers.at(messenger)} : activeMessengers;
    expected.sort();
    QCOMPARE(addressed, expected);

    // The form starts afresh for the same kind of recipient.
    QCOMPARE(screen->recipient(), messenger >= 0 ? QStringLiteral("especifico") : QStringLiteral("todos"));
    QCOMPARE(screen->chosenMessengerIndex(), -1);
    QVERIFY(screen->message().isEmpty() && screen->orderText().isEmpty());
    QCOMPARE(screen->type(), QStringLiteral("info"));
    QCOMPARE(screen->priority(), 1);
}

void MessengersBackendTest::notificationToNobodyKeepsForm()
{
    QVERIFY(start());
    // The disabled account and the two with other roles remain, so the empty list below comes from
    // the rule for messengers, not from a server without accounts.
    for (const QString &id : std::as_const(activeMessengers))
        vserver::AccountStore(*fixture->server().server().context().db).remove(id);
    auto screen = openNotifications();
    QVERIFY(screen->messengerNames().isEmpty());

    // Nobody to choose: sending to one messenger is refused by the form.
    screen->chooseRecipient(QStringLiteral("especifico"));
    screen->setMessage(QStringLiteral("Hola a todos"));
    screen->sendNotification();
    QVERIFY(!screen->sending());
    QCOMPARE(screen->messengerError(), QStringLiteral("Selecciona un mensajero"));
    // Counted once the screen has loaded, so the send to all must add exactly one request, with no
    // second try.
    const qsizetype before = relay->requests().size();

    // To all: the server refuses, and nothing typed is lost.
    screen->chooseRecipient(QStringLiteral("todos"));
    screen->setOrderText(QStringLiteral("A-1"));
    screen->chooseType(QStringLiteral("alert"));
    screen->choosePriority(2);
    screen->sendNotification();
    QVERIFY(QTest::qWaitFor([&] { return !screen->sending(); }, 15000));
    QCOMPARE(relay->requests().size(), before + 1);
    QVERIFY(fixture->snacks->waitFor(1));
    QCOMPARE(fixture->snacks->messages().last().text,
             QStringLiteral("❌ Error: Exception: No hay mensajeros activos para notificar"));
    QCOMPARE(fixture->snacks->messages().last().background, QColor::fromRgba(palette::red));
    QVERIFY(notifications().isEmpty());
    QCOMPARE(screen->message(), QStringLiteral("Hola a todos"));
    QCOMPARE(screen->orderText(), QStringLiteral("A-1"));
    QCOMPARE(screen->type(), QStringLiteral("alert"));
    QCOMPARE(screen->priority(), 2);
    QVERIFY(screen->messengerError().isEmpty());
}

void MessengersBackendTest::messengersWithoutSession()
{
    // The messengers exist here as well, since start() writes them straight into the store; the
    // list stays empty for lack of a session.
    QVERIFY(start(false));
    auto screen = openNotifications();
    QVERIFY(fixture->snacks->waitFor(1));
    QCOMPARE(fixture->snacks->texts(),
             QStringList{QStringLiteral("❌ Error al obtener mensajeros: Exception: Sesión no iniciada")});
    // Unlike a failed send, a failed read of the messengers is not shown in red: the background is
    // unset or the default.
    QVERIFY(!fixture->snacks->messages().first().background.isValid() ||
            fixture->snacks->messages().first().background == SnackQueue::defaultBackground());
    QVERIFY(screen->messengerNames().isEmpty());
    // Nothing reached the relay, so the message comes from the console's own check and not from a
    // refusal by the server.
    QVERIFY(relay->requests().isEmpty());

    // Sending without a session says so and sends nothing.
    screen->setMessage(QStringLiteral("Hola a todos"));
    screen->sendNotification();
    QVERIFY(QTest::qWaitFor([&] { return !screen->sending(); }, 15000));
    QVERIFY(fixture->snacks->waitFor(2));
    QCOMPARE(fixture->snacks->texts().last(), QStringLiteral("❌ Error: Exception: Sesión no iniciada"));
    QVERIFY(relay->requests().isEmpty());
    QCOMPARE(screen->message(), QStringLiteral("Hola a todos"));
}

QTEST_MAIN(MessengersBackendTest)
#include "messengers_backend_test.moc"
