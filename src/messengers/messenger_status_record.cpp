/*
 * Reduces a decoded row to a small JSON object and works out a card's texts, colour and icon from
 * it on demand. fromJson() leaves out a field that is missing or of an unusable kind, and the
 * getters supply the default for an absent key. Text, colour and icon all start from status(), so
 * they agree on one value even when the status is missing.
 */
#include "messenger_status_record.h"

#include "common/formats.h"
#include "common/iso_date_time.h"
#include "messenger_availability.h"

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;

const auto kId = QStringLiteral("id");
const auto kStatus = QStringLiteral("status");
const auto kLastSeen = QStringLiteral("last_seen");
const auto kCompletedToday = QStringLiteral("completed_today");
const auto kTotalDeliveries = QStringLiteral("total_deliveries");
const auto kRating = QStringLiteral("rating");
const auto kTotalDistance = QStringLiteral("total_distance");

// A field that holds a text, a number or a boolean; nothing for a missing or null one, a list or
// an object.
const Json *scalar(const Json &row, const QString &name)
{
    const auto found = row.find(name.toStdString());
    // nlohmann counts null as a primitive, so it is ruled out on its own. The pointer leads into
    // the row and must not outlive it.
    return found == row.end() || !found->is_primitive() || found->is_null() ? nullptr : &*found;
}

} // namespace

MessengerStatusRecord MessengerStatusRecord::fromJson(const nlohmann::ordered_json &row)
{
    QJsonObject shown;
    if (!row.is_object())
        return MessengerStatusRecord(shown);
    // These go in as texts because the getters read them with toString(), which gives the default
    // for a JSON number: a stored number 3 would show as "0".
    for (const QString &name : {kId, kStatus, kCompletedToday, kTotalDeliveries}) {
        if (const Json *value = scalar(row, name))
            shown.insert(name, formats::plainNumber(*value));
    }
    if (const Json *lastSeen = scalar(row, kLastSeen); lastSeen && lastSeen->is_string())
        shown.insert(kLastSeen, QString::fromStdString(lastSeen->get_ref<const std::string &>()));
    // Only real numbers are kept here. A rating that arrives as the text "4.5" is left out, and
    // the card then shows "0.0", as for a missing one.
    for (const QString &name : {kRating, kTotalDistance}) {
        if (const Json *value = scalar(row, name); value && value->is_number())
            shown.insert(name, value->get<double>());
    }
    return MessengerStatusRecord(shown);
}

QString MessengerStatusRecord::status() const
{
    return m_shown.value(kStatus).toString(MessengerAvailability::unknown);
}

QString MessengerStatusRecord::statusText() const
{
    return formats::statusText(status());
}

QColor MessengerStatusRecord::statusColor() const
{
    return MessengerAvailability::color(status());
}

QString MessengerStatusRecord::statusIcon() const
{
    return MessengerAvailability::icon(status());
}

QString MessengerStatusRecord::lastSeenText() const
{
    return lastSeenText(IsoDateTime::nowMicros());
}

QString MessengerStatusRecord::lastSeenText(qint64 nowMicros) const
{
    return formats::relativeTime(m_shown.value(kLastSeen), nowMicros);
}

QString MessengerStatusRecord::ratingText() const
{
    return formats::oneDecimal(m_shown.value(kRating).toDouble(0.0));
}

QString MessengerStatusRecord::completedTodayText() const
{
    return m_shown.value(kCompletedToday).toString(QStringLiteral("0"));
}

QString MessengerStatusRecord::totalDeliveriesText() const
{
    return m_shown.value(kTotalDeliveries).toString(QStringLiteral("0"));
}

QString MessengerStatusRecord::distanceText() const
{
    return formats::oneDecimal(m_shown.value(kTotalDistance).toDouble(0.0)) + QStringLiteral(" km");
}
