/*
 * Turns the service's figures into what the section's views bind to, and passes the user's choices
 * back to it. A load is asked for in one place, and its outcome comes back through the service's
 * changed signal, which re-emits this class's signals and rebuilds the trend. The trend is built
 * in two stages: dots and value axis from the data, then curve and day labels from the data and
 * the plot's width, so a resize repeats the second stage alone. Exports read the figures the
 * service holds, with the period they belong to.
 */
#include "dashboard/dashboard_screen.h"

#include "common/export_file.h"
#include "common/formats.h"
#include "common/iso_date_time.h"
#include "common/log_categories.h"
#include "common/material_icons.h"
#include "common/palette.h"
#include "common/section_context.h"
#include "common/snack_queue.h"
#include "dashboard/dashboard_export.h"
#include "dashboard/dashboard_service.h"
#include "dashboard/monotone_curve.h"

#include <QValueAxis>
#include <QVariantMap>
#include <algorithm>
#include <cmath>

namespace {

QColor paletteColor(QRgb argb)
{
    return QColor::fromRgba(argb);
}

// A load replaced by a newer one ends here too, as a failure, though the service records no error
// for it and the screen shows none.
void logFailure(const Result<void> &outcome)
{
    if (!outcome.ok())
        qCInfo(lcDashboard).noquote() << QStringLiteral("Dashboard load failed: ") + outcome.error();
}

} // namespace

DashboardScreenState::DashboardScreenState(QObject *parent)
    : SectionState(Refresh::Offered, parent)
{
    // With no service yet the trend is empty: the dots are cleared and the axis is set for 0 to
    // 1.08 before rounding, so the bindings start with a usable range.
    updateTrend();
}

void DashboardScreenState::useContext(SectionContext &context)
{
    m_service = context.shared<DashboardService>();
    // The slots run in the order they are connected: a handler of changed already sees the new
    // trends() while the dots and axes still hold the previous ones, until updateTrend runs.
    connect(m_service, &DashboardService::changed, this, &DashboardScreenState::changed);
    connect(m_service, &DashboardService::changed, this, &DashboardScreenState::loadingChanged);
    connect(m_service, &DashboardService::changed, this, &DashboardScreenState::updateTrend);
    // The service is shared and may hold figures from an earlier visit, for which no notification
    // will come, so the state is announced once by hand.
    emit changed();
    emit loadingChanged();
    updateTrend();
}

bool DashboardScreenState::loading() const
{
    return view() == View::Loading;
}

const QList<OrderTrend> &DashboardScreenState::trends() const
{
    // A reference is returned, so the empty list has to outlive the call. It also serves when the
    // service is destroyed, since the QPointer then reads as null.
    static const QList<OrderTrend> none;
    return m_service ? m_service->trends() : none;
}

DashboardScreenState::View DashboardScreenState::view() const
{
    // A failed load leaves earlier figures in the service, so having stats does not mean that the
    // page may show; loading and error are asked first.
    if (!m_service || m_service->isLoading())
        return View::Loading;
    if (m_service->error())
        return View::Error;
    return View::Page;
}

QString DashboardScreenState::errorText() const
{
    return m_service ? m_service->errorText() : QString();
}

QStringList DashboardScreenState::periodLabels()
{
    return {QStringLiteral("Últimos 7 días"), QStringLiteral("Últimos 30 días"),
            QStringLiteral("Últimos 90 días")};
}

QList<int> DashboardScreenState::periods()
{
    // In the same order as periodLabels(), since an index in the drop-down picks from both. The
    // default period has to be among them, or selectedPeriodIndex() gives -1.
    return {7, 30, 90};
}

int DashboardScreenState::selectedPeriodIndex() const
{
    return int(periods().indexOf(m_period));
}

bool DashboardScreenState::hasStats() const
{
    return m_service && m_service->stats().has_value();
}

QVariantList DashboardScreenState::statCards() const
{
    QVariantList cards;
    if (!hasStats())
        return cards;
    for (const StatCardContent &card : statCardsFor(*m_service->stats())) {
        cards.append(QVariantMap{{QStringLiteral("title"), card.title},
                                 {QStringLiteral("value"), card.value},
                                 {QStringLiteral("icon"), card.icon},
                                 {QStringLiteral("color"), card.color}});
    }
    return cards;
}

QVariantList DashboardScreenState::statusSlices() const
{
    QVariantList slices;
    if (!hasStats())
        return slices;
    for (const StatusSliceContent &slice : statusSlicesFor(*m_service->stats())) {
        slices.append(QVariantMap{{QStringLiteral("label"), slice.label},
                                  {QStringLiteral("value"), double(slice.value)},
                                  {QStringLiteral("color"), slice.color}});
    }
    return slices;
}

bool DashboardScreenState::hasTrend() const
{
    return !trends().isEmpty();
}

void DashboardScreenState::setWindowWidth(qreal width)
{
    if (qFuzzyCompare(width, m_windowWidth))
        return;
    m_windowWidth = width;
    emit layoutChanged();
}

void DashboardScreenState::setWindow(QQuickWindow *window)
{
    if (m_firstFrame.setWindow(window))
        emit windowChanged();
}

void DashboardScreenState::open()
{
    m_firstFrame.componentComplete();
}

void DashboardScreenState::choosePeriod(int index)
{
    // An index outside the list, such as -1 for no selection, changes nothing and loads nothing.
    const QList<int> choices = periods();
    if (index < 0 || index >= choices.size())
        return;
    m_period = choices.at(index);
    // Sent before the load, so that the selection shows even without a service; the period is kept
    // for the next load.
    emit changed();
    loadDashboard();
}

void DashboardScreenState::loadDashboard()
{
    // The first frame's own load passes here as well as one the user asks for, so m_firstFrame is
    // told of a load whichever way it began.
    m_firstFrame.markStarted();
    // The service emits changed with its loading flag set before it starts to read, so the view
    // turns to Loading within this call.
    if (m_service)
        m_service->loadDashboard(m_period, logFailure);
}

void DashboardScreenState::setTrendPlotWidth(qreal width)
{
    if (qFuzzyCompare(width, m_plotWidth))
        return;
    m_plotWidth = width;
    // Also emits trendLayoutChanged, the notification of trendPlotWidth, so none is sent here.
    layOutTrend();
}

QVariantList DashboardScreenState::trendDayLabels() const
{
    QVariantList labels;
    for (const auto &[label, position] : m_dayLabels)
        labels.append(QVariantMap{{QStringLiteral("label"), label}, {QStringLiteral("position"), position}});
    return labels;
}

void DashboardScreenState::updateTrend()
{
    const QList<OrderTrend> &trend = trends();
    QList<QPointF> points;
    points.reserve(trend.size());
    // x is the place in the list, not the date: 30 days lie at 0 to 29, on an axis from -0.5 to
    // 29.5.
    for (qsizetype i = 0; i < trend.size(); ++i)
        points.append(QPointF(double(i), trend.at(i).revenue()));
    // The dots come first: trendDayMax() counts them when trendChanged is handled, and
    // layOutTrend() takes the curve's points from them.
    m_dots.setPoints(std::move(points));
    const auto [low, high] = valueRangeFor(trend);
    m_valueAxis = niceValueRange(low, high);
    emit trendChanged();
    layOutTrend();
}

void DashboardScreenState::layOutTrend()
{
    const QList<QPointF> points = m_dots.points();
    m_curve.setPoints(MonotoneCurve::sample(points, curveStepsFor(points.size(), m_plotWidth)));
    m_dayLabels = dayLabelsFor(trends(), dayLabelsFitting(m_plotWidth));
    emit trendLayoutChanged();
}

int DashboardScreenState::dayLabelsFitting(qreal plotWidth)
{
    constexpr qreal pixelsPerLabel = 56;
    // A plot 500 wide fits 8 labels (500 / 56 = 8.9); one whose width is still 0 gets 2.
    return std::max(2, int(std::floor(plotWidth / pixelsPerLabel)));
}

QList<std::pair<QString, int>> DashboardScreenState::dayLabelsFor(const QList<OrderTrend> &trend,
                                                                  int maxLabels)
{
    QList<std::pair<QString, int>> labels;
    QStringList used;
    for (int position : dayLabelPositions(trend.size(), maxLabels)) {
        const QString label = dayLabel(trend, position);
        // The first place with a given text keeps it; later ones are left without a label.
        if (label.isEmpty() || used.contains(label))
            continue;
        used.append(label);
        labels.append({label, position});
    }
    return labels;
}

DashboardScreenState::ValueAxisRange DashboardScreenState::niceValueRange(double low, double high)
{
    // The chart's own rounding, so that the axis reads as any other chart's would.
    QValueAxis axis;
    axis.setRange(low, high);
    // This may change the number of ticks as well as the range, so all three values are read back
    // from the axis.
    axis.applyNiceNumbers();
    return {axis.min(), axis.max(), axis.tickCount()};
}

std::pair<double, double> DashboardScreenState::valueRangeFor(const QList<OrderTrend> &trend)
{
    // The range for an empty trend, for which minmax_element would return end iterators that must
    // not be dereferenced.
    double low = 0, high = 1;
    if (!trend.isEmpty()) {
        const auto [least, most] =
            std::minmax_element(trend.cbegin(), trend.cend(), [](const OrderTrend &a, const OrderTrend &b) {
                return a.revenue() < b.revenue();
            });
        low = least->revenue();
        high = most->revenue();
    }
    // Some room above and below, so that no dot sits on the border; none below zero when no day
    // lost money, since the curve never goes lower than its lowest point.
    const double span = high - low;
    // Revenues from 100 to 600 get a margin of 40, so 60 to 640. When all days are equal the span
    // is 0 and would give an axis without height: at 200 each the margin is 20, at 0 each it is 1.
    const double margin = span > 0 ? span * 0.08 : std::max(1.0, std::abs(high) * 0.1);
    const double bottom = low - margin;
    // With 10 as the least and 510 as the most, the bottom would be -30 and is raised to 0.
    return {low >= 0 ? std::max(0.0, bottom) : bottom, high + margin};
}

int DashboardScreenState::curveStepsFor(qsizetype points, qreal plotWidth)
{
    // A piece of the curve every few pixels looks smooth; more would only cost drawing time.
    constexpr qreal pixelsPerStep = 4;
    constexpr int mostSteps = 64;
    // Fewer than two points have no segment between them, and a single one would make the divisor
    // below zero.
    if (points < 2)
        return 1;
    const qreal segmentWidth = plotWidth / qreal(points - 1);
    // 30 points over 580 pixels have segments of 20 pixels, so 5 steps. 7 points over 1600 would
    // need 67 and get 64; a width of 0 gives 1.
    return std::clamp(int(std::ceil(segmentWidth / pixelsPerStep)), 1, mostSteps);
}

int DashboardScreenState::columnsFor(qreal windowWidth)
{
    // Exactly 800 still gives 2 columns, as does the width of 0 before the view has set one.
    return windowWidth > wideLayoutAbove ? 4 : 2;
}

qreal DashboardScreenState::aspectRatioFor(int columns)
{
    return columns == 4 ? 1.5 : 1.2;
}

QList<StatCardContent> DashboardScreenState::statCardsFor(const DashboardStats &stats)
{
    return {
        {QStringLiteral("Total Pedidos"), QString::number(stats.totalOrders()),
         icon::glyph(icon::shoppingBag), paletteColor(palette::blue)},
        {QStringLiteral("Ingresos Totales"), formats::groupedMoney(stats.totalRevenue()),
         icon::glyph(icon::attachMoney), paletteColor(palette::green)},
        {QStringLiteral("Pedidos Pendientes"), QString::number(stats.pendingOrders()),
         icon::glyph(icon::accessTime), paletteColor(palette::orange)},
        {QStringLiteral("Valor Promedio"), formats::groupedMoney(stats.averageOrderValue()),
         icon::glyph(icon::trendingUp), paletteColor(palette::purple)},
    };
}

QList<StatusSliceContent> DashboardScreenState::statusSlicesFor(const DashboardStats &stats)
{
    // A state without orders keeps its entry with the value 0, so order and colours stay fixed.
    // Pending orders have the same orange as their card.
    return {
        {QStringLiteral("Pendientes"), stats.pendingOrders(), paletteColor(palette::orange)},
        {QStringLiteral("En Proceso"), stats.processingOrders(), paletteColor(palette::blue)},
        {QStringLiteral("Entregados"), stats.deliveredOrders(), paletteColor(palette::green)},
        {QStringLiteral("Cancelados"), stats.cancelledOrders(), paletteColor(palette::red)},
    };
}

QString DashboardScreenState::dayLabel(const QList<OrderTrend> &trend, double position)
{
    // NaN would pass both range comparisons below and reach the cast to an index, so it is turned
    // away first.
    if (!std::isfinite(position))
        return {};
    // Truncation goes towards zero, so -0.5 gives the first day's label and 29.5 of 30 points the
    // last one's. The range is checked as a double, before a huge value could overflow the index.
    const double whole = std::trunc(position);
    if (whole < 0 || whole >= double(trend.size()))
        return {};
    const QDate date = trend.at(qsizetype(whole)).date().date();
    return QStringLiteral("%1/%2").arg(date.day()).arg(date.month());
}

QList<int> DashboardScreenState::dayLabelPositions(qsizetype points, int maxLabels)
{
    QList<int> positions;
    if (points <= 0)
        return positions;
    const qsizetype fit = std::max(1, maxLabels);
    // Rounded up, so that the labels never exceed the limit: 30 points with room for 8 give a step
    // of 37 / 8 = 4 and the positions 0, 4 and so on to 28, which are 8.
    const qsizetype step = (points + fit - 1) / fit;
    for (qsizetype i = 0; i < points; i += step)
        positions.append(int(i));
    return positions;
}

QUrl DashboardScreenState::suggestedFile(const QString &suffix) const
{
    if (!m_service)
        return {};
    // The service's period changes only when a load succeeds, so the name matches the figures held
    // even when m_period is already another choice.
    return export_file::suggestedFile(dashboard_export::suggestedFileName(m_service->period(), suffix));
}

void DashboardScreenState::exportCsv(const QUrl &file)
{
    // This also guarantees that the service exists and its stats hold a value, which the
    // dereferences below rely on.
    if (!canExport())
        return;
    const QString path = export_file::localPath(file);
    const CsvTable table = dashboard_export::csv(*m_service->stats(), m_service->days(), m_service->period());
    reportExport(path, export_file::write(path, table.toUtf8()));
}

void DashboardScreenState::exportPdf(const QUrl &file)
{
    if (!canExport())
        return;
    const QString path = export_file::localPath(file);
    // Taken once, before the writing starts; the function below captures it by reference, so that
    // function is valid only during this call.
    const qint64 now = IsoDateTime::nowMicros();
    reportExport(path, export_file::write(path, [&](QIODevice &device) {
                     return dashboard_export::writeReport(device, *m_service->stats(), m_service->trends(),
                                                          m_service->period(), now);
                 }));
}

void DashboardScreenState::reportExport(const QString &path, const Result<void> &written)
{
    // Without a context there is no message queue to report to; the attempt to write is over by
    // then either way.
    if (!context())
        return;
    if (written.ok())
        context()->messages().show(SnackMessage::Success,
                                   QStringLiteral("✅ Archivo guardado: ") + export_file::fileName(path));
    else
        context()->messages().show(SnackMessage::Error, QStringLiteral("Error: ") + written.error());
}
