/*
 * Runs the delivery tracking section against a scripted HTTP server. init() builds the server, the
 * Supabase client, the app and a recorder of its snack messages, and cleanup() takes them down the
 * other way round. A test sets `route` to decide what the next reads get, then drives a screen
 * state and waits on the event loop until the reply has been handled. What it checks is what the
 * screen then holds (ids, counts, loading flag), the messages shown and the reads the server
 * recorded.
 */
#include "app/app_settings.h"
#include "app/my_app.h"
#include "app/supabase_service.h"
#include "backend/session_store.h"
#include "backend/supabase_client.h"
#include "common/palette.h"
#include "deliveries/delivery_tracking_screen.h"
#include "integration/orders_fixture.h"
#include "support/fake_server.h"
#include "support/test_settings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <functional>

// The delivery tracking section against a scripted backend: the exact reads it sends, replies
// out of order, a failed load, and replies that arrive after the section closed.
class DeliveriesFaultsTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void readsEveryColumnNewestFirst();
    void latestChipWins_data();
    void latestChipWins();
    void failedLoadKeepsList();
    void backendThatDoesNotMoveOnFailsTheLoad();
    void replyAfterCloseIsDropped_data();
    void replyAfterCloseIsDropped();

private:
    using Route = std::function<FakeServer::Reply(const FakeServer::Request &)>;

    // All the rows share one status, so the screen's count for that status equals the number of
    // ids. A delay above zero holds the reply back, which lets a test act while the read is still
    // out.
    static FakeServer::Reply rows(const QStringList &ids, const QString &status, int delayMs = 0)
    {
        QJsonArray array;
        for (const QString &id : ids)
            array.append(QJsonObject{{"id", id}, {"status", status}});
        FakeServer::Reply reply;
        reply.body = QJsonDocument(array).toJson(QJsonDocument::Compact);
        // The stated total lets a load end after one page. backendThatDoesNotMoveOnFailsTheLoad
        // replaces these headers to take the total away.
        reply.headers = {{"Content-Type", "application/json"}, {"Content-Range", contentRange(array.size())}};
        reply.delayMs = delayMs;
        return reply;
    }
    // What PostgREST says of a whole list asked for with a count.
    static QByteArray contentRange(qsizetype rows)
    {
        // An empty list has no first and last row to name, hence the star. Three rows give
        // "0-2/3", since the range counts from zero and includes its end.
        return rows == 0 ? QByteArray("*/0")
                         : QByteArray("0-%1/%2")
                               .replace("%1", QByteArray::number(rows - 1))
                               .replace("%2", QByteArray::number(rows));
    }
    // An error in PostgREST's shape. failedLoadKeepsList looks for this message text in the snack,
    // so the two must change together.
    static FakeServer::Reply failure(int delayMs = 0)
    {
        FakeServer::Reply reply;
        reply.status = 500;
        reply.body = R"({"code":"XX000","details":null,"hint":null,"message":"disco lleno"})";
        reply.headers = {{"Content-Type", "application/json"}};
        reply.delayMs = delayMs;
        return reply;
    }
    // Filtered by path, because the server also records requests the handler turns away with a
    // 404. The order is that of the server's record, so at(0) is the first read.
    QList<FakeServer::Request> reads() const
    {
        QList<FakeServer::Request> found;
        for (const FakeServer::Request &request : fake->requests()) {
            if (request.path == "/rest/v1/delivery_orders")
                found.append(request);
        }
        return found;
    }
    static QStringList ids(DeliveryTrackingScreenState &screen)
    {
        QStringList list;
        for (const DeliveryRecord &delivery : screen.deliveries()->deliveries())
            list.append(delivery.id());
        return list;
    }

    std::unique_ptr<FakeServer> fake;
    // Looked up by the server's handler at each request, so assigning a new one takes effect from
    // the next read without calling setHandler() again.
    Route route;
    std::unique_ptr<MyApp> app;
    std::unique_ptr<SnackRecorder> snacks;
};

// The order matters: the server must listen before its URL can be handed on, and the client must
// exist before the app that is given it.
void DeliveriesFaultsTest::init()
{
    fake = std::make_unique<FakeServer>();
    QVERIFY(fake->listen());
    // An empty list by default, so a test that looks only at the requests need not set a route.
    route = [](const FakeServer::Request &) { return rows({}, {}); };
    fake->setHandler([this](const FakeServer::Request &request) {
        return request.path == "/rest/v1/delivery_orders" ? route(request)
                                                          : FakeServer::Reply{404, {}, {}, 0};
    });
    // The store already holds a session, so no test has to script a sign-in.
    SupabaseService::initialize(fake->httpUrl(), QStringLiteral("anon-key"),
                                std::make_unique<MemorySessionStore>(FakeServer::sessionReply("token-1")));
    app = std::make_unique<MyApp>(testsettings::forBackend(fake->httpUrl(), QStringLiteral("anon-key")),
                                  SupabaseService::client());
    // Attached before a screen opens, so that a message from the very first load is recorded too.
    snacks = std::make_unique<SnackRecorder>(app->snacks());
}

// The reverse of init(): the recorder goes before the app it listens to, the app before the client
// it uses, and the server last.
void DeliveriesFaultsTest::cleanup()
{
    snacks.reset();
    app.reset();
    SupabaseService::shutdown();
    fake.reset();
}

void DeliveriesFaultsTest::readsEveryColumnNewestFirst()
{
    DeliveryTrackingScreenState screen;
    screen.setContext(app->sections());
    screen.open();
    // The request is recorded before its reply is handled, so the count alone would be met too
    // early; the loading flag tells that the reply has been taken in.
    QVERIFY(QTest::qWaitFor([&] { return reads().size() == 1 && !screen.loading(); }, 5000));
    screen.chooseFilter("en_camino");
    QVERIFY(QTest::qWaitFor([&] { return reads().size() == 2 && !screen.loading(); }, 5000));

    const QByteArray all = reads().at(0).rawQuery;
    // The raw query is compared undecoded, so both spellings of the star are accepted.
    QVERIFY2(all.contains("select=%2A") || all.contains("select=*"), all.constData());
    QVERIFY2(all.contains("order=created_at.desc.nullslast"), all.constData());
    // The filter a screen opens with must leave the condition out, not ask for a status called
    // "all".
    QVERIFY2(!all.contains("status="), all.constData());
    const QByteArray onTheWay = reads().at(1).rawQuery;
    QVERIFY2(onTheWay.contains("status=eq.en_camino"), onTheWay.constData());
}

void DeliveriesFaultsTest::latestChipWins_data()
{
    // How the second load starts while the first, slow one is still out.
    QTest::addColumn<QString>("second");
    QTest::newRow("another chip") << "entregado";
    // Choosing the filter already in force must still start a new read, and the read before it
    // must lose.
    QTest::newRow("the same chip again") << "all";
}

void DeliveriesFaultsTest::latestChipWins()
{
    QFETCH(QString, second);
    int served = 0;
    // Counts requests as they arrive: the first gets two rows after 400 ms, the second gets one
    // row at once.
    route = [&served](const FakeServer::Request &) {
        ++served;
        return served == 1 ? rows({"old-1", "old-2"}, "entregado", 400) : rows({"new-1"}, "entregado");
    };
    DeliveryTrackingScreenState screen;
    screen.setContext(app->sections());
    screen.open();
    // The flag is up as soon as open() returns, which shows that the next choice is made during
    // the first load.
    QVERIFY(screen.loading());
    screen.chooseFilter(second);

    QVERIFY(QTest::qWaitFor([&] { return served == 2 && ids(screen) == QStringList{"new-1"}; }, 5000));
    QVERIFY(!screen.loading());
    // The slow first reply lands afterwards and changes nothing.
    QVERIFY(fake->waitForHeldReplies());
    // The held reply having left the server does not mean the client has handled it. The barrier
    // uses the client's own network object, so the checks below come after that.
    QVERIFY(fake->barrier(SupabaseService::client()->network()));
    QCOMPARE(ids(screen), QStringList{"new-1"});
    // The old rows are "entregado" as well, so if they had landed, both counts would read 2.
    QCOMPARE(screen.totalCount(), 1);
    QCOMPARE(screen.deliveredCount(), 1);
    QCOMPARE(screen.statusFilter(), second);
    QVERIFY(!screen.loading());
}

void DeliveriesFaultsTest::failedLoadKeepsList()
{
    route = [](const FakeServer::Request &) { return rows({"c1", "c2"}, "en_camino"); };
    DeliveryTrackingScreenState screen;
    screen.setContext(app->sections());
    screen.open();
    QVERIFY(QTest::qWaitFor([&] { return ids(screen).size() == 2 && !screen.loading(); }, 5000));

    // Changed once the first load has settled, so the failure meets a list that is already filled.
    route = [](const FakeServer::Request &) { return failure(); };
    screen.loadDeliveries();
    QVERIFY(snacks->waitFor(1, 5000));
    QVERIFY(!screen.loading());
    const QString message = snacks->texts().at(0);
    // The snack must carry the backend's own message behind the prefix, not just a general
    // failure.
    QVERIFY2(message.startsWith("Error: ") && message.contains("disco lleno"), qPrintable(message));
    QCOMPARE(snacks->messages().at(0).background, Palette::red());
    QCOMPARE(ids(screen), (QStringList{"c1", "c2"}));
    // The counts follow the kept list: two rows "en_camino" before the failure and after it.
    QCOMPARE(screen.onTheWayCount(), 2);
}

void DeliveriesFaultsTest::replyAfterCloseIsDropped_data()
{
    QTest::addColumn<bool>("fails");
    QTest::newRow("rows") << false;
    QTest::newRow("failure") << true;
}

void DeliveriesFaultsTest::replyAfterCloseIsDropped()
{
    QFETCH(bool, fails);
    int served = 0;
    // The 300 ms leave time to destroy the screen between the request's arrival and its reply.
    route = [&served, fails](const FakeServer::Request &) {
        ++served;
        return fails ? failure(300) : rows({"late"}, "asignado", 300);
    };
    auto screen = std::make_unique<DeliveryTrackingScreenState>();
    screen->setContext(app->sections());
    screen->open();
    // The request has to be out before the screen goes, or there would be no late reply to drop.
    QVERIFY(QTest::qWaitFor([&] { return served == 1; }, 5000));
    screen.reset();
    QVERIFY(fake->waitForHeldReplies());
    QVERIFY(fake->barrier(SupabaseService::client()->network()));
    // An open screen reports a failed load in a snack, so silence in the "failure" case shows that
    // the reply was dropped. In the "rows" case the reply must pass without reaching the destroyed
    // screen.
    QVERIFY(snacks->texts().isEmpty());
}

void DeliveriesFaultsTest::backendThatDoesNotMoveOnFailsTheLoad()
{
    // A backend that answers every continuation with the same full page, and states no total,
    // so that only an empty page would end the read: the load stops with the section's failure
    // instead of asking again for ever.
    route = [](const FakeServer::Request &) {
        FakeServer::Reply reply = rows({"d1", "d2", "d3"}, "en_camino");
        // Overwrites the headers from rows(), dropping Content-Range and with it the total.
        reply.headers = {{"Content-Type", "application/json"}};
        return reply;
    };
    DeliveryTrackingScreenState screen;
    screen.setContext(app->sections());
    screen.open();
    QVERIFY(snacks->waitFor(1, 5000));
    QVERIFY(!screen.loading());
    QCOMPARE(
        snacks->texts(),
        QStringList{"Error: Cannot page through delivery_orders: a page did not move past the one before"});
    QCOMPARE(snacks->messages().at(0).background, Palette::red());
    // The first page and one continuation: the repeat is noticed on the second read, and no third
    // is sent.
    QCOMPARE(reads().size(), 2);
    // The first page was readable, yet its rows are not shown: a load that fails part way leaves
    // the list as it was, here empty.
    QCOMPARE(ids(screen), QStringList{});
}

QTEST_MAIN(DeliveriesFaultsTest)
#include "deliveries_faults_test.moc"
