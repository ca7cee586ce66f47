// The market simulation: orders come and move on at a shop's pace, every write is published on
// the change bus like any other, the demo's figures stay plausible after an hour of it, the
// same seed number gives the same run but for the fresh ids of new orders, which no restart
// brings back; --simulate runs it on a timer.

#include "bot/bot_store.h"
#include "seed/market_catalogue.h"
#include "simulate/market_simulation.h"
#include "storage/table_store.h"
#include "support/test_server.h"

#include <QDateTime>
#include <QJsonArray>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>

using namespace vserver;

namespace {

const QString kMessenger = QStringLiteral("7d3c1a52-0000-4000-8000-00000000aa01");
const QString kOrder = QStringLiteral("0f1e2d3c-4b5a-4697-8877-665544332211");
// A Tuesday at 18:00 in the shop (UTC-5), the evening's busy hours ahead.
const qint64 kEvening = QDateTime(QDate(2024, 3, 5), QTime(23, 0), Qt::UTC).toMSecsSinceEpoch();
constexpr qint64 kMinute = 60000;

QString isoUtc(qint64 msecs)
{
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC).toString(Qt::ISODateWithMs);
}

// A market with one messenger out on one delivery, and a bot that answers everyone.
bool startSmallMarket(TestServer &server, qint64 now)
{
    if (!server.start())
        return false;
    ServerContext &ctx = server.server().context();
    TableStore tables(ctx);
    const bool stored = tables
                            .insert(QStringLiteral("messenger_status_history"),
                                    {QJsonObject{{QStringLiteral("messenger_id"), kMessenger},
                                                 {QStringLiteral("status"), QStringLiteral("ocupado")},
                                                 {QStringLiteral("last_seen"), isoUtc(now - 30 * kMinute)},
                                                 {QStringLiteral("completed_today"), 3},
                                                 {QStringLiteral("total_deliveries"), 120},
                                                 {QStringLiteral("rating"), 4.7},
                                                 {QStringLiteral("created_at"), isoUtc(now - 30 * kMinute)}}})
                            .ok() &&
                        tables
                            .insert(QStringLiteral("orders_velora"),
                                    {QJsonObject{{QStringLiteral("id"), kOrder},
                                                 {QStringLiteral("user_name"), QStringLiteral("Ana Pérez")},
                                                 {QStringLiteral("items"), QJsonArray()},
                                                 {QStringLiteral("total"), 12},
                                                 {QStringLiteral("status"), QStringLiteral("processing")},
                                                 {QStringLiteral("created_at"), isoUtc(now - 20 * kMinute)}}})
                            .ok() &&
                        tables
                            .insert(QStringLiteral("delivery_orders"),
                                    {QJsonObject{{QStringLiteral("id"), kOrder},
                                                 {QStringLiteral("messenger_id"), kMessenger},
                                                 {QStringLiteral("status"), QStringLiteral("asignado")},
                                                 {QStringLiteral("created_at"), isoUtc(now - 10 * kMinute)}}})
                            .ok();
    QString error;
    return stored && BotStore(*ctx.db).setResponseTypes(true, true, true, &error);
}

// Drives a simulation by its own clock: each tick moves it on by `step`, with no wall time passing.
class MarketClock {
public:
    MarketClock(MarketSimulation &simulation, qint64 start)
        : m_simulation(simulation)
        , m_now(start)
    {
        simulation.setClock([this] { return m_now; });
    }

    MarketSimulation::Tick tick(qint64 step)
    {
        m_now += step;
        return m_simulation.tick(step);
    }
    qint64 now() const { return m_now; }

private:
    MarketSimulation &m_simulation;
    qint64 m_now;
};

qint64 count(TableStore &tables, const QString &table, const QList<RowFilter> &filters = {})
{
    const auto counted = tables.count(table, filters);
    return counted.ok() ? counted.value() : -1;
}

QList<double> totals(TableStore &tables, const QList<RowFilter> &filters = {})
{
    QList<double> list;
    const auto rows = tables.select(QStringLiteral("orders_velora"), TableQuery::where(filters));
    if (rows.ok()) {
        for (const QJsonObject &row : rows.value().objects())
            list << row.value(QLatin1String("total")).toDouble();
    }
    return list;
}

double mean(const QList<double> &values)
{
    return values.isEmpty() ? 0 : std::accumulate(values.begin(), values.end(), 0.0) / double(values.size());
}

// Names a run's new orders by their place among them, so that two runs with fresh ids compare.
class OrderNames {
public:
    MarketSimulation::Tick named(MarketSimulation::Tick tick)
    {
        for (const QString &id : std::as_const(tick.newOrders))
            m_names.insert(id, QStringLiteral("new order %1").arg(m_names.size()));
        for (QStringList *ids :
             {&tick.newOrders, &tick.assigned, &tick.cancelled, &tick.departed, &tick.delivered}) {
            for (QString &id : *ids)
                id = m_names.value(id, id);
        }
        return tick;
    }
    QStringList ids() const { return m_names.keys(); }

private:
    QHash<QString, QString> m_names;
};

RowFilter pendingOrders()
{
    return RowFilter::eq(QStringLiteral("status"), QStringLiteral("pending"));
}

} // namespace

class SimulateMarketTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void ordersMoveOnAndEveryWriteIsPublished();
    void anHourKeepsTheDemoPlausible();
    void arrivalsFollowTheHourOfDay();
    void sameSeedSameRun();
    void restartGivesFreshOrderIds();
    void simulateOptionKeepsTicking();

private:
    // Whether the bus has carried a change of the table and type whose record has the given
    // value in the given column (changes may come back from the database a moment later).
    bool sawChange(const QString &table, const QString &type, const QString &column, const QString &value);
    void recordChanges(TestServer &server);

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

void SimulateMarketTest::recordChanges(TestServer &server)
{
    connect(&server.server().context().changes, &ChangeBus::changed, this,
            [this](const RowChange &change) { m_changes << change; });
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
    if (!QTest::qWaitFor(seen, 10000))
        qWarning("no %s of %s with %s = %s", qPrintable(type), qPrintable(table), qPrintable(column),
                 qPrintable(value));
    return seen();
}

void SimulateMarketTest::ordersMoveOnAndEveryWriteIsPublished()
{
    QVERIFY(startSmallMarket(*m_server, kEvening));
    recordChanges(*m_server);
    TableStore tables(m_server->server().context());
    MarketSimulation simulation(m_server->server().context(), 7);
    MarketClock clock(simulation, kEvening);

    // Minute by minute until an order has arrived and gone out to the messenger, the delivery
    // under way has set off and arrived, and a customer has written to the bot.
    QString arrived, assigned, customer;
    bool departed = false, delivered = false, wrote = false;
    int minutes = 0;
    for (; minutes < 600 && !(!assigned.isEmpty() && delivered && wrote); ++minutes) {
        const MarketSimulation::Tick tick = clock.tick(kMinute);
        QVERIFY2(tick.failures.isEmpty(), qPrintable(tick.failures.join(QLatin1Char('\n'))));
        if (arrived.isEmpty() && !tick.newOrders.isEmpty())
            arrived = tick.newOrders.first();
        if (assigned.isEmpty() && tick.assigned.contains(arrived))
            assigned = arrived;
        departed = departed || tick.departed.contains(kOrder);
        // It cannot arrive before it set off.
        QVERIFY(!tick.delivered.contains(kOrder) || departed);
        delivered = delivered || tick.delivered.contains(kOrder);
        if (customer.isEmpty() && !tick.customerPhones.isEmpty())
            customer = tick.customerPhones.first();
        wrote = !customer.isEmpty();

        // Every report tells whether the messenger is out on a delivery, and counts each one
        // handed over exactly once.
        if (tick.reported.contains(kMessenger)) {
            TableQuery latest;
            latest.order = {OrderKey{QStringLiteral("id"), true, OrderKey::Nulls::Last}};
            latest.limit = 1;
            const QJsonObject report =
                tables.select(QStringLiteral("messenger_status_history"), latest).value().object(0);
            const qint64 underWay =
                count(tables, QStringLiteral("delivery_orders"),
                      {RowFilter::eq(QStringLiteral("messenger_id"), kMessenger),
                       RowFilter{QStringLiteral("status"),
                                 RowFilter::Op::In,
                                 false,
                                 {},
                                 {QStringLiteral("asignado"), QStringLiteral("en_camino")}}});
            QCOMPARE(report.value(QLatin1String("status")).toString() == QLatin1String("ocupado"),
                     underWay > 0);
            QCOMPARE(report.value(QLatin1String("total_deliveries")).toInt(),
                     120 + count(tables, QStringLiteral("delivery_orders"),
                                 {RowFilter::eq(QStringLiteral("status"), QStringLiteral("entregado"))}));
        }
    }
    QVERIFY2(!assigned.isEmpty() && delivered && wrote,
             qPrintable(QStringLiteral("after %1 minutes").arg(minutes)));
    // At a shop's pace: minutes for a delivery, not seconds, and not a whole evening either.
    QVERIFY2(minutes > 5 && minutes < 240, qPrintable(QString::number(minutes)));

    QVERIFY(
        sawChange(QStringLiteral("orders_velora"), QStringLiteral("INSERT"), QStringLiteral("id"), arrived));
    QVERIFY(sawChange(QStringLiteral("delivery_orders"), QStringLiteral("UPDATE"), QStringLiteral("status"),
                      QStringLiteral("en_camino")));
    QVERIFY(sawChange(QStringLiteral("orders_velora"), QStringLiteral("UPDATE"), QStringLiteral("status"),
                      QStringLiteral("delivered")));
    QVERIFY(sawChange(QStringLiteral("delivery_orders"), QStringLiteral("INSERT"), QStringLiteral("id"),
                      assigned));
    QVERIFY(sawChange(QStringLiteral("orders_velora"), QStringLiteral("UPDATE"), QStringLiteral("status"),
                      QStringLiteral("processing")));
    QVERIFY(sawChange(QStringLiteral("messenger_status_history"), QStringLiteral("INSERT"),
                      QStringLiteral("messenger_id"), kMessenger));
    QVERIFY(sawChange(QStringLiteral("customer_queries_velora"), QStringLiteral("INSERT"),
                      QStringLiteral("customer_phone"), customer));

    // The new order: the demo catalogue's products, its total the sum of its lines, handed to the only
    // messenger.
    const QJsonObject order = tables
                                  .select(QStringLiteral("orders_velora"),
                                          TableQuery::where({RowFilter::eq(QStringLiteral("id"), arrived)}))
                                  .value()
                                  .object(0);
    double sum = 0;
    for (const QJsonValue &item : order.value(QLatin1String("items")).toArray())
        sum += item[QLatin1String("price")].toDouble() * item[QLatin1String("quantity")].toInt();
    QVERIFY(sum > 0);
    QCOMPARE(order.value(QLatin1String("total")).toDouble(), std::round(sum * 100) / 100);
    const QJsonObject delivery =
        tables
            .select(QStringLiteral("delivery_orders"),
                    TableQuery::where({RowFilter::eq(QStringLiteral("id"), arrived)}))
            .value()
            .object(0);
    QCOMPARE(delivery.value(QLatin1String("messenger_id")).toString(), kMessenger);
    QCOMPARE(delivery.value(QLatin1String("customer_name")), order.value(QLatin1String("user_name")));
    QCOMPARE(delivery.value(QLatin1String("customer_phone")), order.value(QLatin1String("user_phone")));
    QVERIFY(delivery.value(QLatin1String("estimated_time")).toInt() >= 8);
}

void SimulateMarketTest::anHourKeepsTheDemoPlausible()
{
    QVERIFY(m_server->start([](ServerConfig &config) {
        config.seed = QStringLiteral("demo");
        config.adminEmail = QStringLiteral("sim-admin@velora.test");
        config.adminPassword = QStringLiteral("sim password 42");
    }));
    TableStore tables(m_server->server().context());
    const QList<double> seeded = totals(tables);
    QVERIFY(seeded.size() > 1000);
    const auto [least, most] = std::minmax_element(seeded.begin(), seeded.end());
    const qint64 pendingBefore = count(tables, QStringLiteral("orders_velora"), {pendingOrders()});
    // From the coming 19:00 in the shop (midnight UTC), its busiest hour.
    const qint64 start = QDateTime(QDateTime::currentDateTimeUtc().date().addDays(1), QTime(0, 0), Qt::UTC)
                             .toMSecsSinceEpoch();
    const RowFilter lastMonth{
        QStringLiteral("created_at"), RowFilter::Op::Gte, false, isoUtc(start - 30 * 24 * 60 * kMinute), {}};
    const double monthBefore = mean(totals(tables, {lastMonth}));

    // An hour, ten seconds at a time.
    MarketSimulation simulation(m_server->server().context(), 1);
    MarketClock clock(simulation, start);
    QStringList arrived;
    int movedOn = 0;
    for (int i = 0; i < 360; ++i) {
        const MarketSimulation::Tick tick = clock.tick(10000);
        QVERIFY2(tick.failures.isEmpty(), qPrintable(tick.failures.join(QLatin1Char('\n'))));
        arrived << tick.newOrders;
        movedOn +=
            int(tick.assigned.size() + tick.cancelled.size() + tick.departed.size() + tick.delivered.size());
    }

    // A few orders at most in an hour, the waiting ones handed out, and none waiting piling up.
    QVERIFY2(arrived.size() <= 8, qPrintable(QString::number(arrived.size())));
    QVERIFY2(movedOn > 0, "nothing moved on in an hour");
    const qint64 pendingAfter = count(tables, QStringLiteral("orders_velora"), {pendingOrders()});
    QVERIFY2(pendingAfter <= pendingBefore + 5,
             qPrintable(QStringLiteral("%1 → %2").arg(pendingBefore).arg(pendingAfter)));
    // The new baskets come from the demo catalogue, and the month's average order value stays where it was.
    for (const QString &id : std::as_const(arrived)) {
        const double total = totals(tables, {RowFilter::eq(QStringLiteral("id"), id)}).value(0);
        QVERIFY2(total >= *least && total <= *most, qPrintable(QString::number(total)));
    }
    const double monthAfter = mean(totals(tables, {lastMonth}));
    QVERIFY2(std::abs(monthAfter - monthBefore) < 0.05 * monthBefore,
             qPrintable(QStringLiteral("%1 → %2").arg(monthBefore).arg(monthAfter)));
}

void SimulateMarketTest::arrivalsFollowTheHourOfDay()
{
    // A week of an empty shop with nobody to deliver, a quarter of an hour at a time.
    QVERIFY(m_server->start());
    TableStore tables(m_server->server().context());
    MarketSimulation simulation(m_server->server().context(), 3);
    const qint64 monday =
        QDateTime(QDate(2024, 3, 4), QTime(5, 0), Qt::UTC).toMSecsSinceEpoch(); // 00:00 in the shop
    MarketClock clock(simulation, monday);
    QList<int> byShopHour(24, 0);
    QList<double> baskets;
    for (int quarter = 0; quarter < 7 * 24 * 4; ++quarter) {
        const MarketSimulation::Tick tick = clock.tick(15 * kMinute);
        const int hour = int((clock.now() - monday) / (60 * kMinute) % 24);
        QVERIFY2(tick.failures.isEmpty(), qPrintable(tick.failures.join(QLatin1Char('\n'))));
        byShopHour[hour] += int(tick.newOrders.size());
        for (const QString &id : tick.newOrders)
            baskets << totals(tables, {RowFilter::eq(QStringLiteral("id"), id)}).value(0);
    }

    // About as many as the seeded days hold (11 to 16, three more at weekends), most of them
    // from late morning to evening, next to none at night.
    const int week = std::accumulate(byShopHour.begin(), byShopHour.end(), 0);
    QVERIFY2(week >= 70 && week <= 135, qPrintable(QString::number(week)));
    const int night = std::accumulate(byShopHour.begin(), byShopHour.begin() + 6, 0);
    const int day = std::accumulate(byShopHour.begin() + 11, byShopHour.begin() + 21, 0);
    QVERIFY2(night * 10 < day, qPrintable(QStringLiteral("night %1, day %2").arg(night).arg(day)));

    // Baskets drawn as the demo data draws them.
    MarketRandom reference(99);
    QList<double> seedBaskets;
    for (int i = 0; i < 2000; ++i)
        seedBaskets << market::makeBasket(reference).total;
    QVERIFY2(std::abs(mean(baskets) - mean(seedBaskets)) < 0.2 * mean(seedBaskets),
             qPrintable(QStringLiteral("%1 against %2").arg(mean(baskets)).arg(mean(seedBaskets))));
}

void SimulateMarketTest::sameSeedSameRun()
{
    TestServer other;
    QVERIFY(startSmallMarket(*m_server, kEvening));
    QVERIFY(startSmallMarket(other, kEvening));
    MarketSimulation first(m_server->server().context(), 11);
    MarketSimulation second(other.server().context(), 11);
    MarketClock firstClock(first, kEvening);
    MarketClock secondClock(second, kEvening);
    OrderNames firstNames, secondNames;
    int events = 0;
    for (int i = 0; i < 180; ++i) {
        const MarketSimulation::Tick a = firstNames.named(firstClock.tick(kMinute));
        QCOMPARE(secondNames.named(secondClock.tick(kMinute)), a);
        QVERIFY2(a.failures.isEmpty(), qPrintable(a.failures.join(QLatin1Char('\n'))));
        events += int(a.newOrders.size() + a.assigned.size() + a.delivered.size() + a.reported.size());
    }
    QVERIFY(events > 10);
    const QStringList firstIds = firstNames.ids();
    QVERIFY(!firstIds.isEmpty());
    for (const QString &id : secondNames.ids())
        QVERIFY2(!firstIds.contains(id), qPrintable(id));
}

void SimulateMarketTest::restartGivesFreshOrderIds()
{
    // A restart runs the same seed over the same database, its clock where the last run's began:
    // the same orders arrive, under new ids.
    QVERIFY(startSmallMarket(*m_server, kEvening));
    TableStore tables(m_server->server().context());
    QStringList runs[2];
    for (QStringList &arrived : runs) {
        MarketSimulation simulation(m_server->server().context(), 5);
        MarketClock clock(simulation, kEvening);
        const MarketSimulation::Tick tick = clock.tick(180 * kMinute);
        QVERIFY2(tick.failures.isEmpty(), qPrintable(tick.failures.join(QLatin1Char('\n'))));
        arrived = tick.newOrders;
    }
    QVERIFY(!runs[0].isEmpty());
    QCOMPARE(runs[1].size(), runs[0].size());
    for (const QString &id : std::as_const(runs[1]))
        QVERIFY2(!runs[0].contains(id), qPrintable(id));
    // Both runs' orders are stored, each under its own id.
    const QStringList both = runs[0] + runs[1];
    QCOMPARE(count(tables, QStringLiteral("orders_velora"),
                   {RowFilter{QStringLiteral("id"), RowFilter::Op::In, false, {}, both}}),
             both.size());
}

void SimulateMarketTest::simulateOptionKeepsTicking()
{
    // Fast ticks, each a day of the market's time, so that orders come even in the shop's night.
    QVERIFY(m_server->start([](ServerConfig &config) {
        config.simulate = true;
        config.simulateIntervalMs = 20;
        config.simulateSpeed = 24.0 * 3600 * 1000 / 20;
    }));
    recordChanges(*m_server);
    const auto inserts = [this](const QString &table) {
        return std::count_if(m_changes.begin(), m_changes.end(), [&](const RowChange &change) {
            return change.table == table && change.type == QLatin1String("INSERT");
        });
    };
    QTRY_VERIFY_WITH_TIMEOUT(inserts(QStringLiteral("orders_velora")) >= 3, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(inserts(QStringLiteral("customer_queries_velora")) >= 1, 10000);
}

QTEST_GUILESS_MAIN(SimulateMarketTest)
#include "simulate_market_test.moc"
