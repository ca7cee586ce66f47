#pragma once

#include "app/app_settings.h"
#include "app/my_app.h"
#include "app/supabase_service.h"
#include "backend/session_store.h"

#include <memory>

// The console's application root over the process's backend client, made and ended together:
// the root holds on to the client, so it goes first and the client after it.
class ConsoleRoot {
public:
    ConsoleRoot() = default;
    ConsoleRoot(const ConsoleRoot &) = delete;
    ConsoleRoot &operator=(const ConsoleRoot &) = delete;
    ~ConsoleRoot() { close(); }

    MyApp *open(const AppSettings &settings, std::unique_ptr<SessionStore> store)
    {
        SupabaseService::initialize(settings.backendUrl, settings.anonKey, std::move(store));
        m_app = std::make_unique<MyApp>(settings, SupabaseService::client());
        return m_app.get();
    }

    void close()
    {
        if (!m_app)
            return;
        m_app.reset();
        SupabaseService::shutdown();
    }

    MyApp *app() const { return m_app.get(); }

private:
    std::unique_ptr<MyApp> m_app;
};
