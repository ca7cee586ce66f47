#pragma once

#include <QByteArray>
#include <QEvent>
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
    // From a head's first byte to its end: a client that sends its head a line at a time, each
    // before the idle time-out, would otherwise hold the connection for ever.
    int headSeconds = 10;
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
// limits, or whose head takes longer than its bound to arrive, is answered here and the
// connection closed. On a connection that turns into a
// WebSocket it goes on reading frame heads ahead of the WebSocket: a client frame without a mask
// closes the connection (RFC 6455, 5.1), which QWebSocket itself lets through.
class ConnectionGuard : public QObject {
    Q_OBJECT
public:
    ConnectionGuard(QTcpSocket *socket, const ConnectionLimits &limits);

protected:
    bool event(QEvent *event) override;

private:
    enum class Stage { Head, Body, ChunkSize, ChunkData, ChunkEnd, Trailer, WebSocket, Refused };

    void onReadyRead();
    // Consumes what it can of data from pos; false once the connection is refused or handed over.
    bool scan(const QByteArray &data, qsizetype &pos);
    bool headComplete();
    bool chunkSizeLine(const QByteArray &line);
    void refuse(int status);
    void drain();
    // WebSocket frames: the upgrade takes every reader off the socket; the guard comes back
    // before the WebSocket's own reader is attached, and so stays ahead of it.
    void watchFrames();
    void scanFrames(const QByteArray &data, qsizetype from);
    void framesRead();
    void refuseFrame();

    QTcpSocket *m_socket;
    ConnectionLimits m_limits;
    Stage m_stage = Stage::Head;
    QByteArray m_line; // the head, or the current chunk-size or trailer line, so far
    QByteArray m_path; // of the request being read, for the shape of a refusal
    qint64 m_remaining = 0;
    qint64 m_bodyBytes = 0;
    bool m_upgrade = false;
    QTimer m_idle;
    QTimer m_head;
    // WebSocket stage: the bytes at the front of the socket's buffer already scanned, the head
    // bytes of the frame being read, and the rest of its payload to skip.
    qint64 m_scanned = 0;
    QByteArray m_handshake;
    QByteArray m_frameHead;
    qint64 m_payloadLeft = 0;
    bool m_settlePending = false;
};

} // namespace vserver
