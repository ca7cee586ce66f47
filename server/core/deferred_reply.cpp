/*
 * Keeps a request's responder until send writes the answer, at most once, and shares a flag that
 * the socket's disconnect sets.
 */
#include "core/deferred_reply.h"

#include <QTcpSocket>

namespace vserver {

DeferredReply::DeferredReply(QHttpServerResponder &&responder)
    : m_responder(std::move(responder))
    , m_socket(m_responder.socket())
{
    ++s_outstanding;
    // A socket already disconnected will not signal it again, so the flag is set here.
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState) {
        m_gone->store(true);
        return;
    }
    m_watch = QObject::connect(m_socket, &QAbstractSocket::disconnected, m_socket,
                               [gone = m_gone] { gone->store(true); });
}

DeferredReply::~DeferredReply()
{
    --s_outstanding;
    QObject::disconnect(m_watch);
}

void DeferredReply::send(QHttpServerResponse &&response)
{
    if (m_sent || !m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    m_sent = true;
    // Once answered, a closing connection no longer sets the flag.
    QObject::disconnect(m_watch);
    response.write(std::move(m_responder));
}

} // namespace vserver
