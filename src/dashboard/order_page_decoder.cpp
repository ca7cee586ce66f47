/*
 * Turns a reply body holding a JSON array of order rows into a row count, the facts of the leading
 * rows and the scalar continuation fields of the last row taken. decode does this in one
 * synchronous pass, with factsOf reading each row and scalar the continuation values. forRead
 * wraps decode for a paged read and puts the call to onPage off into the page's handOn. Parsed
 * elements refer to memory of the per-thread parser, so whatever leaves decode is first copied
 * into Qt values.
 */
#include "dashboard/order_page_decoder.h"

#include <QJsonValue>
#include <QVarLengthArray>
#include <algorithm>
#include <optional>
#include <simdjson.h>
#include <string_view>

namespace {

// Copies the bytes, so the result outlives the parser's document. The length is passed along
// because a string_view promises no closing null.
QString text(std::string_view view)
{
    return QString::fromUtf8(view.data(), qsizetype(view.size()));
}

// Folds simdjson's three number kinds into a double. Whole numbers beyond 2^53 are rounded:
// 9007199254740993 becomes 9007199254740992. A number written as a string gives nothing.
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
    // A null is kept as a value of its own, so its key still appears among the kept fields, unlike
    // the key of a list or object.
    if (value.is_null())
        return QJsonValue(QJsonValue::Null);
    return std::nullopt;
}

// Hands `use` the text as UTF-16. A status or a date-time is nearly always ASCII: widened on the
// stack, without a string made for each row.
template<typename Use> auto withView(std::string_view written, Use &&use)
{
    QVarLengthArray<char16_t, 48> wide;
    for (const char c : written) {
        // From 0x80 up a byte is part of a longer UTF-8 sequence and cannot be widened alone, so
        // the whole text is decoded afresh and the units gathered so far are dropped.
        if (static_cast<unsigned char>(c) >= 0x80)
            return use(QStringView(text(written)));
        wide.append(char16_t(c));
    }
    // The view points into this function's own storage: `use` must finish with it before returning
    // and not hand it back.
    return use(QStringView(wide.constData(), wide.size()));
}

// The row's fields the figures read. Keys repeat in no reply a server sends; when they do, the
// last one counts, as in Qt's reader.
OrderFacts factsOf(simdjson::dom::element row)
{
    OrderFacts order;
    simdjson::dom::object object;
    // A row that is no object yields default facts instead of failing the page, so facts and rows
    // stay in step.
    if (row.get(object) != simdjson::SUCCESS)
        return order;
    // Held as an element until the loop ends, because id may come before the total and created_at
    // that decide whether its text is needed.
    std::optional<simdjson::dom::element> id;
    for (const simdjson::dom::key_value_pair field : object) {
        if (field.key == "id") {
            id = field.value;
        } else if (field.key == "total") {
            order.total = number(field.value);
        } else if (field.key == "status") {
            order.status = field.value.is_string()
                               ? withView(std::string_view(field.value), &OrderFacts::statusOf)
                               : OrderFacts::Status::Other;
        } else if (field.key == "created_at") {
            order.created = field.value.is_string()
                                ? withView(std::string_view(field.value), &IsoDateTime::parse)
                                : std::nullopt;
        }
    }
    // Only a failure text names a row: a row the figures can be built on does not need its key.
    if (id && (!order.total || !order.created)) {
        if (id->is_string())
            order.id = text(std::string_view(*id));
        else if (const std::optional<double> n = number(*id))
            order.id = QJsonValue(*n).toVariant().toString();
    }
    return order;
}

// One parser per thread keeps its buffers from page to page.
simdjson::dom::parser &parser()
{
    // The next parse on the same thread overwrites the previous document, so no element may be
    // used after that.
    thread_local simdjson::dom::parser parser;
    return parser;
}

Result<OrderPageDecoder::Page> invalid(simdjson::error_code error)
{
    return Result<OrderPageDecoder::Page>::failure(
        QStringLiteral("Invalid JSON reply: %1").arg(QString::fromUtf8(simdjson::error_message(error))));
}

} // namespace

Result<OrderPageDecoder::Page> OrderPageDecoder::decode(const QByteArray &body, qint64 maxRows,
                                                        const QStringList &continuationKeys)
{
    simdjson::dom::element document;
    // With its default arguments parse sees to the padding simdjson needs behind the input, so the
    // QByteArray need not provide it.
    if (const simdjson::error_code error =
            parser().parse(body.constData(), size_t(body.size())).get(document))
        return invalid(error);
    simdjson::dom::array rows;
    if (document.get(rows) != simdjson::SUCCESS)
        return Result<Page>::failure(QStringLiteral("Unexpected reply: not a list of rows"));

    Page page;
    // Counts the whole reply, not only the rows taken: with 1200 rows and a maxRows of 1000, rows
    // is 1200, facts holds 1000 and last comes from the 1000th.
    page.rows = qint64(rows.size());
    page.facts.reserve(qsizetype(std::min(page.rows, maxRows)));
    std::optional<simdjson::dom::element> last;
    for (const simdjson::dom::element row : rows) {
        // Tested before a row is read, so a maxRows of 0 takes none and leaves `last` unset.
        if (page.facts.size() >= maxRows)
            break;
        page.facts.append(factsOf(row));
        last = row;
    }
    simdjson::dom::object lastRow;
    // An empty list, or a last row that is no object, leaves page.last empty and the decode still
    // succeeds.
    if (last && last->get(lastRow) == simdjson::SUCCESS) {
        for (const QString &key : continuationKeys) {
            simdjson::dom::element value;
            if (lastRow.at_key(key.toStdString()).get(value) != simdjson::SUCCESS)
                continue;
            if (const std::optional<QJsonValue> kept = scalar(value))
                page.last.insert(key, *kept);
        }
    }
    return Result<Page>::success(std::move(page));
}

PostgrestClient::PageDecoder OrderPageDecoder::forRead(QStringList continuationKeys,
                                                       std::function<bool(QList<OrderFacts>)> onPage)
{
    // The keys and the callback are owned by the returned callable, which can therefore outlive
    // this call and serve many pages.
    return [keys = std::move(continuationKeys), onPage = std::move(onPage)](
               const QByteArray &body, qint64 maxRows) -> Result<PostgrestClient::DecodedPage> {
        Result<Page> decoded = decode(body, maxRows, keys);
        if (!decoded.ok())
            return Result<PostgrestClient::DecodedPage>::failure(decoded.error());
        PostgrestClient::DecodedPage page;
        page.rows = decoded.value().rows;
        page.last = std::move(decoded.value().last);
        // onPage is copied, as later pages need it too, while the facts are moved in. Calling
        // handOn moves them out again, so it is good for one call per page.
        page.handOn = [onPage, facts = std::move(decoded.value().facts)]() mutable {
            return onPage(std::move(facts));
        };
        return Result<PostgrestClient::DecodedPage>::success(std::move(page));
    };
}
