#pragma once

// The console against a real backend, for a section's tests: an in-process velora-server (tweak
// its configuration before it starts), an administrator, the application root with its backend
// client, a signed-in session, every snack message recorded, and writes made behind the
// console's back as another client would make them (the change feeds see them).

#include "app/app_settings.h"
#include "app/my_app.h"
#include "app/supabase_service.h"
#include "auth/account_store.h"
#include "backend/realtime_client.h"
#include "backend/session_store.h"
#include "backend/supabase_client.h"
#include "common/live_table.h"
#include "common/section_context.h"
#include "common/snack_queue.h"
#include "storage/table_store.h"
#include "support/console_root.h"
#include "support/request_barrier.h"
#include "support/snack_recorder.h"
#include "support/test_server.h"
#include "support/test_settings.h"

#include <QColor>
#include <QJsonObject>
#include <QObject>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>

class ConsoleFixture {
public:
    using Tweak = std::function<void(vserver::ServerConfig &)>;

    static inline const QString email = QStringLiteral("admin@velora.test");
    static inline const QString password = QStringLiteral("secreto-admin");

    // The server, an administrator, the application root and, unless told otherwise, a session.
    bool start(const Tweak &tweak = {}, bool signIn = true)
    {
        if (!m_server.start([&](vserver::ServerConfig &config) {
                if (tweak)
                    tweak(config);
            }))
            return false;
        vserver::AccountStore accounts(*m_server.server().context().db);
        vserver::NewAccount admin;
        admin.email = email;
        admin.password = password;
        admin.userMetadata = QJsonObject{{"name", "Admin"}};
        admin.appMetadata = QJsonObject{{"role", "admin"}};
        vserver::Account created;
        if (!accounts.create(admin, &created).ok())
            return false;

        AppSettings settings = testsettings::forBackend(QUrl(m_server.baseUrl()), m_server.anonKey());
        if (functionsBaseUrl)
            settings.functionsBaseUrl = *functionsBaseUrl;
        MyApp *app = m_root.open(settings, std::make_unique<MemorySessionStore>());
        snacks = std::make_unique<SnackRecorder>(app->snacks());
        return !signIn || this->signIn();
    }

    bool signIn(const QString &as = email, const QString &withPassword = password)
    {
        std::optional<bool> ok;
        QObject context;
        client()->signInWithPassword(as, withPassword, &context,
                                     [&ok](const Result<AuthSession> &result) { ok = result.ok(); });
        return QTest::qWaitFor([&] { return ok.has_value(); }, 15000) && *ok;
    }

    ~ConsoleFixture()
    {
        snacks.reset();
        m_root.close();
    }

    bool insert(const QString &table, const QList<QJsonObject> &rows)
    {
        const auto stored = vserver::TableStore(m_server.server().context()).insert(table, rows);
        if (!stored.ok())
            qWarning("insert into %s failed", qPrintable(table));
        return stored.ok();
    }
    bool update(const QString &table, const QString &id, const QJsonObject &patch)
    {
        const auto query = vserver::TableQuery::where({vserver::RowFilter::eq(QStringLiteral("id"), id)});
        return vserver::TableStore(m_server.server().context()).update(table, query, patch).ok();
    }
    QList<QJsonObject> rows(const QString &table)
    {
        QList<QJsonObject> list;
        const auto found = vserver::TableStore(m_server.server().context()).select(table);
        if (found.ok()) {
            for (int i = 0; i < found.value().size(); ++i)
                list.append(found.value().object(i));
        }
        return list;
    }

    // The row with that "id", if the table holds it.
    std::optional<QJsonObject> row(const QString &table, const QString &id)
    {
        for (const QJsonObject &candidate : rows(table)) {
            if (candidate.value(QStringLiteral("id")).toString() == id)
                return candidate;
        }
        return std::nullopt;
    }

    // Until every table's change feed is joined: the server has subscribed it, so a write made
    // from now on reaches it.
    static bool waitForFeeds(std::initializer_list<const LiveTable *> tables, int timeoutMs = 10000)
    {
        return QTest::qWaitFor(
            [&] {
                return std::all_of(tables.begin(), tables.end(), [](const LiveTable *table) {
                    return table->feedState() == RealtimeChannel::State::Joined;
                });
            },
            timeoutMs);
    }

    // Until the server has answered a request sent after everything the console sent so far
    // (see requestBarrier).
    bool barrier()
    {
        return requestBarrier(client()->network(), QUrl(m_server.baseUrl() + QStringLiteral("/__barrier")));
    }

    TestServer &server() { return m_server; }
    SupabaseClient *client() const { return SupabaseService::client(); }
    RealtimeClient &feed() const { return RealtimeClient::of(*SupabaseService::client()); }
    MyApp *app() const { return m_root.app(); }
    // What the shell hands a section: a state made here takes it before it opens.
    SectionContext *context() const { return m_root.app()->sections(); }

    std::unique_ptr<SnackRecorder> snacks;
    // Where the console calls the functions, when not on the server itself (set before start()).
    std::optional<QUrl> functionsBaseUrl;

private:
    TestServer m_server;
    ConsoleRoot m_root;
};
