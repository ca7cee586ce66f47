# Files of server/simulate, relative to server/.
list(APPEND VELORA_SERVER_SOURCES
    simulate/market_simulation.h
    simulate/market_simulation.cpp
    simulate/simulation_module.h
    simulate/simulation_module.cpp
)
