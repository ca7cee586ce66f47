#pragma once

#include "auth/sign_in_throttle.h"
#include "core/velora_server.h"

#include <QHttpServerRequest>
#include <QHttpServerResponse>

namespace vserver {

struct Account;

// The auth server at /auth/v1: password and refresh-token grants, logout and the current user,
// answering as GoTrue does, with its limits on how often the token grants may be asked.
class AuthModule : public ServerModule {
public:
    explicit AuthModule(ServerContext &ctx)
        : m_ctx(ctx)
        , m_throttle(ctx.config)
    {
    }

    bool createSchema(ServerContext &ctx, QString *error) override;
    void registerRoutes(QHttpServer &http) override;

private:
    QHttpServerResponse token(const QHttpServerRequest &request);
    QHttpServerResponse passwordGrant(const QHttpServerRequest &request);
    QHttpServerResponse refreshGrant(const QHttpServerRequest &request);
    QHttpServerResponse logout(const QHttpServerRequest &request);
    QHttpServerResponse currentUser(const QHttpServerRequest &request);

    // The A2 reply: a fresh access token for the session, its refresh token and the user.
    QHttpServerResponse sessionReply(const QHttpServerRequest &request, const Account &account,
                                     const QString &sessionId, const QString &refreshToken,
                                     qint64 signedInAt);

    ServerContext &m_ctx;
    SignInThrottle m_throttle;
};

} // namespace vserver
