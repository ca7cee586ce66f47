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
    const qint64 totalOrders = orders.size();
    double totalRevenue = 0.0;
    qint64 pending = 0, processing = 0, delivered = 0, cancelled = 0;
    for (qsizetype i = 0; i < orders.size(); ++i) {
        const QJsonObject &row = orders.at(i);
        const std::optional<double> total = totalOf(row);
        if (!total)
            return Result<DashboardStats>::failure(badTotal(row, i));
        totalRevenue += *total;

        const QJsonValue status = row.value(kStatus);
        if (!status.isString())
            continue;
        const QString text = status.toString();
        if (text == QLatin1StringView("pending"))
            ++pending;
        else if (text == QLatin1StringView("processing"))
            ++processing;
        else if (text == QLatin1StringView("delivered"))
            ++delivered;
        else if (text == QLatin1StringView("cancelled"))
            ++cancelled;
    }
    const double average = totalOrders > 0 ? totalRevenue / double(totalOrders) : 0.0;
    return Result<DashboardStats>::success(
        DashboardStats(totalOrders, totalRevenue, pending, processing, delivered, cancelled, average));
}

Result<QList<OrderTrend>> DashboardCalculator::buildTrend(const JsonRows &orders)
{
    struct Day {
        QDateTime date;
        qint64 orderCount = 0;
        double revenue = 0.0;
    };
    // Days in the order they first appear. The key packs year, month and day into one number,
    // which tells days apart exactly as their "{year}-{month}-{day}" text would.
    QList<Day> days;
    QHash<qint64, qsizetype> dayIndex;

    for (qsizetype i = 0; i < orders.size(); ++i) {
        const QJsonObject &row = orders.at(i);
        const QJsonValue createdAt = row.value(kCreatedAt);
        const std::optional<IsoDateTime> created =
            createdAt.isString() ? IsoDateTime::parse(createdAt.toString()) : std::nullopt;
        if (!created) {
            return Result<QList<OrderTrend>>::failure(exceptionText(
                QStringLiteral("\"created_at\" of %1 is not a date-time").arg(rowName(row, i))));
        }
        const std::optional<double> total = totalOf(row);
        if (!total)
            return Result<QList<OrderTrend>>::failure(badTotal(row, i));

        // The clock of a time with a zone is already its UTC clock.
        const qint64 key = qint64(created->year()) * 10000 + created->month() * 100 + created->day();
        auto found = dayIndex.constFind(key);
        if (found == dayIndex.cend()) {
            // Where the local clock skips midnight, the day starts at its first valid moment.
            const QDate date(created->year(), created->month(), created->day());
            found = dayIndex.insert(key, days.size());
            days.append(Day{date.startOfDay(Qt::LocalTime), 0, 0.0});
        }
        Day &day = days[*found];
        ++day.orderCount;
        day.revenue += *total;
    }

    std::stable_sort(days.begin(), days.end(), [](const Day &a, const Day &b) { return a.date < b.date; });
    QList<OrderTrend> trend;
    trend.reserve(days.size());
    for (const Day &day : std::as_const(days))
        trend.append(OrderTrend(day.date, day.orderCount, day.revenue));
    return Result<QList<OrderTrend>>::success(std::move(trend));
}
