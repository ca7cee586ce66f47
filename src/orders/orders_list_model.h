#pragma once

#include "common/delivery_record.h"
#include "common/order_record.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

// The orders of the orders section, newest first, each with its "assigned" mark.
//
// A reload hands over the whole list; the model works out what changed (by "id") and reports
// only that, so the view keeps the delegates of unchanged cards and a reload of 50 rows that
// differ in one costs one card, not fifty.
class OrdersListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by OrdersDashboardScreenState")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        OrderRole = Qt::UserRole + 1, // the OrderRecord
        AssignedRole,                 // a delivery with the order's "id" is loaded
        ProductCountRole,             // "{count} producto(s)"
    };

    explicit OrdersListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_rows.size()); }
    static QString productCountText(const OrderRecord &order);
    OrderRecord orderAt(int row) const;
    bool isAssigned(int row) const;
    const QList<DeliveryRecord> &deliveries() const { return m_deliveries; }

    // Makes the model hold exactly these orders, in this order.
    void setOrders(const QList<OrderRecord> &orders);
    // The deliveries that decide the "assigned" mark.
    void setDeliveries(const QList<DeliveryRecord> &deliveries);

signals:
    void countChanged();

private:
    struct Row {
        OrderRecord order;
        bool assigned = false;
    };

    int findRow(const QString &id, int from) const;

    QList<Row> m_rows;
    QList<DeliveryRecord> m_deliveries;
};
