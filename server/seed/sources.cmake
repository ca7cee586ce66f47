# Files of server/seed, relative to server/.
list(APPEND VELORA_SERVER_SOURCES
    seed/demo_accounts.h
    seed/demo_accounts.cpp
    seed/seed_module.h
    seed/seed_module.cpp
    seed/market_catalogue.h
    seed/market_catalogue.cpp
    seed/market_seed.h
    seed/market_seed.cpp
)
