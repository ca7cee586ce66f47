// What one connection may cost velora-server before any route reads it: bodies refused by the
// length they declare (or, chunked, once they pass the limit), oversized heads, connections that
// stay silent, and requests under the limits still served on the same connection. Spoken as raw
// HTTP over loopback, so that a test can declare far more than it sends.

#include "support/test_accounts.h"
#include "support/test_server.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTest>

using vserver::ServerConfig;

namespace {

constexpr qint64 kLimit = 64 * 1024;

// One raw HTTP/1.1 connection and the replies read from it.
class RawConnection {
public:
    explicit RawConnection(quint16 port)
    {
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        m_socket.waitForConnected(5000);
        QObject::connect(&m_socket, &QTcpSocket::readyRead, [this] { m_received += m_socket.readAll(); });
        QObject::connect(&m_socket, &QTcpSocket::disconnected, [this] { m_closed = true; });
    }

    void send(const QByteArray &bytes)
    {
        m_socket.write(bytes);
        m_socket.flush();
    }

    // The next complete reply (status, body), or status 0 when none came in time.
    QPair<int, QByteArray> reply(int timeoutMs = 10000)
    {
        QPair<int, QByteArray> result{0, {}};
        if (!QTest::qWaitFor([&] { return take(&result) || m_closed; }, timeoutMs) || result.first == 0)
            take(&result);
        return result;
    }

    bool waitClosed(int timeoutMs)
    {
        return QTest::qWaitFor([this] { return m_closed; }, timeoutMs);
    }
    bool isClosed() const { return m_closed; }
    QTcpSocket &socket() { return m_socket; }

private:
    bool take(QPair<int, QByteArray> *result)
    {
        const qsizetype headEnd = m_received.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return false;
        const QByteArray head = m_received.left(headEnd).toLower();
        const qsizetype at = head.indexOf("content-length:");
        const qsizetype length =
            at < 0 ? 0 : head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toLongLong();
        if (m_received.size() < headEnd + 4 + length)
            return false;
        result->first = m_received.mid(9, 3).toInt();
        result->second = m_received.mid(headEnd + 4, length);
        m_received.remove(0, headEnd + 4 + length);
        return true;
    }

    QTcpSocket m_socket;
    QByteArray m_received;
    bool m_closed = false;
};

QByteArray post(const QByteArray &path, const QByteArray &anonKey, const QByteArray &extraHeaders,
                const QByteArray &body = {})
{
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + anonKey +
           "\r\nContent-Type: application/json\r\n" + extraHeaders + "\r\n" + body;
}

QJsonObject json(const QByteArray &body)
{
    return QJsonDocument::fromJson(body).object();
}

} // namespace

class HttpGuardTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_server = std::make_unique<TestServer>();
        QVERIFY(m_server->start([](ServerConfig &c) {
            c.maxBodyBytes = kLimit;
            c.httpIdleSeconds = 2;
        }));
    }
    void cleanup()
    {
        m_server.reset();
        m_adminToken.clear();
    }

    // The refusal comes as soon as the head is read: the declared body is never waited for, and
    // each route's clients get the shape they read.
    void declaredLengthOverTheLimitIsRefusedBeforeTheBody_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("length");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::newRow("bot API") << QByteArray("/bot_velora/bot/whitelist/add") << QByteArray("536870912")
                                 << "error" << QStringLiteral("Cuerpo demasiado grande");
        QTest::newRow("8 GiB to rest") << QByteArray("/rest/v1/orders_velora") << QByteArray("8589934592")
                                       << "message" << QStringLiteral("Request Entity Too Large");
        QTest::newRow("functions") << QByteArray("/functions/v1/send_notification")
                                   << QByteArray::number(kLimit + 1) << "error"
                                   << QStringLiteral("Request Entity Too Large");
        QTest::newRow("past qint64") << QByteArray("/auth/v1/token?grant_type=password")
                                     << QByteArray("99999999999999999999999") << "message"
                                     << QStringLiteral("Request Entity Too Large");
    }
    void declaredLengthOverTheLimitIsRefusedBeforeTheBody()
    {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, length);
        QFETCH(QString, key);
        QFETCH(QString, text);
        RawConnection connection(m_server->server().port());
        connection.send(post(path, anonKey(), "Content-Length: " + length + "\r\n", QByteArray(1000, 'x')));
        const auto [status, body] = connection.reply();
        QCOMPARE(status, 413);
        QCOMPARE(json(body).value(key).toString(), text);
        // What the client goes on sending is dropped, and the connection ends.
        connection.send(QByteArray(256 * 1024, 'x'));
        QVERIFY(connection.waitClosed(10000));
    }

    // Without a declared length, a chunked body is counted as it arrives and cut at the limit.
    void chunkedBodyIsCutAtTheLimit()
    {
        RawConnection connection(m_server->server().port());
        connection.send(post("/bot_velora/bot/whitelist/add", anonKey(), "Transfer-Encoding: chunked\r\n"));
        const QByteArray chunk =
            QByteArray::number(16 * 1024, 16) + "\r\n" + QByteArray(16 * 1024, 'x') + "\r\n";
        for (int i = 0; i < 5; ++i)
            connection.send(chunk);
        const auto [status, body] = connection.reply();
        QCOMPARE(status, 413);
        QVERIFY(connection.waitClosed(10000));
    }

    // Requests under the limits pass through the guard untouched, several on one connection, in
    // one write or split at any byte; chunked bodies too.
    void requestsUnderTheLimitsAreServed()
    {
        const QByteArray body = R"({"phone_number":"573001112233"})";
        const QByteArray first =
            post("/bot_velora/bot/whitelist/add", anonKey(),
                 adminBearer() + "Content-Length: " + QByteArray::number(body.size()) + "\r\n", body);
        const QByteArray second =
            "GET /bot_velora/settings HTTP/1.1\r\nHost: 127.0.0.1\r\n" + adminBearer() + "\r\n";
        const QByteArray third = post("/bot_velora/bot/whitelist/remove", anonKey(),
                                      adminBearer() + "Transfer-Encoding: chunked\r\n",
                                      QByteArray::number(body.size(), 16) + "\r\n" + body + "\r\n0\r\n\r\n");
        RawConnection together(m_server->server().port());
        together.send(first + second);
        QCOMPARE(together.reply().first, 200);
        QCOMPARE(together.reply().first, 200);

        RawConnection split(m_server->server().port());
        const QByteArray all = third + second;
        for (qsizetype at = 0; at < all.size(); at += 7) {
            split.send(all.mid(at, 7));
            QCoreApplication::processEvents(); // the server reads each piece on its own
        }
        const auto removed = split.reply();
        QVERIFY2(removed.first == 200, removed.second.constData());
        QCOMPARE(json(removed.second).value("whitelist").toArray().size(), 0);
        QCOMPARE(split.reply().first, 200);
        QVERIFY(!split.isClosed());
    }

    void malformedFramingIsRefused_data()
    {
        QTest::addColumn<QByteArray>("headers");
        QTest::addColumn<int>("status");
        QTest::newRow("two lengths") << QByteArray("Content-Length: 2\r\nContent-Length: 20\r\n") << 400;
        QTest::newRow("length and chunked")
            << QByteArray("Content-Length: 2\r\nTransfer-Encoding: chunked\r\n") << 400;
        QTest::newRow("not a number") << QByteArray("Content-Length: 12abc\r\n") << 400;
        QTest::newRow("negative") << QByteArray("Content-Length: -1\r\n") << 400;
        QTest::newRow("unknown coding") << QByteArray("Transfer-Encoding: gzip\r\n") << 400;
        QTest::newRow("oversized head") << "X-Filler: " + QByteArray(70 * 1024, 'a') + "\r\n" << 431;
    }
    void malformedFramingIsRefused()
    {
        QFETCH(QByteArray, headers);
        QFETCH(int, status);
        RawConnection connection(m_server->server().port());
        connection.send(post("/rest/v1/orders_velora", anonKey(), headers, "{}"));
        QCOMPARE(connection.reply().first, status);
        QVERIFY(connection.waitClosed(10000));
    }

    // A head must be whole within its bound from its first byte, however steadily it trickles
    // in (each line well inside the idle time-out): past it the client gets 408 and the
    // connection ends. A head sent in pieces inside the bound is served.
    void slowHeadIsCutAtItsBound()
    {
        TestServer server;
        QVERIFY(server.start([](ServerConfig &c) { c.httpHeadSeconds = 1; }));
        RawConnection trickle(server.server().port());
        trickle.send("GET /rest/v1/orders_velora HTTP/1.1\r\n");
        QElapsedTimer sinceStart;
        sinceStart.start();
        int lines = 0;
        QVERIFY(QTest::qWaitFor(
            [&] {
                if (sinceStart.elapsed() > (lines + 1) * 200 && !trickle.isClosed())
                    trickle.send("X-Line-" + QByteArray::number(++lines) + ": x\r\n");
                return trickle.isClosed();
            },
            10000));
        QVERIFY(sinceStart.elapsed() >= 1000);
        const auto [status, body] = trickle.reply(0);
        QCOMPARE(status, 408);
        QCOMPARE(json(body).value("message").toString(), QStringLiteral("Request Timeout"));

        RawConnection inTime(server.server().port());
        const QByteArray read = "GET /rest/v1/orders_velora HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " +
                                server.anonKey().toLatin1() + "\r\n";
        inTime.send(read);
        QTest::qWait(300);
        inTime.send("\r\n");
        QCOMPARE(inTime.reply().first, 200);
        // The bound starts again with the next head.
        QTest::qWait(800);
        inTime.send(read + "\r\n");
        QCOMPARE(inTime.reply().first, 200);
    }

    // A connection that sends nothing, or stops half-way through a head, is closed after the
    // idle time-out; one that keeps talking is not.
    void silentConnectionsAreClosed()
    {
        const QByteArray bearer = adminBearer(); // made before the clock starts: it hashes a password
        RawConnection silent(m_server->server().port());
        RawConnection halfHead(m_server->server().port());
        halfHead.send("GET /bot_velora/status HTTP/1.1\r\nHost: 1");
        RawConnection talking(m_server->server().port());
        QElapsedTimer sinceRequest;
        sinceRequest.start();
        int answered = 0;
        // Past the time-out, the talking connection has asked something every half second.
        QVERIFY(QTest::qWaitFor(
            [&] {
                if (sinceRequest.elapsed() >= 500) {
                    talking.send("GET /bot_velora/status HTTP/1.1\r\nHost: 127.0.0.1\r\n" + bearer + "\r\n");
                    answered += talking.reply().first == 200;
                    sinceRequest.restart();
                }
                return silent.isClosed() && halfHead.isClosed();
            },
            10000));
        QVERIFY(answered >= 3);
        QVERIFY(!talking.isClosed());
    }

private:
    QByteArray anonKey() const { return m_server->anonKey().toLatin1(); }
    // The header line that lets a request use the bot API.
    QByteArray adminBearer()
    {
        if (m_adminToken.isEmpty())
            m_adminToken =
                testaccounts::signIn(m_server->server().context(), testaccounts::Kind::Admin).token;
        return "Authorization: Bearer " + m_adminToken.toLatin1() + "\r\n";
    }

    std::unique_ptr<TestServer> m_server;
    QString m_adminToken;
};

QTEST_MAIN(HttpGuardTest)
#include "http_guard_test.moc"
