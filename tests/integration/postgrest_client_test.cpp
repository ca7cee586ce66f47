// Table queries against velora-server capped at 3 rows per reply, holding 10 orders: every read
// shape the console uses pages to the full answer, in order, without overlap, also when rows are
// inserted or deleted while it pages; writes touch one id.

#include "backend/postgrest_client.h"
#include "backend/session_store.h"
#include "backend/supabase_client.h"
#include "core/database.h"
#include "core/velora_server.h"
#include "integration/auth_test_support.h"

#include <QJsonArray>
#include <QSet>
#include <QTest>
#include <memory>

// Runs PostgrestClient against a server held in this process, with one signed-in account and ten
// seeded orders that the cases share. The read cases collect the ids they receive and compare
// them, order included, with lists written against that seed. A case that adds, changes or deletes
// a row therefore has to restore the table before it ends, or later cases compare against the
// wrong set. The select() and write() helpers turn the client's callbacks into results that can be
// checked at once. PostgrestQuery is made a metatype because the data tables hold queries in typed
// columns.
Q_DECLARE_METATYPE(PostgrestQuery)

namespace {

const QString email = QStringLiteral("tables@velora.test");
const QString password = QStringLiteral("clave-tablas-1");
// Holds a plus, an ampersand, an equals sign, a percent sign, spaces and non-ASCII letters. Sent
// unescaped in a query string, the ampersand would end the parameter and the plus could be read as
// a space.
const QString oddName = QString::fromUtf8("Ana+Luis Ñandú & Co =%");

QString orderId(int i)
{
    // Two digits with a leading zero keep text order equal to number order: o-07 sorts before
    // o-10. The expected lists that rest on id order need this, and so does the code below that
    // drops the two-character prefix to get the number back.
    return QStringLiteral("o-%1").arg(i, 2, 10, QLatin1Char('0'));
}

// Ten orders: created an hour apart from 00:00Z; every third one "processing"; odd ones updated
// (later for higher numbers), even ones never; order 4 with a name full of URL syntax.
QJsonObject order(int i)
{
    // order(4), for example, is pending because 4 % 3 is 1, totals 42, was created at 04:00Z and
    // has no update time. The processing rows are 0, 3, 6 and 9.
    QJsonObject row{
        {"id", orderId(i)},
        {"status", i % 3 == 0 ? "processing" : "pending"},
        {"user_name", i == 4 ? oddName : QStringLiteral("Cliente %1").arg(i)},
        {"total", 10.5 * i},
        {"items", QJsonArray{QJsonObject{{"name", "Arroz"}, {"price", 2.5}, {"quantity", i}}}},
        {"created_at", QStringLiteral("2024-03-05T%1:00:00+00:00").arg(i, 2, 10, QLatin1Char('0'))}};
    // Even rows are sent without the key, which gives the sorting cases five rows with an empty
    // value that tie with each other.
    if (i % 2 == 1)
        row.insert("updated_at", QStringLiteral("2024-03-06T%1:30:00+00:00").arg(i, 2, 10, QLatin1Char('0')));
    return row;
}

QStringList ids(const QList<int> &numbers)
{
    QStringList out;
    for (int i : numbers)
        out << orderId(i);
    return out;
}

} // namespace

// Qt Test runs the private slots in the order declared and feeds each slot from the _data slot of
// the same name. A failure in initTestCase() keeps the other cases from running.
class PostgrestClientTest : public QObject {
    Q_OBJECT

    TestServer m_server;
    // Created in initTestCase(), since the base URL and key are read from the started server. It
    // holds the session that the requests of all cases use.
    std::unique_ptr<SupabaseClient> m_client;

    // The lambda captures by reference, which works because await() returns only with the result.
    // The PostgrestClient is a temporary that is gone at the end of its statement, so a request
    // must not need it afterwards.
    Result<JsonRows> select(const PostgrestQuery &query)
    {
        return authtest::await<JsonRows>([&](QObject *context, std::function<void(Result<JsonRows>)> done) {
            PostgrestClient(*m_client).select(query, context, std::move(done));
        });
    }

    // A template because callers pass generic lambdas: they take the client by value and leave the
    // type of the completion callback to auto.
    template<typename Start> Result<void> write(Start start)
    {
        return authtest::await<void>([&](QObject *context, std::function<void(Result<void>)> done) {
            start(PostgrestClient(*m_client), context, std::move(done));
        });
    }

private slots:
    void initTestCase();
    void readsEveryShapeThroughTheCap_data();
    void readsEveryShapeThroughTheCap();
    void writesDuringAReadNeitherSkipNorRepeat_data();
    void writesDuringAReadNeitherSkipNorRepeat();
    void updateAndDeleteTouchOneId();
    void failuresCarryTheServerMessage();
};

void PostgrestClientTest::initTestCase()
{
    // With a cap of 3, the ten rows need four pages of 3, 3, 3 and 1.
    QVERIFY(m_server.start([](vserver::ServerConfig &config) { config.maxRows = 3; }));
    QVERIFY(authtest::createAccount(m_server, email, password));
    m_client = std::make_unique<SupabaseClient>(QUrl(m_server.baseUrl()), m_server.anonKey(), nullptr);
    QVERIFY(authtest::signIn(*m_client, email, password).ok());
    // Seeding goes through the client's own insert, one awaited call per row, so a refused row
    // stops the run with the server's message.
    for (int i = 0; i < 10; ++i) {
        const Result<void> inserted = write([&](PostgrestClient tables, QObject *c, auto done) {
            tables.insert("orders_velora", order(i), c, std::move(done));
        });
        QVERIFY2(inserted.ok(), qPrintable(inserted.error()));
    }
}

// A query without order() is expected by ascending id, and order() without a direction is expected
// to descend.
void PostgrestClientTest::readsEveryShapeThroughTheCap_data()
{
    using D = PostgrestQuery::Direction;
    QTest::addColumn<PostgrestQuery>("query");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("every row, no limit: 4 pages of at most 3")
        << PostgrestQuery("orders_velora") << ids({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    QTest::newRow("newest first") << PostgrestQuery("orders_velora").order("created_at", D::Descending)
                                  << ids({9, 8, 7, 6, 5, 4, 3, 2, 1, 0});
    // The pages are 9 7 5, then 3 1 0, then 2 4 6, then 8. The second crosses from filled to empty
    // values and the third has to continue inside the empty ones, where only the id tells rows
    // apart. Ids ascend there although the column descends.
    QTest::newRow("descending with empty values last, ties by id")
        << PostgrestQuery("orders_velora").order("updated_at", D::Descending)
        << ids({9, 7, 5, 3, 1, 0, 2, 4, 6, 8});
    QTest::newRow("ascending with empty values last")
        << PostgrestQuery("orders_velora").order("updated_at", D::Ascending)
        << ids({1, 3, 5, 7, 9, 0, 2, 4, 6, 8});
    QTest::newRow("eq over two pages")
        << PostgrestQuery("orders_velora").eq("status", "processing").order("created_at")
        << ids({9, 6, 3, 0});
    // 07:00 at +02:00 is 05:00Z, so order 5 is the first match. The plus has to reach the server
    // as a plus.
    QTest::newRow("gte with a + offset")
        << PostgrestQuery("orders_velora").gte("created_at", "2024-03-05T07:00:00+02:00")
        << ids({5, 6, 7, 8, 9});
    // The last page is full, so only the empty one after it ends the read; its reply comes
    // quickly, and must not overtake the full page handed on before it.
    QTest::newRow("a multiple of the cap")
        << PostgrestQuery("orders_velora").gte("created_at", "2024-03-05T04:00:00+00:00")
        << ids({4, 5, 6, 7, 8, 9});
    // Needs a page of three and then two more rows, and has to stop there although older orders
    // remain.
    QTest::newRow("limit above the cap")
        << PostgrestQuery("orders_velora").order("created_at").limit(5) << ids({9, 8, 7, 6, 5});
    QTest::newRow("limit below the cap")
        << PostgrestQuery("orders_velora").order("created_at").limit(2) << ids({9, 8});
    QTest::newRow("eq on a value full of URL syntax")
        << PostgrestQuery("orders_velora").eq("user_name", oddName) << ids({4});
    QTest::newRow("nothing matches") << PostgrestQuery("orders_velora").eq("status", "cancelled")
                                     << QStringList();
}

void PostgrestClientTest::readsEveryShapeThroughTheCap()
{
    QFETCH(PostgrestQuery, query);
    QFETCH(QStringList, expected);
    const Result<JsonRows> rows = select(query);
    QVERIFY2(rows.ok(), qPrintable(rows.error()));
    QStringList got;
    for (const QJsonObject &row : rows.value())
        got << row.value("id").toString();
    // Comparing whole lists catches a skipped row, a repeated row and a wrong order in one check.
    QCOMPARE(got, expected);
}

void PostgrestClientTest::writesDuringAReadNeitherSkipNorRepeat_data()
{
    QTest::addColumn<PostgrestQuery>("query");
    QTest::addColumn<QString>("copyOf"); // a row copied under a new id, before the read's place
    QTest::addColumn<QString>("newId");
    QTest::addColumn<QString>("deleted"); // a row already read, deleted
    QTest::addColumn<QStringList>("expected");

    const QStringList byId = ids({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    const QStringList newest = ids({9, 8, 7, 6, 5, 4, 3, 2, 1, 0});
    const PostgrestQuery newestFirst = PostgrestQuery("orders_velora").order("created_at");
    // Counted from the start, every later page would begin one row later or earlier.
    QTest::newRow("by key, a row inserted behind")
        << PostgrestQuery("orders_velora") << orderId(5) << "o-01b" << QString() << byId;
    // With o-00 gone, the row at offset 6 is o-07, so a third page counted from the start would
    // skip o-06.
    QTest::newRow("by key, a row deleted behind")
        << PostgrestQuery("orders_velora") << QString() << QString() << orderId(0) << byId;
    // The copy shares the created_at of o-09, so it sorts among rows the first page has passed and
    // must not show up in the result.
    QTest::newRow("newest first, a newer row inserted")
        << newestFirst << orderId(9) << "o-10" << QString() << newest;
    QTest::newRow("newest first, a row read deleted")
        << newestFirst << QString() << QString() << orderId(9) << newest;
}

void PostgrestClientTest::writesDuringAReadNeitherSkipNorRepeat()
{
    QFETCH(PostgrestQuery, query);
    QFETCH(QString, copyOf);
    QFETCH(QString, newId);
    QFETCH(QString, deleted);
    QFETCH(QStringList, expected);

    // Written straight into the database while the first page is handled: the pages after the
    // next are asked for only once this is done, and counted from the start they would shift.
    vserver::Database &db = *m_server.server().context().db;
    bool written = false;
    // A failed QVERIFY in here records the failure but leaves only the lambda, so the read goes on
    // and the table is still put back.
    auto writeBehind = [&] {
        written = true;
        if (!copyOf.isEmpty()) {
            const vserver::SqlResult copied = db.exec(
                "INSERT INTO orders_velora (id, status, user_name, total, items, created_at, updated_at) "
                "SELECT ?, status, user_name, total, items, created_at, updated_at FROM orders_velora WHERE "
                "id = ?",
                {newId, copyOf});
            // An INSERT fed by a SELECT that matches nothing succeeds with zero rows, so the count
            // is checked too; otherwise the case could pass without any write.
            QVERIFY2(copied.ok && copied.rowsAffected == 1, qPrintable(copied.error));
        }
        if (!deleted.isEmpty())
            QVERIFY(db.exec("DELETE FROM orders_velora WHERE id = ?", {deleted}).ok);
    };

    QStringList got;
    int pages = 0;
    const Result<void> read =
        authtest::await<void>([&](QObject *context, std::function<void(Result<void>)> done) {
            PostgrestClient(*m_client).selectPages(
                query, context,
                [&](const JsonRows &page) {
                    for (const QJsonObject &row : page)
                        got << row.value("id").toString();
                    if (++pages == 1)
                        writeBehind();
                    return true;
                },
                std::move(done));
        });

    // Put the table back for the other cases.
    if (!newId.isEmpty())
        db.exec("DELETE FROM orders_velora WHERE id = ?", {newId});
    // Restoring comes before the checks on the read, because a failed check returns from the case
    // and would leave the table changed.
    if (!deleted.isEmpty()) {
        // "o-09" without its first two characters gives 9, and order(9) builds the same row again.
        const int number = deleted.mid(2).toInt();
        QVERIFY(write([&](PostgrestClient t, QObject *c, auto done) {
                    t.insert("orders_velora", order(number), c, std::move(done));
                }).ok());
    }

    QVERIFY2(read.ok(), qPrintable(read.error()));
    QVERIFY(written);
    // The write lands behind the read's place, so ten rows are still delivered as 3, 3, 3 and 1.
    QCOMPARE(pages, 4);
    QCOMPARE(got, expected);
}

void PostgrestClientTest::updateAndDeleteTouchOneId()
{
    const QJsonObject change{{"status", "delivered"}, {"updated_at", "2024-03-07T08:00:00.123456"}};
    QVERIFY(write([&](PostgrestClient t, QObject *c, auto done) {
                t.update("orders_velora", orderId(2), change, c, std::move(done));
            }).ok());
    // No seeded row has this status, so exactly one match means the update reached no other row.
    Result<JsonRows> delivered = select(PostgrestQuery("orders_velora").eq("status", "delivered"));
    QVERIFY(delivered.ok());
    QCOMPARE(delivered.value().size(), 1);
    QCOMPARE(delivered.value()[0].value("id").toString(), orderId(2));

    QVERIFY(write([&](PostgrestClient t, QObject *c, auto done) {
                t.remove("orders_velora", orderId(2), c, std::move(done));
            }).ok());
    const Result<JsonRows> all = select(PostgrestQuery("orders_velora").select({"id", "status"}));
    QVERIFY(all.ok());
    QCOMPARE(all.value().size(), 9);
    QSet<QString> seen;
    for (const QJsonObject &row : all.value()) {
        // QJsonObject returns its keys sorted, so the expected names must be listed
        // alphabetically.
        QCOMPARE(row.keys(), (QStringList{"id", "status"}));
        seen.insert(row.value("id").toString());
    }
    QVERIFY(!seen.contains(orderId(2)));

    // Put it back for the other cases.
    QVERIFY(write([&](PostgrestClient t, QObject *c, auto done) {
                t.insert("orders_velora", order(2), c, std::move(done));
            }).ok());
}

void PostgrestClientTest::failuresCarryTheServerMessage()
{
    const Result<JsonRows> unknownColumn = select(PostgrestQuery("orders_velora").eq("nope", "1"));
    QVERIFY(!unknownColumn.ok());
    QVERIFY2(unknownColumn.error().contains("nope"), qPrintable(unknownColumn.error()));

    // Order 1 already exists, so the insert is refused and there is nothing to put back.
    const Result<void> badInsert = write([&](PostgrestClient t, QObject *c, auto done) {
        t.insert("orders_velora", QJsonObject{{"id", orderId(1)}}, c, std::move(done));
    });
    QVERIFY(!badInsert.ok());
    QVERIFY2(!badInsert.error().isEmpty(), "a duplicate key names its failure");
}

QTEST_GUILESS_MAIN(PostgrestClientTest)
#include "postgrest_client_test.moc"
