#pragma once

#include "core/change_bus.h"
#include "core/velora_server.h"
#include "realtime/realtime_handshake.h"
#include "realtime/realtime_quota.h"

#include <QByteArray>
#include <QList>
#include <QObject>

class QHttpServer;
class QHttpServerRequest;
class QHttpServerResponder;

namespace vserver {

class PostgresChangeCapture;
class RealtimeConnection;

// The change feeds at /realtime/v1/websocket: Phoenix channels that receive every row change
// published on the change bus. Sockets are counted against the caps of ServerConfig: in all,
// per address and per account session.
class RealtimeModule : public QObject, public ServerModule {
    Q_OBJECT
public:
    explicit RealtimeModule(ServerContext &ctx, QObject *parent = nullptr);
    ~RealtimeModule() override;

    bool createSchema(ServerContext &ctx, QString *error) override;
    void registerRoutes(QHttpServer &http) override;

    // The "data" object of a postgres_changes event for this change.
    static QByteArray encodeChangeData(const RowChange &change);

private:
    void handleHandshake(const QHttpServerRequest &request, QHttpServerResponder &&responder);
    // Why the handshake of a socket from this address must be refused, if it must.
    std::optional<RealtimeHandshake::Refusal> refusal(const QUrl &url, const QByteArray &apiKeyHeader,
                                                      const QHostAddress &address) const;
    void acceptConnections();
    void publish(const RowChange &change);

    ServerContext &m_ctx;
    QHttpServer *m_http = nullptr;
    PostgresChangeCapture *m_capture = nullptr;
    RealtimeQuota m_quota;
    QList<RealtimeConnection *> m_connections;
};

} // namespace vserver
