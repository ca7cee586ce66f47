/*
 * Builds the table as one growing string: each row is escaped and appended at once, and toUtf8()
 * puts the byte-order mark before the encoded whole.
 */
#include "common/csv_table.h"

#include "common/formats.h"

namespace {

const QString kLineEnd = QStringLiteral("\r\n");

} // namespace

CsvTable::CsvTable(QStringList header)
{
    addRow(header);
    // addRow() counted the header too; rowCount() is to tell data rows only.
    m_rows = 0;
}

QString CsvTable::field(const QString &cell)
{
    const bool quoted = cell.contains(QLatin1Char(',')) || cell.contains(QLatin1Char('"')) ||
                        cell.contains(QLatin1Char('\n')) || cell.contains(QLatin1Char('\r'));
    if (!quoted)
        return cell;
    QString escaped = cell;
    // Inner quotes are doubled before the outer pair goes on: 5" pipe becomes "5"" pipe".
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

void CsvTable::addRow(const QStringList &cells)
{
    for (qsizetype i = 0; i < cells.size(); ++i) {
        if (i > 0)
            m_text += QLatin1Char(',');
        m_text += field(cells.at(i));
    }
    m_text += kLineEnd;
    ++m_rows;
}

QByteArray CsvTable::toUtf8() const
{
    return QByteArrayLiteral("\xEF\xBB\xBF") + m_text.toUtf8();
}

QString CsvTable::text(const QString &value)
{
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    // "-5" becomes "'-5", so negative numbers meant as numbers go through amount() instead.
    if (!value.isEmpty() && formulaStarts.contains(value.front()))
        return QLatin1Char('\'') + value;
    return value;
}

QString CsvTable::amount(double value)
{
    return formats::fixed(value, 2);
}
