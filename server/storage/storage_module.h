#pragma once

#include "core/velora_server.h"

namespace vserver {

// Makes the market's tables at start; the routes that reach them belong to the REST area.
class StorageModule : public ServerModule {
public:
    bool createSchema(ServerContext &ctx, QString *error) override;
    void registerRoutes(QHttpServer &) override {}
};

} // namespace vserver
