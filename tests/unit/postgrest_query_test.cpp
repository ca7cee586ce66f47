// How table reads are written on the wire: percent-encoding, the page query, the continuation
// after a page's last row, the Content-Range header and the text of a failure reply.

#include "backend/backend_error.h"
#include "backend/content_range.h"
#include "backend/postgrest_query.h"

#include <QJsonObject>
#include <QTest>

// Lets a query travel inside a QVariant, which is how Qt Test stores table columns. It must stand
// at global scope, after the full definition of the type.
Q_DECLARE_METATYPE(PostgrestQuery)

class PostgrestQueryTest : public QObject {
    Q_OBJECT
private slots:
    void encodesEverythingButUnreserved_data();
    void encodesEverythingButUnreserved();
    void pageQuery_data();
    void pageQuery();
    void pageAfter_data();
    void pageAfter();
    void contentRange_data();
    void contentRange();
    void failureText_data();
    void failureText();
};

// Letters, digits and - . _ ~ stay as they are. Every other byte becomes a percent sign and two
// uppercase hex digits.
void PostgrestQueryTest::encodesEverythingButUnreserved_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("encoded");
    // The plus has to be encoded: in a query string a bare + is often read as a blank, which would
    // spoil the time's offset.
    QTest::newRow("offset plus") << "2024-03-05T10:00:00+00:00"
                                 << QByteArray("2024-03-05T10%3A00%3A00%2B00%3A00");
    QTest::newRow("unreserved kept") << "AZaz09-._~" << QByteArray("AZaz09-._~");
    QTest::newRow("blank") << "en camino" << QByteArray("en%20camino");
    QTest::newRow("query delimiters") << "a&b=c?d#e" << QByteArray("a%26b%3Dc%3Fd%23e");
    QTest::newRow("percent itself") << "100%" << QByteArray("100%25");
    QTest::newRow("postgrest syntax") << "in.(\"a,b\")" << QByteArray("in.%28%22a%2Cb%22%29");
    QTest::newRow("star") << "*" << QByteArray("%2A");
    // Encoding works on UTF-8 bytes, not on characters: ñ becomes two escapes and € three.
    QTest::newRow("utf-8") << QString::fromUtf8("Sesión ñ €")
                           << QByteArray("Sesi%C3%B3n%20%C3%B1%20%E2%82%AC");
}

void PostgrestQueryTest::encodesEverythingButUnreserved()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, encoded);
    QCOMPARE(PostgrestQuery::encode(text), encoded);
}

// The expected parts come in a fixed order: select, filters, order, offset, limit. An offset of 0
// is left out. In the last row the empty anyOf adds nothing, and the value \("x",y) first gets its
// quotes and backslash escaped for the or list, then the whole list is percent-encoded.
void PostgrestQueryTest::pageQuery_data()
{
    using D = PostgrestQuery::Direction;
    QTest::addColumn<PostgrestQuery>("query");
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<QByteArray>("expected");

    // Closing with the unique key makes the order total; without it, rows with equal values could
    // be repeated or skipped between pages.
    QTest::newRow("all columns, id closes the order")
        << PostgrestQuery("orders_velora") << qint64(0) << qint64(1000)
        << QByteArray("select=%2A&order=id.asc&limit=1000");
    // Commas within a value are encoded, while the & and = that separate parameters stay bare.
    // Offset 50 with limit 50 asks for the second page.
    QTest::newRow("column list, eq, newest first with nulls last")
        << PostgrestQuery("orders_velora")
               .select({"id", "status"})
               .eq("status", "pending")
               .order("created_at", D::Descending)
        << qint64(50) << qint64(50)
        << QByteArray("select=id%2Cstatus&status=eq.pending&order=created_at.desc.nullslast%2Cid.asc"
                      "&offset=50&limit=50");
    QTest::newRow("gte on a time with an offset")
        << PostgrestQuery("orders_velora").gte("created_at", "2024-03-05T00:00:00+02:00") << qint64(0)
        << qint64(3)
        << QByteArray("select=%2A&created_at=gte.2024-03-05T00%3A00%3A00%2B02%3A00&order=id.asc&limit=3");
    // The key is already the sort column, so it is not added a second time.
    QTest::newRow("ascending on the unique key itself")
        << PostgrestQuery("t").order("id", D::Ascending) << qint64(6) << qint64(3)
        << QByteArray("select=%2A&order=id.asc.nullslast&offset=6&limit=3");
    // The key named by uniqueKey takes the place of id at the end of the order.
    QTest::newRow("names are encoded too")
        << PostgrestQuery("t").eq("a b", "x&y").uniqueKey("key") << qint64(0) << qint64(1)
        << QByteArray("select=%2A&a%20b=eq.x%26y&order=key.asc&limit=1");
    // or=(a.imatch."x",id.ilike."y*"): every value quoted, its quotes and backslashes escaped.
    QTest::newRow("or of conditions, values quoted")
        << PostgrestQuery("t").anyOf({{"a", "imatch", "\\(\"x\",y)"}, {"id", "ilike", "ab*"}}).anyOf({})
        << qint64(0) << qint64(1)
        << QByteArray(
               "select=%2A&or=%28a.imatch.%22%5C%5C%28%5C%22x%5C%22%2Cy%29%22%2Cid.ilike.%22ab%2A%22%29"
               "&order=id.asc&limit=1");
}

void PostgrestQueryTest::pageQuery()
{
    QFETCH(PostgrestQuery, query);
    QFETCH(qint64, offset);
    QFETCH(qint64, limit);
    QFETCH(QByteArray, expected);
    QCOMPARE(query.pageQuery(offset, limit), expected);
}

// Here a page is found by the values of the last row read and not by an offset, so rows added or
// removed earlier in the order do not shift it. The expected text is written decoded to keep it
// readable, and every row uses a limit of 3.
void PostgrestQueryTest::pageAfter_data()
{
    using D = PostgrestQuery::Direction;
    QTest::addColumn<PostgrestQuery>("query");
    QTest::addColumn<QJsonObject>("last"); // empty: the first page
    QTest::addColumn<QString>("expected"); // decoded; empty: no page can follow that row

    const PostgrestQuery all("orders_velora");
    const PostgrestQuery newest = PostgrestQuery("orders_velora").order("created_at", D::Descending);
    const QJsonObject seven{{"id", "o-07"}, {"created_at", "2024-03-05T07:00:00+00:00"}};
    QTest::newRow("first page in key order") << all << QJsonObject() << "select=*&order=id.asc&limit=3";
    // The order is by the unique key alone, so one comparison with it is enough to continue.
    QTest::newRow("after a text key, filters first")
        << PostgrestQuery("orders_velora").eq("status", "pending") << seven
        << "select=*&status=eq.pending&id=gt.o-07&order=id.asc&limit=3";
    QTest::newRow("after a number key")
        << all << QJsonObject{{"id", 120}} << "select=*&id=gt.120&order=id.asc&limit=3";
    // Going down, the rows that follow 7 have smaller keys, so gt turns into lt.
    QTest::newRow("descending by the key itself")
        << PostgrestQuery("t").order("id", D::Descending) << QJsonObject{{"id", 7}}
        << "select=*&id=lt.7&order=id.desc.nullslast&limit=3";
    // Three kinds of row can follow: older ones, ones of the same time with a key above o-07, and
    // ones without a time, which nullslast puts at the end. Without the last branch the rows with
    // an empty created_at would never be reached.
    QTest::newRow("newest first: older, or as old with a greater key, or empty")
        << newest << seven
        << "select=*&or=(created_at.lt.\"2024-03-05T07:00:00+00:00\",and(created_at.eq.\"2024-03-05T07:00:00+"
           "00:00\","
           "id.gt.\"o-07\"),created_at.is.null)&order=created_at.desc.nullslast,id.asc&limit=3";
    // Only the comparison of n turns to gt; the key is compared with gt as before, and empty
    // values still come last. Inside the or tree even numbers are quoted, unlike in a plain filter
    // such as id=gt.120.
    QTest::newRow("ascending: later")
        << PostgrestQuery("t").order("n", D::Ascending) << QJsonObject{{"id", 3}, {"n", 2.5}}
        << "select=*&or=(n.gt.\"2.5\",and(n.eq.\"2.5\",id.gt.\"3\"),n.is.null)&order=n.asc.nullslast,id.asc&"
           "limit=3";
    // All rows with a time are already behind, so only the key moves on. The test must be is.null,
    // because in SQL nothing equals null.
    QTest::newRow("among the empty values: only the rest of them")
        << newest << QJsonObject{{"id", "o-07"}, {"created_at", QJsonValue::Null}}
        << "select=*&created_at=is.null&id=gt.o-07&order=created_at.desc.nullslast,id.asc&limit=3";
    // Quotes and backslashes get a backslash in front; the comma and the parentheses need none,
    // because they stand inside quotes. Calling order with no direction sorts descending.
    QTest::newRow("a value full of tree syntax stays one value")
        << PostgrestQuery("t").order("name") << QJsonObject{{"id", 1}, {"name", "a \"b\", (c)\\"}}
        << "select=*&or=(name.lt.\"a \\\"b\\\", (c)\\\\\",and(name.eq.\"a \\\"b\\\", (c)\\\\\",id.gt.\"1\"),"
           "name.is.null)&order=name.desc.nullslast,id.asc&limit=3";
    // There is nothing to continue from, and leaving the condition out would fetch the first page
    // again, so no query is returned.
    QTest::newRow("a row without its key") << all << QJsonObject{{"status", "pending"}} << QString();
    // An object is neither null nor a value that can be compared, so the position in the order is
    // unknown even though the key is there.
    QTest::newRow("a row without a plain value to follow")
        << newest << QJsonObject{{"id", "o-07"}, {"created_at", QJsonObject{}}} << QString();
}

void PostgrestQueryTest::pageAfter()
{
    QFETCH(PostgrestQuery, query);
    QFETCH(QJsonObject, last);
    QFETCH(QString, expected);
    const std::optional<QByteArray> page = query.pageAfter(last.isEmpty() ? nullptr : &last, 3);
    // Whether a page exists is compared first, so a query returned where none is expected fails
    // here, before any text is looked at.
    QCOMPARE(page.has_value(), !expected.isEmpty());
    if (page)
        QCOMPARE(QString::fromUtf8(QByteArray::fromPercentEncoding(*page)), expected);
}

// Both ends of a range are included: 0-999 is a page of 1000 rows. A star stands for a part that
// is not known.
void PostgrestQueryTest::contentRange_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<qint64>("first"); // -1: unknown
    QTest::addColumn<qint64>("last");
    QTest::addColumn<qint64>("total");
    QTest::newRow("capped page, no count") << QByteArray("0-999/*") << qint64(0) << qint64(999) << qint64(-1);
    QTest::newRow("counted") << QByteArray("0-24/3573458") << qint64(0) << qint64(24) << qint64(3573458);
    // A total of 0 is a known count and must not be confused with the unknown total of the next
    // row.
    QTest::newRow("empty, counted") << QByteArray("*/0") << qint64(-1) << qint64(-1) << qint64(0);
    QTest::newRow("empty, not counted") << QByteArray("*/*") << qint64(-1) << qint64(-1) << qint64(-1);
    QTest::newRow("missing") << QByteArray() << qint64(-1) << qint64(-1) << qint64(-1);
    // It has the shape of a range but no numbers, and it is read as if all three parts were
    // missing.
    QTest::newRow("garbage") << QByteArray("items x-y/z") << qint64(-1) << qint64(-1) << qint64(-1);
}

void PostgrestQueryTest::contentRange()
{
    QFETCH(QByteArray, header);
    QFETCH(qint64, first);
    QFETCH(qint64, last);
    QFETCH(qint64, total);
    // Parts that are absent become -1 for the comparison, which cannot clash with a real position
    // or count, since those start at 0.
    const ContentRange range = ContentRange::parse(header);
    QCOMPARE(range.first.value_or(-1), first);
    QCOMPARE(range.last.value_or(-1), last);
    QCOMPARE(range.total.value_or(-1), total);
}

// The rows set an order of preference: a readable text inside the JSON, then the body as it came,
// then the caller's fallback.
void PostgrestQueryTest::failureText_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text");
    QTest::newRow("postgrest error")
        << QByteArray(
               R"({"code":"42703","details":null,"hint":null,"message":"column orders.x does not exist"})")
        << "column orders.x does not exist";
    // Only the message is shown; the hint is left out.
    QTest::newRow("gateway") << QByteArray(R"({"message":"Invalid API key","hint":"Double check"})")
                             << "Invalid API key";
    QTest::newRow("auth style") << QByteArray(R"({"code":400,"error_code":"x","msg":"Bad thing"})")
                                << "Bad thing";
    // The description wins over the short error code beside it.
    QTest::newRow("oauth style") << QByteArray(R"({"error":"invalid_grant","error_description":"Nope"})")
                                 << "Nope";
    // A body that is not JSON is shown as it is, apart from the line break at its end, which is
    // trimmed.
    QTest::newRow("not json") << QByteArray("<html>502 Bad Gateway</html>\n")
                              << "<html>502 Bad Gateway</html>";
    // Valid JSON without a known text key is shown whole, so the code in it is not lost.
    QTest::newRow("json without text") << QByteArray(R"({"code":1})") << R"({"code":1})";
    QTest::newRow("empty") << QByteArray() << "fallback";
}

void PostgrestQueryTest::failureText()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, text);
    QCOMPARE(backendErrorText(body, QStringLiteral("fallback")), text);
}

QTEST_GUILESS_MAIN(PostgrestQueryTest)
#include "postgrest_query_test.moc"
