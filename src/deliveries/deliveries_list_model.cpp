#include "deliveries/deliveries_list_model.h"

DeliveriesListModel::DeliveriesListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

int DeliveriesListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant DeliveriesListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (role == DeliveryRole)
        return QVariant::fromValue(m_deliveries.at(index.row()));
    return {};
}

QHash<int, QByteArray> DeliveriesListModel::roleNames() const
{
    return {{DeliveryRole, "delivery"}};
}

void DeliveriesListModel::setDeliveries(const QList<DeliveryRecord> &deliveries)
{
    const int before = count();
    // Every reply replaces the whole list, and a card holds nothing of its own, so a reset
    // is the honest signal.
    beginResetModel();
    m_deliveries = deliveries;
    endResetModel();
    if (count() != before)
        emit countChanged();
}
