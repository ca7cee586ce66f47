// The dashboard's load of 90 days over 100,000 orders, served by velora-server (its own process,
// SQLite, the 1000-row cap), against curl fetching the same pages in the same run.
//
//   curl floor  the same requests in the same order and concurrency, bodies thrown away: the
//               first orders page with its count, the other 99 four at a time, then the
//               customer queries
//   load        DashboardService::loadDashboard(90), from the call to its completion
//   compute     the figures and the trend alone, over the same rows already in memory
//   memory      the bench process's peak resident set during the loads, over its size before
//
// Rounds alternate curl and load; medians are reported. The server is filled by a child run
// of this program (--fill), so that the filling leaves nothing behind in the measured process.
// Usage: dashboard_load_bench [rounds, default 5] [orders, default 100000]

#include "auth/account_store.h"
#include "backend/postgrest_client.h"
#include "backend/postgrest_query.h"
#include "backend/session_store.h"
#include "backend/supabase_client.h"
#include "common/iso_date_time.h"
#include "core/velora_server.h"
#include "dashboard/dashboard_calculator.h"
#include "dashboard/dashboard_service.h"
#include "storage/table_store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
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

// Fills the server's data directory: one account and `count` orders spread over the last
// 89.9 days, in one transaction.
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

    QRandomGenerator rnd(42);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    vserver::TableStore store(ctx);
    QString failure;
    const bool ok = store.transaction(
        [&] {
            QList<QJsonObject> rows;
            for (int i = 0; i < count; ++i) {
                QJsonArray items;
                double total = 0;
                const int lines = 1 + int(rnd.bounded(6));
                for (int l = 0; l < lines; ++l) {
                    const Product &p = kProducts[rnd.bounded(int(std::size(kProducts)))];
                    const int quantity = 1 + int(rnd.bounded(4));
                    items.append(QJsonObject{
                        {"name", QString::fromUtf8(p.name)}, {"price", p.price}, {"quantity", quantity}});
                    total += p.price * quantity;
                }
                const qint64 created = now - qint64(rnd.bounded(89.9) * double(kMsecsPerDay));
                rows.append(QJsonObject{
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
                    {"notes",
                     rnd.bounded(5) == 0 ? QJsonValue(QStringLiteral("Tocar el timbre")) : QJsonValue()},
                    {"created_at",
                     QDateTime::fromMSecsSinceEpoch(created, Qt::UTC).toString(Qt::ISODateWithMs)},
                });
                if (rows.size() == 500 || i == count - 1) {
                    const auto inserted = store.insert(QStringLiteral("orders_velora"), rows);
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

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

// Runs the event loop until the slot is filled (or the time is up) and returns it.
template<typename T> std::optional<T> wait(std::optional<T> &slot, int timeoutMs = 600000)
{
    if (!QTest::qWaitFor([&] { return slot.has_value(); }, timeoutMs))
        std::fprintf(stderr, "no reply within %d s\n", timeoutMs / 1000);
    return slot;
}

class CurlFloor {
public:
    CurlFloor(QString base, QString anonKey, QString token, QString configDir)
        : m_base(std::move(base))
        , m_anonKey(std::move(anonKey))
        , m_token(std::move(token))
        , m_dir(std::move(configDir))
    {
    }

    // The three steps of a load: first page with the count, the other pages four at a time,
    // then the customer queries. Returns the wall time in ms, or -1.
    double run(const PostgrestQuery &orders, const PostgrestQuery &queries, qint64 total)
    {
        QStringList rest;
        for (qint64 offset = 1000; offset < total; offset += 1000)
            rest << url(orders, offset, std::min<qint64>(1000, total - offset));
        QElapsedTimer timer;
        timer.start();
        if (!curl(QStringLiteral("first"), {url(orders, 0, 1000)}, true, false))
            return -1;
        if (!rest.isEmpty() && !curl(QStringLiteral("rest"), rest, false, true))
            return -1;
        if (!curl(QStringLiteral("queries"), {url(queries, 0, 1000)}, true, false))
            return -1;
        return double(timer.nsecsElapsed()) / 1e6;
    }

private:
    QString url(const PostgrestQuery &query, qint64 offset, qint64 limit) const
    {
        return m_base + QStringLiteral("/rest/v1/") + query.table() + QLatin1Char('?') +
               QString::fromLatin1(query.pageQuery(offset, limit));
    }

    bool curl(const QString &name, const QStringList &urls, bool count, bool parallel)
    {
        const QString path = m_dir + QLatin1Char('/') + name + QStringLiteral(".curl");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        QByteArray config = "fail\n";
        config += "header = \"apikey: " + m_anonKey.toUtf8() + "\"\n";
        config += "header = \"Authorization: Bearer " + m_token.toUtf8() + "\"\n";
        config += "header = \"Accept: application/json\"\n";
        if (count)
            config += "header = \"Prefer: count=exact\"\n";
        for (const QString &u : urls)
            config += "url = \"" + u.toUtf8() + "\"\noutput = \"/dev/null\"\n";
        file.write(config);
        file.close();
        QStringList args{QStringLiteral("--no-progress-meter"), QStringLiteral("-K"), path};
        if (parallel)
            args << QStringLiteral("--parallel") << QStringLiteral("--parallel-max") << QStringLiteral("4");
        return QProcess::execute(QStringLiteral("curl"), args) == 0;
    }

    QString m_base, m_anonKey, m_token, m_dir;
};

} // namespace

int main(int argc, char *argv[])
{
    if (argc >= 4 && qstrcmp(argv[1], "--fill") == 0) {
        QCoreApplication app(argc, argv);
        return fill(QString::fromLocal8Bit(argv[2]), QString::fromLatin1(argv[3]).toInt());
    }
    QCoreApplication app(argc, argv);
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
    client.initialize();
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

    const qint64 now = IsoDateTime::nowMicros();
    const QString start = DashboardCalculator::periodStartText(now, 90);
    const PostgrestQuery ordersQuery =
        PostgrestQuery(DashboardService::ordersTable).gte(QStringLiteral("created_at"), start);
    const PostgrestQuery queriesQuery =
        PostgrestQuery(DashboardService::queriesTable).gte(QStringLiteral("created_at"), start);
    CurlFloor curl(base, anonKey, client.accessToken(), dir.path());

    DashboardService service(&client, nullptr);
    service.setClock([now] { return now; });

    const qint64 rssBefore = procStatusKb("VmRSS:");
    const bool peakReset = resetPeak();
    QList<double> curlMs, loadMs;
    for (int round = 0; round < rounds; ++round) {
        const double c = curl.run(ordersQuery, queriesQuery, orders);
        if (c < 0) {
            std::fprintf(stderr, "curl failed\n");
            return 1;
        }
        curlMs << c;

        std::optional<Result<void>> done;
        QElapsedTimer timer;
        timer.start();
        service.loadDashboard(90, [&](Result<void> r) { done.emplace(std::move(r)); });
        wait(done);
        loadMs << double(timer.nsecsElapsed()) / 1e6;
        if (!done || !done->ok() || service.stats()->totalOrders() != orders) {
            std::fprintf(stderr, "load failed: %s\n", done ? qPrintable(done->error()) : "no reply");
            return 1;
        }
        std::printf("round %d: curl %.0f ms, load %.0f ms\n", round + 1, curlMs.last(), loadMs.last());
        std::fflush(stdout);
    }
    const qint64 peak = procStatusKb("VmHWM:");

    // The computation alone, over the same rows.
    std::optional<Result<JsonRows>> read;
    PostgrestClient(client).select(ordersQuery, &app,
                                   [&](Result<JsonRows> r) { read.emplace(std::move(r)); });
    wait(read);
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

    const double floor = median(curlMs);
    const double load = median(loadMs);
    std::printf("\n%d orders in 90 days, %lld pages of 1000\n", orders, (orders + 999LL) / 1000);
    std::printf("curl floor      %8.0f ms (median of %d)\n", floor, rounds);
    std::printf("loadDashboard   %8.0f ms (median of %d)  %.2fx the floor\n", load, rounds, load / floor);
    std::printf("compute alone   %8.1f ms (median of %d)  %.1f%% of the load\n", median(computeMs), rounds,
                100 * median(computeMs) / load);
    std::printf("memory          %8.0f MB resident before, %.0f MB peak during the loads%s\n",
                double(rssBefore) / 1024, double(peak) / 1024, peakReset ? "" : " (peak since start)");

    server.terminate();
    server.waitForFinished();
    return 0;
}
