#pragma once

#include "core/velora_server.h"

#include <QHttpServerRequest>
#include <QHttpServerResponse>

namespace vserver {

// The admin functions at /functions/v1/<name>: account management, notifications and order
// assignment, open to the signed-in accounts whose role may call them (RoleRights).
class AdminFunctionsModule : public ServerModule {
public:
    explicit AdminFunctionsModule(ServerContext &ctx)
        : m_ctx(ctx)
    {
    }

    void registerRoutes(QHttpServer &http) override;

private:
    QHttpServerResponse call(const QString &name, const QHttpServerRequest &request);

    ServerContext &m_ctx;
};

} // namespace vserver
