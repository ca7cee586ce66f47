#pragma once

#include "core/velora_server.h"

namespace vserver {

// Fills an empty database with the demo market when the server is started with --seed demo.
// Registered after every other area, so that all tables exist when it runs; a database that
// already has accounts is left as it is, so restarting with the same options changes nothing.
class SeedModule : public ServerModule {
public:
    bool createSchema(ServerContext &ctx, QString *error) override;
    void registerRoutes(QHttpServer &) override {}
};

} // namespace vserver
