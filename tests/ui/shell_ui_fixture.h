#pragma once

// The console shell's QML under test: an in-process velora-server with one account, the real
// application root and backend client, and a window showing one of the shell's screens.

#include "app/console_startup.h"
#include "app/supabase_service.h"
#include "backend/session_store.h"
#include "backend/supabase_client.h"
#include "integration/auth_test_support.h"
#include "support/console_root.h"
#include "support/request_barrier.h"
#include "support/test_settings.h"
#include "ui/qml_window.h"

#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <memory>

class ShellUiFixture {
public:
    static inline const QString email = QStringLiteral("ana@velora.test");
    static inline const QString password = QStringLiteral("secreto-ana");

    bool startServer()
    {
        ConsoleStartup::prepareToolkit();
        return m_server.start() &&
               authtest::createAccount(m_server, email, password, QJsonObject{{"full_name", "Ana Ruiz"}});
    }

    // The application root and client, with a session saved by an earlier run, if given.
    void openApp(const QByteArray &savedSession = {})
    {
        auto store = std::make_unique<MemorySessionStore>(savedSession);
        m_store = store.get();
        m_root.open(testsettings::forBackend(QUrl(m_server.baseUrl()), m_server.anonKey()), std::move(store));
    }

    bool signIn() { return authtest::signIn(*client(), email, password).ok(); }

    // Shows a QML file of the module in a window of the given size.
    QQuickItem *show(const QString &file, int width = 1280, int height = 800)
    {
        m_view = qmlwindow::showModuleFile(QStringLiteral("app/") + file, width, height);
        return m_view ? m_view->rootObject() : nullptr;
    }

    void closeApp()
    {
        m_view.reset();
        m_root.close();
        m_store = nullptr;
    }

    // Until the server has answered a request sent after everything the console sent so far
    // (see requestBarrier).
    bool barrier()
    {
        return requestBarrier(client()->network(), QUrl(m_server.baseUrl() + QStringLiteral("/__barrier")));
    }

    QByteArray savedSession() const { return m_store ? m_store->saved() : QByteArray(); }
    QQuickView *view() const { return m_view.get(); }
    SupabaseClient *client() const { return SupabaseService::client(); }
    TestServer &server() { return m_server; }

    // By object name, among QObject children and visual children (delegates of a Repeater
    // have only a visual parent).
    template<typename T = QQuickItem> T *find(const QString &name) const
    {
        return qobject_cast<T *>(findIn(m_view->rootObject(), name));
    }

    static QObject *findIn(QQuickItem *root, const QString &name)
    {
        if (QObject *found = root->findChild<QObject *>(name))
            return found;
        for (QQuickItem *child : root->childItems()) {
            if (child->objectName() == name)
                return child;
            if (QObject *found = findIn(child, name))
                return found;
        }
        return nullptr;
    }

private:
    TestServer m_server;
    ConsoleRoot m_root;
    std::unique_ptr<QQuickView> m_view;
    MemorySessionStore *m_store = nullptr;
};
