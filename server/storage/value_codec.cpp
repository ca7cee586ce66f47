/*
 * Converts column values in both directions between JSON or plain text and the database, choosing
 * by column type and by the dialect in m_dialect. On the way in, fromJson settles null, U+0000 and
 * the JSON type, then hands most values as text to fromScalarText, which checks syntax and range
 * and returns the variant to bind; fromText goes there directly. On the way out, selectExpression
 * and appendCell work as a pair, while appendSqliteCell does the same for a raw SQLite row. A
 * failed conversion returns nullopt with the reason in *error.
 */
#include "storage/value_codec.h"

#include "storage/json_text.h"
#include "storage/table_errors.h"
#include "storage/timestamp_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace vserver {

namespace {

// Both arguments go into one arg() call, which substitutes in a single pass, so a "%1" inside the
// user's text is quoted back as it stands.
StoreError invalidInput(const ColumnDef &column, const QString &text)
{
    return StoreError::make(
        400, QStringLiteral("22P02"),
        QStringLiteral("invalid input syntax for type %1: \"%2\"").arg(pgTypeDisplayName(column.type), text));
}

// The text PostgreSQL would see for a JSON value handed to a column of another type.
QString textForm(const QJsonValue &value)
{
    // A string comes back bare, without JSON quotes, so "12" and 12 both give the text 12. Arrays
    // and objects become their JSON text, which is also what a text column then stores.
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return QString::fromUtf8(json_text::jsonb(value));
    }
}

// Whether a JSON value holds U+0000 anywhere, in a string or (within json) in a key.
bool holdsNul(const QJsonValue &value)
{
    // Descends through arrays and objects and stops at the first hit. Numbers, booleans and null
    // have no characters to check.
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString().contains(QChar(0));
    case QJsonValue::Array: {
        const QJsonArray array = value.toArray();
        return std::any_of(array.begin(), array.end(), [](const QJsonValue &v) { return holdsNul(v); });
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (it.key().contains(QChar(0)) || holdsNul(it.value()))
                return true;
        }
        return false;
    }
    default:
        return false;
    }
}

// Takes whole words only, in any case and with blanks around them: " Yes " is true, while "2" or
// an empty text gives nullopt, which the caller reports as 22P02.
std::optional<bool> parseBool(QString text)
{
    text = text.trimmed().toLower();
    static const QStringList yes = {QStringLiteral("t"),   QStringLiteral("true"), QStringLiteral("y"),
                                    QStringLiteral("yes"), QStringLiteral("on"),   QStringLiteral("1")};
    static const QStringList no = {QStringLiteral("f"),  QStringLiteral("false"), QStringLiteral("n"),
                                   QStringLiteral("no"), QStringLiteral("off"),   QStringLiteral("0")};
    if (yes.contains(text))
        return true;
    if (no.contains(text))
        return false;
    return std::nullopt;
}

} // namespace

// An embedded quote is doubled, so a"b becomes "a""b" and cannot end the identifier early.
QString ValueCodec::quoted(const QString &identifier)
{
    QString q = identifier;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// No text stands for SQL NULL here: "null" is a syntax error for a bigint column and four plain
// letters for a text column.
std::optional<QVariant> ValueCodec::fromScalarText(const ColumnDef &column, const QString &text,
                                                   StoreError *error) const
{
    switch (column.type) {
    case ColumnType::Text:
        return QVariant(text);
    case ColumnType::Int8:
    case ColumnType::Int4: {
        // The pattern runs before the conversion so that a later failure can only mean overflow:
        // "12a" is 22P02, while "99999999999999999999" passes the pattern and ends as 22003.
        static const QRegularExpression integer(QStringLiteral("^\\s*[+-]?[0-9]+\\s*$"));
        if (!integer.match(text).hasMatch()) {
            *error = invalidInput(column, text);
            return std::nullopt;
        }
        bool ok = false;
        const qint64 v = text.trimmed().toLongLong(&ok);
        // Int4 is parsed at 64 bits and narrowed by this check: 3000000000 fits bigint but is out
        // of range for integer.
        const bool fits = ok && (column.type == ColumnType::Int8 || (v >= INT32_MIN && v <= INT32_MAX));
        if (!fits) {
            *error = StoreError::make(400, QStringLiteral("22003"),
                                      QStringLiteral("value \"%1\" is out of range for type %2")
                                          .arg(text, pgTypeDisplayName(column.type)));
            return std::nullopt;
        }
        return QVariant(v);
    }
    case ColumnType::Float8: {
        static const QRegularExpression number(
            QStringLiteral("^\\s*[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?\\s*$"));
        bool ok = false;
        const double v = text.trimmed().toDouble(&ok);
        if (!number.match(text).hasMatch() || !ok || !std::isfinite(v)) {
            *error = invalidInput(column, text);
            return std::nullopt;
        }
        return QVariant(v);
    }
    case ColumnType::Bool: {
        const auto v = parseBool(text);
        if (!v) {
            *error = invalidInput(column, text);
            return std::nullopt;
        }
        return QVariant(*v);
    }
    case ColumnType::Jsonb: {
        // Wrapped in an array so that scalars ("abc", 12, true) parse as well.
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson("[" + text.toUtf8() + "]", &parseError);
        // The size matters as well as the syntax: within the brackets an empty text parses to no
        // element and "1,2" to two, and neither is one JSON value.
        if (parseError.error != QJsonParseError::NoError || doc.array().size() != 1) {
            *error = StoreError::make(400, QStringLiteral("22P02"),
                                      QStringLiteral("invalid input syntax for type json"));
            return std::nullopt;
        }
        return QVariant(QString::fromUtf8(json_text::jsonb(doc.array().at(0))));
    }
    case ColumnType::Timestamptz: {
        // parse fills *error itself, with 22007 or 22008, so the failure passes on unchanged.
        const auto usecs = TimestampText::parse(text, error);
        if (!usecs)
            return std::nullopt;
        // Either form is in UTC: "2024-03-05 10:00:00+02" is bound as "2024-03-05 08:00:00.000000"
        // for SQLite, and with "+00" appended for PostgreSQL.
        return QVariant(m_dialect == Database::Dialect::Postgres ? TimestampText::postgresText(*usecs)
                                                                 : TimestampText::storageText(*usecs));
    }
    }
    return std::nullopt;
}

std::optional<QVariant> ValueCodec::fromText(const ColumnDef &column, const QString &text,
                                             StoreError *error) const
{
    return fromScalarText(column, text, error);
}

// Two empty results must be kept apart: an optional holding a null QVariant means SQL NULL, while
// nullopt means the value was refused. Whether the column may be null is not checked here.
std::optional<QVariant> ValueCodec::fromJson(const ColumnDef &column, const QJsonValue &value,
                                             StoreError *error) const
{
    // Applies to jsonb columns too: a top-level null becomes SQL NULL, not the JSON document null.
    if (value.isNull() || value.isUndefined())
        return QVariant();
    // PostgreSQL's text and jsonb cannot hold it; SQLite would store it, and the driver would cut
    // a statement at it.
    if (holdsNul(value)) {
        *error = table_errors::nulInText();
        return std::nullopt;
    }
    switch (column.type) {
    case ColumnType::Jsonb:
        return QVariant(QString::fromUtf8(json_text::jsonb(value)));
    case ColumnType::Int8:
    case ColumnType::Int4:
        // A number written with a fraction or an exponent is no integer, even when whole.
        if (value.isDouble() && value.toVariant().typeId() != QMetaType::LongLong) {
            *error = invalidInput(column, textForm(value));
            return std::nullopt;
        }
        // Strings are welcome if they spell an integer, so "12" is stored as 12. A boolean or an
        // array reaches the pattern as its text and fails there with 22P02.
        return fromScalarText(column, textForm(value), error);
    case ColumnType::Float8:
        if (value.isDouble())
            return QVariant(value.toDouble());
        if (value.isString())
            return fromScalarText(column, value.toString(), error);
        *error = invalidInput(column, textForm(value));
        return std::nullopt;
    case ColumnType::Bool:
        if (value.isBool())
            return QVariant(value.toBool());
        // A number is judged by its text: 1 is true, 0 is false and 2 is refused.
        if (value.isString() || value.isDouble())
            return fromScalarText(column, textForm(value), error);
        *error = invalidInput(column, textForm(value));
        return std::nullopt;
    case ColumnType::Timestamptz:
        // A number is not read as seconds since an epoch; only a string can name an instant.
        if (!value.isString()) {
            *error = StoreError::make(
                400, QStringLiteral("22007"),
                QStringLiteral("invalid input syntax for type timestamp with time zone: \"%1\"")
                    .arg(textForm(value)));
            return std::nullopt;
        }
        return fromScalarText(column, value.toString(), error);
    case ColumnType::Text:
        return QVariant(textForm(value));
    }
    return std::nullopt;
}

// The cast tells PostgreSQL the type of each parameter, which matters most for jsonb and
// timestamptz, since their values are bound as strings. SQLite has no :: syntax and takes the bare
// marker.
QString ValueCodec::placeholder(const ColumnDef &column) const
{
    if (m_dialect == Database::Dialect::Sqlite)
        return QStringLiteral("?");
    switch (column.type) {
    case ColumnType::Text:
        return QStringLiteral("?::text");
    case ColumnType::Int8:
        return QStringLiteral("?::bigint");
    case ColumnType::Int4:
        return QStringLiteral("?::integer");
    case ColumnType::Float8:
        return QStringLiteral("?::double precision");
    case ColumnType::Bool:
        return QStringLiteral("?::boolean");
    case ColumnType::Jsonb:
        return QStringLiteral("?::jsonb");
    case ColumnType::Timestamptz:
        return QStringLiteral("?::timestamptz");
    }
    return QStringLiteral("?");
}

QString ValueCodec::selectExpression(const ColumnDef &column) const
{
    // PostgreSQL renders its own JSON, exactly as PostgREST would receive it.
    if (m_dialect == Database::Dialect::Postgres)
        return QStringLiteral("to_json(%1)::text").arg(quoted(column.name));
    return quoted(column.name);
}

void ValueCodec::appendCell(QByteArray &out, const ColumnDef &column, const QVariant &cell) const
{
    if (cell.isNull()) {
        out.append("null");
        return;
    }
    // The cell is already JSON, made by selectExpression, and a text value arrives with its quotes
    // and escapes. Encoding it again would escape it twice.
    if (m_dialect == Database::Dialect::Postgres) {
        out.append(cell.toString().toUtf8());
        return;
    }
    switch (column.type) {
    case ColumnType::Text:
        json_text::appendString(out, cell.toString());
        break;
    case ColumnType::Int8:
    case ColumnType::Int4:
        out.append(QByteArray::number(cell.toLongLong()));
        break;
    case ColumnType::Float8:
        json_text::appendDouble(out, cell.toDouble());
        break;
    case ColumnType::Bool:
        // SQLite has no boolean type; the value is read as an integer, and anything but 0 is true.
        out.append(cell.toLongLong() != 0 ? "true" : "false");
        break;
    case ColumnType::Jsonb:
        // The stored text is itself JSON, so it is copied as is; quoting it would turn an object
        // into a string.
        out.append(cell.toString().toUtf8());
        break;
    case ColumnType::Timestamptz:
        TimestampText::appendJsonFromStorage(out, cell.toString().toLatin1());
        break;
    }
}

// Gives the same JSON as appendCell's SQLite branch, but reads the row directly, without a
// QVariant or a QString per cell. A change to one type's output belongs in both, or the same row
// would look different depending on how it was read. `index` must be the position of `column` in
// the row, since the column's type decides which accessor is used.
void ValueCodec::appendSqliteCell(QByteArray &out, const ColumnDef &column, const SqliteRows::Row &row,
                                  int index)
{
    if (row.isNull(index)) {
        out.append("null");
        return;
    }
    switch (column.type) {
    case ColumnType::Text:
        json_text::appendUtf8String(out, row.text(index));
        break;
    case ColumnType::Int8:
    case ColumnType::Int4:
        out.append(QByteArray::number(row.integer(index)));
        break;
    case ColumnType::Float8:
        json_text::appendDouble(out, row.real(index));
        break;
    case ColumnType::Bool:
        out.append(row.integer(index) != 0 ? "true" : "false");
        break;
    case ColumnType::Jsonb:
        out.append(row.text(index));
        break;
    case ColumnType::Timestamptz:
        TimestampText::appendJsonFromStorage(out, row.text(index));
        break;
    }
}

} // namespace vserver
