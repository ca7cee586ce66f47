// The hosted kit's migrations on a stand-in of a hosted project's database: they apply from
// empty and again over themselves, and the tables they make are velora-server's own, column for
// column, with the same keys, defaults and indexes, behind row-level security whose table of
// rights is velora-server's role table, row for row, with the followed tables in the change-feed
// publication.

#include "core/role_rights.h"
#include "deploy/kit_database.h"
#include "storage/table_catalog.h"
#include "storage/table_schema.h"

#include <QSet>
#include <QTest>

namespace {

// Every fact of one schema's tables that a client or a read's plan depends on, one line each.
QStringList schemaFacts(const QSqlDatabase &db, const QString &schema)
{
    // The names come from the catalogue and not from the schema under test, so a table missing
    // there loses its lines and shows up in the comparison.
    QStringList tables;
    for (const vserver::TableDef &table : vserver::TableCatalog::instance().tables())
        tables << QStringLiteral("'%1'").arg(table.name);
    const QString in = tables.join(QLatin1Char(','));
    // Three kinds of fact: columns, keys and indexes. Nullable parts go through coalesce because
    // joining a null with || would make the whole line null. Constraint names are left out of the
    // key lines, but grouping by them keeps two keys of one type apart. Index definitions lose
    // their schema prefix, or no index could match between two schemas. CHECK constraints have no
    // row in key_column_usage, so the join drops them.
    const QString queries[] = {
        QStringLiteral("SELECT 'column ' || table_name || '.' || column_name || ' ' || data_type || "
                       "' nullable=' || is_nullable || ' default=' || coalesce(column_default, '-') || "
                       "' identity=' || coalesce(identity_generation, '-') "
                       "FROM information_schema.columns WHERE table_schema = :schema AND table_name IN (%1)"),
        QStringLiteral(
            "SELECT 'key ' || tc.table_name || ' ' || tc.constraint_type || ' ' || "
            "string_agg(k.column_name, ',' ORDER BY k.ordinal_position) "
            "FROM information_schema.table_constraints tc JOIN information_schema.key_column_usage k "
            "ON k.constraint_name = tc.constraint_name AND k.table_schema = tc.table_schema "
            "WHERE tc.table_schema = :schema AND tc.table_name IN (%1) "
            "GROUP BY tc.table_name, tc.constraint_type, tc.constraint_name"),
        QStringLiteral("SELECT 'index ' || replace(indexdef, :schema || '.', '') FROM pg_indexes "
                       "WHERE schemaname = :schema AND tablename IN (%1)"),
    };
    QStringList facts;
    for (const QString &sql : queries) {
        QSqlQuery query(db);
        // The table list is put into the text before prepare, since an IN list of varying length
        // cannot be one bound value; the schema is bound by name, once even where the query uses
        // it twice.
        query.prepare(sql.arg(in));
        query.bindValue(QStringLiteral(":schema"), schema);
        // The error becomes a line among the facts, so the other queries still run and the reason
        // is visible in a failed comparison.
        if (!query.exec()) {
            facts << QStringLiteral("query failed: ") + query.lastError().text();
            continue;
        }
        while (query.next())
            facts << query.value(0).toString();
    }
    // The queries set no order of rows, so without sorting equal schemas could compare as
    // different.
    facts.sort();
    return facts;
}

// Gives the first column of each row as text, sorted, so an expected list has to be in sorted
// order too. A query that fails returns its error as the single entry, which no expected list
// contains.
QStringList column(QSqlDatabase db, const QString &sql)
{
    QSqlQuery query(db);
    QStringList values;
    if (!query.exec(sql))
        return {QStringLiteral("query failed: ") + query.lastError().text()};
    while (query.next())
        values << query.value(0).toString();
    values.sort();
    return values;
}

} // namespace

// The slots share one database and run in the order declared. The first creates and migrates it,
// and the others only read or add to it, so none of them can stand before the first or run alone.
class KitSchemaTest : public QObject {
    Q_OBJECT

private slots:
    void migrationsApplyFromEmptyAndAgain();
    void tablesAreVeloraServersOwn();
    void everyTableIsGuardedAndTheFollowedOnesPublished();
    void rightsAreVeloraServersRoleTable();

private:
    KitDatabase m_database;
};

// Compares the facts after the first run with those after the second. A statement that fails on
// existing objects is caught by the second applyMigrations, one that quietly alters a table by the
// comparison.
void KitSchemaTest::migrationsApplyFromEmptyAndAgain()
{
    QString error;
    QVERIFY2(m_database.create(&error), qPrintable(error));
    QVERIFY2(m_database.applyHostedSurroundings(&error), qPrintable(error));
    // With no migrations found, both runs would succeed with nothing done and prove nothing.
    QVERIFY(!KitDatabase::migrations().isEmpty());
    QVERIFY2(m_database.applyMigrations(&error), qPrintable(error));
    const QStringList first = schemaFacts(m_database.db(), QStringLiteral("public"));
    // A second push, or one that stopped half-way and runs again, changes nothing.
    QVERIFY2(m_database.applyMigrations(&error), qPrintable(error));
    QCOMPARE(schemaFacts(m_database.db(), QStringLiteral("public")), first);
}

// Builds velora-server's tables in a schema of their own in the same database, so PostgreSQL
// itself describes both sets in the same words and no type or default has to be translated.
void KitSchemaTest::tablesAreVeloraServersOwn()
{
    QSqlQuery query(m_database.db());
    QVERIFY(query.exec(QStringLiteral("CREATE SCHEMA velora_server")));
    // Statements that name no schema create their tables in the first schema of this path, beside
    // the migrated ones in public and not on top of them.
    QVERIFY(query.exec(QStringLiteral("SET search_path TO velora_server")));
    for (const QString &statement : vserver::TableSchema::statements(vserver::Database::Dialect::Postgres))
        QVERIFY2(query.exec(statement), qPrintable(query.lastError().text()));
    // The setting belongs to the session, and the later slots use the same connection, so it is
    // put back here.
    QVERIFY(query.exec(QStringLiteral("SET search_path TO public")));

    const QStringList server = schemaFacts(m_database.db(), QStringLiteral("velora_server"));
    // Guards against two empty or nearly empty lists that would compare equal: ten tables, for
    // example, would have to yield more than 30 facts.
    QVERIFY(server.size() > vserver::TableCatalog::instance().tables().size() * 3);
    QCOMPARE(schemaFacts(m_database.db(), QStringLiteral("public")), server);
}

void KitSchemaTest::everyTableIsGuardedAndTheFollowedOnesPublished()
{
    QStringList tables;
    for (const vserver::TableDef &table : vserver::TableCatalog::instance().tables())
        tables << table.name;
    // Sorted as column() sorts its values, so the lists can be compared directly.
    tables.sort();
    // Equality works both ways: a catalogue table without row-level security is missing from the
    // result, and a guarded table unknown to the catalogue is one too many.
    QCOMPARE(
        column(m_database.db(), QStringLiteral("SELECT relname FROM pg_class WHERE relrowsecurity AND "
                                               "relnamespace = 'public'::regnamespace AND relkind = 'r'")),
        tables);
    // Nothing but reading is left to the anonymous key, and nobody may empty a table at once.
    QCOMPARE(
        column(m_database.db(), QStringLiteral("SELECT DISTINCT privilege_type FROM "
                                               "information_schema.role_table_grants WHERE grantee = 'anon' "
                                               "AND table_schema = 'public'")),
        QStringList{QStringLiteral("SELECT")});
    // DISTINCT gathers the privileges over all tables, so a TRUNCATE, REFERENCES or TRIGGER left
    // on a single one adds an entry and fails the comparison.
    QCOMPARE(column(m_database.db(), QStringLiteral("SELECT DISTINCT privilege_type FROM "
                                                    "information_schema.role_table_grants WHERE grantee = "
                                                    "'authenticated' AND table_schema = 'public'")),
             (QStringList{QStringLiteral("DELETE"), QStringLiteral("INSERT"), QStringLiteral("SELECT"),
                          QStringLiteral("UPDATE")}));
    // An exact list: publishing a further table would send its changes to followers, and dropping
    // one would silence them, so either fails here. The names stand in sorted order, as column()
    // returns them.
    QCOMPARE(
        column(m_database.db(), QStringLiteral("SELECT tablename FROM pg_publication_tables WHERE pubname = "
                                               "'supabase_realtime' AND schemaname = 'public'")),
        (QStringList{QStringLiteral("delivery_orders"), QStringLiteral("order_history"),
                     QStringLiteral("orders_velora")}));
}

// Writes each grant as one line of text on both sides, the server's from code and the kit's from
// velora.role_rights, so a missing, extra or differing row shows as a line in the comparison.
void KitSchemaTest::rightsAreVeloraServersRoleTable()
{
    QStringList server;
    for (const vserver::TableGrant &grant : vserver::RoleRights::tableGrants()) {
        // The flags print as 1 or 0, which is why the query casts its booleans to int. An absent
        // owner or column list prints as "-" on both sides.
        server << QStringLiteral("%1 %2 read=%3 insert=%4 update=%5 delete=%6 owner=%7 updatable=%8")
                      .arg(grant.role, grant.table)
                      .arg(grant.allows(vserver::Read))
                      .arg(grant.allows(vserver::Insert))
                      .arg(grant.allows(vserver::Update))
                      .arg(grant.allows(vserver::Delete))
                      .arg(grant.ownerColumn.isEmpty() ? QStringLiteral("-") : grant.ownerColumn,
                           grant.updatableColumns.isEmpty() ? QStringLiteral("-")
                                                            : grant.updatableColumns.join(QLatin1Char(',')));
    }
    server.sort();
    // array_to_string gives null for a null array, which coalesce turns into "-"; an empty array
    // would give an empty text and not match. The order of updatable columns counts too, since
    // they are joined and not sorted.
    QCOMPARE(column(m_database.db(),
                    QStringLiteral(
                        "SELECT format('%s %s read=%s insert=%s update=%s delete=%s owner=%s updatable=%s', "
                        "role, table_name, may_read::int, may_insert::int, may_update::int, "
                        "may_delete::int, coalesce(owner_column, '-'), "
                        "coalesce(array_to_string(updatable_columns, ','), '-')) FROM velora.role_rights")),
             server);
}

// A QCoreApplication is enough here, as nothing is drawn; the .moc include below serves the
// Q_OBJECT class declared in this file.
QTEST_GUILESS_MAIN(KitSchemaTest)
#include "kit_schema_test.moc"
