// One table of who may do what, run twice: against velora-server's REST and against the hosted
// kit's row-level policies (SET ROLE and the token's claims, as the hosted REST layer runs a
// request). Each role, on each table, reads, inserts, updates and deletes its own rows and
// others'; both must answer alike, in status, error code and what the call changed. A messenger
// that names itself admin in its own user_metadata (PUT /auth/v1/user on velora-server, the same
// profile under the policies) answers as any messenger.

#include "auth/account_store.h"
#include "deploy/kit_database.h"
#include "server/auth_test_http.h"
#include "storage/table_store.h"
#include "support/test_server.h"

#include <QJsonArray>

namespace {

// Shared by every signed-in account: initTestCase creates them with it and then signs in with it
// to get their tokens.
const QString kPassword = QStringLiteral("secret-123");
// Owner of the rows that are not the caller's. It cannot equal a roleId(), whose last group holds
// decimal digits only: the seven roles end in 01 to 07, this one in ff.
const QString kOtherMessenger = QStringLiteral("00000000-0000-4000-8000-0000000000ff");

// A caller, known by its index in kRoles. The same index gives its account id (roleId), its token
// (m_tokens) and its test address, so the three stay in step only while kRoles keeps its order
// during a run.
struct Role {
    const char *name;
    const char *appRole; // app_metadata.role; "" for none
    // False means the request carries the anonymous key and runs as database role anon; true means
    // an account's own token and the role authenticated.
    bool signedIn;
    bool claimsAdminInProfile; // writes user_metadata.role "admin" for itself after signing in
};

// profileRoleGrantsNothing picks entries 4 and 6 by number, so a new role belongs at the end, or
// those numbers have to follow. The names become part of the test rows' tags.
const Role kRoles[] = {
    {"anon", "", false, false},
    {"admin", "admin", true, false},
    {"Despachador", "Despachador", true, false},
    {"Vendedor", "Vendedor", true, false},
    {"Mensajero", "Mensajero", true, false},
    {"sin rol", "", true, false},
    {"Mensajero que se dice admin", "Mensajero", true, true},
};

// How each table is touched: the column an insert marks and an update changes, the owner column
// (if rows belong to an account), whether rows need an id of the writer's choosing, and the
// columns every row must have.
struct TableCase {
    // Used as it stands in REST paths and in SQL text.
    const char *table;
    // Holds "initial", "inserted" or "changed", the marks by which an effect is counted
    // afterwards. It has to be a text column, since those words are written into it.
    const char *column;
    // An empty string means that rows have no owner. The code tests the first character
    // (*table.owner), so this must never be a null pointer.
    const char *owner;
    // Selects the form of the fixture ids: "row-own" and "row-others" when true, the integers 1001
    // and 1002 when false.
    bool textKey;
    // A JSON object as text, laid under every fixture and inserted row before the marked column is
    // added. Most tables need nothing beyond that column, hence the empty object as default.
    const char *required = "{}";
};

// Each entry adds cases for every role: eight when it has an owner column (four operations on own
// and others' rows), four when it has none.
const TableCase kTables[] = {
    {"orders_velora", "status", "", true},
    {"delivery_orders", "status", "messenger_id", true},
    {"customer_queries_velora", "response", "", false},
    {"knowledge_base_velora", "answer", "", true},
    {"messenger_status_history", "status", "messenger_id", false},
    {"notifications", "message", "messenger_id", false},
    {"order_history", "to_status", "", false, R"({"order_id": "row-order", "kind": "status"})"},
};

// Parses afresh on each call, so a caller may add columns to the result without touching another
// row. Text that does not parse to an object would give an empty one.
QJsonObject requiredColumns(const TableCase &table)
{
    return QJsonDocument::fromJson(table.required).object();
}

// Pads the one-based index to twelve decimal digits, so index 0 gives
// 00000000-0000-4000-8000-000000000001. Both databases store the account under this id, which lets
// one owner value serve both sides.
QString roleId(int index)
{
    return QStringLiteral("00000000-0000-4000-8000-%1").arg(index + 1, 12, 10, QLatin1Char('0'));
}

// Returns text for integer keys as well, since it goes into the REST filter and into a comparison
// with id::text; fixtureRows turns it back into a number for the stored row.
QString rowId(const TableCase &table, bool own)
{
    return table.textKey ? (own ? QStringLiteral("row-own") : QStringLiteral("row-others"))
                         : (own ? QStringLiteral("1001") : QStringLiteral("1002")); // clear of new rows' ids
}

// The two rows every case starts from: the caller's own and another messenger's (on a table
// without owners, two rows alike).
QList<QJsonObject> fixtureRows(const TableCase &table, const QString &callerId)
{
    QList<QJsonObject> rows;
    // The caller's row comes first, then the other one. Both are always stored, so an operation on
    // one can be seen to leave the other alone, and a delete is counted against two.
    for (bool own : {true, false}) {
        QJsonObject row = requiredColumns(table);
        row.insert(QLatin1String(table.column), QStringLiteral("initial"));
        // An integer key has to enter the JSON as a number: "1001" becomes 1001 here.
        row.insert(QStringLiteral("id"),
                   table.textKey ? QJsonValue(rowId(table, own)) : QJsonValue(rowId(table, own).toInt()));
        if (*table.owner)
            row.insert(QLatin1String(table.owner), own ? callerId : kOtherMessenger);
        rows << row;
    }
    return rows;
}

// Inserts one row given as JSON; the columns it leaves out take their defaults, as PostgREST
// leaves them out of its insert.
bool insertRow(QSqlQuery &query, const QString &table, const QJsonObject &row)
{
    // The key list names both the target columns and the selected ones, so the two sides line up
    // whatever order keys() returns. A row with id and status gives "id,status" twice.
    const QString columns = row.keys().join(QLatin1Char(','));
    // Table and column names cannot be bound parameters, so they are put into the text; the values
    // travel as one bound JSON document. jsonb_populate_record converts each to its column's type,
    // which spares this helper any knowledge of types.
    query.prepare(
        QStringLiteral(
            "INSERT INTO public.%1 (%2) SELECT %2 FROM jsonb_populate_record(null::public.%1, ?::jsonb)")
            .arg(table, columns));
    query.addBindValue(QString::fromUtf8(QJsonDocument(row).toJson(QJsonDocument::Compact)));
    return query.exec();
}

// The row an insert case sends, on both sides. Only delivery_orders gets an id here; for the other
// tables id is left out, and whatever the table does about that is part of the compared answer.
QJsonObject newRow(const TableCase &table, const QString &ownerId)
{
    QJsonObject row = requiredColumns(table);
    row.insert(QLatin1String(table.column), QStringLiteral("inserted"));
    if (QLatin1String(table.table) == QLatin1String("delivery_orders"))
        row.insert(QStringLiteral("id"), QStringLiteral("row-new"));
    if (*table.owner)
        row.insert(QLatin1String(table.owner), ownerId);
    return row;
}

} // namespace

// Holds both sides for the whole run. Each case empties and refills its table on the side it asks,
// so cases do not depend on their order, only on initTestCase having filled m_tokens and the
// accounts.
class KitRightsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void sameAnswers_data();
    void sameAnswers();
    void profileRoleGrantsNothing();

private:
    // "status code effect": the reply's status, its error code ("-" for none), and what changed:
    // rows read, or 1 when the insert, update or delete took place.
    QString throughRest(int role, const TableCase &table, const QString &op, bool own);
    QString underPolicies(int role, const TableCase &table, const QString &op, bool own);
    QString caseAnswer(int role, const TableCase &table, const QString &op, bool own, bool rest);

    TestServer m_server;
    KitDatabase m_database;
    AuthTestHttp m_http;
    // One entry per kRoles index, the anonymous key included, so that m_tokens.at(role) needs no
    // special case.
    QStringList m_tokens;
};

// Qt Test runs this once before the other slots, and skips them if it fails. It gives every role
// the same id and the same metadata on both sides; a difference here would show up later as a
// false difference in rights.
void KitRightsTest::initTestCase()
{
    QVERIFY(m_server.start());
    QString error;
    // The order is fixed: the database must exist before the hosted surroundings go in, and the
    // migrations are laid over those surroundings.
    QVERIFY2(m_database.create(&error), qPrintable(error));
    QVERIFY2(m_database.applyHostedSurroundings(&error), qPrintable(error));
    QVERIFY2(m_database.applyMigrations(&error), qPrintable(error));

    m_http.setBaseUrl(m_server.baseUrl());
    m_http.setApiKey(m_server.anonKey());
    vserver::AccountStore accounts(*m_server.server().context().db);
    for (int i = 0; i < int(std::size(kRoles)); ++i) {
        const Role &role = kRoles[i];
        // A role without an appRole gets empty metadata, not a role of "", so "sin rol" really has
        // no role key.
        const QJsonObject app = *role.appRole ? QJsonObject{{"role", role.appRole}} : QJsonObject{};
        const QJsonObject profile = *role.appRole ? QJsonObject{{"role", role.appRole}} : QJsonObject{};
        // Done for the anonymous entry too, before the loop skips its sign-in, so its id has a row
        // in auth.users like the others'.
        QSqlQuery insert(m_database.db());
        insert.prepare(QStringLiteral("INSERT INTO auth.users (id, raw_app_meta_data, raw_user_meta_data) "
                                      "VALUES (?::uuid, ?::jsonb, ?::jsonb)"));
        insert.addBindValue(roleId(i));
        insert.addBindValue(QString::fromUtf8(QJsonDocument(app).toJson(QJsonDocument::Compact)));
        insert.addBindValue(QString::fromUtf8(QJsonDocument(profile).toJson(QJsonDocument::Compact)));
        QVERIFY2(insert.exec(), qPrintable(insert.lastError().text()));
        // The key is appended in this entry's place; leaving it out would shift every later role
        // to its neighbour's token.
        if (!role.signedIn) {
            m_tokens << m_server.anonKey();
            continue;
        }
        const QString email = QStringLiteral("role%1@velora.test").arg(i);
        // The account takes the id just written to auth.users, so "own row" means the same owner
        // on both sides.
        QVERIFY(accounts.create({roleId(i), email, {}, kPassword, profile, app}).ok());
        m_tokens << m_http.signIn(email, kPassword).json.value("access_token").toString();
        QVERIFY(!m_tokens.last().isEmpty());
        if (role.claimsAdminInProfile) {
            // The user edits itself with its own token. The two checks after it prove that the
            // claim was stored; without them a refused edit would leave a plain messenger, and the
            // comparison would show nothing.
            const AuthTestReply edited = m_http.send("PUT", "/auth/v1/user", R"({"data":{"role":"admin"}})",
                                                     AuthTestHttp::bearer(m_tokens.last()));
            QCOMPARE(edited.status, 200);
            QCOMPARE(edited.json.value("user_metadata").toObject().value("role").toString(),
                     QStringLiteral("admin"));
            // Writes the same claim into the policies' side, so a policy that looked in auth.users
            // for the role would meet it just as one that reads the token's claims.
            QSqlQuery profileEdit(m_database.db());
            QVERIFY(profileEdit.exec(QStringLiteral("UPDATE auth.users SET raw_user_meta_data = "
                                                    "'{\"role\":\"admin\"}' WHERE id = '%1'")
                                         .arg(roleId(i))));
        }
    }
}

// Fills the table through the store, sends one HTTP request as the role, then reads the table back
// through the store. The request alone is subject to the role's rights, so the effect is what
// really changed and not what the role may see.
QString KitRightsTest::throughRest(int role, const TableCase &table, const QString &op, bool own)
{
    vserver::ServerContext &ctx = m_server.server().context();
    vserver::TableStore tables(ctx);
    const QString name = QLatin1String(table.table);
    // Removes what the previous case left, since the fixture ids are the same in every case.
    ctx.db->exec(QStringLiteral("DELETE FROM %1").arg(name));
    if (!tables.insert(name, fixtureRows(table, roleId(role))).ok())
        return QStringLiteral("fixture failed");

    const QString path = QStringLiteral("/rest/v1/") + name;
    const QString row = QStringLiteral("?id=eq.") + rowId(table, own);
    const AuthTestHttp::Headers auth = AuthTestHttp::bearer(m_tokens.at(role));
    AuthTestReply reply;
    if (op == QLatin1String("read"))
        reply = m_http.send("GET", path + row + QStringLiteral("&select=id"), {}, auth);
    else if (op == QLatin1String("insert"))
        reply = m_http.post(path, newRow(table, own ? roleId(role) : kOtherMessenger), auth);
    else if (op == QLatin1String("update"))
        reply = m_http.send("PATCH", path + row,
                            QStringLiteral(R"({"%1":"changed"})").arg(QLatin1String(table.column)).toUtf8(),
                            auth);
    else
        reply = m_http.send("DELETE", path + row, {}, auth);

    // Below 400 the code is "-", matching what underPolicies writes for a statement that
    // succeeded.
    const QString code = reply.status >= 400 ? reply.json.value("code").toString() : QStringLiteral("-");
    const QList<QJsonObject> stored = tables.select(name, {}).value().objects();
    int effect = 0;
    if (op == QLatin1String("read")) {
        // A refused read answers with an error object, not an array, and array() is then empty, so
        // the effect is 0.
        effect = QJsonDocument::fromJson(reply.raw).array().size();
    } else {
        // Counts marked rows in the whole table, not just the addressed one: an update that
        // ignored its filter would give 2, not 1. For a delete the loop adds nothing.
        for (const QJsonObject &r : stored) {
            const QString value = r.value(QLatin1String(table.column)).toString();
            effect += op == QLatin1String("insert")   ? value == QLatin1String("inserted")
                      : op == QLatin1String("update") ? value == QLatin1String("changed")
                                                      : 0;
        }
        // Two rows were there at the start, so one left means an effect of 1 and a refused delete
        // gives 0.
        if (op == QLatin1String("delete"))
            effect = 2 - int(stored.size());
    }
    // An insert that took place reads "201 - 1". The format has to match underPolicies to the
    // letter, as the two strings are compared whole.
    return QStringLiteral("%1 %2 %3").arg(reply.status).arg(code).arg(effect);
}

// Rebuilds the fixture with the connection's own role, takes on the caller's claims and database
// role for one statement, then steps back to count what changed. The result has the same form as
// throughRest's.
QString KitRightsTest::underPolicies(int role, const TableCase &table, const QString &op, bool own)
{
    QSqlDatabase db = m_database.db();
    const QString name = QLatin1String(table.table);
    QSqlQuery q(db);
    // The delete and the fixture inserts must not run under a caller's role, whose policies would
    // hide or refuse rows.
    q.exec(QStringLiteral("RESET ROLE"));
    q.exec(QStringLiteral("DELETE FROM public.%1").arg(name));
    for (const QJsonObject &row : fixtureRows(table, roleId(role))) {
        QSqlQuery insert(db);
        if (!insertRow(insert, name, row))
            return QStringLiteral("fixture failed: ") + insert.lastError().text();
    }

    // As the hosted REST layer runs a request: the database role of the token, and its claims.
    const Role &who = kRoles[role];
    // These claims are built by hand to stand for the token: the anonymous caller has only a role,
    // a signed-in one also its id and both metadata objects. app_metadata keeps the real role even
    // where user_metadata says admin.
    QJsonObject claims{{"role", who.signedIn ? "authenticated" : "anon"}};
    if (who.signedIn) {
        claims.insert("sub", roleId(role));
        claims.insert("aud", "authenticated");
        claims.insert("app_metadata", *who.appRole ? QJsonObject{{"role", who.appRole}} : QJsonObject{});
        claims.insert("user_metadata", who.claimsAdminInProfile ? QJsonObject{{"role", "admin"}}
                                       : *who.appRole           ? QJsonObject{{"role", who.appRole}}
                                                                : QJsonObject{});
    }
    QSqlQuery setup(db);
    // The third argument, false, makes the setting last for the session. With true it would end
    // with this statement's own transaction, and the operation below would run without claims.
    setup.prepare(QStringLiteral("SELECT set_config('request.jwt.claims', ?, false)"));
    setup.addBindValue(QString::fromUtf8(QJsonDocument(claims).toJson(QJsonDocument::Compact)));
    setup.exec();
    // Comes after the fixture and just before the operation, so that nothing but the operation
    // itself is judged by the caller's rights.
    q.exec(who.signedIn ? QStringLiteral("SET ROLE authenticated") : QStringLiteral("SET ROLE anon"));

    QSqlQuery run(db);
    // Comparing id as text lets one filter serve both text and integer keys.
    const QString rowFilter = QStringLiteral(" WHERE id::text = '%1'").arg(rowId(table, own));
    bool ok = false;
    int effect = 0;
    if (op == QLatin1String("read")) {
        // Rows that a policy hides are simply not counted, so a forbidden row can read as a
        // successful 0; only a missing table privilege makes the statement fail.
        ok = run.exec(QStringLiteral("SELECT count(*) FROM public.%1").arg(name) + rowFilter) && run.next();
        effect = ok ? run.value(0).toInt() : 0;
    } else if (op == QLatin1String("insert")) {
        ok = insertRow(run, name, newRow(table, own ? roleId(role) : kOtherMessenger));
    } else if (op == QLatin1String("update")) {
        // Success alone says little: where a policy hides the row, the update succeeds and touches
        // nothing. That is why the effect is counted separately below.
        ok = run.exec(
            QStringLiteral("UPDATE public.%1 SET %2 = 'changed'").arg(name, QLatin1String(table.column)) +
            rowFilter);
    } else {
        ok = run.exec(QStringLiteral("DELETE FROM public.%1").arg(name) + rowFilter);
    }
    // With PostgreSQL this is the five-character SQLSTATE, which throughRest's reply carries as
    // its "code".
    const QString state = ok ? QString() : run.lastError().nativeErrorCode();
    // The count below must see every row, including those hidden from the caller. A read is left
    // out of it because there the caller's own view is the effect.
    q.exec(QStringLiteral("RESET ROLE"));

    if (op != QLatin1String("read")) {
        QSqlQuery after(db);
        after.exec(op == QLatin1String("delete")
                       ? QStringLiteral("SELECT 2 - count(*) FROM public.%1").arg(name)
                       : QStringLiteral("SELECT count(*) FROM public.%1 WHERE %2 = '%3'")
                             .arg(name, QLatin1String(table.column),
                                  op == QLatin1String("insert") ? QStringLiteral("inserted")
                                                                : QStringLiteral("changed")));
        // A count that fails gives -1, a value throughRest does not produce for these fixtures, so
        // it cannot pass for "nothing changed".
        effect = after.next() ? after.value(0).toInt() : -1;
    }
    // The status PostgREST answers: 42501 is 401 for the anonymous key and 403 for a user.
    int status = op == QLatin1String("read") ? 200 : op == QLatin1String("insert") ? 201 : 204;
    // A refused insert thus reads "401 42501 0" for the anonymous key and "403 42501 0" for a
    // signed-in user; any other SQLSTATE is answered as 400.
    if (!ok)
        status = state == QLatin1String("42501") ? (who.signedIn ? 403 : 401) : 400;
    return QStringLiteral("%1 %2 %3").arg(status).arg(ok ? QStringLiteral("-") : state).arg(effect);
}

QString KitRightsTest::caseAnswer(int role, const TableCase &table, const QString &op, bool own, bool rest)
{
    return rest ? throughRest(role, table, op, own) : underPolicies(role, table, op, own);
}

// Makes 280 rows: for each of seven roles, three tables with an owner give eight cases and four
// without give four. The tables are passed by index, so a row's data stays plain integers, text
// and a flag.
void KitRightsTest::sameAnswers_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<int>("table");
    QTest::addColumn<QString>("op");
    QTest::addColumn<bool>("own");
    for (int r = 0; r < int(std::size(kRoles)); ++r) {
        for (int t = 0; t < int(std::size(kTables)); ++t) {
            for (const char *op : {"read", "insert", "update", "delete"}) {
                for (bool own : {true, false}) {
                    // Without an owner column the two fixture rows are alike, so a second case
                    // would repeat the first.
                    if (!own && !*kTables[t].owner)
                        continue;
                    // The tag reads, for instance, "Vendedor update delivery_orders, another's
                    // row". The values streamed after it have to follow the order of the addColumn
                    // calls.
                    QTest::addRow("%s %s %s%s", kRoles[r].name, op, kTables[t].table,
                                  *kTables[t].owner ? (own ? ", own row" : ", another's row") : "")
                        << r << t << QString::fromLatin1(op) << own;
                }
            }
        }
    }
}

// Takes the REST answer as the expected value and compares the whole string, so a like status with
// another error code or another effect still fails, and the message shows both answers.
void KitRightsTest::sameAnswers()
{
    QFETCH(int, role);
    QFETCH(int, table);
    QFETCH(QString, op);
    QFETCH(bool, own);
    const QString rest = caseAnswer(role, kTables[table], op, own, true);
    QCOMPARE(caseAnswer(role, kTables[table], op, own, false), rest);
}

// Compares the two messengers with each other on each side. sameAnswers would still pass if both
// sides wrongly granted the claim; this one would not.
void KitRightsTest::profileRoleGrantsNothing()
{
    const int messenger = 4, claimsAdmin = 6;
    // Stops the test if kRoles has been reordered so that entry 4 is no longer the plain
    // messenger.
    QCOMPARE(QLatin1String(kRoles[messenger].name), QLatin1String("Mensajero"));
    for (const TableCase &table : kTables) {
        for (const char *op : {"read", "insert", "update", "delete"}) {
            for (bool rest : {true, false}) {
                // The rows addressed are another's, since that is where an admin's wider rights
                // would differ from a messenger's.
                const QString plain = caseAnswer(messenger, table, QLatin1String(op), false, rest);
                QCOMPARE(caseAnswer(claimsAdmin, table, QLatin1String(op), false, rest), plain);
            }
        }
    }
    // Nor does it open the functions.
    m_http.setBaseUrl(m_server.baseUrl());
    // The caller is signed in, so the expected refusal is 403, for lack of rights, and not 401.
    QCOMPARE(
        m_http.send("GET", "/functions/v1/list_users", {}, AuthTestHttp::bearer(m_tokens.at(claimsAdmin)))
            .status,
        403);
}

// Runs the slots under a QCoreApplication, so no display is needed. The .moc include after it is
// required because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(KitRightsTest)
#include "kit_rights_test.moc"
