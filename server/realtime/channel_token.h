#pragma once

#include "core/server_keys.h"
#include "storage/row_rules.h"

#include <QJsonObject>
#include <QString>

namespace vserver {

// The token a channel acts with: whose rights decide which changes it may see.
class ChannelToken {
public:
    enum class Failure { None, Malformed, BadSignature, Expired, MissingClaims };

    // Checks a user JWT or the anon key against the project's secret at nowSeconds.
    static ChannelToken verify(const QString &token, const ServerKeys &keys, qint64 nowSeconds);

    bool isValid() const { return m_failure == Failure::None; }
    Failure failure() const { return m_failure; }
    // The reason in the form join replies carry ("<Code>: <message>").
    QString joinError() const;
    // The message a system error carries when a joined channel loses its token.
    QString shutdownMessage() const;

    const QString &token() const { return m_token; }
    QString role() const { return m_claims.value(QLatin1String("role")).toString(); }
    const QJsonObject &claims() const { return m_claims; }
    QString userId() const { return m_claims.value(QLatin1String("sub")).toString(); }
    qint64 expiresAt() const { return m_expiresAt; }

    // The rights of the account behind the token, looked up when the token is taken; the anon
    // key's are those of an anonymous caller.
    const Access &access() const { return m_access; }
    void setAccess(Access access) { m_access = std::move(access); }

    // Whether this change may reach a channel with these rights, by the tables' row-level rules.
    bool mayRead(const RowChange &change) const;

private:
    QString m_token;
    QJsonObject m_claims;
    qint64 m_expiresAt = 0;
    qint64 m_expiredSecondsAgo = 0;
    Failure m_failure = Failure::Malformed;
    Access m_access;
};

} // namespace vserver
