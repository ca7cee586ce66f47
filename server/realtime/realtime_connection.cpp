/*
 * Serves one client's WebSocket in the Phoenix protocol. Text messages enter through
 * onTextMessage, which answers heartbeats, opens channels on joins and hands leaves and new tokens
 * to the topic's channel. A join's token passes admitToken, shareToken and the session quota
 * before the channel enters the map; afterwards one timer for the whole socket brings the tokens
 * back for checking, and a refused token ends its channel. Row changes go the other way, through
 * deliver and sendText. Channel map, session counts and quota must stay in step, so a single
 * channel leaves through removeChannel and the destructor settles what is left.
 */
#include "realtime/realtime_connection.h"

#include "auth/bearer_authenticator.h"
#include "core/velora_server.h"
#include "realtime/realtime_channel.h"
#include "realtime/realtime_quota.h"

#include <QDateTime>
#include <QJsonArray>
#include <algorithm>

namespace vserver {

namespace {

// Applied to a whole incoming message, not to its separate WebSocket frames: 5,242,880 bytes.
constexpr qint64 kMaxFrameBytes = 5 * 1024 * 1024;
// Bindings one join may ask for: each is kept for as long as the channel lives.
constexpr qsizetype kMaxBindingsPerChannel = 100;
const QString kTopicPrefix = QStringLiteral("realtime:");

// The payload of an error reply, which carries its text under "reason".
QJsonObject reason(const QString &text)
{
    return QJsonObject{{QStringLiteral("reason"), text}};
}

} // namespace

RealtimeConnection::RealtimeConnection(std::unique_ptr<QWebSocket> socket, QString apiKey,
                                       PhoenixSerializer serializer, ServerContext &ctx, RealtimeQuota &quota,
                                       QObject *parent)
    : QObject(parent)
    , m_socket(std::move(socket))
    , m_apiKey(std::move(apiKey))
    , m_serializer(serializer)
    , m_ctx(ctx)
    , m_quota(quota)
    , m_address(m_socket->peerAddress())
{
    // Paired with socketClosed in the destructor. The address is stored at construction, so both
    // calls name the same one whatever the socket reports later.
    m_quota.socketOpened(m_address);
    m_socket->setMaxAllowedIncomingMessageSize(kMaxFrameBytes);
    connect(m_socket.get(), &QWebSocket::textMessageReceived, this, &RealtimeConnection::onTextMessage);
    connect(m_socket.get(), &QWebSocket::binaryMessageReceived, this, [this] {
        // 1.0.0 is JSON text only. 2.0.0 sends broadcasts binary, and broadcast is not offered: like
        // its text pushes, they go unanswered.
        m_idleTimer.start();
        if (m_serializer == PhoenixSerializer::V1)
            m_socket->close(QWebSocketProtocol::CloseCodeDatatypeNotSupported);
    });
    // Signal to signal: nothing here deletes the connection when its socket ends, so that is left
    // to whoever listens to closed().
    connect(m_socket.get(), &QWebSocket::disconnected, this, &RealtimeConnection::closed);

    // A client that stopped talking (no heartbeat either) is gone.
    m_idleTimer.setSingleShot(true);
    m_idleTimer.setInterval(m_ctx.config.realtimeIdleSeconds * 1000);
    connect(&m_idleTimer, &QTimer::timeout, this,
            [this] { m_socket->close(QWebSocketProtocol::CloseCodeNormal); });
    // Started here and not at the first message, so that a client that connects and stays silent
    // is closed too.
    m_idleTimer.start();

    m_tokenTimer.setSingleShot(true);
    // A coarse timer may fire early; the expiry check must not come before the expiry.
    m_tokenTimer.setTimerType(Qt::PreciseTimer);
    // Not started yet: there is no token to watch until a join calls scheduleTokenCheck.
    connect(&m_tokenTimer, &QTimer::timeout, this, &RealtimeConnection::checkDueTokens);
}

RealtimeConnection::~RealtimeConnection()
{
    // One release for each session, however many channels share it, because holdSession reported
    // it to the quota just once.
    for (auto it = m_sessionChannels.cbegin(); it != m_sessionChannels.cend(); ++it)
        m_quota.sessionReleased(it.key());
    m_quota.socketClosed(m_address);
    // Comes before abort(), which can emit disconnected: closed() must not go out from an object
    // that is being destroyed.
    m_socket->disconnect(this);
    m_socket->abort();
}

void RealtimeConnection::send(const PhoenixMessage &message)
{
    sendText(QString::fromUtf8(message.encode(m_serializer)));
}

void RealtimeConnection::sendText(const QString &frame)
{
    if (m_dropped)
        return;
    // The frame is queued before the backlog is measured, so the limit can be passed by one frame
    // before the socket is dropped.
    m_socket->sendTextMessage(frame);
    // A client that does not read would make the server keep every change for it: once this
    // much waits to be sent, it is dropped, as a socket whose peer is gone.
    if (m_socket->bytesToWrite() > m_ctx.config.realtimeMaxUnsentBytes) {
        // Set before abort(), so that whatever the abort sets off already finds the connection
        // marked and sends nothing more.
        m_dropped = true;
        m_socket->abort();
    }
}

void RealtimeConnection::onTextMessage(const QString &text)
{
    // Restarted before parsing: any text counts as a sign of life, not just heartbeats.
    m_idleTimer.start();
    const std::optional<PhoenixMessage> message = PhoenixMessage::parse(text.toUtf8(), m_serializer);
    if (!message) {
        m_socket->close(QWebSocketProtocol::CloseCodeWrongDatatype);
        return;
    }
    if (message->topic == QLatin1String("phoenix") && message->event == QLatin1String("heartbeat")) {
        send(message->reply(QStringLiteral("ok")));
        return;
    }
    // Handled before the channel lookup, since the topic of a first join has no channel yet and
    // would be answered as unmatched.
    if (message->event == QLatin1String("phx_join")) {
        handleJoin(*message);
        return;
    }
    const auto found = m_channels.find(message->topic);
    if (found == m_channels.end()) {
        send(message->reply(QStringLiteral("error"), reason(QStringLiteral("unmatched topic"))));
        return;
    }
    if (message->event == QLatin1String("phx_leave"))
        handleLeave(found->second.get(), *message);
    else if (message->event == QLatin1String("access_token"))
        handleAccessToken(found->second.get(), *message);
    // Broadcast and presence are not offered; their pushes go unanswered.
}

void RealtimeConnection::handleJoin(const PhoenixMessage &message)
{
    // Returns nothing, as handleJoin does, so a check can refuse and leave in one statement.
    const auto refuse = [&](const QString &text) {
        send(message.reply(QStringLiteral("error"), reason(text)));
    };
    if (!message.topic.startsWith(kTopicPrefix))
        return refuse(QStringLiteral("unmatched topic"));
    if (message.topic.size() == kTopicPrefix.size())
        return refuse(QStringLiteral("TopicNameRequired: You must provide a topic name"));
    const auto existing = m_channels.find(message.topic);
    // A rejoin is exempt from the limit because it replaces a channel: with a limit of 100 and 100
    // joined, joining one of them again still works.
    if (existing == m_channels.end() && qsizetype(m_channels.size()) >= m_ctx.config.realtimeMaxChannels)
        return refuse(QStringLiteral("ChannelRateLimitReached: Too many channels"));
    const QJsonArray entries = message.payload.value(QLatin1String("config"))
                                   .toObject()
                                   .value(QLatin1String("postgres_changes"))
                                   .toArray();
    if (entries.size() > kMaxBindingsPerChannel) {
        return refuse(QStringLiteral("InvalidJoinPayload: at most %1 postgres_changes per channel")
                          .arg(kMaxBindingsPerChannel));
    }
    // Joining a topic again replaces the channel: the old one is closed under its own join ref.
    if (existing != m_channels.end()) {
        // The refusals above leave an existing channel running. From here on it is gone, so a join
        // refused for its token or the quota leaves the topic without a channel.
        sendClose(existing->second.get());
        removeChannel(existing->second.get());
    }

    // user_token is read only when access_token is no string. An access_token that is an empty
    // string does not fall back to it but to the socket's key.
    QJsonValue tokenValue = message.payload.value(QLatin1String("access_token"));
    if (!tokenValue.isString())
        tokenValue = message.payload.value(QLatin1String("user_token"));
    QString tokenText = tokenValue.toString();
    // New-style keys are no JWTs; such a channel acts with the socket's key.
    if (tokenText.isEmpty() || tokenText.startsWith(QLatin1String("sb_")))
        tokenText = m_apiKey;
    auto admitted = admitToken(tokenText, true);
    if (const QString *refused = std::get_if<QString>(&admitted))
        return refuse(*refused);
    const Token token = shareToken(std::get<Token>(admitted));
    const QString session = sessionOf(*token);
    // The quota is asked only for a session this socket does not hold yet. An anonymous token has
    // an empty session and skips the question. A replaced channel has already given its session
    // back, so a rejoin may have to ask again.
    if (!session.isEmpty() && !m_sessionChannels.contains(session) && !m_quota.mayHoldSession(session))
        return refuse(QStringLiteral("ConnectionRateLimitReached: Too many connected users"));

    QList<ChangeBinding> bindings;
    QJsonArray echoed;
    QString filterError;
    for (const QJsonValue &entry : entries) {
        ChangeBinding binding = ChangeBinding::fromJson(entry.toObject());
        // Keeps the first filter error and goes on, so that the reply still echoes all entries. A
        // bad filter does not refuse the join: the channel is kept unsubscribed and the error
        // follows in a system message.
        if (filterError.isEmpty())
            filterError = binding.filterError();
        // The entry as sent, with its id.
        QJsonObject echo = entry.toObject();
        // Replaces an id the client may have sent itself: deliver names bindings by this one.
        echo.insert(QStringLiteral("id"), binding.id());
        echoed.append(echo);
        bindings.append(std::move(binding));
    }

    // A join without a ref still needs one: it is what phx_close is sent under.
    auto owned = std::make_unique<RealtimeChannel>(message.topic, message.ref, std::move(bindings), token);
    // Taken before the move into the map, which leaves owned empty; the channel itself stays where
    // it is.
    RealtimeChannel *channel = owned.get();
    channel->setSubscribed(filterError.isEmpty());
    // emplace would leave an existing entry in place and discard the new channel, which is why the
    // old one had to be removed above.
    m_channels.emplace(message.topic, std::move(owned));
    // Balanced by releaseSession in removeChannel, so it must run exactly once for a channel that
    // entered the map.
    holdSession(session);
    scheduleTokenCheck();

    send(message.reply(QStringLiteral("ok"), QJsonObject{{QStringLiteral("postgres_changes"), echoed}}));
    // A channel without bindings gets the reply alone, with no word on a subscription.
    if (echoed.isEmpty())
        return;
    if (filterError.isEmpty())
        sendSystem(channel, QStringLiteral("postgres_changes"), QStringLiteral("ok"),
                   QStringLiteral("Subscribed to PostgreSQL"));
    else
        sendSystem(channel, QStringLiteral("postgres_changes"), QStringLiteral("error"), filterError);
}

void RealtimeConnection::handleLeave(RealtimeChannel *channel, const PhoenixMessage &message)
{
    // Reply, close, then remove: sendClose reads the topic and join ref from the channel, and the
    // pointer is dead after removeChannel.
    send(message.reply(QStringLiteral("ok")));
    sendClose(channel);
    removeChannel(channel);
}

void RealtimeConnection::handleAccessToken(RealtimeChannel *channel, const PhoenixMessage &message)
{
    const QString token = message.payload.value(QLatin1String("access_token")).toString();
    // Nothing is verified for a token the channel already has, so a client may repeat it freely;
    // its regular check stays due when it was.
    if (token.isEmpty() || token.startsWith(QLatin1String("sb_")) || token == channel->token().token())
        return;
    auto admitted = admitToken(token, false);
    // Unlike a refused join, a refused replacement ends a running channel; the old token is not
    // kept in its place.
    if (const QString *refused = std::get_if<QString>(&admitted))
        return shutDown(channel, *refused);
    setToken(channel, shareToken(std::get<Token>(admitted)));
}

std::variant<RealtimeConnection::Token, QString> RealtimeConnection::admitToken(const QString &token,
                                                                                bool join)
{
    ChannelToken verified = ChannelToken::verify(token, m_ctx.keys, QDateTime::currentSecsSinceEpoch());
    if (!verified.isValid())
        return join ? verified.joinError() : verified.shutdownMessage();
    // Any other role gets anonymous rights without an account check. Just "authenticated" tokens
    // have their claims checked, and their rights come from that result.
    if (verified.role() != QLatin1String("authenticated")) {
        verified.setAccess(Access::anon());
    } else {
        const BearerAuthenticator::Check check = BearerAuthenticator(m_ctx).checkClaims(verified.claims());
        if (!check.ok())
            return join ? QStringLiteral("InvalidJWTToken: ") + check.message : check.message;
        verified.setAccess(check.access());
    }
    // The rights are set before this point because the token becomes const here and may then be
    // shared by several channels.
    return std::make_shared<const ChannelToken>(std::move(verified));
}

RealtimeConnection::Token RealtimeConnection::shareToken(Token token) const
{
    for (const auto &[topic, channel] : m_channels) {
        const ChannelToken &held = channel->token();
        // Equal text is not enough: after an account changes, the same token can be admitted with
        // another role, and the held object would bring the old rights back.
        if (held.token() == token->token() && held.access().role == token->access().role &&
            held.access().userId == token->access().userId)
            return channel->sharedToken();
    }
    return token;
}

void RealtimeConnection::setToken(RealtimeChannel *channel, Token token)
{
    // Read first, because the channel may let go of the last reference to its old token below.
    const QString before = sessionOf(channel->token());
    const QString after = sessionOf(*token);
    channel->setToken(std::move(token));
    // A refreshed token of the same session leaves the counts alone; only a change of session
    // moves the channel from one count to the other.
    if (before != after) {
        holdSession(after);
        releaseSession(before);
    }
    scheduleTokenCheck();
}

void RealtimeConnection::checkDueTokens()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QStringList due;
    for (const auto &[topic, channel] : m_channels) {
        if (channel->tokenCheckDue() <= now)
            due.append(topic);
    }
    // Shutting a channel down removes it: each is looked up again.
    for (const QString &topic : std::as_const(due)) {
        const auto found = m_channels.find(topic);
        if (found == m_channels.end())
            continue;
        recheck(found->second.get());
    }
    // The timer is single-shot and shutDown does not start it again, so this covers a round in
    // which channels were only removed.
    scheduleTokenCheck();
}

void RealtimeConnection::recheck(RealtimeChannel *channel)
{
    auto admitted = admitToken(channel->token().token(), false);
    if (const QString *refused = std::get_if<QString>(&admitted))
        shutDown(channel, *refused);
    else
        setToken(channel, shareToken(std::get<Token>(admitted)));
}

void RealtimeConnection::scheduleTokenCheck()
{
    if (m_channels.empty()) {
        m_tokenTimer.stop();
        return;
    }
    qint64 next = INT64_MAX;
    for (const auto &[topic, channel] : m_channels)
        next = std::min(next, channel->tokenCheckDue());
    // The due time lies at most five minutes after the token was set, so the wait fits an int. One
    // already past gives 0 and fires on the next turn of the event loop.
    m_tokenTimer.start(int(std::max<qint64>(0, next - QDateTime::currentMSecsSinceEpoch())));
}

void RealtimeConnection::recheckAccount(const QString &userId)
{
    // Topics are gathered first, since recheck may erase a channel and would upset a loop over the
    // map. Due times are ignored here: the account's channels are looked at now.
    QStringList held;
    for (const auto &[topic, channel] : m_channels) {
        if (channel->token().userId() == userId)
            held.append(topic);
    }
    for (const QString &topic : std::as_const(held)) {
        const auto found = m_channels.find(topic);
        if (found == m_channels.end())
            continue;
        recheck(found->second.get());
    }
}

void RealtimeConnection::shutDown(RealtimeChannel *channel, const QString &message)
{
    // Both messages are built from the channel, so they go out before it is removed; callers must
    // not use the pointer afterwards.
    sendSystem(channel, QStringLiteral("system"), QStringLiteral("error"), message);
    sendClose(channel);
    removeChannel(channel);
}

void RealtimeConnection::sendClose(RealtimeChannel *channel)
{
    PhoenixMessage close;
    close.topic = channel->topic();
    close.event = QStringLiteral("phx_close");
    // Under the join's ref, so that the client can tell it from a close of an earlier join.
    close.ref = channel->joinRef();
    close.joinRef = channel->joinRef();
    send(close);
}

void RealtimeConnection::removeChannel(RealtimeChannel *channel)
{
    // Must precede the erase, which destroys the channel and may destroy its token with it.
    releaseSession(sessionOf(channel->token()));
    m_channels.erase(channel->topic());
}

void RealtimeConnection::sendSystem(RealtimeChannel *channel, const QString &extension, const QString &status,
                                    const QString &message)
{
    PhoenixMessage system;
    system.topic = channel->topic();
    system.event = QStringLiteral("system");
    system.payload = QJsonObject{{QStringLiteral("extension"), extension},
                                 {QStringLiteral("status"), status},
                                 {QStringLiteral("message"), message},
                                 {QStringLiteral("channel"), channel->name()}};
    // Only the join ref is set: the message is a push of the server's own and answers no request.
    system.joinRef = channel->joinRef();
    send(system);
}

QString RealtimeConnection::sessionOf(const ChannelToken &token)
{
    if (token.access().isAnon())
        return {};
    const QString session = token.claims().value(QLatin1String("session_id")).toString();
    // Without a session_id claim the user id stands in, so such tokens of one account count
    // together as one session.
    return session.isEmpty() ? token.userId() : session;
}

void RealtimeConnection::holdSession(const QString &session)
{
    // Two channels of one session take the count from 0 to 1 to 2, and the quota hears of the
    // first step alone.
    if (!session.isEmpty() && m_sessionChannels[session]++ == 0)
        m_quota.sessionHeld(session);
}

void RealtimeConnection::releaseSession(const QString &session)
{
    // An anonymous token's empty session was never counted, so it is not found and nothing is
    // released.
    const auto it = m_sessionChannels.find(session);
    if (it == m_sessionChannels.end())
        return;
    if (--it.value() == 0) {
        // The entry is erased rather than left at zero, because handleJoin and the destructor take
        // the presence of a key to mean that the session is held.
        m_sessionChannels.erase(it);
        m_quota.sessionReleased(session);
    }
}

void RealtimeConnection::deliver(const RowChange &change, const QByteArray &dataJson, FrameCache &frames)
{
    for (const auto &[topic, channel] : m_channels) {
        const QJsonArray ids = channel->matchingIds(change);
        if (ids.isEmpty())
            continue;
        QByteArray idList;
        for (qsizetype i = 0; i < ids.size(); ++i) {
            if (i > 0)
                idList += ',';
            // Bindings 7 and 9 give the text 7,9, which serves both the cache key and the payload.
            idList += QByteArray::number(ids.at(i).toInteger());
        }
        // Channels of the same name with the same bindings get the same frame: it is built once
        // for each serializer.
        const QByteArray key =
            QByteArray::number(int(m_serializer)) + '|' + channel->topicJson() + '|' + idList;
        // The key holds nothing of the change itself, so a cache must not outlive one change. The
        // topic is in its quoted, escaped form, so a bar within a name cannot be mistaken for a
        // separator.
        auto cached = frames.constFind(key);
        if (cached == frames.constEnd()) {
            QByteArray payload;
            // The fixed pieces take 8 + 8 + 2 = 18 bytes, so the 24 spare ones let the payload
            // grow without another allocation.
            payload.reserve(dataJson.size() + idList.size() + 24);
            payload += R"({"data":)";
            // Spliced in as it is, so it must already be one complete JSON value.
            payload += dataJson;
            payload += R"(,"ids":[)";
            payload += idList;
            payload += "]}";
            cached =
                frames.insert(key, QString::fromUtf8(PhoenixMessage::broadcastFrame(
                                       m_serializer, channel->topicJson(), "postgres_changes", payload)));
        }
        sendText(*cached);
        // sendText may just have dropped the socket over its backlog; building frames for the
        // remaining channels would be wasted.
        if (m_dropped)
            return;
    }
}

} // namespace vserver
