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
QString rowName(const QJsonObject &row, qsizetype index)
{
    const QJsonValue id = row.value(kId);
    if (id.isString())
        return QStringLiteral("order %1").arg(id.toString());
    if (id.isDouble())
        return QStringLiteral("order %1").arg(id.toVariant().toString());
    return QStringLiteral("order row %1").arg(index + 1);
}

std::optional<double> totalOf(const QJsonObject &row)
{
    const QJsonValue total = row.value(kTotal);
    if (!total.isDouble())
        return std::nullopt;
    return total.toDouble();
}

QString badTotal(const QJsonObject &row, qsizetype index)
{
    return exceptionText(QStringLiteral("\"total\" of %1 is not a number").arg(rowName(row, index)));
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

void DashboardTally::add(const JsonRows &orders)
{
    for (const QJsonObject &row : orders) {
        const qsizetype index = m_rows++;
        // Past a bad total no figure is shown, and the rest of the rows change nothing.
        if (m_statsError)
            return;
        // The trend names a row it cannot place before a bad total on the same row.
        std::optional<IsoDateTime> created;
        if (!m_trendError) {
            const QJsonValue createdAt = row.value(kCreatedAt);
            created = createdAt.isString() ? IsoDateTime::parse(createdAt.toString()) : std::nullopt;
            if (!created) {
                m_trendError = exceptionText(
                    QStringLiteral("\"created_at\" of %1 is not a date-time").arg(rowName(row, index)));
            }
        }
        const std::optional<double> total = totalOf(row);
        if (!total) {
            m_statsError = badTotal(row, index);
            return;
        }
        m_revenue += *total;

        const QJsonValue status = row.value(kStatus);
        if (status.isString()) {
            const QString text = status.toString();
            if (text == QLatin1StringView("pending"))
                ++m_pending;
            else if (text == QLatin1StringView("processing"))
                ++m_processing;
            else if (text == QLatin1StringView("delivered"))
                ++m_delivered;
            else if (text == QLatin1StringView("cancelled"))
                ++m_cancelled;
        }

        if (!created)
            continue;
        // The clock of a time with a zone is already its UTC clock.
        const qint64 key = qint64(created->year()) * 10000 + created->month() * 100 + created->day();
        auto found = m_dayIndex.constFind(key);
        if (found == m_dayIndex.cend()) {
            // Where the local clock skips midnight, the day starts at its first valid moment.
            const QDate date(created->year(), created->month(), created->day());
            found = m_dayIndex.insert(key, m_days.size());
            m_days.append(Day{date.startOfDay(Qt::LocalTime), 0, 0.0});
        }
        Day &day = m_days[*found];
        ++day.orderCount;
        day.revenue += *total;
    }
}

Result<DashboardStats> DashboardTally::stats() const
{
    if (m_statsError)
        return Result<DashboardStats>::failure(*m_statsError);
    const double average = m_rows > 0 ? m_revenue / double(m_rows) : 0.0;
    return Result<DashboardStats>::success(
        DashboardStats(m_rows, m_revenue, m_pending, m_processing, m_delivered, m_cancelled, average));
}

Result<QList<OrderTrend>> DashboardTally::trend() const
{
    if (m_trendError)
        return Result<QList<OrderTrend>>::failure(*m_trendError);
    if (m_statsError)
        return Result<QList<OrderTrend>>::failure(*m_statsError);
    QList<Day> days = m_days;
    std::stable_sort(days.begin(), days.end(), [](const Day &a, const Day &b) { return a.date < b.date; });
    QList<OrderTrend> trend;
    trend.reserve(days.size());
    for (const Day &day : std::as_const(days))
        trend.append(OrderTrend(day.date, day.orderCount, day.revenue));
    return Result<QList<OrderTrend>>::success(std::move(trend));
}
