/*
 * Splits a label into words and packs them greedily into lines, measuring with the font's metrics.
 * wordsOf() records with each word what joins it to the one before, so that fit() can rebuild a
 * line and drop the joiner where a new line starts.
 */
#include "app/word_lines.h"

#include <QFontMetricsF>

namespace {

struct Word {
    QString text;
    QString before; // what joins it to the word before it on a line: a space, or nothing
};

QList<Word> wordsOf(const QString &text)
{
    QList<Word> words;
    const QStringList spaced = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &token : spaced) {
        qsizetype start = 0;
        for (qsizetype i = 1; i <= token.size(); ++i) {
            // "SendNotifications" breaks at i = 4, between "d" and "N", into "Send" and
            // "Notifications"; "PDFFile" stays whole, as no capital there follows a small letter.
            const bool joint = i < token.size() && token.at(i - 1).isLower() && token.at(i).isUpper();
            if (i < token.size() && !joint)
                continue;
            const bool first = start == 0;
            words.append(
                {token.mid(start, i - start), first && !words.isEmpty() ? QStringLiteral(" ") : QString()});
            start = i;
        }
    }
    return words;
}

} // namespace

QStringList WordLines::fit(const QString &text, const QFont &font, qreal width, int maxLines)
{
    const QFontMetricsF metrics(font);
    const auto fits = [&](const QString &line) { return metrics.horizontalAdvance(line) <= width; };
    const auto cut = [&](const QString &line) { return metrics.elidedText(line, Qt::ElideRight, width); };
    const QString whole = text.simplified();
    if (whole.isEmpty() || fits(whole) || maxLines <= 1)
        return {cut(whole)};

    const QList<Word> words = wordsOf(whole);
    QStringList lines;
    qsizetype next = 0;
    while (next < words.size()) {
        QString line = words.at(next++).text;
        const bool last = lines.size() == maxLines - 1;
        // The last allowed line takes every word left, fitting or not, and cut() then shortens it;
        // this keeps the count within maxLines.
        while (next < words.size() && (last || fits(line + words.at(next).before + words.at(next).text))) {
            line += words.at(next).before + words.at(next).text;
            ++next;
        }
        lines.append(cut(line));
    }
    return lines;
}

QString WordLines::fitted(const QString &text, const QFont &font, qreal width, int maxLines)
{
    return fit(text, font, width, maxLines).join(QLatin1Char('\n'));
}
