#pragma once

// The orders section against a real backend: an in-process velora-server with a signed-in
// administrator, the application root with its backend client and snack queue, and helpers to
// write the market's tables behind the console's back (as another client would).

#include "app/app_settings.h"
#include "app/my_app.h"
#include "app/snack_queue.h"
#include "app/supabase_service.h"
#include "auth/account_store.h"
#include "backend/session_store.h"
#include "backend/supabase_client.h"
#include "orders/orders_dashboard_screen.h"
#include "storage/table_store.h"
#include "support/test_server.h"

#include <QColor>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QTest>
#include <QTimer>
#include <memory>
#include <optional>

// Every snack message raised, in order. Each is dismissed as soon as it shows, so a test does
// not sit through four seconds per message; the queue still shows them one after another.
class SnackRecorder : public QObject {
public:
    struct Message {
        QString text;
        QColor background;
    };

    explicit SnackRecorder(SnackQueue *queue)
        : m_queue(queue)
    {
        connect(queue, &SnackQueue::currentChanged, this, [this] {
            if (!m_queue->showing())
                return;
            m_messages.append({m_queue->text(), m_queue->background()});
            QTimer::singleShot(0, m_queue, &SnackQueue::dismiss);
        });
    }

    QStringList texts() const
    {
        QStringList list;
        for (const Message &message : m_messages)
            list.append(message.text);
        return list;
    }
    const QList<Message> &messages() const { return m_messages; }
    bool waitFor(int count, int timeoutMs = 10000) const
    {
        return QTest::qWaitFor([&] { return m_messages.size() >= count; }, timeoutMs);
    }
    void clear() { m_messages.clear(); }

private:
    SnackQueue *m_queue;
    QList<Message> m_messages;
};

class OrdersFixture {
public:
    static inline const QString email = QStringLiteral("admin@velora.test");
    static inline const QString password = QStringLiteral("secreto-admin");

    // The server, an administrator, the application root and, unless told otherwise, a session.
    bool start(bool signIn = true)
    {
        if (!m_server.start())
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

        SupabaseService::initialize(QUrl(m_server.baseUrl()), m_server.anonKey(),
                                    std::make_unique<MemorySessionStore>());
        AppSettings settings = AppSettings::load(QStringLiteral("/nonexistent/admin.ini")).value();
        settings.backendUrl = QUrl(m_server.baseUrl());
        settings.anonKey = m_server.anonKey();
        settings.functionsBaseUrl = QUrl(m_server.baseUrl() + QStringLiteral("/functions/v1"));
        m_app = std::make_unique<MyApp>(settings, SupabaseService::client());
        snacks = std::make_unique<SnackRecorder>(m_app->snacks());
        return !signIn || this->signIn();
    }

    bool signIn()
    {
        std::optional<bool> ok;
        QObject context;
        client()->signInWithPassword(email, password, &context,
                                     [&ok](const Result<AuthSession> &result) { ok = result.ok(); });
        return QTest::qWaitFor([&] { return ok.has_value(); }, 15000) && *ok;
    }

    ~OrdersFixture()
    {
        snacks.reset();
        m_app.reset();
        SupabaseService::shutdown();
    }

    // Opens the section as the shell does and waits for its first orders and deliveries.
    std::unique_ptr<OrdersDashboardScreenState> openScreen()
    {
        auto screen = std::make_unique<OrdersDashboardScreenState>();
        screen->open();
        if (!QTest::qWaitFor([&] { return !screen->loading(); }, 15000))
            qWarning("the orders did not load");
        return screen;
    }

    // Writes as another client would: the change feeds see it.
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

    // An order as the shop writes it; "created_at" decides its place in the list.
    static QJsonObject order(const QString &id, const QString &status, const QString &createdAt,
                             const QJsonObject &extra = {})
    {
        QJsonObject row{{"id", id},
                        {"status", status},
                        {"user_name", "Cliente " + id.left(4)},
                        {"user_phone", "300 000 0000"},
                        {"delivery_address", "Calle 1 # 2-3"},
                        {"items", QJsonArray{QJsonObject{{"name", "Pan"}, {"price", 2.5}, {"quantity", 3}}}},
                        {"total", 7.5},
                        {"created_at", createdAt}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            row.insert(it.key(), it.value());
        return row;
    }

    TestServer &server() { return m_server; }
    SupabaseClient *client() const { return SupabaseService::client(); }
    MyApp *app() const { return m_app.get(); }

    std::unique_ptr<SnackRecorder> snacks;

private:
    TestServer m_server;
    std::unique_ptr<MyApp> m_app;
};
