#pragma once

#include "bot/bot_store.h"
#include "core/velora_server.h"

#include <QDateTime>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <optional>

namespace vserver {

// The bot server's HTTP API under /bot_velora: status, settings and the changes the console
// makes to them. The bot server is a service of its own beside the project's API, so these
// routes take no project key; every request carries the user token of a signed-in account whose
// role may steer the bot (RoleRights), refused with 401 without one and 403 for another role.
// A page open in a browser cannot use the console's token, but every request that carries an
// Origin header (a browser always sends one, the console never does) is refused all the same, and
// no CORS preflight is ever granted.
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

    // Why the request may not use the bot API, if it may not.
    std::optional<QHttpServerResponse> refuseCaller(const QHttpServerRequest &request);
    QHttpServerResponse storeFailure(const QString &error) const;
    BotStore store() const { return BotStore(*m_ctx.db); }

    ServerContext &m_ctx;
    QDateTime m_startedAt;
};

} // namespace vserver
