#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <optional>

namespace vserver {

// A request body parsed as RFC 8259 defines JSON: no raw control characters or NUL inside
// strings, no escapes it does not name, no lone surrogates, UTF-8 only. QJsonDocument alone
// takes several of these and would store them; every route reads bodies through this.
std::optional<QJsonDocument> parseStrictJson(const QByteArray &text);

// What a strictly valid body holds at its top, found without building it: a large body is judged
// by its shape before any tree of it takes memory.
struct JsonShape {
    enum class Top { Object, Array, Scalar };
    Top top = Top::Scalar;
    qint64 elements = 0; // of a top-level array
};
// nullopt when the text is not JSON by the same rules as parseStrictJson.
std::optional<JsonShape> strictJsonShape(const QByteArray &text);

} // namespace vserver
