/*
 * Checks how a typed search text is turned into query conditions, and whether the name pattern
 * built from it finds a stored name. Qt Test runs each test method once per row of its _data
 * partner, and the method reads the row back with QFETCH by column name. One pair compares the
 * full ordered list from OrderSearch::conditions; the other runs the result of
 * OrderSearch::accentInsensitivePattern as a real regular expression. The class keeps no fields,
 * so the rows depend on nothing but their own columns.
 */
#include "orders/order_search.h"

#include <QRegularExpression>
#include <QTest>

// What a search text in the orders section asks for: which columns, with which pattern.
class OrderSearchTest : public QObject {
    Q_OBJECT

private slots:
    void conditions_data();
    void conditions();
    void patternFindsAccentsAndCases_data();
    void patternFindsAccentsAndCases();
};

void OrderSearchTest::conditions_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected"); // column.op.value
    // What a typed o expands to: the plain letter and its accented forms in both cases. Sol
    // therefore becomes S, this class, then l.
    const QString jose = QStringLiteral("[oóòöôõOÓÒÖÔÕ]");
    QTest::newRow("blank") << "   " << QStringList{};
    QTest::newRow("a name: also the start of a key")
        << "Sol" << QStringList{"user_name.imatch.S" + jose + "l", "id.ilike.Sol*"};
    // A text with a blank inside gets no id condition. The dot is escaped and the blank becomes
    // \s+; each backslash is doubled here only because of the C++ literal.
    QTest::newRow("two words, punctuation literal") << "M. Ruiz"
                                                    << QStringList{"user_name.imatch.M\\.\\s+R[uúùüûUÚÙÜÛ]"
                                                                   "[iíìïîIÍÌÏÎ]z"};
    // The word before the # is dropped, and the number keeps the case it was typed in, because
    // ilike ignores case.
    QTest::newRow("the card's number: nothing else")
        << "Pedido #AB12CD34" << QStringList{"id.ilike.AB12CD34*"};
    QTest::newRow("# and a number") << "#ab12" << QStringList{"id.ilike.ab12*"};
    // Hex letters can also be part of a name, so a key still yields a name condition, where a, c
    // and e expand but b, d and f do not. The literal is cut in the middle of a character class
    // and joins up again when compiled.
    QTest::newRow("a whole key")
        << "0f1e2d3c-aaaa-4bbb-8ccc-123456789abc"
        << QStringList{"user_name.imatch.0f1[eéèëêEÉÈËÊ]2d3[cçCÇ]-[aáàäâãAÁÀÄÂÃ][aáàäâãAÁÀÄÂÃ][aáàäâãAÁÀÄÂÃ]["
                       "aáàäâãAÁÀÄÂÃ]-4bbb-8[cçCÇ][cçCÇ][cçCÇ]-123456789[aáàäâãAÁÀÄÂÃ]b[cçCÇ]",
                       "id.ilike.0f1e2d3c-aaaa-4bbb-8ccc-123456789abc*"};
    // The blank and the dash are dropped, and any run of non-digits is allowed between two digits,
    // so 300 12-3 also finds 300123 or 30-01 23.
    QTest::newRow("a phone with blanks")
        << "300 12-3"
        << QStringList{"user_phone.imatch.3[^0-9]*0[^0-9]*0[^0-9]*1[^0-9]*2[^0-9]*3",
                       "remitter.imatch.3[^0-9]*0[^0-9]*0[^0-9]*1[^0-9]*2[^0-9]*3"};
    QTest::newRow("digits: number and phone, no name")
        << "42" << QStringList{"id.ilike.42*", "user_phone.imatch.4[^0-9]*2", "remitter.imatch.4[^0-9]*2"};
}

void OrderSearchTest::conditions()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QStringList written;
    for (const auto &c : OrderSearch::conditions(text))
        written << c.column + '.' + c.op + '.' + c.value;
    // Compares the lists in order, so a missing, extra or swapped condition fails the row.
    QCOMPARE(written, expected);
}

void OrderSearchTest::patternFindsAccentsAndCases_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("found");
    QTest::newRow("plain finds accented") << "jose perez"
                                          << "José Pérez" << true;
    QTest::newRow("accented finds plain") << "JOSÉ"
                                          << "jose" << true;
    // The class for a holds Á itself, so the match does not rest on case folding of accented
    // letters.
    QTest::newRow("capital accent") << "alvaro"
                                    << "ÁLVARO" << true;
    QTest::newRow("ñ and n") << "nuñez"
                             << "Nunez" << true;
    QTest::newRow("inside the name") << "rez"
                                     << "José Pérez" << true;
    QTest::newRow("blanks collapse") << "ana   maría"
                                     << "Ana María" << true;
    QTest::newRow("another name") << "josefa"
                                  << "José" << false;
    QTest::newRow("a dot is a dot") << "a.b"
                                    << "axb" << false;
    QTest::newRow("brackets are literal") << "(c)"
                                          << "a,b(c)" << true;
}

void OrderSearchTest::patternFindsAccentsAndCases()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QFETCH(bool, found);
    // As velora-server's SQLite side and PostgreSQL's ~* read it.
    const QRegularExpression pattern(OrderSearch::accentInsensitivePattern(typed),
                                     QRegularExpression::CaseInsensitiveOption);
    // An invalid expression never matches, which would let the rows that expect false pass for the
    // wrong reason.
    QVERIFY(pattern.isValid());
    QCOMPARE(pattern.match(stored).hasMatch(), found);
}

QTEST_APPLESS_MAIN(OrderSearchTest)
#include "order_search_test.moc"
