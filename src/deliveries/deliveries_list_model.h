#pragma once

#include "common/delivery_record.h"
#include "common/keyed_list_model.h"

#include <QList>
#include <QtQml/qqmlregistration.h>

// The delivery cards of the tracking section, in the order they are to be shown.
class DeliveriesListModel : public KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by DeliveryTrackingScreenState")

public:
    enum Role {
        DeliveryRole = Qt::UserRole + 1, // the DeliveryRecord
    };

    explicit DeliveriesListModel(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QList<DeliveryRecord> deliveries() const;

    // Makes the model hold exactly these deliveries, in this order.
    void setDeliveries(const QList<DeliveryRecord> &deliveries);
};
