/*
 * Wraps the JSON elements of an order for display. Values are looked up in the stored object at
 * each call: the numeric getters fall back to 0, while the text getters test the JSON type first
 * and show a placeholder.
 */
#include "order_item.h"

#include "formats.h"
#include "record_fields.h"

#include <QJsonArray>

QList<OrderItem> OrderItem::listFrom(const QJsonValue &items)
{
    QList<OrderItem> list;
    const QJsonArray array = items.toArray();
    list.reserve(array.size());
    // An element that is no object becomes an empty item, so the list keeps the array's length.
    for (const QJsonValue &item : array)
        list.append(OrderItem(item.toObject()));
    return list;
}

QVariantList OrderItem::variantList(const QList<OrderItem> &items)
{
    QVariantList list;
    list.reserve(items.size());
    for (const OrderItem &item : items)
        list.append(QVariant::fromValue(item));
    return list;
}

QString OrderItem::name() const
{
    return recordfields::textOr(m_item.value(QLatin1String("name")), QStringLiteral("-"));
}

double OrderItem::price() const
{
    return m_item.value(QLatin1String("price")).toDouble();
}

double OrderItem::quantity() const
{
    return m_item.value(QLatin1String("quantity")).toDouble();
}

QString OrderItem::quantityText() const
{
    const QJsonValue quantity = m_item.value(QLatin1String("quantity"));
    return quantity.isDouble() ? formats::plainNumber(quantity) : QStringLiteral("?");
}

bool OrderItem::hasLineAmount() const
{
    return m_item.value(QLatin1String("price")).isDouble() &&
           m_item.value(QLatin1String("quantity")).isDouble();
}

double OrderItem::lineAmount() const
{
    return price() * quantity();
}

QString OrderItem::lineAmountText() const
{
    // The test is on type, not value: a price of 0 still shows as money, and only missing figures
    // give "-".
    return hasLineAmount() ? formats::money(lineAmount()) : QStringLiteral("-");
}
