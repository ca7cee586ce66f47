/*
 * Turns fetched rows, whose cells are already JSON text, into JSON objects and arrays by joining
 * strings. Cells lie in the order of m_columns, so a lookup by name goes from the name to the
 * table's column index and from there to the cell's position. The Qt objects are made by parsing
 * that same text again.
 */
#include "storage/stored_rows.h"

#include "storage/json_text.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace vserver {

StoredRows::StoredRows(const TableDef *table, QList<int> columns)
    : m_table(table)
    , m_columns(std::move(columns))
{
}

QByteArray StoredRows::jsonObject(qsizetype row, const QList<SelectItem> &select) const
{
    const QByteArrayList &cells = m_rows.at(row);
    QByteArray out;
    out.append('{');
    if (select.isEmpty()) {
        for (qsizetype i = 0; i < cells.size(); ++i) {
            if (i > 0)
                out.append(',');
            json_text::appendString(out, m_table->columns.at(m_columns.at(i)).name);
            out.append(':');
            out.append(cells.at(i));
        }
    } else {
        bool first = true;
        for (const SelectItem &item : select) {
            if (!first)
                out.append(',');
            first = false;
            json_text::appendString(out, item.key());
            out.append(':');
            const QByteArray value = cell(row, item.column);
            // An empty cell means the column was not fetched; writing null keeps the object valid
            // JSON.
            out.append(value.isEmpty() ? QByteArray("null") : value);
        }
    }
    out.append('}');
    return out;
}

QByteArray StoredRows::jsonArray(const QList<SelectItem> &select) const
{
    QByteArray out;
    out.append('[');
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (i > 0)
            out.append(", \n ");
        out.append(jsonObject(i, select));
    }
    out.append(']');
    return out;
}

QJsonObject StoredRows::object(qsizetype row) const
{
    return QJsonDocument::fromJson(jsonObject(row)).object();
}

QList<QJsonObject> StoredRows::objects() const
{
    QList<QJsonObject> list;
    list.reserve(m_rows.size());
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        list.append(object(i));
    return list;
}

QJsonObject StoredRows::primaryKey(qsizetype row) const
{
    const QString &name = m_table->pk().name;
    // The brackets make a bare value such as 7 into the document [7], which the parser takes.
    const QJsonDocument doc = QJsonDocument::fromJson("[" + cell(row, name) + "]");
    return QJsonObject{{name, doc.array().at(0)}};
}

QByteArray StoredRows::cell(qsizetype row, const QString &column) const
{
    const int index = m_table->columnIndex(column);
    // With m_columns {0, 8}, table column 8 is found at cell position 1.
    const qsizetype at = m_columns.indexOf(index);
    if (index < 0 || at < 0)
        return {};
    return m_rows.at(row).at(at);
}

} // namespace vserver
