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
    const auto refusal = RealtimeHandshake::check(request.url(), header(request, "x-api-key"), m_ctx.keys);
    if (refusal) {
        // Written before an upgrade, this reaches the client as the handshake's answer; the
        // socket that the toolkit upgrades after it anyway is dropped on arrival.
        const QJsonObject body{{QStringLiteral("error"), refusal->error}};
        jsonResponse(body, refusal->status).write(std::move(responder));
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
        if (RealtimeHandshake::check(socket->requestUrl(), keyHeader, m_ctx.keys)) {
            // The refusal was written ahead of the upgrade, and the client leaves on reading it.
            // The socket is kept (unread) until then, as dropping it now would discard the
            // refusal before it went out.
            QWebSocket *refused = socket.release();
            refused->setParent(this);
            connect(refused, &QWebSocket::disconnected, refused, &QObject::deleteLater);
            QTimer::singleShot(kRefusedSocketGraceMs, refused, &QObject::deleteLater);
            continue;
        }
        const QString apiKey = RealtimeHandshake::apiKey(socket->requestUrl(), keyHeader);
        const PhoenixSerializer serializer = *RealtimeHandshake::serializer(socket->requestUrl());
        auto *connection = new RealtimeConnection(std::move(socket), apiKey, serializer, m_ctx, this);
        m_connections.append(connection);
        connect(connection, &RealtimeConnection::closed, this, [this, connection] {
            m_connections.removeOne(connection);
            connection->deleteLater();
        });
    }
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
