#pragma once

// Load generators and floors from outside the project, run as child processes: wrk for HTTP,
// nginx serving fixed bytes, pgbench against PostgreSQL. The benches that compare velora-server
// with what the machine and its database can do use the same client for both sides.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <optional>

class QProcess;

namespace bench {

// The machine as a figure was taken: its cores and its one-minute load average.
struct MachineLoad {
    int cores = 0;
    double loadAverage = 0;
    static MachineLoad now();
    QString describe() const;
};

// What one wrk run measured.
struct WrkResult {
    double perSecond = 0;
    qint64 requests = 0;
    qint64 failures = 0; // replies other than 2xx or 3xx, and socket errors
    bool ok() const { return requests > 0 && failures == 0; }
};

// wrk keeping `connections` keep-alive connections busy for `seconds`, with the given headers
// (and, for a write, the method and body); null when it cannot run.
struct WrkRequest {
    using Headers = QList<QPair<QByteArray, QByteArray>>;
    static WrkRequest get(const QString &url, const Headers &headers) { return {url, headers, "GET", {}}; }

    QString url;
    Headers headers;
    QByteArray method;
    QByteArray body;
};
std::optional<WrkResult> runWrk(const WrkRequest &request, int connections, double seconds,
                                const QString &scratchDir);

// nginx on a free loopback port serving `body` at `path` as application/json, to every client
// until this object goes, with `workers` worker processes ("auto": one a core, as Debian ships it).
class StaticServer {
public:
    ~StaticServer();
    bool start(const QString &path, const QByteArray &body, const QString &workers);
    QString url(const QString &path) const;
    QString workers() const { return m_workers; }

private:
    QTemporaryDir m_dir;
    QProcess *m_process = nullptr;
    quint16 m_port = 0;
    QString m_workers;
};

// pgbench on the database at `url` running `script` with `clients` clients for `seconds`;
// transactions per second, or null when it cannot run. With `prepared`, statements go as the
// extended protocol's prepared statements.
std::optional<double> runPgbench(const QUrl &url, const QByteArray &script, int clients, double seconds,
                                 bool prepared, const QString &scratchDir);

// A statement on the database at `url` through psql; its output, or null on failure.
std::optional<QByteArray> psql(const QUrl &url, const QString &sql);

} // namespace bench
