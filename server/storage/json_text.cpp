/*
 * Appends JSON text to a byte buffer the caller owns, leaving what is already there. Strings copy
 * plain runs whole and break only at bytes that need an escape. Doubles are reduced to their
 * shortest digits and a power of ten, then laid out with or without an exponent as the caller
 * asks. The jsonb writer walks a value recursively and sends text, keys and numbers not held as
 * integers through the same helpers.
 */
#include "storage/json_text.h"

#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace vserver::json_text {

void appendUtf8String(QByteArray &out, QByteArrayView utf8)
{
    static const char hex[] = "0123456789abcdef";
    out.append('"');
    qsizetype plainStart = 0;
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        // Where char is signed, UTF-8 bytes from 0x80 up would otherwise be negative and pass for
        // control characters.
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        // Flushes the plain run before the escaped byte and starts the next one after it: for a"b
        // the letter a goes out here, then the escape, and b waits for the append after the loop.
        out.append(utf8.sliced(plainStart, i - plainStart));
        plainStart = i + 1;
        switch (c) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '\b':
            out.append("\\b");
            break;
        case '\f':
            out.append("\\f");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        default:
            out.append("\\u00");
            out.append(hex[c >> 4]);
            out.append(hex[c & 0xf]);
        }
    }
    out.append(utf8.sliced(plainStart));
    out.append('"');
}

void appendString(QByteArray &out, QStringView text)
{
    appendUtf8String(out, text.toUtf8());
}

namespace {

void appendDecimal(QByteArray &out, double value, bool exponentForm)
{
    // Has to come before the digits are split: to_chars writes no exponent for these values, so
    // the search for 'e' would find nothing.
    if (std::isnan(value) || std::isinf(value)) {
        // PostgreSQL writes these as strings inside JSON.
        out.append(std::isnan(value) ? "\"NaN\"" : (value > 0 ? "\"Infinity\"" : "\"-Infinity\""));
        return;
    }
    if (value == 0) {
        out.append(std::signbit(value) ? "-0" : "0");
        return;
    }
    // Shortest round-trip digits, then laid out by PostgreSQL's rule.
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    const std::string_view sci(buf, res.ptr - buf);
    const size_t ePos = sci.find('e');
    const bool negative = sci.front() == '-';
    // Sign, digits and exponent are taken apart so the point can be placed anew: 1234.5 arrives as
    // 1.2345e+03 and leaves the digits 12345 with exponent 3.
    std::string digits;
    for (size_t i = negative ? 1 : 0; i < ePos; ++i) {
        if (sci[i] != '.')
            digits.push_back(sci[i]);
    }
    int exponent = 0;
    // from_chars accepts a minus but no plus, so a plus is stepped over first.
    std::from_chars(sci.data() + ePos + 1 + (sci[ePos + 1] == '+' ? 1 : 0), sci.data() + sci.size(),
                    exponent);

    std::string text;
    if (negative)
        text.push_back('-');
    // The exponent is that of the first digit, so 0.0001 (exponent -4) stays plain while 1e15 does
    // not.
    if (exponentForm && (exponent < -4 || exponent >= 15)) {
        text.push_back(digits[0]);
        if (digits.size() > 1) {
            text.push_back('.');
            text.append(digits, 1);
        }
        text.push_back('e');
        text.push_back(exponent < 0 ? '-' : '+');
        const int absExp = std::abs(exponent);
        if (absExp < 10)
            text.push_back('0');
        text.append(std::to_string(absExp));
    } else if (exponent < 0) {
        // 0.00012 has the digits 12 and exponent -4, which puts three zeros after the point.
        text.append("0.");
        text.append(size_t(-exponent - 1), '0');
        text.append(digits);
    } else {
        // Exponent 3 means four digits before the point: 12345 becomes 1234.5, while 12 is padded
        // to 1200.
        const size_t intDigits = size_t(exponent) + 1;
        if (digits.size() <= intDigits) {
            text.append(digits);
            text.append(intDigits - digits.size(), '0');
        } else {
            text.append(digits, 0, intDigits);
            text.push_back('.');
            text.append(digits, intDigits);
        }
    }
    out.append(text.data(), qsizetype(text.size()));
}

} // namespace

void appendDouble(QByteArray &out, double value)
{
    appendDecimal(out, value, true);
}

namespace {

void appendJsonb(QByteArray &out, const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        out.append("null");
        break;
    case QJsonValue::Bool:
        out.append(value.toBool() ? "true" : "false");
        break;
    case QJsonValue::Double: {
        // Integers held in 64 bits are printed from that form; through a double, 9007199254740993
        // would lose its last digit.
        const QVariant v = value.toVariant();
        if (v.typeId() == QMetaType::LongLong)
            out.append(QByteArray::number(v.toLongLong()));
        else
            appendDecimal(out, value.toDouble(), false); // numeric: never an exponent
        break;
    }
    case QJsonValue::String:
        appendString(out, value.toString());
        break;
    case QJsonValue::Array: {
        const QJsonArray array = value.toArray();
        out.append('[');
        for (qsizetype i = 0; i < array.size(); ++i) {
            if (i > 0)
                out.append(", ");
            appendJsonb(out, array.at(i));
        }
        out.append(']');
        break;
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        // Pairs the UTF-8 bytes, which decide the order, with the QString needed to look the value
        // up again. Length is counted in bytes, so é is two long and sorts after z.
        std::vector<std::pair<QByteArray, QString>> keys;
        keys.reserve(size_t(object.size()));
        for (auto it = object.begin(); it != object.end(); ++it)
            keys.emplace_back(it.key().toUtf8(), it.key());
        std::sort(keys.begin(), keys.end(), [](const auto &a, const auto &b) {
            if (a.first.size() != b.first.size())
                return a.first.size() < b.first.size();
            return a.first < b.first;
        });
        out.append('{');
        bool first = true;
        for (const auto &key : keys) {
            if (!first)
                out.append(", ");
            first = false;
            appendUtf8String(out, key.first);
            out.append(": ");
            appendJsonb(out, object.value(key.second));
        }
        out.append('}');
        break;
    }
    }
}

} // namespace

QByteArray jsonb(const QJsonValue &value)
{
    QByteArray out;
    appendJsonb(out, value);
    return out;
}

} // namespace vserver::json_text
