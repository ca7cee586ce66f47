// The tables as the database keeps them (SQLite, and PostgreSQL as table_schema_test_postgres):
// the reads the console and the hosted client make are served by an index in the order they ask
// for, a page of a range read by key starts where the last one ended, and a connection keeps the
// statements it prepared.

#include "core/database.h"
#include "storage/filter_sql.h"
#include "storage/table_schema.h"
#include "support/test_server.h"

#include <QDir>
#include <QSqlDriver>
#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>

using namespace vserver;

class TableSchemaTest : public QObject {
    Q_OBJECT

private:
    // A connection of the test's own to the server's database.
    static std::unique_ptr<Database> openDatabase(const TestServer &server)
    {
        QString error;
        auto db = Database::open(QDir(server.dataDir()).filePath(QStringLiteral("velora.sqlite3")),
                                 server.databaseUrl(), &error);
        if (!db)
            qWarning("%s", qPrintable(error));
        return db;
    }

private slots:
    void readsFollowAnIndexInTheirOrder_data()
    {
        QTest::addColumn<QString>("read");
        // As the server asks them: the page's columns, its filters, its order, its limit.
        QTest::newRow("newest orders")
            << "SELECT * FROM orders_velora ORDER BY created_at DESC NULLS LAST LIMIT 50";
        QTest::newRow("newest orders of a status") << "SELECT * FROM orders_velora WHERE status = 'pending' "
                                                      "ORDER BY created_at DESC NULLS LAST LIMIT 50";
        QTest::newRow("newest deliveries")
            << "SELECT * FROM delivery_orders ORDER BY created_at DESC NULLS LAST LIMIT 50";
        QTest::newRow("messengers by last report")
            << "SELECT * FROM messenger_status_history ORDER BY last_seen DESC NULLS LAST LIMIT 50";
        QTest::newRow("knowledge base by priority")
            << "SELECT * FROM knowledge_base_velora ORDER BY priority DESC NULLS LAST";
        QTest::newRow("a page of the dashboard's orders")
            << "SELECT * FROM orders_velora WHERE created_at >= '2024-01-01' AND id > '4' AND id < '8' "
               "ORDER BY id ASC NULLS LAST LIMIT 1000";
    }

    void readsFollowAnIndexInTheirOrder()
    {
        QFETCH(QString, read);
        TestServer server;
        QVERIFY(server.start());
        const auto db = openDatabase(server);
        QVERIFY(db);
        // A table scan costs nothing on tables this small: without it, only an index in the
        // read's order spares the sort.
        if (db->isPostgres())
            QVERIFY(db->exec(QStringLiteral("SET enable_seqscan = off")).ok);
        const SqlResult plan = db->exec(
            (db->isPostgres() ? QStringLiteral("EXPLAIN ") : QStringLiteral("EXPLAIN QUERY PLAN ")) + read);
        QVERIFY2(plan.ok, qPrintable(plan.error));
        QStringList steps;
        for (const QVariantList &row : plan.rows)
            steps << row.constLast().toString();
        const QString text = steps.join(QLatin1Char('\n'));
        QVERIFY2(!text.contains(QLatin1String("Sort")) && !text.contains(QLatin1String("TEMP B-TREE")),
                 qPrintable(text));
    }

    void searchesFindOrdersThroughAnIndex_data()
    {
        QTest::addColumn<QString>("where");
        // As the orders search asks for a name ("José Pérez") and for a card's number.
        QTest::newRow("a name") << "user_name ~* '[jJ][oOóÓ][sS][eEéÉ]\\s+[pP][eEéÉ][rR][eEéÉ][zZ]'";
        QTest::newRow("a number or a name") << "(user_name ~* 'zzyzx' OR id ILIKE '72036dce%')";
    }

    void searchesFindOrdersThroughAnIndex()
    {
        QFETCH(QString, where);
        if (!TestServer::usePostgres())
            QSKIP("SQLite looks at every order with the server's own pattern functions");
        TestServer server;
        QVERIFY(server.start());
        const auto db = openDatabase(server);
        QVERIFY(db);
        QVERIFY(db->exec(QStringLiteral("SET enable_seqscan = off")).ok);
        const SqlResult plan = db->exec(
            QStringLiteral("EXPLAIN SELECT * FROM orders_velora WHERE %1 ORDER BY created_at DESC NULLS LAST")
                .arg(where));
        QVERIFY2(plan.ok, qPrintable(plan.error));
        QStringList steps;
        for (const QVariantList &row : plan.rows)
            steps << row.constLast().toString();
        const QString text = steps.join(QLatin1Char('\n'));
        QVERIFY2(text.contains(QLatin1String("Bitmap Index Scan")) &&
                     !text.contains(QLatin1String("Seq Scan")),
                 qPrintable(text));
    }

    // The dashboard reads a period's orders in key ranges, each page after the last key read:
    // `id=gte.<range start>&id=lt.<range end>&id=gt.<last key>`. However the bounds come, a page
    // near the range's end must not walk the range from its start.
    void aPageOfARangeStartsAfterItsLastKey_data()
    {
        QTest::addColumn<QStringList>("bounds"); // op.value, in the order of the request
        QTest::addColumn<bool>("descending");
        QTest::newRow("range first, ascending") << QStringList{"gte.k0000", "lt.k9999", "gt.k1950"} << false;
        QTest::newRow("last key first, ascending")
            << QStringList{"gt.k1950", "gte.k0000", "lt.k9999"} << false;
        QTest::newRow("equal bounds, inclusive first")
            << QStringList{"gte.k1950", "lt.k9999", "gt.k1950"} << false;
        QTest::newRow("range first, descending") << QStringList{"gt.k0000", "lte.k9999", "lt.k0050"} << true;
    }

    void aPageOfARangeStartsAfterItsLastKey()
    {
        QFETCH(QStringList, bounds);
        QFETCH(bool, descending);
        if (TestServer::usePostgres())
            QSKIP("PostgreSQL keeps the tightest of a column's bounds itself");
        QTemporaryDir dir;
        QString error;
        const auto db = Database::open(dir.filePath(QStringLiteral("velora.sqlite3")), QString(), &error);
        QVERIFY2(db && TableSchema::create(*db, &error), qPrintable(error));
        QVERIFY(db->exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n "
                                        "WHERE i < 1999) INSERT INTO orders_velora (id, created_at) "
                                        "SELECT printf('k%04d', i), '2026-01-01T00:00:00' FROM n"))
                    .ok);

        const TableDef &orders = *TableCatalog::instance().table(QStringLiteral("orders_velora"));
        QList<RowFilter> filters{{QStringLiteral("created_at"),
                                  RowFilter::Op::Gte,
                                  false,
                                  QStringLiteral("2025-01-01T00:00:00Z"),
                                  {}}};
        const QHash<QString, RowFilter::Op> ops{{"gt", RowFilter::Op::Gt},
                                                {"gte", RowFilter::Op::Gte},
                                                {"lt", RowFilter::Op::Lt},
                                                {"lte", RowFilter::Op::Lte}};
        for (const QString &bound : bounds) {
            const QStringList parts = bound.split(QLatin1Char('.'));
            filters.append({QStringLiteral("id"), ops.value(parts[0]), false, parts[1], {}});
        }
        QString sql = QStringLiteral("SELECT id FROM orders_velora");
        QVariantList params;
        const FilterSql builder(Database::Dialect::Sqlite);
        QVERIFY(!builder.where(orders, filters, &sql, &params));
        QVERIFY(!builder.order(orders, {{QStringLiteral("id"), descending, OrderKey::Nulls::Default}}, &sql));
        sql += QStringLiteral(" LIMIT 10");

        sqlite3 *handle = *static_cast<sqlite3 *const *>(db->handle().driver()->handle().data());
        sqlite3_stmt *statement = nullptr;
        QCOMPARE(sqlite3_prepare_v2(handle, sql.toUtf8().constData(), -1, &statement, nullptr), SQLITE_OK);
        std::vector<QByteArray> texts;
        for (const QVariant &param : params)
            texts.push_back(param.toString().toUtf8());
        for (int i = 0; i < int(texts.size()); ++i)
            sqlite3_bind_text(statement, i + 1, texts[i].constData(), int(texts[i].size()), SQLITE_STATIC);
        QStringList ids;
        while (sqlite3_step(statement) == SQLITE_ROW)
            ids << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
        const int steps = sqlite3_stmt_status(statement, SQLITE_STMTSTATUS_VM_STEP, 0);
        sqlite3_finalize(statement);

        QCOMPARE(ids.size(), 10);
        QCOMPARE(ids.first(), descending ? QStringLiteral("k0049") : QStringLiteral("k1951"));
        // Ten rows cost some tens of steps each; walking from the range's start, thousands more.
        QVERIFY2(steps < 500, qPrintable(QStringLiteral("%1 steps: %2").arg(steps).arg(sql)));
    }

    void aConnectionPreparesAStatementOnce()
    {
        TestServer server;
        QVERIFY(server.start());
        const auto db = openDatabase(server);
        QVERIFY(db);
        const QString insert =
            QStringLiteral("INSERT INTO customer_queries_velora (id, query) VALUES (?, ?)");
        QVERIFY(db->exec(insert, {1, QStringLiteral("¿Abren hoy?")}).ok);
        // A refused run leaves the statement ready for the next one.
        const SqlResult taken = db->exec(insert, {1, QStringLiteral("otra")});
        QVERIFY(!taken.ok);
        QVERIFY(!taken.error.isEmpty());
        QVERIFY(db->exec(insert, {2, QStringLiteral("¿Hay domicilio?")}).ok);
        const QString read = QStringLiteral("SELECT query FROM customer_queries_velora WHERE id = ?");
        for (const auto &[id, query] :
             {std::pair{1, "¿Abren hoy?"}, std::pair{2, "¿Hay domicilio?"}, std::pair{3, ""}}) {
            const SqlResult found = db->exec(read, {id});
            QVERIFY(found.ok);
            QCOMPARE(found.rows.isEmpty() ? QString() : found.rows.first().first().toString(),
                     QString::fromUtf8(query));
        }
        if (db->isPostgres()) {
            const SqlResult prepared =
                db->exec(QStringLiteral("SELECT count(*) FROM pg_prepared_statements WHERE statement LIKE "
                                        "'%customer_queries_velora%'"));
            QCOMPARE(prepared.rows.value(0).value(0).toInt(), 2);
        }
    }
};

QTEST_GUILESS_MAIN(TableSchemaTest)
#include "table_schema_test.moc"
