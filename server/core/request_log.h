#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTcpSocket>
#include <deque>

// One line per request: method, path (query names without their values), status and time.
// Off unless asked for: --log-requests, or QT_LOGGING_RULES="velora.server.requests.info=true".
Q_DECLARE_LOGGING_CATEGORY(lcRequests)

namespace vserver {

// The socket of one connection while requests are logged. The connection's guard tells it where
// each request begins; it follows the replies it writes, in order, and logs each request once its
// reply's status line is out. A request still without a reply when the connection ends is logged
// with the status "-".
class RequestLogSocket : public QTcpSocket {
    Q_OBJECT
public:
    explicit RequestLogSocket(QObject *parent = nullptr);
    ~RequestLogSocket() override;

    static bool enabled();
    static void setEnabled(bool on);

    void requestStarted(const QByteArray &method, const QByteArray &target);

    // The target as logged: its path, and of its query only the names ("?select&status"). Values
    // carry e-mail addresses, phone numbers and, on the WebSocket, the project key.
    static QByteArray loggedTarget(const QByteArray &target);

protected:
    qint64 writeData(const char *data, qint64 size) override;

private:
    struct Request {
        QByteArray method;
        QByteArray target;
        QElapsedTimer clock;
    };
    enum class Reply { Head, Body, ChunkSize, ChunkData, Trailer, Done };

    void follow(const char *data, qint64 size);
    void headWritten();
    void log(const Request &request, const QByteArray &status);

    std::deque<Request> m_requests;
    Reply m_reply = Reply::Head;
    QByteArray m_line;
    qint64 m_remaining = 0;
};

} // namespace vserver
