// Table reads on the reader pool, over real HTTP against an in-process velora-server, on SQLite
// and on PostgreSQL: a read in flight holds up no other request, a client that leaves in the
// middle of a read leaves the server sound, a read sent after a write's reply sees the write, and
// a read past a full queue is refused at once.
#include "rest_test_client.h"
#include "storage/reader_pool.h"
#include "storage/table_store.h"
#include "support/test_server.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSemaphore>
#include <QTcpSocket>
#include <QTest>
#include <atomic>

using namespace vserver;

namespace {

constexpr int kReaders = 3;
constexpr int kOrders = 1000;

// Keeps readers of the pool busy until it opens: a read in flight for as long as a case needs,
// with no clock involved. Opens when it goes, so that a failing case leaves no reader stuck.
class ReaderGate {
public:
    explicit ReaderGate(ReaderPool &pool)
        : m_pool(pool)
    {
    }
    ~ReaderGate() { open(); }

    // Takes one more reader; held() counts those that have started waiting.
    void hold()
    {
        auto state = m_state;
        QVERIFY(m_pool.submit(
            [state](ReaderPool::Reader &) {
                ++state->held;
                state->gate.acquire();
            },
            [state] { ++state->released; }, std::make_shared<std::atomic_bool>(false)));
        ++m_taken;
    }
    int held() const { return m_state->held; }
    int released() const { return m_state->released; }
    void open()
    {
        m_state->gate.release(m_taken - m_opened);
        m_opened = m_taken;
    }

private:
    struct State {
        QSemaphore gate;
        std::atomic_int held = 0;
        int released = 0;
    };
    ReaderPool &m_pool;
    std::shared_ptr<State> m_state = std::make_shared<State>();
    int m_taken = 0;
    int m_opened = 0;
};

} // namespace

class ReaderPoolTest : public QObject {
    Q_OBJECT

private:
    TestServer m_server;
    std::unique_ptr<RestTestClient> m_client;
    QNetworkAccessManager m_http;

    ReaderPool &pool() { return *m_server.server().context().readers; }

    QNetworkRequest request(const QByteArray &pathAndQuery)
    {
        QNetworkRequest request(QUrl::fromEncoded(m_server.baseUrl().toUtf8() + pathAndQuery));
        request.setRawHeader("apikey", m_server.anonKey().toLatin1());
        request.setRawHeader("Authorization", "Bearer " + m_client->userToken());
        return request;
    }

    // A GET sent on a connection of its own, the raw way; the socket is the caller's. The
    // request goes out once the connection is made, while the test's event loop runs.
    QTcpSocket *sendRawGet(const QByteArray &pathAndQuery)
    {
        auto *socket = new QTcpSocket(this);
        socket->connectToHost(QHostAddress::LocalHost, m_server.server().port());
        socket->write("GET " + pathAndQuery +
                      " HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + m_server.anonKey().toLatin1() +
                      "\r\nAuthorization: Bearer " + m_client->userToken() + "\r\n\r\n");
        return socket;
    }

    static bool sent(QTcpSocket *socket)
    {
        return socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() == 0;
    }

    // The server answers a plain read in full: it is neither stuck nor broken.
    void checkHealthy()
    {
        const RestReply reply = m_client->get("/rest/v1/orders_velora?select=id&order=id.asc&limit=3");
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.rows().size(), 3);
        QTRY_COMPARE(pool().waiting(), 0);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_server.start([](ServerConfig &c) { c.readers = kReaders; }));
        QCOMPARE(pool().size(), kReaders);
        m_client = std::make_unique<RestTestClient>(m_server.server());
        QList<QJsonObject> orders;
        for (int i = 0; i < kOrders; ++i) {
            orders.append(
                QJsonObject{{QStringLiteral("id"), QStringLiteral("ord-%1").arg(i, 4, 10, QLatin1Char('0'))},
                            {QStringLiteral("user_name"), QStringLiteral("Cliente %1").arg(i)},
                            {QStringLiteral("total"), i},
                            {QStringLiteral("status"), QStringLiteral("pending")},
                            {QStringLiteral("notes"), QString(200, QLatin1Char('n'))}});
        }
        QVERIFY(TableStore(m_server.server().context()).insert(QStringLiteral("orders_velora"), orders).ok());
    }

    // A read that waits for a reader leaves the server's thread free: writes, sign-in checks and
    // the other readers' reads are answered before it.
    void readInFlightHoldsUpNothingElse()
    {
        ReaderGate gate(pool());
        gate.hold();
        QTRY_COMPARE(gate.held(), 1);
        // Another reader is free: a read runs beside the one in flight.
        QCOMPARE(m_client->get("/rest/v1/orders_velora?select=id&id=eq.ord-0001").rows().size(), 1);

        for (int i = 1; i < kReaders; ++i)
            gate.hold();
        QTRY_COMPARE(gate.held(), kReaders);
        QNetworkReply *page = m_http.get(request("/rest/v1/orders_velora?select=*&order=id.desc"));
        QTRY_COMPARE(pool().waiting(), 1);

        const RestReply written =
            m_client->send("POST", "/rest/v1/orders_velora", R"({"id":"ord-late","status":"pending"})",
                           {{"Prefer", "return=minimal"}});
        QCOMPARE(written.status, 201);
        const RestReply patched =
            m_client->send("PATCH", "/rest/v1/orders_velora?id=eq.ord-late", R"({"status":"processing"})");
        QCOMPARE(patched.status, 204);
        QCOMPARE(m_client->get("/auth/v1/user").status, 200);
        QVERIFY(!page->isFinished());

        gate.open();
        QTRY_VERIFY(page->isFinished());
        QCOMPARE(page->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        // Capped at the row cap, and with the writes made while it waited.
        const QJsonArray rows = QJsonDocument::fromJson(page->readAll()).array();
        QCOMPARE(rows.size(), 1000);
        QCOMPARE(rows.at(0).toObject().value(QLatin1String("id")).toString(), QStringLiteral("ord-late"));
        QCOMPARE(rows.at(0).toObject().value(QLatin1String("status")).toString(),
                 QStringLiteral("processing"));
        QCOMPARE(page->rawHeader("Content-Range"), QByteArray("0-999/*"));
        page->deleteLater();
        QTRY_COMPARE(gate.released(), kReaders);
        QCOMPARE(m_client->send("DELETE", "/rest/v1/orders_velora?id=eq.ord-late").status, 204);
    }

    // Clients that send a large read and close their connection at once, before, while and after
    // a reader runs it: no reply reaches a closed connection, and the server goes on answering.
    void clientLeavingMidReadLeavesServerSound()
    {
        const QByteArray page = "/rest/v1/orders_velora?select=*&order=user_name.desc&limit=1000";
        {
            // Gone while its read waits: the read is skipped, and its reply has nowhere to go.
            ReaderGate gate(pool());
            for (int i = 0; i < kReaders; ++i)
                gate.hold();
            QTRY_COMPARE(gate.held(), kReaders);
            QTcpSocket *socket = sendRawGet(page);
            QTRY_COMPARE(pool().waiting(), 1);
            socket->abort();
            delete socket;
            // A full round trip after the close: the server has most likely seen the client go.
            QCOMPARE(m_client->get("/auth/v1/user").status, 200);
        }
        checkHealthy();

        // Gone at once, or once the reply has begun to arrive.
        for (int round = 0; round < 40; ++round) {
            QTcpSocket *socket = sendRawGet(page);
            QTRY_VERIFY(sent(socket));
            if (round % 2)
                QTRY_VERIFY(socket->bytesAvailable() > 0);
            socket->abort();
            delete socket;
        }
        checkHealthy();
    }

    // Every read sent after a write's reply sees that write, on whichever reader it runs.
    void readAfterWriteSeesTheWrite()
    {
        for (int round = 0; round < 60; ++round) {
            const QByteArray id = "ord-rw-" + QByteArray::number(round);
            QCOMPARE(m_client
                         ->send("POST", "/rest/v1/orders_velora",
                                R"({"id":")" + id + R"(","status":"pending","total":)" +
                                    QByteArray::number(round) + "}")
                         .status,
                     201);
            RestReply read = m_client->get("/rest/v1/orders_velora?select=total&id=eq." + id);
            QCOMPARE(read.rows().size(), 1);
            QCOMPARE(read.rows().at(0).toObject().value(QLatin1String("total")).toInt(), round);

            QCOMPARE(m_client
                         ->send("PATCH", "/rest/v1/orders_velora?id=eq." + id,
                                R"({"total":)" + QByteArray::number(round + 1000) + "}")
                         .status,
                     204);
            read = m_client->get("/rest/v1/orders_velora?select=total&id=eq." + id);
            QCOMPARE(read.rows().at(0).toObject().value(QLatin1String("total")).toInt(), round + 1000);

            QCOMPARE(m_client->send("DELETE", "/rest/v1/orders_velora?id=eq." + id).status, 204);
            read = m_client->get("/rest/v1/orders_velora?select=id&id=eq." + id, {{"Prefer", "count=exact"}});
            QCOMPARE(read.rows().size(), 0);
            QCOMPARE(read.header("Content-Range"), QByteArray("*/0"));
        }
    }

    // A queue of waiting reads has an end: past it a read is refused at once, as PostgREST refuses
    // one that finds no connection, and the reads queued before it are answered in full.
    void fullQueueRefusesAtOnce()
    {
        ReaderGate gate(pool());
        for (int i = 0; i < kReaders; ++i)
            gate.hold();
        QTRY_COMPARE(gate.held(), kReaders);
        QList<QTcpSocket *> waiting;
        for (int i = 0; i < ReaderPool::kMaxWaiting; ++i)
            waiting.append(sendRawGet("/rest/v1/orders_velora?select=id&id=eq.ord-0002"));
        QTRY_COMPARE_WITH_TIMEOUT(pool().waiting(), ReaderPool::kMaxWaiting, 30000);

        const RestReply refused = m_client->get("/rest/v1/orders_velora?select=id&limit=1");
        QCOMPARE(refused.status, 504);
        QCOMPARE(refused.code(), QStringLiteral("PGRST003"));

        gate.open();
        for (QTcpSocket *socket : std::as_const(waiting)) {
            QTRY_VERIFY(socket->canReadLine());
            QCOMPARE(socket->readLine(), QByteArray("HTTP/1.1 200 OK\r\n"));
            delete socket;
        }
        checkHealthy();
    }
};

QTEST_MAIN(ReaderPoolTest)
#include "reader_pool_test.moc"
