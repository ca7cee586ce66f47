#include "backend/send_request.h"

#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <algorithm>
#include <cstring>

namespace {

// A request body that the network stack can read once only. Qt rewinds the body (reset())
// before it sends a request again on its own, and fails the reply with ContentReSendError when
// that is refused; a random-access device is handed to the stack as it is, without a copy that
// could be rewound instead.
class SingleUseBody final : public QIODevice {
public:
    explicit SingleUseBody(QByteArray bytes)
        : m_bytes(std::move(bytes))
    {
        open(QIODevice::ReadOnly);
    }

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_bytes.size(); }
    bool reset() override { return false; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 count = std::min(maxSize, qint64(m_bytes.size()) - pos());
        if (count <= 0)
            return 0;
        std::memcpy(data, m_bytes.constData() + pos(), size_t(count));
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    const QByteArray m_bytes;
};

bool changesSomething(const QByteArray &verb)
{
    return verb != "GET" && verb != "HEAD";
}

} // namespace

QNetworkReply *sendRequest(QNetworkAccessManager &network, QNetworkRequest request, const QByteArray &verb,
                           const QByteArray &body)
{
    if (!changesSomething(verb))
        return body.isEmpty() ? network.sendCustomRequest(request, verb)
                              : network.sendCustomRequest(request, verb, body);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    auto *device = new SingleUseBody(body);
    QNetworkReply *reply = network.sendCustomRequest(request, verb, device);
    device->setParent(reply);
    return reply;
}

QString transportErrorText(const QNetworkReply &reply)
{
    // The refused second attempt: the connection closed before the server replied.
    if (reply.error() == QNetworkReply::ContentReSendError)
        return QStringLiteral("Connection closed");
    return reply.errorString();
}
