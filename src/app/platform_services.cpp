/*
 * Probes the desktop's notifications and window system and creates the folders the console needs.
 * standard() only builds the table of steps, and nothing runs until registerAll() calls each
 * prepare. A step has no return value, so it reports failure by throwing.
 */
#include "app/platform_services.h"

#include "app/desktop_notifier.h"
#include "common/log_categories.h"

#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QStandardPaths>
#include <stdexcept>

namespace {

// mkpath() also succeeds when the folder already exists, so a second run passes. sub is appended
// as it stands and must bring its own leading slash.
void ensureFolder(QStandardPaths::StandardLocation location, const QString &sub)
{
    const QString base = QStandardPaths::writableLocation(location);
    if (base.isEmpty())
        throw std::runtime_error("no writable location");
    const QString path = base + sub;
    if (!QDir().mkpath(path))
        throw std::runtime_error(QStringLiteral("cannot create %1").arg(path).toStdString());
}

} // namespace

std::vector<PlatformServices::Registration> PlatformServices::standard()
{
    return {
        {QStringLiteral("desktop_notifications"),
         [] {
             // Notifications go through the desktop's notification service, not a tray icon.
             if (const std::optional<QString> reason = DesktopNotifier::whyUnavailable())
                 throw std::runtime_error(reason->toStdString());
         }},
        {QStringLiteral("standard_folders"),
         [] {
             ensureFolder(QStandardPaths::GenericConfigLocation, QStringLiteral("/velora"));
             ensureFolder(QStandardPaths::TempLocation, QString());
         }},
        {QStringLiteral("preference_store"),
         [] { ensureFolder(QStandardPaths::GenericDataLocation, QStringLiteral("/velora")); }},
        {QStringLiteral("url_launcher"),
         [] {
             // The cast gives null for a plain QCoreApplication and also when no application
             // object exists yet, so this step passes only after a QGuiApplication has been made.
             if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
                 throw std::runtime_error("no window system");
         }},
    };
}

int PlatformServices::registerAll(const std::vector<Registration> &registrations)
{
    int registered = 0;
    for (const Registration &registration : registrations) {
        try {
            // An empty prepare throws std::bad_function_call, which the first handler logs like
            // other failures. The count rises only after a normal return: one throw among the four
            // standard steps gives 3.
            registration.prepare();
            ++registered;
        } catch (const std::exception &error) {
            qCInfo(lcApp).noquote() << "Failed to register plugin" << registration.name + QLatin1Char(':')
                                    << QString::fromUtf8(error.what());
        } catch (...) {
            qCInfo(lcApp).noquote() << "Failed to register plugin" << registration.name + QLatin1Char(':')
                                    << "unknown error";
        }
    }
    return registered;
}
