#include "orders/orders_list_model.h"

#include <QHash>

OrdersListModel::OrdersListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

int OrdersListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant OrdersListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case OrderRole:
        return QVariant::fromValue(row.order);
    case AssignedRole:
        return row.assigned;
    case ProductCountRole:
        return productCountText(row.order);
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

OrderRecord OrdersListModel::orderAt(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).order : OrderRecord();
}

bool OrdersListModel::isAssigned(int row) const
{
    return row >= 0 && row < m_rows.size() && m_rows.at(row).assigned;
}

int OrdersListModel::findRow(const QString &id, int from) const
{
    for (int row = from; row < m_rows.size(); ++row) {
        if (m_rows.at(row).order.id() == id)
            return row;
    }
    return -1;
}

void OrdersListModel::setOrders(const QList<OrderRecord> &orders)
{
    const int countBefore = count();

    // First drop the rows whose id the new list no longer holds (as often as it no longer
    // holds it, so repeated ids stay paired), bottom up so the indexes stay valid.
    QHash<QString, int> wanted;
    for (const OrderRecord &order : orders)
        ++wanted[order.id()];
    QHash<QString, int> kept;
    QList<bool> keep(m_rows.size());
    for (int row = 0; row < m_rows.size(); ++row) {
        const QString id = m_rows.at(row).order.id();
        keep[row] = kept.value(id) < wanted.value(id);
        if (keep[row])
            ++kept[id];
    }
    for (int row = int(m_rows.size()) - 1; row >= 0; --row) {
        if (keep.at(row))
            continue;
        int first = row;
        while (first > 0 && !keep.at(first - 1))
            --first;
        beginRemoveRows({}, first, row);
        m_rows.remove(first, row - first + 1);
        endRemoveRows();
        row = first;
    }

    // Then walk the new list: a row already in place is updated when its order changed, one
    // further down is moved up, a new one is inserted.
    for (int target = 0; target < orders.size(); ++target) {
        const OrderRecord &order = orders.at(target);
        const bool assigned = order.isAssigned(m_deliveries);
        const int found = findRow(order.id(), target);
        if (found < 0) {
            beginInsertRows({}, target, target);
            m_rows.insert(target, Row{order, assigned});
            endInsertRows();
            continue;
        }
        if (found != target) {
            beginMoveRows({}, found, found, {}, target);
            m_rows.move(found, target);
            endMoveRows();
        }
        Row &row = m_rows[target];
        QList<int> changed;
        if (row.order.json() != order.json()) {
            row.order = order;
            changed.append({OrderRole, ProductCountRole});
        }
        if (row.assigned != assigned) {
            row.assigned = assigned;
            changed.append(AssignedRole);
        }
        if (!changed.isEmpty())
            emit dataChanged(index(target), index(target), changed);
    }

    if (count() != countBefore)
        emit countChanged();
}

void OrdersListModel::setDeliveries(const QList<DeliveryRecord> &deliveries)
{
    m_deliveries = deliveries;
    for (int row = 0; row < m_rows.size(); ++row) {
        const bool assigned = m_rows.at(row).order.isAssigned(m_deliveries);
        if (m_rows.at(row).assigned == assigned)
            continue;
        m_rows[row].assigned = assigned;
        emit dataChanged(index(row), index(row), {AssignedRole});
    }
}
