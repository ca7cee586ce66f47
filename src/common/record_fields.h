#pragma once

#include "formats.h"

#include <QJsonValue>
#include <QString>

// Reading fields of the untyped rows and accounts the backend returns.
namespace recordfields {

// A field the record does not hold: missing, or null.
inline bool isAbsent(const QJsonValue &value)
{
    return value.isUndefined() || value.isNull();
}

// A field that can be shown as text: a string, a number or a boolean.
inline bool isScalar(const QJsonValue &value)
{
    return value.isString() || value.isDouble() || value.isBool();
}

// The field's text when it holds a string, number or boolean; otherwise the fall-back.
inline QString textOr(const QJsonValue &value, const QString &fallback)
{
    return isScalar(value) ? formats::plainNumber(value) : fallback;
}

} // namespace recordfields
