// How velora-server's reads grow with the orders it holds, in one run: two servers (their own
// processes, the real binary, SQLite or PostgreSQL as the other benches choose) on data folders
// that child runs fill with 100,000 and with 1,000,000 orders of realistic size, all created
// within the last 90 days, in random key order.
//
//   dashboard  the 90-day dashboard's own reads (the orders in four key ranges and the customer
//              queries, side by side, each a curl of its own paging by key), bodies thrown away,
//              at both sizes, the two servers taking turns
//   newest 50  (PostgreSQL, 1,000,000 orders) the orders screen's read,
//              `select=*&order=created_at.desc.nullslast&limit=50`, one request after another
//              for a few seconds, timed inside the database (pg_stat_statements: planning and
//              execution per call); against the same statement, taken from pg_stat_statements,
//              run by pgbench on a copy of the table with an index the planner can use for it
//
// Usage: server_scaling_bench [rounds, default 3] [small, default 100000] [large, default 1000000]
// The newest-50 case needs pg_stat_statements loaded (bench/run_server_speed starts its
// PostgreSQL so); it is left out, with a note, otherwise.

#include "backend/postgrest_query.h"
#include "bench_arguments.h"
#include "bench_support.h"
#include "common/iso_date_time.h"
#include "dashboard/dashboard_calculator.h"
#include "dashboard/dashboard_service.h"
#include "load_tools.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <cmath>
#include <cstdio>

namespace {

const QString kEmail = QStringLiteral("bench@velora.test");
const QString kPassword = QStringLiteral("bench password");
const QString kIndexedCopy = QStringLiteral("bench_newest_indexed");
constexpr qint64 kMsecsPerDay = 86'400'000;

QJsonObject marketOrder(QRandomGenerator &rnd, qint64 now)
{
    double total = 0;
    const QJsonArray items = bench::randomItems(rnd, 6, total);
    const qint64 created = now - qint64(rnd.bounded(89.9) * double(kMsecsPerDay));
    return QJsonObject{
        {"user_name", QStringLiteral("Cliente %1").arg(rnd.bounded(5000))},
        {"user_phone", QStringLiteral("+57 3%1").arg(rnd.bounded(100000000, 999999999))},
        {"delivery_address", bench::randomAddress(rnd) + QStringLiteral(", Bogotá")},
        {"items", items},
        {"total", std::round(total * 100) / 100},
        {"status", rnd.bounded(5) ? "delivered" : "pending"},
        {"payment_method", rnd.bounded(2) ? "Efectivo" : "Nequi"},
        {"notes", rnd.bounded(5) == 0 ? QJsonValue(QStringLiteral("Tocar el timbre")) : QJsonValue()},
        {"created_at", QDateTime::fromMSecsSinceEpoch(created, Qt::UTC).toString(Qt::ISODateWithMs)},
    };
}

// One size: its server, and the page requests of the dashboard's reads on it.
struct Size {
    int orders = 0;
    bench::ReadBackend backend;
    QList<bench::CurlPages::KeysetRead> reads;
    QList<double> ms;
};

bool prepare(Size &size, const QString &start)
{
    if (!size.backend.start(size.orders, kEmail, kPassword))
        return false;
    SupabaseClient &client = size.backend.client();
    for (const PostgrestQuery &range : DashboardService::orderReads(start))
        size.reads.append({range.table(), bench::keysetPages(client, range)});
    const PostgrestQuery queries =
        PostgrestQuery(DashboardService::queriesTable).gte(QStringLiteral("created_at"), start);
    size.reads.append({queries.table(), bench::keysetPages(client, queries)});
    return std::none_of(size.reads.cbegin(), size.reads.cend(),
                        [](const auto &read) { return read.pages.isEmpty(); });
}

// Milliseconds per call (planning and execution) of the statements whose text matches, since the
// last reset; -1 when none ran.
double statementMs(const QUrl &db, const QString &like)
{
    const auto out = bench::psql(
        db,
        QStringLiteral("SELECT coalesce(sum(total_plan_time + total_exec_time) / nullif(sum(calls), 0), -1) "
                       "FROM pg_stat_statements WHERE dbid = (SELECT oid FROM pg_database WHERE datname = "
                       "current_database()) AND query LIKE '%1'")
            .arg(like));
    return out ? out->trimmed().toDouble() : -1;
}

// The newest-50 read's statement as velora-server prepares it, from pg_stat_statements, with the
// values it is given ("LIMIT 50 OFFSET 0") written in, and the empty page that pg_stat_statements
// shows as a parameter too.
std::optional<QString> newestStatement(const QUrl &db)
{
    const auto out = bench::psql(
        db, QStringLiteral("SELECT query FROM pg_stat_statements WHERE query LIKE '%json_agg%' AND query "
                           "LIKE '%\"orders_velora\"%' AND query LIKE '%\"created_at\" DESC NULLS LAST%' "
                           "ORDER BY calls DESC LIMIT 1"));
    if (!out || out->trimmed().isEmpty())
        return std::nullopt;
    QString sql = QString::fromUtf8(out->trimmed());
    sql.remove(
        QRegularExpression(QStringLiteral("^PREPARE \\S+ AS "), QRegularExpression::CaseInsensitiveOption));
    sql.replace(QRegularExpression(QStringLiteral("LIMIT \\$\\d+ OFFSET \\$\\d+")),
                QStringLiteral("LIMIT 50 OFFSET 0"));
    sql.replace(QRegularExpression(QStringLiteral("json_agg\\(_rows\\), \\$\\d+\\)")),
                QStringLiteral("json_agg(_rows), '[]')"));
    if (sql.contains(QRegularExpression(QStringLiteral("\\$\\d")))) {
        std::fprintf(stderr, "the newest-50 statement has values other than its limit and offset:\n%s\n",
                     qPrintable(sql));
        return std::nullopt;
    }
    return sql;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (const auto fill = bench::fillRequest(argc, argv)) {
        QRandomGenerator rnd(fill->count);
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        return bench::fillOrders(fill->dir, kEmail, kPassword, fill->count,
                                 [&](int) { return marketOrder(rnd, now); });
    }
    const int rounds = bench::countArgument(argc, argv, 1, 3);
    Size small, large;
    small.orders = bench::countArgument(argc, argv, 2, 100000);
    large.orders = bench::countArgument(argc, argv, 3, 1000000);

    const qint64 now = IsoDateTime::nowMicros();
    const QString start = DashboardCalculator::periodStartText(now, 90);
    if (!prepare(small, start) || !prepare(large, start))
        return 1;
    const QString describe = small.backend.database().describe();
    std::printf("%s, %d and %d orders, %d rounds, %s\n", qPrintable(describe), small.orders, large.orders,
                rounds, qPrintable(bench::MachineLoad::now().describe()));
    std::fflush(stdout);

    QList<double> ratios, loads;
    for (int round = 0; round < rounds; ++round) {
        loads << bench::MachineLoad::now().loadAverage;
        for (Size *size : round % 2 ? QList<Size *>{&large, &small} : QList<Size *>{&small, &large}) {
            const bench::CurlPages curl = size->backend.server().curl(size->backend.client().accessToken());
            const double ms = curl.fetchSideBySide(size->reads);
            if (ms < 0)
                return 1;
            size->ms << ms;
        }
        ratios << large.ms.last() / small.ms.last();
        std::printf("round %d  dashboard reads  %d orders %7.0f ms  %d orders %7.0f ms  %.1fx  (load %.0f)\n",
                    round + 1, small.orders, small.ms.last(), large.orders, large.ms.last(), ratios.last(),
                    loads.last());
        std::fflush(stdout);
    }

    struct Newest {
        QList<double> serverMs, indexedMs, ratio;
    } newest;
    const QUrl db = large.backend.database().url();
    if (large.backend.database().isPostgres()) {
        const bench::FilledServer &server = large.backend.server();
        const bench::WrkRequest read = bench::WrkRequest::get(
            server.baseUrl() +
                QStringLiteral("/rest/v1/orders_velora?select=*&order=created_at.desc.nullslast&limit=50"),
            {{"apikey", server.anonKey().toUtf8()},
             {"Authorization", "Bearer " + large.backend.client().accessToken().toUtf8()}});
        const QTemporaryDir scratch;
        const bool statistics =
            bench::psql(db, QStringLiteral("CREATE EXTENSION IF NOT EXISTS pg_stat_statements")) &&
            bench::psql(db, QStringLiteral("SELECT pg_stat_statements_reset()"));
        std::optional<QString> statement;
        if (statistics && bench::runWrk(read, 1, 1, scratch.path())) {
            statement = newestStatement(db);
            if (statement)
                statement->replace(QStringLiteral("\"orders_velora\""),
                                   QLatin1Char('"') + kIndexedCopy + QLatin1Char('"'));
        }
        if (!statement) {
            std::printf(
                "newest 50: left out (pg_stat_statements is not loaded, or the statement was not found)\n");
        } else if (!bench::psql(
                       db, QStringLiteral("DROP TABLE IF EXISTS %1; CREATE TABLE %1 AS SELECT * FROM "
                                          "orders_velora; CREATE INDEX ON %1 (created_at DESC NULLS LAST); "
                                          "ANALYZE %1; ANALYZE orders_velora")
                               .arg(kIndexedCopy))) {
            return 1;
        } else {
            const QByteArray script = statement->toUtf8() + ";\n";
            for (int round = 0; round < rounds; ++round) {
                const auto serverSide = [&] {
                    return bench::runWrk(read, 1, 5, scratch.path()).has_value()
                               ? statementMs(db, QStringLiteral("%\"orders_velora\"%DESC NULLS LAST%"))
                               : -1;
                };
                const auto indexedSide = [&] {
                    return bench::runPgbench(db, script, 1, 5, true, scratch.path())
                               ? statementMs(db, QLatin1Char('%') + kIndexedCopy + QLatin1Char('%'))
                               : -1;
                };
                if (!bench::psql(db, QStringLiteral("SELECT pg_stat_statements_reset()")))
                    return 1;
                double s = 0, i = 0;
                if (round % 2 == 0) {
                    s = serverSide();
                    i = indexedSide();
                } else {
                    i = indexedSide();
                    s = serverSide();
                }
                if (s < 0 || i < 0)
                    return 1;
                newest.serverMs << s;
                newest.indexedMs << i;
                newest.ratio << s / i;
                std::printf("round %d  newest 50 of %d  velora-server's statement %.3f ms  indexed %.3f ms  "
                            "%.1fx  (%s)\n",
                            round + 1, large.orders, s, i, s / i,
                            qPrintable(bench::MachineLoad::now().describe()));
                std::fflush(stdout);
            }
            bench::psql(db, QStringLiteral("DROP TABLE IF EXISTS %1").arg(kIndexedCopy));
        }
    }

    std::sort(loads.begin(), loads.end());
    std::printf("\n%s, medians of %d rounds, %s at the end\n", qPrintable(describe), rounds,
                qPrintable(bench::MachineLoad::now().describe()));
    std::printf(
        "dashboard reads   %d orders %7.0f ms   %d orders %7.0f ms   %.1fx (%.1f-%.1f) for %.0fx the rows\n",
        small.orders, bench::median(small.ms), large.orders, bench::median(large.ms), bench::median(ratios),
        *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()),
        double(large.orders) / small.orders);
    if (!newest.ratio.isEmpty())
        std::printf(
            "newest 50 of %d  velora-server's statement %.3f ms   indexed %.3f ms   %.1fx (%.1f-%.1f)\n",
            large.orders, bench::median(newest.serverMs), bench::median(newest.indexedMs),
            bench::median(newest.ratio), *std::min_element(newest.ratio.begin(), newest.ratio.end()),
            *std::max_element(newest.ratio.begin(), newest.ratio.end()));
    return 0;
}
