#include "dashboard/order_page_decoder.h"

#include <QJsonValue>
#include <simdjson.h>
#include <string_view>

namespace {

QString text(std::string_view view)
{
    return QString::fromUtf8(view.data(), qsizetype(view.size()));
}

std::optional<double> number(simdjson::dom::element value)
{
    switch (value.type()) {
    case simdjson::dom::element_type::INT64:
        return double(int64_t(value));
    case simdjson::dom::element_type::UINT64:
        return double(uint64_t(value));
    case simdjson::dom::element_type::DOUBLE:
        return double(value);
    default:
        return std::nullopt;
    }
}

// A value as Qt's reader gives it; objects and lists, which no continuation reads, are left out.
std::optional<QJsonValue> scalar(simdjson::dom::element value)
{
    if (value.is_string())
        return QJsonValue(text(std::string_view(value)));
    if (const std::optional<double> n = number(value))
        return QJsonValue(*n);
    if (value.is_bool())
        return QJsonValue(bool(value));
    if (value.is_null())
        return QJsonValue(QJsonValue::Null);
    return std::nullopt;
}

OrderFacts factsOf(simdjson::dom::element row)
{
    OrderFacts order;
    simdjson::dom::object object;
    if (row.get(object) != simdjson::SUCCESS)
        return order;
    for (const simdjson::dom::key_value_pair field : object) {
        // Keys repeat in no reply a server sends; when they do, the last one counts, as in Qt's reader.
        if (field.key == "id") {
            if (field.value.is_string())
                order.id = text(std::string_view(field.value));
            else if (const std::optional<double> n = number(field.value))
                order.id = QJsonValue(*n).toVariant().toString();
            else
                order.id.reset();
        } else if (field.key == "total") {
            order.total = number(field.value);
        } else if (field.key == "status") {
            order.status = field.value.is_string() ? OrderFacts::statusOf(text(std::string_view(field.value)))
                                                   : OrderFacts::Status::Other;
        } else if (field.key == "created_at") {
            order.created = field.value.is_string() ? IsoDateTime::parse(text(std::string_view(field.value)))
                                                    : std::nullopt;
        }
    }
    return order;
}

// One parser per thread keeps its buffers from page to page.
simdjson::dom::parser &parser()
{
    thread_local simdjson::dom::parser parser;
    return parser;
}

} // namespace

Result<OrderPageDecoder::Shape> OrderPageDecoder::scan(const QByteArray &body, qint64 maxRows,
                                                       const QStringList &continuationKeys)
{
    simdjson::dom::element document;
    if (const simdjson::error_code error =
            parser().parse(body.constData(), size_t(body.size())).get(document))
        return Result<Shape>::failure(
            QStringLiteral("Invalid JSON reply: %1").arg(QString::fromUtf8(simdjson::error_message(error))));
    simdjson::dom::array rows;
    if (document.get(rows) != simdjson::SUCCESS)
        return Result<Shape>::failure(QStringLiteral("Unexpected reply: not a list of rows"));

    Shape shape;
    shape.rows = qint64(rows.size());
    const qint64 taken = std::min(shape.rows, maxRows);
    simdjson::dom::object last;
    if (taken > 0 && rows.at(size_t(taken - 1)).get(last) == simdjson::SUCCESS) {
        for (const QString &key : continuationKeys) {
            simdjson::dom::element value;
            if (last.at_key(key.toStdString()).get(value) != simdjson::SUCCESS)
                continue;
            if (const std::optional<QJsonValue> kept = scalar(value))
                shape.last.insert(key, *kept);
        }
    }
    return Result<Shape>::success(std::move(shape));
}

QList<OrderFacts> OrderPageDecoder::facts(const QByteArray &body, qint64 maxRows)
{
    QList<OrderFacts> orders;
    simdjson::dom::array rows;
    if (parser().parse(body.constData(), size_t(body.size())).get(rows) != simdjson::SUCCESS)
        return orders;
    orders.reserve(qsizetype(std::min<qint64>(qint64(rows.size()), maxRows)));
    for (const simdjson::dom::element row : rows) {
        if (orders.size() >= maxRows)
            break;
        orders.append(factsOf(row));
    }
    return orders;
}

PostgrestClient::PageDecoder OrderPageDecoder::forRead(QStringList continuationKeys,
                                                       std::function<bool(QList<OrderFacts>)> onPage)
{
    // Only the shape is read before the next page is asked for; the facts are taken while the
    // server works on it.
    return [keys = std::move(continuationKeys), onPage = std::move(onPage)](
               const QByteArray &body, qint64 maxRows) -> Result<PostgrestClient::DecodedPage> {
        Result<Shape> scanned = scan(body, maxRows, keys);
        if (!scanned.ok())
            return Result<PostgrestClient::DecodedPage>::failure(scanned.error());
        PostgrestClient::DecodedPage page;
        page.rows = scanned.value().rows;
        page.last = std::move(scanned.value().last);
        page.handOn = [onPage, body, maxRows] { return onPage(facts(body, maxRows)); };
        return Result<PostgrestClient::DecodedPage>::success(std::move(page));
    };
}
