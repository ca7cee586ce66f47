#pragma once

#include "core/change_bus.h"
#include "realtime/channel_token.h"
#include "realtime/phoenix_message.h"

#include <QHash>
#include <QObject>
#include <QTimer>
#include <QWebSocket>
#include <memory>

namespace vserver {

struct ServerContext;
class RealtimeChannel;

// One client's WebSocket: the Phoenix channels it joined and the changes it is sent.
class RealtimeConnection : public QObject {
    Q_OBJECT
public:
    RealtimeConnection(std::unique_ptr<QWebSocket> socket, QString apiKey, PhoenixSerializer serializer,
                       ServerContext &ctx, QObject *parent = nullptr);
    ~RealtimeConnection() override;

    // Frames of one change, by serializer, topic and binding ids, shared by every connection it
    // goes to.
    using FrameCache = QHash<QByteArray, QString>;

    // Sends the change to every channel with a matching binding. dataJson is the change's
    // "data" object, encoded once for all connections.
    void deliver(const RowChange &change, const QByteArray &dataJson, FrameCache &frames);

    // The account's rights changed (signed out, switched off, deleted, given another role): its
    // channels look at them again, and those whose session is gone are shut down.
    void recheckAccount(const QString &userId);

signals:
    void closed();

private:
    void onTextMessage(const QString &text);
    void handleJoin(const PhoenixMessage &message);
    void handleLeave(RealtimeChannel *channel, const PhoenixMessage &message);
    void handleAccessToken(RealtimeChannel *channel, const PhoenixMessage &message);
    void checkToken(RealtimeChannel *channel);
    // Looks up the rights behind a verified token; returns why it no longer counts, if so.
    std::optional<QString> grantAccess(ChannelToken &token);
    // Ends a channel the client still holds: a system error, then phx_close.
    void shutDown(RealtimeChannel *channel, const QString &message);
    void sendClose(RealtimeChannel *channel);
    void removeChannel(RealtimeChannel *channel);
    void sendSystem(RealtimeChannel *channel, const QString &extension, const QString &status,
                    const QString &message);
    void send(const PhoenixMessage &message);
    void sendText(const QString &frame);

    std::unique_ptr<QWebSocket> m_socket;
    QString m_apiKey;
    PhoenixSerializer m_serializer;
    ServerContext &m_ctx;
    QHash<QString, RealtimeChannel *> m_channels;
    QTimer m_idleTimer;
    bool m_dropped = false;
};

} // namespace vserver
