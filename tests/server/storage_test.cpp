// TableStore against a real database (SQLite, and PostgreSQL as storage_test_postgres): the
// change events every writer relies on, transactions, and values rendered exactly as PostgreSQL
// renders them whichever database is behind.

#include "rest_test_client.h"
#include "storage/table_store.h"
#include "support/test_server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace vserver;

// Writes orders through TableStore, and once over REST, then checks both the stored rows and the
// events that ChangeBus::changed emitted for them. The tests share one running server, and init()
// empties the orders table before each. A test that counts events attaches its spy after its
// set-up writes, or clears it between steps, and reads it through changesOf(). The context's
// changesFromDatabase flag tells whether the store or the database publishes, so tests that need
// the store's own events are skipped in the second case. The last test compares rendered JSON byte
// for byte.
Q_DECLARE_METATYPE(vserver::RowChange)

namespace {

// The changes of the orders alone: each change of an order's status also writes a line of its
// history, published as a change of its own table.
QList<RowChange> changesOf(const QSignalSpy &spy)
{
    QList<RowChange> out;
    // Each spy entry is the argument list of one emission, with the RowChange as its first
    // argument.
    for (const QList<QVariant> &args : spy) {
        const RowChange change = args.at(0).value<RowChange>();
        if (change.table == QLatin1String("orders_velora"))
            out << change;
    }
    return out;
}

// Sets only these two columns; the others are left to the store or the database, which is how
// created_at comes to be filled in the events checked below.
QJsonObject order(const QString &id, const QString &status)
{
    return QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("status"), status}};
}

} // namespace

// Qt Test runs the private slots as tests in declaration order: initTestCase() once, init() before
// each test and each of its data rows. ctx() is not a slot, so it is not run as a test.
class StorageTest : public QObject {
    Q_OBJECT

private:
    // Lives as long as the test object, so a change made to its context in one test is still there
    // in the next.
    TestServer m_server;
    ServerContext &ctx() { return m_server.server().context(); }

private slots:
    void initTestCase()
    {
        // QSignalSpy can record an argument only if its type is known to the meta-type system, so
        // this comes before any spy is made.
        qRegisterMetaType<RowChange>();
        QVERIFY(m_server.start());
    }

    void init()
    {
        // An empty query matches every row. The spies are created later, inside the tests, so
        // these deletions are not among the events they count.
        QVERIFY(TableStore(ctx()).remove(QStringLiteral("orders_velora"), {}).ok());
        const char *test = QTest::currentTestFunction();
        // These tests do not depend on the store publishing. The match is by function name, so a
        // test that is renamed or added must be listed here by its exact name to run where the
        // database publishes.
        if (ctx().changesFromDatabase && qstrcmp(test, "valuesRenderAsPostgres") != 0 &&
            qstrcmp(test, "databasePublishingSilencesTheStore") != 0 &&
            qstrcmp(test, "transactionsKeepAllOrNothing") != 0)
            QSKIP("the database publishes the changes itself");
    }

    void everyWritePublishesOneChangePerRow()
    {
        TableStore store(ctx());
        QSignalSpy spy(&ctx().changes, &ChangeBus::changed);
        const QString orders = QStringLiteral("orders_velora");

        QVERIFY(store.insert(orders, {order("o-1", "pending"), order("o-2", "pending")}).ok());
        // The spy is read with no event loop in between: the events must have been emitted by the
        // time insert() returns.
        QList<RowChange> changes = changesOf(spy);
        QCOMPARE(changes.size(), 2);
        for (const RowChange &c : changes) {
            QCOMPARE(c.type, QStringLiteral("INSERT"));
            QCOMPARE(c.table, QStringLiteral("orders_velora"));
            QCOMPARE(c.schema, QStringLiteral("public"));
            QVERIFY(c.oldRecord.isEmpty());
            QCOMPARE(c.record.value(QLatin1String("status")).toString(), QStringLiteral("pending"));
            // The two times have different forms: a column value ends in the offset +00:00, while
            // the commit time has exactly three decimals and ends in Z.
            QVERIFY(c.record.value(QLatin1String("created_at")).toString().endsWith(QLatin1String("+00:00")));
            QVERIFY(
                QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$"))
                    .match(c.commitTimestamp)
                    .hasMatch());
        }
        // These checks fix column positions as well as type names, so a column added before any of
        // them shifts the indexes.
        QCOMPARE(changes.at(0).columns.at(0).toObject(), (QJsonObject{{"name", "id"}, {"type", "text"}}));
        QCOMPARE(changes.at(0).columns.at(6).toObject(), (QJsonObject{{"name", "items"}, {"type", "jsonb"}}));
        QCOMPARE(changes.at(0).columns.at(7).toObject(),
                 (QJsonObject{{"name", "total"}, {"type", "float8"}}));
        QCOMPARE(changes.at(0).columns.at(11).toObject(),
                 (QJsonObject{{"name", "created_at"}, {"type", "timestamptz"}}));

        spy.clear();
        const auto updated = store.update(orders, TableQuery::where({RowFilter::eq("status", "pending")}),
                                          QJsonObject{{"status", "processing"}});
        QVERIFY(updated.ok());
        QCOMPARE(updated.value().before.size(), 2);
        // before and after must list the same row at the same index, which the equal ids prove.
        for (qsizetype i = 0; i < 2; ++i) {
            QCOMPARE(updated.value().before.object(i).value("id"),
                     updated.value().after.object(i).value("id"));
            QCOMPARE(updated.value().before.object(i).value("status").toString(), QStringLiteral("pending"));
            QCOMPARE(updated.value().after.object(i).value("status").toString(),
                     QStringLiteral("processing"));
        }
        changes = changesOf(spy);
        QCOMPARE(changes.size(), 2);
        for (const RowChange &c : changes) {
            QCOMPARE(c.type, QStringLiteral("UPDATE"));
            QCOMPARE(c.record.value(QLatin1String("status")).toString(), QStringLiteral("processing"));
            // As hosted without REPLICA IDENTITY FULL: the old row is its key only.
            QCOMPARE(c.oldRecord, QJsonObject({{"id", c.record.value("id")}}));
        }

        spy.clear();
        // Leaves o-2 as the only order, which the refused batch and the final count below rely on.
        QVERIFY(store.remove(orders, TableQuery::where({RowFilter::eq("id", "o-1")})).ok());
        changes = changesOf(spy);
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes.at(0).type, QStringLiteral("DELETE"));
        QVERIFY(changes.at(0).record.isEmpty());
        QCOMPARE(changes.at(0).oldRecord, QJsonObject({{"id", "o-1"}}));

        // Nothing matched, or nothing written: nothing published.
        spy.clear();
        // An update that matches no row still succeeds; it just has nothing to publish.
        QVERIFY(
            store.update(orders, TableQuery::where({RowFilter::eq("id", "none")}), {{"status", "x"}}).ok());
        // Refused because total is a float8 column and "lots" is not a number.
        QVERIFY(!store.insert(orders, {QJsonObject{{"total", "lots"}}}).ok());
        // o-3 is new but o-2 still exists, so the whole batch must fail, o-3 included.
        QVERIFY(!store.insert(orders, {order("o-3", "pending"), order("o-2", "pending")}).ok());
        // Counts the raw spy instead of changesOf(), so a stray change of another table, such as
        // the history, would fail here too.
        QCOMPARE(spy.size(), 0);
        QCOMPARE(store.count(orders, {}).value(), qint64(1)); // the failed batch left nothing behind
    }

    void upsertTellsInsertsFromUpdates()
    {
        TableStore store(ctx());
        QVERIFY(store.insert(QStringLiteral("orders_velora"), {order("o-1", "pending")}).ok());
        // Attached after the first insert, so only the upsert's events are counted.
        QSignalSpy spy(&ctx().changes, &ChangeBus::changed);
        const auto rows = store.upsert(QStringLiteral("orders_velora"),
                                       {order("o-1", "delivered"), order("o-9", "pending")});
        QVERIFY(rows.ok());
        QCOMPARE(rows.value().size(), 2);
        QStringList types;
        for (const RowChange &c : changesOf(spy))
            types << c.type + QLatin1Char(' ') + c.record.value("id").toString();
        // Sorted so that the test does not depend on the order in which the upsert handles its
        // rows.
        types.sort();
        QCOMPARE(types, (QStringList{"INSERT o-9", "UPDATE o-1"}));
    }

    void transactionsKeepAllOrNothing()
    {
        TableStore store(ctx());
        QSignalSpy spy(&ctx().changes, &ChangeBus::changed);
        // Where the database publishes, its notices follow the commit by themselves.
        const bool storePublishes = !ctx().changesFromDatabase;
        // Starts at -1 so that the later comparison with 0 also proves that the function ran.
        int seenInside = -1;
        // The function's return value decides: true commits and false rolls back, and
        // transaction() reports the outcome.
        QVERIFY(store.transaction([&] {
            const bool ok = store.insert(QStringLiteral("orders_velora"), {order("t-1", "pending")}).ok() &&
                            store.insert(QStringLiteral("orders_velora"), {order("t-2", "pending")}).ok();
            seenInside = int(changesOf(spy).size());
            return ok;
        }));
        // Both inserts had succeeded by then, yet no event was out: the store holds them until the
        // commit, after which both appear.
        QCOMPARE(seenInside, 0);
        if (storePublishes)
            QCOMPARE(changesOf(spy).size(), 2);

        // Rolled back: neither the rows nor their events remain, also past a failed inner write.
        spy.clear();
        // The inner results are ignored on purpose: t-3 comes before the failing write and t-4
        // after it, and both must go with the rollback, leaving t-1 and t-2.
        QVERIFY(!store.transaction([&] {
            store.insert(QStringLiteral("orders_velora"), {order("t-3", "pending")});
            store.insert(QStringLiteral("orders_velora"), {order("t-1", "pending")}); // duplicate: fails
            store.insert(QStringLiteral("orders_velora"), {order("t-4", "pending")});
            return false;
        }));
        if (storePublishes)
            QCOMPARE(changesOf(spy).size(), 0);
        QCOMPARE(store.count(QStringLiteral("orders_velora"), {}).value(), qint64(2));

        // A failed write inside a kept transaction does not spoil the writes around it.
        QVERIFY(store.transaction([&] {
            store.insert(QStringLiteral("orders_velora"), {order("t-5", "pending")});
            const bool duplicate = !store.insert(QStringLiteral("orders_velora"), {order("t-1", "x")}).ok();
            // Were the duplicate accepted, this would return false, the transaction would roll
            // back and the check around it would fail.
            return duplicate && store.insert(QStringLiteral("orders_velora"), {order("t-6", "pending")}).ok();
        }));
        // The spy was not cleared since the rollback, which left it empty, so the two events are
        // those of t-5 and t-6; the refused t-1 adds none.
        if (storePublishes)
            QCOMPARE(changesOf(spy).size(), 2);
        // The two rows kept from the first transaction plus t-5 and t-6.
        QCOMPARE(store.count(QStringLiteral("orders_velora"), {}).value(), qint64(4));
    }

    void databasePublishingSilencesTheStore()
    {
        const bool before = ctx().changesFromDatabase;
        // Tells the store that the database publishes. On a database that does not, nobody
        // publishes now, so the spy must stay empty for the insert and the removal alike.
        ctx().changesFromDatabase = true;
        QSignalSpy spy(&ctx().changes, &ChangeBus::changed);
        TableStore store(ctx());
        QVERIFY(store.insert(QStringLiteral("orders_velora"), {order("d-1", "pending")}).ok());
        QVERIFY(store.remove(QStringLiteral("orders_velora"), {}).ok());
        // The later tests use the same context and need the flag as it was.
        ctx().changesFromDatabase = before;
        if (!before)
            QCOMPARE(spy.size(), 0);
    }

    void restWritesPublishToo()
    {
        RestTestClient http(m_server.server());
        QSignalSpy spy(&ctx().changes, &ChangeBus::changed);
        // The rows carry only an id, which is enough for an insert.
        QCOMPARE(http.send("POST", "/rest/v1/orders_velora", R"([{"id":"r-1"},{"id":"r-2"}])").status, 201);
        QCOMPARE(http.send("PATCH", "/rest/v1/orders_velora?id=eq.r-1", R"({"status":"processing"})").status,
                 204);
        QCOMPARE(http.send("DELETE", "/rest/v1/orders_velora?id=in.(r-1,r-2)").status, 204);
        QStringList types;
        for (const RowChange &c : changesOf(spy))
            types << c.type;
        // Not sorted: events must follow the order of the requests, one per row, so the single
        // DELETE request for two ids gives two of them.
        QCOMPARE(types, (QStringList{"INSERT", "INSERT", "UPDATE", "DELETE", "DELETE"}));
    }

    // The expectations are PostgreSQL's own output: on PostgreSQL they check the database, on
    // SQLite the server's renderer against it.
    void valuesRenderAsPostgres_data()
    {
        QTest::addColumn<QString>("column");
        // Raw JSON text, not a parsed value, so that a row can tell 12.0 from 12; rendered is
        // likewise the exact text expected back.
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<QByteArray>("rendered");
        QTest::newRow("whole double") << "total" << QByteArray("100") << QByteArray("100");
        QTest::newRow("double written whole") << "total" << QByteArray("12.0") << QByteArray("12");
        QTest::newRow("fraction") << "total" << QByteArray("12.5") << QByteArray("12.5");
        // The double nearest to 0.1 + 0.2 as computed needs all 17 digits; fewer would read back
        // as another number.
        QTest::newRow("shortest round trip")
            << "total" << QByteArray("0.30000000000000004") << QByteArray("0.30000000000000004");
        QTest::newRow("1e14 in full")
            << "total" << QByteArray("100000000000000") << QByteArray("100000000000000");
        // From 1e15 on, a double takes an exponent, with its sign and at least two digits; 1e14
        // above is still written out. On the small side, 0.00015 stays in full and -2.5e-7 becomes
        // -2.5e-07.
        QTest::newRow("1e15 as exponent") << "total" << QByteArray("1e15") << QByteArray("1e+15");
        QTest::newRow("small in full") << "total" << QByteArray("0.00015") << QByteArray("0.00015");
        QTest::newRow("smaller as exponent") << "total" << QByteArray("-2.5e-7") << QByteArray("-2.5e-07");
        QTest::newRow("largest") << "total" << QByteArray("1.7976931348623157e308")
                                 << QByteArray("1.7976931348623157e+308");
        // (Escaped by hand: moc misreads backslashes inside raw strings.)
        const QByteArray escapes = "\"a\\\"b\\\\c\\u0001\\n\\t/é\"";
        QTest::newRow("text escapes") << "notes" << escapes << escapes;
        // jsonb puts shorter keys first, here 2, 4 and 8 letters long, and writes a space after
        // each colon and comma.
        QTest::newRow("jsonb spacing and key order")
            << "items" << QByteArray(R"({"quantity":2,"name":"Pan","aa":[1,2.5]})")
            << QByteArray(R"({"aa": [1, 2.5], "name": "Pan", "quantity": 2})");
        QTest::newRow("jsonb text") << "items" << QByteArray(R"("x")") << QByteArray(R"("x")");
        // jsonb keeps numbers as decimals, so this one gets no exponent, unlike a small double in
        // total.
        QTest::newRow("jsonb tiny number")
            << "items" << QByteArray("[0.0000001]") << QByteArray("[0.0000001]");
        QTest::newRow("number into text") << "notes" << QByteArray("12") << QByteArray(R"("12")");
        QTest::newRow("null") << "notes" << QByteArray("null") << QByteArray("null");
    }

    void valuesRenderAsPostgres()
    {
        QFETCH(QString, column);
        QFETCH(QByteArray, written);
        QFETCH(QByteArray, rendered);
        // Pasted together as text, for example {"id":"v-1","total":12.0}, so written must be valid
        // JSON. Every data row can reuse the id v-1 because init() empties the table before each.
        const QJsonObject row =
            QJsonDocument::fromJson("{\"id\":\"v-1\",\"" + column.toUtf8() + "\":" + written + "}").object();
        TableStore store(ctx());
        QVERIFY(store.insert(QStringLiteral("orders_velora"), {row}).ok());
        TableQuery query = TableQuery::where({RowFilter::eq("id", "v-1")});
        // Reads only the column under test, so the page holds nothing but its name and value.
        query.select = {SelectItem{column, {}}};
        const auto page = store.selectJson(QStringLiteral("orders_velora"), query, false);
        QVERIFY(page.ok());
        // Compares the whole page as bytes, for example [{"total":12}]. The row itself has no
        // spaces; those in a jsonb value belong to the value.
        QCOMPARE(page.value().json, "[{\"" + column.toUtf8() + "\":" + rendered + "}]");
        // The row objects other writers receive hold the same value.
        const auto rows = store.select(QStringLiteral("orders_velora"), query);
        QCOMPARE(rows.value().jsonArray(), page.value().json);
    }
};

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(StorageTest)
#include "storage_test.moc"
