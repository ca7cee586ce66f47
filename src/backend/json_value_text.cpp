/*
 * Picks the text form by the value's JSON type; only null and absent values take the fallback, so
 * an empty text stays empty.
 */
#include "backend/json_value_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariant>

QString jsonValueText(const QJsonValue &value, const QString &fallback)
{
    switch (value.type()) {
    case QJsonValue::Undefined:
    case QJsonValue::Null:
        return fallback;
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        // Integers are kept exact (64-bit counters do not fit a double's mantissa).
        const QVariant variant = value.toVariant();
        // A number held as an integer arrives here as a 64-bit variant and skips the double path.
        if (variant.typeId() != QMetaType::Double)
            return QString::number(variant.toLongLong());
        // Fifteen significant digits hide binary rounding: 0.1 stays 0.1, where seventeen would
        // give 0.10000000000000001.
        return QString::number(value.toDouble(), 'g', 15);
    }
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    }
    return fallback;
}
