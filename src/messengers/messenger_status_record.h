#pragma once

#include <QColor>
#include <QJsonObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <utility>

// One row of messenger_status_history: a messenger's availability report.
//
// Read from the reply as nlohmann decoded it, so that the counters keep the form they were
// written in (3 stays 3, 3.0 stays 3.0), which Qt's reader would lose. Only what a card shows is
// kept, in a small record of its own: the counters as their texts, the rest as read. A month of
// reports is tens of thousands of rows.
class MessengerStatusRecord {
    Q_GADGET
    QML_VALUE_TYPE(messengerStatusRecord)
    Q_PROPERTY(QString status READ status CONSTANT)
    Q_PROPERTY(QString statusText READ statusText CONSTANT)
    Q_PROPERTY(QColor statusColor READ statusColor CONSTANT)
    Q_PROPERTY(QString statusIcon READ statusIcon CONSTANT)
    Q_PROPERTY(QString lastSeenText READ lastSeenText CONSTANT)
    Q_PROPERTY(QString ratingText READ ratingText CONSTANT)
    Q_PROPERTY(QString completedTodayText READ completedTodayText CONSTANT)
    Q_PROPERTY(QString totalDeliveriesText READ totalDeliveriesText CONSTANT)
    Q_PROPERTY(QString distanceText READ distanceText CONSTANT)

public:
    MessengerStatusRecord() = default;
    // The record that fromJson() made, as kept in a list model.
    explicit MessengerStatusRecord(QJsonObject shown)
        : m_shown(std::move(shown))
    {
    }
    // A row that is not an object reads as an empty one.
    static MessengerStatusRecord fromJson(const nlohmann::ordered_json &row);

    // "desconocido" when missing.
    QString status() const;
    // "EN DESCANSO", "DESCONOCIDO".
    QString statusText() const;
    QColor statusColor() const;
    QString statusIcon() const;
    // How long ago the messenger was seen, counted from now: "Hace 5m"; "N/A" without a
    // readable "last_seen".
    QString lastSeenText() const;
    QString lastSeenText(qint64 nowMicros) const;
    // One decimal: "4.0"; "0.0" when missing.
    QString ratingText() const;
    // As written: "3", "3.0"; "0" when missing.
    QString completedTodayText() const;
    QString totalDeliveriesText() const;
    // "12.5 km"; "0.0 km" when missing.
    QString distanceText() const;

    // The kept record: "id" (as text), "status", "last_seen", the counters as text and the
    // two decimals as numbers.
    const QJsonObject &json() const { return m_shown; }

    friend bool operator==(const MessengerStatusRecord &, const MessengerStatusRecord &) = default;

private:
    QJsonObject m_shown;
};
