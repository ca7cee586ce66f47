#pragma once

#include <QJsonValue>
#include <QString>
#include <QStringView>
#include <QtGlobal>
#include <nlohmann/json_fwd.hpp>
#include <optional>

// How the console writes money, amounts, numbers and times. Rounding to a number of decimals
// works on the exact value of the double and rounds a tie away from zero, so 0.125 reads 0.13
// and 1.005 (stored as 1.00499…) reads 1.00.
namespace formats {

// "$ 12.00": two decimals, no grouping of thousands.
QString money(double amount);
// "1,234,567.89": the pattern #,##0.00 under en_US.
QString groupedAmount(double value);
// "$ 1,234,567.89".
QString groupedMoney(double amount);
// The value with exactly this many decimals: fixed(5, 1) is "5.0".
QString fixed(double value, int decimals);
// One decimal: 5 → "5.0", 4.25 → "4.3".
QString oneDecimal(double value);
// The shortest text that reads back as the same double, with at least one decimal unless it
// needs an exponent: 3.0 → "3.0", 2.5 → "2.5", 1e21 → "1e+21", 1e-7 → "1e-7".
QString shortestDecimal(double value);
// The text of a JSON value: an integer gives its digits (3), any other number its shortest
// decimal (2.5); a string itself; true or false; and an empty text for null, a list or an object.
// Qt's JSON reader keeps a whole number that fits 64 bits as an integer even when it was written
// with a decimal point, so "3.0" read through it gives 3.
QString plainNumber(const QJsonValue &value);

// The same for a value read with nlohmann's reader, which keeps what Qt's loses: a number written
// with a decimal point stays a decimal (3.0 reads "3.0", 3 reads "3").
QString plainNumber(const nlohmann::ordered_json &value);

// A status value as a card shows it: every "_" as a blank, then upper-cased ("en_camino" reads
// EN CAMINO).
QString statusText(const QString &value);

// "dd/MM/yyyy HH:mm": a time with a zone shown in UTC, one without shown as written; nothing
// when the text is no ISO 8601 date-time.
std::optional<QString> dateTime(QStringView isoText);

// How long ago a time was, counted from nowMicros (microseconds since the epoch): "Hace unos
// segundos" under a minute (and for times ahead), "Hace 5m", "Hace 3h", "Hace 2d", and from
// seven days on the date "5/3/2024" (UTC for a time with a zone, as written otherwise).
// "N/A" for a value that is no ISO 8601 text.
QString relativeTime(const QJsonValue &isoText, qint64 nowMicros);

// The current local wall-clock time with its offset, as written in "updated_at".
QString localIsoNow();

} // namespace formats
