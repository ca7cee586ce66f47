#pragma once

#include "core/velora_server.h"
#include "simulate/market_simulation.h"

#include <memory>

namespace vserver {

// Runs the market simulation when the server is started with --simulate.
class SimulationModule : public ServerModule {
public:
    explicit SimulationModule(ServerContext &ctx)
        : m_ctx(ctx)
    {
    }

    void registerRoutes(QHttpServer &http) override;

private:
    ServerContext &m_ctx;
    std::unique_ptr<MarketSimulation> m_simulation;
};

} // namespace vserver
