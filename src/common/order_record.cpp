/*
 * Reads an order row on demand: each getter looks its field up in the stored JSON and substitutes
 * a placeholder where needed. The customer, phone and address texts are built on the raw value
 * getters used for requests, so both pick the same fall-back field.
 */
#include "order_record.h"

#include "formats.h"
#include "order_status.h"
#include "record_fields.h"

#include <algorithm>

QList<OrderRecord> OrderRecord::listFrom(const QJsonArray &rows)
{
    QList<OrderRecord> list;
    list.reserve(rows.size());
    for (const QJsonValue &row : rows)
        list.append(OrderRecord(row.toObject()));
    return list;
}

QString OrderRecord::id() const
{
    return recordfields::textOr(idValue(), QString());
}

QString OrderRecord::shortNumber() const
{
    // The id "ab12cd34-ef" gives "Pedido #AB12CD34"; a shorter id is taken whole.
    return QStringLiteral("Pedido #") + id().left(8).toUpper();
}

QString OrderRecord::status() const
{
    return recordfields::textOr(m_row.value(QLatin1String("status")), QString());
}

QString OrderRecord::statusText() const
{
    return OrderStatus::displayText(status());
}

QColor OrderRecord::statusColor() const
{
    return OrderStatus::color(status());
}

QString OrderRecord::statusIcon() const
{
    return OrderStatus::icon(status());
}

QString OrderRecord::cardCustomerName() const
{
    return recordfields::textOr(customerNameValue(), QStringLiteral("Cliente"));
}

QString OrderRecord::detailCustomerName() const
{
    return recordfields::textOr(customerNameValue(), QStringLiteral("N/A"));
}

QString OrderRecord::phone() const
{
    return recordfields::textOr(phoneValue(), QStringLiteral("N/A"));
}

QString OrderRecord::address() const
{
    return recordfields::textOr(addressValue(), QStringLiteral("N/A"));
}

QJsonValue OrderRecord::customerNameValue() const
{
    return firstPresent(QLatin1String("user_name"));
}

QJsonValue OrderRecord::phoneValue() const
{
    return firstPresent(QLatin1String("user_phone"), QLatin1String("remitter"));
}

QJsonValue OrderRecord::addressValue() const
{
    return firstPresent(QLatin1String("delivery_address"), QLatin1String("address"));
}

QJsonValue OrderRecord::firstPresent(QLatin1String key, QLatin1String secondKey) const
{
    const QJsonValue first = m_row.value(key);
    if (!recordfields::isAbsent(first))
        return first;
    // Absence becomes an explicit null, because inserting an undefined value into a QJsonObject
    // removes the key, whereas null keeps it.
    const QJsonValue second = secondKey.isEmpty() ? QJsonValue() : m_row.value(secondKey);
    return recordfields::isAbsent(second) ? QJsonValue(QJsonValue::Null) : second;
}

int OrderRecord::itemCount() const
{
    // Counts every element, odd ones included, and so agrees with the size of items().
    return int(m_row.value(QLatin1String("items")).toArray().size());
}

QList<OrderItem> OrderRecord::items() const
{
    return OrderItem::listFrom(m_row.value(QLatin1String("items")));
}

bool OrderRecord::hasTotal() const
{
    return m_row.value(QLatin1String("total")).isDouble();
}

double OrderRecord::total() const
{
    return m_row.value(QLatin1String("total")).toDouble();
}

QString OrderRecord::totalText() const
{
    return hasTotal() ? formats::money(total()) : QStringLiteral("-");
}

QString OrderRecord::createdAt() const
{
    return recordfields::textOr(m_row.value(QLatin1String("created_at")), QString());
}

QString OrderRecord::createdAtText() const
{
    const QJsonValue createdAt = m_row.value(QLatin1String("created_at"));
    // A value that is not text and text that yields no date both end as "-".
    const auto text = createdAt.isString() ? formats::dateTime(createdAt.toString()) : std::nullopt;
    return text.value_or(QStringLiteral("-"));
}

bool OrderRecord::isAssigned(const QList<DeliveryRecord> &deliveries) const
{
    const QJsonValue key = idValue();
    // Without this check an order lacking an id would match a delivery lacking one, since two
    // undefined values compare equal.
    if (recordfields::isAbsent(key))
        return false;
    // The raw values are compared, type included, so the number 7 does not match the text "7".
    return std::any_of(deliveries.cbegin(), deliveries.cend(),
                       [&key](const DeliveryRecord &delivery) { return delivery.idValue() == key; });
}
