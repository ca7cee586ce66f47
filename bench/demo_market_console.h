#pragma once

// velora-server's binary with the demo market on a fresh data folder, and the console signed in
// to it as the market's admin: what the benches of the console's own windows measure.

#include "bench_support.h"
#include "ui/signed_in_console.h"

#include <QTemporaryDir>
#include <cstdio>

namespace bench {

// The console's root signed in to a server as `email`; says so when it cannot.
inline bool signInConsole(SignedInConsole &console, const QString &baseUrl, const QString &anonKey,
                          const QString &email, const QString &password)
{
    if (console.start(baseUrl, anonKey, email, password))
        return true;
    std::fprintf(stderr, "sign-in failed\n");
    return false;
}

class DemoMarketConsole {
public:
    bool start(const QString &email, const QString &password)
    {
        return m_dir.isValid() &&
               m_server.start(m_dir.path(), {QStringLiteral("--seed"), QStringLiteral("demo"),
                                             QStringLiteral("--admin-email"), email,
                                             QStringLiteral("--admin-password"), password}) &&
               signInConsole(m_console, m_server.baseUrl(), m_server.anonKey(), email, password);
    }

    QString dataDir() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    ServerProcess m_server;
    SignedInConsole m_console;
};

} // namespace bench
