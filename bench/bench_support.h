#pragma once

// What the read benchmarks share: a velora-server data folder filled with orders by a child run,
// the server's binary on it, a signed-in client, curl fetching the same pages as the console,
// and the statistics of rounds.

#include "backend/postgrest_query.h"
#include "backend/supabase_client.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QRandomGenerator>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

namespace bench {

quint16 freePort();
double median(QList<double> values);

// Runs the event loop until the slot is filled (or the time is up) and returns it. Not
// QTest::qWaitFor: it sleeps 10 ms whenever no event is pending, which would add up to 10 ms to
// every request a timed read waits for; an event loop wakes as soon as a reply comes.
template<typename T> std::optional<T> wait(std::optional<T> &slot, int timeoutMs = 600000)
{
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (slot.has_value())
            loop.quit();
    });
    check.start(1);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    if (!slot.has_value())
        loop.exec();
    if (!slot.has_value())
        std::fprintf(stderr, "no reply within %d s\n", timeoutMs / 1000);
    return slot;
}

// PostgreSQL for the run when VELORA_TEST_BACKEND=postgres: a database of its own on the cluster
// of VELORA_TEST_POSTGRES_URL, dropped at the end; otherwise SQLite in the data folder. The child
// that fills it and the server process find it in the environment: the one made last, or the one
// named by use() when a bench has several.
class BenchDatabase {
public:
    BenchDatabase();
    ~BenchDatabase();
    bool ok() const { return m_ok; }
    bool isPostgres() const { return !m_name.isEmpty(); }
    QString describe() const
    {
        return isPostgres() ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite");
    }
    // The database's address (PostgreSQL only).
    QUrl url() const { return m_url; }
    // Makes this the database that the children started from here use.
    void use() const;

private:
    bool adminExec(const QString &sql) const;
    QString m_name;
    QUrl m_url;
    bool m_ok = true;
};

// Fills `dir` as velora-server's data folder: one account and `count` orders, the i-th made by
// `order(i)`, in transactions of many rows. Returns the exit code of the child run that does it.
int fillOrders(const QString &dir, const QString &email, const QString &password, int count,
               const std::function<QJsonObject(int)> &order);
// The same for any table.
int fillRows(const QString &dir, const QString &email, const QString &password, const QString &table,
             int count, const std::function<QJsonObject(int)> &row);

// What the filled orders are made of, drawn from the child run's seeded generator: 1 to
// `maxLines` lines of "Producto N" (their cost added to `total`), a street address, and a creation
// time on one of the minutes of the first 90 days of 2024.
QJsonArray randomItems(QRandomGenerator &rnd, int maxLines, double &total);
QString randomAddress(QRandomGenerator &rnd);
QString randomMinuteOf2024(QRandomGenerator &rnd);

// Starts this program again as `program --fill DIR COUNT` and waits for it, so that the filling
// leaves nothing behind in the measured process.
bool fillInChild(const QString &dir, int count);

// What fillInChild asks of this program when it is that child run: the data folder to fill and
// how many rows; none in the measured run.
struct FillRequest {
    QString dir;
    int count = 0;
};
std::optional<FillRequest> fillRequest(int argc, char *argv[]);

// velora-server's binary on a data folder, on a free port, with the anon key it serves.
class ServerProcess {
public:
    ~ServerProcess();
    bool start(const QString &dataDir, const QStringList &extraArguments = {});
    QString baseUrl() const { return m_baseUrl; }
    QString anonKey() const { return m_anonKey; }

private:
    QProcess m_process;
    QString m_baseUrl;
    QString m_anonKey;
};

bool signIn(SupabaseClient &client, const QString &email, const QString &password);

// The page queries a read of `query` sends, in order (each after the last row of the one before,
// and the empty page that ends a read of full pages): found by reading it once.
QList<QByteArray> keysetPages(SupabaseClient &client, const PostgrestQuery &query);

// curl with the console's headers, the bodies thrown away: the floor a client of the same
// requests can reach.
class CurlPages {
public:
    CurlPages(QString baseUrl, QString anonKey, QString token, QString configDir);

    QString url(const PostgrestQuery &query, qint64 offset, qint64 limit) const;
    QString url(const QString &table, const QByteArray &pageQuery) const;
    // The URLs in one curl run, `parallel` at a time; with `count`, each asks for the total.
    bool fetch(const QString &name, const QStringList &urls, bool count, int parallel) const;
    // The pages of a read of `total` rows: the first with the count, then the rest `parallel`
    // at a time. Wall time in ms, or -1.
    double fetchPages(const PostgrestQuery &query, qint64 total, int parallel) const;
    // The given page queries of a table one after another on one connection. Wall time in ms, or -1.
    double fetchKeysetPages(const QString &table, const QList<QByteArray> &pages) const;
    // Several such reads side by side, a curl of its own each. Wall time in ms, or -1.
    struct KeysetRead {
        QString table;
        QList<QByteArray> pages;
    };
    double fetchSideBySide(const QList<KeysetRead> &reads) const;

private:
    // Writes the run's config file; curl's arguments for it, or none when it cannot be written.
    QStringList curlArguments(const QString &name, const QStringList &urls, bool count, int parallel) const;

    QString m_baseUrl, m_anonKey, m_token, m_dir;
};

// velora-server's binary on a fresh data folder that a child run of this program filled with
// `rows` rows (see fillInChild).
class FilledServer {
public:
    bool start(int rows);
    QString dataDir() const { return m_dir.path(); }
    QString baseUrl() const { return m_server.baseUrl(); }
    QString anonKey() const { return m_server.anonKey(); }
    // A backend client of the server, started as the console starts its own, signed in as
    // `email`; null when the sign-in fails.
    std::unique_ptr<SupabaseClient> signIn(const QString &email, const QString &password) const;
    // curl sending the requests of a client that holds `accessToken`.
    CurlPages curl(const QString &accessToken) const;

private:
    QTemporaryDir m_dir;
    ServerProcess m_server;
};

// What a read bench measures against: its database, velora-server filled with `rows` rows and a
// client signed in to it.
class ReadBackend {
public:
    bool start(int rows, const QString &email, const QString &password)
    {
        if (!m_database.ok())
            return false;
        m_database.use();
        if (!m_server.start(rows))
            return false;
        m_client = m_server.signIn(email, password);
        return m_client != nullptr;
    }
    const BenchDatabase &database() const { return m_database; }
    const FilledServer &server() const { return m_server; }
    SupabaseClient &client() const { return *m_client; }

private:
    BenchDatabase m_database;
    FilledServer m_server;
    std::unique_ptr<SupabaseClient> m_client;
};

} // namespace bench
