/*
 * Keeps deliveries as the JSON rows of the KeyedListModel base: setDeliveries unwraps the records
 * into rows, while data and deliveries wrap a row in a new DeliveryRecord at each read.
 */
#include "deliveries/deliveries_list_model.h"

DeliveriesListModel::DeliveriesListModel(QObject *parent)
    : KeyedListModel(parent)
{
}

QVariant DeliveriesListModel::data(const QModelIndex &index, int role) const
{
    // Turns away indexes that are out of range or belong to another model before rowAt is reached.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (role == DeliveryRole)
        return QVariant::fromValue(DeliveryRecord(rowAt(index.row())));
    return {};
}

QHash<int, QByteArray> DeliveriesListModel::roleNames() const
{
    return {{DeliveryRole, "delivery"}};
}

QList<DeliveryRecord> DeliveriesListModel::deliveries() const
{
    QList<DeliveryRecord> deliveries;
    deliveries.reserve(count());
    for (const QJsonObject &row : rows())
        deliveries.append(DeliveryRecord(row));
    return deliveries;
}

void DeliveriesListModel::setDeliveries(const QList<DeliveryRecord> &deliveries)
{
    QList<QJsonObject> rows;
    rows.reserve(deliveries.size());
    for (const DeliveryRecord &delivery : deliveries)
        rows.append(delivery.json());
    setRows(rows);
}
