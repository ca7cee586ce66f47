#pragma once

#include "core/client_limits.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QString>

namespace vserver {

struct ServerConfig;

// How often one may knock on /auth/v1/token. As the hosted auth server does, every request draws
// on its address's bucket (30 at once, then the configured number per five minutes); beyond
// that, every wrong password draws on its account's, whoever sends it (ServerConfig:
// 10 at once, then one each 30 seconds), so that guesses spread over many addresses are held
// back too. Buckets fill up again with time: the right password is never locked out for good.
class SignInThrottle {
public:
    explicit SignInThrottle(const ServerConfig &config);

    // Takes the address's turn; false when it has none left.
    bool admitRequest(const QHostAddress &address);
    // Whether the account (its e-mail or phone, as the client wrote it) may be tried now.
    bool mayTry(const QString &login) const;
    void wrongPassword(const QString &login);

private:
    static QByteArray loginKey(const QString &login);
    qint64 now() const { return m_clock.elapsed(); }

    QElapsedTimer m_clock;
    TokenBuckets m_addresses;
    TokenBuckets m_accounts;
};

} // namespace vserver
