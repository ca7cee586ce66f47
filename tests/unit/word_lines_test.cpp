// A label in the lines of a narrow item: broken only between words, a word too wide cut short
// with "…" on its own line, the rest of what the last line cannot hold cut the same way.

#include "app/word_lines.h"

#include <QFontMetricsF>
#include <QTest>

class WordLinesTest : public QObject {
    Q_OBJECT

    QFont m_font;

    qreal width(const QString &text) const { return QFontMetricsF(m_font).horizontalAdvance(text); }

private slots:
    void initTestCase() { m_font.setPixelSize(12); }

    void breaksOnlyBetweenWords_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("widthOf"); // the item is as wide as this text
        QTest::addColumn<int>("maxLines");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("fits whole") << "Knowledge Base"
                                    << "Knowledge Base" << 2 << QStringList{"Knowledge Base"};
        QTest::newRow("a word a line") << "Knowledge Base"
                                       << "Knowledge" << 2 << QStringList{"Knowledge", "Base"};
        QTest::newRow("a joined name at its joint")
            << "SendNotifications"
            << "Notifications" << 2 << QStringList{"Send", "Notifications"};
        QTest::newRow("words that fit share a line") << "Uno dos tres"
                                                     << "Uno dos" << 2 << QStringList{"Uno dos", "tres"};
        QTest::newRow("a joint shares a line without a space") << "AbcDe Fgh"
                                                               << "AbcDe" << 2 << QStringList{"AbcDe", "Fgh"};
    }

    void breaksOnlyBetweenWords()
    {
        QFETCH(QString, label);
        QFETCH(QString, widthOf);
        QFETCH(int, maxLines);
        QFETCH(QStringList, lines);
        QCOMPARE(WordLines::fit(label, m_font, width(widthOf), maxLines), lines);
    }

    // A word wider than the item stays on its line, cut short; so does whatever is left for the
    // last line.
    void cutsWhatCannotFit_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("widthOf");
        QTest::addColumn<int>("maxLines");
        QTest::addColumn<QStringList>("starts"); // each line is one of these cut short, or whole
        QTest::newRow("one word") << "Dashboard"
                                  << "Dash" << 2 << QStringList{"Dashboard"};
        QTest::newRow("the first of two words") << "Knowledge Base"
                                                << "Base" << 2 << QStringList{"Knowledge", "Base"};
        QTest::newRow("more words than lines") << "Uno dos tres"
                                               << "tres" << 2 << QStringList{"Uno", "dos tres"};
        QTest::newRow("one line only") << "Bot Manager"
                                       << "Bot" << 1 << QStringList{"Bot Manager"};
    }

    void cutsWhatCannotFit()
    {
        QFETCH(QString, label);
        QFETCH(QString, widthOf);
        QFETCH(int, maxLines);
        QFETCH(QStringList, starts);
        const QStringList lines = WordLines::fit(label, m_font, width(widthOf), maxLines);
        QCOMPARE(lines.size(), starts.size());
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString &line = lines.at(i);
            QVERIFY2(width(line) <= width(widthOf), qPrintable(line));
            const bool cut = line.endsWith(QChar(0x2026));
            QVERIFY2(cut ? starts.at(i).startsWith(line.chopped(1)) && line.size() > 1 : line == starts.at(i),
                     qPrintable(line));
        }
    }
};

QTEST_MAIN(WordLinesTest)
#include "word_lines_test.moc"
