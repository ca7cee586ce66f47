#include "realtime/realtime_module.h"

#include "core/http_util.h"
#include "realtime/postgres_change_capture.h"
#include "realtime/realtime_connection.h"
#include "realtime/realtime_handshake.h"

#include <QDateTime>
#include <QHttpServer>
#include <QJsonDocument>
#include <QTimer>
#include <QWebSocket>

namespace vserver {

namespace {
constexpr int kRefusedSocketGraceMs = 5000;
} // namespace

RealtimeModule::RealtimeModule(ServerContext &ctx, QObject *parent)
    : QObject(parent)
    , m_ctx(ctx)
    , m_quota(RealtimeQuota::Limits{ctx.config.realtimeMaxSockets, ctx.config.realtimeMaxSocketsPerAddress,
                                    ctx.config.realtimeMaxSocketsPerSession})
{
    connect(&m_ctx.changes, &ChangeBus::changed, this, &RealtimeModule::publish);
    connect(&m_ctx.changes, &ChangeBus::accountChanged, this, [this](const QString &userId) {
        // Shutting a channel down sends frames, which may close a socket and so change the list.
        const QList<RealtimeConnection *> connections = m_connections;
        for (RealtimeConnection *connection : connections)
            connection->recheckAccount(userId);
    });
}

RealtimeModule::~RealtimeModule()
{
    qDeleteAll(m_connections);
}

bool RealtimeModule::createSchema(ServerContext &ctx, QString *error)
{
    // SQLite has no way to tell another process's writes: there the writers publish.
    if (!ctx.db->isPostgres())
        return true;
    if (!PostgresChangeCapture::install(*ctx.db, error))
        return false;
    m_capture = new PostgresChangeCapture(ctx, this);
    if (!m_capture->start(error))
        return false;
    ctx.changesFromDatabase = true;
    return true;
}

void RealtimeModule::registerRoutes(QHttpServer &http)
{
    m_http = &http;
    http.route(QStringLiteral("/realtime/v1/websocket"),
               [this](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
                   handleHandshake(request, std::move(responder));
               });
    connect(&http, &QAbstractHttpServer::newWebSocketConnection, this, &RealtimeModule::acceptConnections);
}

void RealtimeModule::handleHandshake(const QHttpServerRequest &request, QHttpServerResponder &&responder)
{
    if (const auto refused = refusal(request.url(), header(request, "x-api-key"), request.remoteAddress())) {
        // Written before an upgrade, this reaches the client as the handshake's answer; the
        // socket that the toolkit upgrades after it anyway is dropped on arrival.
        const QJsonObject body{{QStringLiteral("error"), refused->error}};
        jsonResponse(body, refused->status).write(std::move(responder));
        return;
    }
    // An upgrade is taken over by the WebSocket server only when nothing is written here.
    if (header(request, "upgrade").compare("websocket", Qt::CaseInsensitive) != 0) {
        const QJsonObject body{{QStringLiteral("error"), QStringLiteral("WebSocket upgrade required")}};
        jsonResponse(body, 400).write(std::move(responder));
    }
}

void RealtimeModule::acceptConnections()
{
    while (m_http->hasPendingWebSocketConnections()) {
        std::unique_ptr<QWebSocket> socket = m_http->nextPendingWebSocketConnection();
        if (!socket)
            break;
        const QByteArray keyHeader = socket->request().rawHeader("x-api-key");
        const auto refused = refusal(socket->requestUrl(), keyHeader, socket->peerAddress());
        if (refused) {
            // The refusal was written ahead of the upgrade, and the client leaves on reading it.
            // The socket is kept (unread) until then, as dropping it now would discard the
            // refusal before it went out.
            QWebSocket *dropped = socket.release();
            dropped->setParent(this);
            connect(dropped, &QWebSocket::disconnected, dropped, &QObject::deleteLater);
            QTimer::singleShot(kRefusedSocketGraceMs, dropped, &QObject::deleteLater);
            // Many handshakes that arrive together are all let through before their sockets come
            // here: one past the caps by then is closed at once instead.
            if (refused->status == 429)
                dropped->close(QWebSocketProtocol::CloseCodePolicyViolated, refused->error);
            continue;
        }
        const QString apiKey = RealtimeHandshake::apiKey(socket->requestUrl(), keyHeader);
        const PhoenixSerializer serializer = *RealtimeHandshake::serializer(socket->requestUrl());
        auto *connection =
            new RealtimeConnection(std::move(socket), apiKey, serializer, m_ctx, m_quota, this);
        m_connections.append(connection);
        connect(connection, &RealtimeConnection::closed, this, [this, connection] {
            m_connections.removeOne(connection);
            connection->deleteLater();
        });
    }
}

std::optional<RealtimeHandshake::Refusal>
RealtimeModule::refusal(const QUrl &url, const QByteArray &apiKeyHeader, const QHostAddress &address) const
{
    if (auto refused = RealtimeHandshake::check(url, apiKeyHeader, m_ctx.keys))
        return refused;
    // The hosted service answers a project over its connection cap with 429.
    if (auto full = m_quota.refusal(address))
        return RealtimeHandshake::Refusal{429, *full};
    return std::nullopt;
}

QByteArray RealtimeModule::encodeChangeData(const RowChange &change)
{
    QString timestamp = change.commitTimestamp;
    if (timestamp.isEmpty()) {
        timestamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
    }
    QJsonObject data{
        {QStringLiteral("schema"), change.schema},   {QStringLiteral("table"), change.table},
        {QStringLiteral("type"), change.type},       {QStringLiteral("commit_timestamp"), timestamp},
        {QStringLiteral("columns"), change.columns}, {QStringLiteral("errors"), QJsonValue::Null}};
    // An insert has no old row and a delete no new one: the event leaves them out.
    if (change.type != QLatin1String("DELETE"))
        data.insert(QStringLiteral("record"), change.record);
    if (change.type != QLatin1String("INSERT"))
        data.insert(QStringLiteral("old_record"), change.oldRecord);
    return QJsonDocument(data).toJson(QJsonDocument::Compact);
}

void RealtimeModule::publish(const RowChange &change)
{
    if (m_connections.isEmpty())
        return;
    const QByteArray data = encodeChangeData(change);
    // A send may close a socket and so change the list.
    const QList<RealtimeConnection *> connections = m_connections;
    RealtimeConnection::FrameCache frames;
    for (RealtimeConnection *connection : connections)
        connection->deliver(change, data, frames);
}

} // namespace vserver
