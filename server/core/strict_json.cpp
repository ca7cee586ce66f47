#include "core/strict_json.h"

#include <nlohmann/json.hpp>

namespace vserver {

std::optional<QJsonDocument> parseStrictJson(const QByteArray &text)
{
    if (!nlohmann::json::accept(text.constBegin(), text.constEnd()))
        return std::nullopt;
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(text, &error);
    // Scalars at the top are valid JSON, but no route takes one.
    if (error.error != QJsonParseError::NoError || document.isNull())
        return std::nullopt;
    return document;
}

} // namespace vserver
