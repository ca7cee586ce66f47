#pragma once

#include <QColor>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <utility>

// One row of delivery_orders, read by name with its fall-backs. Its "id" is the id of the order
// it delivers.
class DeliveryRecord {
    Q_GADGET
    QML_VALUE_TYPE(deliveryRecord)
    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(QString status READ status CONSTANT)
    Q_PROPERTY(QString statusText READ statusText CONSTANT)
    Q_PROPERTY(QColor statusColor READ statusColor CONSTANT)
    Q_PROPERTY(QString statusIcon READ statusIcon CONSTANT)
    Q_PROPERTY(QString customerName READ customerName CONSTANT)
    Q_PROPERTY(QString customerPhone READ customerPhone CONSTANT)
    Q_PROPERTY(QString deliveryAddress READ deliveryAddress CONSTANT)
    Q_PROPERTY(QString createdAt READ createdAt CONSTANT)

public:
    DeliveryRecord() = default;
    explicit DeliveryRecord(QJsonObject row)
        : m_row(std::move(row))
    {
    }

    // Rows in reply order; a row that is not an object reads as an empty one.
    static QList<DeliveryRecord> listFrom(const QJsonArray &rows);

    // The "id" as stored, and as text.
    QJsonValue idValue() const { return m_row.value(QLatin1String("id")); }
    QString id() const;
    // "desconocido" when missing.
    QString status() const;
    QString statusText() const;
    QColor statusColor() const;
    QString statusIcon() const;
    // "Desconocido" when missing.
    QString customerName() const;
    // "-" when missing.
    QString customerPhone() const;
    // "-" when missing.
    QString deliveryAddress() const;
    QString createdAt() const;

    const QJsonObject &json() const { return m_row; }

private:
    QJsonObject m_row;
};
