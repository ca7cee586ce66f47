#pragma once

// The users section against a real backend: the console fixture, whose administrator's profile
// says "admin" too (so the list never shows it), accounts written behind the console's back,
// and a sign-in by phone as a messenger's own app would make it.

#include "server/auth_test_http.h"
#include "support/console_fixture.h"
#include "users/admin_users_list_screen.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <memory>

class UsersFixture : public ConsoleFixture {
public:
    bool start(bool signIn = true)
    {
        if (!ConsoleFixture::start({}, false))
            return false;
        vserver::AccountStore accounts(*server().server().context().db);
        const auto admin = accounts.findByEmail(email);
        if (!admin)
            return false;
        QJsonObject profile = admin->userMetadata;
        profile.insert("role", "admin");
        if (!accounts.updateMetadata(admin->id, profile, std::nullopt).ok())
            return false;
        m_http.setBaseUrl(server().baseUrl());
        m_http.setApiKey(server().anonKey());
        return !signIn || this->signIn();
    }

    // An account made as the backend's own tools make it; its id, or nothing on failure.
    QString createAccount(const QString &email, const QString &phone, const QString &password,
                          const QJsonObject &profile)
    {
        vserver::AccountStore accounts(*server().server().context().db);
        vserver::NewAccount account;
        account.email = email;
        account.phone = phone;
        account.password = password;
        account.userMetadata = profile;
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
        screen->setContext(context());
        screen->open();
        if (!QTest::qWaitFor([&] { return !screen->loading(); }, 15000))
            qWarning("the users did not load");
        return screen;
    }

private:
    AuthTestHttp m_http;
};
