#include "functions/messenger_functions.h"

#include "storage/table_store.h"

#include <QDateTime>
#include <QJsonArray>
#include <cmath>

namespace vserver {

namespace {

// The types sendNotification accepts. assignOrderToMessenger writes order_assigned itself without
// consulting this list, so renaming that entry means changing both places.
const QStringList kNotificationTypes{QStringLiteral("info"), QStringLiteral("delivery"),
                                     QStringLiteral("alert"), QStringLiteral("warning"),
                                     QStringLiteral("order_assigned")};

QJsonValue textOrNull(const QString &text)
{
    // An empty text is stored as null, so an order_id sent as "" and one left out give the same
    // row.
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

// Reduces a store error to two statuses: 500 and above is logged and answered as 500, anything
// lower becomes 400. A store error of 409 therefore reaches the caller as 400, with the store's
// own message.
QHttpServerResponse storeFailure(const StoreError &error)
{
    if (error.httpStatus >= 500)
        qWarning("admin function: table store failed: %s", qPrintable(error.message));
    return function_reply::error(error.httpStatus >= 500 ? 500 : 400, error.message);
}

// Who a message goes to: the named account, or every active messenger.
std::optional<QHttpServerResponse> recipients(ServerContext &ctx, const QString &messengerId,
                                              QStringList *ids)
{
    AccountStore accounts(*ctx.db);
    if (!messengerId.isEmpty()) {
        if (!accounts.findById(messengerId))
            return function_reply::error(404, QStringLiteral("Mensajero no encontrado"));
        *ids = {messengerId};
        return std::nullopt;
    }
    // Ids are appended, so the caller must pass an empty list. With no active messenger the list
    // stays empty and this still counts as success: each caller decides what reaching nobody
    // means.
    for (const Account &account : accounts.list()) {
        if (isActiveMessenger(account))
            *ids << account.id;
    }
    return std::nullopt;
}

// An absent or null field reads as 0 and cannot be told apart from a 0 that was sent. A number
// written as text, such as "4.6", is refused, not parsed.
std::optional<QHttpServerResponse> number(const QJsonObject &body, const QString &key, double *out)
{
    const QJsonValue value = body.value(key);
    if (value.isUndefined() || value.isNull()) {
        *out = 0;
        return std::nullopt;
    }
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        return function_reply::error(400, QStringLiteral("El campo \"%1\" debe ser un número").arg(key));
    *out = value.toDouble();
    return std::nullopt;
}

// The order's id as the delivery row keeps it: orders are keyed by text, but a caller may send
// a number as it read it.
std::optional<QHttpServerResponse> orderId(const QJsonObject &body, QString *out)
{
    const QJsonValue value = body.value(QLatin1String("id"));
    if (value.isString())
        *out = value.toString().trimmed();
    else if (value.isDouble() && value.toDouble() == std::floor(value.toDouble()))
        *out = QString::number(qint64(value.toDouble()));
    else if (value.isUndefined() || value.isNull())
        out->clear();
    else
        return function_reply::error(400, QStringLiteral("El campo \"id\" debe ser un texto"));
    if (out->isEmpty())
        return function_reply::error(400, QStringLiteral("Falta el campo \"id\""));
    return function_body::checkCharacters(QStringLiteral("id"), *out, function_body::TextKind::Line);
}

QString nowText()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

} // namespace

QHttpServerResponse MessengerFunctions::sendNotification(FunctionCall &call)
{
    QString messengerId, message, orderIdText, type;
    if (auto refused = function_body::optionalText(call.body, QStringLiteral("messenger_id"), &messengerId))
        return std::move(*refused);
    if (auto refused = function_body::requiredText(call.body, QStringLiteral("message"), &message,
                                                   function_body::TextKind::Lines))
        return std::move(*refused);
    if (auto refused = function_body::optionalText(call.body, QStringLiteral("order_id"), &orderIdText))
        return std::move(*refused);
    if (auto refused = function_body::requiredText(call.body, QStringLiteral("type"), &type))
        return std::move(*refused);
    if (!kNotificationTypes.contains(type))
        return function_reply::error(400, QStringLiteral("Tipo de notificación no válido: %1").arg(type));
    const QJsonValue priority = call.body.value(QLatin1String("priority"));
    if (!priority.isDouble() || priority.toDouble() != std::floor(priority.toDouble()) ||
        priority.toDouble() < 1 || priority.toDouble() > 3)
        return function_reply::error(400, QStringLiteral("El campo \"priority\" debe ser 1, 2 o 3"));

    QStringList ids;
    if (auto refused = recipients(call.ctx, messengerId, &ids))
        return std::move(*refused);
    // A notification that reaches nobody was not sent: the caller must not report it as sent to
    // every messenger.
    if (ids.isEmpty())
        return function_reply::error(404, QStringLiteral("No hay mensajeros activos para notificar"));
    QList<QJsonObject> rows;
    for (const QString &id : ids) {
        rows << QJsonObject{{QStringLiteral("messenger_id"), id},
                            {QStringLiteral("message"), message},
                            {QStringLiteral("order_id"), textOrNull(orderIdText)},
                            {QStringLiteral("type"), type},
                            {QStringLiteral("priority"), priority.toInt()}};
    }
    TableStore tables(call.ctx);
    tables.setActor(call.caller.id);
    const auto inserted = tables.insert(QStringLiteral("notifications"), rows);
    if (!inserted.ok())
        return storeFailure(inserted.error());
    return function_reply::ok(QJsonObject{{QStringLiteral("success"), true},
                                          {QStringLiteral("message"), QStringLiteral("Notificación enviada")},
                                          {QStringLiteral("sent"), int(rows.size())}});
}

QHttpServerResponse MessengerFunctions::assignOrderToMessenger(FunctionCall &call)
{
    QString id, messengerId, customerName, customerPhone, deliveryAddress;
    if (auto refused = orderId(call.body, &id))
        return std::move(*refused);
    if (auto refused = function_body::optionalText(call.body, QStringLiteral("messenger_id"), &messengerId))
        return std::move(*refused);
    if (auto refused = function_body::optionalText(call.body, QStringLiteral("customer_name"), &customerName,
                                                   function_body::TextKind::Lines))
        return std::move(*refused);
    if (auto refused =
            function_body::optionalText(call.body, QStringLiteral("customer_phone"), &customerPhone))
        return std::move(*refused);
    if (auto refused = function_body::optionalText(call.body, QStringLiteral("delivery_address"),
                                                   &deliveryAddress, function_body::TextKind::Lines))
        return std::move(*refused);
    double latitude = 0, longitude = 0, distance = 0, time = 0;
    for (const auto &[key, out] : {std::pair{QStringLiteral("latitude"), &latitude},
                                   std::pair{QStringLiteral("longitude"), &longitude},
                                   std::pair{QStringLiteral("estimated_distance"), &distance},
                                   std::pair{QStringLiteral("estimated_time"), &time}}) {
        if (auto refused = number(call.body, key, out))
            return std::move(*refused);
    }

    TableStore tables(call.ctx);
    tables.setActor(call.caller.id);
    const auto order = tables.select(QStringLiteral("orders_velora"),
                                     TableQuery::where({RowFilter::eq(QStringLiteral("id"), id)}));
    if (!order.ok())
        return storeFailure(order.error());
    if (order.value().isEmpty())
        return function_reply::error(404, QStringLiteral("Pedido no encontrado"));

    QStringList ids;
    if (auto refused = recipients(call.ctx, messengerId, &ids))
        return std::move(*refused);

    if (!messengerId.isEmpty()) {
        const QString now = nowText();
        // A new assignment replaces the earlier one whole, including when it began.
        const QJsonObject delivery{{QStringLiteral("id"), id},
                                   {QStringLiteral("messenger_id"), messengerId},
                                   {QStringLiteral("status"), QStringLiteral("asignado")},
                                   {QStringLiteral("customer_name"), textOrNull(customerName)},
                                   {QStringLiteral("customer_phone"), textOrNull(customerPhone)},
                                   {QStringLiteral("delivery_address"), textOrNull(deliveryAddress)},
                                   {QStringLiteral("latitude"), latitude},
                                   {QStringLiteral("longitude"), longitude},
                                   {QStringLiteral("estimated_distance"), distance},
                                   {QStringLiteral("estimated_time"), qint64(std::llround(time))},
                                   {QStringLiteral("created_at"), now},
                                   {QStringLiteral("updated_at"), now}};
        const auto stored = tables.upsert(QStringLiteral("delivery_orders"), {delivery});
        if (!stored.ok())
            return storeFailure(stored.error());
        return function_reply::ok(QJsonObject{{QStringLiteral("success"), true},
                                              {QStringLiteral("message"), QStringLiteral("Pedido asignado")},
                                              {QStringLiteral("delivery"), stored.value().object(0)}});
    }

    // No messenger named: offer the order to all of them.
    QString text = QStringLiteral("Nuevo pedido disponible: #%1").arg(id);
    if (!deliveryAddress.isEmpty())
        text += QStringLiteral(" — ") + deliveryAddress;
    QList<QJsonObject> rows;
    for (const QString &messenger : ids) {
        rows << QJsonObject{{QStringLiteral("messenger_id"), messenger},
                            {QStringLiteral("message"), text},
                            {QStringLiteral("order_id"), id},
                            {QStringLiteral("type"), QStringLiteral("order_assigned")},
                            {QStringLiteral("priority"), 2}};
    }
    if (!rows.isEmpty()) {
        const auto inserted = tables.insert(QStringLiteral("notifications"), rows);
        if (!inserted.ok())
            return storeFailure(inserted.error());
    }
    return function_reply::ok(
        QJsonObject{{QStringLiteral("success"), true},
                    {QStringLiteral("message"), QStringLiteral("Pedido ofrecido a todos los mensajeros")},
                    {QStringLiteral("notified"), int(rows.size())}});
}

} // namespace vserver
