#pragma once

#include <QByteArray>
#include <QObject>
#include <QTcpServer>
#include <QTimer>

class QTcpSocket;

namespace vserver {

// What one connection may cost before the HTTP server reads it: the size of a request's head
// and body, and how long it may stay silent.
struct ConnectionLimits {
    qint64 maxBodyBytes = 8 * 1024 * 1024;
    qint64 maxHeadBytes = 64 * 1024;
    int idleSeconds = 60;
};

// The listening socket in front of QHttpServer. QHttpServer 6.4 buffers a whole request, body
// included, before any route sees it, so a body is refused here, by the length it declares (or,
// for a chunked body, once the chunks pass the limit), before it is buffered.
class GuardedTcpServer : public QTcpServer {
    Q_OBJECT
public:
    explicit GuardedTcpServer(ConnectionLimits limits, QObject *parent = nullptr);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    ConnectionLimits m_limits;
};

// Watches the bytes of one connection as they arrive, ahead of the HTTP server's own reader,
// following request boundaries (heads, declared lengths, chunked framing). A request over the
// limits is answered here and the connection closed; a connection that turns into a WebSocket is
// left to it.
class ConnectionGuard : public QObject {
    Q_OBJECT
public:
    ConnectionGuard(QTcpSocket *socket, const ConnectionLimits &limits);

private:
    enum class Stage { Head, Body, ChunkSize, ChunkData, ChunkEnd, Trailer, HandedOver, Refused };

    void onReadyRead();
    // Consumes what it can of data from pos; false once the connection is refused or handed over.
    bool scan(const QByteArray &data, qsizetype &pos);
    bool headComplete();
    bool chunkSizeLine(const QByteArray &line);
    void refuse(int status);
    void drain();

    QTcpSocket *m_socket;
    ConnectionLimits m_limits;
    Stage m_stage = Stage::Head;
    QByteArray m_line; // the head, or the current chunk-size or trailer line, so far
    QByteArray m_path; // of the request being read, for the shape of a refusal
    qint64 m_remaining = 0;
    qint64 m_bodyBytes = 0;
    bool m_upgrade = false;
    QTimer m_idle;
};

} // namespace vserver
