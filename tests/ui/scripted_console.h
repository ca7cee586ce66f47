#pragma once

// The console against a scripted backend, for a section's UI tests: the fake server answering as
// the test says, the backend client (with a session it takes as signed in, unless told
// otherwise) and the application root with settings for that server.

#include "app/my_app.h"
#include "app/supabase_service.h"
#include "backend/session_store.h"
#include "support/fake_server.h"
#include "support/test_settings.h"

#include <memory>

class ScriptedConsole {
public:
    ScriptedConsole() = default;
    ScriptedConsole(const ScriptedConsole &) = delete;
    ScriptedConsole &operator=(const ScriptedConsole &) = delete;

    ~ScriptedConsole()
    {
        if (!m_app)
            return;
        m_app.reset();
        SupabaseService::shutdown();
    }

    enum Session { SignedIn, SignedOut };

    bool start(FakeServer::Handler handler, Session session = SignedIn)
    {
        if (!m_fake.listen())
            return false;
        m_fake.setHandler(std::move(handler));
        SupabaseService::initialize(
            m_fake.httpUrl(), QStringLiteral("anon"),
            std::make_unique<MemorySessionStore>(
                session == SignedIn ? FakeServer::sessionReply(QStringLiteral("t1")) : QByteArray()));
        m_app =
            std::make_unique<MyApp>(testsettings::forBackend(m_fake.httpUrl()), SupabaseService::client());
        return true;
    }

    FakeServer &fake() { return m_fake; }
    const FakeServer &fake() const { return m_fake; }
    MyApp *app() const { return m_app.get(); }

private:
    FakeServer m_fake;
    std::unique_ptr<MyApp> m_app;
};
