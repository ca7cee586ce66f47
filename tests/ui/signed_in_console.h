#pragma once

// The console's root signed in to a server, as the home shell finds it after the login screen:
// the backend client, the application root with settings for that server, and a session. For
// the drivers and benches that show a section without going through the login screen.

#include "app/app_settings.h"
#include "app/home_screen_state.h"
#include "app/my_app.h"
#include "app/supabase_service.h"
#include "backend/session_store.h"
#include "backend/supabase_client.h"
#include "support/console_root.h"
#include "support/test_settings.h"
#include "ui/qml_window.h"

#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <memory>
#include <optional>

class SignedInConsole {
public:
    // The bot server is the one that `baseUrl` serves unless another address is given.
    bool start(const QString &baseUrl, const QString &anonKey, const QString &email, const QString &password,
               const QUrl &botServerUrl = {})
    {
        AppSettings settings = testsettings::forBackend(QUrl(baseUrl), anonKey);
        if (!botServerUrl.isEmpty())
            settings.botServerUrl = botServerUrl;
        m_root.open(settings, std::make_unique<MemorySessionStore>());

        std::optional<Result<AuthSession>> signedIn;
        QObject context;
        SupabaseService::client()->signInWithPassword(
            email, password, &context, [&](Result<AuthSession> r) { signedIn.emplace(std::move(r)); });
        return QTest::qWaitFor([&] { return signedIn.has_value(); }, 20000) && signedIn->ok();
    }

    MyApp *root() const { return m_root.app(); }

    // A window showing the home shell (or another file of the console's QML module).
    static std::unique_ptr<QQuickView>
    showView(const QSize &size, const QUrl &source = QUrl(QStringLiteral("qrc:/Velora/app/HomeScreen.qml")))
    {
        return qmlwindow::show(source, size);
    }

    // The home shell's state in a window showing it: where a section is chosen, as the rail does.
    static HomeScreenState *home(const QQuickView &view)
    {
        return view.rootObject()->findChild<HomeScreenState *>();
    }

    // The home shell in a window with the section at `index` chosen; null when the shell does
    // not show.
    static std::unique_ptr<QQuickView> showSection(const QSize &size, int index)
    {
        auto view = showView(size);
        HomeScreenState *shell = view ? home(*view) : nullptr;
        if (!shell)
            return nullptr;
        shell->select(index);
        return view;
    }

private:
    ConsoleRoot m_root;
};
