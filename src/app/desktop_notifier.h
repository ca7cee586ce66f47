#pragma once

#include "orders/order_notifier.h"

#include <QHash>
#include <QString>
#include <optional>

// Notifications through the desktop's notification service (org.freedesktop.Notifications on
// the session bus). Without a session bus or a service, available() says no and notify() does
// nothing: the console carries on without them.
class DesktopNotifier : public OrderNotifier {
    Q_OBJECT
public:
    explicit DesktopNotifier(QObject *parent = nullptr);

    bool available() override;
    void notify(const QString &key, const QString &summary, const QString &body) override;

    // What keeps notifications from being shown (no session bus, or no notification service
    // on it), or nothing when a service answers there or the bus starts one on the first call.
    static std::optional<QString> whyUnavailable();

private slots:
    void onActionInvoked(uint id, const QString &action);
    void onClosed(uint id, uint reason);

private:
    std::optional<bool> m_available;
    // Notifications shown and not closed yet, by the service's id.
    QHash<uint, QString> m_shown;
};
