#pragma once

// Signed-in accounts for tests and benchmarks that talk to an in-process velora-server: an
// account of the wanted kind made in its store, a session opened for it, and an access token
// signed with the server's secret, as the auth routes would issue it.

#include "auth/account_store.h"
#include "auth/session_store.h"
#include "core/jwt.h"
#include "core/velora_server.h"

#include <QDateTime>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QString>

namespace testaccounts {

// Each role of the market (the admin reaches every table), and an account without one.
enum class Kind { Admin, Dispatcher, Seller, Messenger, NoRole };

// The role of the kind, as the server keeps it: in app_metadata (its rights) and in user_metadata
// (what the console shows).
inline QString roleOf(Kind kind)
{
    switch (kind) {
    case Kind::Admin:
        return QStringLiteral("admin");
    case Kind::Dispatcher:
        return QStringLiteral("Despachador");
    case Kind::Seller:
        return QStringLiteral("Vendedor");
    case Kind::Messenger:
        return QStringLiteral("Mensajero");
    case Kind::NoRole:
        break;
    }
    return {};
}

struct SignedIn {
    QString userId;
    QString sessionId;
    QString token;
    QString refreshToken;
};

// A token for an open session of the account, valid for lifetimeSeconds (negative: expired).
inline QString tokenFor(vserver::ServerContext &ctx, const QString &userId, const QString &sessionId,
                        qint64 lifetimeSeconds = 3600)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    return vserver::jwt::sign(QJsonObject{{QStringLiteral("sub"), userId},
                                          {QStringLiteral("aud"), QStringLiteral("authenticated")},
                                          {QStringLiteral("role"), QStringLiteral("authenticated")},
                                          {QStringLiteral("iat"), now - 60},
                                          {QStringLiteral("exp"), now + lifetimeSeconds},
                                          {QStringLiteral("session_id"), sessionId}},
                              ctx.keys.jwtSecret);
}

// A new account of the kind (with the given phone, or a random one), signed in; empty fields when
// the store refused it.
inline SignedIn signIn(vserver::ServerContext &ctx, Kind kind, qint64 lifetimeSeconds = 3600,
                       const QString &phone = {})
{
    vserver::NewAccount account;
    account.phone =
        !phone.isEmpty()
            ? phone
            : QStringLiteral("3%1").arg(QRandomGenerator::global()->bounded(100000000, 999999999));
    account.password = QStringLiteral("secret-%1").arg(QRandomGenerator::global()->generate());
    if (const QString role = roleOf(kind); !role.isEmpty()) {
        account.appMetadata = QJsonObject{{QStringLiteral("role"), role}};
        account.userMetadata = QJsonObject{{QStringLiteral("role"), role}};
    }
    vserver::Account created;
    if (!vserver::AccountStore(*ctx.db).create(account, &created).ok())
        return {};
    const auto session = vserver::SessionStore(*ctx.db).open(created.id);
    if (!session)
        return {};
    return {created.id, session->sessionId, tokenFor(ctx, created.id, session->sessionId, lifetimeSeconds),
            session->refreshToken};
}

// A fresh session of the server's one shared staff account (an admin, who reaches every table),
// made on first use.
inline SignedIn sharedStaff(vserver::ServerContext &ctx, qint64 lifetimeSeconds = 3600)
{
    const QString phone = QStringLiteral("300-000-0000");
    const auto existing = vserver::AccountStore(*ctx.db).findByPhone(phone);
    if (!existing)
        return signIn(ctx, Kind::Admin, lifetimeSeconds, phone);
    const auto session = vserver::SessionStore(*ctx.db).open(existing->id);
    if (!session)
        return {};
    return {existing->id, session->sessionId,
            tokenFor(ctx, existing->id, session->sessionId, lifetimeSeconds), session->refreshToken};
}

} // namespace testaccounts
