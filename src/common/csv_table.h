#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// A table as a spreadsheet reads it: RFC 4180 text in UTF-8, a header row first, fields quoted
// when they hold a comma, a quote or a line break (quotes doubled), lines ended by CR LF. It
// starts with a byte-order mark, by which spreadsheet programs tell UTF-8 from their local code
// page ("Méndez" would read "MÃ©ndez" without it).
//
// Cells are text as given. Text that comes from outside (names, addresses, items) goes in
// through text(), which keeps a spreadsheet from taking it for a formula.
class CsvTable {
public:
    explicit CsvTable(QStringList header);

    void addRow(const QStringList &cells);
    qsizetype rowCount() const { return m_rows; }
    QByteArray toUtf8() const;

    // A cell of outside text: one that starts like a formula ("=", "+", "-", "@", a tab or a
    // carriage return) gets a leading apostrophe, which spreadsheets show as text.
    static QString text(const QString &value);
    // An amount with a dot and two decimals: 1234.5 → "1234.50".
    static QString amount(double value);

private:
    static QString field(const QString &cell);
    QString m_text;
    qsizetype m_rows = 0;
};
