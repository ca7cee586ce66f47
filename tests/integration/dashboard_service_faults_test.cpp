// Loads that fail, against a scripted backend: what each failure leaves in the service (the
// previous figures, or the new figures with the previous trend), that the customer queries are
// read but a failure there still ends the load, and what the reads ask for: the same start, and
// key ranges of the orders that hold every key once.

#include "backend/session_store.h"
#include "backend/supabase_client.h"
#include "dashboard/dashboard_calculator.h"
#include "dashboard/dashboard_service.h"
#include "support/fake_server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QUrlQuery>
#include <algorithm>
#include <memory>
#include <optional>

namespace {

// Pinned so that the start of the period is the same on each run; the good orders of 1 and 4 March
// both lie within the seven days before it.
const qint64 kNow = 1'709'645'000'123'456; // 2024-03-05T13:23:20.123456Z

// One delivered order of 10. The later loads answer with one pending order of 4, so total and
// status tell old figures from new even though both count one order.
const QByteArray kFirstOrders =
    R"([{"id": "a", "total": 10, "status": "delivered", "created_at": "2024-03-01T10:00:00+00:00"}])";

} // namespace

// Each test builds its own server, client and service as locals, declared in that order, so that
// the service is destroyed before the client it points to and the server goes last.
class DashboardServiceFaultsTest : public QObject {
    Q_OBJECT

private slots:
    void failedLoadKeepsWhatItMust_data();
    void failedLoadKeepsWhatItMust();
    void readsAskFromTheSameStartOverEveryKey();
};

// The first three columns script the second load; the last three say what it must leave behind.
// The first load is the same in each row.
void DashboardServiceFaultsTest::failedLoadKeepsWhatItMust_data()
{
    QTest::addColumn<int>("ordersStatus");
    QTest::addColumn<QByteArray>("orders");
    QTest::addColumn<int>("queriesStatus");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("newStats");
    // True in each row, the ones with failing orders included: trouble with the orders does not
    // keep the customer queries from being read.
    QTest::addColumn<bool>("queriesRead");

    const QByteArray good =
        R"([{"id": "b", "total": 4, "status": "pending", "created_at": "2024-03-04T10:00:00Z"}])";
    // The orders arrive in good shape here and still the old figures stay: they are replaced only
    // once the customer queries have been read too.
    QTest::newRow("customer queries refused")
        << 200 << good << 500 << "permission denied for table customer_queries_velora" << false << true;
    // The rows are not sent in this case, since the handler returns the error body first. The
    // expected text is that body's message, not the 503.
    QTest::newRow("orders refused") << 503 << good << 200 << "permission denied for table orders_velora"
                                    << false << true;
    // The total is the text "4" in quotes, which is refused rather than converted, and the figures
    // are not replaced.
    QTest::newRow("a total that is no number")
        << 200
        << QByteArray(R"([{"id": "c", "total": "4", "status": "pending", "created_at": "2024-03-04"}])")
        << 200 << R"(Exception: "total" of order c is not a number)" << false << true;
    // The figures need only total and status, so they are replaced (one pending order, 4.0); the
    // trend needs the day, fails on "ayer" and stays as it was.
    QTest::newRow("a created_at that is no date")
        << 200 << QByteArray(R"([{"id": "d", "total": 4, "status": "pending", "created_at": "ayer"}])") << 200
        << R"(Exception: "created_at" of order d is not a date-time)" << true << true;
}

void DashboardServiceFaultsTest::failedLoadKeepsWhatItMust()
{
    QFETCH(int, ordersStatus);
    QFETCH(QByteArray, orders);
    QFETCH(int, queriesStatus);
    QFETCH(QString, error);
    QFETCH(bool, newStats);
    QFETCH(bool, queriesRead);

    FakeServer server;
    QVERIFY(server.listen());
    // The handler holds this by reference, so flipping it changes the script between loads without
    // a new handler.
    bool firstLoad = true;
    int queryReads = 0;
    server.setHandler([&](const FakeServer::Request &request) -> FakeServer::Reply {
        if (request.path == QLatin1String("/rest/v1/orders_velora")) {
            if (firstLoad)
                return FakeServer::rowsReply(request, kFirstOrders);
            if (ordersStatus != 200)
                return {ordersStatus,
                        R"({"code":"42501","message":"permission denied for table orders_velora"})",
                        {},
                        0};
            // The request goes along with the rows because the orders are read as several key
            // ranges, and the one row must still come out as one order.
            return FakeServer::rowsReply(request, orders);
        }
        if (request.path == QLatin1String("/rest/v1/customer_queries_velora")) {
            ++queryReads;
            if (!firstLoad && queriesStatus != 200)
                return {queriesStatus,
                        R"({"code":"42501","message":"permission denied for table customer_queries_velora"})",
                        {},
                        0};
            return FakeServer::rowsReply(
                R"([{"id": 1, "query": "hola", "created_at": "2024-03-04T09:00:00+00:00"}])");
        }
        return {404, "{}", {}, 0};
    });
    // The store already holds a session, so the test makes no sign-in.
    SupabaseClient client(
        server.httpUrl(), QStringLiteral("anon"),
        std::make_unique<MemorySessionStore>(FakeServer::sessionReply(QStringLiteral("t1"))));
    client.initialize();
    DashboardService service(&client, nullptr);
    service.setClock([] { return kNow; });

    // Empty until the callback runs, which keeps "no answer yet" apart from "answered with an
    // error".
    std::optional<Result<void>> outcome;
    service.loadDashboard(7, [&](Result<void> r) { outcome.emplace(std::move(r)); });
    QTRY_VERIFY(outcome.has_value());
    QVERIFY2(outcome->ok(), qPrintable(outcome->error()));
    // Copies, not references: they are compared below with whatever the service holds after the
    // failed load.
    const DashboardStats firstStats = *service.stats();
    const QList<OrderTrend> firstTrend = service.trends();
    QCOMPARE(firstStats.totalOrders(), 1);
    QCOMPARE(firstTrend.size(), 1);

    firstLoad = false;
    queryReads = 0;
    // Connected only after the first load has finished, so the list holds the second load's
    // notifications alone.
    QList<bool> loadingAtNotification;
    connect(&service, &DashboardService::changed, this,
            [&] { loadingAtNotification.append(service.isLoading()); });
    outcome.reset();
    service.loadDashboard(7, [&](Result<void> r) { outcome.emplace(std::move(r)); });
    // Checked before the event loop runs again: the flag is already set when loadDashboard()
    // returns.
    QVERIFY(service.isLoading());
    QVERIFY(!service.error());
    QTRY_VERIFY(outcome.has_value());

    QVERIFY(!outcome->ok());
    QCOMPARE(outcome->error(), error);
    QCOMPARE(service.error(), std::optional<QString>(error));
    // Exactly two notifications, one at the start and one at the end. The flag is already down at
    // the second, so a listener that reads it there sees the load as over.
    QCOMPARE(loadingAtNotification, (QList<bool>{true, false}));
    QCOMPARE(queryReads > 0, queriesRead);
    QVERIFY(service.stats());
    if (newStats)
        QCOMPARE(*service.stats(), DashboardStats(1, 4.0, 1, 0, 0, 0, 4.0));
    else
        QCOMPARE(*service.stats(), firstStats);
    // The trend stays in all four cases, even where the figures moved on.
    QCOMPARE(service.trends(), firstTrend);

    // The next good load clears the error.
    firstLoad = true;
    // Without this the wait below would pass at once on the failed load's outcome.
    outcome.reset();
    service.loadDashboard(7, [&](Result<void> r) { outcome.emplace(std::move(r)); });
    QTRY_VERIFY(outcome.has_value());
    QVERIFY(outcome->ok());
    QVERIFY(!service.error());
}

void DashboardServiceFaultsTest::readsAskFromTheSameStartOverEveryKey()
{
    FakeServer server;
    QVERIFY(server.listen());
    // No rows on any path: the load must succeed with default figures and an empty trend.
    server.setHandler([](const FakeServer::Request &) { return FakeServer::rowsReply("[]"); });
    SupabaseClient client(
        server.httpUrl(), QStringLiteral("anon"),
        std::make_unique<MemorySessionStore>(FakeServer::sessionReply(QStringLiteral("t1"))));
    client.initialize();
    DashboardService service(&client, nullptr);
    service.setClock([] { return kNow; });

    std::optional<Result<void>> outcome;
    service.loadDashboard(90, [&](Result<void> r) { outcome.emplace(std::move(r)); });
    QTRY_VERIFY(outcome.has_value());
    QVERIFY(outcome->ok());
    QCOMPARE(*service.stats(), DashboardStats());
    QVERIFY(service.trends().isEmpty());

    // Worked out from the same clock and day count as the load. Each table read must carry exactly
    // this condition, or orders and queries would cover different periods.
    const QString start = QStringLiteral("gte.") + DashboardCalculator::periodStartText(kNow, 90);
    int queryReads = 0;
    // Each orders read as its key range: the key it starts at and the key it stops before, empty
    // where it is open.
    QList<std::pair<QString, QString>> ranges;
    for (const FakeServer::Request &request : server.requests()) {
        // Requests outside the table interface are not reads of the dashboard.
        if (!request.path.startsWith(QLatin1String("/rest/v1/")))
            continue;
        const QUrlQuery query(QString::fromUtf8(request.rawQuery));
        QCOMPARE(query.queryItemValue(QStringLiteral("select"), QUrl::FullyDecoded), QStringLiteral("*"));
        QCOMPARE(query.queryItemValue(QStringLiteral("created_at"), QUrl::FullyDecoded), start);
        // Only the paging read's own tie-break: the rows are taken in the order received.
        QCOMPARE(query.queryItemValue(QStringLiteral("order"), QUrl::FullyDecoded), QStringLiteral("id.asc"));
        // "/rest/v1/" is nine characters long; what follows is the table's name.
        const QString table = request.path.mid(9);
        if (table == QLatin1String("customer_queries_velora")) {
            ++queryReads;
            QVERIFY(FakeServer::keyConditions(request).isEmpty());
            continue;
        }
        QCOMPARE(table, QStringLiteral("orders_velora"));
        std::pair<QString, QString> range;
        // The start is inclusive and the stop exclusive. A read with gte 4 and lt 8 becomes the
        // pair (4, 8); one with lt 4 alone becomes (empty, 4).
        for (const auto &[op, key] : FakeServer::keyConditions(request)) {
            QVERIFY2(op == QLatin1String("gte") || op == QLatin1String("lt"), qPrintable(op));
            (op == QLatin1String("gte") ? range.first : range.second) = key;
        }
        ranges.append(range);
    }
    QCOMPARE(queryReads, 1);
    // Side by side, the ranges hold every key once: the first is open below, the last above,
    // and each starts where the one before stops.
    QVERIFY(ranges.size() > 1);
    // The reads may reach the server in any order. An empty text sorts before any key, which puts
    // the range that is open below in front.
    std::sort(ranges.begin(), ranges.end());
    QCOMPARE(ranges.constFirst().first, QString());
    QCOMPARE(ranges.constLast().second, QString());
    // With (empty, 4), (4, 8), (8, empty) each stop equals the next start, so there is neither a
    // gap nor an overlap. An empty start means open and is left out of the ordering check.
    for (qsizetype i = 1; i < ranges.size(); ++i) {
        QCOMPARE(ranges.at(i).first, ranges.at(i - 1).second);
        QVERIFY(ranges.at(i - 1).first.isEmpty() || ranges.at(i - 1).first < ranges.at(i).first);
    }
}

QTEST_GUILESS_MAIN(DashboardServiceFaultsTest)
#include "dashboard_service_faults_test.moc"
