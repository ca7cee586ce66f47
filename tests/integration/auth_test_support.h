#pragma once

// Helpers of the console's auth tests: accounts made directly in an in-process velora-server,
// and waiting for the backend client's asynchronous calls.

#include "auth/account_store.h"
#include "backend/supabase_client.h"
#include "common/result.h"
#include "support/test_server.h"

#include <QJsonObject>
#include <QObject>
#include <QTest>
#include <functional>
#include <optional>

namespace authtest {

inline bool createAccount(TestServer &server, const QString &email, const QString &password,
                          const QJsonObject &userMetadata = {}, QString *id = nullptr)
{
    vserver::AccountStore store(*server.server().context().db);
    vserver::NewAccount account;
    account.email = email;
    account.password = password;
    account.userMetadata = userMetadata;
    // The console is used by staff: the tests sign in as the market's admin.
    account.appMetadata = QJsonObject{{QStringLiteral("role"), QStringLiteral("admin")}};
    vserver::Account created;
    const auto outcome = store.create(account, &created);
    if (!outcome.ok())
        qWarning("cannot create %s: %s", qPrintable(email), qPrintable(outcome.message));
    if (id)
        *id = created.id;
    return outcome.ok();
}

// Runs an asynchronous call with a context of its own and waits for its result.
template<typename T>
Result<T> await(const std::function<void(QObject *, std::function<void(Result<T>)>)> &start,
                int timeoutMs = 15000)
{
    QObject context;
    std::optional<Result<T>> result;
    start(&context, [&result](Result<T> r) { result.emplace(std::move(r)); });
    if (!QTest::qWaitFor([&] { return result.has_value(); }, timeoutMs))
        return Result<T>::failure(QStringLiteral("test: no reply in time"));
    return std::move(*result);
}

inline Result<AuthSession> signIn(SupabaseClient &client, const QString &email, const QString &password)
{
    return await<AuthSession>([&](QObject *context, std::function<void(Result<AuthSession>)> done) {
        client.signInWithPassword(email, password, context, std::move(done));
    });
}

inline Result<void> signOut(SupabaseClient &client)
{
    return await<void>([&](QObject *context, std::function<void(Result<void>)> done) {
        client.signOut(context, std::move(done));
    });
}

inline Result<void> refresh(SupabaseClient &client)
{
    return await<void>([&](QObject *context, std::function<void(Result<void>)> done) {
        client.refreshSession(context, std::move(done));
    });
}

} // namespace authtest
