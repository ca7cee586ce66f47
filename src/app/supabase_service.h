#pragma once

#include <QString>
#include <QUrl>
#include <memory>

class SessionStore;
class SupabaseClient;

// The one backend client of the process, made at start-up from the settings. Every service
// and section reaches the backend through SupabaseService::client().
class SupabaseService {
public:
    // Makes the client and restores a session an earlier run saved, without network; an
    // expired one is renewed in the background. Needs a QCoreApplication.
    static void initialize(const QUrl &backendUrl, const QString &anonKey,
                           std::unique_ptr<SessionStore> store);
    // Drops the client (before the application object goes).
    static void shutdown();

    static bool isInitialized();
    static SupabaseClient *client();

    // The saved session's name in the keychain, after the backend's host, as the official
    // clients name it ("sb-<host>-auth-token"), with the port when it is not the default one.
    static QString sessionKey(const QUrl &backendUrl);
    // The session store of a desktop: the keychain, or an owner-only file where there is none.
    static std::unique_ptr<SessionStore> defaultSessionStore(const QUrl &backendUrl);
};
