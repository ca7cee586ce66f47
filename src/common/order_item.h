#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <utility>

// One element of an order's "items": "name", "price" and "quantity". An element that lacks one of
// them, or holds one of another type, shows "-" for the name, "?" for the quantity and "-" for the
// line amount instead of a made-up figure.
class OrderItem {
    Q_GADGET
    QML_VALUE_TYPE(orderItem)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(double price READ price CONSTANT)
    Q_PROPERTY(double quantity READ quantity CONSTANT)
    Q_PROPERTY(QString quantityText READ quantityText CONSTANT)
    Q_PROPERTY(QString lineAmountText READ lineAmountText CONSTANT)

public:
    OrderItem() = default;
    explicit OrderItem(QJsonObject item)
        : m_item(std::move(item))
    {
    }

    // The elements of an "items" value in order; none when it is not a list.
    static QList<OrderItem> listFrom(const QJsonValue &items);
    static QVariantList variantList(const QList<OrderItem> &items);

    QString name() const;
    // 0 when missing or not a number.
    double price() const;
    double quantity() const;
    // The quantity as written (3), or "?".
    QString quantityText() const;
    bool hasLineAmount() const;
    // "price" × "quantity"; 0 when either is missing.
    double lineAmount() const;
    // The line amount as money ("$ 7.50"), or "-".
    QString lineAmountText() const;

    const QJsonObject &json() const { return m_item; }

private:
    QJsonObject m_item;
};
