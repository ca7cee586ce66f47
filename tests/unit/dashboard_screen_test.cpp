// What the dashboard section draws from given figures: the grid's columns and card shape at the
// 800-pixel boundary, the card texts in the amount format, the doughnut's sections, and the day
// labels under the trend.

#include "common/material_icons.h"
#include "common/palette.h"
#include "dashboard/dashboard_screen.h"

#include <QTest>

// QtTest runs a slot ending in _data first, then the slot of the same name once per row. The
// paired names must match, and so must the column names and types with the QFETCH lines. The
// checks call static functions of DashboardScreenState, so no screen is built and nothing carries
// over from one row to the next.
class DashboardScreenTest : public QObject {
    Q_OBJECT

private slots:
    void gridFollowsWindowWidth_data();
    void gridFollowsWindowWidth();
    void cardTexts_data();
    void cardTexts();
    void cardsAndSectionsInTheirOrder();
    void dayLabels_data();
    void dayLabels();
    void dayLabelPositions_data();
    void dayLabelPositions();
    void aRepeatedDayIsLabelledOnce();
    void valueRange_data();
    void valueRange();
    void curveSteps_data();
    void curveSteps();
};

void DashboardScreenTest::gridFollowsWindowWidth_data()
{
    QTest::addColumn<qreal>("width");
    QTest::addColumn<int>("columns");
    QTest::addColumn<qreal>("ratio");

    // The cast is needed because a row value must have exactly its column's type, and a bare 700
    // would be an int.
    QTest::newRow("700") << qreal(700) << 2 << qreal(1.2);
    QTest::newRow("800 exactly") << qreal(800) << 2 << qreal(1.2);
    // The boundary itself belongs to the narrow side, and the width is compared with its fraction:
    // 800 gives 2 columns, while 800.5, which an int would cut to 800, already gives 4.
    QTest::newRow("800.5") << qreal(800.5) << 4 << qreal(1.5);
    QTest::newRow("801") << qreal(801) << 4 << qreal(1.5);
    QTest::newRow("1280") << qreal(1280) << 4 << qreal(1.5);
}

void DashboardScreenTest::gridFollowsWindowWidth()
{
    QFETCH(qreal, width);
    QFETCH(int, columns);
    QFETCH(qreal, ratio);

    QCOMPARE(DashboardScreenState::columnsFor(width), columns);
    QCOMPARE(DashboardScreenState::aspectRatioFor(columns), ratio);
}

void DashboardScreenTest::cardTexts_data()
{
    QTest::addColumn<DashboardStats>("stats");
    QTest::addColumn<QStringList>("values");

    QTest::newRow("no orders") << DashboardStats() << QStringList{"0", "$ 0.00", "0", "$ 0.00"};
    // The arguments are orders, revenue, the counts for pending, in process, delivered and
    // cancelled, then the average. The order count is shown without separators, the amounts with
    // thousands commas and two decimals.
    QTest::newRow("millions, rounded to cents") << DashboardStats(1234, 1234567.891, 17, 0, 0, 0, 1000.4626)
                                                << QStringList{"1234", "$ 1,234,567.89", "17", "$ 1,000.46"};
    QTest::newRow("a thousand and a half")
        << DashboardStats(2, 1234.5, 0, 1, 1, 0, 617.25) << QStringList{"2", "$ 1,234.50", "0", "$ 617.25"};
    // 0.125 is exact in binary, so 12.5 cents is a true tie and must become 13; rounding halves to
    // even would give 12. The average, 1.5625 cents, goes to 2.
    QTest::newRow("half a cent rounds up")
        << DashboardStats(8, 0.125, 3, 0, 0, 0, 0.015625) << QStringList{"8", "$ 0.13", "3", "$ 0.02"};
}

void DashboardScreenTest::cardTexts()
{
    QFETCH(DashboardStats, stats);
    QFETCH(QStringList, values);

    QStringList shown;
    for (const StatCardContent &card : DashboardScreenState::statCardsFor(stats))
        shown << card.value;
    QCOMPARE(shown, values);
}

void DashboardScreenTest::cardsAndSectionsInTheirOrder()
{
    // The status counts run 1, 2, 3, 4 in section order, so two swapped sections would show. The i
    // + 1 check below relies on this.
    const DashboardStats stats(10, 100.0, 1, 2, 3, 4, 10.0);

    const QList<StatCardContent> cards = DashboardScreenState::statCardsFor(stats);
    // A failed QCOMPARE leaves the function, so the loop below never calls at() past the end of a
    // short list.
    QCOMPARE(cards.size(), 4);
    const QStringList titles{"Total Pedidos", "Ingresos Totales", "Pedidos Pendientes", "Valor Promedio"};
    const QList<char16_t> icons{icon::shoppingBag, icon::attachMoney, icon::accessTime, icon::trendingUp};
    const QList<QRgb> cardColours{palette::blue, palette::green, palette::orange, palette::purple};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(cards.at(i).title, titles.at(i));
        QCOMPARE(cards.at(i).icon, icon::glyph(icons.at(i)));
        QCOMPARE(cards.at(i).color.rgba(), cardColours.at(i));
    }

    const QList<StatusSliceContent> slices = DashboardScreenState::statusSlicesFor(stats);
    QCOMPARE(slices.size(), 4);
    const QStringList labels{"Pendientes", "En Proceso", "Entregados", "Cancelados"};
    const QList<QRgb> sliceColours{palette::orange, palette::blue, palette::green, palette::red};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(slices.at(i).label, labels.at(i));
        QCOMPARE(slices.at(i).value, qint64(i + 1));
        QCOMPARE(slices.at(i).color.rgba(), sliceColours.at(i));
    }
}

void DashboardScreenTest::dayLabels_data()
{
    QTest::addColumn<int>("points");
    QTest::addColumn<double>("position");
    QTest::addColumn<QString>("label");

    QTest::newRow("one point at 0") << 1 << 0.0 << "5/3";
    // The position is cut to an index, not rounded: 1.75 becomes 1, the second date, shown as
    // day/month without leading zeros.
    QTest::newRow("fraction dropped") << 3 << 1.75 << "6/3";
    QTest::newRow("last point") << 3 << 2.0 << "12/11";
    QTest::newRow("past the last") << 3 << 3.0 << "";
    QTest::newRow("below 0") << 3 << -1.0 << "";
    // Cutting goes toward zero, so -0.5 becomes index 0 and gets the first label, while -1.0 stays
    // negative and gets none.
    QTest::newRow("just below 0 drops its fraction to 0") << 3 << -0.5 << "5/3";
    QTest::newRow("no points") << 0 << 0.0 << "";
}

void DashboardScreenTest::dayLabels()
{
    QFETCH(int, points);
    QFETCH(double, position);
    QFETCH(QString, label);

    // A row may ask for at most these three points, since the loop takes its dates from here by
    // index.
    const QList<QDate> dates{QDate(2024, 3, 5), QDate(2024, 3, 6), QDate(2024, 11, 12)};
    QList<OrderTrend> trend;
    for (int i = 0; i < points; ++i)
        trend.append(OrderTrend(dates.at(i).startOfDay(), 1, 1.0));
    QCOMPARE(DashboardScreenState::dayLabel(trend, position), label);
}

void DashboardScreenTest::dayLabelPositions_data()
{
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("maxLabels");
    QTest::addColumn<QList<int>>("positions");

    QTest::newRow("none") << 0 << 10 << QList<int>{};
    QTest::newRow("one") << 1 << 10 << QList<int>{0};
    QTest::newRow("all fit") << 4 << 10 << QList<int>{0, 1, 2, 3};
    // The step is points over labels, rounded up: 7 / 4 gives 2.
    QTest::newRow("every second") << 7 << 4 << QList<int>{0, 2, 4, 6};
    // 90 / 12 is 7.5, so the step is 8 and gives exactly 12 labels; a step of 7 would give 13. The
    // last point, 89, goes without a label.
    QTest::newRow("90 days in 12") << 90 << 12 << QList<int>{0, 8, 16, 24, 32, 40, 48, 56, 64, 72, 80, 88};
}

void DashboardScreenTest::dayLabelPositions()
{
    QFETCH(int, points);
    QFETCH(int, maxLabels);
    QFETCH(QList<int>, positions);

    QCOMPARE(DashboardScreenState::dayLabelPositions(points, maxLabels), positions);
}

void DashboardScreenTest::aRepeatedDayIsLabelledOnce()
{
    // Only days with orders are points, so two of them a year apart can sit side by side.
    QList<OrderTrend> trend;
    for (const QDate &date : {QDate(2024, 3, 5), QDate(2025, 3, 5), QDate(2025, 3, 6)})
        trend.append(OrderTrend(date.startOfDay(), 1, 1.0));
    // Both 5 March points read "5/3", so the second is dropped. The next label keeps its own
    // index, 2, and does not move up to fill the gap.
    const QList<std::pair<QString, int>> expected{{"5/3", 0}, {"6/3", 2}};
    QCOMPARE(DashboardScreenState::dayLabelsFor(trend, 10), expected);
}

void DashboardScreenTest::valueRange_data()
{
    QTest::addColumn<QList<double>>("revenues");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");

    // With no days the range is taken as 0 to 1, plus the 8% margin on top.
    QTest::newRow("no days") << QList<double>{} << 0.0 << 1.08;
    QTest::newRow("one day without sales") << QList<double>{0} << 0.0 << 1.0;
    // A single value has no spread to take a margin from, so it gets 10% of itself on both sides:
    // 5000 gives 4500 to 5500.
    QTest::newRow("one day") << QList<double>{5000} << 4500.0 << 5500.0;
    QTest::newRow("quiet days and a spike") << QList<double>{0, 0, 90000, 0} << 0.0 << 97200.0;
    // The margin is 8% of the spread: 89900 * 0.08 = 7192 goes on top. Below, 100 - 7192 would be
    // negative, so the low end stops at 0 because no day is negative.
    QTest::newRow("a quiet day stops at zero") << QList<double>{100, 90000} << 0.0 << 97192.0;
    QTest::newRow("busy days keep their room") << QList<double>{50000, 52000, 51000} << 49840.0 << 52160.0;
    // With a negative day the stop at zero no longer applies: the spread is 1500, the margin 120,
    // and the low end -620.
    QTest::newRow("a day of refunds goes below zero") << QList<double>{-500, 1000} << -620.0 << 1120.0;
}

void DashboardScreenTest::valueRange()
{
    QFETCH(QList<double>, revenues);
    QFETCH(double, low);
    QFETCH(double, high);

    QList<OrderTrend> trend;
    for (qsizetype i = 0; i < revenues.size(); ++i)
        trend.append(OrderTrend(QDate(2024, 3, 5).addDays(i).startOfDay(), 1, revenues[i]));
    const auto [from, to] = DashboardScreenState::valueRangeFor(trend);
    // QCOMPARE allows a tiny relative difference between doubles, but none against 0.0, so the
    // rows that stop at zero must give exactly 0.
    QCOMPARE(from, low);
    QCOMPARE(to, high);
}

void DashboardScreenTest::curveSteps_data()
{
    QTest::addColumn<int>("points");
    QTest::addColumn<qreal>("width");
    QTest::addColumn<int>("steps");

    QTest::newRow("one point") << 1 << qreal(800) << 1;
    // The figures fit one step per 4 pixels between neighbouring points: 900 / 6 gaps is 150, and
    // 150 / 4 = 37.5 becomes 38. The other rows show the limits, 64 at most and 1 at least, even
    // for a single point or zero width.
    QTest::newRow("a week, wide") << 7 << qreal(900) << 38;
    QTest::newRow("two points, very wide") << 2 << qreal(2000) << 64;
    QTest::newRow("90 days, narrow") << 90 << qreal(300) << 1;
    QTest::newRow("not yet laid out") << 30 << qreal(0) << 1;
}

void DashboardScreenTest::curveSteps()
{
    QFETCH(int, points);
    QFETCH(qreal, width);
    QFETCH(int, steps);

    QCOMPARE(DashboardScreenState::curveStepsFor(points, width), steps);
}

// Starts only a core application, so the tests run without a display.
QTEST_GUILESS_MAIN(DashboardScreenTest)
#include "dashboard_screen_test.moc"
