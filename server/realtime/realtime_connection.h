#pragma once

#include "core/change_bus.h"
#include "realtime/channel_token.h"
#include "realtime/phoenix_message.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QTimer>
#include <QWebSocket>
#include <memory>
#include <unordered_map>
#include <variant>

namespace vserver {

struct ServerContext;
class RealtimeChannel;
class RealtimeQuota;

// One client's WebSocket: the Phoenix channels it joined and the changes it is sent.
class RealtimeConnection : public QObject {
    Q_OBJECT
public:
    // The quota counts this socket from here until it is destroyed.
    RealtimeConnection(std::unique_ptr<QWebSocket> socket, QString apiKey, PhoenixSerializer serializer,
                       ServerContext &ctx, RealtimeQuota &quota, QObject *parent = nullptr);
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
    using Token = std::shared_ptr<const ChannelToken>;

    void onTextMessage(const QString &text);
    void handleJoin(const PhoenixMessage &message);
    void handleLeave(RealtimeChannel *channel, const PhoenixMessage &message);
    void handleAccessToken(RealtimeChannel *channel, const PhoenixMessage &message);
    // Verifies a token and looks up the rights behind it: the token, or why it does not count
    // (a join's reason when join is set, else a shutdown's message).
    std::variant<Token, QString> admitToken(const QString &token, bool join);
    // The same token held by another channel of this socket, shared instead of kept twice.
    Token shareToken(Token token) const;
    void setToken(RealtimeChannel *channel, Token token);
    // Looks at the channel's token and the account behind it again: the channel goes on with
    // what they allow now, or is shut down.
    void recheck(RealtimeChannel *channel);
    // Looks again at every token that is due, then waits for the next one.
    void checkDueTokens();
    void scheduleTokenCheck();
    // Ends a channel the client still holds: a system error, then phx_close.
    void shutDown(RealtimeChannel *channel, const QString &message);
    void sendClose(RealtimeChannel *channel);
    void removeChannel(RealtimeChannel *channel);
    void sendSystem(RealtimeChannel *channel, const QString &extension, const QString &status,
                    const QString &message);
    void send(const PhoenixMessage &message);
    void sendText(const QString &frame);
    // The account session a token belongs to (for the quota); empty for the anon key.
    static QString sessionOf(const ChannelToken &token);
    void holdSession(const QString &session);
    void releaseSession(const QString &session);

    std::unique_ptr<QWebSocket> m_socket;
    QString m_apiKey;
    PhoenixSerializer m_serializer;
    ServerContext &m_ctx;
    RealtimeQuota &m_quota;
    QHostAddress m_address;
    std::unordered_map<QString, std::unique_ptr<RealtimeChannel>> m_channels;
    QHash<QString, int> m_sessionChannels; // channels of each account session on this socket
    QTimer m_idleTimer;
    QTimer m_tokenTimer;
    bool m_dropped = false;
};

} // namespace vserver
