#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

namespace vserver {

// One frame of the Phoenix V1 JSON protocol (serializer version 1.0.0).
struct PhoenixMessage {
    QString topic;
    QString event;
    QJsonObject payload;
    QJsonValue ref;     // a decimal string from clients; null for pushes the server starts
    QJsonValue joinRef; // sent by clients, never by the server

    // A client frame; nullopt when it is not a JSON object with a string topic and event.
    static std::optional<PhoenixMessage> parse(const QByteArray &frame);

    // A server frame: only topic, event, payload and ref travel, as the V1 serializer writes them.
    static QByteArray encode(const QString &topic, const QString &event, const QJsonObject &payload,
                             const QJsonValue &ref = QJsonValue::Null);

    // phx_reply with {"status":…, "response":…} under the ref of the push it answers.
    static QByteArray reply(const QString &topic, const QJsonValue &ref, const QString &status,
                            const QJsonObject &response = {});
};

} // namespace vserver
