/*
 * Turns doubles, JSON values and timestamps into display text. Money and grouped amounts build on
 * fixed(), which rounds decimal ties itself and leaves other values to std::to_chars. Numbers
 * without a set precision go through shortestDecimal(), which both plainNumber() overloads use for
 * their non-integers. The two functions that take a time parse it with IsoDateTime and differ on
 * failure: one returns nothing, the other "N/A".
 */
#include "formats.h"

#include "iso_date_time.h"

#include <QVariant>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>

namespace formats {

namespace {

constexpr qint64 microsPerMinute = 60'000'000;
constexpr qint64 microsPerHour = 60 * microsPerMinute;
constexpr qint64 microsPerDay = 24 * microsPerHour;

// A double that lies exactly halfway between two neighbours with this many decimals: one whose
// odd mantissa m makes it m / 2^(decimals + 1).
bool isDecimalTie(double value, int decimals)
{
    int exponent = 0;
    // frexp gives a fraction in [0.5, 1), so scaling it by 2^53 yields the whole mantissa as an
    // integer without loss.
    const double fraction = std::frexp(std::fabs(value), &exponent);
    auto mantissa = static_cast<quint64>(std::ldexp(fraction, 53));
    // Zero has no set bit, so the loop below would never end.
    if (mantissa == 0)
        return false;
    exponent -= 53;
    while ((mantissa & 1) == 0) {
        mantissa >>= 1;
        ++exponent;
    }
    // With m odd, m / 2^(decimals + 1) times 10^decimals is an odd number over 2, hence a half.
    // For 0.125 the mantissa reduces to 1 with exponent -3, a tie at two decimals.
    return exponent == -(decimals + 1);
}

std::string fixedDigits(double value, int precision)
{
    // The longest fixed text of a double: 309 integer digits, a sign, a point and the decimals.
    char buffer[340 + 32];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
    return std::string(buffer, result.ptr);
}

// Adds one unit in the last place to the magnitude of a fixed decimal text ("-1.99" → "-2.00").
void incrementMagnitude(std::string &text)
{
    for (auto i = qsizetype(text.size()) - 1; i >= 0; --i) {
        char &c = text[size_t(i)];
        if (c == '.')
            continue;
        if (c == '-')
            break;
        // A digit below nine absorbs the carry and ends the work; a nine becomes zero and passes
        // it on to the left.
        if (c != '9') {
            ++c;
            return;
        }
        c = '0';
    }
    // Reached only when every digit was a nine: "-9.99" has become "-0.00" and now gets its
    // leading 1 after the sign, giving "-10.00".
    text.insert(text.front() == '-' ? 1 : 0, 1, '1');
}

std::optional<QString> nonFiniteText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    return std::nullopt;
}

} // namespace

QString fixed(double value, int decimals)
{
    if (const auto text = nonFiniteText(value))
        return *text;
    // The upper limit also keeps the text within the buffer of fixedDigits, even with the extra
    // decimal a tie asks for.
    decimals = std::clamp(decimals, 0, 20);
    if (value == 0)
        value = 0.0; // no "-0.00"
    if (!isDecimalTie(value, decimals))
        return QString::fromStdString(fixedDigits(value, decimals));

    // A tie is written exactly with one more decimal, which is its final 5.
    std::string text = fixedDigits(value, decimals + 1);
    // Dropping the final 5 truncates, and the increment then rounds away from zero: 0.125 goes
    // "0.125", "0.12", "0.13". With no decimals the point is left at the end and must go too:
    // "2.5", "2.", "2", "3".
    text.pop_back();
    if (text.back() == '.')
        text.pop_back();
    incrementMagnitude(text);
    return QString::fromStdString(text);
}

QString money(double amount)
{
    return QStringLiteral("$ ") + fixed(amount, 2);
}

QString groupedAmount(double value)
{
    if (const auto text = nonFiniteText(value))
        return *text;
    // The sign is left out until the end so that it does not count as a digit when the commas are
    // placed. In "1234567.89" the point is at 7, so commas go in before the digits at 1 and 4.
    const QString digits = fixed(std::fabs(value), 2);
    const qsizetype point = digits.indexOf(u'.');
    QString grouped;
    for (qsizetype i = 0; i < point; ++i) {
        if (i > 0 && (point - i) % 3 == 0)
            grouped += u',';
        grouped += digits[i];
    }
    grouped += digits.mid(point);
    return value < 0 ? u'-' + grouped : grouped;
}

QString groupedMoney(double amount)
{
    return QStringLiteral("$ ") + groupedAmount(amount);
}

QString oneDecimal(double value)
{
    return fixed(value, 1);
}

QString shortestDecimal(double value)
{
    if (const auto text = nonFiniteText(value))
        return *text;
    char buffer[64];
    // Without a precision, to_chars writes the fewest digits that read back as the same double;
    // the code below only rearranges them.
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific);
    const std::string scientific(buffer, result.ptr); // "2.5e+00"
    const auto e = scientific.find('e');
    std::string digits = scientific.substr(0, e);
    if (digits.size() > 1)
        digits.erase(1, 1); // the point
    const int k = int(digits.size());
    // k counts the significant digits and n says where the point falls among them: 2.5 has digits
    // "25", k = 2 and n = 1.
    const int n = std::stoi(scientific.substr(e + 1)) + 1; // digits before the point

    std::string text;
    // A whole number, padded with zeros up to the point: 1500 has digits "15" and n = 4, giving
    // "1500.0".
    if (k <= n && n <= 21) {
        text = digits + std::string(size_t(n - k), '0') + ".0";
    } else if (0 < n && n <= 21) {
        text = digits.substr(0, size_t(n)) + '.' + digits.substr(size_t(n));
    } else if (-6 < n && n <= 0) {
        // A small fraction, with -n zeros after the point: 0.00025 has n = -3. The last value
        // written this way is in the range of 1e-6; 1e-7 has n = -6 and takes the exponent form.
        text = "0." + std::string(size_t(-n), '0') + digits;
    } else {
        text = digits.substr(0, 1);
        if (k > 1)
            text += '.' + digits.substr(1);
        text += (n - 1 >= 0 ? "e+" : "e-") + std::to_string(std::abs(n - 1));
    }
    // signbit also sees the sign of a negative zero, which therefore reads "-0.0", unlike in
    // fixed().
    if (std::signbit(value))
        text.insert(0, 1, '-');
    return QString::fromStdString(text);
}

QString plainNumber(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Double:
        // type() reports Double for integers as well; the variant's type tells whether the value
        // is held as a 64-bit integer, whose digits a double could lose.
        if (value.toVariant().typeId() == QMetaType::LongLong)
            return QString::number(value.toInteger());
        return shortestDecimal(value.toDouble());
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return {};
    }
}

QString plainNumber(const nlohmann::ordered_json &value)
{
    switch (value.type()) {
    case nlohmann::ordered_json::value_t::number_integer:
        return QString::number(value.get<qint64>());
    // The unsigned case is separate because values above the signed 64-bit maximum would not
    // survive get<qint64>().
    case nlohmann::ordered_json::value_t::number_unsigned:
        return QString::number(value.get<quint64>());
    case nlohmann::ordered_json::value_t::number_float:
        return shortestDecimal(value.get<double>());
    case nlohmann::ordered_json::value_t::string:
        return QString::fromStdString(value.get_ref<const std::string &>());
    case nlohmann::ordered_json::value_t::boolean:
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return {};
    }
}

QString statusText(const QString &value)
{
    return QString(value).replace(u'_', u' ').toUpper();
}

std::optional<QString> dateTime(QStringView isoText)
{
    const auto time = IsoDateTime::parse(isoText);
    if (!time)
        return std::nullopt;
    return QString::asprintf("%02d/%02d/%04d %02d:%02d", time->day(), time->month(), time->year(),
                             time->hour(), time->minute());
}

QString relativeTime(const QJsonValue &isoText, qint64 nowMicros)
{
    const auto time = isoText.isString() ? IsoDateTime::parse(isoText.toString()) : std::nullopt;
    if (!time)
        return QStringLiteral("N/A");
    const qint64 elapsed = nowMicros - time->instantMicros();
    // Division truncates toward zero, so a time ahead gives zero or a negative count and stops
    // here. Each later test relies on the earlier ones having failed: 90 minutes fails this one,
    // fails the hour test with 1, and reads "Hace 1h".
    if (elapsed / microsPerMinute < 1)
        return QStringLiteral("Hace unos segundos");
    if (elapsed / microsPerHour < 1)
        return QStringLiteral("Hace %1m").arg(elapsed / microsPerMinute);
    if (elapsed / microsPerDay < 1)
        return QStringLiteral("Hace %1h").arg(elapsed / microsPerHour);
    if (elapsed / microsPerDay < 7)
        return QStringLiteral("Hace %1d").arg(elapsed / microsPerDay);
    return QStringLiteral("%1/%2/%3").arg(time->day()).arg(time->month()).arg(time->year());
}

QString localIsoNow()
{
    return IsoDateTime::localText(IsoDateTime::nowMicros());
}

} // namespace formats
