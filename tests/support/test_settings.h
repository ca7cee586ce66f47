#pragma once

#include "app/app_settings.h"

#include <QString>
#include <QUrl>

namespace testsettings {

// Settings of a console under test, pointed at the given backend and held in memory only. They
// have no file: a choice a test makes (turning notifications off) must never reach a file that
// another test, running at the same time, or the person at the machine reads. A made-up path is
// not enough, since root may create it.
inline AppSettings forBackend(const QUrl &backend, const QString &anonKey = QStringLiteral("anon"))
{
    AppSettings settings;
    const QString base = backend.toString();
    settings.backendUrl = backend;
    settings.anonKey = anonKey;
    settings.functionsBaseUrl = QUrl(base + QStringLiteral("/functions/v1"));
    settings.botServerUrl = QUrl(base + QStringLiteral("/bot_velora"));
    return settings;
}

} // namespace testsettings
