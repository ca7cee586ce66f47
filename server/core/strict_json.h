#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <optional>

namespace vserver {

// A request body parsed as RFC 8259 defines JSON: no raw control characters or NUL inside
// strings, no escapes it does not name, no lone surrogates, UTF-8 only. QJsonDocument alone
// takes several of these and would store them; every route reads bodies through this.
std::optional<QJsonDocument> parseStrictJson(const QByteArray &text);

} // namespace vserver
