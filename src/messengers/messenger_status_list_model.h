#pragma once

#include "common/keyed_list_model.h"
#include "messenger_status_record.h"

#include <QList>
#include <QtQml/qqmlregistration.h>

// The report cards of the messenger status section, in the order they are to be shown.
class MessengerStatusListModel : public KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by MessengerStatusScreenState")

public:
    enum Role {
        ReportRole = Qt::UserRole + 1, // the MessengerStatusRecord
    };

    explicit MessengerStatusListModel(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    MessengerStatusRecord reportAt(int row) const { return MessengerStatusRecord(rowAt(row)); }
    // Makes the model hold exactly these reports, in this order.
    void setReports(const QList<MessengerStatusRecord> &reports);
};
