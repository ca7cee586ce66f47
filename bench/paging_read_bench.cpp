// Reading a whole table through the row cap: PostgrestClient::select over 100,000 orders served
// by velora-server (its own process, SQLite, 1000 rows per reply), against curl fetching the same
// pages with the same headers and concurrency in the same run.
//
//   curl floor     the first page with its count, then the other pages four at a time; bodies
//                  thrown away
//   paging read    select() of every row, newest first, from the call to the delivered list
//                  (pages four at a time once the total is known)
//   one at a time  the same read with one page in flight, against curl fetching the pages one
//                  after another
//   parse alone    QJsonDocument on the same page bodies and the copy into rows, no network
//
// Rounds alternate curl and the client; medians are reported. The server is filled by a child
// run of this program (--fill), so that the filling leaves nothing behind in the measured process.
// Usage: paging_read_bench [rounds, default 5] [orders, default 100000]

#include "auth/account_store.h"
#include "backend/postgrest_client.h"
#include "backend/postgrest_query.h"
#include "backend/session_store.h"
#include "backend/supabase_client.h"
#include "core/velora_server.h"
#include "storage/table_store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

namespace {

const QString kEmail = QStringLiteral("paging@velora.test");
const QString kPassword = QStringLiteral("paging bench password");
const QString kTable = QStringLiteral("orders_velora");
constexpr qint64 kPage = 1000;

// Fills the data directory: one account and `count` orders of realistic size, in one transaction.
int fill(const QString &dir, int count)
{
    vserver::ServerConfig config;
    config.port = 0;
    config.dataDir = dir;
    vserver::VeloraServer velora(config);
    QString error;
    if (!velora.start(&error)) {
        std::fprintf(stderr, "fill: %s\n", qPrintable(error));
        return 1;
    }
    vserver::ServerContext &ctx = velora.context();
    vserver::NewAccount account;
    account.email = kEmail;
    account.password = kPassword;
    if (!vserver::AccountStore(*ctx.db).create(account).ok()) {
        std::fprintf(stderr, "fill: no account\n");
        return 1;
    }
    QRandomGenerator rnd(7);
    const char *const statuses[] = {"pending", "processing", "delivered", "cancelled"};
    vserver::TableStore store(ctx);
    QString failure;
    const bool ok = store.transaction(
        [&] {
            QList<QJsonObject> rows;
            for (int i = 0; i < count; ++i) {
                QJsonArray items;
                double total = 0;
                for (int l = 0, lines = 1 + int(rnd.bounded(5)); l < lines; ++l) {
                    const double price = double(rnd.bounded(100, 2000)) / 100;
                    const int quantity = 1 + int(rnd.bounded(4));
                    items.append(QJsonObject{{"name", QStringLiteral("Producto %1").arg(rnd.bounded(300))},
                                             {"price", price},
                                             {"quantity", quantity}});
                    total += price * quantity;
                }
                // Some rows share a creation time, so that only the id keeps the pages apart.
                const int minute = int(rnd.bounded(60 * 24 * 90));
                rows.append(QJsonObject{
                    {"user_name", QStringLiteral("Cliente %1").arg(rnd.bounded(5000))},
                    {"user_phone", QStringLiteral("+57 3%1").arg(rnd.bounded(100000000, 999999999))},
                    {"delivery_address", QStringLiteral("Calle %1 # %2-%3")
                                             .arg(rnd.bounded(1, 200))
                                             .arg(rnd.bounded(1, 100))
                                             .arg(rnd.bounded(1, 99))},
                    {"items", items},
                    {"total", std::round(total * 100) / 100},
                    {"status", QString::fromLatin1(statuses[rnd.bounded(4)])},
                    {"created_at", QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC)
                                       .addSecs(qint64(minute) * 60)
                                       .toString(Qt::ISODate)},
                });
                if (rows.size() == 500 || i == count - 1) {
                    const auto inserted = store.insert(kTable, rows);
                    if (!inserted.ok()) {
                        failure = inserted.error().message;
                        return false;
                    }
                    rows.clear();
                }
            }
            return true;
        },
        &failure);
    if (!ok) {
        std::fprintf(stderr, "fill: %s\n", qPrintable(failure));
        return 1;
    }
    return 0;
}

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

template<typename T> std::optional<T> wait(std::optional<T> &slot, int timeoutMs = 600000)
{
    (void)QTest::qWaitFor([&] { return slot.has_value(); }, timeoutMs);
    return slot;
}

// curl with the client's headers; `parallel` pages at a time after the first.
class CurlFloor {
public:
    CurlFloor(QString base, QString anonKey, QString token, QString dir)
        : m_base(std::move(base))
        , m_anonKey(std::move(anonKey))
        , m_token(std::move(token))
        , m_dir(std::move(dir))
    {
    }

    QString url(const PostgrestQuery &query, qint64 offset, qint64 limit) const
    {
        return m_base + QStringLiteral("/rest/v1/") + query.table() + QLatin1Char('?') +
               QString::fromLatin1(query.pageQuery(offset, limit));
    }

    // Wall time in ms, or -1.
    double run(const PostgrestQuery &query, qint64 total, int parallel)
    {
        QStringList rest;
        for (qint64 offset = kPage; offset < total; offset += kPage)
            rest << url(query, offset, std::min(kPage, total - offset));
        QElapsedTimer timer;
        timer.start();
        if (!curl(QStringLiteral("first"), {url(query, 0, kPage)}, true, 1))
            return -1;
        if (!rest.isEmpty() && !curl(QStringLiteral("rest"), rest, false, parallel))
            return -1;
        return double(timer.nsecsElapsed()) / 1e6;
    }

private:
    bool curl(const QString &name, const QStringList &urls, bool count, int parallel)
    {
        const QString path = m_dir + QLatin1Char('/') + name + QStringLiteral(".curl");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        QByteArray config = "silent\nfail\n";
        config += "header = \"apikey: " + m_anonKey.toUtf8() + "\"\n";
        config += "header = \"Authorization: Bearer " + m_token.toUtf8() + "\"\n";
        config += "header = \"Accept: application/json\"\n";
        if (count)
            config += "header = \"Prefer: count=exact\"\n";
        for (const QString &u : urls)
            config += "url = \"" + u.toUtf8() + "\"\noutput = \"/dev/null\"\n";
        file.write(config);
        file.close();
        // -s on the command line too: the parallel progress meter ignores the config's "silent".
        QStringList args{QStringLiteral("-s"), QStringLiteral("-K"), path};
        if (parallel > 1)
            args << QStringLiteral("--parallel") << QStringLiteral("--parallel-max")
                 << QString::number(parallel);
        return QProcess::execute(QStringLiteral("curl"), args) == 0;
    }

    QString m_base, m_anonKey, m_token, m_dir;
};

// The page bodies as the server sends them, fetched once for the parse-only figure.
QList<QByteArray> fetchBodies(QNetworkAccessManager &network, const CurlFloor &curl,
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
    if (argc >= 4 && qstrcmp(argv[1], "--fill") == 0)
        return fill(QString::fromLocal8Bit(argv[2]), QString::fromLatin1(argv[3]).toInt());
    const int rounds = argc > 1 ? std::max(1, QString::fromLatin1(argv[1]).toInt()) : 5;
    const int orders = argc > 2 ? std::max(1, QString::fromLatin1(argv[2]).toInt()) : 100000;

    QTemporaryDir dir;
    QElapsedTimer filling;
    filling.start();
    if (QProcess::execute(QCoreApplication::applicationFilePath(),
                          {QStringLiteral("--fill"), dir.path(), QString::number(orders)}) != 0)
        return 1;
    std::printf("filled %d orders in %.1f s\n", orders, double(filling.elapsed()) / 1000);

    const quint16 port = freePort();
    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(QStringLiteral(VELORA_SERVER_BINARY),
                 {QStringLiteral("--data"), dir.path(), QStringLiteral("--port"), QString::number(port)});
    if (!server.waitForStarted())
        return 1;
    QProcess keyReader;
    keyReader.start(QStringLiteral(VELORA_SERVER_BINARY),
                    {QStringLiteral("--data"), dir.path(), QStringLiteral("--print-anon-key")});
    keyReader.waitForFinished();
    const QString anonKey = QString::fromUtf8(keyReader.readAllStandardOutput()).trimmed();
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);

    SupabaseClient client(QUrl(base), anonKey, std::make_unique<MemorySessionStore>());
    std::optional<Result<AuthSession>> signedIn;
    for (int attempt = 0; attempt < 50 && !(signedIn && signedIn->ok()); ++attempt) {
        if (attempt > 0)
            QTest::qWait(200); // the server may still be starting
        signedIn.reset();
        client.signInWithPassword(kEmail, kPassword, &app,
                                  [&](Result<AuthSession> r) { signedIn.emplace(std::move(r)); });
        wait(signedIn);
    }
    if (!signedIn || !signedIn->ok()) {
        std::fprintf(stderr, "sign-in failed: %s\n", signedIn ? qPrintable(signedIn->error()) : "no reply");
        return 1;
    }

    const PostgrestQuery query = PostgrestQuery(kTable).order(QStringLiteral("created_at"));
    CurlFloor curl(base, anonKey, client.accessToken(), dir.path());

    auto read = [&](int parallel) -> double {
        PostgrestClient tables(client);
        tables.setParallelPages(parallel);
        std::optional<Result<JsonRows>> rows;
        QElapsedTimer timer;
        timer.start();
        tables.select(query, &app, [&](Result<JsonRows> r) { rows.emplace(std::move(r)); });
        wait(rows);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        if (!rows || !rows->ok() || rows->value().size() != orders) {
            std::fprintf(stderr, "read failed: %s\n",
                         rows ? (rows->ok() ? "wrong row count" : qPrintable(rows->error())) : "no reply");
            return -1;
        }
        return ms;
    };

    QList<double> curl4, read4, curl1, read1;
    for (int round = 0; round < rounds; ++round) {
        curl4 << curl.run(query, orders, 4);
        read4 << read(4);
        curl1 << curl.run(query, orders, 1);
        read1 << read(1);
        if (curl4.last() < 0 || read4.last() < 0 || curl1.last() < 0 || read1.last() < 0)
            return 1;
        std::printf(
            "round %d: 4 in flight: curl %.0f ms, read %.0f ms; one at a time: curl %.0f ms, read %.0f ms\n",
            round + 1, curl4.last(), read4.last(), curl1.last(), read1.last());
        std::fflush(stdout);
    }

    // Parsing alone, over the same bodies.
    QNetworkAccessManager network;
    const QList<QByteArray> bodies = fetchBodies(network, curl, query, orders, anonKey, client.accessToken());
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

    const double floor4 = median(curl4), r4 = median(read4), floor1 = median(curl1), r1 = median(read1);
    std::printf("\n%d orders, %lld pages of %lld, %.1f MB of JSON\n", orders, (orders + kPage - 1) / kPage,
                kPage, double(bytes) / 1e6);
    std::printf("4 in flight     curl %8.0f ms   read %8.0f ms   %.2fx the floor\n", floor4, r4, r4 / floor4);
    std::printf("one at a time   curl %8.0f ms   read %8.0f ms   %.2fx the floor\n", floor1, r1, r1 / floor1);
    std::printf("parse alone     %8.0f ms (%.0f%% of the 4-in-flight read)\n", median(parseMs),
                100 * median(parseMs) / r4);

    server.terminate();
    server.waitForFinished();
    return 0;
}
