// Loads that fail, against a scripted backend: what each failure leaves in the service (the
// previous figures, or the new figures with the previous trend), that the customer queries are
// read but a failure there still ends the load, and what the two reads ask for.

#include "backend/session_store.h"
#include "backend/supabase_client.h"
#include "dashboard/dashboard_calculator.h"
#include "dashboard/dashboard_service.h"
#include "support/fake_server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QUrlQuery>
#include <memory>
#include <optional>

namespace {

const qint64 kNow = 1'709'645'000'123'456; // 2024-03-05T13:23:20.123456Z

QByteArray rowsRange(const QByteArray &rows)
{
    const qsizetype count = QJsonDocument::fromJson(rows).array().size();
    return count == 0 ? QByteArray("*/0") : QStringLiteral("0-%1/%2").arg(count - 1).arg(count).toUtf8();
}

FakeServer::Reply rowsReply(const QByteArray &rows)
{
    return {200, rows, {{"Content-Range", rowsRange(rows)}, {"Content-Type", "application/json"}}, 0};
}

const QByteArray kFirstOrders =
    R"([{"id": "a", "total": 10, "status": "delivered", "created_at": "2024-03-01T10:00:00+00:00"}])";

} // namespace

class DashboardServiceFaultsTest : public QObject {
    Q_OBJECT

private slots:
    void failedLoadKeepsWhatItMust_data();
    void failedLoadKeepsWhatItMust();
    void bothReadsAskFromTheSameStart();
};

void DashboardServiceFaultsTest::failedLoadKeepsWhatItMust_data()
{
    QTest::addColumn<int>("ordersStatus");
    QTest::addColumn<QByteArray>("orders");
    QTest::addColumn<int>("queriesStatus");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("newStats");
    QTest::addColumn<bool>("queriesRead");

    const QByteArray good =
        R"([{"id": "b", "total": 4, "status": "pending", "created_at": "2024-03-04T10:00:00Z"}])";
    QTest::newRow("customer queries refused")
        << 200 << good << 500 << "permission denied for table customer_queries_velora" << false << true;
    QTest::newRow("orders refused") << 503 << good << 200 << "permission denied for table orders_velora"
                                    << false << false;
    QTest::newRow("a total that is no number")
        << 200
        << QByteArray(R"([{"id": "c", "total": "4", "status": "pending", "created_at": "2024-03-04"}])")
        << 200 << R"(Exception: "total" of order c is not a number)" << false << false;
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
    bool firstLoad = true;
    int queryReads = 0;
    server.setHandler([&](const FakeServer::Request &request) -> FakeServer::Reply {
        if (request.path == QLatin1String("/rest/v1/orders_velora")) {
            if (firstLoad)
                return rowsReply(kFirstOrders);
            if (ordersStatus != 200)
                return {ordersStatus,
                        R"({"code":"42501","message":"permission denied for table orders_velora"})",
                        {},
                        0};
            return rowsReply(orders);
        }
        if (request.path == QLatin1String("/rest/v1/customer_queries_velora")) {
            ++queryReads;
            if (!firstLoad && queriesStatus != 200)
                return {queriesStatus,
                        R"({"code":"42501","message":"permission denied for table customer_queries_velora"})",
                        {},
                        0};
            return rowsReply(R"([{"id": 1, "query": "hola", "created_at": "2024-03-04T09:00:00+00:00"}])");
        }
        return {404, "{}", {}, 0};
    });
    SupabaseClient client(
        server.httpUrl(), QStringLiteral("anon"),
        std::make_unique<MemorySessionStore>(FakeServer::sessionReply(QStringLiteral("t1"))));
    client.initialize();
    DashboardService service(&client, nullptr);
    service.setClock([] { return kNow; });

    std::optional<Result<void>> outcome;
    service.loadDashboard(7, [&](Result<void> r) { outcome.emplace(std::move(r)); });
    QTRY_VERIFY(outcome.has_value());
    QVERIFY2(outcome->ok(), qPrintable(outcome->error()));
    const DashboardStats firstStats = *service.stats();
    const QList<OrderTrend> firstTrend = service.trends();
    QCOMPARE(firstStats.totalOrders(), 1);
    QCOMPARE(firstTrend.size(), 1);

    firstLoad = false;
    queryReads = 0;
    QList<bool> loadingAtNotification;
    connect(&service, &DashboardService::changed, this,
            [&] { loadingAtNotification.append(service.isLoading()); });
    outcome.reset();
    service.loadDashboard(7, [&](Result<void> r) { outcome.emplace(std::move(r)); });
    QVERIFY(service.isLoading());
    QVERIFY(!service.error());
    QTRY_VERIFY(outcome.has_value());

    QVERIFY(!outcome->ok());
    QCOMPARE(outcome->error(), error);
    QCOMPARE(service.error(), std::optional<QString>(error));
    QCOMPARE(loadingAtNotification, (QList<bool>{true, false}));
    QCOMPARE(queryReads > 0, queriesRead);
    QVERIFY(service.stats());
    if (newStats)
        QCOMPARE(*service.stats(), DashboardStats(1, 4.0, 1, 0, 0, 0, 4.0));
    else
        QCOMPARE(*service.stats(), firstStats);
    QCOMPARE(service.trends(), firstTrend);

    // The next good load clears the error.
    firstLoad = true;
    outcome.reset();
    service.loadDashboard(7, [&](Result<void> r) { outcome.emplace(std::move(r)); });
    QTRY_VERIFY(outcome.has_value());
    QVERIFY(outcome->ok());
    QVERIFY(!service.error());
}

void DashboardServiceFaultsTest::bothReadsAskFromTheSameStart()
{
    FakeServer server;
    QVERIFY(server.listen());
    server.setHandler([](const FakeServer::Request &) { return rowsReply("[]"); });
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

    const QString start = QStringLiteral("gte.") + DashboardCalculator::periodStartText(kNow, 90);
    QStringList tables;
    for (const FakeServer::Request &request : server.requests()) {
        if (!request.path.startsWith(QLatin1String("/rest/v1/")))
            continue;
        tables << request.path.mid(9);
        const QUrlQuery query(QString::fromUtf8(request.rawQuery));
        QCOMPARE(query.queryItemValue(QStringLiteral("select"), QUrl::FullyDecoded), QStringLiteral("*"));
        QCOMPARE(query.queryItemValue(QStringLiteral("created_at"), QUrl::FullyDecoded), start);
        // Only the paging read's own tie-break: the rows are taken in the order received.
        QCOMPARE(query.queryItemValue(QStringLiteral("order"), QUrl::FullyDecoded), QStringLiteral("id.asc"));
    }
    QCOMPARE(tables, (QStringList{"orders_velora", "customer_queries_velora"}));
}

QTEST_GUILESS_MAIN(DashboardServiceFaultsTest)
#include "dashboard_service_faults_test.moc"
