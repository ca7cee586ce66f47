// The dashboard's load of 90 days over 100,000 orders, served by velora-server (its own process,
// SQLite or PostgreSQL, the 1000-row cap), against curl fetching the same pages in the same run,
// and against the hosted client library paging the same reads its own way.
//
//   curl floor  the same requests, bodies thrown away: each of the load's reads (the orders in
//               key ranges, the customer queries) a curl of its own, side by side, its pages one
//               after another, each after the last id of the one before
//   one sequence
//               the orders read whole as one sequence of pages, then the customer queries: the
//               floor of a load that reads one page at a time
//   hosted      @supabase/supabase-js (node, hosted_client_read.mjs) reading the same rows with
//               its own `.range()` paging, when VELORA_BENCH_NODE_PATH names the node_modules
//               folder it is installed in
//   load        DashboardService::loadDashboard(90), from the call to its completion
//   compute     the figures and the trend alone, over the same rows already in memory
//   memory      the bench process's peak resident set during the loads, over its size before
//
// Rounds alternate curl and load; medians are reported.
// Usage: dashboard_load_bench [rounds, default 5] [orders, default 100000]
// PostgreSQL: VELORA_TEST_BACKEND=postgres VELORA_TEST_POSTGRES_URL=postgres://…

#include "backend/postgrest_client.h"
#include "backend/postgrest_query.h"
#include "backend/supabase_client.h"
#include "bench_arguments.h"
#include "bench_support.h"
#include "common/iso_date_time.h"
#include "dashboard/dashboard_calculator.h"
#include "dashboard/dashboard_service.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

const QString kEmail = QStringLiteral("bench@velora.test");
const QString kPassword = QStringLiteral("bench password");
constexpr qint64 kMsecsPerDay = 86'400'000;

struct Product {
    const char *name;
    double price;
};
const Product kProducts[] = {
    {"Arroz Diana 1kg", 4.2},       {"Aceite Premier 1L", 9.8},     {"Leche Alquería 1L", 3.6},
    {"Huevos AA x30", 16.5},        {"Café Sello Rojo 500g", 14.9}, {"Pan tajado", 5.2},
    {"Queso campesino 500g", 11.4}, {"Pollo entero", 18.7},         {"Azúcar 1kg", 3.9},
    {"Jabón Rey x3", 6.3}};
const char *const kStatuses[] = {"delivered", "delivered", "delivered", "delivered",  "processing",
                                 "pending",   "cancelled", "delivered", "processing", "Pending"};

// An order of realistic size (about 500 bytes: items, address, phone, notes) created within the
// last 89.9 days.
QJsonObject marketOrder(QRandomGenerator &rnd, qint64 now)
{
    QJsonArray items;
    double total = 0;
    const int lines = 1 + int(rnd.bounded(6));
    for (int l = 0; l < lines; ++l) {
        const Product &p = kProducts[rnd.bounded(int(std::size(kProducts)))];
        const int quantity = 1 + int(rnd.bounded(4));
        items.append(
            QJsonObject{{"name", QString::fromUtf8(p.name)}, {"price", p.price}, {"quantity", quantity}});
        total += p.price * quantity;
    }
    const qint64 created = now - qint64(rnd.bounded(89.9) * double(kMsecsPerDay));
    return QJsonObject{
        {"user_name", QStringLiteral("Cliente %1").arg(rnd.bounded(5000))},
        {"user_phone", QStringLiteral("+57 3%1").arg(rnd.bounded(100000000, 999999999))},
        {"delivery_address", QStringLiteral("Calle %1 # %2-%3, Bogotá")
                                 .arg(rnd.bounded(1, 200))
                                 .arg(rnd.bounded(1, 100))
                                 .arg(rnd.bounded(1, 99))},
        {"items", items},
        {"total", std::round(total * 100) / 100},
        {"status", QString::fromLatin1(kStatuses[rnd.bounded(int(std::size(kStatuses)))])},
        {"payment_method", rnd.bounded(2) ? "Efectivo" : "Nequi"},
        {"notes", rnd.bounded(5) == 0 ? QJsonValue(QStringLiteral("Tocar el timbre")) : QJsonValue()},
        {"created_at", QDateTime::fromMSecsSinceEpoch(created, Qt::UTC).toString(Qt::ISODateWithMs)},
    };
}

qint64 procStatusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Forgets the peak so far (Linux: clear_refs 5 resets VmHWM to the current size).
bool resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (const auto fill = bench::fillRequest(argc, argv)) {
        QRandomGenerator rnd(42);
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        return bench::fillOrders(fill->dir, kEmail, kPassword, fill->count,
                                 [&](int) { return marketOrder(rnd, now); });
    }
    const int rounds = bench::countArgument(argc, argv, 1, 5);
    const int orders = bench::countArgument(argc, argv, 2, 100000);

    bench::ReadBackend backend;
    if (!backend.start(orders, kEmail, kPassword))
        return 1;
    const bench::FilledServer &server = backend.server();
    SupabaseClient &client = backend.client();

    const qint64 now = IsoDateTime::nowMicros();
    const QString start = DashboardCalculator::periodStartText(now, 90);
    const PostgrestQuery ordersQuery =
        PostgrestQuery(DashboardService::ordersTable).gte(QStringLiteral("created_at"), start);
    const PostgrestQuery queriesQuery =
        PostgrestQuery(DashboardService::queriesTable).gte(QStringLiteral("created_at"), start);
    const bench::CurlPages curl = server.curl(client.accessToken());
    // The load's own requests: the orders in key ranges, and the customer queries.
    QList<bench::CurlPages::KeysetRead> loadReads;
    for (const PostgrestQuery &range : DashboardService::orderReads(start))
        loadReads.append({range.table(), bench::keysetPages(client, range)});
    const QList<QByteArray> queryPages = bench::keysetPages(client, queriesQuery);
    loadReads.append({queriesQuery.table(), queryPages});
    const QList<QByteArray> orderPages = bench::keysetPages(client, ordersQuery);
    if (orderPages.isEmpty() || std::any_of(loadReads.cbegin(), loadReads.cend(),
                                            [](const auto &read) { return read.pages.isEmpty(); }))
        return 1;
    const auto curlFloor = [&] { return curl.fetchSideBySide(loadReads); };
    const auto curlSequence = [&] {
        const double pages = curl.fetchKeysetPages(ordersQuery.table(), orderPages);
        const double queries = curl.fetchKeysetPages(queriesQuery.table(), queryPages);
        return pages < 0 || queries < 0 ? -1.0 : pages + queries;
    };
    // The hosted library in a node process of its own, timed from inside it.
    const QString nodePath = QString::fromLocal8Bit(qgetenv("VELORA_BENCH_NODE_PATH"));
    const auto hosted = [&]() -> double {
        QProcess node;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("NODE_PATH"), nodePath);
        node.setProcessEnvironment(env);
        node.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        node.start(QStringLiteral("node"), {QStringLiteral(HOSTED_CLIENT_SCRIPT), server.baseUrl(),
                                            server.anonKey(), client.accessToken(), start});
        if (!node.waitForFinished(600000) || node.exitCode() != 0)
            return -1;
        const QByteArray output = node.readAllStandardOutput();
        const QJsonObject result = QJsonDocument::fromJson(output).object();
        if (result.value(QStringLiteral("orders")).toInt() != orders) {
            std::fprintf(stderr, "hosted library: %s\n", output.constData());
            return -1;
        }
        return result.value(QStringLiteral("ms")).toDouble();
    };

    DashboardService service(&client, nullptr);
    service.setClock([now] { return now; });

    const qint64 rssBefore = procStatusKb("VmRSS:");
    const bool peakReset = resetPeak();
    QList<double> curlMs, sequenceMs, loadMs, hostedMs;
    for (int round = 0; round < rounds; ++round) {
        const double c = curlFloor();
        const double sequence = curlSequence();
        if (c < 0 || sequence < 0) {
            std::fprintf(stderr, "curl failed\n");
            return 1;
        }
        curlMs << c;
        sequenceMs << sequence;
        if (!nodePath.isEmpty()) {
            const double h = hosted();
            if (h < 0) {
                std::fprintf(stderr, "the hosted client library's read failed\n");
                return 1;
            }
            hostedMs << h;
        }

        std::optional<Result<void>> done;
        QElapsedTimer timer;
        timer.start();
        service.loadDashboard(90, [&](Result<void> r) { done.emplace(std::move(r)); });
        bench::wait(done);
        loadMs << double(timer.nsecsElapsed()) / 1e6;
        if (!done || !done->ok() || service.stats()->totalOrders() != orders) {
            std::fprintf(stderr, "load failed: %s (%lld orders counted)\n",
                         done ? qPrintable(done->error()) : "no reply",
                         service.stats() ? service.stats()->totalOrders() : -1LL);
            return 1;
        }
        std::printf("round %d: curl %.0f ms (one sequence %.0f ms), load %.0f ms, hosted library %.0f ms\n",
                    round + 1, curlMs.last(), sequenceMs.last(), loadMs.last(),
                    hostedMs.isEmpty() ? 0.0 : hostedMs.last());
        std::fflush(stdout);
    }
    const qint64 peak = procStatusKb("VmHWM:");

    // The computation alone, over the same rows.
    std::optional<Result<JsonRows>> read;
    PostgrestClient(client).select(ordersQuery, &app,
                                   [&](Result<JsonRows> r) { read.emplace(std::move(r)); });
    bench::wait(read);
    if (!read || !read->ok())
        return 1;
    QList<double> computeMs;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        const auto stats = DashboardCalculator::computeStats(read->value());
        const auto trend = DashboardCalculator::buildTrend(read->value());
        computeMs << double(timer.nsecsElapsed()) / 1e6;
        if (!stats.ok() || !trend.ok())
            return 1;
    }

    const double floor = bench::median(curlMs);
    const double load = bench::median(loadMs);
    std::printf("\n%s, %d orders in 90 days, %lld pages of 1000\n", qPrintable(backend.database().describe()),
                orders, (orders + 999LL) / 1000);
    std::printf("curl floor      %8.0f ms (median of %d), %lld reads side by side\n", floor, rounds,
                qlonglong(loadReads.size()));
    std::printf("one sequence    %8.0f ms (median of %d)\n", bench::median(sequenceMs), rounds);
    std::printf("loadDashboard   %8.0f ms (median of %d)  %.2fx the floor, %.2fx one sequence\n", load,
                rounds, load / floor, load / bench::median(sequenceMs));
    if (!hostedMs.isEmpty()) {
        const double library = bench::median(hostedMs);
        std::printf("hosted library  %8.0f ms (median of %d)  load is %.2fx its time\n", library, rounds,
                    load / library);
    }
    std::printf("compute alone   %8.1f ms (median of %d)  %.1f%% of the load\n", bench::median(computeMs),
                rounds, 100 * bench::median(computeMs) / load);
    std::printf("memory          %8.0f MB resident before, %.0f MB peak during the loads%s\n",
                double(rssBefore) / 1024, double(peak) / 1024, peakReset ? "" : " (peak since start)");

    return 0;
}
