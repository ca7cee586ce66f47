#pragma once

// A small scriptable server for faults that a well-behaved backend never shows: replies of any
// status and body, late replies, and a Phoenix socket that can stop answering heartbeats or send
// frames that are not JSON. HTTP and WebSocket listen on two loopback ports.

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>
#include <functional>
#include <memory>

class FakeHttpServer;

class FakeServer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QString path;
        QByteArray rawQuery; // as it arrived, percent-encoded
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        QByteArray header(const QByteArray &name) const;
    };

    struct Reply {
        int status = 200;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        int delayMs = 0;
        // The connection is closed instead, without a word of reply.
        bool closeUnanswered = false;
    };

    using Handler = std::function<Reply(const Request &)>;

    explicit FakeServer(QObject *parent = nullptr);
    ~FakeServer() override;

    bool listen();

    // Base URL of the HTTP side, and a base URL whose /realtime/v1/websocket reaches the socket side.
    QUrl httpUrl() const;
    QUrl realtimeBaseUrl() const;

    // Every HTTP request is answered by the handler (a 404 when none is set).
    void setHandler(Handler handler) { m_handler = std::move(handler); }
    // Instead of a handler: every HTTP request is passed on to the server at `target` (same
    // method, path, query, headers and body) and its reply relayed, so that a test sees exactly
    // what a real server received.
    void forwardTo(const QUrl &target) { m_forwardTarget = target; }
    const QList<Request> &requests() const { return m_requests; }
    // Replies held back by their delayMs and not written yet.
    int heldReplies() const { return m_heldReplies; }
    // Until every held reply has been written (or dropped with its connection) and the event
    // loop has turned, so that a client still listening has taken it in: a test that checks that
    // a late reply changed nothing waits for this instead of sleeping.
    bool waitForHeldReplies(int timeoutMs = 10000);
    // A request sent through `network` after whatever the client has sent so far, answered
    // without being recorded: once it is back, a request the client made before it has reached
    // this server too, so a test can check that nothing more was sent.
    bool barrier(class QNetworkAccessManager *network, int timeoutMs = 10000);

    // Socket behaviour: joins and leaves are answered "ok" (echoing the bindings with ids) and
    // heartbeats are answered, unless switched off.
    bool answerHeartbeats = true;
    bool answerJoins = true;
    bool answerLeaves = true;
    // While set, every join is refused with this reason.
    QString refuseJoins;
    // While set, the socket that sends a join is dropped instead.
    bool dropSocketAtJoin = false;

    // Frames received from clients (JSON ones parsed; others kept as {"raw": text}).
    const QList<QJsonObject> &frames() const { return m_frames; }
    QList<QJsonObject> framesWithEvent(const QString &event) const;
    int socketConnections() const { return m_connectionCount; }
    int openSockets() const;
    // The request URL of the last socket that connected.
    QUrl lastSocketUrl() const { return m_lastSocketUrl; }

    // A GoTrue token reply (also the saved form of a session) for the given access token,
    // valid for an hour.
    static QByteArray sessionReply(const QString &accessToken,
                                   const QString &refreshToken = QStringLiteral("r1"));

    // A table's rows (a JSON list) as PostgREST answers them, with their Content-Range.
    static Reply rowsReply(const QByteArray &rows, int delayMs = 0);
    // The same for the rows whose "id" meets the request's key conditions (id=lt., gte., gt.;
    // another operator keeps every row), for a read split into key ranges or continuing after a key.
    static Reply rowsReply(const Request &request, const QByteArray &rows, int delayMs = 0);
    // A request's conditions on "id", as operator and key: ("lt", "4000…").
    static QList<QPair<QString, QString>> keyConditions(const Request &request);

    // The id the join reply gives a postgres_changes binding, for events aimed at it.
    static qint64 bindingId(const QJsonObject &binding);

    void sendToSockets(const QByteArray &text);
    void sendToSockets(const QJsonObject &frame);
    // Drops every socket without a close handshake, as a crashed server would.
    void abortSockets();
    // Stops taking socket connections (attempts are refused), and takes them again on the same port.
    void stopSocketListener();
    bool restartSocketListener();
    // The close code and reason of the last socket that went away.
    int lastCloseCode() const { return m_lastCloseCode; }
    QString lastCloseReason() const { return m_lastCloseReason; }

signals:
    void frameReceived(const QJsonObject &frame);

private:
    friend class FakeHttpServer;
    void answer(const Request &request, std::shared_ptr<class QHttpServerResponder> responder,
                class QTcpSocket *socket);
    void onSocketText(QWebSocket *socket, const QString &text);
    void forward(const Request &request, std::shared_ptr<class QHttpServerResponder> responder,
                 class QTcpSocket *socket);

    std::unique_ptr<FakeHttpServer> m_http;
    quint16 m_httpPort = 0;
    QWebSocketServer m_sockets;
    QList<QPointer<QWebSocket>> m_clients;
    Handler m_handler;
    QUrl m_forwardTarget;
    class QNetworkAccessManager *m_network = nullptr;
    QList<Request> m_requests;
    int m_heldReplies = 0;
    QList<QJsonObject> m_frames;
    int m_connectionCount = 0;
    int m_lastCloseCode = -1;
    QString m_lastCloseReason;
    quint16 m_socketPort = 0;
    QUrl m_lastSocketUrl;
};
