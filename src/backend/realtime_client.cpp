/*
 * Runs the change feed over one WebSocket that carries Phoenix messages for all channels.
 * channel() finds or makes a channel, its subscribe() opens the socket through ensureConnected(),
 * and onSocketConnected() joins the wanted channels. onFrame() then sorts what arrives into
 * replies, looked up by ref in m_pendingReplies, and events, passed to the channel of that topic.
 * A lost socket goes through dropSocket(), which closes the channels and settles open replies, and
 * then scheduleReconnect(); a channel refused or closed on a working socket is retried by
 * scheduleRejoin().
 */
#include "backend/realtime_client.h"

#include "backend/supabase_client.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>
#include <QWebSocket>
#include <algorithm>

namespace {

// Heartbeats travel on this topic, which belongs to the connection and to no channel.
const QString phoenixTopic = QStringLiteral("phoenix");

QJsonObject joinConfig(const QList<PostgresChangesFilter> &filters)
{
    // The order matters: the join reply lists the server's ids in the same order, and join()
    // assigns them to the bindings by position.
    QJsonArray changes;
    for (const PostgresChangesFilter &f : filters) {
        QJsonObject binding{{"event", f.event}, {"schema", f.schema}, {"table", f.table}};
        if (!f.filter.isEmpty())
            binding.insert(QStringLiteral("filter"), f.filter);
        changes.append(binding);
    }
    return {{"broadcast", QJsonObject{{"ack", false}, {"self", false}}},
            {"presence", QJsonObject{{"key", ""}, {"enabled", false}}},
            {"postgres_changes", changes},
            {"private", false}};
}

} // namespace

RealtimeClient::RealtimeClient(SupabaseClient &client, QObject *parent)
    : QObject(parent)
    , m_client(client)
{
    m_reconnectTimer.setSingleShot(true);
    connect(&m_reconnectTimer, &QTimer::timeout, this, &RealtimeClient::openSocket);
    connect(&m_heartbeatTimer, &QTimer::timeout, this, &RealtimeClient::onHeartbeatDue);
    connect(&client, &SupabaseClient::accessTokenChanged, this, &RealtimeClient::pushAccessToken);
}

RealtimeClient::~RealtimeClient()
{
    if (m_socket) {
        // Disconnected first, so that signals raised by the abort do not call into an object being
        // destroyed.
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

RealtimeClient &RealtimeClient::of(SupabaseClient &client)
{
    // The client is found again as a direct child of the SupabaseClient, so each has one feed,
    // which is deleted with its parent.
    if (auto *existing = client.findChild<RealtimeClient *>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    return *new RealtimeClient(client, &client);
}

void RealtimeClient::setTiming(const Timing &timing)
{
    m_timing = timing;
    if (m_timing.reconnectMs.isEmpty())
        m_timing.reconnectMs = Timing().reconnectMs;
    // A running heartbeat takes the new interval at once; the other times are read when their
    // timers are next started.
    if (m_heartbeatTimer.isActive())
        m_heartbeatTimer.start(m_timing.heartbeatMs);
}

RealtimeChannel *RealtimeClient::channel(const QString &name)
{
    // Callers that ask for the same name share one channel and add their bindings to it;
    // releaseChannel() gives back one owner's share.
    if (RealtimeChannel *existing = channelForTopic(QStringLiteral("realtime:") + name))
        return existing;
    auto *channel = new RealtimeChannel(*this, name);
    m_channels.append(channel);
    return channel;
}

QList<RealtimeChannel *> RealtimeClient::channels() const
{
    return m_channels;
}

bool RealtimeClient::channelsJoined() const
{
    // Channels not subscribed do not count, so this is also true when there are no channels.
    return std::all_of(m_channels.cbegin(), m_channels.cend(), [](const RealtimeChannel *c) {
        return !c->m_wanted || c->state() == RealtimeChannel::State::Joined;
    });
}

QString RealtimeClient::channelRefusal() const
{
    for (const RealtimeChannel *channel : m_channels) {
        if (channel->m_wanted && channel->state() == RealtimeChannel::State::Refused)
            return channel->refusal();
    }
    return {};
}

QUrl RealtimeClient::socketUrl() const
{
    QUrl url = m_client.backendUrl();
    url.setScheme(url.scheme() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
    QString path = url.path();
    // Trailing slashes go first, so that a backend path of "/base/" gives
    // "/base/realtime/v1/websocket" without a double slash.
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QStringLiteral("/realtime/v1/websocket"));
    QUrlQuery query;
    // Encoded by hand because QUrlQuery leaves a '+' as it is, which a server may read as a blank.
    query.addQueryItem(QStringLiteral("apikey"),
                       QString::fromLatin1(QUrl::toPercentEncoding(m_client.anonKey())));
    // With this protocol version a frame is a JSON object with named fields, the form push()
    // writes and onFrame() reads.
    query.addQueryItem(QStringLiteral("vsn"), QStringLiteral("1.0.0"));
    url.setQuery(query);
    return url;
}

void RealtimeClient::setState(ConnectionState state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit connectionStateChanged(state);
}

void RealtimeClient::ensureConnected()
{
    // m_socket is set from the moment of opening, so a second subscribe() during the handshake, or
    // during the wait for a reconnect, opens no second socket.
    if (m_socket || m_reconnectTimer.isActive())
        return;
    openSocket();
}

void RealtimeClient::openSocket()
{
    dropSocket();
    setState(m_everConnected ? ConnectionState::Reconnecting : ConnectionState::Connecting);
    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    m_socket = socket;
    connect(socket, &QWebSocket::connected, this, &RealtimeClient::onSocketConnected);
    connect(socket, &QWebSocket::disconnected, this, &RealtimeClient::onSocketLost);
    // One failure can raise both error and disconnected. The first to arrive unplugs the socket in
    // dropSocket(), so the reconnect is scheduled once.
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            &RealtimeClient::onSocketLost);
    connect(socket, &QWebSocket::textMessageReceived, this, &RealtimeClient::onFrame);
    socket->open(socketUrl());
}

void RealtimeClient::onSocketConnected()
{
    m_socketOpen = true;
    m_everConnected = true;
    m_pendingHeartbeat.clear();
    m_heartbeatTimer.start(m_timing.heartbeatMs);
    setState(ConnectionState::Live);
    // m_reconnectAttempt is not reset here but when a join succeeds, so a server that accepts
    // sockets and then drops them still meets growing delays.
    for (RealtimeChannel *channel : std::as_const(m_channels)) {
        if (channel->m_wanted)
            join(channel);
    }
}

// Unplugs the current socket (if any) from this client; a socket still open is closed with
// code 1000 and deleted once it is gone. Replies it can no longer bring are settled last, since
// their handlers may act on the client again.
void RealtimeClient::dropSocket(const QString &reason)
{
    m_heartbeatTimer.stop();
    m_pendingHeartbeat.clear();
    m_socketOpen = false;
    if (QWebSocket *socket = m_socket) {
        m_socket = nullptr;
        // Without this, the close below would come back as onSocketLost() and start a reconnect
        // for a socket dropped on purpose.
        socket->disconnect(this);
        if (socket->state() == QAbstractSocket::ConnectedState) {
            connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
            // Deletes the socket even if the other side never completes the close. As the socket
            // is the context, the timer lapses if it is gone sooner.
            QTimer::singleShot(1000, socket, &QObject::deleteLater);
            socket->close(QWebSocketProtocol::CloseCodeNormal, reason);
        } else {
            if (socket->state() != QAbstractSocket::UnconnectedState)
                socket->abort();
            socket->deleteLater();
        }
    }
    for (RealtimeChannel *channel : std::as_const(m_channels)) {
        channel->m_joinTimeout.stop();
        channel->m_rejoinTimer.stop();
        channel->m_shutdownReason.clear();
        channel->setState(RealtimeChannel::State::Closed);
    }
    // Leaves count as done; joins are sent again after the reconnect.
    const auto pending = std::exchange(m_pendingReplies, {});
    // The map was emptied before this loop, so a handler may push or register replies without
    // disturbing the iteration. Join handlers see m_socketOpen false and leave the retry to the
    // reconnect.
    for (const ReplyHandler &handler : pending) {
        if (handler)
            handler(QJsonObject{{"status", "error"}, {"response", QJsonObject{{"reason", "socket closed"}}}});
    }
}

void RealtimeClient::onSocketLost()
{
    dropSocket();
    scheduleReconnect();
}

void RealtimeClient::scheduleReconnect()
{
    const bool wanted = std::any_of(m_channels.cbegin(), m_channels.cend(),
                                    [](const RealtimeChannel *c) { return c->m_wanted; });
    if (!wanted) {
        setState(ConnectionState::Disconnected);
        return;
    }
    // Changes made from now until the next join are not replayed, so the listeners must be told to
    // read again.
    for (RealtimeChannel *channel : std::as_const(m_channels)) {
        if (channel->m_wanted)
            channel->m_mayHaveMissedChanges = true;
    }
    setState(m_everConnected ? ConnectionState::Reconnecting : ConnectionState::Connecting);
    const int delay = delayFor(m_reconnectAttempt++);
    m_reconnectTimer.start(delay);
    emit reconnectScheduled(delay);
}

int RealtimeClient::delayFor(int attempt) const
{
    // Attempts beyond the list repeat its last entry: with delays 1000, 2000 and 5000, attempt 1
    // waits 2000 ms and attempt 7 waits 5000. The list must not be empty, which setTiming() sees
    // to.
    return m_timing.reconnectMs.at(std::min<qsizetype>(attempt, m_timing.reconnectMs.size() - 1));
}

void RealtimeClient::onHeartbeatDue()
{
    if (!m_socketOpen)
        return;
    if (!m_pendingHeartbeat.isEmpty()) {
        // The previous heartbeat was never answered: the connection is dead even if the
        // socket has not noticed.
        dropSocket(QStringLiteral("heartbeat timeout"));
        scheduleReconnect();
        return;
    }
    // The ref stays set until onFrame() sees its reply. With an interval of 30 s, a heartbeat sent
    // at 30 s and still unanswered at 60 s ends the connection.
    m_pendingHeartbeat = push(phoenixTopic, QStringLiteral("heartbeat"), {});
}

QString RealtimeClient::push(const QString &topic, const QString &event, const QJsonObject &payload,
                             const QString &joinRef, ReplyHandler onReply)
{
    // Nothing is queued while the socket is down: the frame is dropped, `onReply` is never called,
    // and the empty ref tells the caller.
    if (!m_socket || !m_socketOpen)
        return {};
    const QString ref = QString::number(++m_ref);
    QJsonObject frame{{"topic", topic}, {"event", event}, {"payload", payload}, {"ref", ref}};
    if (!joinRef.isEmpty())
        frame.insert(QStringLiteral("join_ref"), joinRef);
    if (onReply)
        m_pendingReplies.insert(ref, std::move(onReply));
    m_socket->sendTextMessage(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
    return ref;
}

void RealtimeClient::join(RealtimeChannel *channel)
{
    QList<PostgresChangesFilter> filters;
    for (const auto &binding : std::as_const(channel->m_bindings))
        filters.append(binding.filter);
    const QJsonObject payload{{"config", joinConfig(filters)}, {"access_token", m_client.bearerToken()}};

    // A join's ref is also its join_ref; it must be known before the frame is written.
    const QString joinRef = QString::number(m_ref + 1);
    channel->m_joinRef = joinRef;
    channel->setState(RealtimeChannel::State::Joining);
    QPointer<RealtimeChannel> target(channel);
    push(channel->topic(), QStringLiteral("phx_join"), payload, joinRef,
         [this, target, joinRef](const QJsonObject &reply) {
             // A reply counts only for the newest join of a channel that still exists and has not
             // been removed.
             if (!target || target->m_joinRef != joinRef || !m_channels.contains(target.data()))
                 return;
             target->m_joinTimeout.stop();
             if (reply.value(QLatin1String("status")).toString() != QLatin1String("ok")) {
                 // A reply the socket can no longer bring is no refusal: the reconnect joins again.
                 if (!m_socketOpen)
                     return;
                 const QString reason = reply.value(QLatin1String("response"))
                                            .toObject()
                                            .value(QLatin1String("reason"))
                                            .toString();
                 target->refuse(reason.isEmpty() ? QStringLiteral("join refused") : reason);
                 scheduleRejoin(target);
                 return;
             }
             // The server echoes the bindings in order, each with the id its events will carry.
             const QJsonArray echoed = reply.value(QLatin1String("response"))
                                           .toObject()
                                           .value(QLatin1String("postgres_changes"))
                                           .toArray();
             // Ids are stored by position. A binding without a numeric id in the reply loses its
             // old one, and dispatch() then matches it by schema and table.
             for (qsizetype i = 0; i < target->m_bindings.size(); ++i) {
                 const QJsonValue id =
                     i < echoed.size() ? echoed.at(i).toObject().value(QLatin1String("id")) : QJsonValue();
                 target->m_bindings[i].serverId =
                     id.isDouble() ? std::optional<qint64>(id.toInteger()) : std::nullopt;
             }
             target->m_rejoinAttempt = 0;
             m_reconnectAttempt = 0;
             target->setState(RealtimeChannel::State::Joined);
             // False only on a first join with no gap before it. The notice waits for the server's
             // "system" frame, or for the grace time if none comes, so that listeners read again
             // once changes are flowing.
             if (target->m_mayHaveMissedChanges) {
                 target->m_rejoinNoticePending = true;
                 target->m_rejoinNoticeTimer.start(m_timing.subscribeGraceMs);
             }
             // From here on any further join follows a gap, so it will bring a notice.
             target->m_mayHaveMissedChanges = true;
         });

    // The slot captures this join's ref, so the one from the previous join must go or both would
    // run.
    channel->m_joinTimeout.disconnect();
    connect(&channel->m_joinTimeout, &QTimer::timeout, channel, [this, target, joinRef] {
        if (target && target->m_joinRef == joinRef && target->m_state == RealtimeChannel::State::Joining) {
            // An answer that comes after the timeout finds no handler and is ignored; the retry
            // sends a new join with its own ref.
            m_pendingReplies.remove(joinRef);
            // Divided as a decimal, so 2500 ms reads as "2.5 s".
            target->refuse(
                QStringLiteral("no answer to the join within %1 s").arg(m_timing.joinTimeoutMs / 1000.0));
            scheduleRejoin(target);
        }
    });
    channel->m_joinTimeout.start(m_timing.joinTimeoutMs);
}

void RealtimeClient::scheduleRejoin(RealtimeChannel *channel)
{
    if (!channel->m_wanted)
        return;
    channel->m_rejoinTimer.disconnect();
    QPointer<RealtimeChannel> target(channel);
    // The state is checked again when the timer fires, since a new token may have led to a join in
    // the meantime.
    connect(&channel->m_rejoinTimer, &QTimer::timeout, channel, [this, target] {
        if (target && m_socketOpen && m_channels.contains(target.data()) &&
            (target->m_state == RealtimeChannel::State::Closed ||
             target->m_state == RealtimeChannel::State::Refused))
            join(target);
    });
    channel->m_rejoinTimer.start(delayFor(channel->m_rejoinAttempt++));
}

void RealtimeClient::pushAccessToken(const QString &token)
{
    // Joining emits signals whose receivers may add or remove channels, so the loop runs over a
    // copy.
    const QList<RealtimeChannel *> channels = m_channels;
    for (RealtimeChannel *channel : channels) {
        if (channel->m_state == RealtimeChannel::State::Joined) {
            push(channel->topic(), QStringLiteral("access_token"), {{"access_token", token}},
                 channel->m_joinRef);
        } else if (channel->m_state == RealtimeChannel::State::Refused && channel->m_wanted && m_socketOpen) {
            // What was refused may be taken with the new token: no need to wait for the schedule.
            channel->m_rejoinTimer.stop();
            channel->m_rejoinAttempt = 0;
            join(channel);
        }
    }
}

RealtimeChannel *RealtimeClient::channelForTopic(const QString &topic) const
{
    for (RealtimeChannel *channel : m_channels) {
        if (channel->topic() == topic)
            return channel;
    }
    return nullptr;
}

void RealtimeClient::onFrame(const QString &text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isObject())
        return;
    const QJsonObject frame = document.object();
    const QString topic = frame.value(QLatin1String("topic")).toString();
    const QString event = frame.value(QLatin1String("event")).toString();
    const QJsonObject payload = frame.value(QLatin1String("payload")).toObject();
    const QJsonValue refValue = frame.value(QLatin1String("ref"));
    // A ref is accepted as text or as a number, and compared as text in both cases.
    const QString ref = refValue.isString()   ? refValue.toString()
                        : refValue.isDouble() ? QString::number(refValue.toInteger())
                                              : QString();

    if (event == QLatin1String("phx_reply")) {
        if (!ref.isEmpty() && ref == m_pendingHeartbeat) {
            m_pendingHeartbeat.clear();
            return;
        }
        // take() removes the handler, so it runs at most once; an unknown ref yields an empty one,
        // which is skipped.
        if (const ReplyHandler handler = m_pendingReplies.take(ref))
            handler(payload);
        return;
    }

    RealtimeChannel *channel = channelForTopic(topic);
    if (!channel)
        return;
    if (event == QLatin1String("postgres_changes")) {
        // Before the join is confirmed the bindings do not have the ids of this join, so earlier
        // changes are not dispatched.
        if (channel->m_state == RealtimeChannel::State::Joined)
            channel->dispatch(payload);
    } else if (event == QLatin1String("system")) {
        const QString extension = payload.value(QLatin1String("extension")).toString();
        const QString status = payload.value(QLatin1String("status")).toString();
        // The server reports that row changes are now set up, so the notice need not wait for the
        // grace timer.
        if (extension == QLatin1String("postgres_changes") && status == QLatin1String("ok"))
            channel->notifyRejoined();
        // The server says why before it shuts a channel down.
        else if (extension == QLatin1String("system") && status == QLatin1String("error"))
            channel->m_shutdownReason = payload.value(QLatin1String("message")).toString();
    } else if (event == QLatin1String("phx_close") || event == QLatin1String("phx_error")) {
        // Frames about an earlier join of this topic are stale.
        if (ref != channel->m_joinRef)
            return;
        channel->m_joinTimeout.stop();
        // Taking the reason also clears it, so a later close without one is not put down to an old
        // error. With a reason the channel becomes Refused, otherwise Closed; both are retried.
        const QString reason = std::exchange(channel->m_shutdownReason, {});
        if (reason.isEmpty())
            channel->setState(RealtimeChannel::State::Closed);
        else
            channel->refuse(reason);
        scheduleRejoin(channel);
    }
}

void RealtimeClient::removeAllChannels()
{
    removeChannels(m_channels);
}

void RealtimeClient::removeChannel(RealtimeChannel *channel)
{
    if (channel && m_channels.contains(channel))
        removeChannels({channel});
}

void RealtimeClient::releaseChannel(RealtimeChannel *channel, const QObject *owner)
{
    if (!channel || !m_channels.contains(channel))
        return;
    // Bindings whose context is already destroyed go too, so they cannot keep the channel alive
    // for nobody.
    channel->m_bindings.removeIf([owner](const RealtimeChannel::Binding &binding) {
        return !binding.context || binding.context == owner;
    });
    if (channel->m_bindings.isEmpty())
        removeChannel(channel);
}

void RealtimeClient::removeChannels(const QList<RealtimeChannel *> &removed)
{
    // Replies and timers of an earlier removal carry an older number and are ignored, so only the
    // latest removal decides when the socket closes.
    const int generation = ++m_removalGeneration;
    m_leavesOutstanding = 0;
    for (RealtimeChannel *channel : removed) {
        m_channels.removeOne(channel);
        emit channelsChanged();
        // A channel still joining is left as well, since the server may have taken the join before
        // its reply arrived.
        const bool joined = channel->m_state == RealtimeChannel::State::Joined ||
                            channel->m_state == RealtimeChannel::State::Joining;
        channel->m_wanted = false;
        channel->setState(RealtimeChannel::State::Leaving);
        if (joined && m_socketOpen) {
            ++m_leavesOutstanding;
            push(channel->topic(), QStringLiteral("phx_leave"), {}, channel->m_joinRef,
                 [this, generation](const QJsonObject &) {
                     if (generation == m_removalGeneration && --m_leavesOutstanding == 0)
                         finishRemoval(generation);
                 });
        }
        // Deleted later because the removal may come from one of this channel's listeners, with
        // dispatch() still running.
        channel->deleteLater();
    }
    if (m_leavesOutstanding == 0) {
        finishRemoval(generation);
        return;
    }
    // Limits the wait when the server does not answer every leave.
    QTimer::singleShot(m_timing.leaveTimeoutMs, this, [this, generation] { finishRemoval(generation); });
}

void RealtimeClient::finishRemoval(int generation)
{
    if (generation != m_removalGeneration)
        return;
    // Raised before dropSocket(), which settles the leaves still open: their handlers then see
    // another number and do not finish a second time. The leave timer is voided the same way.
    ++m_removalGeneration;
    // A channel subscribed while the leaves were under way keeps the socket.
    const bool wanted = std::any_of(m_channels.cbegin(), m_channels.cend(),
                                    [](const RealtimeChannel *c) { return c->m_wanted; });
    if (wanted)
        return;
    m_reconnectTimer.stop();
    m_reconnectAttempt = 0;
    dropSocket(QStringLiteral("channels removed"));
    setState(ConnectionState::Disconnected);
}
