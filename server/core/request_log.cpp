/*
 * Logs HTTP requests by pairing those announced through requestStarted with the replies written to
 * the socket. writeData hands the bytes that went out to follow, a state machine that finds where
 * each reply's head, body and chunks end; headWritten then takes the oldest waiting request and
 * logs it. The pairing rests on order alone, so requests must be announced in the order they are
 * answered. Once the state is Done, nothing more on the connection is followed.
 */
#include "core/request_log.h"

#include <QDebug>
#include <cstring>

// The threshold is warning, so info lines stay off until a filter rule turns them on.
Q_LOGGING_CATEGORY(lcRequests, "velora.server.requests", QtWarningMsg)

namespace vserver {

namespace {

constexpr qsizetype kMaxLoggedTarget = 300;
constexpr qsizetype kMaxReplyLine = 64 * 1024;

// The value of a header in a reply's head, or empty.
QByteArray headerValue(const QList<QByteArray> &lines, const QByteArray &name)
{
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines.at(i);
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

} // namespace

RequestLogSocket::RequestLogSocket(QObject *parent)
    : QTcpSocket(parent)
{
}

RequestLogSocket::~RequestLogSocket()
{
    for (const Request &request : m_requests)
        log(request, QByteArrayLiteral("-"));
}

bool RequestLogSocket::enabled()
{
    return lcRequests().isInfoEnabled();
}

void RequestLogSocket::setEnabled(bool on)
{
    // The call replaces the filter rules set by an earlier call; it does not add to them.
    QLoggingCategory::setFilterRules(on ? QStringLiteral("velora.server.requests.info=true") : QString());
}

void RequestLogSocket::requestStarted(const QByteArray &method, const QByteArray &target)
{
    Request request{method.left(16), loggedTarget(target), {}};
    request.clock.start();
    m_requests.push_back(std::move(request));
}

QByteArray RequestLogSocket::loggedTarget(const QByteArray &target)
{
    const qsizetype question = target.indexOf('?');
    QByteArray logged = question < 0 ? target : target.left(question);
    if (question >= 0) {
        QList<QByteArray> names;
        // Only what stands before each '=' is kept: "/rest?select=id&status=eq.1" is logged as
        // "/rest?select&status".
        for (const QByteArray &item : target.mid(question + 1).split('&')) {
            if (!item.isEmpty())
                names.append(item.left(item.indexOf('=')));
        }
        logged += '?' + names.join('&');
    }
    // A log line stays one line of plain text, whatever the client sent.
    for (char &c : logged) {
        if (uchar(c) < 0x21 || uchar(c) > 0x7e)
            c = '?';
    }
    if (logged.size() > kMaxLoggedTarget)
        logged = logged.left(kMaxLoggedTarget) + "...";
    return logged.isEmpty() ? QByteArrayLiteral("-") : logged;
}

qint64 RequestLogSocket::writeData(const char *data, qint64 size)
{
    const qint64 written = QTcpSocket::writeData(data, size);
    // Only the bytes the base class took are followed. After a partial write the rest is offered
    // again, and counting it twice would lose the place in the reply.
    if (written > 0)
        follow(data, written);
    return written;
}

void RequestLogSocket::follow(const char *data, qint64 size)
{
    qint64 pos = 0;
    // A write may end anywhere in a reply, so the state, the unfinished line and the bytes left to
    // skip are kept in members between calls.
    while (pos < size && m_reply != Reply::Done) {
        switch (m_reply) {
        case Reply::Head:
        case Reply::ChunkSize:
        case Reply::Trailer: {
            const char *newline = static_cast<const char *>(memchr(data + pos, '\n', size_t(size - pos)));
            // One past the newline, or the end of the data when the line goes on in a later write.
            const qint64 end = newline ? newline - data + 1 : size;
            m_line.append(data + pos, end - pos);
            pos = end;
            // In the Head state m_line gathers the whole head, so there the bound applies to all
            // its lines together.
            if (m_line.size() > kMaxReplyLine) {
                m_reply = Reply::Done; // not a reply this socket can follow
                break;
            }
            if (!newline)
                break;
            if (m_reply == Reply::Head) {
                if (m_line.endsWith("\r\n\r\n") || m_line == "\r\n")
                    headWritten();
            } else if (m_reply == Reply::ChunkSize) {
                bool ok = false;
                // The size is hexadecimal and may carry extensions after a ';': "1a;x=y" gives 26,
                // so 28 bytes are skipped with the closing CRLF.
                const qint64 chunk = m_line.trimmed().split(';').value(0).toLongLong(&ok, 16);
                m_line.clear();
                if (!ok || chunk < 0) {
                    m_reply = Reply::Done;
                } else if (chunk == 0) {
                    m_reply = Reply::Trailer;
                } else {
                    m_reply = Reply::ChunkData;
                    m_remaining = chunk + 2; // the data and its CRLF
                }
            } else {
                // Trailer lines are dropped one by one; the blank line ends the reply, and the
                // next byte belongs to a new head.
                if (m_line.trimmed().isEmpty())
                    m_reply = Reply::Head;
                m_line.clear();
            }
            break;
        }
        case Reply::Body:
        case Reply::ChunkData: {
            const qint64 take = std::min(m_remaining, size - pos);
            pos += take;
            m_remaining -= take;
            if (m_remaining == 0)
                m_reply = m_reply == Reply::Body ? Reply::Head : Reply::ChunkSize;
            break;
        }
        case Reply::Done:
            break;
        }
    }
}

void RequestLogSocket::headWritten()
{
    // Splitting at the newline leaves a '\r' on the lines, which is why they are trimmed wherever
    // they are read.
    const QList<QByteArray> lines = m_line.trimmed().split('\n');
    m_line.clear();
    if (lines.value(0).trimmed().isEmpty())
        return;
    const QByteArray status = lines.value(0).trimmed().split(' ').value(1);
    // An interim reply (100 Continue) comes before the request's own.
    if (status.startsWith('1') && status != "101")
        return;
    Request request;
    // A reply with no request waiting is logged with dashes, and its clock, never started, makes
    // log print 0.0 ms.
    if (!m_requests.empty()) {
        request = std::move(m_requests.front());
        m_requests.pop_front();
    } else {
        request.method = QByteArrayLiteral("-");
        request.target = QByteArrayLiteral("-");
    }
    // Logged as the head goes out, so the time does not include the rest of the body.
    log(request, status);

    const QByteArray length = headerValue(lines, "content-length");
    if (status == "101") {
        m_reply = Reply::Done; // a WebSocket from here on
    } else if (request.method == "HEAD" || status == "204" || status == "304") {
        // These replies have no body, whatever their headers say. Skipping the Content-Length of a
        // HEAD reply would swallow the replies after it.
        m_reply = Reply::Head;
    } else if (headerValue(lines, "transfer-encoding").toLower().endsWith("chunked")) {
        // Tested before the length, because chunked framing takes precedence when both headers are
        // present.
        m_reply = Reply::ChunkSize;
    } else if (!length.isEmpty()) {
        bool ok = false;
        m_remaining = length.toLongLong(&ok);
        // A length of 0 goes straight back to Head, as there is no body to skip; one that cannot
        // be read, or is negative, ends the following.
        m_reply = !ok || m_remaining < 0 ? Reply::Done : m_remaining == 0 ? Reply::Head : Reply::Body;
    } else {
        m_reply = Reply::Done; // the body runs to the end of the connection
    }
}

void RequestLogSocket::log(const Request &request, const QByteArray &status)
{
    const double ms = request.clock.isValid() ? double(request.clock.nsecsElapsed()) / 1e6 : 0.0;
    qCInfo(lcRequests).noquote() << QString::fromLatin1(request.method + ' ' + request.target + ' ' + status)
                                 << QString::number(ms, 'f', 1) + QStringLiteral(" ms");
}

} // namespace vserver
