#pragma once

#include "common/delivery_record.h"
#include "common/keyed_list_model.h"
#include "common/order_record.h"

#include <QList>
#include <QtQml/qqmlregistration.h>

// The orders of the orders section, newest first, each with its "assigned" mark: a delivery
// with the order's "id" is loaded.
class OrdersListModel : public KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by OrdersDashboardScreenState")

public:
    enum Role {
        OrderRole = Qt::UserRole + 1, // the OrderRecord
        AssignedRole,
        ProductCountRole, // "{count} producto(s)"
    };

    explicit OrdersListModel(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    static QString productCountText(const OrderRecord &order);
    OrderRecord orderAt(int row) const { return OrderRecord(rowAt(row)); }
    bool isAssigned(int row) const;
    const QList<DeliveryRecord> &deliveries() const { return m_deliveries; }

    // Makes the model hold exactly these orders, in this order.
    void setOrders(const QList<OrderRecord> &orders);
    // The deliveries that decide the "assigned" mark.
    void setDeliveries(const QList<DeliveryRecord> &deliveries);

private:
    QList<DeliveryRecord> m_deliveries;
};
