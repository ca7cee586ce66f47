/*
 * Holds the fixed description of the tables that the rest of the storage code works from: names,
 * column order, types, defaults and primary keys. Small helpers nest to build the column
 * definitions, and the constructor lists the tables once for a single shared instance. The store
 * looks tables and columns up here before it writes SQL, while the type-name functions turn the
 * same definitions into wording for change feeds and error messages.
 */
#include "storage/table_catalog.h"

#include <QHash>
#include <QJsonObject>

namespace vserver {

namespace {

ColumnDef col(const char *name, ColumnType type)
{
    return ColumnDef{QString::fromLatin1(name), type, false, ColumnDefault::None, {}};
}

// Takes the definition by value and returns it changed, as notNull() does, so that calls nest
// around col(). The value is SQL text, so a text default brings its own quotes: "'pending'" for a
// status, but plain "50" for a number.
ColumnDef withDefault(ColumnDef def, ColumnDefault kind, const char *value = "")
{
    def.defaultKind = kind;
    def.defaultValue = QString::fromLatin1(value);
    return def;
}

ColumnDef notNull(ColumnDef def)
{
    def.notNull = true;
    return def;
}

ColumnDef uuidKey()
{
    // Not null together with a default means that an insert may leave the key out, but may not
    // send it as an explicit null.
    return notNull(withDefault(col("id", ColumnType::Text), ColumnDefault::Uuid));
}
ColumnDef identityKey()
{
    return notNull(withDefault(col("id", ColumnType::Int8), ColumnDefault::Identity));
}
ColumnDef createdAt()
{
    return notNull(withDefault(col("created_at", ColumnType::Timestamptz), ColumnDefault::Now));
}

} // namespace

// Compares names exactly, upper and lower case included, and gives -1 for an unknown one. Callers
// that have not checked the name before must test for that, since columns.at() does not accept it.
int TableDef::columnIndex(const QString &column) const
{
    for (int i = 0; i < columns.size(); ++i) {
        if (columns.at(i).name == column)
            return i;
    }
    return -1;
}

TableCatalog::TableCatalog()
{
    using T = ColumnType;
    // The order of the columns is the order of cells in a full row and of the entries in
    // columnTypes(), so moving one changes both. The 0 that closes each table is the index of its
    // primary key, which is why the id comes first; a column put before it would need that number
    // changed.
    m_tables = {
        TableDef{QStringLiteral("orders_velora"),
                 {uuidKey(), col("user_name", T::Text), col("user_phone", T::Text), col("remitter", T::Text),
                  col("delivery_address", T::Text), col("address", T::Text), col("items", T::Jsonb),
                  col("total", T::Float8),
                  withDefault(col("status", T::Text), ColumnDefault::Value, "'pending'"),
                  col("payment_method", T::Text), col("notes", T::Text), createdAt(),
                  col("updated_at", T::Timestamptz)},
                 0},
        // One row per order handed to the messengers; its id is the order's id.
        TableDef{QStringLiteral("delivery_orders"),
                 {notNull(col("id", T::Text)), col("messenger_id", T::Text), col("status", T::Text),
                  col("customer_name", T::Text), col("customer_phone", T::Text),
                  col("delivery_address", T::Text), col("latitude", T::Float8), col("longitude", T::Float8),
                  col("estimated_distance", T::Float8), col("estimated_time", T::Int4), createdAt(),
                  col("updated_at", T::Timestamptz)},
                 0},
        TableDef{QStringLiteral("customer_queries_velora"),
                 {identityKey(), col("customer_phone", T::Text), col("query", T::Text),
                  col("response", T::Text), createdAt()},
                 0},
        TableDef{QStringLiteral("knowledge_base_velora"),
                 {uuidKey(), col("keywords", T::Text), col("answer", T::Text),
                  withDefault(col("priority", T::Int8), ColumnDefault::Value, "50"),
                  notNull(withDefault(col("active", T::Bool), ColumnDefault::Value, "true")),
                  col("category", T::Text), createdAt(), col("updated_at", T::Timestamptz)},
                 0},
        TableDef{QStringLiteral("messenger_status_history"),
                 {identityKey(), col("messenger_id", T::Text), col("status", T::Text),
                  col("last_seen", T::Timestamptz), col("completed_today", T::Int4),
                  col("total_deliveries", T::Int4), col("rating", T::Float8),
                  col("total_distance", T::Float8), col("latitude", T::Float8), col("longitude", T::Float8),
                  createdAt()},
                 0},
        TableDef{QStringLiteral("notifications"),
                 {identityKey(), col("messenger_id", T::Text), col("message", T::Text),
                  col("order_id", T::Text), withDefault(col("type", T::Text), ColumnDefault::Value, "'info'"),
                  withDefault(col("priority", T::Int4), ColumnDefault::Value, "1"),
                  notNull(withDefault(col("read", T::Bool), ColumnDefault::Value, "false")), createdAt()},
                 0},
        // What happened to each order, by whom (OrderHistory): written with the change itself.
        TableDef{QStringLiteral("order_history"),
                 {identityKey(), notNull(col("order_id", T::Text)), notNull(col("kind", T::Text)),
                  col("from_status", T::Text), col("to_status", T::Text), col("messenger_id", T::Text),
                  col("messenger_name", T::Text), col("actor_id", T::Text), col("actor_name", T::Text),
                  createdAt()},
                 0},
    };
}

// Built at the first call, which C++ makes safe between threads, and then kept until the program
// ends. Pointers and references to its tables can therefore be held without owning them.
const TableCatalog &TableCatalog::instance()
{
    static const TableCatalog catalog;
    return catalog;
}

// The pointer leads into m_tables, which does not change after the constructor. An unknown name
// gives nullptr.
const TableDef *TableCatalog::table(const QString &name) const
{
    for (const TableDef &t : m_tables) {
        if (t.name == name)
            return &t;
    }
    return nullptr;
}

// The empty string at the end is reached only by a value outside the enum. A new ColumnType needs
// a case here and in pgTypeDisplayName().
QString pgTypeName(ColumnType type)
{
    switch (type) {
    case ColumnType::Text:
        return QStringLiteral("text");
    case ColumnType::Int8:
        return QStringLiteral("int8");
    case ColumnType::Int4:
        return QStringLiteral("int4");
    case ColumnType::Float8:
        return QStringLiteral("float8");
    case ColumnType::Bool:
        return QStringLiteral("bool");
    case ColumnType::Jsonb:
        return QStringLiteral("jsonb");
    case ColumnType::Timestamptz:
        return QStringLiteral("timestamptz");
    }
    return {};
}

// Differs from pgTypeName() in more than length: Jsonb is called "json" here, so a message that
// needs "jsonb" has to take the other function, as noPatternOperator() does.
QString pgTypeDisplayName(ColumnType type)
{
    switch (type) {
    case ColumnType::Text:
        return QStringLiteral("text");
    case ColumnType::Int8:
        return QStringLiteral("bigint");
    case ColumnType::Int4:
        return QStringLiteral("integer");
    case ColumnType::Float8:
        return QStringLiteral("double precision");
    case ColumnType::Bool:
        return QStringLiteral("boolean");
    case ColumnType::Jsonb:
        return QStringLiteral("json");
    case ColumnType::Timestamptz:
        return QStringLiteral("timestamp with time zone");
    }
    return {};
}

// Looks the table up by name alone: a definition that shares its name with a catalogued table gets
// the catalogue's columns, whatever its own are. A table outside the catalogue is described afresh
// at each call. An identity key, for example, becomes {"name": "id", "type": "int8"}.
QJsonArray columnTypes(const TableDef &table)
{
    const auto describe = [](const TableDef &t) {
        QJsonArray columns;
        for (const ColumnDef &c : t.columns)
            columns.append(
                QJsonObject{{QStringLiteral("name"), c.name}, {QStringLiteral("type"), pgTypeName(c.type)}});
        return columns;
    };
    // Every change carries its table's columns: the catalogue's are described once.
    static const QHash<QString, QJsonArray> catalogued = [&] {
        QHash<QString, QJsonArray> all;
        for (const TableDef &t : TableCatalog::instance().tables())
            all.insert(t.name, describe(t));
        return all;
    }();
    const auto it = catalogued.constFind(table.name);
    return it != catalogued.constEnd() ? *it : describe(table);
}

} // namespace vserver
