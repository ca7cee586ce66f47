/*
 * Walks the decoded text once, character by character, with one flag for being inside quotes and
 * one for whether the current cell has begun.
 */
#pragma once

// CSV as a spreadsheet reads it (RFC 4180): the byte-order mark, quotes and CR LF line ends
// undone, rows of cells.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

inline QList<QStringList> readCsv(const QByteArray &utf8)
{
    QString text = QString::fromUtf8(utf8);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QList<QStringList> rows;
    QStringList row;
    QString cell;
    bool quoted = false;
    bool cellStarted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            // A doubled quote inside quotes stands for one: "a""b" gives a"b.
            if (c == QLatin1Char('"') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                cell += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                cell += c;
            }
        } else if (c == QLatin1Char('"') && !cellStarted) {
            quoted = true;
            cellStarted = true;
        } else if (c == QLatin1Char(',')) {
            row << cell;
            cell.clear();
            cellStarted = false;
        } else if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) {
            row << cell;
            rows << row;
            row.clear();
            cell.clear();
            cellStarted = false;
            ++i;
        } else {
            cell += c;
            cellStarted = true;
        }
    }
    // Keeps a last line without CR LF, so "a," yields a and an empty cell, while a final CR LF
    // adds no extra row.
    if (cellStarted || !row.isEmpty())
        rows << (row << cell);
    return rows;
}
