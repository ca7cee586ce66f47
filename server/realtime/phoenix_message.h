#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

namespace vserver {

// The two Phoenix serializers a socket may ask for with "vsn": 1.0.0 writes every frame as a JSON
// object {"topic", "event", "payload", "ref"} (never a join_ref); 2.0.0 as a JSON array
// [join_ref, ref, topic, event, payload], with null where a value is absent.
enum class PhoenixSerializer { V1, V2 };

// One frame of the Phoenix channel protocol.
struct PhoenixMessage {
    QString topic;
    QString event;
    QJsonObject payload;
    QJsonValue ref = QJsonValue::Null;     // a decimal string from clients; null for pushes the server starts
    QJsonValue joinRef = QJsonValue::Null; // the ref of the channel's join

    // A client frame; nullopt when it is not one of the serializer's shape with a string topic
    // and event.
    static std::optional<PhoenixMessage> parse(const QByteArray &frame, PhoenixSerializer serializer);

    QByteArray encode(PhoenixSerializer serializer) const;

    // phx_reply with {"status":…, "response":…} to this push: its topic, ref and join ref.
    PhoenixMessage reply(const QString &status, const QJsonObject &response = {}) const;

    // A push the server starts, with no ref, whose topic and payload are JSON already (so that a
    // frame sent to many sockets is built without a JSON tree).
    static QByteArray broadcastFrame(PhoenixSerializer serializer, const QByteArray &topicJson,
                                     const QByteArray &event, const QByteArray &payloadJson);
};

} // namespace vserver
