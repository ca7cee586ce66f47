#include "realtime/phoenix_message.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace vserver {

namespace {

// A ref as clients send it: a string, or absent (null). A value read out of a parsed frame points
// into the whole frame; a channel keeps its join ref for as long as it lives, so the ref is
// copied out on its own.
QJsonValue refValue(const QJsonValue &value)
{
    if (value.isString())
        return QJsonValue(value.toString());
    if (value.isDouble())
        return QJsonValue(value.toDouble());
    return QJsonValue(QJsonValue::Null);
}

} // namespace

std::optional<PhoenixMessage> PhoenixMessage::parse(const QByteArray &frame, PhoenixSerializer serializer)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(frame, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    PhoenixMessage message;
    QJsonValue topic;
    QJsonValue event;
    QJsonValue payload;
    if (serializer == PhoenixSerializer::V1) {
        if (!doc.isObject())
            return std::nullopt;
        const QJsonObject object = doc.object();
        topic = object.value(QLatin1String("topic"));
        event = object.value(QLatin1String("event"));
        payload = object.value(QLatin1String("payload"));
        message.ref = refValue(object.value(QLatin1String("ref")));
        message.joinRef = refValue(object.value(QLatin1String("join_ref")));
    } else {
        if (!doc.isArray() || doc.array().size() != 5)
            return std::nullopt;
        const QJsonArray array = doc.array();
        message.joinRef = refValue(array.at(0));
        message.ref = refValue(array.at(1));
        topic = array.at(2);
        event = array.at(3);
        payload = array.at(4);
    }
    if (!topic.isString() || !event.isString())
        return std::nullopt;
    message.topic = topic.toString();
    message.event = event.toString();
    message.payload = payload.toObject();
    return message;
}

QByteArray PhoenixMessage::encode(PhoenixSerializer serializer) const
{
    if (serializer == PhoenixSerializer::V2)
        return QJsonDocument(QJsonArray{joinRef, ref, topic, event, payload}).toJson(QJsonDocument::Compact);
    const QJsonObject frame{{QStringLiteral("topic"), topic},
                            {QStringLiteral("event"), event},
                            {QStringLiteral("payload"), payload},
                            {QStringLiteral("ref"), ref}};
    return QJsonDocument(frame).toJson(QJsonDocument::Compact);
}

PhoenixMessage PhoenixMessage::reply(const QString &status, const QJsonObject &response) const
{
    PhoenixMessage answer;
    answer.topic = topic;
    answer.event = QStringLiteral("phx_reply");
    answer.payload = QJsonObject{{QStringLiteral("status"), status}, {QStringLiteral("response"), response}};
    answer.ref = ref;
    answer.joinRef = joinRef;
    return answer;
}

QByteArray PhoenixMessage::broadcastFrame(PhoenixSerializer serializer, const QByteArray &topicJson,
                                          const QByteArray &event, const QByteArray &payloadJson)
{
    QByteArray frame;
    frame.reserve(payloadJson.size() + topicJson.size() + event.size() + 40);
    if (serializer == PhoenixSerializer::V2) {
        frame += "[null,null,";
        frame += topicJson;
        frame += ",\"";
        frame += event;
        frame += "\",";
        frame += payloadJson;
        frame += ']';
        return frame;
    }
    // Keys in the order the 1.0.0 serializer writes them.
    frame += "{\"event\":\"";
    frame += event;
    frame += "\",\"payload\":";
    frame += payloadJson;
    frame += ",\"ref\":null,\"topic\":";
    frame += topicJson;
    frame += '}';
    return frame;
}

} // namespace vserver
