// The market simulation: each tick changes every table it drives, through the same writer as
// the rest of the server, so that change events reach the bus; --simulate runs it on a timer.

#include "bot/bot_store.h"
#include "simulate/market_simulation.h"
#include "storage/table_store.h"
#include "support/test_server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

using namespace vserver;

namespace {

const QString kMessenger = QStringLiteral("7d3c1a52-0000-4000-8000-00000000aa01");
const QString kOrder = QStringLiteral("0f1e2d3c-4b5a-4697-8877-665544332211");

struct Report {
    QString status;
    int completedToday = 0;
    int totalDeliveries = 0;
    bool operator==(const Report &) const = default;
};

char *toString(const Report &report)
{
    return qstrdup(QStringLiteral("%1, today %2, total %3")
                       .arg(report.status)
                       .arg(report.completedToday)
                       .arg(report.totalDeliveries)
                       .toUtf8()
                       .constData());
}

Report latestReport(TableStore &tables)
{
    TableQuery latest;
    latest.order = {OrderKey{QStringLiteral("id"), true, OrderKey::Nulls::Last}};
    latest.limit = 1;
    const auto rows = tables.select(QStringLiteral("messenger_status_history"), latest);
    if (!rows.ok() || rows.value().isEmpty())
        return {};
    const QJsonObject row = rows.value().object(0);
    return {row.value(QLatin1String("status")).toString(),
            row.value(QLatin1String("completed_today")).toInt(),
            row.value(QLatin1String("total_deliveries")).toInt()};
}

} // namespace

class SimulateMarketTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void ticksMoveTheMarket();
    void simulateOptionKeepsTicking();

private:
    // Waits until the bus has carried a change of the table and type whose record has the
    // given value in the given column.
    bool sawChange(const QString &table, const QString &type, const QString &column, const QString &value);
    qint64 messagesProcessed();

    std::unique_ptr<TestServer> m_server;
    QList<RowChange> m_changes;
};

void SimulateMarketTest::init()
{
    m_changes.clear();
    m_server = std::make_unique<TestServer>();
}

void SimulateMarketTest::cleanup()
{
    m_server.reset();
}

bool SimulateMarketTest::sawChange(const QString &table, const QString &type, const QString &column,
                                   const QString &value)
{
    const auto seen = [&] {
        return std::any_of(m_changes.begin(), m_changes.end(), [&](const RowChange &change) {
            return change.table == table && change.type == type &&
                   change.record.value(column).toVariant().toString() == value;
        });
    };
    // Changes may come back from the database a moment after the write.
    for (int waited = 0; !seen() && waited < 10000; waited += 20)
        QTest::qWait(20);
    if (!seen())
        qWarning("no %s of %s with %s = %s", qPrintable(type), qPrintable(table), qPrintable(column),
                 qPrintable(value));
    return seen();
}

qint64 SimulateMarketTest::messagesProcessed()
{
    QNetworkAccessManager http;
    QNetworkReply *reply =
        http.get(QNetworkRequest(QUrl(m_server->baseUrl() + QStringLiteral("/bot_velora/status"))));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    finished.wait(10000);
    const QJsonObject status = QJsonDocument::fromJson(reply->readAll()).object();
    delete reply;
    return status.value(QLatin1String("metrics"))
        .toObject()
        .value(QLatin1String("messagesProcessed"))
        .toInteger(-1);
}

void SimulateMarketTest::ticksMoveTheMarket()
{
    QVERIFY(m_server->start());
    ServerContext &ctx = m_server->server().context();
    connect(&ctx.changes, &ChangeBus::changed, this,
            [this](const RowChange &change) { m_changes << change; });

    // A market with one messenger out on one delivery, and a bot that answers everyone.
    TableStore tables(ctx);
    QVERIFY(tables
                .insert(QStringLiteral("messenger_status_history"),
                        {QJsonObject{{QStringLiteral("messenger_id"), kMessenger},
                                     {QStringLiteral("status"), QStringLiteral("ocupado")},
                                     {QStringLiteral("last_seen"), QStringLiteral("2024-03-05T10:00:00Z")},
                                     {QStringLiteral("completed_today"), 3},
                                     {QStringLiteral("total_deliveries"), 120},
                                     {QStringLiteral("rating"), 4.7}}})
                .ok());
    QVERIFY(tables
                .insert(QStringLiteral("orders_velora"),
                        {QJsonObject{{QStringLiteral("id"), kOrder},
                                     {QStringLiteral("user_name"), QStringLiteral("Ana Pérez")},
                                     {QStringLiteral("items"), QJsonArray()},
                                     {QStringLiteral("total"), 120},
                                     {QStringLiteral("status"), QStringLiteral("processing")}}})
                .ok());
    QVERIFY(tables
                .insert(QStringLiteral("delivery_orders"),
                        {QJsonObject{{QStringLiteral("id"), kOrder},
                                     {QStringLiteral("messenger_id"), kMessenger},
                                     {QStringLiteral("status"), QStringLiteral("asignado")}}})
                .ok());
    QString error;
    QVERIFY(BotStore(*ctx.db).setResponseTypes(true, true, true, &error));
    QVERIFY(
        sawChange(QStringLiteral("delivery_orders"), QStringLiteral("INSERT"), QStringLiteral("id"), kOrder));
    m_changes.clear();

    MarketSimulation simulation(ctx, 7);

    // First tick: an order arrives, the delivery sets off, the messenger reports, a customer writes.
    const MarketSimulation::Tick first = simulation.tick();
    QVERIFY2(first.failures.isEmpty(), qPrintable(first.failures.join(QLatin1Char('\n'))));
    QVERIFY(!first.newOrderId.isEmpty());
    QCOMPARE(first.deliveryId, kOrder);
    QCOMPARE(first.deliveryStatus, QStringLiteral("en_camino"));
    QCOMPARE(first.messengerId, kMessenger);
    QVERIFY(first.botAnswered);
    QVERIFY(sawChange(QStringLiteral("orders_velora"), QStringLiteral("INSERT"), QStringLiteral("id"),
                      first.newOrderId));
    QVERIFY(sawChange(QStringLiteral("delivery_orders"), QStringLiteral("UPDATE"), QStringLiteral("status"),
                      QStringLiteral("en_camino")));
    QVERIFY(sawChange(QStringLiteral("messenger_status_history"), QStringLiteral("INSERT"),
                      QStringLiteral("messenger_id"), kMessenger));
    QVERIFY(sawChange(QStringLiteral("customer_queries_velora"), QStringLiteral("INSERT"),
                      QStringLiteral("customer_phone"), first.customerPhone));
    QCOMPARE(messagesProcessed(), 1);

    const auto newOrder =
        tables.select(QStringLiteral("orders_velora"),
                      TableQuery::where({RowFilter::eq(QStringLiteral("id"), first.newOrderId)}));
    QVERIFY(newOrder.ok());
    const QJsonObject order = newOrder.value().object(0);
    QCOMPARE(order.value(QLatin1String("status")).toString(), QStringLiteral("pending"));
    double sum = 0;
    for (const QJsonValue &item : order.value(QLatin1String("items")).toArray())
        sum += item[QLatin1String("price")].toDouble() * item[QLatin1String("quantity")].toInt();
    QVERIFY(sum > 0);
    QCOMPARE(order.value(QLatin1String("total")).toDouble(), std::round(sum * 100) / 100);

    // Out on a delivery: busy; the day's count starts again, the total carries on.
    QCOMPARE(latestReport(tables), (Report{QStringLiteral("ocupado"), 0, 120}));

    // Second tick: the delivery arrives and its order is delivered. (Reports and deliveries are
    // stamped to the millisecond; the next stamp must come after the report's.)
    QTest::qWait(2);
    m_changes.clear();
    const MarketSimulation::Tick second = simulation.tick();
    QVERIFY2(second.failures.isEmpty(), qPrintable(second.failures.join(QLatin1Char('\n'))));
    QCOMPARE(second.deliveryId, kOrder);
    QCOMPARE(second.deliveryStatus, QStringLiteral("entregado"));
    QVERIFY(sawChange(QStringLiteral("orders_velora"), QStringLiteral("UPDATE"), QStringLiteral("status"),
                      QStringLiteral("delivered")));
    const Report afterDelivery = latestReport(tables);
    QVERIFY(afterDelivery.status != QLatin1String("ocupado"));
    QCOMPARE(afterDelivery.completedToday, 1);
    QCOMPARE(afterDelivery.totalDeliveries, 121);

    // Third tick: nothing is under way, so the oldest pending order goes out to the messenger.
    m_changes.clear();
    const MarketSimulation::Tick third = simulation.tick();
    QVERIFY2(third.failures.isEmpty(), qPrintable(third.failures.join(QLatin1Char('\n'))));
    QCOMPARE(third.deliveryId, first.newOrderId);
    QCOMPARE(third.deliveryStatus, QStringLiteral("asignado"));
    QVERIFY(sawChange(QStringLiteral("delivery_orders"), QStringLiteral("INSERT"), QStringLiteral("id"),
                      first.newOrderId));
    const auto delivery =
        tables.select(QStringLiteral("delivery_orders"),
                      TableQuery::where({RowFilter::eq(QStringLiteral("id"), first.newOrderId)}));
    QVERIFY(delivery.ok());
    const QJsonObject assigned = delivery.value().object(0);
    QCOMPARE(assigned.value(QLatin1String("messenger_id")).toString(), kMessenger);
    QCOMPARE(assigned.value(QLatin1String("customer_name")), order.value(QLatin1String("user_name")));
    QCOMPARE(assigned.value(QLatin1String("customer_phone")), order.value(QLatin1String("user_phone")));
    QVERIFY(assigned.value(QLatin1String("latitude")).isDouble());
    QVERIFY(sawChange(QStringLiteral("orders_velora"), QStringLiteral("UPDATE"), QStringLiteral("status"),
                      QStringLiteral("processing")));
    // Busy again, and the delivery handed over before is not counted twice.
    QCOMPARE(latestReport(tables), (Report{QStringLiteral("ocupado"), 1, 121}));
    QCOMPARE(messagesProcessed(), 3);
}

void SimulateMarketTest::simulateOptionKeepsTicking()
{
    QVERIFY(m_server->start([](ServerConfig &config) {
        config.simulate = true;
        config.simulateIntervalMs = 20;
    }));
    connect(&m_server->server().context().changes, &ChangeBus::changed, this,
            [this](const RowChange &change) { m_changes << change; });
    const auto inserts = [this](const QString &table) {
        return std::count_if(m_changes.begin(), m_changes.end(), [&](const RowChange &change) {
            return change.table == table && change.type == QLatin1String("INSERT");
        });
    };
    QTRY_VERIFY_WITH_TIMEOUT(inserts(QStringLiteral("orders_velora")) >= 3, 10000);
    QVERIFY(inserts(QStringLiteral("customer_queries_velora")) >= 1);
}

QTEST_GUILESS_MAIN(SimulateMarketTest)
#include "simulate_market_test.moc"
