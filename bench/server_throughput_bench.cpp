// velora-server's reads and writes per second against what the machine and its database can do,
// in one run, the same load client on both sides. velora-server runs as its own process (the real
// binary) on a data folder (SQLite, or PostgreSQL with VELORA_TEST_BACKEND=postgres and
// VELORA_TEST_POSTGRES_URL) that a child run fills with orders.
//
//   reads    the orders screen's read (`select=*&order=created_at.desc.nullslast&limit=50`, a
//            signed-in administrator's token) by wrk at 4 and at 16 keep-alive connections,
//            against nginx serving the same bytes to the same wrk: with a worker a core, as
//            Debian ships it, and with one worker, one thread answering as velora-server's one
//            HTTP thread does
//   inserts  (PostgreSQL) one order a request (POST, Prefer return=minimal) by wrk at 4
//            connections, against pgbench inserting the same row into the same table, its change
//            trigger and all, with 4 clients
//
// Cases alternate within each round, their order turned round from one round to the next; every
// ratio is of two figures taken side by side, and the medians are reported.
// Usage: server_throughput_bench [seconds per case, default 5] [rounds, default 3] [orders, default 2000]
// nginx, wrk and pgbench come from Debian (bench/run_server_speed installs them).

#include "bench_arguments.h"
#include "bench_support.h"
#include "load_tools.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <cstdio>

namespace {

const QString kEmail = QStringLiteral("bench@velora.test");
const QString kPassword = QStringLiteral("bench password");
const QString kTable = QStringLiteral("orders_velora");
const QString kNewestFifty = QStringLiteral("select=*&order=created_at.desc.nullslast&limit=50");

QJsonObject marketOrder(QRandomGenerator &rnd)
{
    double total = 0;
    const QJsonArray items = bench::randomItems(rnd, 5, total);
    return QJsonObject{{"user_name", QStringLiteral("Cliente %1").arg(rnd.bounded(5000))},
                       {"user_phone", QStringLiteral("+57 3%1").arg(rnd.bounded(100000000, 999999999))},
                       {"delivery_address", bench::randomAddress(rnd)},
                       {"items", items},
                       {"total", std::round(total * 100) / 100},
                       {"status", rnd.bounded(4) ? "delivered" : "pending"},
                       {"payment_method", rnd.bounded(2) ? "Efectivo" : "Nequi"},
                       {"created_at", bench::randomMinuteOf2024(rnd)}};
}

// The order every insert writes: what the console's users and the hosted client send.
const QJsonObject kNewOrder{
    {"user_name", "Cliente 42"},
    {"user_phone", "+57 3001234567"},
    {"delivery_address", "Calle 10 # 5-20, Bogotá"},
    {"items", QJsonArray{QJsonObject{{"name", "Arroz Diana 1kg"}, {"price", 4.2}, {"quantity", 2}},
                         QJsonObject{{"name", "Café Sello Rojo 500g"}, {"price", 14.9}, {"quantity", 1}}}},
    {"total", 23.3},
    {"status", "pending"},
    {"payment_method", "Efectivo"},
    {"notes", "Tocar el timbre"},
};

QByteArray sqlLiteral(const QJsonValue &value)
{
    if (value.isDouble())
        return QByteArray::number(value.toDouble(), 'g', 17);
    const bool json = value.isArray() || value.isObject();
    QByteArray text = json ? QJsonDocument::fromVariant(value.toVariant()).toJson(QJsonDocument::Compact)
                           : value.toString().toUtf8();
    text.replace('\'', "''");
    return '\'' + text + '\'' + (json ? "::jsonb" : "");
}

// The same insert as pgbench sends it.
QByteArray insertStatement(const QJsonObject &row)
{
    QByteArrayList names, values;
    for (auto it = row.begin(); it != row.end(); ++it) {
        names << '"' + it.key().toUtf8() + '"';
        values << sqlLiteral(it.value());
    }
    return "INSERT INTO " + kTable.toUtf8() + " (" + names.join(", ") + ") VALUES (" + values.join(", ") +
           ");\n";
}

std::optional<QByteArray> fetchBody(const QString &url, const QList<QPair<QByteArray, QByteArray>> &headers)
{
    QNetworkAccessManager http;
    QNetworkRequest request{QUrl(url)};
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    QNetworkReply *reply = http.get(request);
    std::optional<bool> done;
    QObject::connect(reply, &QNetworkReply::finished, [&] { done = true; });
    bench::wait(done, 30000);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    if (status != 200 || body.isEmpty()) {
        std::fprintf(stderr, "the read answered %d\n", status);
        return std::nullopt;
    }
    return body;
}

// One figure of a pair taken side by side, with the machine's state as it was taken.
struct Pair {
    double server = 0;
    double floor = 0;
    bench::MachineLoad load;
    double ratio() const { return floor > 0 ? server / floor : 0; }
};

struct Summary {
    QString name;
    QList<Pair> pairs;
    void print(const char *unit, const char *floorName) const
    {
        QList<double> server, floor, ratio, loads;
        for (const Pair &p : pairs) {
            server << p.server;
            floor << p.floor;
            ratio << p.ratio();
            loads << p.load.loadAverage;
        }
        std::sort(loads.begin(), loads.end());
        std::printf("%-32s %9.0f %s  %-9s %9.0f %s  ratio %.3fx (%.3f-%.3f)  load %.0f-%.0f\n",
                    qPrintable(name), bench::median(server), unit, floorName, bench::median(floor), unit,
                    bench::median(ratio), *std::min_element(ratio.begin(), ratio.end()),
                    *std::max_element(ratio.begin(), ratio.end()), loads.first(), loads.last());
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (const auto fill = bench::fillRequest(argc, argv)) {
        QRandomGenerator rnd(7);
        return bench::fillOrders(fill->dir, kEmail, kPassword, fill->count,
                                 [&](int) { return marketOrder(rnd); });
    }
    const double seconds = bench::secondsArgument(argc, argv, 1, 5);
    const int rounds = bench::countArgument(argc, argv, 2, 3);
    const int orders = bench::countArgument(argc, argv, 3, 2000);

    bench::ReadBackend backend;
    if (!backend.start(orders, kEmail, kPassword))
        return 1;
    const bench::FilledServer &server = backend.server();
    const QList<QPair<QByteArray, QByteArray>> headers{
        {"apikey", server.anonKey().toUtf8()},
        {"Authorization", "Bearer " + backend.client().accessToken().toUtf8()},
        {"Accept", "application/json"},
    };
    const QString path = QStringLiteral("/rest/v1/") + kTable;
    const QString readUrl = server.baseUrl() + path + QLatin1Char('?') + kNewestFifty;
    const auto body = fetchBody(readUrl, headers);
    if (!body)
        return 1;
    bench::StaticServer nginx, nginxOne;
    if (!nginx.start(path, *body, QStringLiteral("auto")) ||
        !nginxOne.start(path, *body, QStringLiteral("1")))
        return 1;
    const QTemporaryDir scratch;

    std::printf("%s, %d orders, %.0f s per case, %d rounds; reply of %lld bytes; %s\n",
                qPrintable(backend.database().describe()), orders, seconds, rounds,
                static_cast<long long>(body->size()), qPrintable(bench::MachineLoad::now().describe()));
    std::fflush(stdout);

    const auto wrk = [&](const bench::WrkRequest &request, int connections) -> double {
        const auto result = bench::runWrk(request, connections, seconds, scratch.path());
        return result && result->ok() ? result->perSecond : -1;
    };
    // Runs both sides in the round's order; false when either failed.
    const auto side = [&](Pair *pair, int round, const std::function<double()> &serverSide,
                          const std::function<double()> &floorSide) {
        pair->load = bench::MachineLoad::now();
        if (round % 2 == 0) {
            pair->server = serverSide();
            pair->floor = floorSide();
        } else {
            pair->floor = floorSide();
            pair->server = serverSide();
        }
        return pair->server > 0 && pair->floor > 0;
    };

    // Per number of clients: against nginx with a worker a core, and with one worker.
    QList<Summary> reads{{QStringLiteral("50-row reads, 4 clients"), {}},
                         {QStringLiteral("50-row reads, 16 clients"), {}}};
    QList<Summary> readsOne{{QStringLiteral("50-row reads, 4 clients"), {}},
                            {QStringLiteral("50-row reads, 16 clients"), {}}};
    const int clients[] = {4, 16};
    Summary inserts{QStringLiteral("inserts, 4 clients"), {}};
    const bool postgres = backend.database().isPostgres();
    const QByteArray insertSql = insertStatement(kNewOrder);
    const bench::WrkRequest insertRequest{
        server.baseUrl() + path,
        headers + QList<QPair<QByteArray, QByteArray>>{{"Content-Type", "application/json"},
                                                       {"Prefer", "return=minimal"}},
        "POST", QJsonDocument(kNewOrder).toJson(QJsonDocument::Compact)};

    // Every round of reads before the first insert: the reads see the same table throughout.
    for (int round = 0; round < rounds; ++round) {
        for (int c = 0; c < 2; ++c) {
            const auto read = [&](const QString &url) {
                return wrk(bench::WrkRequest::get(url + QLatin1Char('?') + kNewestFifty, headers),
                           clients[c]);
            };
            // The three in turn, each round starting one further along.
            double figures[3] = {};
            const std::function<double()> sides[3] = {[&] { return read(server.baseUrl() + path); },
                                                      [&] { return read(nginx.url(path)); },
                                                      [&] { return read(nginxOne.url(path)); }};
            const bench::MachineLoad load = bench::MachineLoad::now();
            for (int i = 0; i < 3; ++i) {
                const int which = (round + i) % 3;
                figures[which] = sides[which]();
                if (figures[which] <= 0)
                    return 1;
            }
            reads[c].pairs << Pair{figures[0], figures[1], load};
            readsOne[c].pairs << Pair{figures[0], figures[2], load};
            std::printf(
                "round %d  %-26s velora-server %8.0f/s  nginx %8.0f/s  %.3fx  one worker %8.0f/s  %.3fx  "
                "(%s)\n",
                round + 1, qPrintable(reads[c].name), figures[0], figures[1], figures[0] / figures[1],
                figures[2], figures[0] / figures[2], qPrintable(load.describe()));
            std::fflush(stdout);
        }
    }
    for (int round = 0; postgres && round < rounds; ++round) {
        Pair pair;
        if (!side(
                &pair, round, [&] { return wrk(insertRequest, 4); },
                [&] {
                    return bench::runPgbench(backend.database().url(), insertSql, 4, seconds, false,
                                             scratch.path())
                        .value_or(-1);
                }))
            return 1;
        inserts.pairs << pair;
        std::printf("round %d  %-26s velora-server %8.0f/s  pgbench %6.0f tps  %.3fx  (%s)\n", round + 1,
                    qPrintable(inserts.name), pair.server, pair.floor, pair.ratio(),
                    qPrintable(pair.load.describe()));
        std::fflush(stdout);
    }

    std::printf("\n%s, medians of %d rounds (%s at the end)\n", qPrintable(backend.database().describe()),
                rounds, qPrintable(bench::MachineLoad::now().describe()));
    for (const Summary &summary : reads)
        summary.print("/s", "nginx");
    for (const Summary &summary : readsOne)
        summary.print("/s", "nginx 1w");
    if (postgres)
        inserts.print("/s", "pgbench");
    const double growth = bench::median([&] {
        QList<double> g;
        for (int r = 0; r < rounds; ++r)
            g << reads[1].pairs.at(r).server / reads[0].pairs.at(r).server;
        return g;
    }());
    std::printf("reads at 16 clients / at 4 clients: %.2fx\n", growth);
    return 0;
}
