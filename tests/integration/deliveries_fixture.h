#pragma once

// The delivery tracking section against a real backend: an in-process velora-server (its row
// cap set by the test), a signed-in administrator, the application root, and writes made
// behind the console's back as another client would make them. Snack messages are recorded by
// the orders section's SnackRecorder.

#include "app/app_settings.h"
#include "app/my_app.h"
#include "app/supabase_service.h"
#include "auth/account_store.h"
#include "backend/realtime_client.h"
#include "backend/session_store.h"
#include "backend/supabase_client.h"
#include "deliveries/delivery_tracking_screen.h"
#include "integration/orders_fixture.h"
#include "storage/table_store.h"
#include "support/test_server.h"

#include <functional>
#include <memory>
#include <optional>

class DeliveriesFixture {
public:
    static inline const QString email = QStringLiteral("tracking@velora.test");
    static inline const QString password = QStringLiteral("secreto-tracking");

    bool start(const std::function<void(vserver::ServerConfig &)> &tweak = [](vserver::ServerConfig &) {})
    {
        if (!m_server.start(tweak))
            return false;
        vserver::AccountStore accounts(*m_server.server().context().db);
        vserver::NewAccount admin;
        admin.email = email;
        admin.password = password;
        admin.appMetadata = QJsonObject{{"role", "admin"}};
        vserver::Account created;
        if (!accounts.create(admin, &created).ok())
            return false;

        SupabaseService::initialize(QUrl(m_server.baseUrl()), m_server.anonKey(),
                                    std::make_unique<MemorySessionStore>());
        AppSettings settings = AppSettings::load(QStringLiteral("/nonexistent/admin.ini")).value();
        settings.backendUrl = QUrl(m_server.baseUrl());
        settings.anonKey = m_server.anonKey();
        m_app = std::make_unique<MyApp>(settings, SupabaseService::client());
        snacks = std::make_unique<SnackRecorder>(m_app->snacks());

        std::optional<bool> ok;
        QObject context;
        SupabaseService::client()->signInWithPassword(
            email, password, &context, [&ok](const Result<AuthSession> &result) { ok = result.ok(); });
        return QTest::qWaitFor([&] { return ok.has_value(); }, 15000) && *ok;
    }

    ~DeliveriesFixture()
    {
        snacks.reset();
        m_app.reset();
        SupabaseService::shutdown();
    }

    bool insert(const QList<QJsonObject> &rows)
    {
        return vserver::TableStore(m_server.server().context()).insert(table, rows).ok();
    }
    bool update(const QString &id, const QJsonObject &patch)
    {
        const auto query = vserver::TableQuery::where({vserver::RowFilter::eq(QStringLiteral("id"), id)});
        return vserver::TableStore(m_server.server().context()).update(table, query, patch).ok();
    }

    RealtimeClient &feed() const { return RealtimeClient::of(*SupabaseService::client()); }

    std::unique_ptr<SnackRecorder> snacks;

private:
    static inline const QString table = QStringLiteral("delivery_orders");
    TestServer m_server;
    std::unique_ptr<MyApp> m_app;
};
