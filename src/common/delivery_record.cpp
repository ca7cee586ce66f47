/*
 * Wraps each JSON row of a reply in a value object that looks its fields up in the stored row at
 * every call, so nothing is parsed or cached beforehand. The status text, colour and icon all go
 * through status(), so the fall-back for a missing status is applied in one place.
 */
#include "delivery_record.h"

#include "delivery_status.h"
#include "record_fields.h"

QList<DeliveryRecord> DeliveryRecord::listFrom(const QJsonArray &rows)
{
    QList<DeliveryRecord> list;
    list.reserve(rows.size());
    for (const QJsonValue &row : rows)
        list.append(DeliveryRecord(row.toObject()));
    return list;
}

QString DeliveryRecord::id() const
{
    return recordfields::textOr(idValue(), QString());
}

QString DeliveryRecord::status() const
{
    return recordfields::textOr(m_row.value(QLatin1String("status")), DeliveryStatus::unknown);
}

QString DeliveryRecord::statusText() const
{
    return DeliveryStatus::displayText(status());
}

QColor DeliveryRecord::statusColor() const
{
    // A missing status arrives here as "desconocido", which equals none of the three known values
    // and so ends in grey.
    return DeliveryStatus::color(status());
}

QString DeliveryRecord::statusIcon() const
{
    return DeliveryStatus::icon(status());
}

QString DeliveryRecord::customerName() const
{
    return recordfields::textOr(m_row.value(QLatin1String("customer_name")), QStringLiteral("Desconocido"));
}

QString DeliveryRecord::customerPhone() const
{
    return recordfields::textOr(m_row.value(QLatin1String("customer_phone")), QStringLiteral("-"));
}

QString DeliveryRecord::deliveryAddress() const
{
    return recordfields::textOr(m_row.value(QLatin1String("delivery_address")), QStringLiteral("-"));
}

QString DeliveryRecord::createdAt() const
{
    return recordfields::textOr(m_row.value(QLatin1String("created_at")), QString());
}
