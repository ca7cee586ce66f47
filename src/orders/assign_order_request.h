#pragma once

#include "backend/admin_function_call.h"
#include "common/order_record.h"

#include <QJsonValue>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

// The body of "/assign_order_to_messenger": who the order goes to and where it is delivered.
// The backend reads it by key order and expects every key, so absent values travel as null and
// the placeholders for the route (coordinates, distance, time) are always sent.
class AssignOrderRequest {
public:
    // `messengerId` names one messenger; without it the order is offered to all of them.
    static AssignOrderRequest forOrder(const OrderRecord &order, std::optional<QString> messengerId);

    // The keys in order: "id", "messenger_id", "customer_name", "customer_phone",
    // "delivery_address", "latitude" (0.0), "longitude" (0.0), "estimated_distance" (0),
    // "estimated_time" (0).
    nlohmann::ordered_json toJson() const;

    // "/assign_order_to_messenger" with this request, or with any body as the caller wrote it.
    AdminFunctionCall call() const { return callWith(toJson()); }
    static AdminFunctionCall callWith(nlohmann::ordered_json body);

    QJsonValue id;
    std::optional<QString> messengerId;
    QJsonValue customerName;
    QJsonValue customerPhone;
    QJsonValue deliveryAddress;
};
