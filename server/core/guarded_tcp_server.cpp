#include "core/guarded_tcp_server.h"

#include "core/request_log.h"

#include <QCoreApplication>
#include <QEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <sys/socket.h>

namespace vserver {

namespace {

// A refused client is given this long to read the refusal while what it still sends is thrown away.
constexpr int kLingerMs = 2000;
constexpr qsizetype kMaxChunkLineBytes = 4096;

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 400:
        return QByteArrayLiteral("Bad Request");
    case 408:
        return QByteArrayLiteral("Request Timeout");
    case 413:
        return QByteArrayLiteral("Request Entity Too Large");
    case 431:
        return QByteArrayLiteral("Request Header Fields Too Large");
    default:
        return QByteArrayLiteral("Error");
    }
}

// The refusal in the shape the route's clients read: the bot server and the functions answer
// {"error": …}, the gateway in front of auth and rest {"message": …}.
QByteArray refusalBody(const QByteArray &path, int status)
{
    QJsonObject body;
    if (path.startsWith("/bot_velora")) {
        body.insert(QStringLiteral("error"), status == 413 ? QStringLiteral("Cuerpo demasiado grande")
                                                           : QString::fromLatin1(reasonPhrase(status)));
    } else if (path.startsWith("/functions/")) {
        body.insert(QStringLiteral("error"), QString::fromLatin1(reasonPhrase(status)));
    } else {
        body.insert(QStringLiteral("message"), QString::fromLatin1(reasonPhrase(status)));
    }
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

// A decimal length as a header gives it; -1 when it is no number, -2 when it is one too large.
qint64 parseLength(const QByteArray &text)
{
    if (text.isEmpty())
        return -1;
    qint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return -1;
        if (__builtin_mul_overflow(value, qint64(10), &value) ||
            __builtin_add_overflow(value, qint64(c - '0'), &value))
            return -2;
    }
    return value;
}

} // namespace

GuardedTcpServer::GuardedTcpServer(ConnectionLimits limits, QObject *parent)
    : QTcpServer(parent)
    , m_limits(limits)
{
}

void GuardedTcpServer::incomingConnection(qintptr descriptor)
{
    auto *socket = RequestLogSocket::enabled() ? new RequestLogSocket(this) : new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    // Made before the HTTP server takes the socket, so that the guard sees every byte first.
    new ConnectionGuard(socket, m_limits);
    addPendingConnection(socket);
}

ConnectionGuard::ConnectionGuard(QTcpSocket *socket, const ConnectionLimits &limits)
    : QObject(socket)
    , m_socket(socket)
    , m_limits(limits)
{
    connect(m_socket, &QTcpSocket::readyRead, this, &ConnectionGuard::onReadyRead);
    m_idle.setSingleShot(true);
    m_idle.setInterval(m_limits.idleSeconds * 1000);
    connect(&m_idle, &QTimer::timeout, this, [this] {
        if (m_stage == Stage::Refused)
            m_socket->abort();
        else
            m_socket->disconnectFromHost();
    });
    m_idle.start();
    m_head.setSingleShot(true);
    // A coarse timer may fire early: a head that comes in time must not be cut.
    m_head.setTimerType(Qt::PreciseTimer);
    m_head.setInterval(m_limits.headSeconds * 1000);
    connect(&m_head, &QTimer::timeout, this, [this] {
        // The path, for the shape of the refusal, when the request line has come.
        const qsizetype lineEnd = m_line.indexOf("\r\n");
        m_path = lineEnd < 0 ? QByteArray() : m_line.left(lineEnd).split(' ').value(1);
        if (const qsizetype query = m_path.indexOf('?'); query >= 0)
            m_path.truncate(query);
        refuse(408);
    });
}

void ConnectionGuard::onReadyRead()
{
    if (m_stage == Stage::WebSocket) {
        // What lies past the scanned front arrived since the last look; the WebSocket reads
        // after this, and how much it left is taken once it has (framesRead).
        const qint64 available = m_socket->bytesAvailable();
        const qint64 from = std::min(m_scanned, available);
        m_scanned = available;
        scanFrames(m_socket->peek(available), from);
        return;
    }
    m_idle.start();
    // The HTTP server reads everything that arrived at each of its turns, so what is left to
    // read now is exactly what arrived since this guard last looked.
    const QByteArray data = m_socket->peek(m_socket->bytesAvailable());
    qsizetype pos = 0;
    while (pos < data.size() && scan(data, pos)) {
    }
}

bool ConnectionGuard::scan(const QByteArray &data, qsizetype &pos)
{
    const qsizetype available = data.size() - pos;
    switch (m_stage) {
    case Stage::Head: {
        const qsizetype before = m_line.size();
        if (before == 0 && !m_head.isActive())
            m_head.start();
        const qsizetype taken = std::min(available, m_limits.maxHeadBytes + 4 - before);
        m_line.append(data.constData() + pos, taken);
        // Blank lines ahead of a request line are allowed; they are no part of its head.
        qsizetype skipped = 0;
        while (before == 0 && m_line.startsWith("\r\n")) {
            m_line.remove(0, 2);
            skipped += 2;
        }
        const qsizetype end = m_line.indexOf("\r\n\r\n", std::max<qsizetype>(0, before - 3));
        if (end < 0) {
            if (m_line.size() > m_limits.maxHeadBytes) {
                refuse(431);
                return false;
            }
            pos += taken;
            return true;
        }
        // What follows the head in this read belongs to its body or to the next request.
        const qsizetype headSize = end + 4;
        pos += skipped + headSize - before;
        m_line.truncate(headSize);
        return headComplete();
    }
    case Stage::Body: {
        const qint64 take = std::min<qint64>(m_remaining, available);
        pos += take;
        m_remaining -= take;
        if (m_remaining == 0)
            m_stage = Stage::Head;
        return true;
    }
    case Stage::ChunkData:
    case Stage::ChunkEnd: {
        const qint64 take = std::min<qint64>(m_remaining, available);
        pos += take;
        m_remaining -= take;
        if (m_remaining == 0) {
            if (m_stage == Stage::ChunkData) {
                m_stage = Stage::ChunkEnd;
                m_remaining = 2; // the CRLF after the data
            } else {
                m_stage = Stage::ChunkSize;
            }
        }
        return true;
    }
    case Stage::ChunkSize:
    case Stage::Trailer: {
        const qsizetype newline = data.indexOf('\n', pos);
        const qsizetype end = newline < 0 ? data.size() : newline + 1;
        m_line.append(data.constData() + pos, end - pos);
        pos = end;
        if (m_line.size() > kMaxChunkLineBytes) {
            refuse(m_stage == Stage::ChunkSize ? 400 : 431);
            return false;
        }
        if (newline < 0)
            return true;
        const QByteArray line = m_line.trimmed();
        m_line.clear();
        if (m_stage == Stage::Trailer) {
            if (line.isEmpty())
                m_stage = Stage::Head;
            return true;
        }
        return chunkSizeLine(line);
    }
    case Stage::WebSocket:
    case Stage::Refused:
        return false;
    }
    return false;
}

bool ConnectionGuard::headComplete()
{
    m_head.stop();
    m_handshake = m_line;
    const QList<QByteArray> lines = m_line.split('\n');
    m_line.clear();
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    m_path = requestLine.value(1);
    if (auto *logged = qobject_cast<RequestLogSocket *>(m_socket))
        logged->requestStarted(requestLine.value(0), m_path);
    if (const qsizetype query = m_path.indexOf('?'); query >= 0)
        m_path.truncate(query);

    qint64 length = -1;
    bool chunked = false;
    bool transferCoded = false;
    m_upgrade = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines.at(i);
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") {
            const qint64 declared = parseLength(value);
            if (declared == -2) {
                refuse(413);
                return false;
            }
            // Two different lengths leave the end of the body open to interpretation.
            if (declared < 0 || (length >= 0 && declared != length)) {
                refuse(400);
                return false;
            }
            length = declared;
        } else if (name == "transfer-encoding") {
            transferCoded = true;
            chunked = value.toLower().endsWith("chunked");
        } else if (name == "upgrade") {
            m_upgrade = value.toLower() == "websocket";
        }
    }
    if (transferCoded && (!chunked || length >= 0)) {
        refuse(400);
        return false;
    }
    if (length > m_limits.maxBodyBytes) {
        refuse(413);
        return false;
    }
    if (m_upgrade) {
        // A WebSocket handshake carries no body; past it, the frames are the WebSocket's to bound.
        if (chunked || length > 0) {
            refuse(400);
            return false;
        }
        m_stage = Stage::WebSocket;
        m_idle.stop();
        // Queued: it runs before the WebSocket server's own queued look at the handshake.
        QMetaObject::invokeMethod(this, &ConnectionGuard::watchFrames, Qt::QueuedConnection);
        return false;
    }
    m_bodyBytes = 0;
    if (chunked) {
        m_stage = Stage::ChunkSize;
    } else if (length > 0) {
        m_stage = Stage::Body;
        m_remaining = length;
    } else {
        m_stage = Stage::Head;
    }
    return true;
}

bool ConnectionGuard::chunkSizeLine(const QByteArray &line)
{
    const qsizetype extension = line.indexOf(';');
    const QByteArray digits = (extension < 0 ? line : line.left(extension)).trimmed();
    bool ok = digits.size() <= 15; // 15 hex digits stay far inside qint64
    const qint64 size = ok ? digits.toLongLong(&ok, 16) : 0;
    if (!ok || size < 0) {
        refuse(400);
        return false;
    }
    if (size == 0) {
        m_stage = Stage::Trailer;
        return true;
    }
    m_bodyBytes += size;
    if (m_bodyBytes > m_limits.maxBodyBytes) {
        refuse(413);
        return false;
    }
    m_stage = Stage::ChunkData;
    m_remaining = size;
    return true;
}

void ConnectionGuard::refuse(int status)
{
    m_stage = Stage::Refused;
    m_head.stop();
    // The HTTP server's reader lets go of the socket: nothing more of this request is buffered.
    disconnect(m_socket, &QTcpSocket::readyRead, nullptr, nullptr);
    connect(m_socket, &QTcpSocket::readyRead, this, &ConnectionGuard::drain);
    drain();

    const QByteArray body = refusalBody(m_path, status);
    QByteArray reply = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    reply += "Content-Type: application/json; charset=utf-8\r\n";
    reply += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    reply += "Connection: close\r\n\r\n";
    reply += body;
    // Half-close once the refusal is out: the client reads it to the end, while what it still
    // sends is read and dropped until the linger time ends. Closing at once could reset the
    // connection before the client has read the refusal.
    connect(m_socket, &QTcpSocket::bytesWritten, this, [this] {
        if (m_socket->bytesToWrite() == 0)
            ::shutdown(int(m_socket->socketDescriptor()), SHUT_WR);
    });
    m_socket->write(reply);
    m_idle.start(kLingerMs);
}

void ConnectionGuard::watchFrames()
{
    // A socket refused at the upgrade may be closed already.
    if (!m_socket->isOpen())
        return;
    connect(m_socket, &QTcpSocket::readyRead, this, &ConnectionGuard::onReadyRead, Qt::UniqueConnection);
    // The handshake is back in the buffer for the WebSocket server to read; frames follow it.
    const qint64 available = m_socket->bytesAvailable();
    const QByteArray data = m_socket->peek(available);
    m_scanned = available;
    scanFrames(data, data.startsWith(m_handshake) ? m_handshake.size() : 0);
}

void ConnectionGuard::scanFrames(const QByteArray &data, qsizetype from)
{
    qsizetype pos = from;
    while (pos < data.size() && m_stage == Stage::WebSocket) {
        if (m_payloadLeft > 0) {
            const qint64 take = std::min<qint64>(m_payloadLeft, data.size() - pos);
            pos += take;
            m_payloadLeft -= take;
            continue;
        }
        m_frameHead.append(data.at(pos++));
        if (m_frameHead.size() < 2)
            continue;
        const auto second = quint8(m_frameHead.at(1));
        if (!(second & 0x80)) {
            refuseFrame();
            return;
        }
        const int lengthBytes = (second & 0x7f) == 126 ? 2 : (second & 0x7f) == 127 ? 8 : 0;
        if (m_frameHead.size() < 2 + lengthBytes + 4)
            continue;
        qint64 length = second & 0x7f;
        if (lengthBytes > 0) {
            length = 0;
            for (int i = 0; i < lengthBytes; ++i)
                length = (length << 8) | quint8(m_frameHead.at(2 + i));
        }
        m_payloadLeft =
            length < 0 ? INT64_MAX : length; // a length with its top bit set is the WebSocket's to refuse
        m_frameHead.clear();
    }
    if (!m_settlePending && m_stage == Stage::WebSocket) {
        m_settlePending = true;
        // Low priority: after the WebSocket's reader, queued or not, has taken its share.
        QCoreApplication::postEvent(this, new QEvent(QEvent::User), Qt::LowEventPriority);
    }
}

bool ConnectionGuard::event(QEvent *event)
{
    if (event->type() != QEvent::User)
        return QObject::event(event);
    framesRead();
    return true;
}

void ConnectionGuard::framesRead()
{
    m_settlePending = false;
    // Whatever the reader left unread has been scanned already.
    m_scanned = m_socket->bytesAvailable();
}

void ConnectionGuard::refuseFrame()
{
    m_stage = Stage::Refused;
    // Nothing of this frame, or of what came with it, reaches the WebSocket.
    m_socket->skip(m_socket->bytesAvailable());
    disconnect(m_socket, &QTcpSocket::readyRead, nullptr, nullptr);
    connect(m_socket, &QTcpSocket::readyRead, this, &ConnectionGuard::drain);
    // Close frame 1002 (protocol error), unmasked as a server's frames are; then the connection ends.
    m_socket->write(QByteArray("\x88\x02\x03\xea", 4));
    m_socket->disconnectFromHost();
}

void ConnectionGuard::drain()
{
    if (m_socket->isTransactionStarted())
        m_socket->commitTransaction();
    m_socket->skip(m_socket->bytesAvailable());
}

} // namespace vserver
