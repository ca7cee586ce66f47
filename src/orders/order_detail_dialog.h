#pragma once

#include "common/order_record.h"
#include "common/user_account.h"
#include "orders/order_history.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>

// One status button of the detail dialog: its label, the status it writes, its colour and icon.
struct OrderStatusAction {
    Q_GADGET
    Q_PROPERTY(QString label MEMBER label CONSTANT)
    Q_PROPERTY(QString newStatus MEMBER newStatus CONSTANT)
    Q_PROPERTY(QColor color MEMBER color CONSTANT)
    Q_PROPERTY(QString icon MEMBER icon CONSTANT)

public:
    QString label;
    QString newStatus;
    QColor color;
    QString icon;

    // The buttons an order of this exact status offers, in the order shown: "En Proceso" for
    // "pending", "Entregado" for "processing", "Cancelar" for anything but "delivered" and
    // "cancelled". None for those two, which nothing leaves.
    static QList<OrderStatusAction> forStatus(const QString &status);
};

// What the detail dialog does with the user's choice; the orders section supplies them, starts
// the operation and lets the dialog close without waiting for it.
struct OrderDetailActions {
    std::function<void(const QString &newStatus)> changeStatus;
    std::function<void()> assignToAll;
    std::function<void(const QString &messengerId)> assignToMessenger;
};

// The state of one order's detail dialog. It holds the order and the messengers as they were
// when it opened (a reload of the list behind it changes neither), the messenger chosen in the
// drop-down, and the order's history, which follows every change while the dialog is open.
class OrderDetailDialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened by OrdersDashboardScreenState.showOrderDetail")
    Q_PROPERTY(OrderRecord order READ order CONSTANT)
    // One line per item: "quantity" ("3x"), "name", "amount" ("$ 7.50").
    Q_PROPERTY(QVariantList itemLines READ itemLines CONSTANT)
    Q_PROPERTY(bool showsAssignmentPanel READ showsAssignmentPanel CONSTANT)
    Q_PROPERTY(bool hasMessengers READ hasMessengers CONSTANT)
    // The drop-down's entries: each messenger's name ("Sin nombre" without one).
    Q_PROPERTY(QStringList messengerNames READ messengerNames CONSTANT)
    Q_PROPERTY(int chosenMessengerIndex READ chosenMessengerIndex NOTIFY chosenMessengerChanged)
    Q_PROPERTY(QString chosenMessengerId READ chosenMessengerId NOTIFY chosenMessengerChanged)
    Q_PROPERTY(QString chosenMessengerName READ chosenMessengerName NOTIFY chosenMessengerChanged)
    Q_PROPERTY(bool showsStatusActions READ showsStatusActions CONSTANT)
    Q_PROPERTY(QVariantList statusActions READ statusActionVariants CONSTANT)
    Q_PROPERTY(OrderHistory *history READ history CONSTANT)

public:
    // The history is read through the context; without one it stays empty.
    OrderDetailDialogState(OrderRecord order, QList<UserAccount> messengers, OrderDetailActions actions,
                           SectionContext *context = nullptr, QObject *parent = nullptr);

    const OrderRecord &order() const { return m_order; }
    const QList<UserAccount> &messengers() const { return m_messengers; }
    QVariantList itemLines() const;

    // Only an order whose status is exactly "pending" can be assigned.
    bool showsAssignmentPanel() const;
    bool hasMessengers() const { return !m_messengers.isEmpty(); }
    QStringList messengerNames() const;
    int chosenMessengerIndex() const { return m_chosenIndex; }
    QString chosenMessengerId() const;
    QString chosenMessengerName() const;
    bool showsStatusActions() const { return !statusActions().isEmpty(); }
    QList<OrderStatusAction> statusActions() const;
    OrderHistory *history() { return &m_history; }

    // The drop-down's choice; an index outside the list chooses nobody.
    Q_INVOKABLE void chooseMessenger(int index);

    // Each runs its action and then asks the view to close the dialog. Assigning to the chosen
    // messenger does nothing while nobody is chosen (its button is disabled then).
    Q_INVOKABLE void changeStatus(const QString &newStatus);
    Q_INVOKABLE void assignToAll();
    Q_INVOKABLE void assignToChosenMessenger();

signals:
    void chosenMessengerChanged();
    // An action was started: the view closes the dialog.
    void finished();

private:
    QVariantList statusActionVariants() const;

    OrderRecord m_order;
    QList<UserAccount> m_messengers;
    OrderDetailActions m_actions;
    int m_chosenIndex = -1;
    OrderHistory m_history;
};
