/*
 * Writes the sales dashboard out in two forms: a table with one row per calendar day and a closing
 * total, and a one-page PDF with the figures, the status ring and the trend curve. Nothing is
 * fetched here; the caller passes figures already computed, and card contents, slices, axis ranges
 * and day labels come from DashboardScreenState. The drawing helpers share one painter and leave
 * their pen, brush and font set, so each sets what it needs before it draws. writeReport() stacks
 * the blocks downwards by advancing one y position. Period dates and the time of making are given
 * in the machine's local zone.
 */
#include "dashboard/dashboard_export.h"

#include "common/palette.h"
#include "dashboard/dashboard_screen.h"
#include "dashboard/dashboard_service.h"
#include "dashboard/monotone_curve.h"

#include <QDateTime>
#include <QFont>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QtMath>
#include <algorithm>
#include <cmath>

namespace dashboard_export {

namespace {

QDate localDate(qint64 instantMicros)
{
    // Microseconds are cut down to the milliseconds Qt takes; for instants since 1970 the dropped
    // remainder cannot change the date.
    return QDateTime::fromMSecsSinceEpoch(instantMicros / 1000, Qt::LocalTime).date();
}

QString dateText(const QDate &date)
{
    return date.toString(QStringLiteral("dd/MM/yyyy"));
}

QStringList dayRow(const QString &date, qint64 orders, double revenue, qint64 pending, qint64 processing,
                   qint64 delivered, qint64 cancelled, double average)
{
    // The cells must keep the order of the headings in csv(). Day rows and the total row both come
    // through here, so their columns cannot drift apart.
    return {date,
            QString::number(orders),
            CsvTable::amount(revenue),
            QString::number(pending),
            QString::number(processing),
            QString::number(delivered),
            QString::number(cancelled),
            CsvTable::amount(average)};
}

// The report's page: A4 at 96 pixels to the inch, so that the charts keep the screen's sizes.
constexpr int kResolution = 96;
constexpr qreal kMargin = 40;
constexpr qreal kGap = 16;
// Leaves room for the ring: its radius of 80 plus the 13-pixel arm reaches 93 of the 100 pixels
// between centre and edge.
constexpr qreal kChartHeight = 200;
constexpr qreal kCardPadding = 16;

QColor rgb(QRgb value)
{
    // fromRgba() keeps the alpha byte, which the QColor constructor taking a QRgb ignores, so
    // palette values need their alpha filled in.
    return QColor::fromRgba(value);
}

QFont font(qreal pixels, bool bold = false)
{
    QFont f(QStringLiteral("Poppins"));
    // Sized in pixels rather than points, so text keeps its proportion to the boxes, which are
    // laid out in the same pixels.
    f.setPixelSize(qRound(pixels));
    f.setBold(bold);
    return f;
}

// The card the screen draws around a chart: a rounded white rectangle with a light border and
// its title, 24 pixels above the chart. Returns where the chart goes.
QRectF chartCard(QPainter &painter, const QRectF &card, const QString &title)
{
    painter.setPen(QPen(rgb(palette::grey200), 1));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(card, 12, 12);
    painter.setPen(rgb(palette::grey900));
    painter.setFont(font(18, true));
    const QRectF titleRect(card.left() + kCardPadding, card.top() + kCardPadding,
                           card.width() - 2 * kCardPadding, 26);
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, title);
    // The chart starts 16 + 26 + 24 = 66 pixels below the top of the card. cardHeight in
    // writeReport() adds up the same parts, so a change here has to be made there too.
    return QRectF(card.left() + kCardPadding, titleRect.bottom() + 24, card.width() - 2 * kCardPadding,
                  kChartHeight);
}

void drawFigures(QPainter &painter, const QRectF &area, const DashboardStats &stats)
{
    const QList<StatCardContent> cards = DashboardScreenState::statCardsFor(stats);
    // The cards share what the gaps between them leave: five cards across 714 pixels would get
    // (714 - 64) / 5 = 130 each.
    const qreal width = (area.width() - kGap * (cards.size() - 1)) / cards.size();
    for (qsizetype i = 0; i < cards.size(); ++i) {
        const QRectF card(area.left() + i * (width + kGap), area.top(), width, area.height());
        painter.setPen(QPen(rgb(palette::grey200), 1));
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(card, 12, 12);
        painter.setPen(Qt::NoPen);
        painter.setBrush(cards.at(i).color);
        painter.drawRoundedRect(QRectF(card.left() + 12, card.top() + 14, 28, 4), 2, 2);
        painter.setPen(rgb(palette::grey600));
        painter.setFont(font(12));
        painter.drawText(QRectF(card.left() + 12, card.top() + 24, card.width() - 24, 20),
                         Qt::AlignLeft | Qt::AlignVCenter, cards.at(i).title);
        painter.setPen(rgb(palette::grey900));
        painter.setFont(font(20, true));
        painter.drawText(QRectF(card.left() + 12, card.top() + 46, card.width() - 24, 30),
                         Qt::AlignLeft | Qt::AlignVCenter, cards.at(i).value);
    }
}

// The ring of the screen's "Estado de Pedidos": sections of radius 80 around a hole of radius 40,
// from three o'clock on, clockwise, 2 pixels apart, each titled just outside itself.
void drawDoughnut(QPainter &painter, const QRectF &area, const DashboardStats &stats)
{
    const QList<StatusSliceContent> slices = DashboardScreenState::statusSlicesFor(stats);
    // Shares are taken of the slices' own sum and not of totalOrders(), so the sections close the
    // full circle even if some orders belong to no slice.
    qint64 total = 0;
    for (const StatusSliceContent &slice : slices)
        total += slice.value;
    const QPointF centre = area.center();
    const qreal outer = 80, inner = 40;
    const QRectF outerRect(centre.x() - outer, centre.y() - outer, 2 * outer, 2 * outer);
    const QRectF innerRect(centre.x() - inner, centre.y() - inner, 2 * inner, 2 * inner);
    // Without anything to share out, a plain grey ring is drawn; going on would divide by zero
    // below.
    if (total <= 0) {
        QPainterPath ring;
        ring.addEllipse(outerRect);
        // With the path's default odd-even fill, the second ellipse cuts the hole out of the
        // first.
        ring.addEllipse(innerRect);
        painter.setPen(Qt::NoPen);
        painter.setBrush(rgb(palette::grey200));
        painter.drawPath(ring);
        return;
    }
    qreal start = 0; // degrees counter-clockwise from three o'clock, as QPainter counts them
    for (const StatusSliceContent &slice : slices) {
        // An empty slice would otherwise still draw its arm and title, on top of a neighbour's
        // edge.
        if (slice.value <= 0)
            continue;
        // One order out of four spans 90 degrees: the first section then runs from 0 to -90, which
        // is six o'clock, and the next one starts there.
        const qreal span = 360.0 * qreal(slice.value) / qreal(total);
        QPainterPath section;
        section.arcMoveTo(outerRect, start);
        section.arcTo(outerRect, start, -span);
        // Runs back along the hole in the opposite direction. arcTo() joins the two arcs with a
        // straight edge, and closing the path adds the other one.
        section.arcTo(innerRect, start - span, span);
        section.closeSubpath();
        // The white outline makes the gap between sections: it lies half on each side of an edge,
        // so neighbours end up 2 pixels apart.
        painter.setPen(QPen(Qt::white, 2));
        painter.setBrush(slice.color);
        painter.drawPath(section);

        // The title on a short arm outside the middle of its section.
        const qreal middle = qDegreesToRadians(start - span / 2);
        // The sine is negated because y grows downwards on the page while the angles run
        // counter-clockwise. A middle of -45 degrees gives about (0.71, 0.71), which is down and
        // to the right.
        const QPointF direction(std::cos(middle), -std::sin(middle));
        const QPointF edge = centre + direction * outer;
        const QPointF elbow = centre + direction * (outer + 13);
        const bool right = direction.x() >= 0;
        const QPointF end = elbow + QPointF(right ? 8 : -8, 0);
        painter.setPen(QPen(slice.color, 1));
        painter.drawLine(edge, elbow);
        painter.drawLine(elbow, end);
        painter.setPen(rgb(palette::grey900));
        painter.setFont(font(11, true));
        const QFontMetricsF metrics(painter.font());
        const qreal width = metrics.horizontalAdvance(slice.label) + 2;
        // The title starts 3 pixels beyond the arm on the right half and ends 3 pixels before it
        // on the left half, so it grows away from the ring on both sides.
        const QRectF label(right ? end.x() + 3 : end.x() - 3 - width, end.y() - metrics.height() / 2, width,
                           metrics.height());
        painter.drawText(label, Qt::AlignVCenter | (right ? Qt::AlignLeft : Qt::AlignRight), slice.label);
        start -= span;
    }
}

// The screen's "Tendencia de Ventas": the smooth curve of the days' revenue in the brand colour,
// 3 pixels wide, a dot on every day, over a grid, inside a border; values on the left, days
// below, by the same rules as the screen's axes.
void drawTrend(QPainter &painter, const QRectF &area, const QList<OrderTrend> &trend)
{
    painter.setFont(font(10));
    const QFontMetricsF metrics(painter.font());
    // Keeps 44 pixels on the left for the values, 22 below for the days and 8 on the other two
    // sides. An area of 682 by 200 leaves a plot of 630 by 170.
    const QRectF plot(area.left() + 44, area.top() + 8, area.width() - 44 - 8, area.height() - 8 - 22);

    const auto [low, high] = DashboardScreenState::valueRangeFor(trend);
    const DashboardScreenState::ValueAxisRange values = DashboardScreenState::niceValueRange(low, high);
    const qreal dayMin = -0.5;
    // Half a step is left free at both ends, so the first and last dots stay off the border: three
    // days span -0.5 to 2.5. A single day spans -0.5 to 0.5 and sits in the middle.
    const qreal dayMax = std::max<qreal>(0.5, qreal(trend.size()) - 0.5);
    const auto xAt = [&](qreal day) {
        return plot.left() + (day - dayMin) / (dayMax - dayMin) * plot.width();
    };
    // Measured up from the bottom edge, since y grows downwards. The division needs values.max to
    // differ from values.min.
    const auto yAt = [&](qreal value) {
        return plot.bottom() - (value - values.min) / (values.max - values.min) * plot.height();
    };

    painter.setPen(QPen(rgb(palette::grey200), 1));
    // At least two lines, because the step divides by ticks - 1. Five ticks over 0 to 100 fall on
    // 0, 25, 50, 75 and 100.
    const int ticks = std::max(2, values.ticks);
    for (int i = 0; i < ticks; ++i) {
        const qreal value = values.min + (values.max - values.min) * i / (ticks - 1);
        const qreal y = yAt(value);
        painter.setPen(QPen(rgb(palette::grey200), 1));
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        painter.setPen(rgb(palette::grey700));
        // Centred on its grid line and right-aligned, ending 4 pixels before the plot, which
        // starts 44 pixels in.
        painter.drawText(QRectF(area.left(), y - metrics.height() / 2, 40, metrics.height()),
                         Qt::AlignRight | Qt::AlignVCenter, QString::number(value, 'f', 0));
    }
    const auto labels =
        DashboardScreenState::dayLabelsFor(trend, DashboardScreenState::dayLabelsFitting(plot.width()));
    // A label's position is on the same scale as the dots, so xAt() puts both on one vertical
    // line.
    for (const auto &[label, position] : labels) {
        const qreal x = xAt(position);
        painter.setPen(QPen(rgb(palette::grey200), 1));
        painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        painter.setPen(rgb(palette::grey700));
        painter.drawText(QRectF(x - 28, plot.bottom() + 4, 56, metrics.height()), Qt::AlignCenter, label);
    }

    // A dot's x is its place in the trend and not its date. Days without orders have no trend
    // point, so two points a week apart still sit one step from each other.
    QList<QPointF> dots;
    for (qsizetype i = 0; i < trend.size(); ++i)
        dots.append(QPointF(double(i), trend.at(i).revenue()));
    // Sampled in days and revenue, and mapped to the page afterwards by the same xAt() and yAt()
    // as the dots, which keeps the curve running through them.
    const QList<QPointF> curve =
        MonotoneCurve::sample(dots, DashboardScreenState::curveStepsFor(dots.size(), plot.width()));
    QPolygonF line;
    for (const QPointF &point : curve)
        line << QPointF(xAt(point.x()), yAt(point.y()));
    // The clip keeps the thick line and the dots inside the plot. It is lifted again before the
    // border is drawn, as it would cut away the outer half of that line.
    painter.save();
    painter.setClipRect(plot);
    painter.setPen(QPen(rgb(palette::brand), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPolyline(line);
    painter.setPen(QPen(Qt::white, 1));
    painter.setBrush(rgb(palette::brand));
    for (const QPointF &dot : dots)
        painter.drawEllipse(QPointF(xAt(dot.x()), yAt(dot.y())), 4.5, 4.5);
    painter.restore();

    // Drawn last, so the border covers the ends of the grid lines.
    painter.setPen(QPen(rgb(palette::grey), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(plot);
}

} // namespace

// Expects the days oldest first with no date twice, as DashboardTally::days() returns them; both
// the range and the matching below depend on it.
CsvTable csv(const DashboardStats &stats, const QList<DailyFigures> &days, const DashboardPeriod &period)
{
    CsvTable table({QStringLiteral("Fecha"), QStringLiteral("Pedidos"), QStringLiteral("Ingresos"),
                    QStringLiteral("Pendientes"), QStringLiteral("En Proceso"), QStringLiteral("Entregados"),
                    QStringLiteral("Cancelados"), QStringLiteral("Valor Promedio")});
    // Every day from the period's first to its last, and any day an order falls on outside them
    // (a time with a zone counts on its UTC day, which may lie beyond the local ones).
    QDate first = localDate(period.startMicros);
    QDate last = localDate(period.endMicros);
    if (!days.isEmpty()) {
        first = std::min(first, days.first().date);
        last = std::max(last, days.last().date);
    }
    // Walks the calendar and the list together, taking an entry only when its date comes up. For a
    // period of 1 to 4 March with orders on the 2nd and the 5th, rows 1 to 5 are written, and the
    // 1st, 3rd and 4th hold zeros.
    qsizetype next = 0;
    // The validity check also ends the loop: an invalid date sorts before all valid ones and stays
    // invalid when days are added, so the comparison alone would never stop.
    for (QDate date = first; date.isValid() && date <= last; date = date.addDays(1)) {
        DailyFigures day{date};
        if (next < days.size() && days.at(next).date == date)
            day = days.at(next++);
        table.addRow(dayRow(date.toString(Qt::ISODate), day.orders, day.revenue, day.pending, day.processing,
                            day.delivered, day.cancelled,
                            day.orders > 0 ? day.revenue / double(day.orders) : 0.0));
    }
    // The total comes from the given statistics and is not summed from the rows above, so stats
    // and days have to be built from the same orders.
    table.addRow(dayRow(QStringLiteral("Total"), stats.totalOrders(), stats.totalRevenue(),
                        stats.pendingOrders(), stats.processingOrders(), stats.deliveredOrders(),
                        stats.cancelledOrders(), stats.averageOrderValue()));
    return table;
}

QString periodText(const DashboardPeriod &period)
{
    // The number fills %1 first, and the two dates then fill the lowest markers left. A period of
    // exactly 7 times 24 hours usually names eight calendar dates, since it begins partway through
    // the first one.
    return QStringLiteral("Últimos %1 días, del %2 al %3")
        .arg(period.days)
        .arg(dateText(localDate(period.startMicros)), dateText(localDate(period.endMicros)));
}

QString madeAtText(qint64 instantMicros)
{
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(instantMicros / 1000, Qt::LocalTime);
    const int offset = local.offsetFromUtc();
    // The sign is written separately so that hours and minutes are divided from a positive number.
    // An offset of -12600 seconds gives 12600 / 3600 = 3 and 210 % 60 = 30, shown as "UTC-03:30".
    const int magnitude = std::abs(offset);
    return QStringLiteral("%1 (UTC%2%3:%4)")
        .arg(local.toString(QStringLiteral("dd/MM/yyyy HH:mm")),
             offset < 0 ? QStringLiteral("-") : QStringLiteral("+"))
        .arg(magnitude / 3600, 2, 10, QLatin1Char('0'))
        .arg(magnitude / 60 % 60, 2, 10, QLatin1Char('0'));
}

QString suggestedFileName(const DashboardPeriod &period, const QString &suffix)
{
    // The suffix comes without its dot: 30 days and "pdf" give a name like
    // "ventas_30_dias_2024-03-31.pdf". The ISO date is used because the slashes of dateText()
    // would separate folders in a path.
    return QStringLiteral("ventas_%1_dias_%2.%3")
        .arg(period.days)
        .arg(localDate(period.endMicros).toString(Qt::ISODate), suffix);
}

bool writeReport(QIODevice &device, const DashboardStats &stats, const QList<OrderTrend> &trend,
                 const DashboardPeriod &period, qint64 madeAtMicros)
{
    QPdfWriter writer(&device);
    // The page is set up before painting begins, because a layout changed later applies only from
    // the next page on.
    writer.setPageSize(QPageSize(QPageSize::A4));
    // Without page margins the painter's origin is the corner of the paper, and kMargin alone sets
    // the distance to the edge.
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(kResolution);
    writer.setTitle(QStringLiteral("Informe de ventas · ") + periodText(period));
    writer.setCreator(QStringLiteral("Velora Admin"));
    // Declared after the writer, so it is destroyed first, while the device it paints on still
    // exists.
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal width = writer.width();
    // A4 is about 794 pixels wide at this resolution, which leaves some 714 for the content.
    const qreal content = width - 2 * kMargin;
    qreal y = kMargin;

    painter.setPen(rgb(palette::brand));
    painter.setFont(font(26, true));
    painter.drawText(QRectF(kMargin, y, content, 36), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Informe de ventas"));
    y += 40;
    painter.setPen(rgb(palette::grey800));
    painter.setFont(font(14));
    painter.drawText(QRectF(kMargin, y, content, 22), Qt::AlignLeft | Qt::AlignVCenter, periodText(period));
    y += 24;
    painter.setPen(rgb(palette::grey600));
    painter.setFont(font(11));
    painter.drawText(QRectF(kMargin, y, content, 18), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Generado el ") + madeAtText(madeAtMicros));
    y += 18 + 24;

    drawFigures(painter, QRectF(kMargin, y, content, 84), stats);
    y += 84 + 24;

    // Comes to 16 + 26 + 24 + 200 + 16 = 282 pixels. The ring's card runs from 254 to 536 and the
    // trend's from 560 to 842, within the roughly 1123 pixels of the page, so no second page is
    // started. Anything added above moves both cards down.
    const qreal cardHeight = kCardPadding + 26 + 24 + kChartHeight + kCardPadding;
    // The card is drawn while the arguments are evaluated, so it is on the page before the ring
    // goes on top of it.
    drawDoughnut(
        painter,
        chartCard(painter, QRectF(kMargin, y, content, cardHeight), QStringLiteral("Estado de Pedidos")),
        stats);
    y += cardHeight + 24;
    // Without any day to show, the whole card is left out, title included.
    if (!trend.isEmpty()) {
        drawTrend(painter,
                  chartCard(painter, QRectF(kMargin, y, content, cardHeight),
                            QStringLiteral("Tendencia de Ventas")),
                  trend);
    }
    // Ended explicitly, because this completes the document and its result is what the caller
    // gets; the destructor would drop it.
    return painter.end();
}

} // namespace dashboard_export
