// /rest/v1 over real HTTP against an in-process velora-server, on SQLite and on PostgreSQL.

#include "rest_test_client.h"
#include "storage/table_store.h"
#include "support/local_zone.h"
#include "support/test_server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace vserver;

namespace {

using Headers = RestTestClient::Headers;

// Six orders whose values cover the operators, NULLs, odd texts and time zones.
QList<QJsonObject> fixtureOrders()
{
    // All six orders share this one array. Its keys already stand in the order that QJsonObject
    // sorts them in and that jsonb gives them, so the byte comparison in renderingIsByteExact()
    // does not depend on which of the two wrote the text.
    const QJsonArray items = QJsonDocument::fromJson(R"([{"name":"Pan","price":1.5,"quantity":2}])").array();
    // Builds one row. The id, status and time are plain ASCII and never null, so they come as C
    // strings; the columns that may hold NULL come as QJsonValue. Each row carries the same eight
    // keys, with null written out, and no updated_at, which therefore stays NULL until a test
    // writes it.
    auto order = [&](const char *id, QJsonValue name, QJsonValue total, const char *status,
                     const char *createdAt, QJsonValue address, QJsonValue notes) {
        return QJsonObject{{QStringLiteral("id"), QLatin1String(id)},
                           {QStringLiteral("user_name"), name},
                           {QStringLiteral("total"), total},
                           {QStringLiteral("status"), QLatin1String(status)},
                           {QStringLiteral("created_at"), QLatin1String(createdAt)},
                           {QStringLiteral("address"), address},
                           {QStringLiteral("notes"), notes},
                           {QStringLiteral("items"), items}};
    };
    // A default-constructed QJsonValue is JSON null, not undefined, so the key stays in the object
    // and the column is written as NULL.
    const QJsonValue null;
    // The instants deliberately do not follow the ids. In UTC ord-3 is 2024-03-04T04:30, ord-5 is
    // 2024-03-04T12:00, ord-4 is 2024-03-05T10:00:00.123456 and ord-6 is 2024-03-05T22:00, so the
    // order by time is 1, 2, 3, 5, 4, 6. The totals hold one tie (25.5 in ord-2 and ord-5) and one
    // NULL (ord-6). Changing a value here shifts expected rows in several of the tables below.
    return {order("ord-1", QStringLiteral("Ana"), 10, "pending", "2024-03-01T08:00:00Z", null,
                  QStringLiteral("a+b")),
            order("ord-2", QStringLiteral("O'Brien"), 25.5, "processing", "2024-03-02T09:30:00.5Z",
                  QStringLiteral("Calle 1"), QStringLiteral("a b")),
            order("ord-3", null, 7, "delivered", "2024-03-03T23:30:00-05:00", null, QStringLiteral("eq.x")),
            order("ord-4", QStringLiteral("a,b(c)"), 100, "cancelled", "2024-03-05T10:00:00.123456Z",
                  QStringLiteral("Calle 2"), null),
            order("ord-5", QStringLiteral("Luis"), 25.5, "Pending", "2024-03-04T12:00:00Z",
                  QStringLiteral("Calle 3"), null),
            order("ord-6", QStringLiteral("Eva"), null, "pending", "2024-03-06T00:00:00+02:00", null, null)};
}

// Keeps the order of the reply, so comparing the result checks sorting as well as content. A row
// without an id gives an empty string rather than being skipped, which keeps the count right.
QStringList ids(const QJsonArray &rows)
{
    QStringList out;
    for (const QJsonValue &row : rows)
        out << row.toObject().value(QLatin1String("id")).toString();
    return out;
}

} // namespace

class RestTest : public QObject {
    Q_OBJECT

private:
    // Each server is declared before its client, so the client is destroyed first. The clients are
    // pointers because they are built from a server that has already been started.
    TestServer m_server;
    std::unique_ptr<RestTestClient> m_client;
    TestServer m_capped; // the same six orders behind a cap of four rows per read
    std::unique_ptr<RestTestClient> m_cappedClient;

    // Valid once initTestCase() has created the client; before that the pointer is null.
    RestTestClient &client() { return *m_client; }

    // Goes through TableStore instead of HTTP because it has to empty the table with no filter,
    // which the REST interface refuses with code 21000. A failing QVERIFY returns from this helper
    // and not from its caller, though the test is still marked as failed.
    void resetOrders()
    {
        TableStore store(m_server.server().context());
        QVERIFY(store.remove(QStringLiteral("orders_velora"), {}).ok());
        const auto inserted = store.insert(QStringLiteral("orders_velora"), fixtureOrders());
        // The message is chosen by ok(), so error() is read from a failed result and not from a
        // successful one.
        QVERIFY2(inserted.ok(), qPrintable(inserted.ok() ? QString() : inserted.error().message));
    }

private slots:
    // Qt Test runs this once before the other slots and skips them if it fails. Each server must
    // be started before its context or a client is used, and the orders go in last.
    void initTestCase()
    {
        QVERIFY(m_server.start());
        m_client = std::make_unique<RestTestClient>(m_server.server());
        resetOrders();
        // The callback changes the configuration before the server starts. Four is less than the
        // six orders, so an unlimited read is cut and leaves two rows for the paging tests to
        // reach by offset.
        QVERIFY(m_capped.start([](ServerConfig &c) { c.maxRows = 4; }));
        m_cappedClient = std::make_unique<RestTestClient>(m_capped.server());
        QVERIFY(TableStore(m_capped.server().context())
                    .insert(QStringLiteral("orders_velora"), fixtureOrders())
                    .ok());
    }

    // Each row is a query string, already percent-encoded as it goes on the wire, and the ids it
    // must return in order.
    void filtersAndOrder_data()
    {
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<QStringList>("expected");
        // Without a fixed order the database may return rows in any sequence, and the comparison
        // in filtersAndOrder() is sensitive to sequence.
        const QByteArray byId = "&order=id.asc";
        // Turns fixture numbers into ids: {1, 6} becomes ord-1, ord-6. An empty list expects a
        // successful reply with no rows.
        auto rows = [](std::initializer_list<int> n) {
            QStringList out;
            for (int i : n)
                out << QStringLiteral("ord-%1").arg(i);
            return out;
        };
        QTest::newRow("everything") << "select=*" + byId << rows({1, 2, 3, 4, 5, 6});
        // ord-5 has the status "Pending" with a capital and must not appear here; the next row
        // asks for exactly that spelling.
        QTest::newRow("eq") << "status=eq.pending" + byId << rows({1, 6});
        QTest::newRow("eq is case-sensitive") << "status=eq.Pending" + byId << rows({5});
        QTest::newRow("neq") << "status=neq.pending" + byId << rows({2, 3, 4, 5});
        // The bound itself is left out (ord-1 has 10), and so is the NULL total of ord-6, since a
        // comparison with NULL is not true in SQL.
        QTest::newRow("gt") << "total=gt.10" + byId << rows({2, 4, 5});
        QTest::newRow("gte") << "total=gte.10" + byId << rows({1, 2, 4, 5});
        QTest::newRow("lt") << "total=lt.10" + byId << rows({3});
        // The value has a dot of its own: the operator ends at the first dot and the rest, 25.5,
        // is the number. Both orders with that total are included.
        QTest::newRow("lte") << "total=lte.25.5" + byId << rows({1, 2, 3, 5});
        QTest::newRow("is null") << "address=is.null" + byId << rows({1, 3, 6});
        QTest::newRow("not is null") << "address=not.is.null" + byId << rows({2, 4, 5});
        // Negating an unknown result leaves it unknown, so ord-3 with its NULL name appears
        // neither under eq.Ana nor under not.eq.Ana.
        QTest::newRow("not eq keeps NULLs out") << "user_name=not.eq.Ana" + byId << rows({2, 4, 5, 6});
        QTest::newRow("in") << "status=in.(pending,cancelled)" + byId << rows({1, 4, 6});
        // %22 is a double quote. The quotes delimit the list items and are not part of the
        // compared text.
        QTest::newRow("in, quoted") << "status=in.(%22Pending%22,%22processing%22)" + byId << rows({2, 5});
        QTest::newRow("not in") << "status=not.in.(pending,cancelled)" + byId << rows({2, 3, 5});
        // Repeated parameters are joined with AND. ord-6 is pending too, but its NULL total fails
        // the second condition.
        QTest::newRow("two filters") << "status=eq.pending&total=gt.5" + byId << rows({1});
        QTest::newRow("a quote is data") << "user_name=eq.O'Brien" + byId << rows({2});
        QTest::newRow("an injection is data") << "user_name=eq.x'%20OR%20'1'='1" + byId << rows({});
        // Commas and parentheses have a meaning in in.(...) and or=(...), but after a plain eq the
        // whole remainder is one value.
        QTest::newRow("list punctuation after eq is data") << "user_name=eq.a,b(c)" + byId << rows({4});
        QTest::newRow("an operator inside the value is data") << "notes=eq.eq.x" + byId << rows({3});
        // Query strings are form-encoded: a bare + decodes to a blank and finds "a b" in ord-2,
        // while %2B in the next row decodes to a real plus and finds "a+b" in ord-1.
        QTest::newRow("+ is a blank") << "notes=eq.a+b" + byId << rows({2});
        QTest::newRow("%2B is a plus") << "notes=eq.a%2Bb" + byId << rows({1});
        QTest::newRow("or") << "or=(status.eq.cancelled,total.lt.10)" + byId << rows({3, 4});
        // The group is ANDed with the filter beside it. Inside it, the nested and() admits ord-1
        // (pending, 10) but not ord-6 (pending, NULL), and the name admits ord-2.
        QTest::newRow("or of and, beside a filter")
            << "status=neq.cancelled&or=(and(status.eq.pending,total.gt.5),user_name.eq.O'Brien)" + byId
            << rows({1, 2});
        // Within or=(...) a comma ends a condition and a parenthesis ends a group, so a value that
        // contains them has to be quoted.
        QTest::newRow("or, a quoted value keeps its punctuation")
            << "or=(user_name.eq.%22a,b(c)%22,notes.eq.%22eq.x%22)" + byId << rows({3, 4});
        QTest::newRow("or, a quoted instant")
            << "or=(created_at.gte.%222024-03-05T10:00:00Z%22)" + byId << rows({4, 6});
        // The asterisk saves callers from encoding %. A lower-case a occurs in Ana, a,b(c) and
        // Eva, but not in O'Brien or Luis.
        QTest::newRow("like, * stands for %") << "user_name=like.*a*" + byId << rows({1, 4, 6});
        QTest::newRow("like, %25 as well") << "address=like.%25%203" + byId << rows({5});
        QTest::newRow("like is case-sensitive") << "user_name=like.A*" + byId << rows({1});
        QTest::newRow("like, _ is one character") << "user_name=like.E_a" + byId << rows({6});
        // %5C is a backslash, which turns the underscore into a literal character. The stored text
        // has a blank there, so nothing matches, whereas the unescaped pattern in the next row
        // finds ord-2.
        QTest::newRow("like, an escaped _ is data") << "address=like.Calle%5C_1" + byId << rows({});
        QTest::newRow("like, _ matches a blank") << "address=like.Calle_1" + byId << rows({2});
        // Were the escape ignored, a% would match both "a+b" and "a b"; the empty result shows
        // that the percent sign is taken literally.
        QTest::newRow("like, an escaped % is data") << "notes=like.a%5C%25" + byId << rows({});
        // A LIKE pattern has to cover the whole text, so An does not find Ana. The match operators
        // below are unanchored and need ^ or $ for that.
        QTest::newRow("like, the whole text") << "user_name=like.An" + byId << rows({});
        QTest::newRow("ilike") << "user_name=ilike.a*" + byId << rows({1, 4});
        QTest::newRow("not ilike keeps NULLs out") << "user_name=not.ilike.a*" + byId << rows({2, 5, 6});
        QTest::newRow("match, anywhere in the text") << "user_name=match.[AE]" + byId << rows({1, 6});
        // %5E is the anchor ^. The lower-case a finds a,b(c) but not Ana, and imatch in the next
        // row finds both.
        QTest::newRow("match is case-sensitive") << "user_name=match.%5Ea" + byId << rows({4});
        QTest::newRow("imatch") << "user_name=imatch.%5Ea" + byId << rows({1, 4});
        // The pattern is encoded as UTF-8, so each accented letter travels as two bytes and must
        // be treated as one character inside the brackets. Ana matches through case folding of the
        // plain a.
        QTest::newRow("imatch, letters with and without accent")
            << "user_name=imatch." + QUrl::toPercentEncoding("^[aáÁ]n[aá]$") + byId << rows({1});
        // The escaped parentheses are literal characters of the stored name; unescaped they would
        // form a group and match the bare c.
        QTest::newRow("match, regex punctuation") << "user_name=match.%5C(c%5C)$" + byId << rows({4});
        QTest::newRow("or of ilike and imatch")
            << "or=(user_name.ilike.*brien*,address.imatch.%223$%22)" + byId << rows({2, 5});
        QTest::newRow("or, a quoted like value keeps its comma")
            << "or=(user_name.like.%22a,b*%22,notes.like.%22eq.*%22)" + byId << rows({3, 4});
        QTest::newRow("instant, Z") << "created_at=gte.2024-03-05T10:00:00Z" + byId << rows({4, 6});
        // 12:00 at +02:00 is 10:00 UTC, the same bound as in the row before. The plus sign is sent
        // as %2B because a bare + would arrive as a blank.
        QTest::newRow("instant, +02:00")
            << "created_at=gte.2024-03-05T12%3A00%3A00%2B02%3A00" + byId << rows({4, 6});
        // The bound is 05:00 UTC on 4 March. ord-3, written as 23:30-05:00 on the 3rd, is 04:30
        // UTC on the 4th and falls just before it; ord-5 at 12:00 UTC falls after. Comparing the
        // texts instead of the instants would not be reliable here.
        QTest::newRow("instant, -05:00")
            << "created_at=lt.2024-03-04T00:00:00-05:00" + byId << rows({1, 2, 3});
        QTest::newRow("instant without zone is UTC")
            << "created_at=gt.2024-03-05T10:00:00" + byId << rows({4, 6});
        QTest::newRow("instant, microseconds")
            << "created_at=eq.2024-03-05T11:00:00.123456%2B01:00" + byId << rows({4});
        // 15:30:00.123456 at +05:30 is 10:00:00.123456 UTC, exactly the instant of ord-4. A strict
        // gt must leave that order out, so losing the microseconds or the half hour would show.
        QTest::newRow("instant, offset with minutes, to the microsecond")
            << "created_at=gt.2024-03-05T15:30:00.123456%2B05:30" + byId << rows({6});
        // NULL sorts as larger than any number, as in PostgreSQL, so it leads in descending order
        // and trails in ascending order. The second key settles the tie at 25.5: ord-2 before
        // ord-5 here, reversed in the next row by id.desc.
        QTest::newRow("desc puts NULLs first")
            << QByteArray("order=total.desc,id.asc") << rows({6, 4, 2, 5, 1, 3});
        QTest::newRow("asc puts NULLs last")
            << QByteArray("order=total.asc,id.desc") << rows({3, 1, 5, 2, 4, 6});
        QTest::newRow("desc nullslast")
            << QByteArray("order=total.desc.nullslast,id.asc") << rows({4, 2, 5, 1, 3, 6});
        // The second key has no direction, which means ascending.
        QTest::newRow("asc nullsfirst")
            << QByteArray("order=total.asc.nullsfirst,id") << rows({6, 3, 1, 2, 5, 4});
        // No second key is needed, as the six instants differ. ord-6 is first because 00:00+02:00
        // on the 6th is 22:00 UTC on the 5th, still later than ord-4.
        QTest::newRow("newest two") << QByteArray("order=created_at.desc&limit=2") << rows({6, 4});
        QTest::newRow("limit and offset") << "limit=2&offset=1" + byId << rows({2, 3});
    }

    void filtersAndOrder()
    {
        QFETCH(QByteArray, query);
        QFETCH(QStringList, expected);
        const RestReply reply = client().get("/rest/v1/orders_velora?" + query);
        QCOMPARE(reply.status, 200);
        QCOMPARE(ids(reply.rows()), expected);
    }

    // A value without a zone is UTC, as a hosted database reads it, whatever the machine's zone.
    void zonelessFilterIsUtcOnAnyMachine()
    {
        // Bogota is five hours behind UTC. If the bound were read as local time it would become
        // 15:00:00.123456 UTC and ord-4 would drop out of the first result. The server runs in
        // this process, so it sees the same zone for as long as this object lives.
        const LocalZone local("America/Bogota");
        const RestReply from =
            client().get("/rest/v1/orders_velora?created_at=gte.2024-03-05T10:00:00.123456&order=id");
        QCOMPARE(from.status, 200);
        QCOMPARE(ids(from.rows()), (QStringList{"ord-4", "ord-6"}));
        // The bound equals ord-4's instant to the microsecond, so a strict comparison leaves ord-6
        // alone. Together the two requests pin the value from both sides.
        const RestReply after =
            client().get("/rest/v1/orders_velora?created_at=gt.2024-03-05T10:00:00.123456&order=id");
        QCOMPARE(ids(after.rows()), QStringList{"ord-6"});
    }

    // These rows run against the server with the cap of four. Content-Range gives zero-based,
    // inclusive positions and then the total, or * when no count was asked for. The status is 206
    // when a counted reply holds fewer rows than the total, and 200 when it holds the whole set or
    // nothing was counted.
    void paging_data()
    {
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<Headers>("headers");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentRange");
        QTest::addColumn<QStringList>("expected");
        const Headers count{{"Prefer", "count=exact"}};
        // Takes one-based fixture numbers with both ends included, one higher than the positions
        // in Content-Range: 0-3 goes with rows(1, 4).
        auto rows = [](int from, int to) {
            QStringList out;
            for (int i = from; i <= to; ++i)
                out << QStringLiteral("ord-%1").arg(i);
            return out;
        };
        // The client gets no sign that two more rows exist: without a count the total is * and the
        // status stays 200. The same request with count=exact, two rows down, answers 206 and
        // 0-3/6.
        QTest::newRow("cap, silently")
            << QByteArray("order=id") << Headers() << 200 << QByteArray("0-3/*") << rows(1, 4);
        QTest::newRow("cap beats limit")
            << QByteArray("order=id&limit=100") << Headers() << 200 << QByteArray("0-3/*") << rows(1, 4);
        QTest::newRow("cap, counted")
            << QByteArray("order=id") << count << 206 << QByteArray("0-3/6") << rows(1, 4);
        QTest::newRow("limit") << QByteArray("order=id&limit=2") << Headers() << 200 << QByteArray("0-1/*")
                               << rows(1, 2);
        // The last page is still partial content, because it holds two of six rows.
        QTest::newRow("last page") << QByteArray("order=id&limit=2&offset=4") << count << 206
                                   << QByteArray("4-5/6") << rows(5, 6);
        // An offset equal to the total is accepted and gives an empty page. One more, in the next
        // row, lies beyond the set and gives 416.
        QTest::newRow("offset at the end")
            << QByteArray("order=id&offset=6") << count << 206 << QByteArray("*/6") << QStringList();
        QTest::newRow("offset past the end")
            << QByteArray("order=id&offset=7") << count << 416 << QByteArray("*/6") << QStringList();
        // The total counts the rows that pass the filter, not the table: two of two pending orders
        // were returned, hence 200.
        QTest::newRow("whole set counted") << QByteArray("status=eq.pending&order=id") << count << 200
                                           << QByteArray("0-1/2") << QStringList{"ord-1", "ord-6"};
        // An empty set read from offset 0 is complete, so it is not an error and not partial.
        QTest::newRow("nothing counted")
            << QByteArray("status=eq.none") << count << 200 << QByteArray("*/0") << QStringList();
        QTest::newRow("Range") << QByteArray("order=id") << Headers{{"Range-Unit", "items"}, {"Range", "1-2"}}
                               << 200 << QByteArray("1-2/*") << rows(2, 3);
        // A Range without an end runs as far as the cap allows: from position 1, four rows reach
        // position 4. Headers is a list of pairs, so first() adds the single Prefer pair to it.
        QTest::newRow("open Range, capped")
            << QByteArray("order=id") << Headers{{"Range", "1-"}, count.first()} << 206 << QByteArray("1-4/6")
            << rows(2, 5);
        // The tighter of the two bounds applies: Range would allow ten rows and limit allows
        // three.
        QTest::newRow("Range and limit") << QByteArray("order=id&limit=3") << Headers{{"Range", "0-9"}} << 200
                                         << QByteArray("0-2/*") << rows(1, 3);
        // The two windows intersect and are not added up: offset 2 raises the start from 1 to 2,
        // and the end stays at 3, which leaves ord-3 and ord-4.
        QTest::newRow("Range and offset") << QByteArray("order=id&offset=2") << Headers{{"Range", "1-3"}}
                                          << 200 << QByteArray("2-3/*") << rows(3, 4);
        // Numbers at the top of the range: the cap still holds, nothing wraps around.
        QTest::newRow("largest limit") << QByteArray("order=id&limit=9223372036854775807&offset=2")
                                       << Headers() << 200 << QByteArray("2-5/*") << rows(3, 6);
        // The offset is the largest signed 64-bit number, so adding the limit to it naively would
        // overflow to a negative end. It must be treated as past the end of the set.
        QTest::newRow("largest offset") << QByteArray("order=id&limit=5&offset=9223372036854775807") << count
                                        << 416 << QByteArray("*/6") << QStringList();
        // The start is the larger of offset 1 and Range start 2, and the cap of four then decides
        // the end at position 5.
        QTest::newRow("largest Range")
            << QByteArray("order=id&offset=1") << Headers{{"Range", "2-9223372036854775807"}} << 200
            << QByteArray("2-5/*") << rows(3, 6);
    }

    void paging()
    {
        QFETCH(QByteArray, query);
        QFETCH(Headers, headers);
        QFETCH(int, status);
        QFETCH(QByteArray, contentRange);
        QFETCH(QStringList, expected);
        const RestReply reply = m_cappedClient->get("/rest/v1/orders_velora?" + query, headers);
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.header("Content-Range"), contentRange);
        // An unsatisfiable range carries an error object and no rows, so its code is checked and
        // the row and HEAD comparisons are skipped.
        if (status == 416) {
            QCOMPARE(reply.code(), QStringLiteral("PGRST103"));
            return;
        }
        QCOMPARE(ids(reply.rows()), expected);
        // HEAD answers the same without the rows.
        const RestReply head = m_cappedClient->send("HEAD", "/rest/v1/orders_velora?" + query, {}, headers);
        QCOMPARE(head.status, status);
        QCOMPARE(head.header("Content-Range"), contentRange);
        QVERIFY(head.body.isEmpty());
    }

    // The reply's bytes: column order, numbers, NULLs, jsonb and timestamps as PostgREST writes them.
    void renderingIsByteExact()
    {
        // Compares raw bytes, since parsing would lose column order and spacing. The columns
        // follow select, the jsonb value has a blank after each colon and comma while the row
        // around it has none, 100 has no decimal part, and updated_at is null because the fixtures
        // leave it unset.
        const RestReply one = client().get(
            "/rest/v1/orders_velora?id=eq.ord-4&select=id,total,items,address,status,created_at,updated_at");
        QCOMPARE(one.status, 200);
        QCOMPARE(one.header("Content-Type"), QByteArray("application/json; charset=utf-8"));
        QCOMPARE(one.body,
                 QByteArray(R"([{"id":"ord-4","total":100,"items":[{"name": "Pan", "price": 1.5, )"
                            R"("quantity": 2}],"address":"Calle 2","status":"cancelled",)"
                            R"("created_at":"2024-03-05T10:00:00.123456+00:00","updated_at":null}])"));
        // ref:id renames the column in the output, while the filter and the order still use the
        // real name. Rows are separated by a comma, blank, newline and blank, the separator of
        // PostgreSQL's json_agg.
        const RestReply two =
            client().get("/rest/v1/orders_velora?select=ref:id,total&id=in.(ord-2,ord-3)&order=id");
        QCOMPARE(two.body,
                 QByteArray("[{\"ref\":\"ord-2\",\"total\":25.5}, \n {\"ref\":\"ord-3\",\"total\":7}]"));
    }

    // Each row pairs a time as a client may write it with the text the server must return: always
    // UTC with +00:00, with at most six fraction digits and no trailing zeros.
    void timestampsRender_data()
    {
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("rendered");
        QTest::newRow("Z") << "2024-03-05T10:00:00Z"
                           << "2024-03-05T10:00:00+00:00";
        QTest::newRow("fraction trimmed") << "2024-03-05T10:00:00.500+00:00"
                                          << "2024-03-05T10:00:00.5+00:00";
        // Going east of UTC subtracts: 10:00 minus 5:30 is 04:30 on the same day. The next row
        // adds five hours to 23:30 and crosses into 6 March.
        QTest::newRow("positive offset") << "2024-03-05T10:00:00.123456+05:30"
                                         << "2024-03-05T04:30:00.123456+00:00";
        QTest::newRow("negative offset, next day") << "2024-03-05T23:30:00-05:00"
                                                   << "2024-03-06T04:30:00+00:00";
        // A blank may stand in place of the T, and the offset may give hours alone.
        QTest::newRow("blank and short offset") << "2024-03-05 10:00:00+00"
                                                << "2024-03-05T10:00:00+00:00";
        QTest::newRow("console's local time is UTC") << "2024-03-05T14:22:11.123"
                                                     << "2024-03-05T14:22:11.123+00:00";
        QTest::newRow("microseconds") << "2024-03-05T14:22:11.123450"
                                      << "2024-03-05T14:22:11.12345+00:00";
        // The seventh digit is rounded and not cut off: .1234567 becomes .123457.
        QTest::newRow("seven digits round") << "2024-03-05T10:00:00.1234567Z"
                                            << "2024-03-05T10:00:00.123457+00:00";
        // A bare date means midnight UTC. The date is a leap day, so it also has to be accepted as
        // valid.
        QTest::newRow("date only") << "2024-02-29"
                                   << "2024-02-29T00:00:00+00:00";
    }

    // Writes to updated_at of ord-1 because no other test filters on that column; changing
    // created_at would disturb the expected rows elsewhere. Each run overwrites the value of the
    // one before.
    void timestampsRender()
    {
        QFETCH(QString, written);
        QFETCH(QString, rendered);
        const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("id"), QStringLiteral("ord-1")},
                                                          {QStringLiteral("updated_at"), written}})
                                    .toJson(QJsonDocument::Compact);
        const RestReply patched =
            client().send("PATCH", "/rest/v1/orders_velora?id=eq.ord-1&select=updated_at", body,
                          {{"Prefer", "return=representation"}});
        QCOMPARE(patched.status, 200);
        QCOMPARE(patched.rows().at(0).toObject().value(QLatin1String("updated_at")).toString(), rendered);
        // It reads back the same, and compares as that instant.
        const RestReply found = client().get("/rest/v1/orders_velora?select=id&updated_at=eq." +
                                             QUrl::toPercentEncoding(written));
        // The filter value is the text as first written, so it must be parsed and rounded in the
        // same way as the stored one. Encoding it keeps the plus sign of an offset from arriving
        // as a blank.
        QCOMPARE(ids(found.rows()), QStringList{QStringLiteral("ord-1")});
    }

    void refusals_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<Headers>("headers");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        const QByteArray orders = "/rest/v1/orders_velora";
        const Headers user;
        const Headers anon{{"Authorization", ""}};
        QTest::newRow("unknown operator") << QByteArray("GET") << orders + "?status=foo.pending"
                                          << QByteArray() << user << 400 << "PGRST100"
                                          << "\"failed to parse filter (foo.pending)\" (line 1, column 1)";
        QTest::newRow("unsupported operator") << QByteArray("GET") << orders + "?status=isdistinct.pen"
                                              << QByteArray() << user << 400 << "PGRST100"
                                              << "";
        QTest::newRow("no operator") << QByteArray("GET") << orders + "?status=pending" << QByteArray()
                                     << user << 400 << "PGRST100"
                                     << "";
        QTest::newRow("bad is value")
            << QByteArray("GET") << orders + "?address=is.maybe" << QByteArray() << user << 400 << "PGRST100"
            << "";
        QTest::newRow("bad order") << QByteArray("GET") << orders + "?order=id.sideways" << QByteArray()
                                   << user << 400 << "PGRST100"
                                   << "";
        QTest::newRow("bad limit") << QByteArray("GET") << orders + "?limit=ten" << QByteArray() << user
                                   << 400 << "PGRST100"
                                   << "";
        QTest::newRow("and is not offered") << QByteArray("GET") << orders + "?and=(status.eq.a,status.eq.b)"
                                            << QByteArray() << user << 400 << "PGRST100"
                                            << "";
        QTest::newRow("or without its parentheses")
            << QByteArray("GET") << orders + "?or=status.eq.a" << QByteArray() << user << 400 << "PGRST100"
            << "";
        QTest::newRow("or over an unknown operator")
            << QByteArray("GET") << orders + "?or=(status.fts.a,status.eq.b)" << QByteArray() << user << 400
            << "PGRST100"
            << "";
        QTest::newRow("like on a number")
            << QByteArray("GET") << orders + "?total=like.1*" << QByteArray() << user << 404 << "42883"
            << "operator does not exist: double precision ~~ unknown";
        QTest::newRow("imatch on an instant, inside or")
            << QByteArray("GET") << orders + "?or=(created_at.imatch.2024,id.eq.x)" << QByteArray() << user
            << 404 << "42883"
            << "operator does not exist: timestamp with time zone ~* unknown";
        QTest::newRow("like ending in its escape")
            << QByteArray("GET") << orders + "?user_name=ilike.a%5C" << QByteArray() << user << 400 << "22025"
            << "LIKE pattern must not end with escape character";
        QTest::newRow("invalid regular expression")
            << QByteArray("GET") << orders + "?user_name=match.(a" << QByteArray() << user << 400 << "2201B"
            << "";
        QTest::newRow("unknown filter column")
            << QByteArray("GET") << orders + "?nope=eq.1" << QByteArray() << user << 400 << "42703"
            << "column orders_velora.nope does not exist";
        QTest::newRow("unknown select column")
            << QByteArray("GET") << orders + "?select=id,nope" << QByteArray() << user << 400 << "42703"
            << "";
        QTest::newRow("unknown order column")
            << QByteArray("GET") << orders + "?order=nope.desc" << QByteArray() << user << 400 << "42703"
            << "";
        QTest::newRow("unknown table") << QByteArray("GET") << QByteArray("/rest/v1/accounts") << QByteArray()
                                       << user << 404 << "PGRST205"
                                       << "Could not find the table 'public.accounts' in the schema cache";
        QTest::newRow("text for a number")
            << QByteArray("GET") << orders + "?total=gt.abc" << QByteArray() << user << 400 << "22P02"
            << "invalid input syntax for type double precision: \"abc\"";
        QTest::newRow("fraction for a bigint")
            << QByteArray("GET") << QByteArray("/rest/v1/customer_queries_velora?id=eq.1.5") << QByteArray()
            << user << 400 << "22P02"
            << "invalid input syntax for type bigint: \"1.5\"";
        QTest::newRow("word for a boolean")
            << QByteArray("GET") << QByteArray("/rest/v1/knowledge_base_velora?active=eq.maybe")
            << QByteArray() << user << 400 << "22P02"
            << "";
        QTest::newRow("word for a time")
            << QByteArray("GET") << orders + "?created_at=gte.yesterday" << QByteArray() << user << 400
            << "22007"
            << "invalid input syntax for type timestamp with time zone: \"yesterday\"";
        QTest::newRow("month 13") << QByteArray("GET") << orders + "?created_at=gte.2024-13-01"
                                  << QByteArray() << user << 400 << "22008"
                                  << "";
        QTest::newRow("upside-down Range")
            << QByteArray("GET") << orders << QByteArray() << Headers{{"Range", "5-2"}} << 416 << "PGRST103"
            << "Requested range not satisfiable";
        QTest::newRow("malformed JSON")
            << QByteArray("POST") << orders << QByteArray("{\"status\":") << user << 400 << "PGRST102"
            << "Empty or invalid json";
        QTest::newRow("array of numbers")
            << QByteArray("POST") << orders << QByteArray("[1,2]") << user << 400 << "PGRST102"
            << "";
        QTest::newRow("keys differ") << QByteArray("POST") << orders
                                     << QByteArray(R"([{"status":"a"},{"total":1}])") << user << 400
                                     << "PGRST102"
                                     << "All object keys must match";
        QTest::newRow("unknown write column")
            << QByteArray("POST") << orders << QByteArray(R"({"nope":1})") << user << 400 << "PGRST204"
            << "Could not find the 'nope' column of 'orders_velora' in the schema cache";
        QTest::newRow("text for a number, written")
            << QByteArray("POST") << orders << QByteArray(R"({"total":"lots"})") << user << 400 << "22P02"
            << "";
        QTest::newRow("fraction for a bigint, written")
            << QByteArray("POST") << QByteArray("/rest/v1/knowledge_base_velora")
            << QByteArray(R"({"priority":1.5})") << user << 400 << "22P02"
            << "";
        QTest::newRow("object for a time")
            << QByteArray("POST") << orders << QByteArray(R"({"created_at":{}})") << user << 400 << "22007"
            << "";
        QTest::newRow("missing key")
            << QByteArray("POST") << QByteArray("/rest/v1/delivery_orders")
            << QByteArray(R"({"status":"asignado"})") << user << 400 << "23502"
            << "null value in column \"id\" of relation \"delivery_orders\" violates "
               "not-null constraint";
        QTest::newRow("null for a required column")
            << QByteArray("PATCH") << QByteArray("/rest/v1/knowledge_base_velora?id=eq.x")
            << QByteArray(R"({"active":null})") << user << 400 << "23502"
            << "";
        QTest::newRow("duplicate key")
            << QByteArray("POST") << orders << QByteArray(R"({"id":"ord-1"})") << user << 409 << "23505"
            << "duplicate key value violates unique constraint \"orders_velora_pkey\"";
        QTest::newRow("patch with an array") << QByteArray("PATCH") << orders + "?id=eq.ord-1"
                                             << QByteArray("[1]") << user << 400 << "PGRST102"
                                             << "";
        QTest::newRow("patch of an unknown column")
            << QByteArray("PATCH") << orders + "?id=eq.ord-1" << QByteArray(R"({"nope":1})") << user << 400
            << "PGRST204"
            << "";
        // Bodies are JSON as RFC 8259 has it, or nothing is stored.
        const QByteArray nul("{\"notes\":\"a\0b\"}", 15);
        for (const auto &[name, body] :
             {std::pair{"bad escape", QByteArray(R"({"notes":"\q"})")},
              std::pair{"raw control character", QByteArray("{\"notes\":\"a\tb\"}")}, std::pair{"NUL", nul},
              std::pair{"lone surrogate", QByteArray(R"({"notes":"\ud800"})")},
              std::pair{"not UTF-8", QByteArray("{\"notes\":\"\xff\"}")},
              std::pair{"trailing comma", QByteArray(R"({"notes":"x",})")}}) {
            QTest::newRow(name) << QByteArray("POST") << orders << body << user << 400 << "PGRST102"
                                << "Empty or invalid json";
            QTest::addRow("%s, update", name)
                << QByteArray("PATCH") << orders + "?id=eq.ord-1" << body << user << 400 << "PGRST102"
                << "Empty or invalid json";
        }
        // PostgREST's grammar for lists and select.
        QTest::newRow("list closed twice")
            << QByteArray("GET") << orders + "?id=in.(1,2))" << QByteArray() << user << 400 << "PGRST100"
            << "";
        QTest::newRow("list in a list")
            << QByteArray("GET") << orders + "?id=in.((1))" << QByteArray() << user << 400 << "PGRST100"
            << "";
        QTest::newRow("empty select field")
            << QByteArray("GET") << orders + "?select=id,," << QByteArray() << user << 400 << "PGRST100"
            << "";
        // Bounds on what one query may ask for.
        QByteArray manyColumns = orders + "?select=id";
        for (int i = 0; i < 2000; ++i)
            manyColumns += ",id";
        QTest::newRow("2001 columns")
            << QByteArray("GET") << manyColumns << QByteArray() << user << 400 << "PGRST100"
            << "too many columns in select (at most 100)";
        QByteArray manyFilters = orders + "?id=neq.x";
        for (int i = 0; i < 999; ++i)
            manyFilters += "&id=neq.x" + QByteArray::number(i);
        QTest::newRow("1000 filters") << QByteArray("PATCH") << manyFilters << QByteArray(R"({"status":"x"})")
                                      << user << 400 << "PGRST100"
                                      << "too many filters (at most 100)";
        QTest::newRow("limit past the largest number")
            << QByteArray("GET") << orders + "?limit=9223372036854775808" << QByteArray() << user << 400
            << "PGRST100"
            << "\"failed to parse limit parameter (9223372036854775808)\"";
        // The safe-update rule: a write without a filter reaches no row.
        QTest::newRow("delete without filter")
            << QByteArray("DELETE") << orders << QByteArray() << user << 400 << "21000"
            << "DELETE requires a WHERE clause";
        QTest::newRow("delete with a limit alone")
            << QByteArray("DELETE") << orders + "?order=id&limit=1" << QByteArray() << user << 400 << "21000"
            << "DELETE requires a WHERE clause";
        QTest::newRow("update without filter") << QByteArray("PATCH") << orders + "?select=id"
                                               << QByteArray(R"({"status":"x"})") << user << 400 << "21000"
                                               << "UPDATE requires a WHERE clause";
        QTest::newRow("anonymous insert")
            << QByteArray("POST") << orders << QByteArray(R"({"status":"x"})") << anon << 401 << "42501"
            << "permission denied for table orders_velora";
        QTest::newRow("anonymous update") << QByteArray("PATCH") << orders + "?id=eq.ord-1"
                                          << QByteArray(R"({"status":"x"})") << anon << 401 << "42501"
                                          << "";
        QTest::newRow("anonymous delete")
            << QByteArray("DELETE") << orders + "?id=eq.ord-1" << QByteArray() << anon << 401 << "42501"
            << "";
        // U+0000 in a text value: PostgreSQL's text cannot hold it, SQLite must not keep it either.
        const QString nulText = QStringLiteral("unsupported Unicode escape sequence");
        QTest::newRow("NUL in an inserted text")
            << QByteArray("POST") << orders << QByteArray(R"({"user_name":"Ana\u0000"})") << user << 400
            << "22P05" << nulText;
        QTest::newRow("NUL in an update")
            << QByteArray("PATCH") << orders + "?id=eq.ord-1" << QByteArray(R"({"status":"\u0000"})") << user
            << 400 << "22P05" << nulText;
        QTest::newRow("NUL deep in json")
            << QByteArray("POST") << orders << QByteArray(R"({"items":[{"name":"x\u0000"}]})") << user << 400
            << "22P05" << nulText;
        QTest::newRow("NUL in a json key")
            << QByteArray("POST") << orders << QByteArray(R"({"items":{"a\u0000":1}})") << user << 400
            << "22P05" << nulText;
        const QString nulFilter = QStringLiteral("invalid byte sequence for encoding \"UTF8\": 0x00");
        QTest::newRow("NUL in a filter") << QByteArray("GET") << orders + "?user_name=eq.Ana%00"
                                         << QByteArray() << user << 400 << "22021" << nulFilter;
        QTest::newRow("NUL in a list") << QByteArray("GET") << orders + "?status=in.(pending,%00)"
                                       << QByteArray() << user << 400 << "22021" << nulFilter;
        QTest::newRow("NUL in a pattern") << QByteArray("GET") << orders + "?user_name=like.*%00*"
                                          << QByteArray() << user << 400 << "22021" << nulFilter;
        QTest::newRow("NUL in a delete's filter") << QByteArray("DELETE") << orders + "?id=eq.ord-1%00"
                                                  << QByteArray() << user << 400 << "22021" << nulFilter;
        QTest::newRow("token of one part") << QByteArray("GET") << orders << QByteArray()
                                           << Headers{{"Authorization", "Bearer abc"}} << 401 << "PGRST301"
                                           << "Expected 3 parts in JWT; got 1";
        const QByteArray forged =
            jwt::sign(QJsonObject{{QStringLiteral("role"), QStringLiteral("authenticated")},
                                  {QStringLiteral("exp"), qint64(4102444800)}},
                      QByteArray("not the server's secret"))
                .toLatin1();
        QTest::newRow("forged token") << QByteArray("GET") << orders << QByteArray()
                                      << Headers{{"Authorization", "Bearer " + forged}} << 401 << "PGRST301"
                                      << "No suitable key or wrong key type";
    }

    void refusals()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, body);
        QFETCH(Headers, headers);
        QFETCH(int, status);
        QFETCH(QString, code);
        QFETCH(QString, message);
        const RestReply reply = client().send(method, path, body, headers);
        QCOMPARE(reply.status, status);
        const QJsonObject error = reply.error();
        // QJsonObject::keys() returns the names sorted, so the expected list is alphabetical.
        // Comparing the whole list means that all four fields must be present, even when empty,
        // and no others.
        QCOMPARE(error.keys(), (QStringList{"code", "details", "hint", "message"}));
        QCOMPARE(reply.code(), code);
        if (!message.isEmpty())
            QCOMPARE(error.value(QLatin1String("message")).toString(), message);
        // Nothing was written by a refused request.
        QCOMPARE(ids(client().get("/rest/v1/orders_velora?select=id&order=id").rows()).size(), 6);
        // The row count above cannot reveal an update, so this checks that ord-1 still has its
        // original status.
        QCOMPARE(client().get("/rest/v1/orders_velora?id=eq.ord-1&status=eq.pending").rows().size(), 1);
    }

    // A failure of the database itself is reported without the database's own words.
    void databaseTextStaysInside()
    {
        // Reaches under the server to rename a table it expects to find, which makes a valid
        // request fail inside the database and not in the checks before it.
        Database &db = *m_server.server().context().db;
        QVERIFY(db.exec(QStringLiteral("ALTER TABLE customer_queries_velora RENAME TO hidden_queries")).ok);
        const RestReply reply = client().get("/rest/v1/customer_queries_velora?select=id&order=id");
        // The name is restored before the reply is examined: a failing QCOMPARE leaves the
        // function at once, and the table would stay hidden for the tests that follow.
        QVERIFY(db.exec(QStringLiteral("ALTER TABLE hidden_queries RENAME TO customer_queries_velora")).ok);
        QCOMPARE(reply.status, 500);
        QCOMPARE(reply.error().value("message").toString(),
                 QStringLiteral("the database could not complete the request"));
        // Looks for the table's name and for the wording of both databases: "no such table" comes
        // from SQLite and "does not exist" from PostgreSQL. The body is printed if the check
        // fails.
        QVERIFY2(!reply.body.contains("customer_queries") && !reply.body.contains("such table") &&
                     !reply.body.contains("does not exist"),
                 reply.body.constData());
        // Confirms that the renaming was undone and that the server recovers without a restart.
        QCOMPARE(client().get("/rest/v1/customer_queries_velora").status, 200);
    }

    void expiredTokenAsksForRefresh()
    {
        // An expired token has its own code, PGRST303, separate from the PGRST301 of a malformed
        // or forged one, so a client can tell that a new token would help. WWW-Authenticate
        // repeats the reason in the standard bearer form.
        const RestReply reply =
            client().get("/rest/v1/orders_velora", {{"Authorization", "Bearer " + client().userToken(true)}});
        QCOMPARE(reply.status, 401);
        QCOMPARE(reply.code(), QStringLiteral("PGRST303"));
        QCOMPARE(reply.error().value(QLatin1String("message")).toString(), QStringLiteral("JWT expired"));
        QCOMPARE(reply.header("WWW-Authenticate"),
                 QByteArray("Bearer error=\"invalid_token\", error_description=\"JWT expired\""));
    }

    // An empty apikey header counts as a missing key and gets a different message from a wrong
    // one.
    void gatewayKey_data()
    {
        QTest::addColumn<QByteArray>("apikey");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << QByteArray("") << "No API key found in request";
        QTest::newRow("wrong") << QByteArray("sb_wrong") << "Invalid API key";
    }

    void gatewayKey()
    {
        QFETCH(QByteArray, apikey);
        QFETCH(QString, message);
        // Only the apikey is replaced here, so the client's usual user token does not make up for
        // a bad key.
        const RestReply reply = client().get("/rest/v1/orders_velora", {{"apikey", apikey}});
        QCOMPARE(reply.status, 401);
        QCOMPARE(reply.error().value(QLatin1String("message")).toString(), message);
    }

    // Row-level security that admits signed-in users only: the anon key reads nothing, silently.
    void anonymousReadsNothing()
    {
        const RestReply plain = client().get("/rest/v1/orders_velora", {{"Authorization", ""}});
        QCOMPARE(plain.status, 200);
        QCOMPARE(plain.body, QByteArray("[]"));
        QCOMPARE(plain.header("Content-Range"), QByteArray("*/*"));
        // The anon key sent as the bearer token gives the same rights as no token. The count must
        // be 0 and not 2, or it would give away how many pending orders exist.
        const RestReply counted = client().get(
            "/rest/v1/orders_velora?status=eq.pending",
            {{"Authorization", "Bearer " + m_server.anonKey().toLatin1()}, {"Prefer", "count=exact"}});
        QCOMPARE(counted.status, 200);
        QCOMPARE(counted.header("Content-Range"), QByteArray("*/0"));
        // Its query is still checked.
        QCOMPARE(client().get("/rest/v1/orders_velora?nope=eq.1", {{"Authorization", ""}}).code(),
                 QStringLiteral("42703"));
    }

    // The steps depend on each other: the row called created is patched, merged and finally
    // deleted through its id. Rows added on the way are removed at the end, so later tests find
    // the six fixtures again.
    void writes()
    {
        const QByteArray orders = "/rest/v1/orders_velora";
        const Headers representation{{"Prefer", "return=representation"}};

        // Insert: minimal by default, the stored row on request with the server's defaults.
        const RestReply minimal = client().send("POST", orders, R"({"user_name":"Nuevo","total":12})");
        QCOMPARE(minimal.status, 201);
        QVERIFY(minimal.body.isEmpty());
        QCOMPARE(minimal.header("Content-Range"), QByteArray("*/*"));
        const RestReply created =
            client().send("POST", orders, R"({"user_name":"Otro","total":3})", representation);
        QCOMPARE(created.status, 201);
        const QJsonObject row = created.rows().at(0).toObject();
        const QString id = row.value(QLatin1String("id")).toString();
        // The id was not sent, so the server made it; 36 characters is the length of a UUID
        // written with hyphens.
        QCOMPARE(id.size(), 36);
        QCOMPARE(row.value(QLatin1String("status")).toString(), QStringLiteral("pending"));
        QVERIFY(row.value(QLatin1String("created_at")).toString().endsWith(QLatin1String("+00:00")));
        // The rows come back in the order of the body, cut down to the selected column. A write
        // has no window, so Content-Range shows * for the positions and the count of inserted rows
        // after it.
        const RestReply many = client().send("POST", orders + "?select=user_name",
                                             R"([{"user_name":"Uno"},{"user_name":"Dos"}])",
                                             {{"Prefer", "return=representation,count=exact"}});
        QCOMPARE(many.status, 201);
        QCOMPARE(many.body, QByteArray("[{\"user_name\":\"Uno\"}, \n {\"user_name\":\"Dos\"}]"));
        QCOMPARE(many.header("Content-Range"), QByteArray("*/2"));

        // Update by filter: 204, or the changed rows with the chosen columns.
        const QByteArray byId = orders + "?id=eq." + id.toLatin1();
        const RestReply patched = client().send("PATCH", byId, R"({"status":"processing"})");
        QCOMPARE(patched.status, 204);
        QVERIFY(patched.body.isEmpty());
        const RestReply shown =
            client().send("PATCH", byId + "&select=id,status", R"({"status":"delivered"})", representation);
        QCOMPARE(shown.status, 200);
        QCOMPARE(shown.body, "[{\"id\":\"" + id.toLatin1() + "\",\"status\":\"delivered\"}]");
        // An update that matches nothing is not an error: it answers 200 with an empty array when
        // the rows are asked for, and 204 otherwise.
        const RestReply none = client().send("PATCH", orders + "?id=eq.missing", R"({"status":"x"})",
                                             {{"Prefer", "return=representation,count=exact"}});
        QCOMPARE(none.status, 200);
        QCOMPARE(none.body, QByteArray("[]"));
        QCOMPARE(none.header("Content-Range"), QByteArray("*/0"));
        QCOMPARE(client().send("PATCH", orders + "?id=eq.missing", R"({"status":"x"})").status, 204);

        // Upsert by primary key, and columns= naming what to insert.
        const RestReply merged =
            client().send("POST", orders, "{\"id\":\"" + id.toLatin1() + "\",\"total\":99}",
                          {{"Prefer", "resolution=merge-duplicates,return=representation"}});
        // The status is 201 although the row already existed and was changed.
        QCOMPARE(merged.status, 201);
        QCOMPARE(merged.rows().at(0).toObject().value(QLatin1String("total")).toDouble(), 99.0);
        // Merging overwrites the columns that were sent and leaves the others alone: total becomes
        // 99, while status keeps the value of the earlier PATCH and does not fall back to its
        // default.
        QCOMPARE(merged.rows().at(0).toObject().value(QLatin1String("status")).toString(),
                 QStringLiteral("delivered"));
        // With columns= the two objects may have different keys. notes is not in the list and is
        // dropped, and a listed column that an object lacks is written as null: the status of
        // "Tres" is null here, while an insert without columns= stored the default "pending".
        const RestReply picked = client().send(
            "POST", orders + "?columns=%22user_name%22,%22status%22&select=user_name,status,notes",
            R"([{"user_name":"Tres","notes":"dropped"},{"status":"cancelled"}])", representation);
        QCOMPARE(picked.status, 201);
        QCOMPARE(picked.body, QByteArray("[{\"user_name\":\"Tres\",\"status\":null,\"notes\":null}, \n "
                                         "{\"user_name\":null,\"status\":\"cancelled\",\"notes\":null}]"));

        // Delete by filter.
        const RestReply deleted = client().send("DELETE", byId + "&select=id", {}, representation);
        QCOMPARE(deleted.status, 200);
        QCOMPARE(ids(deleted.rows()), QStringList{id});
        QCOMPARE(client().get(byId).body, QByteArray("[]"));
        // "Otro" is missing from the list because that row was just deleted by its id.
        QCOMPARE(client().send("DELETE", orders + "?user_name=in.(Nuevo,Uno,Dos,Tres)").status, 204);
        // The row left over has no name to search by. Requiring both conditions spares ord-4,
        // which is cancelled but named, and ord-3, which is nameless but delivered.
        QCOMPARE(client().send("DELETE", orders + "?status=eq.cancelled&user_name=is.null").status, 204);
        QCOMPARE(ids(client().get(orders + "?select=id&order=id").rows()).size(), 6);
    }

    // One write takes or reaches a bounded number of rows, and past it changes nothing: PostgREST's
    // answer to a write that affects more rows than allowed.
    void oneWriteIsBounded()
    {
        TestServer server;
        QVERIFY(server.start([](ServerConfig &c) { c.maxWriteRows = 4; }));
        QVERIFY(TableStore(server.server().context())
                    .insert(QStringLiteral("orders_velora"), fixtureOrders())
                    .ok());
        RestTestClient http(server.server());
        const QByteArray orders = "/rest/v1/orders_velora";
        const auto count = [&] { return http.get(orders + "?select=id").rows().size(); };
        const auto refusedFor = [](const RestReply &reply, qint64 rows) {
            return reply.status == 400 && reply.code() == QLatin1String("PGRST124") &&
                   reply.error().value(QLatin1String("details")).toString() ==
                       QStringLiteral("The query affects %1 rows").arg(rows);
        };

        QVERIFY(refusedFor(http.send("POST", orders, "[{},{},{},{},{}]"), 5));
        QCOMPARE(count(), 6);
        QCOMPARE(http.send("POST", orders, "[{},{},{},{}]").status, 201);
        QCOMPARE(count(), 10);

        QVERIFY(refusedFor(http.send("PATCH", orders + "?id=not.is.null", R"({"notes":"all"})"), 10));
        QCOMPARE(http.get(orders + "?notes=eq.all").rows().size(), 0);
        QCOMPARE(
            http.send("PATCH", orders + "?id=not.is.null&order=id&limit=4", R"({"notes":"four"})").status,
            204);
        QCOMPARE(http.get(orders + "?notes=eq.four").rows().size(), 4);

        // Two pending orders of the fixture and the four just inserted.
        QVERIFY(refusedFor(http.send("DELETE", orders + "?status=eq.pending"), 6));
        QCOMPARE(count(), 10);
        QCOMPARE(http.send("DELETE", orders + "?status=eq.pending&order=id&limit=4").status, 204);
        QCOMPARE(count(), 6);
    }

    void oversizedBodyIsRefused()
    {
        // Uses a server of its own, so the low limit does not affect other tests and the small row
        // stored at the end needs no removal.
        TestServer small;
        QVERIFY(small.start([](ServerConfig &c) { c.maxBodyBytes = 1024; }));
        RestTestClient http(small.server());
        // 4096 characters plus the JSON around them come to 4108 bytes, well over the limit of
        // 1024.
        const QByteArray big = "{\"notes\":\"" + QByteArray(4096, 'x') + "\"}";
        const RestReply refused = http.send("POST", "/rest/v1/orders_velora", big);
        QCOMPARE(refused.status, 413);
        // The server is still there.
        QCOMPARE(http.get("/rest/v1/orders_velora").status, 200);
        QCOMPARE(http.send("POST", "/rest/v1/orders_velora", R"({"notes":"small"})").status, 201);
    }

    // Covers persistence: a row written over HTTP must still be there after the server has stopped
    // and started again on the same data.
    void dataSurvivesRestart()
    {
        TestServer server;
        QVERIFY(server.start());
        {
            // The scope ends the first client before the restart; a second one is then built from
            // the server that is running afterwards.
            RestTestClient http(server.server());
            QCOMPARE(http.send("POST", "/rest/v1/knowledge_base_velora",
                               R"({"keywords":"envio","answer":"Enviamos en 24 h","category":"envíos"})")
                         .status,
                     201);
        }
        QVERIFY(server.restart());
        RestTestClient http(server.server());
        const QJsonArray rows =
            http.get("/rest/v1/knowledge_base_velora?select=keywords,category,priority,active").rows();
        QCOMPARE(rows.size(), 1);
        // priority and active were not sent, so 50 and true are the stored defaults. The accented
        // category shows that non-ASCII text survives both the request and the restart. Comparing
        // objects ignores the order of the keys.
        QCOMPARE(rows.at(0).toObject(), (QJsonObject{{"keywords", "envio"},
                                                     {"category", QStringLiteral("envíos")},
                                                     {"priority", 50},
                                                     {"active", true}}));
    }
};

// Creates a main() with a QCoreApplication, so no display is needed. The moc include below it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(RestTest)
#include "rest_test.moc"
