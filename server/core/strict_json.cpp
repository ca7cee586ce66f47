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

namespace {

// Counts what lies at the top of a document as nlohmann's parser walks it, keeping nothing.
class ShapeReader : public nlohmann::json_sax<nlohmann::json> {
public:
    JsonShape shape;

    bool null() override { return value(); }
    bool boolean(bool) override { return value(); }
    bool number_integer(number_integer_t) override { return value(); }
    bool number_unsigned(number_unsigned_t) override { return value(); }
    bool number_float(number_float_t, const string_t &) override { return value(); }
    bool string(string_t &) override { return value(); }
    bool binary(binary_t &) override { return value(); }
    bool start_object(std::size_t) override { return open(JsonShape::Top::Object); }
    bool key(string_t &) override { return true; }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(JsonShape::Top::Array); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) override
    {
        return false;
    }

private:
    // A value starts: an element of the top-level array when one level deep.
    bool value()
    {
        if (m_depth == 1 && shape.top == JsonShape::Top::Array)
            ++shape.elements;
        return true;
    }
    bool open(JsonShape::Top kind)
    {
        if (m_depth == 0)
            shape.top = kind;
        else
            value();
        ++m_depth;
        return true;
    }
    bool close()
    {
        --m_depth;
        return true;
    }

    int m_depth = 0;
};

} // namespace

std::optional<JsonShape> strictJsonShape(const QByteArray &text)
{
    ShapeReader reader;
    if (!nlohmann::json::sax_parse(text.constBegin(), text.constEnd(), &reader))
        return std::nullopt;
    return reader.shape;
}

} // namespace vserver
