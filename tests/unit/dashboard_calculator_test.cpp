// The dashboard's arithmetic over fixed order rows: figures, the day-by-day trend, the rows it
// refuses, and the start of the period. Runs in Madrid's time zone, which is an hour ahead of
// UTC in winter, so that a UTC day and a local day can differ.

#include "dashboard/dashboard_calculator.h"
#include "dashboard/order_page_decoder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <ctime>
#include <limits>

namespace {

// Rows as the backend sends them: parsed from JSON text, so a whole number stays an integer.
JsonRows rows(const char *json)
{
    JsonRows list;
    // A document that is not an array gives no rows at all, without an error, so the tests check
    // that the list is empty just where it should be.
    for (const QJsonValue &row : QJsonDocument::fromJson(json).array())
        list.append(row.toObject());
    return list;
}

// A trend as "date count revenue" lines; the date is the point's local wall-clock time.
QStringList describe(const QList<OrderTrend> &trend)
{
    QStringList lines;
    for (const OrderTrend &point : trend) {
        // The revenue is printed in its shortest form, so 15.0 reads "15". Qt::ISODate adds no
        // offset to a local time, which is why the time's kind is checked apart.
        lines << QStringLiteral("%1 %2 %3")
                     .arg(point.date().toString(Qt::ISODate))
                     .arg(point.orderCount())
                     .arg(point.revenue());
        // Adds a line that no expected trend has, so a point in UTC or with a fixed offset fails
        // the comparison even when its date and time look right.
        if (point.date().timeSpec() != Qt::LocalTime)
            lines << QStringLiteral("not local time");
    }
    return lines;
}

// The figures and trend of a reply's body, read every way the console reads order rows: through
// Qt's reader (DashboardCalculator), through the dashboard's page decoder (DashboardTally), and
// split in three ranges tallied apart and joined in order, as a load reads key ranges side by
// side (where a range may be empty).
struct Reading {
    // Names the reading in the failure message, since one table row is checked against all three.
    const char *way;
    Result<DashboardStats> stats;
    Result<QList<OrderTrend>> trend;
};

QList<Reading> readAllWays(const QByteArray &json)
{
    const JsonRows objects = rows(json.constData());
    // No limit on rows, so the decoder takes the same ones as Qt's reader. A bad total or date
    // does not stop decoding: value() is taken here even for the rows to be refused, and the error
    // comes from the tally.
    const QList<OrderFacts> facts =
        OrderPageDecoder::decode(json, std::numeric_limits<qint64>::max(), {QStringLiteral("id")})
            .value()
            .facts;
    DashboardTally decoded;
    decoded.add(facts);
    // Rounded down, with the last range taking what is left: five rows split 1, 1 and 3, six split
    // 2, 2 and 2. With one or two rows the first two ranges are empty, which tests joining empty
    // tallies.
    const qsizetype third = facts.size() / 3;
    DashboardTally joined;
    for (const QList<OrderFacts> &range :
         {facts.mid(0, third), facts.mid(third, third), facts.mid(2 * third)}) {
        DashboardTally tally;
        tally.add(range);
        // The order of joining matters: a row without an id is named by its place, counted over
        // the ranges joined before it.
        joined.append(tally);
    }
    return {
        {"Qt's reader", DashboardCalculator::computeStats(objects), DashboardCalculator::buildTrend(objects)},
        {"page decoder", decoded.stats(), decoded.trend()},
        {"ranges joined", joined.stats(), joined.trend()}};
}

qint64 utcMicros(const char *isoUtc, int micros = 0)
{
    return QDateTime::fromString(QString::fromLatin1(isoUtc), Qt::ISODate).toMSecsSinceEpoch() * 1000 +
           micros;
}

} // namespace

// Each calculation is fed from a table. The first two tests send every row through readAllWays(),
// so a difference between the readers, or between a whole tally and a joined one, shows as a
// failure of that row; the last two call the page decoder and the period functions directly.
class DashboardCalculatorTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once, before the first test. The zone has to be set before local times are worked out,
    // and tzset() makes the C library read the variable again.
    void initTestCase()
    {
        qputenv("TZ", "Europe/Madrid");
        tzset();
    }

    void figuresAndTrend_data();
    void figuresAndTrend();
    void refusesRowsItCannotRead_data();
    void refusesRowsItCannotRead();
    void decoderContinuesAfterTheLastRowTaken_data();
    void decoderContinuesAfterTheLastRowTaken();
    void periodStart_data();
    void periodStart();
};

void DashboardCalculatorTest::figuresAndTrend_data()
{
    QTest::addColumn<QByteArray>("orders");
    // The constructor's figures are, in order: orders, revenue, pending, processing, delivered,
    // cancelled, average.
    QTest::addColumn<DashboardStats>("stats");
    QTest::addColumn<QStringList>("trend");

    // With no orders the average is 0, not the result of dividing by zero, and the trend is an
    // empty list, not an error.
    QTest::newRow("no orders") << QByteArray("[]") << DashboardStats(0, 0.0, 0, 0, 0, 0, 0.0)
                               << QStringList();
    // A cancelled order still counts in the revenue and the average: 10 + 5 = 15, and 15 / 2 =
    // 7.5.
    QTest::newRow("delivered 10 and cancelled 5")
        << QByteArray(R"([{"total": 10.0, "status": "delivered", "created_at": "2024-03-05T10:00:00+00:00"},
                          {"total": 5.0, "status": "cancelled", "created_at": "2024-03-05T11:00:00+00:00"}])")
        << DashboardStats(2, 15.0, 0, 0, 1, 1, 7.5) << QStringList{"2024-03-05T00:00:00 2 15"};
    // The row without a status and the "returned" one count in the totals but under no status, so
    // the four status figures add up to 3 of 5 orders. Revenue is 12 + 1.5 + 2.5 + 4 + 0 = 20, the
    // average 20 / 5 = 4.
    QTest::newRow("integer total, every status, none and an unknown one")
        << QByteArray(R"([{"total": 12, "status": "pending", "created_at": "2024-03-05T10:00:00Z"},
                          {"total": 1.5, "status": "processing", "created_at": "2024-03-05T10:00:00Z"},
                          {"total": 2.5, "status": "delivered", "created_at": "2024-03-05T10:00:00Z"},
                          {"total": 4, "created_at": "2024-03-05T10:00:00Z"},
                          {"total": 0, "status": "returned", "created_at": "2024-03-05T10:00:00Z"}])")
        << DashboardStats(5, 20.0, 1, 1, 1, 0, 4.0) << QStringList{"2024-03-05T00:00:00 5 20"};
    QTest::newRow("capital Pending counts only in the totals")
        << QByteArray(R"([{"total": 8, "status": "Pending", "created_at": "2024-03-05T10:00:00Z"},
                          {"total": 2, "status": "pending", "created_at": "2024-03-05T10:00:00Z"}])")
        << DashboardStats(2, 10.0, 1, 0, 0, 0, 5.0) << QStringList{"2024-03-05T00:00:00 2 10"};
    // 10 / 3 has no exact decimal form. QCOMPARE allows doubles just a tiny relative difference,
    // so an average rounded to 3.33 would fail.
    QTest::newRow("average not rounded")
        << QByteArray(R"([{"total": 10, "status": "delivered", "created_at": "2024-03-05T10:00:00Z"},
                          {"total": 0, "status": "delivered", "created_at": "2024-03-05T10:00:00Z"},
                          {"total": 0, "status": "delivered", "created_at": "2024-03-05T10:00:00Z"}])")
        << DashboardStats(3, 10.0, 0, 0, 3, 0, 10.0 / 3) << QStringList{"2024-03-05T00:00:00 3 10"};

    // The day of a time with an offset is its UTC day; a time without one keeps the day it names.
    QTest::newRow("same UTC day, late evening included")
        << QByteArray(R"([{"total": 1, "status": "pending", "created_at": "2024-03-05T10:00:00+00:00"},
                          {"total": 2, "status": "pending", "created_at": "2024-03-05T23:30:00+00:00"}])")
        << DashboardStats(2, 3.0, 2, 0, 0, 0, 1.5) << QStringList{"2024-03-05T00:00:00 2 3"};
    // 23:30 at five hours behind UTC is 04:30 UTC on the 6th, so the order belongs to the 6th
    // though its text says the 5th.
    QTest::newRow("west of UTC: the next UTC day")
        << QByteArray(R"([{"total": 1, "status": "pending", "created_at": "2024-03-05T23:30:00-05:00"}])")
        << DashboardStats(1, 1.0, 1, 0, 0, 0, 1.0) << QStringList{"2024-03-06T00:00:00 1 1"};
    // 00:30 at +01:00 is 23:30 UTC on the 5th. Madrid's own calendar already says the 6th, so this
    // row fails if the local day is used.
    QTest::newRow("local half past midnight with its offset: the previous UTC day")
        << QByteArray(R"([{"total": 1, "status": "pending", "created_at": "2024-03-06T00:30:00+01:00"}])")
        << DashboardStats(1, 1.0, 1, 0, 0, 0, 1.0) << QStringList{"2024-03-05T00:00:00 1 1"};
    // Were these taken as Madrid times and turned into UTC, 00:30 on the 6th would fall on the
    // 5th; each must stay on the day it names. The second row also has a space in place of the T.
    QTest::newRow("no zone: the day as written")
        << QByteArray(R"([{"total": 1, "status": "pending", "created_at": "2024-03-05T23:30:00"},
                          {"total": 2, "status": "pending", "created_at": "2024-03-06 00:30:00"}])")
        << DashboardStats(2, 3.0, 2, 0, 0, 0, 1.5)
        << QStringList{"2024-03-05T00:00:00 1 1", "2024-03-06T00:00:00 1 2"};
    // 22:00:00.5 at -03 is 01:00:00.5 UTC on the 6th, while the bare date stays on the 5th, so the
    // row given first comes second in the trend.
    QTest::newRow("PostgreSQL's short offset and a date alone")
        << QByteArray(R"([{"total": 1, "status": "pending", "created_at": "2024-03-05 22:00:00.5-03"},
                          {"total": 2, "status": "pending", "created_at": "2024-03-05"}])")
        << DashboardStats(2, 3.0, 2, 0, 0, 0, 1.5)
        << QStringList{"2024-03-05T00:00:00 1 2", "2024-03-06T00:00:00 1 1"};

    // Days are sorted by date across months and years, whatever the order of the rows, and rows of
    // one day are summed even when others stand between them: 4 + 6 = 10 on 1 April.
    QTest::newRow("newest first still gives oldest first")
        << QByteArray(R"([{"total": 3, "status": "delivered", "created_at": "2024-04-02T09:00:00+00:00"},
                          {"total": 4, "status": "delivered", "created_at": "2024-04-01T09:00:00+00:00"},
                          {"total": 5, "status": "delivered", "created_at": "2024-03-31T09:00:00+00:00"},
                          {"total": 6, "status": "delivered", "created_at": "2024-04-01T08:00:00+00:00"},
                          {"total": 7, "status": "delivered", "created_at": "2023-12-31T23:59:59+00:00"}])")
        << DashboardStats(5, 25.0, 0, 0, 5, 0, 5.0)
        << QStringList{"2023-12-31T00:00:00 1 7", "2024-03-31T00:00:00 1 5", "2024-04-01T00:00:00 2 10",
                       "2024-04-02T00:00:00 1 3"};
    // Madrid moves its clocks on 31 March at 02:00: each point is still that day's local midnight.
    QTest::newRow("days around the change to summer time")
        << QByteArray(R"([{"total": 1, "status": "pending", "created_at": "2024-03-31T12:00:00+00:00"},
                          {"total": 1, "status": "pending", "created_at": "2024-03-30T12:00:00+00:00"}])")
        << DashboardStats(2, 2.0, 2, 0, 0, 0, 1.0)
        << QStringList{"2024-03-30T00:00:00 1 1", "2024-03-31T00:00:00 1 1"};
}

void DashboardCalculatorTest::figuresAndTrend()
{
    QFETCH(QByteArray, orders);
    QFETCH(DashboardStats, stats);
    QFETCH(QStringList, trend);

    // Guards the table itself: a slip in the JSON text would parse to no rows, and this catches it
    // before the figures are compared.
    QCOMPARE(rows(orders.constData()).isEmpty(), orders == "[]");
    for (const Reading &reading : readAllWays(orders)) {
        const Result<DashboardStats> &figures = reading.stats;
        // The inner parentheses join ": " to the QString first; without them two plain character
        // pointers would be added, which does not compile.
        QVERIFY2(figures.ok(), qPrintable(reading.way + (": " + figures.error())));
        QCOMPARE(figures.value().totalOrders(), stats.totalOrders());
        QCOMPARE(figures.value().totalRevenue(), stats.totalRevenue());
        QCOMPARE(figures.value().pendingOrders(), stats.pendingOrders());
        QCOMPARE(figures.value().processingOrders(), stats.processingOrders());
        QCOMPARE(figures.value().deliveredOrders(), stats.deliveredOrders());
        QCOMPARE(figures.value().cancelledOrders(), stats.cancelledOrders());
        QCOMPARE(figures.value().averageOrderValue(), stats.averageOrderValue());

        const Result<QList<OrderTrend>> &days = reading.trend;
        QVERIFY2(days.ok(), qPrintable(reading.way + (": " + days.error())));
        QCOMPARE(describe(days.value()), trend);
    }
}

void DashboardCalculatorTest::refusesRowsItCannotRead_data()
{
    QTest::addColumn<QByteArray>("orders");
    // A bad total fails both the figures and the trend, a bad date the trend alone. The flag also
    // picks whose error text is compared.
    QTest::addColumn<bool>("statsFail");
    QTest::addColumn<QString>("error");

    // The error names the order by its id when it has one, be it text as here or a number as in
    // the next row, and otherwise by its place.
    QTest::newRow("total missing")
        << QByteArray(R"([{"id": "a1", "status": "pending", "created_at": "2024-03-05"}])") << true
        << R"(Exception: "total" of order a1 is not a number)";
    QTest::newRow("total null") << QByteArray(R"([{"id": 7, "total": null, "created_at": "2024-03-05"}])")
                                << true << R"(Exception: "total" of order 7 is not a number)";
    // Text is refused even when it spells a number. The row has no id, so it is named by its place
    // counted from 1: "order row 2".
    QTest::newRow("total as text")
        << QByteArray(
               R"([{"total": 1, "created_at": "2024-03-05"}, {"total": "12.50", "created_at": "2024-03-05"}])")
        << true << R"(Exception: "total" of order row 2 is not a number)";
    // Six rows, so that the joined ranges' row places are counted across ranges.
    QTest::newRow("a row without a key past the first ranges")
        << QByteArray(R"([{"id": "f1", "total": 1, "created_at": "2024-03-05"},
                          {"id": "f2", "total": 1, "created_at": "2024-03-05"},
                          {"id": "f3", "total": 1, "created_at": "2024-03-05"},
                          {"id": "f4", "total": 1, "created_at": "2024-03-05"},
                          {"total": null, "created_at": "2024-03-05"},
                          {"total": "1", "created_at": "2024-03-05"}])")
        << true << R"(Exception: "total" of order row 5 is not a number)";
    // The bad date is in the first range of two rows, the bad total in the third. The figures must
    // not stop at the date: their error is about g6, though g2 comes earlier.
    QTest::newRow("a bad date in one range, a bad total in a later one")
        << QByteArray(R"([{"id": "g1", "total": 1, "created_at": "2024-03-05"},
                          {"id": "g2", "total": 1},
                          {"id": "g3", "total": 1, "created_at": "2024-03-05"},
                          {"id": "g4", "total": 1, "created_at": "2024-03-05"},
                          {"id": "g5", "total": 1, "created_at": "2024-03-05"},
                          {"id": "g6", "total": true, "created_at": "2024-03-05"}])")
        << true << R"(Exception: "total" of order g6 is not a number)";
    // Two dates are bad, and the first one is reported. It opens the third range, so its place
    // there is 1, and the four rows of the ranges before make it row 5.
    QTest::newRow("a bad date in a later range")
        << QByteArray(R"([{"id": "h1", "total": 1, "created_at": "2024-03-05"},
                          {"id": "h2", "total": 1, "created_at": "2024-03-05"},
                          {"id": "h3", "total": 1, "created_at": "2024-03-05"},
                          {"id": "h4", "total": 1, "created_at": "2024-03-05"},
                          {"total": 1, "created_at": "hoy"},
                          {"id": "h6", "total": 1}])")
        << false << R"(Exception: "created_at" of order row 5 is not a date-time)";
    QTest::newRow("created_at missing") << QByteArray(R"([{"id": "b2", "total": 1}])") << false
                                        << R"(Exception: "created_at" of order b2 is not a date-time)";
    QTest::newRow("created_at a number")
        << QByteArray(R"([{"id": "b3", "total": 1, "created_at": 1709632800}])") << false
        << R"(Exception: "created_at" of order b3 is not a date-time)";
    // Well formed, but 30 February does not exist: the date must be checked against the calendar
    // and not just by its pattern.
    QTest::newRow("created_at not a date")
        << QByteArray(R"([{"id": "b4", "total": 1, "created_at": "2024-02-30T10:00:00Z"}])") << false
        << R"(Exception: "created_at" of order b4 is not a date-time)";
}

void DashboardCalculatorTest::refusesRowsItCannotRead()
{
    QFETCH(QByteArray, orders);
    QFETCH(bool, statsFail);
    QFETCH(QString, error);

    // A row whose JSON did not parse would leave nothing to refuse, so that is ruled out first.
    QVERIFY(!rows(orders.constData()).isEmpty());
    for (const Reading &reading : readAllWays(orders)) {
        QCOMPARE(reading.stats.ok(), !statsFail);
        // The trend must fail in every row of this table, for a bad total as well as a bad date.
        // Its error text is compared only where the figures succeed.
        QVERIFY(!reading.trend.ok());
        QCOMPARE(statsFail ? reading.stats.error() : reading.trend.error(), error);
    }
}

void DashboardCalculatorTest::decoderContinuesAfterTheLastRowTaken_data()
{
    QTest::addColumn<QByteArray>("body");
    // Limits how many rows are turned into facts. The `rows` column still counts all the rows in
    // the body, so the two differ when a page holds more than is wanted.
    QTest::addColumn<qint64>("maxRows");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<qint64>("rows");
    // The named keys of the last row taken, with the values as they came.
    QTest::addColumn<QJsonObject>("last");
    QTest::addColumn<QString>("error");

    // Made to mislead a quick reader: the first row has an inner object with an "id" of its own,
    // which must not be taken for the row's, the second a null date, the third an id that is a
    // fraction.
    const QByteArray three = R"([{"id": "a", "total": 1, "created_at": "2024-03-05", "items": [{"id": "x"}]},
                                 {"id": "b", "total": 2, "created_at": null},
                                 {"id": 7.5, "total": 3, "created_at": "2024-03-07"}])";
    const qint64 all = std::numeric_limits<qint64>::max();
    // The id comes back as the number 7.5, not as text. The LL suffix makes the counts qint64,
    // because QtTest insists that a value has its column's type.
    QTest::newRow("by key") << three << all << QStringList{"id"} << 3LL << QJsonObject{{"id", 7.5}}
                            << QString();
    // Two of three rows are taken, so the last one is b, not the final row of the page. Its null
    // date is kept as a null; compare the next row, where a key that is absent is left out.
    QTest::newRow("up to the rows wanted")
        << three << 2LL << QStringList{"id", "created_at"} << 3LL
        << QJsonObject{{"id", "b"}, {"created_at", QJsonValue::Null}} << QString();
    QTest::newRow("a key the row lacks is left out")
        << three << 1LL << QStringList{"id", "updated_at"} << 3LL << QJsonObject{{"id", "a"}} << QString();
    // An empty list is a good reply: no rows, and no last row, so `last` is an empty object.
    QTest::newRow("empty page") << QByteArray("[]") << all << QStringList{"id"} << 0LL << QJsonObject()
                                << QString();
    QTest::newRow("not a list") << QByteArray(R"({"id": "a"})") << all << QStringList{"id"} << 0LL
                                << QJsonObject() << "Unexpected reply: not a list of rows";
    // The body breaks off inside the first row. The whole page must be refused, not cut down to
    // what could be read.
    QTest::newRow("cut off") << QByteArray(R"([{"id": "a", "total": 1)") << all << QStringList{"id"} << 0LL
                             << QJsonObject() << "Invalid JSON reply";
}

void DashboardCalculatorTest::decoderContinuesAfterTheLastRowTaken()
{
    QFETCH(QByteArray, body);
    QFETCH(qint64, maxRows);
    QFETCH(QStringList, keys);
    QFETCH(qint64, rows);
    QFETCH(QJsonObject, last);
    QFETCH(QString, error);

    const Result<OrderPageDecoder::Page> shape = OrderPageDecoder::decode(body, maxRows, keys);
    if (!error.isEmpty()) {
        QVERIFY(!shape.ok());
        // Only the start is compared, so the error may go on with further detail. Rows and last
        // key are not looked at for a refused body.
        QVERIFY2(shape.error().startsWith(error), qPrintable(shape.error()));
        return;
    }
    QVERIFY2(shape.ok(), qPrintable(shape.error()));
    QCOMPARE(shape.value().rows, rows);
    QCOMPARE(shape.value().last, last);
    // The smaller of the two counts: 3 rows with a limit of 2 give 2 facts, and with no limit all
    // 3.
    QCOMPARE(shape.value().facts.size(), std::min(rows, maxRows));
}

void DashboardCalculatorTest::periodStart_data()
{
    QTest::addColumn<qint64>("now");
    QTest::addColumn<int>("days");
    QTest::addColumn<QString>("start");

    // 30 times 24 hours before 5 March is 4 February, as 2024 has a 29 February. 13:22 UTC is
    // written as Madrid's 14:22 with its offset.
    QTest::newRow("30 days, winter") << utcMicros("2024-03-05T13:22:11.123Z") << 30
                                     << QStringLiteral("2024-02-04T14:22:11.123+01:00");
    // The fraction has six digits when there are microseconds to show; otherwise it has three,
    // even for a whole second, as the next row expects.
    QTest::newRow("microseconds kept") << utcMicros("2024-03-05T13:22:11.123Z", 456) << 7
                                       << QStringLiteral("2024-02-27T14:22:11.123456+01:00");
    QTest::newRow("whole second keeps three zeros")
        << utcMicros("2024-01-20T09:00:00Z") << 7 << QStringLiteral("2024-01-13T10:00:00.000+01:00");
    // Seven times 24 hours before 12:00 summer time is 11:00 winter time, not 12:00.
    QTest::newRow("across the change to summer time")
        << utcMicros("2024-03-31T10:00:00Z") << 7 << QStringLiteral("2024-03-24T11:00:00.000+01:00");
    // 11:00 UTC is 12:00 in Madrid in December but 13:00 on 2 September, when summer time holds,
    // so both the hour and the offset differ from today's.
    QTest::newRow("90 days across the change back")
        << utcMicros("2024-12-01T11:00:00Z") << 90 << QStringLiteral("2024-09-02T13:00:00.000+02:00");
}

void DashboardCalculatorTest::periodStart()
{
    QFETCH(qint64, now);
    QFETCH(int, days);
    QFETCH(QString, start);

    QCOMPARE(DashboardCalculator::periodStartText(now, days), start);
    // A day is 86,400,000,000 microseconds whatever the clocks do, so seven days are exactly
    // 604,800,000,000 even across a change of time.
    QCOMPARE(now - DashboardCalculator::periodStart(now, days), qint64(days) * 86'400'000'000);
}

// Needs no display: main() makes a plain core application, which is enough for calculations
// without a window.
QTEST_GUILESS_MAIN(DashboardCalculatorTest)
#include "dashboard_calculator_test.moc"
