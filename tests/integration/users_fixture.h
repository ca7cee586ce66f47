#pragma once

// The users section against a real backend: an in-process velora-server with a signed-in
// administrator, the application root with its snack queue, accounts written behind the
// console's back, and a sign-in by phone as a messenger's own app would make it.

#include "app/app_settings.h"
#include "app/my_app.h"
#include "app/supabase_service.h"
#include "auth/account_store.h"
#include "backend/session_store.h"
#include "backend/supabase_client.h"
#include "server/auth_test_http.h"
#include "support/snack_recorder.h"
#include "support/test_server.h"
#include "users/admin_users_list_screen.h"

#include <QJsonObject>
#include <QTest>
#include <memory>
#include <optional>

class UsersFixture {
public:
    static inline const QString adminEmail = QStringLiteral("admin@velora.test");
    static inline const QString adminPassword = QStringLiteral("secreto-admin");

    // The server, an administrator (whose profile says "admin" too, so the list never shows
    // it), the application root and, unless told otherwise, the administrator's session.
    bool start(bool signIn = true)
    {
        if (!m_server.start())
            return false;
        QJsonObject profile{{"name", "Admin Velora"}, {"role", "admin"}};
        if (createAccount(adminEmail, QString(), adminPassword, profile, QJsonObject{{"role", "admin"}})
                .isEmpty())
            return false;

        SupabaseService::initialize(QUrl(m_server.baseUrl()), m_server.anonKey(),
                                    std::make_unique<MemorySessionStore>());
        AppSettings settings = AppSettings::load(QStringLiteral("/nonexistent/admin.ini")).value();
        settings.backendUrl = QUrl(m_server.baseUrl());
        settings.anonKey = m_server.anonKey();
        settings.functionsBaseUrl = QUrl(m_server.baseUrl() + QStringLiteral("/functions/v1"));
        m_app = std::make_unique<MyApp>(settings, SupabaseService::client());
        snacks = std::make_unique<SnackRecorder>(m_app->snacks());
        m_http.setBaseUrl(m_server.baseUrl());
        m_http.setApiKey(m_server.anonKey());
        return !signIn || this->signIn(adminEmail, adminPassword);
    }

    ~UsersFixture()
    {
        snacks.reset();
        m_app.reset();
        SupabaseService::shutdown();
    }

    bool signIn(const QString &email, const QString &password)
    {
        std::optional<bool> ok;
        QObject context;
        SupabaseService::client()->signInWithPassword(
            email, password, &context, [&ok](const Result<AuthSession> &result) { ok = result.ok(); });
        return QTest::qWaitFor([&] { return ok.has_value(); }, 15000) && *ok;
    }

    // An account made as the backend's own tools make it; its id, or nothing on failure.
    QString createAccount(const QString &email, const QString &phone, const QString &password,
                          const QJsonObject &profile, const QJsonObject &appMetadata = {})
    {
        vserver::AccountStore accounts(*m_server.server().context().db);
        vserver::NewAccount account;
        account.email = email;
        account.phone = phone;
        account.password = password;
        account.userMetadata = profile;
        account.appMetadata = appMetadata;
        vserver::Account created;
        if (!accounts.create(account, &created).ok())
            return {};
        return created.id;
    }

    // The status of a sign-in by phone and password: 200 when it lets the person in.
    int signInByPhone(const QString &phone, const QString &password)
    {
        const QJsonObject body{{"phone", phone}, {"password", password}};
        return m_http
            .send("POST", QStringLiteral("/auth/v1/token?grant_type=password"),
                  QJsonDocument(body).toJson(QJsonDocument::Compact))
            .status;
    }

    // Opens the section as the shell does and waits for its first load.
    std::unique_ptr<AdminUsersListScreenState> openList()
    {
        auto screen = std::make_unique<AdminUsersListScreenState>();
        screen->open();
        if (!QTest::qWaitFor([&] { return !screen->loading(); }, 15000))
            qWarning("the users did not load");
        return screen;
    }

    TestServer &server() { return m_server; }
    MyApp *app() const { return m_app.get(); }

    std::unique_ptr<SnackRecorder> snacks;

private:
    TestServer m_server;
    std::unique_ptr<MyApp> m_app;
    AuthTestHttp m_http;
};
