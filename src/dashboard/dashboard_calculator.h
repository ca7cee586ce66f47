#pragma once

#include "backend/postgrest_client.h"
#include "common/iso_date_time.h"
#include "common/result.h"
#include "dashboard/daily_figures.h"
#include "dashboard/dashboard_stats.h"
#include "dashboard/order_trend.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QtGlobal>
#include <optional>

// The arithmetic of the sales dashboard over the raw order rows of a period, apart from any
// network, so it can be checked against fixed rows. Only "status", "total" and "created_at" are
// read; a row whose "total" is no number, or whose "created_at" is no ISO 8601 text, is a failure
// rather than a guess, since a figure built on it would be wrong without anybody noticing.
class DashboardCalculator {
public:
    static constexpr qint64 microsPerDay = 86'400'000'000;

    // The first instant of a period of `days` days that ends now: an exact duration, so a change
    // of daylight-saving time inside the period moves neither end.
    static qint64 periodStart(qint64 nowMicros, int days) { return nowMicros - qint64(days) * microsPerDay; }
    // That instant as the backend is asked with it: the local wall clock and its offset.
    static QString periodStartText(qint64 nowMicros, int days);

    // Counts, sums and averages the rows in the order given (a DashboardTally of one page).
    static Result<DashboardStats> computeStats(const JsonRows &orders);
    // One point per calendar day with orders, oldest first. A time with a zone or offset falls on
    // its UTC day; one without falls on the day it names.
    static Result<QList<OrderTrend>> buildTrend(const JsonRows &orders);
};

// What the dashboard reads of one order row.
struct OrderFacts {
    enum class Status { Other, Pending, Processing, Delivered, Cancelled };

    // How a failure text names the row: "order <id>", or its place when it has no id.
    std::optional<QString> id;
    // None when "total" is no number.
    std::optional<double> total;
    Status status = Status::Other;
    // None when "created_at" is no ISO 8601 text.
    std::optional<IsoDateTime> created;

    static OrderFacts of(const QJsonObject &row);
    static Status statusOf(QStringView text);
};

// The figures and trend of a period taken in page by page, as the rows arrive: the arithmetic of
// DashboardCalculator, keeping only the counts and one entry per day, so a period of any size
// costs the memory of one page. Its outcome equals the calculator's over all the pages at once,
// failures included: the first row whose "total" is no number fails the figures, and the first
// row the trend cannot place fails the trend.
class DashboardTally {
public:
    void add(const JsonRows &orders);
    void add(const QList<OrderFacts> &orders);
    // Takes in a tally of the rows that follow this one's in the read's order, as if its rows had
    // been added here one by one: a read split into key ranges is tallied range by range, side
    // by side, and the ranges are joined in key order.
    void append(const DashboardTally &later);

    Result<DashboardStats> stats() const;
    Result<QList<OrderTrend>> trend() const;
    // The days of the trend with their state counts, oldest first; fails as trend() does.
    Result<QList<DailyFigures>> days() const;

private:
    void add(const OrderFacts &order);

    // A row a figure cannot be built on: what is wrong with it, and how to name the row.
    struct Fault {
        QString field;
        QString what;
        std::optional<QString> id;
        qint64 place = 0; // the row's place in the read, from 0
        QString text() const;
    };

    struct Day {
        qint64 key = 0; // see m_dayIndex
        QDateTime date;
        qint64 orderCount = 0;
        double revenue = 0.0;
        qint64 pending = 0, processing = 0, delivered = 0, cancelled = 0;
    };
    QList<Day> sortedDays() const;

    qint64 m_rows = 0;
    double m_revenue = 0.0;
    qint64 m_pending = 0, m_processing = 0, m_delivered = 0, m_cancelled = 0;
    // Days in the order they first appear. The key packs year, month and day into one number,
    // which tells days apart exactly as their "{year}-{month}-{day}" text would.
    QList<Day> m_days;
    QHash<qint64, qsizetype> m_dayIndex;
    std::optional<Fault> m_statsFault;
    std::optional<Fault> m_trendFault;
};
