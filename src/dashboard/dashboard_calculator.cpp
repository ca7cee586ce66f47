/*
 * Turns raw order rows into the dashboard's totals and its per-day trend. Each row is first read
 * into an OrderFacts, where an unusable value is left empty, and is then counted by
 * DashboardTally, which keeps running sums, one entry per day and the first fault met for the
 * figures and for the trend. Adding rows reports no failure; a fault shows only when stats(),
 * trend() or days() is asked for. Tallies of consecutive ranges are joined with append(), in row
 * order. The calculator's own functions are a tally filled from one page.
 */
#include "dashboard/dashboard_calculator.h"

#include "common/iso_date_time.h"

#include <QDate>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1StringView>
#include <algorithm>
#include <optional>

namespace {

const QLatin1StringView kStatus("status");
const QLatin1StringView kTotal("total");
const QLatin1StringView kCreatedAt("created_at");
const QLatin1StringView kId("id");

// Names the row in a failure text, so whoever reads the log can find it in the table.
QString rowName(const std::optional<QString> &id, qint64 place)
{
    if (id)
        return QStringLiteral("order %1").arg(*id);
    // Places count from 0 and the text counts from 1, so place 0 reads "order row 1".
    return QStringLiteral("order row %1").arg(place + 1);
}

qint64 dayKey(const QDate &day)
{
    // 5 March 2024 becomes 20240305. Month and day stay below 100, so two different dates cannot
    // share a key.
    return qint64(day.year()) * 10000 + day.month() * 100 + day.day();
}

} // namespace

QString DashboardCalculator::periodStartText(qint64 nowMicros, int days)
{
    return IsoDateTime::localText(periodStart(nowMicros, days));
}

Result<DashboardStats> DashboardCalculator::computeStats(const JsonRows &orders)
{
    DashboardTally tally;
    tally.add(orders);
    return tally.stats();
}

Result<QList<OrderTrend>> DashboardCalculator::buildTrend(const JsonRows &orders)
{
    DashboardTally tally;
    tally.add(orders);
    return tally.trend();
}

// The comparison is exact, so "Pending" is Other. Such an order still counts as a row and adds its
// revenue, which is why the four state counts may add up to less than the number of orders.
OrderFacts::Status OrderFacts::statusOf(QStringView text)
{
    if (text == QLatin1StringView("pending"))
        return Status::Pending;
    if (text == QLatin1StringView("processing"))
        return Status::Processing;
    if (text == QLatin1StringView("delivered"))
        return Status::Delivered;
    if (text == QLatin1StringView("cancelled"))
        return Status::Cancelled;
    return Status::Other;
}

OrderFacts OrderFacts::of(const QJsonObject &row)
{
    OrderFacts order;
    const QJsonValue id = row.value(kId);
    // QJsonValue::toString() gives an empty text for a number, so a numeric id goes through
    // QVariant instead.
    if (id.isString())
        order.id = id.toString();
    else if (id.isDouble())
        order.id = id.toVariant().toString();
    const QJsonValue total = row.value(kTotal);
    // A total sent as text, such as "12.50", is not converted: it stays empty and becomes a fault
    // when the row is counted.
    if (total.isDouble())
        order.total = total.toDouble();
    const QJsonValue status = row.value(kStatus);
    if (status.isString())
        order.status = statusOf(status.toString());
    const QJsonValue createdAt = row.value(kCreatedAt);
    if (createdAt.isString())
        order.created = IsoDateTime::parse(createdAt.toString());
    return order;
}

void DashboardTally::add(const JsonRows &orders)
{
    for (const QJsonObject &row : orders)
        add(OrderFacts::of(row));
}

void DashboardTally::add(const QList<OrderFacts> &orders)
{
    for (const OrderFacts &order : orders)
        add(order);
}

void DashboardTally::add(const OrderFacts &order)
{
    // Counted before any early return, so m_rows covers rows after a fault too; append() needs the
    // full count to number later rows.
    const qint64 place = m_rows++;
    // Past a bad total no figure is shown, and the rest of the rows change nothing.
    if (m_statsFault)
        return;
    // The trend names a row it cannot place before a bad total on the same row.
    if (!m_trendFault && !order.created)
        m_trendFault = Fault{QStringLiteral("created_at"), QStringLiteral("a date-time"), order.id, place};
    if (!order.total) {
        m_statsFault = Fault{QStringLiteral("total"), QStringLiteral("a number"), order.id, place};
        return;
    }
    // Reached even when the row has no usable date: a trend fault leaves the figures valid.
    m_revenue += *order.total;

    // Used for the overall counters and again for the day's, so both sort states in the same way.
    const auto countStatus = [&order](qint64 &pending, qint64 &processing, qint64 &delivered,
                                      qint64 &cancelled) {
        switch (order.status) {
        case OrderFacts::Status::Pending:
            ++pending;
            break;
        case OrderFacts::Status::Processing:
            ++processing;
            break;
        case OrderFacts::Status::Delivered:
            ++delivered;
            break;
        case OrderFacts::Status::Cancelled:
            ++cancelled;
            break;
        case OrderFacts::Status::Other:
            break;
        }
    };
    countStatus(m_pending, m_processing, m_delivered, m_cancelled);

    if (m_trendFault)
        return;
    const IsoDateTime &created = *order.created;
    // The clock of a time with a zone is already its UTC clock.
    const QDate date(created.year(), created.month(), created.day());
    const qint64 key = dayKey(date);
    // The index holds positions in m_days, which stay valid because that list only grows at its
    // end and is never reordered.
    auto found = m_dayIndex.constFind(key);
    if (found == m_dayIndex.cend()) {
        // Where the local clock skips midnight, the day starts at its first valid moment.
        found = m_dayIndex.insert(key, m_days.size());
        m_days.append(Day{key, date.startOfDay(Qt::LocalTime), 0, 0.0});
    }
    // The reference is taken after the append above, which may move the list's storage.
    Day &day = m_days[*found];
    ++day.orderCount;
    day.revenue += *order.total;
    countStatus(day.pending, day.processing, day.delivered, day.cancelled);
}

void DashboardTally::append(const DashboardTally &later)
{
    // Read before m_rows grows. With 500 rows here, a fault at place 3 of the later tally moves to
    // place 503 and reads "order row 504".
    const qint64 shift = m_rows;
    m_rows += later.m_rows;
    // The row count has already grown by now, so a further append() still numbers its rows
    // correctly.
    if (m_statsFault)
        return;
    const auto shifted = [shift](const std::optional<Fault> &fault) {
        std::optional<Fault> moved = fault;
        if (moved)
            moved->place += shift;
        return moved;
    };
    // The later rows were counted up to their own first bad total, as they would have been here.
    m_statsFault = shifted(later.m_statsFault);
    m_revenue += later.m_revenue;
    m_pending += later.m_pending;
    m_processing += later.m_processing;
    m_delivered += later.m_delivered;
    m_cancelled += later.m_cancelled;
    // Checked only after the totals are joined, since a row without a date stops the trend and not
    // the figures.
    if (m_trendFault)
        return;
    m_trendFault = shifted(later.m_trendFault);
    for (const Day &day : later.m_days) {
        auto found = m_dayIndex.constFind(day.key);
        if (found == m_dayIndex.cend()) {
            m_dayIndex.insert(day.key, m_days.size());
            m_days.append(day);
            continue;
        }
        Day &mine = m_days[*found];
        mine.orderCount += day.orderCount;
        mine.revenue += day.revenue;
        mine.pending += day.pending;
        mine.processing += day.processing;
        mine.delivered += day.delivered;
        mine.cancelled += day.cancelled;
    }
}

QString DashboardTally::Fault::text() const
{
    // The arguments are replaced in a single pass, so a "%1" inside an id is left as it is.
    return exceptionText(QStringLiteral("\"%1\" of %2 is not %3").arg(field, rowName(id, place), what));
}

Result<DashboardStats> DashboardTally::stats() const
{
    if (m_statsFault)
        return Result<DashboardStats>::failure(m_statsFault->text());
    // With no fault every counted row has added its total, so m_rows is the right divisor. A tally
    // without rows gives an average of 0 instead of dividing by zero.
    const double average = m_rows > 0 ? m_revenue / double(m_rows) : 0.0;
    return Result<DashboardStats>::success(
        DashboardStats(m_rows, m_revenue, m_pending, m_processing, m_delivered, m_cancelled, average));
}

Result<QList<OrderTrend>> DashboardTally::trend() const
{
    // The trend's fault goes first because it can only sit on the same row as the bad total or an
    // earlier one: add() looks for no more faults after a bad total.
    if (m_trendFault)
        return Result<QList<OrderTrend>>::failure(m_trendFault->text());
    if (m_statsFault)
        return Result<QList<OrderTrend>>::failure(m_statsFault->text());
    const QList<Day> days = sortedDays();
    QList<OrderTrend> trend;
    trend.reserve(days.size());
    for (const Day &day : days)
        trend.append(OrderTrend(day.date, day.orderCount, day.revenue));
    return Result<QList<OrderTrend>>::success(std::move(trend));
}

QList<DashboardTally::Day> DashboardTally::sortedDays() const
{
    // Sorts a copy, because m_dayIndex points at positions in the unsorted list.
    QList<Day> days = m_days;
    std::stable_sort(days.begin(), days.end(), [](const Day &a, const Day &b) { return a.date < b.date; });
    return days;
}

Result<QList<DailyFigures>> DashboardTally::days() const
{
    // Asked for its checks alone, so that both calls fail on the same rows with the same text.
    const Result<QList<OrderTrend>> trend = this->trend();
    if (!trend.ok())
        return Result<QList<DailyFigures>>::failure(trend.error());
    QList<DailyFigures> figures;
    for (const Day &day : sortedDays()) {
        figures.append(DailyFigures{day.date.date(), day.orderCount, day.revenue, day.pending, day.processing,
                                    day.delivered, day.cancelled});
    }
    return Result<QList<DailyFigures>>::success(std::move(figures));
}
