#pragma once

#include "core/velora_server.h"

#include <QHttpServerResponder>

namespace vserver {

// What a load balancer, a service manager or an operator asks without a key:
// GET /health says whether the database answers (200, or 503 when it does not), and
// GET /auth/v1/health answers as the hosted auth server does.
class HealthModule : public ServerModule {
public:
    explicit HealthModule(ServerContext &ctx);
    void registerRoutes(QHttpServer &http) override;

    // A database that has not answered the probe this long counts as not answering.
    static constexpr int kProbeTimeoutMs = 5000;

private:
    void probeDatabase(QHttpServerResponder &&responder);

    ServerContext &m_ctx;
};

} // namespace vserver
