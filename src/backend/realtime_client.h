#pragma once

#include "backend/realtime_channel.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <functional>

class QWebSocket;
class SupabaseClient;

// The change feed: one WebSocket to Realtime (Phoenix protocol, vsn 1.0.0) carrying every
// channel of the backend client.
//
// The socket is opened by the first subscribe and kept alive with heartbeats; a heartbeat left
// unanswered, or a dropped socket, leads to a reconnect after 1, 2, 5, 10, 10… seconds, and every
// channel is joined again with the current access token. The schedule starts over once a channel
// has joined again, not merely when the socket opens: a server that takes the socket but no
// channel is no recovery. A join the server refuses (or never answers) is tried again on the
// same schedule, per channel, and at once when the access token changes; a refreshed token is
// pushed to the joined channels. Events reach listeners on the UI thread.
class RealtimeClient : public QObject {
    Q_OBJECT
    Q_PROPERTY(ConnectionState connectionState READ connectionState NOTIFY connectionStateChanged)
public:
    enum class ConnectionState {
        Disconnected, // no channel wanted, or all removed
        Connecting,   // first connection under way
        Live,         // socket open
        Reconnecting, // socket lost; waiting or trying again
    };
    Q_ENUM(ConnectionState)

    struct Timing {
        int heartbeatMs = 25000;
        QList<int> reconnectMs{1000, 2000, 5000, 10000}; // the last one repeats
        int joinTimeoutMs = 10000;
        int leaveTimeoutMs = 2000;
        // How long after a rejoin to wait for "Subscribed to PostgreSQL" before telling the
        // listeners anyway.
        int subscribeGraceMs = 5000;
    };

    explicit RealtimeClient(SupabaseClient &client, QObject *parent = nullptr);
    ~RealtimeClient() override;

    // The one change feed of a backend client, made on first use and owned by it.
    static RealtimeClient &of(SupabaseClient &client);

    void setTiming(const Timing &timing);
    const Timing &timing() const { return m_timing; }

    // The channel of that name: the existing one, or a new one.
    RealtimeChannel *channel(const QString &name);
    QList<RealtimeChannel *> channels() const;

    // Leaves every channel (waiting briefly for the server's replies), then closes the socket
    // with code 1000 and stops reconnecting. Events of the removed channels are dropped.
    void removeAllChannels();
    // Leaves that one channel and deletes it; the socket closes when no channel is left.
    void removeChannel(RealtimeChannel *channel);
    // Drops the bindings that `owner` added to the channel (and those whose context has gone),
    // and removes the channel once none is left. Two sections may share a channel for a moment
    // (the next one subscribes before the previous one is destroyed): each releases only its own.
    void releaseChannel(RealtimeChannel *channel, const QObject *owner);

    ConnectionState connectionState() const { return m_state; }
    // Whether every channel that is wanted has been joined (true when none is).
    bool channelsJoined() const;
    // Why the server refused a wanted channel (the first one refused), or empty when none is.
    QString channelRefusal() const;

signals:
    void connectionStateChanged(RealtimeClient::ConnectionState state);
    // A channel was added or removed, or its state changed.
    void channelsChanged();
    // The socket will be opened again after this many milliseconds.
    void reconnectScheduled(int delayMs);

private:
    friend class RealtimeChannel;
    using ReplyHandler = std::function<void(const QJsonObject &payload)>;

    QUrl socketUrl() const;
    void setState(ConnectionState state);
    void ensureConnected();
    void openSocket();
    void onSocketConnected();
    void onSocketLost();
    void dropSocket(const QString &reason = {});
    void scheduleReconnect();
    void onHeartbeatDue();
    void onFrame(const QString &text);

    QString push(const QString &topic, const QString &event, const QJsonObject &payload,
                 const QString &joinRef = {}, ReplyHandler onReply = {});
    void join(RealtimeChannel *channel);
    void scheduleRejoin(RealtimeChannel *channel);
    void pushAccessToken(const QString &token);
    RealtimeChannel *channelForTopic(const QString &topic) const;
    int delayFor(int attempt) const;
    void removeChannels(const QList<RealtimeChannel *> &removed);
    void finishRemoval(int generation);

    SupabaseClient &m_client;
    Timing m_timing;
    ConnectionState m_state = ConnectionState::Disconnected;
    QList<RealtimeChannel *> m_channels;
    QPointer<QWebSocket> m_socket;
    bool m_socketOpen = false;
    bool m_everConnected = false;
    int m_reconnectAttempt = 0;
    QTimer m_reconnectTimer;
    QTimer m_heartbeatTimer;
    QString m_pendingHeartbeat;
    quint64 m_ref = 0;
    QHash<QString, ReplyHandler> m_pendingReplies;
    int m_removalGeneration = 0;
    int m_leavesOutstanding = 0;
};
