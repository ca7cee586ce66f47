/*
 * Sets up and times what the read benches measure: a filled database, a velora-server process on
 * it, a signed-in client, and curl runs of the same page requests. The bench starts itself again
 * to fill the data folder and starts the server once that child has ended. The PostgreSQL address
 * reaches both children through one environment variable, so use() must come before either starts.
 * keysetPages reads a query once to learn its page requests, which CurlPages then replays from
 * config files. A failed step shows in its return value: -1 for a timing, otherwise false, null,
 * an empty list or exit code 1.
 */
#include "bench_support.h"

#include "app/app_settings.h"
#include "auth/account_store.h"
#include "backend/postgrest_client.h"
#include "backend/session_store.h"
#include "core/velora_server.h"
#include "storage/table_store.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QUrl>
#include <QUuid>
#include <algorithm>
#include <memory>
#include <vector>

namespace bench {

namespace {
constexpr qint64 kPage = 1000;
}

// Port 0 lets the system pick. The probe closes on return, leaving the number for another process
// to bind; it is 0 if listening failed.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Sorts its own copy, so the caller's rounds keep their order. An even count gives the upper of
// the two middle values: 1, 2, 3, 4 gives 3. An empty list gives 0.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

namespace {
// Written by BenchDatabase::use(), read by fillRows in the child run, and turned into the server's
// --database argument by ServerProcess::start.
const char *const kDatabaseVariable = "VELORA_BENCH_DATABASE_URL";
}

// Without the postgres backend the name stays empty, which is what isPostgres() tests, and ok()
// stays true. With it, ok() tells whether the database was created.
BenchDatabase::BenchDatabase()
{
    if (qgetenv("VELORA_TEST_BACKEND") != "postgres")
        return;
    // Id128 gives bare lowercase hex digits, so the name needs no quoting in SQL and PostgreSQL's
    // case folding leaves it equal to the path set in the URL below.
    m_name = QStringLiteral("velora_bench_") + QUuid::createUuid().toString(QUuid::Id128).left(16);
    m_ok = adminExec(QStringLiteral("CREATE DATABASE ") + m_name);
    m_url = QUrl(QString::fromUtf8(qgetenv("VELORA_TEST_POSTGRES_URL")));
    m_url.setPath(QLatin1Char('/') + m_name);
    use();
}

// Changes this process's own environment, which children inherit when they start; one already
// running keeps the address it was given.
void BenchDatabase::use() const
{
    if (isPostgres())
        qputenv(kDatabaseVariable, m_url.toString().toUtf8());
}

// FORCE ends sessions still open on the database, which would otherwise make the drop fail.
// ReadBackend declares its database first, so this runs after its server has been stopped.
BenchDatabase::~BenchDatabase()
{
    if (!m_name.isEmpty())
        adminExec(QStringLiteral("DROP DATABASE IF EXISTS ") + m_name + QStringLiteral(" WITH (FORCE)"));
}

// Connects to the database named in VELORA_TEST_POSTGRES_URL, not to the bench's own: PostgreSQL
// cannot drop the database a session is connected to. The inner block destroys the handle before
// removeDatabase, which requires that no handle to the connection is left.
bool BenchDatabase::adminExec(const QString &sql) const
{
    const QUrl url(QString::fromUtf8(qgetenv("VELORA_TEST_POSTGRES_URL")));
    const QString connection = QStringLiteral("bench-admin-") + QUuid::createUuid().toString();
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
        db.setHostName(url.host());
        db.setPort(url.port(5432));
        db.setUserName(url.userName());
        db.setPassword(url.password());
        // Drops the path's leading slash: "/postgres" becomes "postgres".
        db.setDatabaseName(url.path().mid(1));
        ok = db.open() && db.exec(sql).lastError().type() == QSqlError::NoError;
        if (!ok)
            std::fprintf(stderr, "postgres: %s\n", qPrintable(db.lastError().text()));
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return ok;
}

int fillOrders(const QString &dir, const QString &email, const QString &password, int count,
               const std::function<QJsonObject(int)> &order)
{
    return fillRows(dir, email, password, QStringLiteral("orders_velora"), count, order);
}

// Runs a VeloraServer inside this process for its context and writes through the table store, not
// over HTTP. The result serves as the child's exit code: 0 when everything is stored, 1 at the
// first failure.
int fillRows(const QString &dir, const QString &email, const QString &password, const QString &table,
             int count, const std::function<QJsonObject(int)> &row)
{
    vserver::ServerConfig config;
    config.port = 0;
    config.dataDir = dir;
    config.databaseUrl = QString::fromUtf8(qgetenv(kDatabaseVariable));
    vserver::VeloraServer velora(config);
    QString error;
    if (!velora.start(&error)) {
        std::fprintf(stderr, "fill: %s\n", qPrintable(error));
        return 1;
    }
    vserver::ServerContext &ctx = velora.context();
    // The change feeds' triggers stay out of the filling: the measured server would otherwise
    // find a change logged for every row, and prune them all while it is being measured.
    if (ctx.db->isPostgres())
        ctx.db->exec(QStringLiteral("SET session_replication_role = replica"));
    vserver::NewAccount account;
    account.email = email;
    account.password = password;
    // The console's user is an administrator, who sees every order.
    account.appMetadata = QJsonObject{{QStringLiteral("role"), QStringLiteral("admin")}};
    if (!vserver::AccountStore(*ctx.db).create(account).ok()) {
        std::fprintf(stderr, "fill: no account\n");
        return 1;
    }
    vserver::TableStore store(ctx);
    // In transactions of many rows each, so that SQLite's write-ahead log is folded into the
    // file as the filling goes instead of growing to the size of the data.
    constexpr int kRowsPerTransaction = 20000;
    constexpr int kRowsPerInsert = 500;
    // For 45,000 rows this makes transactions of 20,000, 20,000 and 5,000 rows, sent as 40, 40 and
    // 10 inserts.
    for (int from = 0; from < count; from += kRowsPerTransaction) {
        QString failure;
        const bool ok = store.transaction(
            [&] {
                QList<QJsonObject> rows;
                for (int i = from; i < std::min(count, from + kRowsPerTransaction); ++i) {
                    rows.append(row(i));
                    // Sends a full batch, and also a short one at the last row or at the end of
                    // the transaction: the list is local to the transaction, so rows left in it
                    // would be lost. 1,200 rows go as 500, 500 and 200.
                    if (rows.size() == kRowsPerInsert || i == count - 1 ||
                        i == from + kRowsPerTransaction - 1) {
                        const auto inserted = store.insert(table, rows);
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
    }
    return 0;
}

// Adds to `total` without resetting it, so the caller starts it at zero. Prices run from 1.00 to
// 19.99 and quantities from 1 to 4; a line of 3 at 12.50 adds 37.5. Changing the order of the
// draws changes the data a given seed produces.
QJsonArray randomItems(QRandomGenerator &rnd, int maxLines, double &total)
{
    QJsonArray items;
    for (int l = 0, lines = 1 + int(rnd.bounded(maxLines)); l < lines; ++l) {
        const double price = double(rnd.bounded(100, 2000)) / 100;
        const int quantity = 1 + int(rnd.bounded(4));
        items.append(QJsonObject{{"name", QStringLiteral("Producto %1").arg(rnd.bounded(300))},
                                 {"price", price},
                                 {"quantity", quantity}});
        total += price * quantity;
    }
    return items;
}

// The upper bounds are exclusive: the numbers reach 199, 99 and 98.
QString randomAddress(QRandomGenerator &rnd)
{
    return QStringLiteral("Calle %1 # %2-%3")
        .arg(rnd.bounded(1, 200))
        .arg(rnd.bounded(1, 100))
        .arg(rnd.bounded(1, 99));
}

// Draws one of 129,600 minutes, the last being 2024-03-30T23:59:00Z as February has 29 days. A
// larger fill must therefore repeat some times, so they cannot serve as a unique order.
QString randomMinuteOf2024(QRandomGenerator &rnd)
{
    const int minute = int(rnd.bounded(60 * 24 * 90));
    return QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC)
        .addSecs(qint64(minute) * 60)
        .toString(Qt::ISODate);
}

bool fillInChild(const QString &dir, int count)
{
    QElapsedTimer filling;
    filling.start();
    // A child that cannot start or crashes gives a negative code, so it counts as a failure too.
    if (QProcess::execute(QCoreApplication::applicationFilePath(),
                          {QStringLiteral("--fill"), dir, QString::number(count)}) != 0)
        return false;
    std::printf("filled %d rows in %.1f s\n", count, double(filling.elapsed()) / 1000);
    return true;
}

// To be asked before a BenchDatabase is made: a child that made its own would fill that one
// instead of the database its parent named. A count that is not a number becomes 0.
std::optional<FillRequest> fillRequest(int argc, char *argv[])
{
    if (argc < 4 || qstrcmp(argv[1], "--fill") != 0)
        return std::nullopt;
    return FillRequest{QString::fromLocal8Bit(argv[2]), QString::fromLatin1(argv[3]).toInt()};
}

// Asks the server to end and waits for it. FilledServer declares its folder before its server, so
// the server is stopped before the folder is removed.
ServerProcess::~ServerProcess()
{
    m_process.terminate();
    m_process.waitForFinished();
}

bool ServerProcess::start(const QString &dataDir, const QStringList &extraArguments)
{
    // The server writes the console's settings once it listens, with the key it serves.
    const QString config = QDir(dataDir).filePath(QStringLiteral("bench-console.ini"));
    // A file left by an earlier start on the same folder would end the wait below at once and
    // supply its old key.
    QFile::remove(config);
    const quint16 port = freePort();
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(
        QStringLiteral(VELORA_SERVER_BINARY),
        QStringList{QStringLiteral("--data"), dataDir, QStringLiteral("--port"), QString::number(port),
                    QStringLiteral("--write-console-config"), config} +
            (qEnvironmentVariableIsSet(kDatabaseVariable)
                 ? QStringList{QStringLiteral("--database"), QString::fromUtf8(qgetenv(kDatabaseVariable))}
                 : QStringList()) +
            extraArguments);
    if (!m_process.waitForStarted() ||
        !QTest::qWaitFor([&] { return QFileInfo(config).size() > 0; }, 120000)) {
        std::fprintf(stderr, "velora-server did not come up\n");
        return false;
    }
    const Result<AppSettings> served = AppSettings::load(config);
    if (!served.ok())
        return false;
    m_baseUrl = QStringLiteral("http://127.0.0.1:%1").arg(port);
    m_anonKey = served.value().anonKey;
    return true;
}

// `context` is declared after the slot the callback fills, so it is destroyed first. An empty slot
// after the wait means no reply came within 30 seconds.
bool signIn(SupabaseClient &client, const QString &email, const QString &password)
{
    std::optional<Result<AuthSession>> signedIn;
    QObject context;
    client.signInWithPassword(email, password, &context,
                              [&](Result<AuthSession> r) { signedIn.emplace(std::move(r)); });
    wait(signedIn, 30000);
    if (!signedIn || !signedIn->ok()) {
        std::fprintf(stderr, "sign-in failed: %s\n", signedIn ? qPrintable(signedIn->error()) : "no reply");
        return false;
    }
    return true;
}

// The order matters: the child has finished writing the folder before the server opens it.
bool FilledServer::start(int rows)
{
    return m_dir.isValid() && fillInChild(m_dir.path(), rows) && m_server.start(m_dir.path());
}

std::unique_ptr<SupabaseClient> FilledServer::signIn(const QString &email, const QString &password) const
{
    auto client =
        std::make_unique<SupabaseClient>(QUrl(baseUrl()), anonKey(), std::make_unique<MemorySessionStore>());
    client->initialize();
    // Qualified because the member of the same name hides the free function.
    if (!bench::signIn(*client, email, password))
        return nullptr;
    return client;
}

CurlPages FilledServer::curl(const QString &accessToken) const
{
    return CurlPages(baseUrl(), anonKey(), accessToken, dataDir());
}

// Comparing with the longest page so far, not with kPage, also works when the server caps pages
// lower: pages of 500, 500 and 120 rows give three queries. An empty result means failure, since a
// successful read holds at least the first query.
QList<QByteArray> keysetPages(SupabaseClient &client, const PostgrestQuery &query)
{
    // As the client goes on: after a page at least as long as every one before it.
    QList<QByteArray> pages{*query.pageAfter(nullptr, kPage)};
    qsizetype largest = 0;
    std::optional<Result<void>> done;
    QObject context;
    PostgrestClient(client).selectPages(
        query, &context,
        [&](const JsonRows &page) {
            if (page.size() >= largest)
                pages << *query.pageAfter(&page.constLast(), kPage);
            largest = std::max(largest, page.size());
            return true;
        },
        [&](Result<void> r) { done.emplace(std::move(r)); });
    wait(done);
    if (!done || !done->ok()) {
        std::fprintf(stderr, "keyset read failed\n");
        return {};
    }
    return pages;
}

CurlPages::CurlPages(QString baseUrl, QString anonKey, QString token, QString configDir)
    : m_baseUrl(std::move(baseUrl))
    , m_anonKey(std::move(anonKey))
    , m_token(std::move(token))
    , m_dir(std::move(configDir))
{
}

QString CurlPages::url(const PostgrestQuery &query, qint64 offset, qint64 limit) const
{
    return m_baseUrl + QStringLiteral("/rest/v1/") + query.table() + QLatin1Char('?') +
           QString::fromLatin1(query.pageQuery(offset, limit));
}

QString CurlPages::url(const QString &table, const QByteArray &pageQuery) const
{
    return m_baseUrl + QStringLiteral("/rest/v1/") + table + QLatin1Char('?') +
           QString::fromLatin1(pageQuery);
}

// One curl process takes all the pages, so it can reuse its connection. The time includes writing
// the config file and starting curl.
double CurlPages::fetchKeysetPages(const QString &table, const QList<QByteArray> &pages) const
{
    QStringList urls;
    for (const QByteArray &page : pages)
        urls << url(table, page);
    QElapsedTimer timer;
    timer.start();
    if (!fetch(table, urls, false, 1))
        return -1;
    return double(timer.nsecsElapsed()) / 1e6;
}

// The file is overwritten on each call, so runs that overlap need different names. An empty list
// means failure, as a good one holds at least three arguments.
QStringList CurlPages::curlArguments(const QString &name, const QStringList &urls, bool count,
                                     int parallel) const
{
    const QString path = m_dir + QLatin1Char('/') + name + QStringLiteral(".curl");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    // Makes curl treat an HTTP error status as a failed transfer; without it an error body would
    // pass for a page.
    QByteArray config = "fail\n";
    config += "header = \"apikey: " + m_anonKey.toUtf8() + "\"\n";
    config += "header = \"Authorization: Bearer " + m_token.toUtf8() + "\"\n";
    config += "header = \"Accept: application/json\"\n";
    if (count)
        config += "header = \"Prefer: count=exact\"\n";
    // Each URL needs an output of its own, or its body would go to standard output.
    for (const QString &u : urls)
        config += "url = \"" + u.toUtf8() + "\"\noutput = \"/dev/null\"\n";
    file.write(config);
    file.close();
    QStringList args{QStringLiteral("--no-progress-meter"), QStringLiteral("-K"), path};
    if (parallel > 1)
        args << QStringLiteral("--parallel") << QStringLiteral("--parallel-max") << QString::number(parallel);
    return args;
}

bool CurlPages::fetch(const QString &name, const QStringList &urls, bool count, int parallel) const
{
    const QStringList args = curlArguments(name, urls, count, parallel);
    return !args.isEmpty() && QProcess::execute(QStringLiteral("curl"), args) == 0;
}

// All config files are written before the timer starts, so only the curl processes are timed. The
// index in each name keeps reads of the same table from overwriting one another's file.
double CurlPages::fetchSideBySide(const QList<KeysetRead> &reads) const
{
    std::vector<std::unique_ptr<QProcess>> runs;
    QList<QStringList> arguments;
    for (qsizetype i = 0; i < reads.size(); ++i) {
        QStringList urls;
        for (const QByteArray &page : reads.at(i).pages)
            urls << url(reads.at(i).table, page);
        arguments << curlArguments(QStringLiteral("side-by-side-%1").arg(i), urls, false, 1);
        if (arguments.constLast().isEmpty())
            return -1;
    }
    QElapsedTimer timer;
    timer.start();
    for (const QStringList &args : std::as_const(arguments)) {
        runs.push_back(std::make_unique<QProcess>());
        runs.back()->start(QStringLiteral("curl"), args);
    }
    bool ok = true;
    // `ok` comes last so that every process is waited for even after one has failed. As all were
    // started first, the time is that of the slowest: reads of 300, 500 and 200 ms take about 500.
    for (const auto &run : runs)
        ok = run->waitForFinished(600000) && run->exitStatus() == QProcess::NormalExit &&
             run->exitCode() == 0 && ok;
    return ok ? double(timer.nsecsElapsed()) / 1e6 : -1;
}

// Pages by offset: a total of 2,500 asks for rows from 0, then from 1,000, then the last 500 from
// 2,000. The first page runs alone, as a client must learn the total before it can ask for the
// rest; up to 1,000 rows there is no second run.
double CurlPages::fetchPages(const PostgrestQuery &query, qint64 total, int parallel) const
{
    QStringList rest;
    for (qint64 offset = kPage; offset < total; offset += kPage)
        rest << url(query, offset, std::min(kPage, total - offset));
    QElapsedTimer timer;
    timer.start();
    if (!fetch(QStringLiteral("first"), {url(query, 0, kPage)}, true, 1))
        return -1;
    if (!rest.isEmpty() && !fetch(QStringLiteral("rest"), rest, false, parallel))
        return -1;
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace bench
