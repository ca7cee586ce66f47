/*
 * Runs an HTTP server and a WebSocket server on two local ports, both driven by the event loop of
 * the test. FakeHttpServer turns each HTTP request into a Request and passes it to
 * FakeServer::answer, which records it and then forwards it, asks the test's handler or falls back
 * to a 404. Socket frames go to onSocketText, which records them and answers heartbeats, joins and
 * leaves as the public flags tell it. listen() must succeed before httpUrl() or realtimeBaseUrl()
 * give usable addresses.
 */
#include "support/fake_server.h"

#include "support/request_barrier.h"

#include <QAbstractHttpServer>
#include <QDateTime>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>
#include <algorithm>

namespace {
// Requests to this path are answered at once and are neither recorded, forwarded nor shown to the
// handler, so a test's counts stay unaffected.
constexpr char barrierPath[] = "/__barrier";
}

// Thin adapter that overrides the request hook, so requests reach the owner without any routing.
// It holds a reference, so the owner must outlive it.
class FakeHttpServer : public QAbstractHttpServer {
public:
    explicit FakeHttpServer(FakeServer &owner)
        : m_owner(owner)
    {
    }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        FakeServer::Request r;
        // valueToKey gives a name such as "Get", or null for a value outside the enum;
        // upper-casing makes it the "GET" that forward() can send on.
        const char *method =
            QMetaEnum::fromType<QHttpServerRequest::Method>().valueToKey(static_cast<int>(request.method()));
        r.method = QByteArray(method ? method : "Unknown").toUpper();
        r.path = request.url().path();
        r.rawQuery = request.url().query(QUrl::FullyEncoded).toLatin1();
        r.headers = request.headers();
        r.body = request.body();
        // The responder can only be moved, while the reply callbacks must be copyable and may run
        // later, so it is put in a shared pointer.
        m_owner.answer(r, std::make_shared<QHttpServerResponder>(makeResponder(request, socket)), socket);
        return true;
    }

    // handleRequest accepts each request, so there is nothing left to do here; the base class
    // requires the override.
    void missingHandler(const QHttpServerRequest &, QTcpSocket *) override {}

private:
    FakeServer &m_owner;
};

// Header names are matched without regard to case and the first match is returned; an absent
// header gives an empty array.
QByteArray FakeServer::Request::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

FakeServer::FakeServer(QObject *parent)
    : QObject(parent)
    , m_http(std::make_unique<FakeHttpServer>(*this))
    , m_sockets(QStringLiteral("fake"), QWebSocketServer::NonSecureMode)
{
    connect(&m_sockets, &QWebSocketServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections, so the queue is emptied.
        while (QWebSocket *socket = m_sockets.nextPendingConnection()) {
            socket->setParent(this);
            ++m_connectionCount;
            m_lastSocketUrl = socket->requestUrl();
            // Entries are not removed when a socket ends. They become null once it is deleted,
            // which is why the loops over m_clients test each one first.
            m_clients.append(socket);
            connect(socket, &QWebSocket::textMessageReceived, this,
                    [this, socket](const QString &text) { onSocketText(socket, text); });
            connect(socket, &QWebSocket::disconnected, this, [this, socket] {
                // The close code and reason must be copied now, since the socket is deleted on a
                // later pass of the event loop.
                m_lastCloseCode = int(socket->closeCode());
                m_lastCloseReason = socket->closeReason();
                socket->deleteLater();
            });
        }
    });
}

FakeServer::~FakeServer()
{
    // The sockets are children; their handlers must not run on members already destroyed.
    for (const auto &client : std::as_const(m_clients)) {
        if (client) {
            client->disconnect(this);
            delete client.data();
        }
    }
}

// Port 0 lets the system choose free ports, so several tests can run side by side. The socket port
// is kept for restartSocketListener().
bool FakeServer::listen()
{
    m_httpPort = m_http->listen(QHostAddress::LocalHost, 0);
    if (m_httpPort == 0 || !m_sockets.listen(QHostAddress::LocalHost, 0))
        return false;
    m_socketPort = m_sockets.serverPort();
    return true;
}

// Refuses new connections only; sockets already accepted stay open until abortSockets() or their
// peer ends them.
void FakeServer::stopSocketListener()
{
    m_sockets.close();
}

// Takes the earlier port again, so a client that retries its old address finds the server; false
// if the port can't be bound.
bool FakeServer::restartSocketListener()
{
    return m_sockets.listen(QHostAddress::LocalHost, m_socketPort);
}

bool FakeServer::waitForHeldReplies(int timeoutMs)
{
    // qWaitFor runs the event loop, without which the timers of the delayed replies would not
    // fire.
    const bool written = QTest::qWaitFor([this] { return m_heldReplies == 0; }, timeoutMs);
    QCoreApplication::processEvents();
    return written;
}

// network must be the manager the client under test uses, as the barrier is about the requests
// sent through it.
bool FakeServer::barrier(QNetworkAccessManager *network, int timeoutMs)
{
    QUrl url = httpUrl();
    url.setPath(QLatin1String(barrierPath));
    return requestBarrier(network, url, timeoutMs);
}

QUrl FakeServer::httpUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_httpPort));
}

QUrl FakeServer::realtimeBaseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_socketPort));
}

// The order of the checks matters: the barrier is sorted out first, then the request is recorded,
// and a valid forward target takes precedence over the handler.
void FakeServer::answer(const Request &request, std::shared_ptr<QHttpServerResponder> responder,
                        QTcpSocket *socket)
{
    // A late reply must not be written to a connection the client has dropped meanwhile.
    QPointer<QTcpSocket> connection(socket);
    const bool barrier = request.path == QLatin1String(barrierPath);
    if (!barrier)
        m_requests.append(request);
    if (m_forwardTarget.isValid() && !barrier) {
        forward(request, responder, socket);
        return;
    }
    Reply reply;
    if (barrier)
        reply = {200, "{}", {}, 0};
    else if (m_handler)
        reply = m_handler(request);
    else
        reply = {404, R"({"message":"no handler"})", {}, 0};

    // Captures by value because it may run after answer() has returned.
    auto send = [responder, reply, connection] {
        if (!connection || connection->state() != QAbstractSocket::ConnectedState)
            return;
        // Simulates a server that hangs up: the connection is closed without a status line.
        if (reply.closeUnanswered) {
            connection->close();
            return;
        }
        responder->writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(reply.status));
        bool typed = false;
        for (const auto &[key, value] : reply.headers) {
            // A handler's own Content-Type is respected in whatever case it is written; JSON is
            // assumed only if there is none.
            typed = typed || key.compare("Content-Type", Qt::CaseInsensitive) == 0;
            responder->writeHeader(key, value);
        }
        if (!typed)
            responder->writeHeader("Content-Type", "application/json");
        responder->writeHeader("Content-Length", QByteArray::number(reply.body.size()));
        responder->writeBody(reply.body);
    };
    if (reply.delayMs > 0) {
        // Counts replies still waiting for their timer. The count drops even if the client has
        // gone and nothing is written, so waitForHeldReplies() can still finish.
        ++m_heldReplies;
        QTimer::singleShot(reply.delayMs, this, [this, send] {
            send();
            --m_heldReplies;
        });
    } else
        send();
}

// Repeats the request against m_forwardTarget, keeping only the target's scheme, host and port,
// and passes back status, body and content type; other response headers are not copied.
void FakeServer::forward(const Request &request, std::shared_ptr<QHttpServerResponder> responder,
                         QTcpSocket *socket)
{
    QPointer<QTcpSocket> connection(socket);
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    QUrl url = m_forwardTarget;
    url.setPath(request.path);
    // The query was stored percent-encoded and is set in strict mode, so it isn't decoded and
    // encoded again on the way.
    url.setQuery(QString::fromLatin1(request.rawQuery), QUrl::StrictMode);
    QNetworkRequest outgoing(url);
    for (const auto &[key, value] : request.headers) {
        const QByteArray name = key.toLower();
        // These three describe the connection from the client to this server; the network manager
        // sets its own for the new one.
        if (name != "host" && name != "content-length" && name != "connection")
            outgoing.setRawHeader(key, value);
    }
    QNetworkReply *reply = request.body.isEmpty()
                               ? m_network->sendCustomRequest(outgoing, request.method)
                               : m_network->sendCustomRequest(outgoing, request.method, request.body);
    connect(reply, &QNetworkReply::finished, this, [reply, responder, connection] {
        reply->deleteLater();
        if (!connection || connection->state() != QAbstractSocket::ConnectedState)
            return;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray body = reply->readAll();
        // The status is 0 when the target gave no HTTP response at all, for instance when it can't
        // be reached; the client then sees 502.
        responder->writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(status ? status : 502));
        const QByteArray type = reply->rawHeader("Content-Type");
        responder->writeHeader("Content-Type", type.isEmpty() ? QByteArray("application/json") : type);
        responder->writeHeader("Content-Length", QByteArray::number(body.size()));
        responder->writeBody(body);
    });
}

// The expiry is given both as a duration and as an absolute time, counted from the moment of this
// call and not from when the reply is sent.
QByteArray FakeServer::sessionReply(const QString &accessToken, const QString &refreshToken)
{
    const QJsonObject user{{"id", "6f1c2d3e-1111-4a4a-9b9b-0123456789ab"},
                           {"email", "admin@example.com"},
                           {"user_metadata", QJsonObject{{"full_name", "Ops"}}}};
    const QJsonObject reply{{"access_token", accessToken},
                            {"token_type", "bearer"},
                            {"expires_in", 3600},
                            {"expires_at", double(QDateTime::currentSecsSinceEpoch() + 3600)},
                            {"refresh_token", refreshToken},
                            {"user", user}};
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

FakeServer::Reply FakeServer::rowsReply(const QByteArray &rows, int delayMs)
{
    const qsizetype count = QJsonDocument::fromJson(rows).array().size();
    const QByteArray range =
        count == 0 ? QByteArray("*/0") : QStringLiteral("0-%1/%2").arg(count - 1).arg(count).toUtf8();
    return {200, rows, {{"Content-Range", range}, {"Content-Type", "application/json"}}, delayMs};
}

// Splits each id parameter at its first dot: id=gt.a.b becomes ("gt", "a.b"), so dots within the
// key survive. The parameter may occur more than once.
QList<QPair<QString, QString>> FakeServer::keyConditions(const Request &request)
{
    QList<QPair<QString, QString>> conditions;
    const QUrlQuery query(QString::fromUtf8(request.rawQuery));
    for (const QString &value : query.allQueryItemValues(QStringLiteral("id"), QUrl::FullyDecoded))
        conditions.append({value.section(QLatin1Char('.'), 0, 0), value.section(QLatin1Char('.'), 1)});
    return conditions;
}

// Applies the request's id bounds to the rows: id=gte.b and id=lt.d over a, b, c and d keep b and
// c, with the range "0-1/2". Keys are compared as strings, so "10" sorts before "9".
FakeServer::Reply FakeServer::rowsReply(const Request &request, const QByteArray &rows, int delayMs)
{
    const QList<QPair<QString, QString>> conditions = keyConditions(request);
    const auto meets = [&](const QString &key) {
        return std::all_of(conditions.cbegin(), conditions.cend(),
                           [&](const QPair<QString, QString> &condition) {
                               const auto &[op, bound] = condition;
                               if (op == QLatin1String("lt"))
                                   return key < bound;
                               if (op == QLatin1String("gte"))
                                   return key >= bound;
                               // An operator other than lt, gte and gt doesn't restrict the rows.
                               return op != QLatin1String("gt") || key > bound;
                           });
    };
    QJsonArray kept;
    for (const QJsonValue &row : QJsonDocument::fromJson(rows).array()) {
        if (meets(row[QStringLiteral("id")].toString()))
            kept.append(row);
    }
    return rowsReply(QJsonDocument(kept).toJson(QJsonDocument::Compact), delayMs);
}

// Hashes the four fields with a fixed seed, so a test can work out the id that a join was given by
// passing the same binding. Absent fields count as empty; the mask keeps the result within 31 bits
// and non-negative.
qint64 FakeServer::bindingId(const QJsonObject &binding)
{
    const QString key = binding.value(QLatin1String("event")).toString() + QLatin1Char('|') +
                        binding.value(QLatin1String("schema")).toString() + QLatin1Char('|') +
                        binding.value(QLatin1String("table")).toString() + QLatin1Char('|') +
                        binding.value(QLatin1String("filter")).toString();
    return static_cast<qint64>(qHash(key, 7) & 0x7fffffff);
}

QList<QJsonObject> FakeServer::framesWithEvent(const QString &event) const
{
    QList<QJsonObject> found;
    for (const QJsonObject &frame : m_frames) {
        if (frame.value(QLatin1String("event")).toString() == event)
            found.append(frame);
    }
    return found;
}

// A socket that is closing, or already disconnected but not yet deleted, isn't counted.
int FakeServer::openSockets() const
{
    int open = 0;
    for (const auto &client : m_clients) {
        if (client && client->state() == QAbstractSocket::ConnectedState)
            ++open;
    }
    return open;
}

void FakeServer::sendToSockets(const QByteArray &text)
{
    for (const auto &client : m_clients) {
        if (client)
            client->sendTextMessage(QString::fromUtf8(text));
    }
}

void FakeServer::sendToSockets(const QJsonObject &frame)
{
    sendToSockets(QJsonDocument(frame).toJson(QJsonDocument::Compact));
}

// Drops the connections without a closing handshake, as a network failure would. The disconnected
// handler leaves m_clients alone, so the loop stays valid.
void FakeServer::abortSockets()
{
    for (const auto &client : m_clients) {
        if (client)
            client->abort();
    }
}

void FakeServer::onSocketText(QWebSocket *socket, const QString &text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    // Text that isn't a JSON object is kept under "raw"; it has no event, so none of the branches
    // below answers it.
    const QJsonObject frame = document.isObject() ? document.object() : QJsonObject{{"raw", text}};
    m_frames.append(frame);
    // Emitted before any reply, so a directly connected slot can still change the flags that
    // decide the answer.
    emit frameReceived(frame);

    const QString event = frame.value(QLatin1String("event")).toString();
    // Echoes topic and ref, by which the client matches the reply to its request.
    auto reply = [&](const QJsonObject &response, const char *status = "ok") {
        const QJsonObject out{{"topic", frame.value(QLatin1String("topic"))},
                              {"event", "phx_reply"},
                              {"ref", frame.value(QLatin1String("ref"))},
                              {"payload", QJsonObject{{"status", status}, {"response", response}}}};
        socket->sendTextMessage(QString::fromUtf8(QJsonDocument(out).toJson(QJsonDocument::Compact)));
    };
    if (event == QLatin1String("heartbeat") && answerHeartbeats) {
        reply({});
    } else if (event == QLatin1String("phx_join") && dropSocketAtJoin) {
        socket->abort();
    } else if (event == QLatin1String("phx_join") && !refuseJoins.isEmpty()) {
        reply({{"reason", refuseJoins}}, "error");
    } else if (event == QLatin1String("phx_join") && answerJoins) {
        QJsonArray bindings;
        const QJsonArray asked = frame.value(QLatin1String("payload"))
                                     .toObject()
                                     .value(QLatin1String("config"))
                                     .toObject()
                                     .value(QLatin1String("postgres_changes"))
                                     .toArray();
        for (const QJsonValue &value : asked) {
            QJsonObject binding = value.toObject();
            // The client gets back the bindings it asked for, in the same order, each with the id
            // that later change messages can refer to.
            binding.insert(QStringLiteral("id"), bindingId(binding));
            bindings.append(binding);
        }
        reply({{"postgres_changes", bindings}});
        const QString topic = frame.value(QLatin1String("topic")).toString();
        // Follows the join reply as a separate message saying that the database subscription is
        // ready. mid(9) cuts the prefix off the topic: "realtime:items" gives the channel "items".
        const QJsonObject system{{"topic", topic},
                                 {"event", "system"},
                                 {"ref", QJsonValue::Null},
                                 {"payload", QJsonObject{{"extension", "postgres_changes"},
                                                         {"status", "ok"},
                                                         {"message", "Subscribed to PostgreSQL"},
                                                         {"channel", topic.mid(9)}}}};
        socket->sendTextMessage(QString::fromUtf8(QJsonDocument(system).toJson(QJsonDocument::Compact)));
    } else if (event == QLatin1String("phx_leave") && answerLeaves) {
        reply({});
    }
}
