#pragma once

#include "bot/bot_store.h"
#include "core/velora_server.h"

#include <QDateTime>
#include <QHttpServerRequest>
#include <QHttpServerResponse>

namespace vserver {

// The bot server's HTTP API under /bot_velora: status, settings and the changes the console
// makes to them. The bot server is a service of its own beside the project's API, so these
// routes take no project key and no token; the server listens on loopback unless told otherwise.
// With no credentials to check, a page open in a browser on the same machine could still reach
// them: every request that carries an Origin header (a browser always sends one, the console
// never does) is refused, and no CORS preflight is ever granted.
class BotApiModule : public ServerModule {
public:
    explicit BotApiModule(ServerContext &ctx)
        : m_ctx(ctx)
    {
    }

    bool createSchema(ServerContext &ctx, QString *error) override;
    void registerRoutes(QHttpServer &http) override;

private:
    QHttpServerResponse status();
    QHttpServerResponse settings();
    QHttpServerResponse toggle();
    QHttpServerResponse setResponseTypes(const QHttpServerRequest &request);
    QHttpServerResponse changeList(const QHttpServerRequest &request, BotStore::PhoneList list, bool add);

    QHttpServerResponse storeFailure(const QString &error) const;
    BotStore store() const { return BotStore(*m_ctx.db); }

    ServerContext &m_ctx;
    QDateTime m_startedAt;
};

} // namespace vserver
