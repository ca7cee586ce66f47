#include "simulate/simulation_module.h"

namespace vserver {

void SimulationModule::registerRoutes(QHttpServer &)
{
    // Every other area is in place by now; the first tick comes once the server is listening.
    if (!m_ctx.config.simulate)
        return;
    m_simulation = std::make_unique<MarketSimulation>(m_ctx, m_ctx.config.seedNumber);
    m_simulation->start(m_ctx.config.simulateIntervalMs, m_ctx.config.simulateSpeed);
}

} // namespace vserver
