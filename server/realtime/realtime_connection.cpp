#include "realtime/realtime_connection.h"

#include "auth/bearer_authenticator.h"
#include "core/velora_server.h"
#include "realtime/realtime_channel.h"

#include <QDateTime>
#include <QJsonArray>

namespace vserver {

namespace {
constexpr qint64 kMaxFrameBytes = 5 * 1024 * 1024;
const QString kTopicPrefix = QStringLiteral("realtime:");
} // namespace

RealtimeConnection::RealtimeConnection(std::unique_ptr<QWebSocket> socket, QString apiKey,
                                       PhoenixSerializer serializer, ServerContext &ctx, QObject *parent)
    : QObject(parent)
    , m_socket(std::move(socket))
    , m_apiKey(std::move(apiKey))
    , m_serializer(serializer)
    , m_ctx(ctx)
{
    m_socket->setMaxAllowedIncomingMessageSize(kMaxFrameBytes);
    connect(m_socket.get(), &QWebSocket::textMessageReceived, this, &RealtimeConnection::onTextMessage);
    connect(m_socket.get(), &QWebSocket::binaryMessageReceived, this, [this] {
        // 1.0.0 is JSON text only. 2.0.0 sends broadcasts binary, and broadcast is not offered: like
        // its text pushes, they go unanswered.
        m_idleTimer.start();
        if (m_serializer == PhoenixSerializer::V1)
            m_socket->close(QWebSocketProtocol::CloseCodeDatatypeNotSupported);
    });
    connect(m_socket.get(), &QWebSocket::disconnected, this, &RealtimeConnection::closed);

    // A client that stopped talking (no heartbeat either) is gone.
    m_idleTimer.setSingleShot(true);
    m_idleTimer.setInterval(m_ctx.config.realtimeIdleSeconds * 1000);
    connect(&m_idleTimer, &QTimer::timeout, this,
            [this] { m_socket->close(QWebSocketProtocol::CloseCodeNormal); });
    m_idleTimer.start();
}

RealtimeConnection::~RealtimeConnection()
{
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
    m_socket->sendTextMessage(frame);
    // A client that does not read would make the server keep every change for it: once this
    // much waits to be sent, it is dropped, as a socket whose peer is gone.
    if (m_socket->bytesToWrite() > m_ctx.config.realtimeMaxUnsentBytes) {
        m_dropped = true;
        m_socket->abort();
    }
}

void RealtimeConnection::onTextMessage(const QString &text)
{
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
    if (message->event == QLatin1String("phx_join")) {
        handleJoin(*message);
        return;
    }
    RealtimeChannel *channel = m_channels.value(message->topic);
    if (!channel) {
        send(message->reply(QStringLiteral("error"),
                            QJsonObject{{QStringLiteral("reason"), QStringLiteral("unmatched topic")}}));
        return;
    }
    if (message->event == QLatin1String("phx_leave"))
        handleLeave(channel, *message);
    else if (message->event == QLatin1String("access_token"))
        handleAccessToken(channel, *message);
    // Broadcast and presence are not offered; their pushes go unanswered.
}

void RealtimeConnection::handleJoin(const PhoenixMessage &message)
{
    if (!message.topic.startsWith(kTopicPrefix)) {
        send(message.reply(QStringLiteral("error"),
                           QJsonObject{{QStringLiteral("reason"), QStringLiteral("unmatched topic")}}));
        return;
    }
    if (message.topic.size() == kTopicPrefix.size()) {
        send(
            message.reply(QStringLiteral("error"),
                          QJsonObject{{QStringLiteral("reason"),
                                       QStringLiteral("TopicNameRequired: You must provide a topic name")}}));
        return;
    }
    if (!m_channels.contains(message.topic) && m_channels.size() >= m_ctx.config.realtimeMaxChannels) {
        send(message.reply(QStringLiteral("error"),
                           QJsonObject{{QStringLiteral("reason"),
                                        QStringLiteral("ChannelRateLimitReached: Too many channels")}}));
        return;
    }
    // Joining a topic again replaces the channel: the old one is closed under its own join ref.
    if (RealtimeChannel *old = m_channels.value(message.topic)) {
        sendClose(old);
        removeChannel(old);
    }

    QJsonValue tokenValue = message.payload.value(QLatin1String("access_token"));
    if (!tokenValue.isString())
        tokenValue = message.payload.value(QLatin1String("user_token"));
    QString token = tokenValue.toString();
    // New-style keys are no JWTs; such a channel acts with the socket's key.
    if (token.isEmpty() || token.startsWith(QLatin1String("sb_")))
        token = m_apiKey;
    ChannelToken verified = ChannelToken::verify(token, m_ctx.keys, QDateTime::currentSecsSinceEpoch());
    if (!verified.isValid()) {
        send(message.reply(QStringLiteral("error"),
                           QJsonObject{{QStringLiteral("reason"), verified.joinError()}}));
        return;
    }
    if (const auto refused = grantAccess(verified)) {
        send(message.reply(
            QStringLiteral("error"),
            QJsonObject{{QStringLiteral("reason"), QStringLiteral("InvalidJWTToken: ") + *refused}}));
        return;
    }

    QList<ChangeBinding> bindings;
    QJsonArray echoed;
    QString filterError;
    const QJsonArray entries = message.payload.value(QLatin1String("config"))
                                   .toObject()
                                   .value(QLatin1String("postgres_changes"))
                                   .toArray();
    for (const QJsonValue &entry : entries) {
        ChangeBinding binding = ChangeBinding::fromJson(entry.toObject());
        if (filterError.isEmpty())
            filterError = binding.filterError();
        echoed.append(binding.echo());
        bindings.append(std::move(binding));
    }

    // A join without a ref still needs one: it is what phx_close is sent under.
    auto *channel =
        new RealtimeChannel(message.topic, message.ref, std::move(bindings), std::move(verified), this);
    channel->setSubscribed(filterError.isEmpty());
    m_channels.insert(message.topic, channel);
    connect(channel, &RealtimeChannel::tokenCheckDue, this, [this, channel] { checkToken(channel); });

    send(message.reply(QStringLiteral("ok"), QJsonObject{{QStringLiteral("postgres_changes"), echoed}}));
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
    send(message.reply(QStringLiteral("ok")));
    sendClose(channel);
    removeChannel(channel);
}

void RealtimeConnection::handleAccessToken(RealtimeChannel *channel, const PhoenixMessage &message)
{
    const QString token = message.payload.value(QLatin1String("access_token")).toString();
    if (token.isEmpty() || token.startsWith(QLatin1String("sb_")) || token == channel->token().token())
        return;
    ChannelToken verified = ChannelToken::verify(token, m_ctx.keys, QDateTime::currentSecsSinceEpoch());
    if (!verified.isValid()) {
        shutDown(channel, verified.shutdownMessage());
        return;
    }
    if (const auto refused = grantAccess(verified)) {
        shutDown(channel, *refused);
        return;
    }
    channel->setToken(std::move(verified));
}

void RealtimeConnection::checkToken(RealtimeChannel *channel)
{
    ChannelToken verified =
        ChannelToken::verify(channel->token().token(), m_ctx.keys, QDateTime::currentSecsSinceEpoch());
    if (!verified.isValid()) {
        shutDown(channel, verified.shutdownMessage());
        return;
    }
    if (const auto refused = grantAccess(verified)) {
        shutDown(channel, *refused);
        return;
    }
    channel->setToken(std::move(verified));
}

std::optional<QString> RealtimeConnection::grantAccess(ChannelToken &token)
{
    if (token.role() != QLatin1String("authenticated")) {
        token.setAccess(Access::anon());
        return std::nullopt;
    }
    const BearerAuthenticator::Check check = BearerAuthenticator(m_ctx).checkClaims(token.claims());
    if (!check.ok())
        return check.message;
    token.setAccess(check.access());
    return std::nullopt;
}

void RealtimeConnection::recheckAccount(const QString &userId)
{
    const QList<RealtimeChannel *> channels = m_channels.values();
    for (RealtimeChannel *channel : channels) {
        if (channel->token().userId() != userId)
            continue;
        ChannelToken token = channel->token();
        if (const auto refused = grantAccess(token))
            shutDown(channel, *refused);
        else
            channel->setToken(std::move(token));
    }
}

void RealtimeConnection::shutDown(RealtimeChannel *channel, const QString &message)
{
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
    m_channels.remove(channel->topic());
    channel->disconnect(this);
    // It may be the sender of the signal being handled.
    channel->deleteLater();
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
    system.joinRef = channel->joinRef();
    send(system);
}

void RealtimeConnection::deliver(const RowChange &change, const QByteArray &dataJson, FrameCache &frames)
{
    for (RealtimeChannel *channel : std::as_const(m_channels)) {
        const QJsonArray ids = channel->matchingIds(change);
        if (ids.isEmpty())
            continue;
        QByteArray idList;
        for (qsizetype i = 0; i < ids.size(); ++i) {
            if (i > 0)
                idList += ',';
            idList += QByteArray::number(ids.at(i).toInteger());
        }
        // Channels of the same name with the same bindings get the same frame: it is built once
        // for each serializer.
        const QByteArray key =
            QByteArray::number(int(m_serializer)) + '|' + channel->topicJson() + '|' + idList;
        auto cached = frames.constFind(key);
        if (cached == frames.constEnd()) {
            QByteArray payload;
            payload.reserve(dataJson.size() + idList.size() + 24);
            payload += R"({"data":)";
            payload += dataJson;
            payload += R"(,"ids":[)";
            payload += idList;
            payload += "]}";
            cached =
                frames.insert(key, QString::fromUtf8(PhoenixMessage::broadcastFrame(
                                       m_serializer, channel->topicJson(), "postgres_changes", payload)));
        }
        sendText(*cached);
        if (m_dropped)
            return;
    }
}

} // namespace vserver
