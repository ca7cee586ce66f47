#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonValue>
#include <QStringView>

namespace vserver {

// JSON text written the way PostgreSQL writes it, so that replies read the same whichever
// database is behind the server.
namespace json_text {

// A JSON string: '"', '\\' and control characters escaped, everything else as UTF-8.
void appendString(QByteArray &out, QStringView text);
void appendUtf8String(QByteArray &out, QByteArrayView utf8);

// A float8: the shortest text that reads back exactly, in exponent form below 1e-4 and
// from 1e15 on ("12.5", "100", "1e+15", "2.5e-07").
void appendDouble(QByteArray &out, double value);

// A value as a jsonb column gives it back: object keys ordered by length and then bytes,
// ", " and ": " between items ({"b": 1, "aa": [1, 2]}).
QByteArray jsonb(const QJsonValue &value);

} // namespace json_text
} // namespace vserver
