// The dashboard section in a real window: the figures of the shared service on the page, the
// grid at the 800-pixel boundary, the exports reached by the keyboard, period choices and
// revisits, the loading and error views with "Reintentar", an empty period, and reloading by
// pulling the page (F5 is the home shell's).

#include "common/formats.h"
#include "dashboard/dashboard_calculator.h"
#include "dashboard/dashboard_screen.h"
#include "ui/accessibility_audit.h"
#include "ui/dashboard_ui_fixture.h"

#include <QCategoryAxis>
#include <QFont>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPieSeries>
#include <QPieSlice>
#include <QSignalSpy>
#include <QUrlQuery>
#include <QValueAxis>
#include <QXYSeries>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>
#include <set>

Q_IMPORT_QML_PLUGIN(VeloraPlugin)

namespace {

// Microseconds since the epoch. A fixed clock makes the start of the period exact, so the first
// load and the retry must ask for the very same text.
const qint64 kNow = 1'709'645'000'123'456; // 2024-03-05T13:23:20.123456Z

} // namespace

class DashboardScreenUiTest : public QObject {
    Q_OBJECT

    DashboardUiFixture m_ui;

    QString text(const QString &name) const { return m_ui.find(name)->property("text").toString(); }
    bool pageShown() const { return DashboardUiFixture::shown(m_ui.find("dashboardPage")); }
    bool loadingShown() const { return DashboardUiFixture::shown(m_ui.find("loadingIndicator")); }
    bool errorShown() const { return DashboardUiFixture::shown(m_ui.find("errorView")); }
    // Exactly one of the three views at a time.
    bool onlyView(bool loading, bool error, bool page) const
    {
        // Looks at this instant only. Used plainly it demands that the view has already changed;
        // inside QTRY_VERIFY it waits for the change.
        return loadingShown() == loading && errorShown() == error && pageShown() == page;
    }
    // The series of a chart (a ChartView keeps them outside the QObject tree of its item).
    QAbstractSeries *series(const QString &chart, int index = 0) const
    {
        // Stays null when the call fails, so callers check the result after their cast. In the
        // trend chart index 0 is the curve and 1 the dots.
        QAbstractSeries *found = nullptr;
        QMetaObject::invokeMethod(m_ui.find(chart), "series", Q_RETURN_ARG(QAbstractSeries *, found),
                                  Q_ARG(int, index));
        return found;
    }
    QList<double> sliceValues() const
    {
        // Stays empty if the chart holds no pie series, so the comparison fails instead of the
        // test crashing.
        QList<double> values;
        if (auto *ring = qobject_cast<QPieSeries *>(series("statusChart"))) {
            for (QPieSlice *slice : ring->slices())
                values << slice->value();
        }
        return values;
    }
    QStringList cardValues() const
    {
        // In the order of the cards: orders, revenue, pending orders, average order value.
        QStringList values;
        for (QQuickItem *card : m_ui.findAll("statCard"))
            values << card->property("value").toString();
        return values;
    }

private slots:
    void initTestCase();
    void pageShowsTheServiceFigures_data();
    void pageShowsTheServiceFigures();
    void everyFigureReadsInItsCard_data();
    void everyFigureReadsInItsCard();
    void everyChoiceOfPeriodReloads();
    void dayLabelsFollowEveryPeriod();
    void aNewVisitStartsAtThirtyDays();
    void loadingErrorAndRetry();
    void pullingThePageReloads();
    void aLoadOutlivesItsScreen();
    void cleanup() { m_ui.closeApp(); }
};

void DashboardScreenUiTest::initTestCase()
{
    // A failure here ends the run before any test function.
    QVERIFY(m_ui.startSeededServer());
    QVERIFY(m_ui.startFakeServer());
}

void DashboardScreenUiTest::pageShowsTheServiceFigures_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("columns");
    QTest::addColumn<qreal>("ratio");
    // 800 itself still belongs to the narrow layout. The ratio is a card's width over its height;
    // the casts keep the value's type equal to the column's, which QTest checks.
    QTest::newRow("800 wide: 2 columns") << 800 << 2 << qreal(1.2);
    QTest::newRow("801 wide: 4 columns") << 801 << 4 << qreal(1.5);
}

void DashboardScreenUiTest::pageShowsTheServiceFigures()
{
    QFETCH(int, width);
    QFETCH(int, columns);
    QFETCH(qreal, ratio);

    QVERIFY(m_ui.openSeededApp());
    QVERIFY(m_ui.showScreen(width, 900));
    // The first frame starts the load of 30 days.
    QTRY_VERIFY_WITH_TIMEOUT(m_ui.service()->stats().has_value() && !m_ui.service()->isLoading(), 20000);
    QTRY_VERIFY(onlyView(false, false, true));
    QVERIFY(!m_ui.service()->error());

    QCOMPARE(m_ui.find("periodChoice")->property("displayText").toString(),
             QStringLiteral("Últimos 30 días"));
    const DashboardStats stats = *m_ui.service()->stats();
    QCOMPARE(cardValues(),
             (QStringList{QString::number(stats.totalOrders()), formats::groupedMoney(stats.totalRevenue()),
                          QString::number(stats.pendingOrders()),
                          formats::groupedMoney(stats.averageOrderValue())}));

    const QList<QQuickItem *> cards = m_ui.findAll("statCard");
    // The grid settles over a frame or two (its width follows the page's, the heights follow).
    QTRY_VERIFY(std::all_of(cards.begin(), cards.end(), [&](QQuickItem *card) {
        return qAbs(card->width() / card->height() - ratio) < 0.01;
    }));
    std::set<int> rows;
    for (QQuickItem *card : cards)
        rows.insert(qRound(card->y()));
    QCOMPARE(int(rows.size()), 4 / columns);
    QVERIFY_READABLE(m_ui.view());

    // The two exports sit before the period choice, reached by the keyboard by their names.
    QVERIFY(DashboardUiFixture::shown(m_ui.find("exportCsvButton")));
    QVERIFY(DashboardUiFixture::shown(m_ui.find("exportPdfButton")));
    m_ui.find("periodChoice")->forceActiveFocus();
    QStringList reached;
    for (int i = 0; i < 2; ++i) {
        QTest::keyClick(m_ui.view(), Qt::Key_Backtab);
        reached << AccessibilityAudit::focusedName(m_ui.view());
    }
    QCOMPARE(reached, (QStringList{"Exportar PDF", "Exportar CSV"}));

    QCOMPARE(sliceValues(),
             (QList<double>{double(stats.pendingOrders()), double(stats.processingOrders()),
                            double(stats.deliveredOrders()), double(stats.cancelledOrders())}));

    QVERIFY(DashboardUiFixture::shown(m_ui.find("trendCard")));
    auto *line = qobject_cast<QXYSeries *>(series("trendChartView"));
    auto *dots = qobject_cast<QXYSeries *>(series("trendChartView", 1));
    QVERIFY(line && dots);
    QTRY_COMPARE(dots->count(), int(m_ui.service()->trends().size()));
    QCOMPARE(dots->at(dots->count() - 1).y(), m_ui.service()->trends().last().revenue());
    // The curve goes through every dot, and the value axis holds all of it, from zero up.
    const QList<QPointF> curve = line->points();
    for (const QPointF &dot : dots->points())
        QVERIFY(curve.contains(dot));
    QValueAxis *values = nullptr;
    for (QAbstractAxis *axis : line->attachedAxes()) {
        if (axis->orientation() == Qt::Vertical)
            values = qobject_cast<QValueAxis *>(axis);
    }
    QVERIFY(values);
    QVERIFY(values->min() >= 0);
    QVERIFY(std::all_of(curve.begin(), curve.end(),
                        [&](const QPointF &p) { return p.y() >= values->min() && p.y() <= values->max(); }));
}

void DashboardScreenUiTest::everyFigureReadsInItsCard_data()
{
    QTest::addColumn<int>("width");
    // Mostly widths just above the 800 boundary, where four cards have the least room, plus a wide
    // window and one with two columns.
    for (int width : {801, 820, 850, 880, 900, 1280, 700})
        QTest::addRow("%d wide", width) << width;
}

// Beside the rail, four cards just over 800 wide are small: their content shrinks to fit, so the
// value shows whole, at a size that reads, without scrolling the card.
void DashboardScreenUiTest::everyFigureReadsInItsCard()
{
    QFETCH(int, width);
    QVERIFY(m_ui.openSeededApp());
    QVERIFY(m_ui.showInShell(width, 900));
    QTRY_VERIFY_WITH_TIMEOUT(m_ui.service()->stats().has_value() && !m_ui.service()->isLoading(), 20000);
    QTRY_VERIFY(pageShown());
    const QList<QQuickItem *> cards = m_ui.findAll("statCard");
    // An exact count, because the all_of and the loop below would pass on an empty list.
    QCOMPARE(cards.size(), 4);
    // The grid settles over a frame or two (its width follows the page's, the heights follow).
    const qreal ratio = width > 800 ? 1.5 : 1.2;
    QTRY_VERIFY(std::all_of(cards.begin(), cards.end(), [&](QQuickItem *card) {
        return qAbs(card->width() / card->height() - ratio) < 0.01;
    }));
    for (QQuickItem *card : cards) {
        const auto *scroller = card->findChild<QQuickItem *>("statScroller");
        auto *content = card->findChild<QQuickItem *>("statContent");
        auto *value = card->findChild<QQuickItem *>("statValue");
        QVERIFY(scroller && content && value);
        const QString what = card->property("title").toString();
        QCOMPARE(scroller->property("contentY").toReal(), 0.0);
        // Content that fits leaves nothing to drag, so the scroller must be inactive as well as at
        // its top.
        QVERIFY2(!scroller->property("interactive").toBool(), qPrintable(what));
        // Maps the height the text really takes into the scroller, which applies the content's
        // shrinking too. The half pixel at the bottom allows for rounding.
        const QRectF shown = value->mapRectToItem(
            scroller, QRectF(0, 0, value->width(), value->property("contentHeight").toReal()));
        QVERIFY2(shown.top() >= 0 && shown.bottom() <= scroller->height() + 0.5,
                 qPrintable(what + QStringLiteral(" at ") + QString::number(shown.bottom())));
        // Both widths are in the value's own unscaled coordinates, so they compare directly.
        QVERIFY2(value->property("contentWidth").toReal() <= value->width(), qPrintable(what));
        // The size as seen: a 24-pixel font at scale 0.6 reads as 14.4 and passes, a 20-pixel one
        // as 12 and fails. A font set in points would give -1 here and fail too.
        const qreal pixelSize = value->property("font").value<QFont>().pixelSize() * content->scale();
        QVERIFY2(pixelSize >= 13, qPrintable(what + QStringLiteral(": ") + QString::number(pixelSize)));
    }
}

void DashboardScreenUiTest::everyChoiceOfPeriodReloads()
{
    QVERIFY(m_ui.openSeededApp());
    QVERIFY(m_ui.showScreen());
    QTRY_VERIFY_WITH_TIMEOUT(pageShown() && m_ui.service()->stats(), 20000);
    // The baseline for the longer period chosen below.
    const qint64 thirtyDays = m_ui.service()->stats()->totalOrders();

    // By keyboard: the drop-down has the focus, and Down chooses the next entry.
    QQuickItem *choice = m_ui.find("periodChoice");
    choice->forceActiveFocus();
    // The entries are 7, 30 and 90 days at indexes 0, 1 and 2; a visit starts at 1, so Down picks
    // 90.
    QTest::keyClick(m_ui.view(), Qt::Key_Down);
    // Not polled on purpose: the loading view must replace the page at once. Otherwise the wait
    // for the page on the next line would be met by the old figures.
    QVERIFY(onlyView(true, false, false));
    QTRY_VERIFY_WITH_TIMEOUT(pageShown(), 20000);
    QCOMPARE(m_ui.state()->property("selectedPeriod").toInt(), 90);
    QCOMPARE(choice->property("displayText").toString(), QStringLiteral("Últimos 90 días"));
    // Needs seeded orders between 30 and 90 days old. The first trend entry is the oldest; asking
    // for 80 days leaves room for days without orders.
    QVERIFY(m_ui.service()->stats()->totalOrders() > thirtyDays);
    const QDate oldest = m_ui.service()->trends().first().date().date();
    QVERIFY(oldest < QDate::currentDate().addDays(-80));

    // Choosing the entry already selected loads again.
    QSignalSpy notified(m_ui.service(), &DashboardService::changed);
    // Raises the drop-down's own signal with index 2, already the current entry, a choice that the
    // Down key could not make.
    QMetaObject::invokeMethod(choice, "activated", Q_ARG(int, 2));
    QVERIFY(onlyView(true, false, false));
    QTRY_VERIFY_WITH_TIMEOUT(pageShown(), 20000);
    // The service signals twice per load, at its start and at its end; more would mean that one
    // choice loaded twice.
    QCOMPARE(notified.count(), 2);
    QCOMPARE(m_ui.state()->property("selectedPeriod").toInt(), 90);
}

// The bottom axis holds the day labels the state computed, each under its own point, after the
// first load and after every change of period, longer or shorter.
void DashboardScreenUiTest::dayLabelsFollowEveryPeriod()
{
    QVERIFY(m_ui.openSeededApp());
    QVERIFY(m_ui.showInShell(1280, 900));
    auto *line = qobject_cast<QXYSeries *>(series("trendChartView"));
    QVERIFY(line);
    QCategoryAxis *days = nullptr;
    for (QAbstractAxis *axis : line->attachedAxes()) {
        if (axis->orientation() == Qt::Horizontal)
            days = qobject_cast<QCategoryAxis *>(axis);
    }
    QVERIFY(days);

    // The labels as the state placed them, each checked against the point it stands under.
    const auto expected = [&] {
        const QList<OrderTrend> &trend = m_ui.service()->trends();
        QList<std::pair<QString, qreal>> labels;
        for (const QVariant &entry : m_ui.state()->property("trendDayLabels").toList()) {
            const QVariantMap label = entry.toMap();
            const int position = label.value("position").toInt();
            if (position < 0 || position >= trend.size() ||
                label.value("label").toString() != DashboardScreenState::dayLabel(trend, position))
                return QList<std::pair<QString, qreal>>{{QStringLiteral("not under its point"), -1}};
            labels.append({label.value("label").toString(), qreal(position)});
        }
        return labels;
    };
    const auto onAxis = [&] {
        QList<std::pair<QString, qreal>> labels;
        for (const QString &label : days->categoriesLabels())
            labels.append({label, days->endValue(label)});
        return labels;
    };

    // 30 days first, as every visit starts; then shorter, longer and shorter again.
    for (const int period : {30, 7, 30, 90, 7}) {
        if (m_ui.state()->property("selectedPeriod").toInt() != period)
            QMetaObject::invokeMethod(m_ui.state(), "choosePeriod",
                                      Q_ARG(int, int(DashboardScreenState::periods().indexOf(period))));
        QTRY_VERIFY_WITH_TIMEOUT(pageShown() && !m_ui.service()->isLoading() && m_ui.service()->stats(),
                                 20000);
        QCOMPARE(m_ui.state()->property("selectedPeriod").toInt(), period);
        const QList<std::pair<QString, qreal>> labels = expected();
        QVERIFY2(labels.size() >= 2, qPrintable(QString::number(period)));
        QTRY_COMPARE(onAxis(), expected());
        QVERIFY(days->min() < labels.first().second && labels.last().second < days->max());
    }
}

void DashboardScreenUiTest::aNewVisitStartsAtThirtyDays()
{
    QVERIFY(m_ui.openSeededApp());
    QVERIFY(m_ui.showScreen());
    QTRY_VERIFY_WITH_TIMEOUT(pageShown() && m_ui.service()->stats(), 20000);
    // Index 0 is 7 days, set directly on the screen's state rather than through the drop-down.
    QMetaObject::invokeMethod(m_ui.state(), "choosePeriod", Q_ARG(int, 0));
    QTRY_VERIFY_WITH_TIMEOUT(pageShown(), 20000);
    const qint64 sevenDays = m_ui.service()->stats()->totalOrders();

    m_ui.closeScreen();
    // Watching starts before the screen opens, so the start of its load is counted along with its
    // end.
    QSignalSpy notified(m_ui.service(), &DashboardService::changed);
    QVERIFY(m_ui.showScreen());
    QCOMPARE(m_ui.find("periodChoice")->property("displayText").toString(),
             QStringLiteral("Últimos 30 días"));
    QTRY_COMPARE_WITH_TIMEOUT(notified.count(), 2, 20000);
    // The choice of 7 days went with the closed screen, while the service lived on. Only a real
    // load of 30 days gives more orders than it last held.
    QVERIFY(m_ui.service()->stats()->totalOrders() > sevenDays);
    QTRY_VERIFY(onlyView(false, false, true));
}

void DashboardScreenUiTest::loadingErrorAndRetry()
{
    bool fail = true;
    m_ui.fake().setHandler([&](const FakeServer::Request &request) -> FakeServer::Reply {
        if (request.path == QLatin1String("/rest/v1/orders_velora")) {
            if (fail)
                return {500, R"({"code":"XX000","message":"database unavailable"})", {}, 400};
            return FakeServer::rowsReply("[]", 400);
        }
        return FakeServer::rowsReply("[]");
    });
    m_ui.openFakeApp();
    m_ui.service()->setClock([] { return kNow; });

    QTest::ignoreMessage(QtInfoMsg, "Dashboard load failed: database unavailable");
    QVERIFY(m_ui.showScreen());
    // While the load runs: the indicator alone, without the header or its drop-down.
    QTRY_VERIFY(loadingShown());
    QVERIFY(onlyView(true, false, false));
    QVERIFY(!DashboardUiFixture::shown(m_ui.find("periodChoice")));

    QTRY_VERIFY(errorShown());
    QVERIFY(onlyView(false, true, false));
    QCOMPARE(text("errorText"), QStringLiteral("database unavailable"));
    QQuickItem *retry = m_ui.find("retryButton");
    QCOMPARE(retry->property("text").toString(), QStringLiteral("Reintentar"));
    QVERIFY(retry->property("activeFocusOnTab").toBool());
    QVERIFY_READABLE(m_ui.view());

    fail = false;
    QVERIFY_CLICK(retry);
    QVERIFY(onlyView(true, false, false));
    QTRY_VERIFY(pageShown());

    // An empty period: zero figures, four empty sections, and no trend card.
    QCOMPARE(cardValues(), (QStringList{"0", "$ 0.00", "0", "$ 0.00"}));
    QCOMPARE(sliceValues(), (QList<double>{0, 0, 0, 0}));
    QVERIFY(DashboardUiFixture::shown(m_ui.find("statusCard")));
    QVERIFY(!DashboardUiFixture::shown(m_ui.find("trendCard")));
    QVERIFY_READABLE(m_ui.view());

    // Every read asked for the 30 days before the clock, the retry too.
    const QString start = QStringLiteral("gte.") + DashboardCalculator::periodStartText(kNow, 30);
    QStringList tables;
    for (const FakeServer::Request &request : m_ui.fake().requests()) {
        if (!request.path.startsWith(QLatin1String("/rest/v1/")))
            continue;
        tables << request.path.mid(9);
        QCOMPARE(
            QUrlQuery(QString::fromUtf8(request.rawQuery)).queryItemValue("created_at", QUrl::FullyDecoded),
            start);
    }
    // Two loads, each of every key range of the orders and of the customer queries.
    const qsizetype ranges =
        DashboardService::orderReads(DashboardCalculator::periodStartText(kNow, 30)).size();
    QCOMPARE(tables.count(QStringLiteral("orders_velora")), 2 * ranges);
    QCOMPARE(tables.count(QStringLiteral("customer_queries_velora")), 2);
    QCOMPARE(tables.size(), 2 * (ranges + 1));
}

void DashboardScreenUiTest::pullingThePageReloads()
{
    m_ui.fake().setHandler([](const FakeServer::Request &) { return FakeServer::rowsReply("[]", 300); });
    m_ui.openFakeApp();
    QVERIFY(m_ui.showScreen());
    QTRY_VERIFY(pageShown());

    QSignalSpy notified(m_ui.service(), &DashboardService::changed);
    QQuickItem *page = m_ui.find("dashboardPage");
    const QString outOfReach = qmlwindow::reach(page);
    QVERIFY2(outOfReach.isEmpty(), qPrintable(outOfReach));
    const QPoint from = page->mapToScene(QPointF(page->width() / 2, 120)).toPoint();
    QTest::mousePress(m_ui.view(), Qt::LeftButton, {}, from);
    for (int step = 1; step <= 12; ++step)
        QTest::mouseMove(m_ui.view(), from + QPoint(0, step * 25), 16);
    QTest::mouseRelease(m_ui.view(), Qt::LeftButton, {}, from + QPoint(0, 300), 16);
    QTRY_VERIFY(loadingShown());
    QTRY_VERIFY(pageShown());
    QCOMPARE(notified.count(), 2);
}

// The service, not the screen, owns its reads: leaving the section mid-load still brings the
// figures in, so the next visit does not start from a load that never ended.
void DashboardScreenUiTest::aLoadOutlivesItsScreen()
{
    // The orders are read in several key ranges. The request is handed on with the single row, and
    // the total of 1 below shows that it counts once.
    m_ui.fake().setHandler([](const FakeServer::Request &request) {
        if (request.path == QLatin1String("/rest/v1/orders_velora"))
            return FakeServer::rowsReply(
                request,
                R"([{"id": "a", "total": 7, "status": "pending", "created_at": "2024-03-05T10:00:00Z"}])",
                500);
        return FakeServer::rowsReply("[]");
    });
    m_ui.openFakeApp();
    QVERIFY(m_ui.showScreen());
    // Makes sure the load is under way, so that closing the screen really falls in the middle of
    // it.
    QTRY_VERIFY(m_ui.service()->isLoading());
    m_ui.closeScreen();

    QTRY_VERIFY(!m_ui.service()->isLoading());
    QVERIFY(!m_ui.service()->error());
    // The order's old date does not matter though no clock is set: the period is a filter in the
    // query, and the service counts what comes back. One order gives one trend entry.
    QCOMPARE(m_ui.service()->stats()->totalOrders(), 1);
    QCOMPARE(m_ui.service()->trends().size(), 1);
}

QTEST_MAIN(DashboardScreenUiTest)
#include "dashboard_screen_ui_test.moc"
