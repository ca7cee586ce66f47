#pragma once

#include "common/latest_request.h"
#include "common/result.h"
#include "dashboard/daily_figures.h"
#include "dashboard/dashboard_stats.h"
#include "dashboard/order_trend.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class DashboardTally;
class PostgrestQuery;
class SectionContext;
class SupabaseClient;

// The period of a load: how many days, and the instants (microseconds since the epoch) it starts
// and ends at.
struct DashboardPeriod {
    int days = 0;
    qint64 startMicros = 0;
    qint64 endMicros = 0;
};

// The sales figures of the last load, shared by every visit of the dashboard: a screen opened
// later shows what the last load left until its own load starts.
//
// A load reads every order of the period, counting each page into the figures and the
// day-by-day trend as it arrives, and, as a check that the bot's side of the backend answers too,
// every customer query of it. The reads run side by side: the orders in a few ranges of their
// keys, and the customer queries.
// Listeners hear `changed` when a load starts and when it ends, whether it succeeded or not.
// Loads may overlap (a period chosen while another loads); only the newest one's results are
// kept and only its end clears `isLoading`: an older load that ends later would otherwise show
// the figures of a period nobody has chosen any more. A superseded load ends its `done` with a
// failure and changes nothing.
//
// What a failed load leaves: a failure before the figures are complete keeps the previous
// figures and trend; a bad "created_at" (found while building the trend) leaves the new figures
// with the previous trend. Either way `error` is set, and the screen shows only the error.
class DashboardService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
    Q_PROPERTY(QString error READ errorText NOTIFY changed)

public:
    static inline const QString ordersTable = QStringLiteral("orders_velora");
    static inline const QString queriesTable = QStringLiteral("customer_queries_velora");

    // Reads through the client of the sections' context, which shares one service among them.
    DashboardService(SectionContext &context, QObject *parent);
    DashboardService(SupabaseClient *client, QObject *parent);

    // Loads the figures of the last `days` days. `done` gets the outcome once the figures and
    // trend are in place or the load has failed (after `error` was set); it runs even when
    // whoever started the load has gone, since the service outlives every screen.
    void loadDashboard(int days, std::function<void(Result<void>)> done = {});

    const std::optional<DashboardStats> &stats() const { return m_stats; }
    const QList<OrderTrend> &trends() const { return m_trends; }
    // The days of the trend with their state counts, and the period they belong to, as the last
    // successful load left them (what the exports write).
    const QList<DailyFigures> &days() const { return m_days; }
    const DashboardPeriod &period() const { return m_period; }
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString> &error() const { return m_error; }
    QString errorText() const { return m_error.value_or(QString()); }

    // The reads of the orders of a period that starts at `start`, made side by side: ranges of
    // the order keys, in key order, that together hold every key once.
    static QList<PostgrestQuery> orderReads(const QString &start);

    // The clock the period ends at (microseconds since the epoch); the system clock by default.
    void setClock(std::function<qint64()> nowMicros) { m_now = std::move(nowMicros); }

signals:
    void changed();

private:
    struct Load;

    // Whether a read of `load` is still worth going on with; a load that is not the newest any
    // more ends (once) as superseded.
    bool goesOn(Load &load);
    // One of the load's reads has ended; once all have, the load ends.
    void readEnded(Load &load);
    void fail(const QString &text, const std::function<void(Result<void>)> &done);
    static void superseded(const std::function<void(Result<void>)> &done);

    SupabaseClient *m_client;
    std::function<qint64()> m_now;
    std::optional<DashboardStats> m_stats;
    QList<OrderTrend> m_trends;
    QList<DailyFigures> m_days;
    DashboardPeriod m_period;
    LatestRequest m_loads;
    bool m_isLoading = false;
    std::optional<QString> m_error;
};
