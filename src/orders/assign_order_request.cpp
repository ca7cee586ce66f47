#include "orders/assign_order_request.h"

#include "common/admin_functions.h"

#include <QJsonArray>
#include <limits>

namespace {

using OrderedJson = nlohmann::ordered_json;

// QJsonObject forgets the order of its keys; the request keeps it, so values are carried over
// one by one. A whole number stays whole (an id of 42 must not arrive as 42.0).
OrderedJson toOrdered(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double: {
        const double number = value.toDouble();
        // toInteger gives back its default for a number with a fraction or outside 64 bits, so the
        // smallest qint64 marks "not whole": 42 yields 42, while 7.5 yields the mark and stays a
        // double.
        const qint64 whole = value.toInteger(std::numeric_limits<qint64>::min());
        if (whole != std::numeric_limits<qint64>::min() && double(whole) == number)
            return whole;
        return number;
    }
    case QJsonValue::String:
        return value.toString().toStdString();
    case QJsonValue::Array: {
        OrderedJson list = OrderedJson::array();
        for (const QJsonValue &element : value.toArray())
            list.push_back(toOrdered(element));
        return list;
    }
    case QJsonValue::Object: {
        OrderedJson object = OrderedJson::object();
        const QJsonObject source = value.toObject();
        // QJsonObject iterates by sorted key, so a nested object comes out sorted; the fixed order
        // exists for the keys toJson writes itself.
        for (auto it = source.begin(); it != source.end(); ++it)
            object[it.key().toStdString()] = toOrdered(it.value());
        return object;
    }
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return nullptr;
}

} // namespace

AssignOrderRequest AssignOrderRequest::forOrder(const OrderRecord &order, std::optional<QString> messengerId)
{
    AssignOrderRequest request;
    request.id = order.idValue();
    request.messengerId = std::move(messengerId);
    request.customerName = order.customerNameValue();
    request.customerPhone = order.phoneValue();
    request.deliveryAddress = order.addressValue();
    return request;
}

nlohmann::ordered_json AssignOrderRequest::toJson() const
{
    OrderedJson body = OrderedJson::object();
    body["id"] = toOrdered(id);
    // Both branches are wrapped to make the conditional yield JSON; a bare nullptr beside a
    // std::string would not become a JSON null.
    body["messenger_id"] = messengerId ? OrderedJson(messengerId->toStdString()) : OrderedJson(nullptr);
    body["customer_name"] = toOrdered(customerName);
    body["customer_phone"] = toOrdered(customerPhone);
    body["delivery_address"] = toOrdered(deliveryAddress);
    // The literal's type decides the text sent: 0.0 here, a plain 0 for distance and time.
    body["latitude"] = 0.0;
    body["longitude"] = 0.0;
    body["estimated_distance"] = 0;
    body["estimated_time"] = 0;
    return body;
}

AdminFunctionCall AssignOrderRequest::callWith(nlohmann::ordered_json body)
{
    return AdminFunctions::changeCall(QStringLiteral("/assign_order_to_messenger"), "POST", std::move(body));
}
