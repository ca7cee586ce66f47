// velora-server under load and under kill -9, as its own process on SQLite.
//
// Load: for a fixed time, 8 requests always in flight from one client (QNetworkAccessManager,
// keep-alive): three reads of the orders screen's page for each insert of an order. Every reply
// must be a 2xx.
// Crash: rounds of inserts, each acknowledged one (201 with its row) remembered; the server is
// killed with SIGKILL in the middle of the stream at a random moment, started again on the same
// data, and every acknowledged row must be there.
//
// Usage: server_crash_bench [load seconds, default 60] [kills, default 5]. Exits 1 when a rule
// breaks.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

namespace {

// Measures the throughput of a server process and checks that the writes it acknowledged outlive
// SIGKILL. main() drives two helpers: Server owns the child process and a port that stays the same
// over restarts, and Client signs in and builds the REST calls against it. Both phases keep
// requests flowing with a next() closure that each finished reply calls again from Qt's event
// loop. Order matters: the server must be up before a Client is built, since the Client takes its
// key from the data folder, and signIn() must come before the calls that carry its token.
const QString kServer = QStringLiteral(VELORA_SERVER_BINARY);
const QString kEmail = QStringLiteral("admin@velora.test");
const QString kPassword = QStringLiteral("bench-secret");

// Binding to port 0 makes the system pick an unused port. The probe closes on return, which frees
// that port for the server to bind.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The server's process on the data folder; started again on the same folder after a kill.
class Server {
public:
    explicit Server(QString dir)
        : m_dir(std::move(dir))
        , m_port(freePort())
    {
    }
    ~Server() { kill(); }

    // True once the server has printed "listening". The output is gathered over several reads
    // because the word may arrive in pieces, and the wait also ends when the process exits, so a
    // server that dies at startup fails at once instead of after 60 s. Only the first start seeds;
    // a restart must find the data the killed process left.
    bool start(bool seed)
    {
        QStringList arguments{QStringLiteral("--data"), m_dir, QStringLiteral("--port"),
                              QString::number(m_port)};
        if (seed)
            arguments << QStringLiteral("--seed") << QStringLiteral("demo") << QStringLiteral("--admin-email")
                      << kEmail << QStringLiteral("--admin-password") << kPassword;
        m_process.start(kServer, arguments);
        QByteArray output;
        return m_process.waitForStarted(10000) &&
               QTest::qWaitFor(
                   [&] {
                       output += m_process.readAllStandardOutput();
                       return output.contains("listening") || m_process.state() != QProcess::Running;
                   },
                   60000) &&
               output.contains("listening");
    }
    // Does nothing when no process runs, so the destructor may follow an explicit kill. Waiting
    // for the exit matters: QProcess refuses to start again while the old process is still
    // running.
    void kill()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill(); // SIGKILL: no shutdown, no flush
        m_process.waitForFinished(10000);
    }
    QString url(const QString &path) const
    {
        // The path goes in last, so a percent sign in it is not taken for a placeholder.
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
    }
    // A missing or broken file gives an empty key, not an error.
    QString anonKey() const
    {
        QFile keys(QDir(m_dir).filePath(QStringLiteral("keys.json")));
        keys.open(QIODevice::ReadOnly);
        return QJsonDocument::fromJson(keys.readAll()).object().value(QLatin1String("anon_key")).toString();
    }

private:
    QString m_dir;
    quint16 m_port;
    QProcess m_process;
};

// Each crash round builds a new one, so no connection or token is carried over from the killed
// process.
class Client {
public:
    Client(const Server &server)
        : m_server(server)
        , m_key(server.anonKey().toLatin1())
    {
    }

    // On the first call the token is still empty, so make() sends only the key. A reply without an
    // access_token, such as an error, leaves it empty and counts as a failure.
    bool signIn()
    {
        QNetworkRequest request = make(QStringLiteral("/auth/v1/token?grant_type=password"));
        QNetworkReply *reply = m_http.post(
            request, QJsonDocument(QJsonObject{{"email", kEmail}, {"password", kPassword}}).toJson());
        if (!QTest::qWaitFor([&] { return reply->isFinished(); }, 30000))
            return false;
        m_token =
            QJsonDocument::fromJson(reply->readAll()).object().value("access_token").toString().toLatin1();
        reply->deleteLater();
        return !m_token.isEmpty();
    }

    QNetworkRequest make(const QString &path) const
    {
        QNetworkRequest request(QUrl(m_server.url(path)));
        request.setRawHeader("apikey", m_key);
        if (!m_token.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + m_token);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        return request;
    }

    QNetworkReply *read()
    {
        return m_http.get(
            make(QStringLiteral("/rest/v1/orders_velora?select=*&order=created_at.desc.nullslast&limit=50")));
    }
    QNetworkReply *insert(int n)
    {
        QNetworkRequest request = make(QStringLiteral("/rest/v1/orders_velora"));
        // Asks for the stored row in the reply; insertedId() reads the id from it.
        request.setRawHeader("Prefer", "return=representation");
        // The total matches its one item: 17 at 2.5 make 42.5.
        const QJsonObject order{
            {"user_name", QStringLiteral("Carga %1").arg(n)},
            {"user_phone", "3001234567"},
            {"total", 42.5},
            {"status", "pending"},
            {"items", QJsonArray{QJsonObject{{"name", "Pan"}, {"price", 2.5}, {"quantity", 17}}}}};
        return m_http.post(request, QJsonDocument(order).toJson(QJsonDocument::Compact));
    }
    // The acknowledged id of an insert's reply, or empty.
    static QString insertedId(QNetworkReply *reply)
    {
        // A reply cut off before its head has no status, which reads as 0; one with a cut body
        // fails to parse below. Both give an empty id, so the row is not expected later, whether
        // or not it was stored.
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 201)
            return {};
        return QJsonDocument::fromJson(reply->readAll()).array().at(0).toObject().value("id").toString();
    }

    // How many of the ids the server has.
    int present(const QStringList &ids)
    {
        int found = 0;
        // The ids travel in the URL, so they go in batches of 500, below the limit of 1000 rows:
        // 1200 ids make requests of 500, 500 and 200. An error reply that is not an array adds 0,
        // so the total falls short.
        for (qsizetype from = 0; from < ids.size(); from += 500) {
            const QStringList batch = ids.mid(from, 500);
            QNetworkReply *reply =
                m_http.get(make(QStringLiteral("/rest/v1/orders_velora?select=id&limit=1000&id=in.(%1)")
                                    .arg(batch.join(','))));
            // -1 can never equal the number of ids, so main() exits with 1.
            if (!QTest::qWaitFor([&] { return reply->isFinished(); }, 60000))
                return -1;
            found += int(QJsonDocument::fromJson(reply->readAll()).array().size());
            reply->deleteLater();
        }
        return found;
    }

private:
    const Server &m_server;
    QByteArray m_key;
    QByteArray m_token;
    QNetworkAccessManager m_http;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int loadSeconds = argc > 1 ? QByteArray(argv[1]).toInt() : 60;
    const int kills = argc > 2 ? QByteArray(argv[2]).toInt() : 5;
    // Declared before the server and so destroyed after it: the process is killed before its
    // folder is deleted.
    QTemporaryDir dir;
    Server server(dir.path());
    if (!server.start(true)) {
        std::fprintf(stderr, "velora-server did not start\n");
        return 1;
    }

    // Load.
    {
        Client client(server);
        if (!client.signIn()) {
            std::fprintf(stderr, "sign-in failed\n");
            return 1;
        }
        int sent = 0, done = 0, failed = 0, inserts = 0;
        QElapsedTimer timer;
        timer.start();
        // Sends one request, whose reply calls next() again, so eight first calls keep eight in
        // flight. Once the time is up it returns without sending, and the rest drain.
        std::function<void()> next = [&] {
            if (timer.elapsed() >= loadSeconds * 1000)
                return;
            // Requests 0, 1 and 2 read and 3 writes, then the pattern repeats.
            const bool write = sent % 4 == 3;
            QNetworkReply *reply = write ? client.insert(sent) : client.read();
            ++sent;
            // reply and write are copied because they are gone once next() returns; the counters
            // belong to the enclosing block and are shared by reference.
            QObject::connect(reply, &QNetworkReply::finished, reply, [&, reply, write] {
                const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                ++done;
                // A request that got no answer has status 0 and counts as failed too.
                if (status < 200 || status >= 300)
                    ++failed;
                inserts += write && status == 201;
                reply->deleteLater();
                next();
            });
        };
        for (int i = 0; i < 8; ++i)
            next();
        // done equals sent only when nothing is in flight. The extra 60 s let the last replies
        // arrive.
        if (!QTest::qWaitFor([&] { return done == sent && timer.elapsed() >= loadSeconds * 1000; },
                             (loadSeconds + 60) * 1000)) {
            std::fprintf(stderr, "the load did not finish\n");
            return 1;
        }
        const double seconds = timer.elapsed() / 1000.0;
        std::printf("load: %d requests in %.1f s (%.0f/s), %d inserts, %d not 2xx\n", done, seconds,
                    done / seconds, inserts, failed);
        if (failed > 0)
            return 1;
    }

    // Crash.
    QStringList acknowledged;
    // The fixed seed gives the same series of waits in each run.
    QRandomGenerator random(1);
    for (int round = 0; round < kills; ++round) {
        Client client(server);
        if (!client.signIn()) {
            std::fprintf(stderr, "sign-in failed after restart %d\n", round);
            return 1;
        }
        // Starts at 0 in each round, so names repeat across rounds; the ids tell the rows apart.
        int n = 0;
        bool stop = false;
        std::function<void()> next = [&] {
            if (stop)
                return;
            QNetworkReply *reply = client.insert(n++);
            QObject::connect(reply, &QNetworkReply::finished, reply, [&, reply] {
                const QString id = Client::insertedId(reply);
                if (!id.isEmpty())
                    acknowledged << id;
                reply->deleteLater();
                next();
            });
        };
        for (int i = 0; i < 8; ++i)
            next();
        QTest::qWait(1000 + int(random.bounded(3000))); // the stream runs; the kill comes at a random moment
        server.kill();
        // kill() runs no event loop, so replies that arrived meanwhile are handled only after this
        // line. Their ids are still recorded, but next() sends nothing more to the dead server.
        stop = true;
        QCoreApplication::processEvents(); // the replies cut short by the kill
        if (!server.start(false)) {
            std::fprintf(stderr, "velora-server did not start again after kill %d\n", round + 1);
            return 1;
        }
    }
    Client checker(server);
    if (!checker.signIn()) {
        std::fprintf(stderr, "sign-in failed at the end\n");
        return 1;
    }
    // Checked once, at the end: a row from the first round must have survived the later kills as
    // well.
    const int found = checker.present(acknowledged);
    std::printf("crash: %d kills, %lld acknowledged inserts, %d present after restarts\n", kills,
                qint64(acknowledged.size()), found);
    return found == acknowledged.size() ? 0 : 1;
}
