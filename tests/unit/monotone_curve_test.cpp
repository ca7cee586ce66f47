// The sales trend's smooth curve: through every point, and between two neighbouring points never
// past either of them, so it keeps to the points' range (never below zero for sales) and rises
// or falls wherever the points do.

#include "dashboard/monotone_curve.h"

#include <QTest>
#include <algorithm>
#include <cmath>

class MonotoneCurveTest : public QObject {
    Q_OBJECT

private slots:
    void staysWithinEachStep_data();
    void staysWithinEachStep();
};

void MonotoneCurveTest::staysWithinEachStep_data()
{
    QTest::addColumn<QList<double>>("xs");
    QTest::addColumn<QList<double>>("ys");
    QTest::addColumn<int>("steps");

    const QList<double> days{0, 1, 2, 3, 4, 5, 6};
    // A cubic spline through these dips far below zero beside the spike.
    QTest::newRow("a spike between quiet days") << days << QList<double>{0, 0, 90000, 0, 0, 100, 0} << 16;
    QTest::newRow("a steady rise with a pause")
        << days.mid(0, 6) << QList<double>{10, 20, 35, 35, 80, 200} << 16;
    QTest::newRow("a jump after a flat stretch")
        << days.mid(0, 6) << QList<double>{0, 0, 0, 50000, 52000, 52000} << 16;
    QTest::newRow("a zigzag") << days.mid(0, 5) << QList<double>{5000, 0, 5000, 0, 5000} << 16;
    QTest::newRow("a steep fall to almost nothing")
        << days.mid(0, 4) << QList<double>{1e6, 3e5, 0.5, 0} << 32;
    QTest::newRow("uneven spacing") << QList<double>{0, 1, 5, 6} << QList<double>{100, 0, 0, 1000} << 16;
    QTest::newRow("two points") << days.mid(0, 2) << QList<double>{3, 7} << 4;
    QTest::newRow("one step per segment") << days.mid(0, 3) << QList<double>{3, 9000, 7} << 1;
    QTest::newRow("a single point") << days.mid(0, 1) << QList<double>{42} << 16;
    QTest::newRow("no points") << QList<double>{} << QList<double>{} << 16;
}

void MonotoneCurveTest::staysWithinEachStep()
{
    QFETCH(QList<double>, xs);
    QFETCH(QList<double>, ys);
    QFETCH(int, steps);

    QList<QPointF> points;
    for (qsizetype i = 0; i < xs.size(); ++i)
        points.append(QPointF(xs[i], ys[i]));
    const QList<QPointF> curve = MonotoneCurve::sample(points, steps);

    QCOMPARE(curve.size(), points.size() < 2 ? points.size() : (points.size() - 1) * steps + 1);
    for (qsizetype k = 0; k < points.size(); ++k)
        QCOMPARE(curve[k * steps], points[k]);

    for (qsizetype k = 0; k + 1 < points.size(); ++k) {
        const double from = points[k].y();
        const double to = points[k + 1].y();
        const double slack = 1e-9 * std::max({1.0, std::abs(from), std::abs(to)});
        for (qsizetype i = k * steps; i < (k + 1) * steps; ++i) {
            const QPointF &here = curve[i];
            const QPointF &next = curve[i + 1];
            QVERIFY(next.x() > here.x());
            // Never past the segment's ends, and always heading from one to the other.
            QVERIFY2(next.y() >= std::min(from, to) - slack && next.y() <= std::max(from, to) + slack,
                     qPrintable(QStringLiteral("%1 at x = %2").arg(next.y()).arg(next.x())));
            const double rise = next.y() - here.y();
            QVERIFY2(to >= from ? rise >= -slack : rise <= slack,
                     qPrintable(QStringLiteral("turns at x = %1").arg(next.x())));
        }
    }
}

QTEST_GUILESS_MAIN(MonotoneCurveTest)
#include "monotone_curve_test.moc"
