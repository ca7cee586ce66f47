// The dashboard's figures against velora-server with the demo market (1,500+ orders over 120
// days, more than the server's 1000-row cap in 90 days): every figure and every day of the
// trend for 7, 30 and 90 days equals a count made directly in the database, with the console's
// clock west of UTC, east of it and on it, and orders placed a microsecond either side of the
// period's first instant. Besides the market's own keys, orders keyed at and beside the points
// where the load splits the keys into ranges, and keys that are no UUID at all, are each counted
// once.

#include "backend/session_store.h"
#include "backend/supabase_client.h"
#include "common/iso_date_time.h"
#include "dashboard/dashboard_calculator.h"
#include "dashboard/dashboard_service.h"
#include "storage/table_store.h"
#include "storage/timestamp_text.h"
#include "support/local_zone.h"
#include "support/test_server.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <optional>

namespace {

const QString kAdminEmail = QStringLiteral("dash-admin@velora.test");
const QString kAdminPassword = QStringLiteral("dash password 42");

// Rounds to the nearest whole cent, so a product a hair under 123456 for 1234.56 still gives
// 123456. Sums added up in another order differ only by such hairs and compare equal.
qint64 cents(double amount)
{
    return qRound64(amount * 100);
}

} // namespace

// One server and one signed-in client serve all rows of the test. The orders that each row places
// stay in the database for the rows after it, which is why the expected figures are queried each
// time and not written down as constants.
class DashboardServiceTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void figuresEqualTheDatabase_data();
    void figuresEqualTheDatabase();

private:
    // Borrowed from the running server, so it can be used only after initTestCase() has started
    // it.
    vserver::Database &db() { return *m_server.server().context().db; }
    // Outside Postgres created_at is kept as text, so the bound must have the stored form for >=
    // to compare instants properly.
    QVariant bound(qint64 startMicros)
    {
        return db().isPostgres() ? vserver::TimestampText::postgresText(startMicros)
                                 : vserver::TimestampText::storageText(startMicros);
    }
    // Orders a microsecond before the period's first instant, at it, and a microsecond after.
    bool placeOrdersAround(qint64 startMicros)
    {
        QList<QJsonObject> rows;
        // The order before the start differs in status and amount from the two inside: counted by
        // mistake, it would show in the cancelled count and in the revenue by 999.99.
        for (const qint64 shift : {-1, 0, 1}) {
            const QString createdAt = vserver::TimestampText::storageText(startMicros + shift) + "+00:00";
            rows.append(QJsonObject{{"user_name", "Borde"},
                                    {"status", shift < 0 ? "cancelled" : "pending"},
                                    {"total", shift < 0 ? 999.99 : 1234.56},
                                    {"created_at", createdAt}});
        }
        return vserver::TableStore(m_server.server().context()).insert("orders_velora", rows).ok();
    }

    // Declared before the client, so the client is destroyed while the server is still there.
    TestServer m_server;
    std::unique_ptr<SupabaseClient> m_client;
};

void DashboardServiceTest::initTestCase()
{
    QVERIFY(m_server.start([](vserver::ServerConfig &config) {
        config.seed = QStringLiteral("demo");
        config.adminEmail = kAdminEmail;
        config.adminPassword = kAdminPassword;
    }));
    QList<QJsonObject> oddKeys;
    // 3,600,000,000 microseconds are one hour, which puts these orders inside the 7, 30 and 90 day
    // periods alike.
    const QString anHourAgo =
        vserver::TimestampText::storageText(IsoDateTime::nowMicros() - 3'600'000'000LL) + "+00:00";
    // The lowest and highest UUIDs, keys at or just below the split points, and keys of other
    // shapes. In byte order "4" comes just before "40000000-...", "ORD-000017" falls between the
    // digits and the small letters, and "~~~~~~~~" comes after every UUID.
    for (const char *id :
         {"00000000-0000-0000-0000-000000000000", "3fffffff-ffff-ffff-ffff-ffffffffffff",
          "40000000-0000-0000-0000-000000000000", "80000000-0000-0000-0000-000000000000",
          "bfffffff-ffff-ffff-ffff-fffffffffff0", "c0000000-0000-0000-0000-000000000000",
          "ffffffff-ffff-ffff-ffff-ffffffffffff", "ORD-000017", "pedido-9", "4", "~~~~~~~~"}) {
        // Eleven such orders add 11 deliveries and 112.75. A key read twice or missed moves the
        // count by one and the revenue by 10.25.
        oddKeys.append(QJsonObject{{"id", QString::fromLatin1(id)},
                                   {"user_name", "Clave"},
                                   {"status", "delivered"},
                                   {"total", 10.25},
                                   {"created_at", anHourAgo}});
    }
    QVERIFY(vserver::TableStore(m_server.server().context()).insert("orders_velora", oddKeys).ok());

    // The session store starts empty, so the client has to sign in before it can read as the
    // administrator.
    m_client = std::make_unique<SupabaseClient>(QUrl(m_server.baseUrl()), m_server.anonKey(),
                                                std::make_unique<MemorySessionStore>());
    m_client->initialize();
    std::optional<Result<AuthSession>> signedIn;
    m_client->signInWithPassword(kAdminEmail, kAdminPassword, this,
                                 [&](Result<AuthSession> r) { signedIn.emplace(std::move(r)); });
    QTRY_VERIFY_WITH_TIMEOUT(signedIn.has_value(), 15000);
    QVERIFY2(signedIn->ok(), qPrintable(signedIn->error()));
}

void DashboardServiceTest::figuresEqualTheDatabase_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<int>("days");
    // Three zones by three periods make nine rows. The database side is worked out in UTC
    // throughout, so the console's zone must not show in the result.
    for (const char *zone : {"UTC", "America/Bogota", "Asia/Tokyo"}) {
        for (const int days : {7, 30, 90})
            QTest::addRow("%s, %d days", zone, days) << QByteArray(zone) << days;
    }
}

void DashboardServiceTest::figuresEqualTheDatabase()
{
    QFETCH(QByteArray, zone);
    QFETCH(int, days);
    // Set before the period's start is worked out, and kept in a named variable so that it lasts
    // until the test returns.
    const LocalZone local(zone);

    // Read once and shared with the service's clock. With a later reading the service's start
    // would move, and the orders placed a microsecond around it would land on the wrong side.
    const qint64 now = IsoDateTime::nowMicros();
    const qint64 start = DashboardCalculator::periodStart(now, days);
    QVERIFY(placeOrdersAround(start));

    DashboardService service(m_client.get(), nullptr);
    service.setClock([now] { return now; });
    QList<bool> loadingAtNotification;
    connect(&service, &DashboardService::changed, this,
            [&] { loadingAtNotification.append(service.isLoading()); });
    std::optional<Result<void>> outcome;
    service.loadDashboard(days, [&](Result<void> r) { outcome.emplace(std::move(r)); });
    QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 30000);
    QVERIFY2(outcome->ok(), qPrintable(outcome->error()));
    QCOMPARE(loadingAtNotification, (QList<bool>{true, false}));
    QVERIFY(!service.error());
    QVERIFY(service.stats());
    const DashboardStats &stats = *service.stats();

    const vserver::SqlResult totals =
        db().exec(QStringLiteral("SELECT count(*), sum(total) FROM orders_velora WHERE created_at >= ?"),
                  {bound(start)});
    QVERIFY2(totals.ok, qPrintable(totals.error));
    const qint64 orders = totals.rows.at(0).at(0).toLongLong();
    // Without more than 1000 orders in 90 days, a load that stopped at the server's row cap would
    // pass unnoticed. Being above zero also keeps the average below from dividing by zero.
    QVERIFY2(orders > (days == 90 ? 1000 : 0),
             "the demo market should fill the period (past the row cap in 90 days)");
    QCOMPARE(stats.totalOrders(), orders);
    QCOMPARE(cents(stats.totalRevenue()), cents(totals.rows.at(0).at(1).toDouble()));
    QCOMPARE(cents(stats.averageOrderValue()), cents(totals.rows.at(0).at(1).toDouble() / double(orders)));

    const vserver::SqlResult byStatus = db().exec(
        QStringLiteral("SELECT status, count(*) FROM orders_velora WHERE created_at >= ? GROUP BY status"),
        {bound(start)});
    QVERIFY2(byStatus.ok, qPrintable(byStatus.error));
    // A status without orders has no row in the result; value() then gives 0, as the service must.
    QHash<QString, qint64> counted;
    for (const QVariantList &row : byStatus.rows)
        counted.insert(row.at(0).toString(), row.at(1).toLongLong());
    QCOMPARE(stats.pendingOrders(), counted.value(QStringLiteral("pending")));
    QCOMPARE(stats.processingOrders(), counted.value(QStringLiteral("processing")));
    QCOMPARE(stats.deliveredOrders(), counted.value(QStringLiteral("delivered")));
    QCOMPARE(stats.cancelledOrders(), counted.value(QStringLiteral("cancelled")));

    // The day is taken in UTC on either database: Postgres converts explicitly, while the stored
    // text begins with the date in its first ten characters.
    const QString day = db().isPostgres()
                            ? QStringLiteral("to_char(created_at AT TIME ZONE 'UTC', 'YYYY-MM-DD')")
                            : QStringLiteral("substr(created_at, 1, 10)");
    // Grouped and sorted by the first column, the day. As YYYY-MM-DD text it sorts by date, which
    // is the order the trend must have.
    const vserver::SqlResult byDay = db().exec(
        QStringLiteral(
            "SELECT %1, count(*), sum(total) FROM orders_velora WHERE created_at >= ? GROUP BY 1 ORDER BY 1")
            .arg(day),
        {bound(start)});
    QVERIFY2(byDay.ok, qPrintable(byDay.error));
    // Day by day, in cents, so that sums made in another order compare exactly.
    QStringList expected;
    // Two orders of 1234.56 on one day read as "2024-03-05 2 246912": day, count, cents.
    for (const QVariantList &row : byDay.rows)
        expected << QStringLiteral("%1 %2 %3")
                        .arg(row.at(0).toString())
                        .arg(row.at(1).toLongLong())
                        .arg(cents(row.at(2).toDouble()));
    QStringList trend;
    for (const OrderTrend &point : service.trends()) {
        // Checked apart because the line built below keeps only the date and would hide a stray
        // time of day.
        QCOMPARE(point.date().time(), QTime(0, 0));
        trend << QStringLiteral("%1 %2 %3")
                     .arg(point.date().date().toString(Qt::ISODate))
                     .arg(point.orderCount())
                     .arg(cents(point.revenue()));
    }
    // Whole lists are compared, so a missing day, an extra one or one out of order fails.
    QCOMPARE(trend, expected);
}

QTEST_GUILESS_MAIN(DashboardServiceTest)
#include "dashboard_service_test.moc"
