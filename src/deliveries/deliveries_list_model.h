#pragma once

#include "common/delivery_record.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

// The delivery cards of the tracking section, in the order they are to be shown.
class DeliveriesListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by DeliveryTrackingScreenState")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        DeliveryRole = Qt::UserRole + 1, // the DeliveryRecord
    };

    explicit DeliveriesListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_deliveries.size()); }
    const QList<DeliveryRecord> &deliveries() const { return m_deliveries; }

    // Makes the model hold exactly these deliveries, in this order.
    void setDeliveries(const QList<DeliveryRecord> &deliveries);

signals:
    void countChanged();

private:
    QList<DeliveryRecord> m_deliveries;
};
