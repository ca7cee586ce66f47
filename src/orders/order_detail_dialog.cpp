#include "orders/order_detail_dialog.h"

#include "common/material_icons.h"
#include "common/order_status.h"
#include "common/palette.h"

QList<OrderStatusAction> OrderStatusAction::forStatus(const QString &status)
{
    if (status == OrderStatus::delivered || status == OrderStatus::cancelled)
        return {};
    QList<OrderStatusAction> actions;
    if (status == OrderStatus::pending)
        actions.append({QStringLiteral("En Proceso"), OrderStatus::processing, Palette::blue(),
                        MaterialIcons::localShipping()});
    if (status == OrderStatus::processing)
        actions.append({QStringLiteral("Entregado"), OrderStatus::delivered, Palette::green(),
                        MaterialIcons::checkCircle()});
    // Any status but the two final ones gets here, so an unrecognised status still offers this one
    // button, while "pending" offers "En Proceso" and then "Cancelar".
    actions.append(
        {QStringLiteral("Cancelar"), OrderStatus::cancelled, Palette::red(), MaterialIcons::cancel()});
    return actions;
}

OrderDetailDialogState::OrderDetailDialogState(OrderRecord order, QList<UserAccount> messengers,
                                               OrderDetailActions actions, SectionContext *context,
                                               QObject *parent)
    : QObject(parent)
    , m_order(std::move(order))
    , m_messengers(std::move(messengers))
    , m_actions(std::move(actions))
    , m_history(m_order.id(), context, this)
{
}

QVariantList OrderDetailDialogState::itemLines() const
{
    QVariantList lines;
    for (const OrderItem &item : m_order.items()) {
        lines.append(QVariantMap{{QStringLiteral("quantity"), item.quantityText() + QLatin1Char('x')},
                                 {QStringLiteral("name"), item.name()},
                                 {QStringLiteral("amount"), item.lineAmountText()}});
    }
    return lines;
}

bool OrderDetailDialogState::showsAssignmentPanel() const
{
    return m_order.status() == OrderStatus::pending;
}

QStringList OrderDetailDialogState::messengerNames() const
{
    // The names keep the order of m_messengers, because the position picked in the drop-down is
    // used as an index into that list.
    QStringList names;
    for (const UserAccount &messenger : m_messengers)
        names.append(messenger.messengerEntry().name);
    return names;
}

QString OrderDetailDialogState::chosenMessengerId() const
{
    // The index needs no upper check: chooseMessenger stores -1 or a valid position, and the list
    // does not change after construction.
    return m_chosenIndex < 0 ? QString() : m_messengers.at(m_chosenIndex).messengerEntry().id;
}

QString OrderDetailDialogState::chosenMessengerName() const
{
    return m_chosenIndex < 0 ? QString() : m_messengers.at(m_chosenIndex).messengerEntry().name;
}

QList<OrderStatusAction> OrderDetailDialogState::statusActions() const
{
    return OrderStatusAction::forStatus(m_order.status());
}

QVariantList OrderDetailDialogState::statusActionVariants() const
{
    QVariantList list;
    for (const OrderStatusAction &action : statusActions())
        list.append(QVariant::fromValue(action));
    return list;
}

void OrderDetailDialogState::chooseMessenger(int index)
{
    // With three messengers, 0 to 2 are kept, while -1 and 3 both become -1.
    const int chosen = index >= 0 && index < m_messengers.size() ? index : -1;
    if (chosen == m_chosenIndex)
        return;
    m_chosenIndex = chosen;
    emit chosenMessengerChanged();
}

void OrderDetailDialogState::changeStatus(const QString &newStatus)
{
    // Calling an empty std::function throws, so an action that was not supplied is skipped and the
    // dialog still closes.
    if (m_actions.changeStatus)
        m_actions.changeStatus(newStatus);
    emit finished();
}

void OrderDetailDialogState::assignToAll()
{
    if (m_actions.assignToAll)
        m_actions.assignToAll();
    emit finished();
}

void OrderDetailDialogState::assignToChosenMessenger()
{
    // Returns before finished is emitted, so the dialog stays open.
    if (m_chosenIndex < 0)
        return;
    if (m_actions.assignToMessenger)
        m_actions.assignToMessenger(chosenMessengerId());
    emit finished();
}
