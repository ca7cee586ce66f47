/*
 * Answers a view's role queries by rebuilding an OrderRecord from the row's stored JSON, so no
 * OrderRecord is kept here. The assigned mark is not stored either: it is worked out from
 * m_deliveries whenever it is asked for. The rows and the deliveries can therefore be set in
 * either order, and setDeliveries tells the views which marks flipped.
 */
#include "orders/orders_list_model.h"

OrdersListModel::OrdersListModel(QObject *parent)
    : KeyedListModel(parent)
{
}

QVariant OrdersListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const OrderRecord order = orderAt(index.row());
    switch (role) {
    case OrderRole:
        return QVariant::fromValue(order);
    case AssignedRole:
        return order.isAssigned(m_deliveries);
    case ProductCountRole:
        return productCountText(order);
    default:
        return {};
    }
}

QHash<int, QByteArray> OrdersListModel::roleNames() const
{
    return {{OrderRole, "order"}, {AssignedRole, "assigned"}, {ProductCountRole, "productCountText"}};
}

QString OrdersListModel::productCountText(const OrderRecord &order)
{
    return QStringLiteral("%1 producto(s)").arg(order.itemCount());
}

bool OrdersListModel::isAssigned(int row) const
{
    return row >= 0 && row < count() && orderAt(row).isAssigned(m_deliveries);
}

void OrdersListModel::setOrders(const QList<OrderRecord> &orders)
{
    QList<QJsonObject> rows;
    rows.reserve(orders.size());
    for (const OrderRecord &order : orders)
        rows.append(order.json());
    setRows(rows);
}

void OrdersListModel::setDeliveries(const QList<DeliveryRecord> &deliveries)
{
    QList<bool> before(count());
    // The old marks must be taken before m_deliveries is replaced. Marks going from true, false to
    // true, true signal row 1 alone.
    for (int row = 0; row < count(); ++row)
        before[row] = isAssigned(row);
    m_deliveries = deliveries;
    for (int row = 0; row < count(); ++row) {
        if (isAssigned(row) != before.at(row))
            emit dataChanged(index(row), index(row), {AssignedRole});
    }
}
