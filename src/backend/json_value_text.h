#pragma once

#include <QJsonValue>
#include <QString>

// A JSON value as a line of text: whole numbers without a fraction (3), others as short as they
// read (2.5), texts as they are, lists and records as compact JSON; absent or null values give
// the fall-back.
QString jsonValueText(const QJsonValue &value, const QString &fallback);
