#pragma once

#include "delivery_record.h"
#include "order_item.h"

#include <QColor>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <utility>

// One row of orders_velora, read by name with its fall-backs. A row of unexpected shape (a short
// or numeric "id", a "total" that is text, "items" that is no list) reads safely: the short number
// takes what characters there are, a total that is no number shows "-", odd items read as none.
class OrderRecord {
    Q_GADGET
    QML_VALUE_TYPE(orderRecord)
    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(QString shortNumber READ shortNumber CONSTANT)
    Q_PROPERTY(QString status READ status CONSTANT)
    Q_PROPERTY(QString statusText READ statusText CONSTANT)
    Q_PROPERTY(QColor statusColor READ statusColor CONSTANT)
    Q_PROPERTY(QString statusIcon READ statusIcon CONSTANT)
    Q_PROPERTY(QString cardCustomerName READ cardCustomerName CONSTANT)
    Q_PROPERTY(QString detailCustomerName READ detailCustomerName CONSTANT)
    Q_PROPERTY(QString phone READ phone CONSTANT)
    Q_PROPERTY(QString address READ address CONSTANT)
    Q_PROPERTY(int itemCount READ itemCount CONSTANT)
    Q_PROPERTY(QVariantList items READ itemVariants CONSTANT)
    Q_PROPERTY(double total READ total CONSTANT)
    Q_PROPERTY(QString totalText READ totalText CONSTANT)
    Q_PROPERTY(QString createdAt READ createdAt CONSTANT)
    Q_PROPERTY(QString createdAtText READ createdAtText CONSTANT)

public:
    OrderRecord() = default;
    explicit OrderRecord(QJsonObject row)
        : m_row(std::move(row))
    {
    }

    // Rows in reply order; a row that is not an object reads as an empty one.
    static QList<OrderRecord> listFrom(const QJsonArray &rows);

    // The "id" as stored (sent unchanged in an assignment), and as text (status changes).
    QJsonValue idValue() const { return m_row.value(QLatin1String("id")); }
    QString id() const;
    // "Pedido #" and the first 8 characters of the id, upper-cased.
    QString shortNumber() const;

    // The exact value, for filters and actions; empty when missing.
    QString status() const;
    QString statusText() const;
    QColor statusColor() const;
    QString statusIcon() const;

    // "user_name", or "Cliente" on the card and "N/A" in the detail dialog.
    QString cardCustomerName() const;
    QString detailCustomerName() const;
    // "user_phone", else "remitter"; "N/A" when neither.
    QString phone() const;
    // "delivery_address", else "address"; "N/A" when neither.
    QString address() const;
    // The same fields as sent in an assignment request: the value, or null when absent.
    QJsonValue customerNameValue() const;
    QJsonValue phoneValue() const;
    QJsonValue addressValue() const;

    // The number of elements of "items"; 0 when it is no list.
    int itemCount() const;
    QList<OrderItem> items() const;

    bool hasTotal() const;
    // 0 when "total" is missing or no number.
    double total() const;
    // "$ 12.00", or "-" when "total" is missing or no number.
    QString totalText() const;

    QString createdAt() const;
    // "dd/MM/yyyy HH:mm" (Formats), or "-" when "created_at" is no date-time.
    QString createdAtText() const;

    // Whether the deliveries hold one with this order's "id".
    bool isAssigned(const QList<DeliveryRecord> &deliveries) const;

    const QJsonObject &json() const { return m_row; }

private:
    QVariantList itemVariants() const { return OrderItem::variantList(items()); }
    // The first of these fields that the row holds; null when none.
    QJsonValue firstPresent(QLatin1String key, QLatin1String secondKey = {}) const;

    QJsonObject m_row;
};
