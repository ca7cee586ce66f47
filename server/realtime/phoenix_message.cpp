/*
 * Converts between the JSON text of a frame and the fields the server works with. parse() insists
 * on topic and event but tolerates gaps in the rest, and reply() is encode() with a fixed event
 * and a two-field payload.
 */
#include "realtime/phoenix_message.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace vserver {

std::optional<PhoenixMessage> PhoenixMessage::parse(const QByteArray &frame)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(frame, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject object = doc.object();
    const QJsonValue topic = object.value(QLatin1String("topic"));
    const QJsonValue event = object.value(QLatin1String("event"));
    if (!topic.isString() || !event.isString())
        return std::nullopt;
    PhoenixMessage message;
    message.topic = topic.toString();
    message.event = event.toString();
    // A payload that is absent or not an object becomes an empty object, and the frame is still
    // accepted.
    message.payload = object.value(QLatin1String("payload")).toObject();
    message.ref = object.value(QLatin1String("ref"));
    // Null rather than undefined, because an undefined value put into a QJsonObject removes the
    // key, and a reply must still carry its ref.
    if (message.ref.isUndefined())
        message.ref = QJsonValue::Null;
    message.joinRef = object.value(QLatin1String("join_ref"));
    if (message.joinRef.isUndefined())
        message.joinRef = QJsonValue::Null;
    return message;
}

QByteArray PhoenixMessage::encode(const QString &topic, const QString &event, const QJsonObject &payload,
                                  const QJsonValue &ref)
{
    const QJsonObject frame{{QStringLiteral("topic"), topic},
                            {QStringLiteral("event"), event},
                            {QStringLiteral("payload"), payload},
                            {QStringLiteral("ref"), ref}};
    return QJsonDocument(frame).toJson(QJsonDocument::Compact);
}

QByteArray PhoenixMessage::reply(const QString &topic, const QJsonValue &ref, const QString &status,
                                 const QJsonObject &response)
{
    // Answering ref "3" with status "ok" and no response gives the payload
    // {"response":{},"status":"ok"} under ref "3".
    return encode(topic, QStringLiteral("phx_reply"),
                  QJsonObject{{QStringLiteral("status"), status}, {QStringLiteral("response"), response}},
                  ref);
}

} // namespace vserver
