#pragma once

// The dashboard section in a real window (offscreen): the real application root, backend client
// and shared DashboardService, against velora-server with the demo market or against the
// scripted fake server.

#include "app/console_startup.h"
#include "app/supabase_service.h"
#include "backend/session_store.h"
#include "backend/supabase_client.h"
#include "common/section_context.h"
#include "dashboard/dashboard_service.h"
#include "support/console_root.h"
#include "support/fake_server.h"
#include "support/test_server.h"
#include "support/test_settings.h"
#include "ui/qml_window.h"

#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <memory>
#include <optional>

class DashboardUiFixture {
public:
    static inline const QString adminEmail = QStringLiteral("dash-ui@velora.test");
    static inline const QString adminPassword = QStringLiteral("dash ui password");

    DashboardUiFixture() { ConsoleStartup::prepareToolkit(); }

    bool startSeededServer()
    {
        m_server = std::make_unique<TestServer>();
        return m_server->start([](vserver::ServerConfig &config) {
            config.seed = QStringLiteral("demo");
            config.adminEmail = adminEmail;
            config.adminPassword = adminPassword;
        });
    }

    bool startFakeServer() { return m_fake.listen(); }
    FakeServer &fake() { return m_fake; }

    // The root and its client against velora-server, signed in as the demo admin.
    bool openSeededApp()
    {
        open(QUrl(m_server->baseUrl()), m_server->anonKey(), {});
        std::optional<Result<AuthSession>> signedIn;
        QObject context;
        client()->signInWithPassword(adminEmail, adminPassword, &context,
                                     [&](Result<AuthSession> r) { signedIn.emplace(std::move(r)); });
        if (!QTest::qWaitFor([&] { return signedIn.has_value(); }, 15000) || !signedIn->ok())
            return false;
        return true;
    }

    // The root and its client against the fake server, with a session it takes as signed in.
    void openFakeApp()
    {
        open(m_fake.httpUrl(), QStringLiteral("anon"), FakeServer::sessionReply(QStringLiteral("t1")));
    }

    QQuickItem *showScreen(int width = 1280, int height = 800)
    {
        m_view = qmlwindow::showSectionFile(QStringLiteral("dashboard/DashboardScreen.qml"),
                                            m_root.app()->sections(), width, height);
        return m_view ? m_view->rootObject() : nullptr;
    }

    // The home shell, whose first section is the dashboard: the section is as wide as the
    // window leaves it beside the rail.
    QQuickItem *showInShell(int width, int height)
    {
        m_view = qmlwindow::showModuleFile(QStringLiteral("app/HomeScreen.qml"), width, height);
        return m_view ? m_view->rootObject() : nullptr;
    }

    void closeScreen() { m_view.reset(); }

    void closeApp()
    {
        m_view.reset();
        m_root.close();
    }

    QQuickView *view() const { return m_view.get(); }
    SupabaseClient *client() const { return SupabaseService::client(); }
    DashboardService *service() const { return m_root.app()->sections()->shared<DashboardService>(); }
    QObject *state() const
    {
        return m_view->rootObject()->findChild<QObject *>(QStringLiteral("dashboardState"));
    }

    template<typename T = QQuickItem> T *find(const QString &name) const
    {
        return m_view->rootObject()->findChild<T *>(name);
    }

    // Items of that name in the visual tree, in its order (a Repeater's items are found only
    // there, not among the QObject children).
    QList<QQuickItem *> findAll(const QString &name) const
    {
        return qmlwindow::itemsNamed(m_view->rootObject(), name);
    }

    // Whether the item and every item above it are shown.
    static bool shown(const QQuickItem *item) { return item && item->isVisible(); }

private:
    void open(const QUrl &backend, const QString &anonKey, const QByteArray &savedSession)
    {
        m_root.open(testsettings::forBackend(backend, anonKey),
                    std::make_unique<MemorySessionStore>(savedSession));
    }

    std::unique_ptr<TestServer> m_server;
    FakeServer m_fake;
    ConsoleRoot m_root;
    std::unique_ptr<QQuickView> m_view;
};
