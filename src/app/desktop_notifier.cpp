/*
 * Shows notifications through the desktop's service on the session bus and turns a click on one
 * into a signal carrying the caller's key. The first request looks for the service and subscribes
 * to its signals. The reply to each request brings the id under which the key is kept; a click
 * looks the key up by that id and a closing drops it. Without a service, requests are silently
 * dropped after one log line.
 */
#include "app/desktop_notifier.h"

#include "common/log_categories.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QVariantMap>

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");
// The action a click on the notification's body invokes.
const QString defaultAction = QStringLiteral("default");

} // namespace

DesktopNotifier::DesktopNotifier(QObject *parent)
    : OrderNotifier(parent)
{
}

std::optional<QString> DesktopNotifier::whyUnavailable()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return QStringLiteral("no session bus");
    // The service may be started by the bus on the first call, so it need not run yet.
    if (bus.interface()->isServiceRegistered(service).value() ||
        bus.interface()->activatableServiceNames().value().contains(service))
        return std::nullopt;
    return QStringLiteral("no notification service on the session bus");
}

bool DesktopNotifier::available()
{
    // The first answer, yes or no, holds for the life of this object, so the subscription and the
    // log line happen once.
    if (m_available)
        return *m_available;
    const bool found = !whyUnavailable();
    if (found) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        // The slot signatures must match the signals' D-Bus argument types, or nothing is
        // delivered.
        bus.connect(service, path, interface, QStringLiteral("ActionInvoked"), this,
                    SLOT(onActionInvoked(uint, QString)));
        bus.connect(service, path, interface, QStringLiteral("NotificationClosed"), this,
                    SLOT(onClosed(uint, uint)));
    } else {
        qCInfo(lcApp).noquote() << "No desktop notification service: new orders are shown in the rail only";
    }
    m_available = found;
    return found;
}

void DesktopNotifier::notify(const QString &key, const QString &summary, const QString &body)
{
    if (!available())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
    // The explicit uint and int matter, because the D-Bus signature is derived from the C++ types.
    // Id 0 asks for a new notification instead of replacing one, -1 leaves the duration to the
    // service, and actions go as pairs of key and label.
    call << QGuiApplication::applicationDisplayName() << uint(0) << QStringLiteral("velora-admin") << summary
         << body << QStringList{defaultAction, QStringLiteral("Abrir")} << QVariantMap() << int(-1);
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    // The key is captured by value, since the reply arrives after notify() has returned.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, key](QDBusPendingCallWatcher *done) {
        const QDBusPendingReply<uint> reply = *done;
        if (reply.isError())
            qCInfo(lcApp).noquote() << "Desktop notification failed:" << reply.error().message();
        else
            m_shown.insert(reply.value(), key);
        done->deleteLater();
    });
}

void DesktopNotifier::onActionInvoked(uint id, const QString &action)
{
    // The service may announce ids that belong to other programs; those are not in the map and are
    // ignored.
    const auto shown = m_shown.constFind(id);
    if (shown == m_shown.cend() || action != defaultAction)
        return;
    // The entry stays after the click and is dropped by onClosed().
    emit activated(*shown);
}

void DesktopNotifier::onClosed(uint id, uint)
{
    // Removing an id that was not stored does nothing.
    m_shown.remove(id);
}
