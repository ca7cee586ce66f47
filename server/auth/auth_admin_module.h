#pragma once

#include "core/velora_server.h"

#include <QHttpServerRequest>
#include <QHttpServerResponse>

namespace vserver {

// What server-side programs use of the auth server, as GoTrue answers it: the admin interface
// at /auth/v1/admin/users (create, list, read, change and delete accounts), open to the
// service-role key alone, and PUT /auth/v1/user, where a signed-in user changes its own
// password and user_metadata. Rights never follow from user_metadata, so what a user writes
// there changes what it may do in nothing.
class AuthAdminModule : public ServerModule {
public:
    explicit AuthAdminModule(ServerContext &ctx)
        : m_ctx(ctx)
    {
    }

    void registerRoutes(QHttpServer &http) override;

private:
    QHttpServerResponse createUser(const QHttpServerRequest &request);
    QHttpServerResponse listUsers(const QHttpServerRequest &request);
    QHttpServerResponse getUser(const QString &id, const QHttpServerRequest &request);
    QHttpServerResponse updateUser(const QString &id, const QHttpServerRequest &request);
    QHttpServerResponse deleteUser(const QString &id, const QHttpServerRequest &request);
    QHttpServerResponse updateOwnUser(const QHttpServerRequest &request);

    // The refusal of a request that does not carry the service-role key, if any.
    std::optional<QHttpServerResponse> requireServiceRole(const QHttpServerRequest &request);

    ServerContext &m_ctx;
};

} // namespace vserver
