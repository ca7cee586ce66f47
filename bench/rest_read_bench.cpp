// Reads per second of /rest/v1 against a fixed small static reply, in one run, on one machine.
//
// An in-process velora-server with the demo market (SQLite, or PostgreSQL with
// VELORA_TEST_BACKEND=postgres and VELORA_TEST_POSTGRES_URL) answers three kinds of GET while a
// load client on its own thread keeps 4 keep-alive connections busy for a fixed time each:
//   static  a tiny fixed JSON reply from a QHttpServer in the same process and thread
//   50      the orders screen's read: select=*, newest first, limit 50
//   1000    a full page at the row cap: select=*, ordered by id, limit 1000
// and then the 1000-row page with one request in flight against four, served by reader pools
// of 1, 2 and 4 connections (servers on the same data, started with --readers), in turns over
// three rounds.
// Usage: rest_read_bench [seconds per case, default 5]

#include "seed/market_seed.h"
#include "storage/reader_pool.h"
#include "storage/statement_cache.h"
#include "storage/table_store.h"
#include "support/test_accounts.h"
#include "support/test_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHttpServer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThread>
#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

namespace {

struct LoadResult {
    qint64 requests = 0;
    qint64 failures = 0;
    qint64 bytes = 0;
    qint64 elapsedMs = 0;
    double perSecond() const { return elapsedMs > 0 ? double(requests) * 1000.0 / double(elapsedMs) : 0; }
};

// Keeps `connections` requests in flight until the time is up; QNetworkAccessManager reuses
// its keep-alive connections to the host.
class LoadClient : public QObject {
    Q_OBJECT
public:
    void run(const QNetworkRequest &request, int connections, int durationMs)
    {
        m_request = request;
        m_result = LoadResult();
        m_inFlight = 0;
        m_durationMs = durationMs;
        m_timer.start();
        for (int i = 0; i < connections; ++i)
            sendOne();
    }

signals:
    void finished(LoadResult result);

private:
    void sendOne()
    {
        ++m_inFlight;
        QNetworkReply *reply = m_http.get(m_request);
        connect(reply, &QNetworkReply::finished, this, [this, reply] {
            --m_inFlight;
            const QByteArray body = reply->readAll();
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (status == 200 && !body.isEmpty()) {
                ++m_result.requests;
                m_result.bytes += body.size();
            } else {
                ++m_result.failures;
            }
            reply->deleteLater();
            if (m_timer.elapsed() < m_durationMs) {
                sendOne();
            } else if (m_inFlight == 0) {
                m_result.elapsedMs = m_timer.elapsed();
                emit finished(m_result);
            }
        });
    }

    QNetworkAccessManager m_http{this}; // a child, so that it moves to the client thread
    QNetworkRequest m_request;
    LoadResult m_result;
    QElapsedTimer m_timer;
    int m_inFlight = 0;
    int m_durationMs = 0;
};

} // namespace

Q_DECLARE_METATYPE(LoadResult)

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    qRegisterMetaType<LoadResult>();
    const int seconds = argc > 1 ? qMax(1, QString::fromLatin1(argv[1]).toInt()) : 5;
    constexpr int kConnections = 4;

    TestServer server;
    if (!server.start()) {
        std::fprintf(stderr, "velora-server did not start\n");
        return 1;
    }
    vserver::ServerContext &ctx = server.server().context();
    QString error;
    if (!vserver::seedMarket(ctx, {QStringLiteral("m-1"), QStringLiteral("m-2")}, 1, &error)) {
        std::fprintf(stderr, "seeding failed: %s\n", qPrintable(error));
        return 1;
    }

    // The baseline: the same HTTP stack in the same thread, answering a fixed small body.
    QHttpServer staticServer;
    staticServer.route(QStringLiteral("/bench/static"), [] {
        return QHttpServerResponse(QByteArrayLiteral("application/json; charset=utf-8"),
                                   QByteArray("{\"ok\":true}"));
    });
    const quint16 staticPort = staticServer.listen(QHostAddress::LocalHost, 0);

    // A staff member signed in: tokens count only while their account and session exist.
    const QString token = testaccounts::sharedStaff(ctx).token;
    auto restRequest = [&](const QByteArray &query) {
        QNetworkRequest request(
            QUrl::fromEncoded(server.baseUrl().toUtf8() + "/rest/v1/orders_velora?" + query));
        request.setRawHeader("apikey", server.anonKey().toLatin1());
        request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
        return request;
    };
    struct Case {
        const char *name;
        QNetworkRequest request;
    };
    const Case cases[] = {
        {"static", QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/bench/static").arg(staticPort)))},
        {"50 rows", restRequest("select=*&order=created_at.desc.nullslast&limit=50")},
        {"1000 rows", restRequest("select=*&order=id.asc&limit=1000")},
    };

    QThread clientThread;
    LoadClient client;
    client.moveToThread(&clientThread);
    clientThread.start();
    auto measure = [&](const QNetworkRequest &request, int connections) {
        LoadResult result;
        for (int pass = 0; pass < 2; ++pass) { // a short warm-up, then the measured run
            QEventLoop loop;
            QObject::connect(&client, &LoadClient::finished, &loop, [&](LoadResult r) {
                result = r;
                loop.quit();
            });
            const int duration = pass == 0 ? 500 : seconds * 1000;
            QMetaObject::invokeMethod(&client, [&, duration] { client.run(request, connections, duration); });
            loop.exec();
        }
        return result;
    };

    std::printf("backend: %s, %d connections, %d readers, %d s per case\n",
                TestServer::usePostgres() ? "postgres" : "sqlite", kConnections, ctx.readers->size(),
                seconds);
    std::printf("%-10s %12s %10s %12s %9s\n", "case", "reads/s", "failures", "bytes/read", "vs static");
    double staticRate = 0;
    for (const Case &c : cases) {
        const LoadResult result = measure(c.request, kConnections);
        if (staticRate == 0)
            staticRate = result.perSecond();
        std::printf("%-10s %12.0f %10lld %12lld %8.2fx\n", c.name, result.perSecond(), result.failures,
                    result.requests ? result.bytes / result.requests : 0, result.perSecond() / staticRate);
        std::fflush(stdout);
    }

    // Pages in flight at once: one request at a time against four, on pools of several sizes.
    // Each pool is a server of its own on the same data, idle while another is measured. The
    // machine is shared: the pools take turns over three rounds, and each figure is the median.
    constexpr int kPoolSizes[] = {1, 2, 4};
    constexpr int kRounds = 3;
    std::vector<std::unique_ptr<vserver::VeloraServer>> pooled;
    for (const int readers : kPoolSizes) {
        vserver::ServerConfig config = ctx.config;
        config.port = 0;
        config.seed.clear();
        config.readers = readers;
        pooled.push_back(std::make_unique<vserver::VeloraServer>(config));
        if (!pooled.back()->start(&error)) {
            std::fprintf(stderr, "velora-server with %d readers did not start: %s\n", readers,
                         qPrintable(error));
            return 1;
        }
    }
    std::vector<std::array<std::vector<double>, 2>> rates(pooled.size());
    qint64 poolFailures = 0;
    for (int round = 0; round < kRounds; ++round) {
        for (size_t i = 0; i < pooled.size(); ++i) {
            QNetworkRequest request(QUrl::fromEncoded(
                pooled[i]->baseUrl().toUtf8() + "/rest/v1/orders_velora?select=*&order=id.asc&limit=1000"));
            request.setRawHeader("apikey", pooled[i]->anonKey().toLatin1());
            request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
            for (int k = 0; k < 2; ++k) {
                const LoadResult result = measure(request, k == 0 ? 1 : kConnections);
                rates[i][k].push_back(result.perSecond());
                poolFailures += result.failures;
            }
        }
    }
    auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    std::printf("\n1000 rows, median of %d rounds; failures: %lld\n", kRounds, poolFailures);
    std::printf("%-8s %12s %12s %8s\n", "readers", "1 in flight", "4 in flight", "4 vs 1");
    for (size_t i = 0; i < pooled.size(); ++i) {
        const double one = median(rates[i][0]);
        const double four = median(rates[i][1]);
        std::printf("%-8d %12.0f %12.0f %7.2fx\n", kPoolSizes[i], one, four, one > 0 ? four / one : 0);
    }
    std::fflush(stdout);
    pooled.clear();
    clientThread.quit();
    clientThread.wait();

    // The server's own share of a read: query and JSON text, without HTTP.
    vserver::StatementCache cache(ctx.db->handle());
    vserver::TableStore store(ctx, &cache);
    for (const qint64 limit : {50, 1000}) {
        vserver::TableQuery query;
        query.order = {vserver::OrderKey{QStringLiteral("id"), false, vserver::OrderKey::Nulls::Default}};
        query.limit = limit;
        QElapsedTimer timer;
        timer.start();
        int reads = 0;
        while (timer.elapsed() < 1000 || reads < 10) {
            if (!store.selectJson(QStringLiteral("orders_velora"), query, false).ok())
                return 1;
            ++reads;
        }
        std::printf("store only, %lld rows: %.2f ms per read\n", limit, double(timer.elapsed()) / reads);
    }
    return 0;
}

#include "rest_read_bench.moc"
