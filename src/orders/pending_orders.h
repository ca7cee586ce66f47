#pragma once

#include "common/live_table.h"
#include "common/result.h"
#include "orders/order_notifier.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>

class SectionContext;

// The pending orders nobody has taken yet, followed for the whole signed-in session whatever
// section is shown: their number for the rail's badge, and a desktop notification for each new
// one that arrives while the window is not active (unless turned off). A click on the
// notification asks for that order's detail: the shell shows the orders section, which takes the
// request and opens the dialog. Shared by the shell and the orders section through their
// context; the application root gives it the desktop's notifier and keeps the choice in the
// settings.
class PendingOrders : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Shared through the sections' context")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(bool notificationsEnabled READ notificationsEnabled WRITE setNotificationsEnabled NOTIFY
                   notificationsEnabledChanged)

public:
    static inline const QString channelName = QStringLiteral("shell:pending_orders");

    // Until told otherwise, nothing notifies and the choice is not kept anywhere.
    explicit PendingOrders(SectionContext &context, QObject *parent = nullptr);
    ~PendingOrders() override;

    // Follows the table from now on (the shell opens), or no more (the shell goes).
    void start();
    void stop();
    bool started() const { return m_table != nullptr; }

    int count() const { return m_count; }
    bool notificationsEnabled() const { return m_notificationsEnabled; }
    void setNotificationsEnabled(bool on);
    // The choice as it was kept, and where a new one is kept; a failure to keep it is logged and
    // the choice holds until the console closes.
    void keepChoiceIn(bool enabled, std::function<Result<void>(bool)> keep);

    void setNotifier(std::unique_ptr<OrderNotifier> notifier);
    OrderNotifier *notifier() const { return m_notifier.get(); }
    // Whether the console's window is the active one (then nobody needs a notification).
    void setWindowActive(std::function<bool()> isActive) { m_windowActive = std::move(isActive); }

    // The order whose detail was asked for and not shown yet; empty when none. Taking it clears it.
    QString takeRequestedOrder() { return std::exchange(m_requestedOrder, QString()); }
    bool hasRequestedOrder() const { return !m_requestedOrder.isEmpty(); }
    // Asks for the detail of that order, as a click on its notification does.
    Q_INVOKABLE void requestOrder(const QString &orderId);

    // What a notification of that order reads under "Nuevo pedido": number, customer, total.
    static QString bodyOf(const QJsonObject &order);

signals:
    void countChanged();
    void notificationsEnabledChanged();
    void orderRequested(const QString &orderId);

private:
    void onChange(const PostgresChange &change);

    SectionContext &m_context;
    std::unique_ptr<LiveTable> m_table;
    std::unique_ptr<OrderNotifier> m_notifier;
    bool m_notificationsEnabled = true;
    std::function<Result<void>(bool)> m_keepChoice;
    std::function<bool()> m_windowActive;
    int m_count = 0;
    QString m_requestedOrder;
};
