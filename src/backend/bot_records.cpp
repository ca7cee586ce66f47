/*
 * Turns the bot server's JSON into settings and status values. The settings are checked strictly:
 * a missing or null key takes its default, but a value of the wrong type fails the whole record.
 * The status is kept as raw JSON and read leniently on request, with a fallback text instead of an
 * error.
 */
#include "backend/bot_records.h"

#include "backend/json_value_text.h"

#include <QJsonArray>

namespace {

// Writes *out only when it returns true and *error only when it returns false.
bool readSwitch(const QJsonObject &settings, const char *key, bool fallback, bool *out, QString *error)
{
    const QJsonValue value = settings.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull()) {
        *out = fallback;
        return true;
    }
    if (!value.isBool()) {
        *error = QStringLiteral("Unexpected reply: \"%1\" is not true/false").arg(QLatin1String(key));
        return false;
    }
    *out = value.toBool();
    return true;
}

bool readNumbers(const QJsonObject &settings, const char *key, QStringList *out, QString *error)
{
    const QJsonValue value = settings.value(QLatin1String(key));
    // Absent and null leave an empty list, whatever the caller's list held before.
    out->clear();
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isArray()) {
        *error = QStringLiteral("Unexpected reply: \"%1\" is not a list").arg(QLatin1String(key));
        return false;
    }
    for (const QJsonValue &number : value.toArray()) {
        // A number such as 12345 written without quotes is refused, not converted. Entries read
        // before it stay in *out, which fromJson() then discards.
        if (!number.isString()) {
            *error = QStringLiteral("Unexpected reply: \"%1\" holds something other than texts")
                         .arg(QLatin1String(key));
            return false;
        }
        out->append(number.toString());
    }
    return true;
}

} // namespace

Result<BotSettings> BotSettings::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return Result<BotSettings>::failure(QStringLiteral("Unexpected reply: no \"settings\" record"));
    const QJsonObject settings = value.toObject();
    BotSettings s;
    QString error;
    // The && chain stops at the first bad field, so error names that one and the half-filled
    // record is dropped.
    const bool ok = readSwitch(settings, "bot_enabled", true, &s.botEnabled, &error) &&
                    readSwitch(settings, "respond_to_contacts", true, &s.respondToContacts, &error) &&
                    readSwitch(settings, "respond_to_non_contacts", false, &s.respondToNonContacts, &error) &&
                    readSwitch(settings, "respond_to_groups", false, &s.respondToGroups, &error) &&
                    readNumbers(settings, "whitelist_numbers", &s.whitelistNumbers, &error) &&
                    readNumbers(settings, "blacklist_numbers", &s.blacklistNumbers, &error);
    return ok ? Result<BotSettings>::success(std::move(s)) : Result<BotSettings>::failure(error);
}

bool BotStatus::isConnected() const
{
    // The comparison is exact in case and type, so "Connected", true or a missing key all mean not
    // connected.
    return raw.value(QLatin1String("connection_state")) == QJsonValue(QStringLiteral("connected"));
}

QString BotStatus::phoneNumberText() const
{
    return jsonValueText(raw.value(QLatin1String("phone_number")), QStringLiteral("N/A"));
}

QString BotStatus::messagesProcessedText() const
{
    // When "metrics" is missing or not an object, toObject() gives an empty one and the fallback
    // is used.
    return jsonValueText(
        raw.value(QLatin1String("metrics")).toObject().value(QLatin1String("messagesProcessed")),
        QStringLiteral("0"));
}

QString BotStatus::connectionAttemptsText() const
{
    return jsonValueText(
        raw.value(QLatin1String("metrics")).toObject().value(QLatin1String("connectionAttempts")),
        QStringLiteral("0"));
}
