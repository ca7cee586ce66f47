/*
 * Keeps the process's single SupabaseClient in one static pointer that the class's static methods
 * fill, hand out and clear. initialize() has to run before client() is used, and shutdown() ends
 * that span.
 */
#include "app/supabase_service.h"

#include "backend/session_store_keychain.h"
#include "backend/supabase_client.h"

#include <QStandardPaths>

namespace {

std::unique_ptr<SupabaseClient> &theClient()
{
    static std::unique_ptr<SupabaseClient> client;
    return client;
}

} // namespace

void SupabaseService::initialize(const QUrl &backendUrl, const QString &anonKey,
                                 std::unique_ptr<SessionStore> store)
{
    // The client is stored before its own initialize() runs, so client() already works during the
    // restore. A second call replaces the earlier client.
    theClient() = std::make_unique<SupabaseClient>(backendUrl, anonKey, std::move(store));
    theClient()->initialize();
}

void SupabaseService::shutdown()
{
    theClient().reset();
}

bool SupabaseService::isInitialized()
{
    return theClient() != nullptr;
}

SupabaseClient *SupabaseService::client()
{
    // The assertion is gone in release builds, where a call made too early returns null.
    Q_ASSERT_X(theClient(), "SupabaseService::client", "used before SupabaseService::initialize");
    return theClient().get();
}

QString SupabaseService::sessionKey(const QUrl &backendUrl)
{
    // Host "abc.example.com" over https on 443 gives "sb-abc-auth-token"; "localhost" on port 8000
    // gives "sb-localhost-8000-auth-token". port() is -1 when the URL names none.
    const QString host = backendUrl.host().section(QLatin1Char('.'), 0, 0);
    const int port = backendUrl.port();
    const bool defaultPort = port < 0 || (backendUrl.scheme() == QLatin1String("https") && port == 443) ||
                             (backendUrl.scheme() == QLatin1String("http") && port == 80);
    const QString where = defaultPort ? host : host + QLatin1Char('-') + QString::number(port);
    return QStringLiteral("sb-") + where + QStringLiteral("-auth-token");
}

std::unique_ptr<SessionStore> SupabaseService::defaultSessionStore(const QUrl &backendUrl)
{
    const QString key = sessionKey(backendUrl);
    const QString file = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                         QStringLiteral("/velora/") + key + QStringLiteral(".json");
    return std::make_unique<KeychainSessionStore>(QStringLiteral("velora-admin"), key, file);
}
