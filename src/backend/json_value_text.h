#pragma once

#include <QJsonValue>
#include <QString>

// A JSON value as a line of text: numbers as written (3, 3.0, 2.5), texts as they are, lists and
// records as compact JSON; absent or null values give the fall-back.
QString jsonValueText(const QJsonValue &value, const QString &fallback);
