#pragma once

#include "common/result.h"

#include <QString>
#include <QUrl>

// Where the console's backend, backend functions and bot server are, read once at start-up
// from $XDG_CONFIG_HOME/velora/admin.ini (keys BackendUrl, AnonKey, BotServerUrl). Without the
// file the console talks to a velora-server on this machine. The person's own choices live in the
// same file (OrderNotifications) and are written back when changed.
//
// The anon key is a credential of the project: it is never written to a log or shown.
class AppSettings {
public:
    static QString defaultPath();
    static QUrl defaultBackendUrl() { return QUrl(QStringLiteral("http://127.0.0.1:54321")); }

    // Reads the file at path (missing: defaults). Refuses a file that cannot be parsed or
    // carries a URL that is not an absolute http(s) address; the failure says which key.
    static Result<AppSettings> load(const QString &path);

    QUrl backendUrl;
    QString anonKey;
    QUrl botServerUrl;
    // BackendUrl followed by "/functions/v1"; each function is this base, "/" and its name.
    QUrl functionsBaseUrl;
    // The file read, or empty when the defaults were used.
    QString sourcePath;
    // Where choices are written back: the file asked for, whether it existed or not.
    QString path;

    // Desktop notifications of new pending orders; on unless turned off.
    bool orderNotifications = true;
    // Sets the choice and writes it to the file; on failure the choice holds for this run only.
    Result<void> setOrderNotifications(bool on);
};
