#pragma once

// The console against a scripted backend, for a section's UI tests: the fake server answering as
// the test says, the backend client (with a session it takes as signed in, unless told
// otherwise) and the application root with settings for that server.

#include "support/console_root.h"
#include "support/fake_server.h"
#include "support/test_settings.h"

class ScriptedConsole {
public:
    enum Session { SignedIn, SignedOut };

    bool start(FakeServer::Handler handler, Session session = SignedIn)
    {
        if (!m_fake.listen())
            return false;
        m_fake.setHandler(std::move(handler));
        m_root.open(testsettings::forBackend(m_fake.httpUrl()),
                    std::make_unique<MemorySessionStore>(
                        session == SignedIn ? FakeServer::sessionReply(QStringLiteral("t1")) : QByteArray()));
        return true;
    }

    FakeServer &fake() { return m_fake; }
    const FakeServer &fake() const { return m_fake; }
    MyApp *app() const { return m_root.app(); }

private:
    // The fake server outlives the console that talks to it.
    FakeServer m_fake;
    ConsoleRoot m_root;
};
