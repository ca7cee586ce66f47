// The change-feed socket as a Phoenix 1.0.0 client sees it: handshake, join, heartbeat, leave,
// tokens and idle sockets.

#include "realtime_test_client.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpSocket>

namespace {

// The topic most tests join. What follows "realtime:" comes back as the "channel" of the
// "Subscribed to PostgreSQL" message, here "public:orders_velora", so changing this constant means
// changing those expected payloads too.
const QString kOrders = QStringLiteral("realtime:public:orders_velora");

// Builds the change that tests hand straight to the server's change feed, with no database behind
// it. The two entries in the columns array describe the two fields of the record, so a field added
// to one belongs in the other. The id is the caller's marker: the serializer 2.0.0 test finds its
// own change again by it.
vserver::RowChange orderInsert(const QString &id)
{
    vserver::RowChange change;
    change.table = QStringLiteral("orders_velora");
    change.type = QStringLiteral("INSERT");
    change.record =
        QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("status"), QStringLiteral("pending")}};
    change.columns = QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("id")},
                                            {QStringLiteral("type"), QStringLiteral("text")}},
                                QJsonObject{{QStringLiteral("name"), QStringLiteral("status")},
                                            {QStringLiteral("type"), QStringLiteral("text")}}};
    return change;
}

QString eventOf(const QJsonObject &frame)
{
    return frame.value(QLatin1String("event")).toString();
}
QJsonObject payloadOf(const QJsonObject &frame)
{
    return frame.value(QLatin1String("payload")).toObject();
}

// A WebSocket client on a bare TCP socket, for what QWebSocket will not do: stop reading, or send
// frames without the mask a client must put on them.
class RawWebSocket {
public:
    // Connects and performs the upgrade by hand, returning true only for a 101 answer. It has to
    // succeed before sendText(), which writes WebSocket frames on the same connection without
    // checking its state.
    bool open(TestServer &server)
    {
        m_socket.connectToHost(QHostAddress::LocalHost, server.server().port());
        if (!m_socket.waitForConnected(5000))
            return false;
        m_socket.write("GET /realtime/v1/websocket?vsn=1.0.0&apikey=" + server.anonKey().toLatin1() +
                       " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                       "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
        QByteArray head;
        // qWaitFor keeps this thread's event loop turning while it polls, so anything living on
        // that loop can go on working. A blocking read here would hold it up for as long as it
        // waited.
        const bool answered = QTest::qWaitFor(
            [&] {
                // The head is taken one byte at a time so that reading stops exactly at the blank
                // line. Frames that arrive in the same packet stay in the socket for whoever reads
                // next through socket().
                while (!head.endsWith("\r\n\r\n") && m_socket.bytesAvailable() > 0)
                    head += m_socket.read(1);
                return head.endsWith("\r\n\r\n");
            },
            5000);
        return answered && head.startsWith("HTTP/1.1 101");
    }

    // One text frame; masked unless told otherwise.
    void sendText(const QByteArray &text, bool masked = true)
    {
        // 0x81 is the FIN bit plus opcode 1: a whole text message in a single frame, with no
        // continuation to follow.
        QByteArray frame(1, char(0x81));
        // The top bit of the second byte tells the receiver whether a four-byte masking key
        // follows. It must agree with the branch below that appends the key, or the receiver would
        // take payload bytes for the key.
        const char maskBit = masked ? char(0x80) : char(0);
        // Lengths up to 125 fit in the second byte itself. Above that, the byte holds 126 and two
        // big-endian bytes carry the length: 300 is 0x012c, so a masked frame starts 81 fe 01 2c.
        // Two bytes reach 65535, so callers must keep the text within that.
        if (text.size() < 126) {
            frame += char(maskBit | char(text.size()));
        } else {
            frame += char(maskBit | 126);
            frame += char(text.size() >> 8);
            frame += char(text.size() & 0xff);
        }
        QByteArray payload = text;
        if (masked) {
            const QByteArray key("\x12\x34\x56\x78", 4);
            frame += key;
            // Masking XORs each payload byte with the key byte at the same position modulo 4. An
            // opening brace, 0x7b, goes out as 0x7b ^ 0x12 = 0x69, and the fifth byte uses 0x12
            // again. The key itself travels in front of the payload, so the receiver undoes it
            // with the same XOR.
            for (qsizetype i = 0; i < payload.size(); ++i)
                payload[i] = char(payload[i] ^ key[i % 4]);
        }
        m_socket.write(frame + payload);
        // Pushes the bytes towards the kernel at once, where write() alone would leave them
        // buffered until the event loop next runs.
        m_socket.flush();
    }

    // Lends out the socket for reading raw bytes, checking the connection state and limiting the
    // read buffer. It stays owned by this object.
    QTcpSocket &socket() { return m_socket; }

private:
    QTcpSocket m_socket;
};

// What rawGet() read. A status of 0 means no complete answer came in time; an empty body means the
// answer had no Content-Length or its content was not a JSON object.
struct HttpAnswer {
    int status = 0;
    QJsonObject body;
};

// Sends one GET over a plain TCP socket and reads the status line and the JSON body that follows.
HttpAnswer rawGet(quint16 port, const QByteArray &target, const QByteArray &extraHeaders, bool upgrade)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return {};
    // extraHeaders goes in verbatim, so each header in it must bring its own CRLF. The blank line
    // that ends the request is added last, after the optional upgrade headers.
    QByteArray request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraHeaders;
    if (upgrade)
        request +=
            "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
            "Sec-WebSocket-Version: 13\r\n";
    request += "\r\n";
    socket.write(request);
    QByteArray data;
    // Decides whether enough has arrived to stop reading. A 101 is complete at its blank line.
    // Other answers need Content-Length bytes more: with the blank line at offset 120 and a length
    // of 31, 120 + 4 + 31 = 155 bytes. An answer without that header never counts as complete and
    // runs into the timeout.
    const auto complete = [&] {
        const qsizetype end = data.indexOf("\r\n\r\n");
        if (end < 0)
            return false;
        if (data.startsWith("HTTP/1.1 101"))
            return true;
        const QRegularExpressionMatch length =
            QRegularExpression(QStringLiteral("(?i)content-length: *(\\d+)"))
                .match(QString::fromLatin1(data.left(end)));
        return length.hasMatch() && data.size() >= end + 4 + length.captured(1).toInt();
    };
    const bool answered = QTest::qWaitFor(
        [&] {
            data += socket.readAll();
            return complete();
        },
        5000);
    HttpAnswer answer;
    if (!answered)
        return answer;
    // "HTTP/1.1 " is nine characters, so the three digits of the status code start at offset 9.
    answer.status = data.mid(9, 3).toInt();
    const qsizetype end = data.indexOf("\r\n\r\n");
    const QRegularExpressionMatch length = QRegularExpression(QStringLiteral("(?i)content-length: *(\\d+)"))
                                               .match(QString::fromLatin1(data.left(end)));
    // The body is cut to its declared length, so bytes after it cannot spoil the JSON parse. A 101
    // answer without a length leaves the body empty.
    if (length.hasMatch())
        answer.body = QJsonDocument::fromJson(data.mid(end + 4, length.captured(1).toInt())).object();
    return answer;
}

} // namespace

// Each private slot is a test that Qt Test finds through the meta-object, and a slot with the
// suffix _data fills the table for the test it is named after. Tests act as a client over a real
// local socket, and where a database change is needed they publish it directly into the server's
// context. Negative checks rely on drain() returning no frames after such a publish.
class RealtimeProtocolTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test and before each row of a data table, so channels, sockets and counters
    // never carry over from one row to the next.
    void init()
    {
        m_server = std::make_unique<TestServer>();
        QVERIFY(m_server->start());
    }
    // Destroys the server after the test's local clients are already gone, since those went out of
    // scope when the test function returned.
    void cleanup() { m_server.reset(); }

    // The rows also pin which check wins. A wrong key without an upgrade gives 401, not 400, so
    // the key is judged before the upgrade; an unsupported version is reported with 403 once the
    // key is good. An empty error means there is no body to compare.
    void handshake_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("headerKey");
        QTest::addColumn<bool>("upgrade");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");

        QTest::newRow("no key") << "vsn=1.0.0"
                                << "" << true << 401 << "No API key found in request";
        QTest::newRow("wrong key") << "apikey=not-the-key&vsn=1.0.0"
                                   << "" << true << 401 << "Invalid API key";
        QTest::newRow("wrong key in header") << "vsn=1.0.0"
                                             << "not-the-key" << true << 401 << "Invalid API key";
        QTest::newRow("serializer 2.0.0") << "apikey=KEY&vsn=2.0.0"
                                          << "" << true << 101 << "";
        QTest::newRow("unknown serializer") << "apikey=KEY&vsn=3.0.0"
                                            << "" << true << 403 << "Unsupported serializer version: 3.0.0";
        QTest::newRow("no upgrade, wrong key") << "apikey=nope"
                                               << "" << false << 401 << "Invalid API key";
        QTest::newRow("no upgrade") << "apikey=KEY&vsn=1.0.0"
                                    << "" << false << 400 << "WebSocket upgrade required";
        QTest::newRow("key in query") << "apikey=KEY&vsn=1.0.0"
                                      << "" << true << 101 << "";
        QTest::newRow("key in header") << "vsn=1.0.0"
                                       << "KEY" << true << 101 << "";
        QTest::newRow("no vsn means 1.0.0") << "apikey=KEY"
                                            << "" << true << 101 << "";
    }

    void handshake()
    {
        QFETCH(QString, query);
        QFETCH(QString, headerKey);
        QFETCH(bool, upgrade);
        QFETCH(int, status);
        QFETCH(QString, error);
        const QString key = m_server->anonKey();
        // The tables are filled without a running server, so KEY stands in for its key until here.
        // The replacement is case sensitive: "apikey=KEY" keeps its parameter name, and
        // "not-the-key" stays wrong.
        query.replace(QLatin1String("KEY"), key);
        headerKey.replace(QLatin1String("KEY"), key);
        // An empty headerKey leaves the header out altogether instead of sending it empty, which
        // keeps the "no key" row a request without any key.
        const QByteArray headers =
            headerKey.isEmpty() ? QByteArray() : "x-api-key: " + headerKey.toLatin1() + "\r\n";
        const HttpAnswer answer =
            rawGet(m_server->server().port(), "/realtime/v1/websocket?" + query.toLatin1(), headers, upgrade);
        QCOMPARE(answer.status, status);
        if (!error.isEmpty())
            QCOMPARE(answer.body, QJsonObject({{"error", error}}));
    }

    void refusedClientNeverConnects()
    {
        RealtimeTestClient client;
        // The spy has to exist before open(), because it records only what is emitted after it is
        // attached.
        QSignalSpy errors(&client.socket(), qOverload<QAbstractSocket::SocketError>(&QWebSocket::error));
        QVERIFY(!client.open(RealtimeTestClient::url(*m_server, QStringLiteral("wrong"))));
        QVERIFY(!errors.isEmpty());
    }

    // Covers the whole answer to a join: first the reply echoing each binding with an id added,
    // then a system message saying the subscription is live. Clients match incoming changes to
    // their bindings by these ids, so the ids have to be distinct within a join and stable across
    // sockets and topics.
    void joinEchoesBindingsAndSubscribes()
    {
        RealtimeTestClient client;
        QVERIFY(client.open(*m_server));
        const QJsonArray bindings{
            RealtimeTestClient::binding(QStringLiteral("*"), QStringLiteral("orders_velora")),
            RealtimeTestClient::binding(QStringLiteral("UPDATE"), QStringLiteral("delivery_orders"),
                                        QStringLiteral("status=eq.asignado"))};
        const QString ref = client.join(kOrders, bindings, RealtimeTestClient::userToken(*m_server));

        // The raw text is kept beside the parsed object because parsing hides how a number was
        // written, and the id check further down is about exactly that.
        const QString replyText = client.nextRaw();
        const QJsonObject reply = QJsonDocument::fromJson(replyText.toUtf8()).object();
        // The 1.0.0 serializer writes these four keys and nothing else (no join_ref).
        QCOMPARE(reply.keys(), QStringList({"event", "payload", "ref", "topic"}));
        QCOMPARE(eventOf(reply), QStringLiteral("phx_reply"));
        QCOMPARE(reply.value("ref").toString(), ref);
        QCOMPARE(reply.value("topic").toString(), kOrders);
        QCOMPARE(payloadOf(reply).value("status").toString(), QStringLiteral("ok"));
        const QJsonArray echoed = payloadOf(reply).value("response")["postgres_changes"].toArray();
        QCOMPARE(echoed.size(), 2);
        for (int i = 0; i < 2; ++i) {
            // The id is taken out of a copy, so what remains must equal the binding that was sent,
            // field for field and in the same order. This catches both a lost filter and an extra
            // key.
            QJsonObject withoutId = echoed.at(i).toObject();
            const QJsonValue id = withoutId.take("id");
            // JSON numbers all report as double, so a whole number is recognised by a round trip.
            // For 1.5, toInteger() falls back to 0 and the comparison with 1.5 fails.
            QVERIFY(id.isDouble() && id.toDouble() == double(id.toInteger()) && id.toInteger() > 0);
            QCOMPARE(withoutId, bindings.at(i).toObject());
        }
        QVERIFY(echoed.at(0)["id"] != echoed.at(1)["id"]);
        // Digits only: the id is written as an integer, not as 1.2e+07.
        QVERIFY(replyText.contains(QRegularExpression(QStringLiteral("\"id\":\\d+[,}]"))));

        const QJsonObject system = client.next();
        QCOMPARE(eventOf(system), QStringLiteral("system"));
        // isNull() is false for a missing key, which reads as undefined. The message must
        // therefore carry "ref" explicitly as null.
        QVERIFY(system.value("ref").isNull());
        QCOMPARE(system.value("topic").toString(), kOrders);
        QCOMPARE(payloadOf(system), QJsonObject({{"extension", "postgres_changes"},
                                                 {"status", "ok"},
                                                 {"message", "Subscribed to PostgreSQL"},
                                                 {"channel", "public:orders_velora"}}));

        // The same binding gets the same id on every join, so a rejoining client keeps matching.
        RealtimeTestClient other;
        QVERIFY(other.open(*m_server));
        // The second join uses another socket, another topic and a newly made token, so equal ids
        // here can only come from the bindings themselves.
        const QJsonArray ids = other.joinSubscribed(QStringLiteral("realtime:another"), bindings,
                                                    RealtimeTestClient::userToken(*m_server));
        QCOMPARE(ids, QJsonArray({echoed.at(0)["id"], echoed.at(1)["id"]}));
    }

    void joinWithoutBindings()
    {
        RealtimeTestClient client;
        QVERIFY(client.open(*m_server));
        // Neither bindings nor a token is given, and the join is still accepted.
        client.join(QStringLiteral("realtime:presence-only"), {}, {});
        const QJsonObject reply = client.next();
        QCOMPARE(
            payloadOf(reply),
            QJsonObject({{"status", "ok"}, {"response", QJsonObject{{"postgres_changes", QJsonArray()}}}}));
        QVERIFY(client.drain().isEmpty()); // no "Subscribed" without postgres_changes
    }

    // Tokens are given by name and turned into real ones by makeToken() inside the test. The
    // expiry pattern allows for a slow run: a token that expired 30 seconds ago may be reported as
    // anything from 30 to 39. The last two rows have an empty token because the topic is what gets
    // refused.
    void joinRefused_data()
    {
        QTest::addColumn<QString>("topic");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("reason"); // a pattern

        QTest::newRow("expired token") << kOrders << "expired:30"
                                       << "^InvalidJWTToken: Token has expired 3\\d seconds ago$";
        QTest::newRow("other secret") << kOrders << "other-secret"
                                      << "^JwtSignatureError: ";
        QTest::newRow("not a JWT") << kOrders << "garbage"
                                   << "^MalformedJWT: The token provided is not a valid JWT$";
        QTest::newRow("no role") << kOrders << "no-role"
                                 << "^InvalidJWTToken: Fields `role` and `exp` are required in JWT$";
        QTest::newRow("no exp") << kOrders << "no-exp"
                                << "^InvalidJWTToken: Fields `role` and `exp` are required in JWT$";
        QTest::newRow("foreign topic") << "public:orders_velora"
                                       << ""
                                       << "^unmatched topic$";
        QTest::newRow("empty name") << "realtime:"
                                    << ""
                                    << "^TopicNameRequired: ";
    }

    void joinRefused()
    {
        QFETCH(QString, topic);
        QFETCH(QString, token);
        QFETCH(QString, reason);
        // This has to wait until now: the table is filled before init() has started the server
        // whose secret signs the tokens.
        token = makeToken(token);
        RealtimeTestClient client;
        QVERIFY(client.open(*m_server));
        const QString ref = client.join(
            topic, {RealtimeTestClient::binding(QStringLiteral("*"), QStringLiteral("orders_velora"))},
            token);
        const QJsonObject reply = client.next();
        QCOMPARE(eventOf(reply), QStringLiteral("phx_reply"));
        QCOMPARE(reply.value("ref").toString(), ref);
        QCOMPARE(payloadOf(reply).value("status").toString(), QStringLiteral("error"));
        const QString text = payloadOf(reply).value("response")["reason"].toString();
        // QVERIFY2 prints the reason that actually came, which a bare pattern match would not show
        // on failure.
        QVERIFY2(QRegularExpression(reason).match(text).hasMatch(), qPrintable(text));
        // A refused join leaves nothing joined.
        m_server->server().context().changes.publish(orderInsert(QStringLiteral("a")));
        QVERIFY(client.drain().isEmpty());
    }

    void heartbeat()
    {
        RealtimeTestClient client;
        QVERIFY(client.open(*m_server));
        const QString ref = client.push(QStringLiteral("phoenix"), QStringLiteral("heartbeat"));
        const QJsonObject reply = client.next();
        // Compares the whole frame, so an additional key in the reply would fail as well as a
        // wrong value.
        QCOMPARE(reply,
                 QJsonObject({{"topic", "phoenix"},
                              {"event", "phx_reply"},
                              {"ref", ref},
                              {"payload", QJsonObject{{"status", "ok"}, {"response", QJsonObject()}}}}));
    }

    // Serializer 2.0.0 carries the same protocol in arrays [join_ref, ref, topic, event, payload]:
    // replies and the channel's own pushes under its join ref, changes as broadcasts (no refs).
    void serializer2SpeaksArrays()
    {
        QWebSocket socket;
        QList<QJsonArray> frames;
        // Works on a plain QWebSocket, so the frames are collected here as arrays. The lambda
        // captures the local list by reference, which holds because the list and the socket both
        // live until the function returns.
        connect(&socket, &QWebSocket::textMessageReceived, this,
                [&](const QString &text) { frames.append(QJsonDocument::fromJson(text.toUtf8()).array()); });
        QUrl url = RealtimeTestClient::url(*m_server, m_server->anonKey());
        url.setQuery(QStringLiteral("apikey=%1&vsn=2.0.0").arg(m_server->anonKey()));
        socket.open(url);
        QTRY_COMPARE(socket.state(), QAbstractSocket::ConnectedState);
        const auto send = [&](const QJsonArray &frame) {
            socket.sendTextMessage(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
        };
        // On a timeout this returns an empty array instead of taking from an empty list. The
        // comparison that follows then fails with a readable message, where takeFirst() on an
        // empty list would be invalid.
        const auto next = [&] {
            return QTest::qWaitFor([&] { return !frames.isEmpty(); }, 5000) ? frames.takeFirst()
                                                                            : QJsonArray();
        };

        const QJsonObject binding =
            RealtimeTestClient::binding(QStringLiteral("*"), QStringLiteral("orders_velora"));
        // The join sends "1" as both its join ref and its own ref. Later frames show which of the
        // two is echoed: the leave below has ref "3" but still carries join ref "1".
        send({"1", "1", kOrders, "phx_join",
              QJsonObject{{"config", QJsonObject{{"postgres_changes", QJsonArray{binding}}}},
                          {"access_token", RealtimeTestClient::userToken(*m_server)}}});
        const QJsonArray reply = next();
        QCOMPARE(reply.size(), 5);
        QCOMPARE(reply.at(0), QJsonValue("1"));
        QCOMPARE(reply.at(1), QJsonValue("1"));
        QCOMPARE(reply.at(2), QJsonValue(kOrders));
        QCOMPARE(reply.at(3), QJsonValue("phx_reply"));
        QCOMPARE(reply.at(4)["status"].toString(), QStringLiteral("ok"));
        const QJsonValue id = reply.at(4)["response"]["postgres_changes"][0]["id"];
        QVERIFY(id.toInteger() > 0);
        // The system message belongs to the channel, so it has the join ref in front, but it
        // answers no particular push, so its own ref is null.
        QCOMPARE(next(), QJsonArray({"1", QJsonValue(), kOrders, "system",
                                     QJsonObject{{"extension", "postgres_changes"},
                                                 {"status", "ok"},
                                                 {"message", "Subscribed to PostgreSQL"},
                                                 {"channel", "public:orders_velora"}}}));

        // The heartbeat belongs to no channel, hence the null join ref, and the reply repeats that
        // null.
        send({QJsonValue(), "2", "phoenix", "heartbeat", QJsonObject()});
        QCOMPARE(next(), QJsonArray({QJsonValue(), "2", "phoenix", "phx_reply",
                                     QJsonObject{{"status", "ok"}, {"response", QJsonObject()}}}));

        m_server->server().context().changes.publish(orderInsert(QStringLiteral("v2")));
        const QJsonArray change = next();
        QCOMPARE(change.at(0), QJsonValue());
        QCOMPARE(change.at(1), QJsonValue());
        QCOMPARE(change.at(2), QJsonValue(kOrders));
        QCOMPARE(change.at(3), QJsonValue("postgres_changes"));
        // A change names the bindings it matched by the ids from the join reply, so the client can
        // route it to the right callback.
        QCOMPARE(change.at(4)["ids"], QJsonValue(QJsonArray{id}));
        QCOMPARE(change.at(4)["data"]["record"]["id"].toString(), QStringLiteral("v2"));

        // A broadcast, which 2.0.0 sends binary, goes unanswered like every broadcast push.
        socket.sendBinaryMessage(QByteArray::fromHex("03000000000000") + "{}");
        // This leave also proves the silence after the binary push: its reply has to be the very
        // next frame, so any answer to the broadcast would be found in its place.
        send({"1", "3", kOrders, "phx_leave", QJsonObject()});
        QCOMPARE(next(), QJsonArray({"1", "3", kOrders, "phx_reply",
                                     QJsonObject{{"status", "ok"}, {"response", QJsonObject()}}}));
        // The close repeats the ref of the join, "1", and not that of the leave, "3".
        QCOMPARE(next(), QJsonArray({"1", "1", kOrders, "phx_close", QJsonObject()}));

        // A 1.0.0 frame is not one of this socket's.
        QSignalSpy closed(&socket, &QWebSocket::disconnected);
        socket.sendTextMessage(
            QStringLiteral(R"({"topic":"phoenix","event":"heartbeat","payload":{},"ref":"4"})"));
        QVERIFY(closed.wait(5000));
        QVERIFY(frames.isEmpty());
    }

    void pushToUnjoinedTopic_data()
    {
        QTest::addColumn<QString>("event");
        QTest::newRow("leave") << "phx_leave";
        QTest::newRow("access_token") << "access_token";
        QTest::newRow("broadcast") << "broadcast";
    }

    // One payload serves all three events, because the topic alone decides the outcome. Each push
    // gets an error reply under its own ref, and the socket stays open to deliver it.
    void pushToUnjoinedTopic()
    {
        QFETCH(QString, event);
        RealtimeTestClient client;
        QVERIFY(client.open(*m_server));
        const QString ref =
            client.push(kOrders, event, {{"access_token", RealtimeTestClient::userToken(*m_server)}});
        const QJsonObject reply = client.next();
        QCOMPARE(reply,
                 QJsonObject(
                     {{"topic", kOrders},
                      {"event", "phx_reply"},
                      {"ref", ref},
                      {"payload", QJsonObject{{"status", "error"},
                                              {"response", QJsonObject{{"reason", "unmatched topic"}}}}}}));
    }

    void leave()
    {
        RealtimeTestClient client;
        QVERIFY(client.open(*m_server));
        const QString token = RealtimeTestClient::userToken(*m_server);
        const QString joinRef =
            client.join(kOrders, {RealtimeTestClient::binding("*", "orders_velora")}, token);
        // Takes the join reply and the "Subscribed" message off the queue, so that the next frame
        // read is the answer to the leave. The other tests that join with a binding and then call
        // next() twice do it for the same reason.
        client.next();
        client.next();

        const QString leaveRef = client.push(kOrders, QStringLiteral("phx_leave"), {}, joinRef);
        QCOMPARE(client.next(),
                 QJsonObject({{"topic", kOrders},
                              {"event", "phx_reply"},
                              {"ref", leaveRef},
                              {"payload", QJsonObject{{"status", "ok"}, {"response", QJsonObject()}}}}));
        // Two frames answer a leave: the reply under the leave's ref, then the close under the
        // join's ref. A client tells by that second ref which incarnation of the channel ended.
        QCOMPARE(
            client.next(),
            QJsonObject(
                {{"topic", kOrders}, {"event", "phx_close"}, {"ref", joinRef}, {"payload", QJsonObject()}}));

        m_server->server().context().changes.publish(orderInsert(QStringLiteral("after-leave")));
        QVERIFY(client.drain().isEmpty());
        // A second leave is treated like a push to a topic that was never joined, which shows that
        // the first one removed the channel and did not merely silence it.
        client.push(kOrders, QStringLiteral("phx_leave"), {}, joinRef);
        QCOMPARE(payloadOf(client.next()).value("response")["reason"].toString(),
                 QStringLiteral("unmatched topic"));
    }

    void duplicateJoinReplacesChannel()
    {
        RealtimeTestClient client;
        QVERIFY(client.open(*m_server));
        const QString token = RealtimeTestClient::userToken(*m_server);
        const QString firstRef =
            client.join(kOrders, {RealtimeTestClient::binding("*", "orders_velora")}, token);
        client.next();
        client.next();

        const QString secondRef =
            client.join(kOrders, {RealtimeTestClient::binding("*", "orders_velora")}, token);
        // The old channel's close comes before the new channel's reply and carries the first
        // join's ref. In the other order, or with the second ref, a client could take the close to
        // mean its new channel.
        QCOMPARE(
            client.next(),
            QJsonObject(
                {{"topic", kOrders}, {"event", "phx_close"}, {"ref", firstRef}, {"payload", QJsonObject()}}));
        const QJsonObject reply = client.next();
        QCOMPARE(reply.value("ref").toString(), secondRef);
        QCOMPARE(payloadOf(reply).value("status").toString(), QStringLiteral("ok"));
        QCOMPARE(payloadOf(client.next()).value("message").toString(),
                 QStringLiteral("Subscribed to PostgreSQL"));

        // One channel remains: a change arrives once.
        m_server->server().context().changes.publish(orderInsert(QStringLiteral("once")));
        // With both channels alive, the same insert would come through twice, once for each
        // binding.
        const QList<QJsonObject> frames = client.drain();
        QCOMPARE(frames.size(), 1);
        QCOMPARE(eventOf(frames.first()), QStringLiteral("postgres_changes"));

        // The replaced channel's join ref no longer closes anything.
        client.push(kOrders, QStringLiteral("phx_leave"), {}, secondRef);
        QCOMPARE(payloadOf(client.next()).value("status").toString(), QStringLiteral("ok"));
        QCOMPARE(client.next().value("ref").toString(), secondRef);
    }

    // An accepted token produces no frame, while a refused one ends the channel. The "new-style
    // key" row is no JWT either, yet it leaves the channel alone, unlike "garbage". The expiry
    // messages lack the "InvalidJWTToken: " prefix that a refused join puts in front of the same
    // text.
    void accessTokenUpdate_data()
    {
        QTest::addColumn<QString>("newToken");
        QTest::addColumn<QString>("shutdown"); // empty: the channel stays

        QTest::newRow("fresh token") << "valid:7200"
                                     << "";
        QTest::newRow("same token") << "same"
                                    << "";
        QTest::newRow("new-style key") << "sb_publishable_abc"
                                       << "";
        QTest::newRow("expired token") << "expired:12"
                                       << "^Token has expired 1\\d seconds ago$";
        QTest::newRow("not a JWT") << "garbage"
                                   << "^The token provided is not a valid JWT$";
    }

    void accessTokenUpdate()
    {
        QFETCH(QString, newToken);
        QFETCH(QString, shutdown);
        RealtimeTestClient client;
        QVERIFY(client.open(*m_server));
        const QString token = RealtimeTestClient::userToken(*m_server);
        // "same" is resolved here and not in makeToken(), because it has to be the very token the
        // channel joined with.
        newToken = newToken == QLatin1String("same") ? token : makeToken(newToken);
        const QString joinRef =
            client.join(kOrders, {RealtimeTestClient::binding("*", "orders_velora")}, token);
        client.next();
        client.next();

        client.push(kOrders, QStringLiteral("access_token"), {{"access_token", newToken}}, joinRef);
        QList<QJsonObject> frames = client.drain();
        if (shutdown.isEmpty()) {
            QVERIFY(frames.isEmpty()); // no reply to a token update
            // Silence alone would also fit a channel that died without a word, so a change is
            // published to show that it still delivers.
            m_server->server().context().changes.publish(orderInsert(QStringLiteral("still-here")));
            frames = client.drain();
            QCOMPARE(frames.size(), 1);
            QCOMPARE(eventOf(frames.first()), QStringLiteral("postgres_changes"));
            return;
        }
        // A refused token gives exactly two frames: a system message with the reason, then the
        // close under the join's ref. There is no phx_reply to the push itself.
        QCOMPARE(frames.size(), 2);
        QCOMPARE(eventOf(frames.at(0)), QStringLiteral("system"));
        const QJsonObject system = payloadOf(frames.at(0));
        QCOMPARE(system.value("extension").toString(), QStringLiteral("system"));
        QCOMPARE(system.value("status").toString(), QStringLiteral("error"));
        QVERIFY2(QRegularExpression(shutdown).match(system.value("message").toString()).hasMatch(),
                 qPrintable(system.value("message").toString()));
        QCOMPARE(
            frames.at(1),
            QJsonObject(
                {{"topic", kOrders}, {"event", "phx_close"}, {"ref", joinRef}, {"payload", QJsonObject()}}));
        m_server->server().context().changes.publish(orderInsert(QStringLiteral("closed")));
        QVERIFY(client.drain().isEmpty());
    }

    void tokenExpiryClosesJoinedChannel()
    {
        RealtimeTestClient client;
        QVERIFY(client.open(*m_server));
        // The token lives for two seconds, long enough to join and short enough to expire while
        // the test waits.
        const QString joinRef = client.join(kOrders, {RealtimeTestClient::binding("*", "orders_velora")},
                                            RealtimeTestClient::userToken(*m_server, 2));
        client.next();
        client.next();
        // Nobody writes: the server notices the expiry by itself.
        const QJsonObject system = client.next(6000);
        QCOMPARE(eventOf(system), QStringLiteral("system"));
        QCOMPARE(payloadOf(system).value("status").toString(), QStringLiteral("error"));
        QVERIFY2(QRegularExpression(QStringLiteral("^Token has expired [01] seconds ago$"))
                     .match(payloadOf(system).value("message").toString())
                     .hasMatch(),
                 qPrintable(payloadOf(system).value("message").toString()));
        QCOMPARE(
            client.next(),
            QJsonObject(
                {{"topic", kOrders}, {"event", "phx_close"}, {"ref", joinRef}, {"payload", QJsonObject()}}));
    }

    void idleSocketIsClosed()
    {
        // Replaces the server that init() started, since the idle limit is set in the
        // configuration passed to start().
        m_server = std::make_unique<TestServer>();
        QVERIFY(m_server->start([](vserver::ServerConfig &config) { config.realtimeIdleSeconds = 1; }));
        RealtimeTestClient silent;
        RealtimeTestClient talking;
        QVERIFY(silent.open(*m_server));
        QVERIFY(talking.open(*m_server));
        // Heartbeats well inside the limit (one every 400 ms) keep a socket open past it: past
        // the silent socket's close, and past that of another one opened only then.
        const auto beatUntilClosed = [&talking](RealtimeTestClient &idle) {
            const QDeadlineTimer deadline(10000);
            while (!idle.isDisconnected() && !talking.isDisconnected() && !deadline.hasExpired()) {
                // Apart from the state check, this is the only use of the talking client in the
                // loop, so its staying alive hangs on this call. Without it, both sockets would
                // fall silent together.
                if (!talking.drain().isEmpty())
                    return false;
                // Serves as the pause between beats. It must stay well below the limit of one
                // second: at 400 ms, at least two beats fit into each idle period.
                idle.waitForDisconnect(400);
            }
            return idle.isDisconnected();
        };
        QVERIFY(beatUntilClosed(silent));
        QCOMPARE(silent.socket().closeCode(), QWebSocketProtocol::CloseCodeNormal);
        RealtimeTestClient later;
        QVERIFY(later.open(*m_server));
        QVERIFY(beatUntilClosed(later));
        QVERIFY(!talking.isDisconnected());
        // Once the loop stops, the talking socket goes idle too and is closed in its turn. That
        // shows it was the traffic that kept it open, not some exemption from the limit.
        QVERIFY(talking.waitForDisconnect(5000));
    }

    void malformedFrameClosesSocket_data()
    {
        QTest::addColumn<QString>("frame");
        QTest::newRow("not JSON") << "{\"topic\":";
        // This is the heartbeat in the array form of serializer 2.0.0. It is valid JSON, but wrong
        // for a socket opened with 1.0.0.
        QTest::newRow("array") << "[null,\"1\",\"phoenix\",\"heartbeat\",{}]";
        QTest::newRow("topic not a string")
            << "{\"topic\":5,\"event\":\"heartbeat\",\"payload\":{},\"ref\":\"1\"}";
    }

    void malformedFrameClosesSocket()
    {
        QFETCH(QString, frame);
        RealtimeTestClient client;
        QVERIFY(client.open(*m_server));
        // Sent on the socket itself to get past the helper's push(), which takes a topic and an
        // event and not a finished frame.
        client.socket().sendTextMessage(frame);
        QVERIFY(client.waitForDisconnect(5000));
    }

private:
    // Tokens named in data tables, made once the test's server (and so its secret) exists.
    QString makeToken(const QString &name)
    {
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        const QByteArray secret = m_server->server().context().keys.jwtSecret;
        const QStringList parts = name.split(QLatin1Char(':'));
        if (parts.first() == QLatin1String("valid"))
            return RealtimeTestClient::userToken(*m_server, parts.at(1).toInt());
        if (parts.first() == QLatin1String("expired"))
            return RealtimeTestClient::userToken(*m_server, -parts.at(1).toInt());
        if (name == QLatin1String("other-secret"))
            return vserver::jwt::sign({{"role", "authenticated"}, {"exp", now + 60}}, "another secret");
        if (name == QLatin1String("no-role"))
            return vserver::jwt::sign({{"sub", "x"}, {"exp", now + 60}}, secret);
        if (name == QLatin1String("no-exp"))
            return vserver::jwt::sign({{"role", "authenticated"}}, secret);
        return name;
    }

    // Owned by the fixture: made in init() and released in cleanup(). Tests that need other
    // settings assign a new server here, which destroys the first, so they must do it before
    // opening a client.
    std::unique_ptr<TestServer> m_server;

private slots:
    // As the hosted service: a socket holds at most 100 channels; joining one again replaces it.
    void channelsPerSocketAreCapped()
    {
        RealtimeTestClient client;
        QVERIFY(client.open(*m_server));
        const QString token = RealtimeTestClient::userToken(*m_server);
        // All hundred joins go out before any reply is read. They carry no bindings, so each is
        // answered by a single frame and the next loop can read exactly one per join.
        for (int i = 0; i < 100; ++i)
            client.join(QStringLiteral("realtime:c%1").arg(i), {}, token);
        for (int i = 0; i < 100; ++i)
            QCOMPARE(payloadOf(client.next()).value("status").toString(), QStringLiteral("ok"));
        client.join(QStringLiteral("realtime:one-too-many"), {}, token);
        const QJsonObject refused = payloadOf(client.next());
        QCOMPARE(refused.value("status").toString(), QStringLiteral("error"));
        QCOMPARE(refused.value("response").toObject().value("reason").toString(),
                 QStringLiteral("ChannelRateLimitReached: Too many channels"));
        // The socket is full at this point, but c7 takes the place of its own predecessor, so the
        // count stays at 100 and the join is let through.
        client.join(QStringLiteral("realtime:c7"), {}, token);
        QCOMPARE(eventOf(client.next()), QStringLiteral("phx_close")); // the old c7
        QCOMPARE(payloadOf(client.next()).value("status").toString(), QStringLiteral("ok"));
    }

    // Sockets are capped from one address and in all, at the handshake (429, as the hosted service
    // answers a project over its connection cap); a closed socket frees its place.
    void socketsAreCappedPerAddressAndInAll_data()
    {
        QTest::addColumn<int>("perAddress");
        QTest::addColumn<int>("inAll");
        QTest::addColumn<QString>("error");
        QTest::newRow("per address") << 2 << 100 << "Too many connections from this address";
        QTest::newRow("in all") << 100 << 2 << "Too many connected users";
    }
    void socketsAreCappedPerAddressAndInAll()
    {
        QFETCH(int, perAddress);
        QFETCH(int, inAll);
        QFETCH(QString, error);
        TestServer server;
        QVERIFY(server.start([&](vserver::ServerConfig &c) {
            c.realtimeMaxSocketsPerAddress = perAddress;
            c.realtimeMaxSockets = inAll;
        }));
        const QByteArray target = "/realtime/v1/websocket?vsn=1.0.0&apikey=" + server.anonKey().toLatin1();
        // Five at once: the handshakes may all pass before any socket is counted, yet only two
        // stay open.
        std::vector<std::unique_ptr<QWebSocket>> sockets;
        for (int i = 0; i < 5; ++i) {
            sockets.push_back(std::make_unique<QWebSocket>());
            sockets.back()->open(RealtimeTestClient::url(server, server.anonKey()));
        }
        const auto open = [&] {
            return std::count_if(sockets.begin(), sockets.end(),
                                 [](const auto &s) { return s->state() == QAbstractSocket::ConnectedState; });
        };
        const auto gone = [&] {
            return std::count_if(sockets.begin(), sockets.end(), [](const auto &s) {
                return s->state() == QAbstractSocket::UnconnectedState;
            });
        };
        // Both counts are needed. Two open sockets alone could be a passing moment while the
        // others are still connecting; three unconnected ones show that every attempt has been
        // settled.
        QTRY_VERIFY(open() == 2 && gone() == 3);
        const HttpAnswer refused = rawGet(server.server().port(), target, {}, true);
        QCOMPARE(refused.status, 429);
        QCOMPARE(refused.body, QJsonObject({{"error", error}}));

        // Drops just one of the two open sockets, leaving the count one below the limit, so a
        // single new connection fits.
        for (auto &socket : sockets) {
            if (socket->state() == QAbstractSocket::ConnectedState) {
                socket->abort();
                break;
            }
        }
        // The server learns of the abort only after a while, so the first attempts may still get
        // 429. The expression is evaluated anew on every try, which makes each try a fresh
        // handshake.
        QTRY_COMPARE(rawGet(server.server().port(), target, {}, true).status, 101);
    }

    // One signed-in session's tokens hold channels on a bounded number of sockets; the join past
    // it is refused as the hosted service refuses a join over its user cap.
    void socketsPerSessionAreCapped()
    {
        TestServer server;
        QVERIFY(server.start([](vserver::ServerConfig &c) { c.realtimeMaxSocketsPerSession = 1; }));
        const QString token = RealtimeTestClient::userToken(server);
        const QJsonArray bindings{RealtimeTestClient::binding("*", "orders_velora")};
        RealtimeTestClient first;
        QVERIFY(first.open(server));
        QVERIFY(!first.joinSubscribed(kOrders, bindings, token).isEmpty());
        // More channels on the same socket are no more sockets.
        QVERIFY(!first.joinSubscribed(QStringLiteral("realtime:more"), bindings, token).isEmpty());

        RealtimeTestClient second;
        QVERIFY(second.open(server));
        // Opening the second socket is allowed; it is the join with the first session's token that
        // is refused. The cap counts sockets holding channels for a session, not connections as
        // such.
        second.join(kOrders, bindings, token);
        const QJsonObject refused = payloadOf(second.next());
        QCOMPARE(refused.value("status").toString(), QStringLiteral("error"));
        QCOMPARE(refused.value("response")["reason"].toString(),
                 QStringLiteral("ConnectionRateLimitReached: Too many connected users"));
        // Another session is not held back, and the first one's place comes free as it leaves.
        QVERIFY(!second.joinSubscribed(kOrders, bindings, RealtimeTestClient::userToken(server)).isEmpty());
        first.push(kOrders, QStringLiteral("phx_leave"));
        first.push(QStringLiteral("realtime:more"), QStringLiteral("phx_leave"));
        // Each leave yields a reply and a close, so two leaves give four frames. Reading them also
        // makes sure the server has dealt with both leaves before the session's token is tried on
        // the other socket.
        QCOMPARE(first.drain().size(), 4);
        QVERIFY(!second.joinSubscribed(QStringLiteral("realtime:third"), bindings, token).isEmpty());
    }

    // A join names at most 100 bindings: each is kept as long as its channel lives.
    void bindingsPerChannelAreCapped()
    {
        RealtimeTestClient client;
        QVERIFY(client.open(*m_server));
        QJsonArray bindings;
        // The filters run from id=eq.0 to id=eq.100, so all 101 bindings differ and the limit is
        // met even if equal ones were counted once.
        for (int i = 0; i < 101; ++i)
            bindings.append(
                RealtimeTestClient::binding("*", "orders_velora", QStringLiteral("id=eq.%1").arg(i)));
        client.join(kOrders, bindings, RealtimeTestClient::userToken(*m_server));
        const QJsonObject refused = payloadOf(client.next());
        QCOMPARE(refused.value("status").toString(), QStringLiteral("error"));
        QCOMPARE(refused.value("response")["reason"].toString(),
                 QStringLiteral("InvalidJoinPayload: at most 100 postgres_changes per channel"));
        // With one binding fewer, the same client joins the same topic, which places the limit
        // exactly between 100 and 101 and shows that the refusal left the socket working.
        bindings.removeLast();
        QCOMPARE(client.joinSubscribed(kOrders, bindings, RealtimeTestClient::userToken(*m_server)).size(),
                 100);
    }

    // A client must mask its frames (RFC 6455): an unmasked one closes the connection with 1002,
    // and what it carried is not acted on. The same join, masked, is answered.
    void unmaskedFrameClosesTheConnection_data()
    {
        QTest::addColumn<bool>("masked");
        QTest::newRow("masked") << true;
        QTest::newRow("unmasked") << false;
    }
    void unmaskedFrameClosesTheConnection()
    {
        QFETCH(bool, masked);
        RawWebSocket client;
        QVERIFY(client.open(*m_server));
        const QJsonObject join{
            {"topic", kOrders}, {"event", "phx_join"}, {"ref", "1"}, {"payload", QJsonObject()}};
        client.sendText(QJsonDocument(join).toJson(QJsonDocument::Compact), masked);
        QByteArray received;
        // The wait ends on whichever comes first, the disconnect or a reply. The check after it
        // decides whether that was the right outcome for the row.
        const bool closed = QTest::qWaitFor(
            [&] {
                received += client.socket().readAll();
                return client.socket().state() == QAbstractSocket::UnconnectedState ||
                       received.contains("phx_reply");
            },
            5000);
        QVERIFY(closed);
        // Bytes that arrived together with the disconnect may still sit in the socket's buffer, so
        // it is emptied once more before comparing.
        received += client.socket().readAll();
        QCOMPARE(received.contains("phx_reply"), masked);
        if (!masked) {
            // The close frame in full: 0x88 is FIN with opcode 8, 0x02 the payload length, and
            // 0x03ea is 1002, the protocol error code. Comparing everything received shows that
            // nothing was sent before it.
            QCOMPARE(received, QByteArray("\x88\x02\x03\xea", 4));
            QCOMPARE(client.socket().state(), QAbstractSocket::UnconnectedState);
        }
    }

    // A subscriber that stops reading is dropped once its unsent frames pass the bound, instead
    // of the server keeping every change for it.
    void subscriberThatDoesNotReadIsDropped()
    {
        m_server = std::make_unique<TestServer>();
        // One MiB is far below what the loop publishes, so the bound is passed even after the
        // kernel's buffers on both sides have taken their share.
        QVERIFY(m_server->start([](vserver::ServerConfig &c) { c.realtimeMaxUnsentBytes = 1024 * 1024; }));
        RawWebSocket reader;
        QVERIFY(reader.open(*m_server));
        // Unlike the join in the masking test, this one needs a binding and a token, for without a
        // subscription no changes would queue up for it.
        const QJsonObject join{
            {"topic", kOrders},
            {"event", "phx_join"},
            {"ref", "1"},
            {"payload",
             QJsonObject{{"config", QJsonObject{{"postgres_changes", QJsonArray{RealtimeTestClient::binding(
                                                                         "*", "orders_velora")}}}},
                         {"access_token", RealtimeTestClient::userToken(*m_server)}}}};
        reader.sendText(QJsonDocument(join).toJson(QJsonDocument::Compact));
        // The client takes in 4 KiB and no more; the rest waits in the kernel, then in the server.
        reader.socket().setReadBufferSize(4096);
        QCoreApplication::processEvents();
        vserver::RowChange big = orderInsert(QStringLiteral("big"));
        // Each change carries 64 KiB of text, so 400 of them come to 26,214,400 bytes before any
        // JSON around them is counted.
        big.record.insert(QStringLiteral("notes"), QString(64 * 1024, QLatin1Char('x')));
        constexpr int kChanges = 400; // 25 MiB of frames
        for (int i = 0; i < kChanges; ++i) {
            m_server->server().context().changes.publish(big);
            // Gives the event loop a turn after each change, so the connection can write, back up
            // and be dropped while publishing goes on. The remaining changes are published all the
            // same.
            QCoreApplication::processEvents();
        }
        // Zero lifts the limit again. The client must now read off what was already on its way, so
        // that it can reach the end of the stream and see the disconnect.
        reader.socket().setReadBufferSize(0);
        qint64 received = 0;
        QVERIFY(QTest::qWaitFor(
            [&] {
                received += reader.socket().readAll().size();
                return reader.socket().state() == QAbstractSocket::UnconnectedState;
            },
            10000));
        // A full delivery would be at least the text of all 400 changes, so a smaller total proves
        // that the server gave up part way. On failure the number of bytes is printed.
        QVERIFY2(received < kChanges * 64 * 1024, qPrintable(QString::number(received)));
    }
};

// The guiless main runs the tests on a QCoreApplication, so no display is needed. The moc include
// has to follow the class, because a Q_OBJECT class defined in a source file gets its meta-object
// code from there.
QTEST_GUILESS_MAIN(RealtimeProtocolTest)
#include "realtime_protocol_test.moc"
