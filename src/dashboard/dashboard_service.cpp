#include "dashboard/dashboard_service.h"

#include "backend/postgrest_client.h"
#include "backend/postgrest_query.h"
#include "common/iso_date_time.h"
#include "common/log_categories.h"
#include "common/section_context.h"
#include "dashboard/dashboard_calculator.h"
#include "dashboard/order_page_decoder.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

DashboardService::DashboardService(SectionContext &context, QObject *parent)
    : DashboardService(context.client(), parent)
{
}

DashboardService::DashboardService(SupabaseClient *client, QObject *parent)
    : QObject(parent)
    , m_client(client)
    , m_now(&IsoDateTime::nowMicros)
{
}

namespace {

// The order keys the period is split at, so that its key ranges are read side by side: the
// server answers reads in parallel, where one sequence of pages waits for each reply in turn.
// Order keys are UUIDs, spread evenly over their first digit; a key of any other form still falls
// in exactly one range, so nothing is lost or counted twice, only read less in parallel. Written
// as whole UUIDs so that a key column of the uuid type takes them as well as a text one.
const QStringList kOrderKeySplits = {QStringLiteral("40000000-0000-0000-0000-000000000000"),
                                     QStringLiteral("80000000-0000-0000-0000-000000000000"),
                                     QStringLiteral("c0000000-0000-0000-0000-000000000000")};

} // namespace

QList<PostgrestQuery> DashboardService::orderReads(const QString &start)
{
    // No order and no limit: the rows come in key order, page after page through the server's
    // row cap, so that no figure stops at the first thousand orders.
    const PostgrestQuery orders = PostgrestQuery(ordersTable).gte(QStringLiteral("created_at"), start);
    const QString key = QStringLiteral("id");
    QList<PostgrestQuery> ranges;
    for (qsizetype index = 0; index <= kOrderKeySplits.size(); ++index) {
        PostgrestQuery range = orders;
        if (index > 0)
            range.gte(key, kOrderKeySplits.at(index - 1));
        if (index < kOrderKeySplits.size())
            range.lt(key, kOrderKeySplits.at(index));
        ranges.append(range);
    }
    return ranges;
}

// A load under way: what each of its reads has brought so far.
struct DashboardService::Load {
    quint64 ticket = 0;
    DashboardPeriod period;
    QElapsedTimer clock;
    std::function<void(Result<void>)> done;
    // One tally and one end per key range, in key order.
    std::vector<DashboardTally> ranges;
    std::vector<std::optional<Result<void>>> rangeEnds;
    std::optional<Result<void>> queriesEnd;
    bool over = false;
};

void DashboardService::loadDashboard(int days, std::function<void(Result<void>)> done)
{
    // Every read asks from the same instant.
    const qint64 now = m_now();
    const qint64 startMicros = DashboardCalculator::periodStart(now, days);
    const QString start = IsoDateTime::localText(startMicros);
    const QList<PostgrestQuery> ranges = orderReads(start);
    auto load = std::make_shared<Load>();
    load->ticket = m_loads.next();
    load->period = DashboardPeriod{days, startMicros, now};
    load->clock.start();
    load->done = std::move(done);
    load->ranges.resize(size_t(ranges.size()));
    load->rangeEnds.resize(size_t(ranges.size()));
    m_isLoading = true;
    m_error.reset();
    emit changed();

    // Each page is counted as it arrives and let go, so a period of any size costs the memory of
    // a page per range.
    const PostgrestClient tables(*m_client);
    for (qsizetype index = 0; index < ranges.size(); ++index) {
        tables.selectDecoded(ranges.at(index), this,
                             OrderPageDecoder::forRead(ranges.at(index).continuationKeys(),
                                                       [this, load, index](const QList<OrderFacts> &page) {
                                                           if (!goesOn(*load))
                                                               return false;
                                                           load->ranges[size_t(index)].add(page);
                                                           return true;
                                                       }),
                             [this, load, index](Result<void> read) {
                                 load->rangeEnds[size_t(index)] = std::move(read);
                                 readEnded(*load);
                             });
    }
    // Only whether the bot's side answers matters here: its rows are let go as they come.
    tables.selectPages(
        PostgrestQuery(queriesTable).gte(QStringLiteral("created_at"), start), this,
        [this, load](const JsonRows &) { return goesOn(*load); },
        [this, load](Result<void> read) {
            load->queriesEnd = std::move(read);
            readEnded(*load);
        });
}

bool DashboardService::goesOn(Load &load)
{
    if (m_loads.isLatest(load.ticket))
        return true;
    if (!load.over) {
        load.over = true;
        superseded(load.done);
    }
    return false;
}

void DashboardService::readEnded(Load &load)
{
    if (load.over || !load.queriesEnd ||
        std::any_of(load.rangeEnds.cbegin(), load.rangeEnds.cend(), [](const auto &end) { return !end; }))
        return;
    if (!goesOn(load))
        return;
    load.over = true;
    // Failures are told in the order the reads would meet them one after another.
    for (const std::optional<Result<void>> &end : load.rangeEnds) {
        if (!end->ok()) {
            fail(end->error(), load.done);
            return;
        }
    }
    DashboardTally tally = std::move(load.ranges.front());
    for (auto range = load.ranges.cbegin() + 1; range != load.ranges.cend(); ++range)
        tally.append(*range);
    Result<DashboardStats> figures = tally.stats();
    if (!figures.ok()) {
        fail(figures.error(), load.done);
        return;
    }
    if (!load.queriesEnd->ok()) {
        fail(load.queriesEnd->error(), load.done);
        return;
    }
    m_stats = std::move(figures.value());
    Result<QList<OrderTrend>> trend = tally.trend();
    if (!trend.ok()) {
        fail(trend.error(), load.done);
        return;
    }
    m_trends = std::move(trend.value());
    m_days = tally.days().value();
    m_period = load.period;
    m_isLoading = false;
    qCDebug(lcDashboard, "%lld orders of the last %d days loaded in %lld ms", m_stats->totalOrders(),
            load.period.days, load.clock.elapsed());
    emit changed();
    if (load.done)
        load.done(Result<void>::success());
}

void DashboardService::superseded(const std::function<void(Result<void>)> &done)
{
    if (done)
        done(Result<void>::failure(exceptionText(QStringLiteral("superseded by a newer load"))));
}

void DashboardService::fail(const QString &text, const std::function<void(Result<void>)> &done)
{
    qCDebug(lcDashboard, "load failed: %s", qUtf8Printable(text));
    m_error = text;
    m_isLoading = false;
    emit changed();
    if (done)
        done(Result<void>::failure(text));
}
