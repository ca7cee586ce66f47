#include "auth/sign_in_throttle.h"

#include "core/server_config.h"

#include <QCryptographicHash>

namespace vserver {

namespace {
// The size of the hosted auth server's buckets.
constexpr double kRequestBurst = 30;
} // namespace

SignInThrottle::SignInThrottle(const ServerConfig &config)
    : m_addresses(kRequestBurst, config.authRequestsPerFiveMinutes / 300.0)
    , m_accounts(config.signInFailureBurst, 1.0 / config.signInFailureRefillSeconds)
{
    m_clock.start();
}

QByteArray SignInThrottle::loginKey(const QString &login)
{
    // Logins come from the client at any length: the buckets keep a digest of them.
    return QCryptographicHash::hash(login.trimmed().toLower().toUtf8(), QCryptographicHash::Sha256);
}

bool SignInThrottle::admitRequest(const QHostAddress &address)
{
    return m_addresses.take(clientAddressKey(address).toUtf8(), now());
}

bool SignInThrottle::mayTry(const QString &login) const
{
    return m_accounts.hasToken(loginKey(login), now());
}

void SignInThrottle::wrongPassword(const QString &login)
{
    m_accounts.take(loginKey(login), now());
}

} // namespace vserver
