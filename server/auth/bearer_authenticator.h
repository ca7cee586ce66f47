#pragma once

#include "auth/account_store.h"
#include "core/velora_server.h"
#include "storage/row_rules.h"

#include <QHttpServerRequest>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace vserver {

// Who a request's "Authorization: Bearer" user token names, checked as the auth server's own
// middleware does: a valid signature, an unexpired token, an account that still exists and is
// not switched off, and a session that has not been ended. Failures carry GoTrue's status, code
// and message. Every route that takes user tokens checks them so, at every request: a token
// stops working the moment its account or session does. The account and session are looked up
// in the database once, then known from LiveSessions until a change to the account ends that.
class BearerAuthenticator {
public:
    struct Check {
        int status = 200;  // 401 without a bearer, 403 for every other refusal
        QString errorCode; // no_authorization, bad_jwt, user_not_found, session_not_found
        QString message;
        std::optional<Account> account;
        QString sessionId;
        QJsonObject claims;
        bool ok() const { return account.has_value(); }
        // The rights on the tables that the account's role gives.
        Access access() const;
    };

    explicit BearerAuthenticator(ServerContext &ctx)
        : m_ctx(ctx)
    {
    }

    Check check(const QHttpServerRequest &request);
    // The account and session checks alone, for the claims of a token already verified.
    Check checkClaims(const QJsonObject &claims);

private:
    ServerContext &m_ctx;
};

} // namespace vserver
