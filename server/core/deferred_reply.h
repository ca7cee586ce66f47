#pragma once

#include <QHttpServerResponder>
#include <QHttpServerResponse>
#include <QMetaObject>
#include <QPointer>
#include <atomic>
#include <memory>

class QTcpSocket;

namespace vserver {

// The reply to a request, written after its route handler has returned. QHttpServer 6.4 keeps
// each connection's request beside its socket and deletes both once the client has gone, and its
// own QFuture replies then write through the freed socket; this one is written only while the
// socket is there and connected, and is dropped otherwise. The client's leaving sets `gone`, so
// that work still done on its behalf can stop.
class DeferredReply {
public:
    explicit DeferredReply(QHttpServerResponder &&responder);
    ~DeferredReply();
    DeferredReply(const DeferredReply &) = delete;
    DeferredReply &operator=(const DeferredReply &) = delete;

    const std::shared_ptr<std::atomic_bool> &gone() const { return m_gone; }
    void send(QHttpServerResponse &&response);

    // Replies made and not yet gone: requests still being answered, which a shutdown waits for.
    static int outstanding() { return s_outstanding.load(); }

private:
    QHttpServerResponder m_responder;
    QPointer<QTcpSocket> m_socket;
    std::shared_ptr<std::atomic_bool> m_gone = std::make_shared<std::atomic_bool>(false);
    QMetaObject::Connection m_watch;
    bool m_sent = false;
    static inline std::atomic_int s_outstanding = 0;
};

} // namespace vserver
