// Reading a whole table through the row cap: PostgrestClient::select over 100,000 orders served
// by velora-server (its own process, SQLite or PostgreSQL, 1000 rows per reply), against curl
// fetching the same pages with the same headers in the same run.
//
//   paging read    select() of every row, newest first, from the call to the delivered list:
//                  each page continues after the last row of the one before
//   curl floor     the same page requests one after another, bodies thrown away
//   offset pages   curl reading the same rows by offset, four pages in flight and one at a time:
//                  whether the server serves reads side by side
//   parse alone    QJsonDocument on the same page bodies and the copy into rows, no network
//
// Rounds alternate curl and the client; medians are reported. The server is filled by a child
// run of this program (--fill), so that the filling leaves nothing behind in the measured process.
// Usage: paging_read_bench [rounds, default 5] [orders, default 100000]
// PostgreSQL: VELORA_TEST_BACKEND=postgres VELORA_TEST_POSTGRES_URL=postgres://…

#include "backend/postgrest_client.h"
#include "backend/postgrest_query.h"
#include "backend/supabase_client.h"
#include "bench_arguments.h"
#include "bench_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QTest>
#include <cmath>
#include <cstdio>
#include <optional>

namespace {

const QString kEmail = QStringLiteral("paging@velora.test");
const QString kPassword = QStringLiteral("paging bench password");
const QString kTable = QStringLiteral("orders_velora");
constexpr qint64 kPage = 1000;

// An order of about 480 bytes of JSON. Many share a creation time (the minute of 90 days), so that
// only the id keeps the pages apart.
QJsonObject pagedOrder(QRandomGenerator &rnd)
{
    const char *const statuses[] = {"pending", "processing", "delivered", "cancelled"};
    double total = 0;
    const QJsonArray items = bench::randomItems(rnd, 5, total);
    const QString created = bench::randomMinuteOf2024(rnd);
    return QJsonObject{
        {"user_name", QStringLiteral("Cliente %1").arg(rnd.bounded(5000))},
        {"user_phone", QStringLiteral("+57 3%1").arg(rnd.bounded(100000000, 999999999))},
        {"delivery_address", bench::randomAddress(rnd)},
        {"items", items},
        {"total", std::round(total * 100) / 100},
        {"status", QString::fromLatin1(statuses[rnd.bounded(4)])},
        {"created_at", created},
    };
}

// The page bodies as the server sends them, fetched once for the parse-only figure.
QList<QByteArray> fetchBodies(QNetworkAccessManager &network, const bench::CurlPages &curl,
                              const PostgrestQuery &query, qint64 total, const QString &anonKey,
                              const QString &token)
{
    QList<QByteArray> bodies;
    for (qint64 offset = 0; offset < total; offset += kPage) {
        QNetworkRequest request(QUrl(curl.url(query, offset, kPage), QUrl::StrictMode));
        request.setRawHeader("apikey", anonKey.toUtf8());
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        QNetworkReply *reply = network.get(request);
        (void)QTest::qWaitFor([&] { return reply->isFinished(); }, 60000);
        bodies << reply->readAll();
        reply->deleteLater();
    }
    return bodies;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (const auto fill = bench::fillRequest(argc, argv)) {
        QRandomGenerator rnd(7);
        return bench::fillOrders(fill->dir, kEmail, kPassword, fill->count,
                                 [&](int) { return pagedOrder(rnd); });
    }
    const int rounds = bench::countArgument(argc, argv, 1, 5);
    const int orders = bench::countArgument(argc, argv, 2, 100000);

    bench::ReadBackend backend;
    if (!backend.start(orders, kEmail, kPassword))
        return 1;
    const bench::FilledServer &server = backend.server();
    SupabaseClient &client = backend.client();

    const PostgrestQuery query = PostgrestQuery(kTable).order(QStringLiteral("created_at"));
    const bench::CurlPages curl = server.curl(client.accessToken());

    const QList<QByteArray> keysetPages = bench::keysetPages(client, query);
    if (keysetPages.isEmpty())
        return 1;
    auto read = [&]() -> double {
        PostgrestClient tables(client);
        std::optional<Result<JsonRows>> rows;
        QElapsedTimer timer;
        timer.start();
        tables.select(query, &app, [&](Result<JsonRows> r) { rows.emplace(std::move(r)); });
        bench::wait(rows);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        if (!rows || !rows->ok() || rows->value().size() != orders) {
            std::fprintf(stderr, "read failed: %s\n",
                         rows ? (rows->ok() ? "wrong row count" : qPrintable(rows->error())) : "no reply");
            return -1;
        }
        return ms;
    };

    QList<double> curlKeyset, reads, curl4, curl1;
    for (int round = 0; round < rounds; ++round) {
        curlKeyset << curl.fetchKeysetPages(kTable, keysetPages);
        reads << read();
        curl4 << curl.fetchPages(query, orders, 4);
        curl1 << curl.fetchPages(query, orders, 1);
        if (curlKeyset.last() < 0 || reads.last() < 0 || curl4.last() < 0 || curl1.last() < 0)
            return 1;
        std::printf("round %d: curl %.0f ms, read %.0f ms; offset pages: 4 in flight %.0f ms, one at a time "
                    "%.0f ms\n",
                    round + 1, curlKeyset.last(), reads.last(), curl4.last(), curl1.last());
        std::fflush(stdout);
    }

    // Parsing alone, over the same bodies.
    QNetworkAccessManager network;
    const QList<QByteArray> bodies =
        fetchBodies(network, curl, query, orders, server.anonKey(), client.accessToken());
    qint64 bytes = 0;
    for (const QByteArray &b : bodies)
        bytes += b.size();
    QList<double> parseMs;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        JsonRows rows;
        rows.reserve(orders);
        for (const QByteArray &body : bodies) {
            const QJsonArray page = QJsonDocument::fromJson(body).array();
            for (const QJsonValue &row : page)
                rows.append(row.toObject());
        }
        parseMs << double(timer.nsecsElapsed()) / 1e6;
        if (rows.size() != orders)
            return 1;
    }

    const double floor = bench::median(curlKeyset), r = bench::median(reads);
    std::printf("\n%s, %d orders, %lld pages of %lld, %.1f MB of JSON\n",
                qPrintable(backend.database().describe()), orders, (orders + kPage - 1) / kPage, kPage,
                double(bytes) / 1e6);
    std::printf("keyset pages    curl %8.0f ms   read %8.0f ms   %.2fx the floor\n", floor, r, r / floor);
    std::printf("offset pages    curl, 4 in flight %8.0f ms   one at a time %8.0f ms\n", bench::median(curl4),
                bench::median(curl1));
    std::printf("parse alone     %8.0f ms (%.0f%% of the read)\n", bench::median(parseMs),
                100 * bench::median(parseMs) / r);

    return 0;
}
