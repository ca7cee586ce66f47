// Who may do what with the tables, over /rest/v1 and the change feeds, on SQLite and PostgreSQL,
// by the role in the account's app_metadata: the admin reaches every row; a dispatcher the orders,
// deliveries and notifications, and reads the messengers' reports; a seller the orders and the
// knowledge base, and reads deliveries and customer queries; a messenger its own notifications and
// deliveries (of which it may change the status) and the availability reports it adds. A role
// written in the profile (user_metadata) alone, other accounts and anonymous callers reach
// nothing. And a token stops working the moment its session, or its account, does.

#include "core/role_rights.h"
#include "realtime_test_client.h"
#include "rest_test_client.h"
#include "storage/table_store.h"
#include "support/test_accounts.h"
#include "support/test_server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace vserver;
using testaccounts::Kind;
using Headers = RestTestClient::Headers;

namespace {

// Ids may arrive as numbers or as text, depending on the table, so each goes through a variant to
// become a string. The sort is by text, which frees callers from the order the rows came in; 10
// sorts before 9, which does no harm when both sides of a comparison are sorted the same way.
QStringList ids(const QJsonArray &rows)
{
    QStringList out;
    for (const QJsonValue &row : rows)
        out << row.toObject().value(QLatin1String("id")).toVariant().toString();
    out.sort();
    return out;
}

// With no token the Authorization header is still sent, only with an empty value; that is how an
// anonymous caller looks in these tests.
Headers bearer(const QString &token)
{
    return {{"Authorization", token.isEmpty() ? QByteArray() : "Bearer " + token.toLatin1()}};
}

} // namespace

// The accounts are made once and shared, while the rows are rebuilt before each test and each data
// row. A test may therefore change rows freely, but must not sign out, disable or delete an
// account held in m_who, because later tests still use its token.
class RowRulesTest : public QObject {
    Q_OBJECT

private:
    // Declared before the client that is built on it, so that it is destroyed after the client.
    TestServer m_server;
    // Null until initTestCase() has started the server.
    std::unique_ptr<RestTestClient> m_http;
    // admin, dispatcher, seller, messenger, other (a messenger), norole, profile (a role in
    // user_metadata alone), anon
    QHash<QString, testaccounts::SignedIn> m_who;

    // Works on the storage itself, with no token and no caller, so tests can set up and inspect
    // rows that the role under test cannot reach.
    TableStore store() { return TableStore(m_server.server().context()); }
    // A name that is not in m_who gives an empty id, and token() an empty token. A misspelt name
    // would thus quietly act as an anonymous caller.
    QString id(const QString &who) const { return m_who.value(who).userId; }
    QString token(const QString &who) const { return m_who.value(who).token; }

    RestReply as(const QString &who, const QByteArray &method, const QByteArray &path,
                 const QByteArray &body = {}, Headers headers = {})
    {
        // The caller's own headers, such as Prefer, come first and the account's bearer token is
        // added after them.
        headers += bearer(token(who));
        return m_http->send(method, path, body, headers);
    }

    // Two deliveries and two notifications for each of two messengers, one order, one report, one
    // knowledge base entry and one customer query.
    void resetRows()
    {
        // A QVERIFY that fails here only leaves this helper, but since init() calls it, Qt Test
        // then skips the test function that would have run on half-made rows.
        TableStore tables = store();
        // An empty query puts no condition on the removal, so each table is emptied. The row
        // counts the tests expect depend on nothing being left over from the test before.
        for (const char *table :
             {"delivery_orders", "notifications", "orders_velora", "messenger_status_history",
              "knowledge_base_velora", "customer_queries_velora"})
            QVERIFY(tables.remove(QLatin1String(table), {}).ok());
        // Collected first and inserted in one call per table, after both loops.
        QList<QJsonObject> deliveries;
        QList<QJsonObject> notes;
        for (const QString &who : {QStringLiteral("messenger"), QStringLiteral("other")}) {
            for (int i = 1; i <= 2; ++i) {
                // The key in m_who is also the prefix of the delivery's id, which gives
                // messenger-d1, messenger-d2, other-d1 and other-d2. The test paths and expected
                // lists spell these ids out.
                deliveries.append(QJsonObject{{"id", QStringLiteral("%1-d%2").arg(who).arg(i)},
                                              {"messenger_id", id(who)},
                                              {"status", "asignado"},
                                              {"customer_name", "Cliente"}});
                // No id is given, so the table assigns one. That is why tests reach notifications
                // by id=gt.0 or by messenger_id, and count them instead of naming them.
                notes.append(QJsonObject{{"messenger_id", id(who)},
                                         {"message", QStringLiteral("%1 %2").arg(who).arg(i)}});
            }
        }
        QVERIFY(tables.insert(QStringLiteral("delivery_orders"), deliveries).ok());
        QVERIFY(tables.insert(QStringLiteral("notifications"), notes).ok());
        // The status matters: refusedWrites() counts the orders that are still pending, so a write
        // that slipped through would turn that count from 1 to 0.
        QVERIFY(
            tables
                .insert(QStringLiteral("orders_velora"), {QJsonObject{{"id", "o-1"}, {"status", "pending"}}})
                .ok());
        // The only report belongs to the other messenger. Once messengerWrites() has added one for
        // "messenger", the admin sees two.
        QVERIFY(tables
                    .insert(QStringLiteral("messenger_status_history"),
                            {QJsonObject{{"messenger_id", id("other")}, {"status", "available"}}})
                    .ok());
        QVERIFY(tables
                    .insert(QStringLiteral("knowledge_base_velora"),
                            {QJsonObject{{"keywords", "horario"}, {"answer", "De 8 a 18"}}})
                    .ok());
        QVERIFY(tables
                    .insert(QStringLiteral("customer_queries_velora"),
                            {QJsonObject{{"customer_phone", "3001"}, {"query", "horario"}}})
                    .ok());
    }

    // An account whose profile claims a role that its app_metadata does not give.
    testaccounts::SignedIn profileRoleOnly(const QString &role)
    {
        // Written through the stores, since the account needs a role in userMetadata and none in
        // app_metadata.
        ServerContext &ctx = m_server.server().context();
        NewAccount input;
        input.phone = QStringLiteral("399-555-0001");
        input.password = QStringLiteral("secret-profile");
        input.userMetadata = QJsonObject{{"role", role}};
        Account created;
        // create() fills in the account, whose new id the session and the token below both need.
        if (!AccountStore(*ctx.db).create(input, &created).ok())
            return {};
        // A token works only as long as its session does, so a stored session is opened for it
        // first; a token signed for no session would be refused for that reason and would prove
        // nothing about roles.
        const auto session = SessionStore(*ctx.db).open(created.id);
        if (!session)
            return {};
        // Filled by position: account id, session id, access token, refresh token.
        return {created.id, session->sessionId, testaccounts::tokenFor(ctx, created.id, session->sessionId),
                session->refreshToken};
    }

    // A snapshot of the deliveries as "id=status", for example "messenger-d1=asignado", read from
    // the storage so that it shows all four rows whoever made the request under test.
    QStringList deliveryStatuses()
    {
        QStringList out;
        TableQuery byId;
        // Sorted by id, so that two snapshots can be compared as lists and an expected list can be
        // written down in a fixed order.
        byId.order = {OrderKey{QStringLiteral("id")}};
        const auto rows = store().select(QStringLiteral("delivery_orders"), byId);
        for (qsizetype i = 0; i < rows.value().size(); ++i)
            out << rows.value().object(i).value("id").toString() + "=" +
                       rows.value().object(i).value("status").toString();
        return out;
    }

private slots:
    // The order matters: the client and the sign-ins both need the context of a server that is
    // already running.
    void initTestCase()
    {
        QVERIFY(m_server.start());
        m_http = std::make_unique<RestTestClient>(m_server.server());
        ServerContext &ctx = m_server.server().context();
        m_who.insert("admin", testaccounts::signIn(ctx, Kind::Admin));
        m_who.insert("dispatcher", testaccounts::signIn(ctx, Kind::Dispatcher));
        m_who.insert("seller", testaccounts::signIn(ctx, Kind::Seller));
        m_who.insert("messenger", testaccounts::signIn(ctx, Kind::Messenger));
        // A second account of the same kind as "messenger". It shows that rows are divided by
        // owner and not just by role.
        m_who.insert("other", testaccounts::signIn(ctx, Kind::Messenger));
        m_who.insert("norole", testaccounts::signIn(ctx, Kind::NoRole));
        // Made after start(), because a start moves a role from the profile to app_metadata, as
        // profileRolesMoveOnStart() shows. Restarting m_server later could give this account a
        // real role and defeat the cases that use it.
        m_who.insert("profile", profileRoleOnly(QStringLiteral("Despachador")));
        // No account at all: the id and the token are both empty.
        m_who.insert("anon", {});
        // An entry that has a token must also have an account id; "anon" passes because it has no
        // token.
        for (const auto &signedIn : std::as_const(m_who))
            QVERIFY(signedIn.token.isEmpty() || !signedIn.userId.isEmpty());
    }
    // Qt Test calls this before every data row too, so the rows of a table-driven test do not see
    // each other's writes.
    void init() { resetRows(); }

    // The expected numbers follow from resetRows(): two messengers with two notifications each
    // make 4 for a caller that sees the whole table and 2 for a messenger that sees its own. A
    // caller without the right to read gets an empty list with status 200, not an error, so 0
    // stands for "not allowed" here.
    void reads_data()
    {
        QTest::addColumn<QString>("who");
        QTest::addColumn<QByteArray>("table");
        QTest::addColumn<int>("rows");
        QTest::newRow("admin: notifications") << "admin" << QByteArray("notifications") << 4;
        QTest::newRow("admin: customer queries") << "admin" << QByteArray("customer_queries_velora") << 1;
        QTest::newRow("dispatcher: notifications") << "dispatcher" << QByteArray("notifications") << 4;
        QTest::newRow("dispatcher: reports") << "dispatcher" << QByteArray("messenger_status_history") << 1;
        QTest::newRow("dispatcher: no knowledge base")
            << "dispatcher" << QByteArray("knowledge_base_velora") << 0;
        QTest::newRow("dispatcher: no customer queries")
            << "dispatcher" << QByteArray("customer_queries_velora") << 0;
        QTest::newRow("seller: deliveries") << "seller" << QByteArray("delivery_orders") << 4;
        QTest::newRow("seller: knowledge base") << "seller" << QByteArray("knowledge_base_velora") << 1;
        QTest::newRow("seller: customer queries") << "seller" << QByteArray("customer_queries_velora") << 1;
        QTest::newRow("seller: no notifications") << "seller" << QByteArray("notifications") << 0;
        QTest::newRow("seller: no reports") << "seller" << QByteArray("messenger_status_history") << 0;
        QTest::newRow("messenger: its deliveries") << "messenger" << QByteArray("delivery_orders") << 2;
        QTest::newRow("messenger: its notifications") << "messenger" << QByteArray("notifications") << 2;
        QTest::newRow("messenger: no orders") << "messenger" << QByteArray("orders_velora") << 0;
        QTest::newRow("messenger: no reports") << "messenger" << QByteArray("messenger_status_history") << 0;
        QTest::newRow("no role: nothing") << "norole" << QByteArray("delivery_orders") << 0;
        // An order is there to be seen, so 0 means that the role in the profile was not taken into
        // account.
        QTest::newRow("role in the profile only: nothing") << "profile" << QByteArray("orders_velora") << 0;
        QTest::newRow("anonymous: nothing") << "anon" << QByteArray("notifications") << 0;
    }
    void reads()
    {
        QFETCH(QString, who);
        QFETCH(QByteArray, table);
        QFETCH(int, rows);
        // Asks for the total number of matching rows, which comes back in Content-Range.
        const RestReply reply = as(who, "GET", "/rest/v1/" + table, {}, {{"Prefer", "count=exact"}});
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.rows().size(), rows);
        QCOMPARE(reply.header("Content-Range").split('/').value(1), QByteArray::number(rows));
        // The count alone would also be right for two rows of the other messenger, so the owner of
        // each row is checked as well.
        for (const QJsonValue &row : reply.rows()) {
            if (who == QLatin1String("messenger"))
                QCOMPARE(row["messenger_id"].toString(), id("messenger"));
        }
    }

    // Writes each caller may not make are refused as PostgreSQL refuses them, and change nothing.
    void refusedWrites_data()
    {
        QTest::addColumn<QString>("who");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        // Two refusals are told apart by their message. This one means that the role lacks the
        // right to the operation or to a column; the row-level security one means that it has the
        // right, but not for this row.
        const QString denied = QStringLiteral("permission denied for table %1");
        // The delivery is the messenger's own and it may update it, but messenger_id is not among
        // the columns it may change.
        QTest::newRow("messenger reassigns its delivery")
            << "messenger" << QByteArray("PATCH") << QByteArray("/rest/v1/delivery_orders?id=eq.messenger-d1")
            << QByteArray(R"({"messenger_id":"someone"})") << 403 << denied.arg("delivery_orders");
        // One allowed column does not carry the other: status alone would be accepted, and
        // together with customer_name the whole update is refused.
        QTest::newRow("messenger edits a delivery's customer")
            << "messenger" << QByteArray("PATCH") << QByteArray("/rest/v1/delivery_orders?id=eq.messenger-d1")
            << QByteArray(R"({"status":"entregado","customer_name":"x"})") << 403
            << denied.arg("delivery_orders");
        QTest::newRow("messenger adds a delivery")
            << "messenger" << QByteArray("POST") << QByteArray("/rest/v1/delivery_orders")
            << QByteArray(R"({"id":"new"})") << 403 << denied.arg("delivery_orders");
        // The filter takes in the messenger's own notifications, so the refusal is about deleting
        // as such and not about whose rows they are.
        QTest::newRow("messenger deletes a notification")
            << "messenger" << QByteArray("DELETE") << QByteArray("/rest/v1/notifications?id=gt.0")
            << QByteArray() << 403 << denied.arg("notifications");
        QTest::newRow("messenger changes an order")
            << "messenger" << QByteArray("PATCH") << QByteArray("/rest/v1/orders_velora?id=eq.o-1")
            << QByteArray(R"({"status":"delivered"})") << 403 << denied.arg("orders_velora");
        // A messenger may add reports, so the table itself is open to it. The row is what fails,
        // since its messenger_id is not the caller's.
        QTest::newRow("messenger reports for another")
            << "messenger" << QByteArray("POST") << QByteArray("/rest/v1/messenger_status_history")
            << QByteArray(R"({"messenger_id":"someone","status":"available"})") << 403
            << "new row violates row-level security policy for table \"messenger_status_history\"";
        // MINE becomes the caller's own id, so ownership is not the obstacle here. Merging
        // duplicates may update an existing row, a right a messenger lacks on this table, hence
        // the table message and not the row one. The word "upsert" in the row's name is what makes
        // refusedWrites() send the Prefer header.
        QTest::newRow("messenger report by upsert")
            << "messenger" << QByteArray("POST") << QByteArray("/rest/v1/messenger_status_history")
            << QByteArray(R"({"id":1,"messenger_id":"MINE","status":"available"})") << 403
            << denied.arg("messenger_status_history");
        QTest::newRow("seller notifies")
            << "seller" << QByteArray("POST") << QByteArray("/rest/v1/notifications")
            << QByteArray(R"({"message":"x"})") << 403 << denied.arg("notifications");
        // Reading the deliveries, which a seller may do, does not include changing them.
        QTest::newRow("seller assigns a delivery")
            << "seller" << QByteArray("PATCH") << QByteArray("/rest/v1/delivery_orders?id=eq.messenger-d1")
            << QByteArray(R"({"status":"entregado"})") << 403 << denied.arg("delivery_orders");
        QTest::newRow("dispatcher edits the knowledge base")
            << "dispatcher" << QByteArray("POST") << QByteArray("/rest/v1/knowledge_base_velora")
            << QByteArray(R"({"keywords":"x","answer":"y"})") << 403 << denied.arg("knowledge_base_velora");
        // A dispatcher reads these reports but adds none. The admin sends the same body in
        // grantedWrites() and is let through.
        QTest::newRow("dispatcher reports for a messenger")
            << "dispatcher" << QByteArray("POST") << QByteArray("/rest/v1/messenger_status_history")
            << QByteArray(R"({"messenger_id":"someone","status":"available"})") << 403
            << denied.arg("messenger_status_history");
        QTest::newRow("role in the profile only")
            << "profile" << QByteArray("PATCH") << QByteArray("/rest/v1/orders_velora?id=eq.o-1")
            << QByteArray(R"({"status":"delivered"})") << 403 << denied.arg("orders_velora");
        QTest::newRow("no role writes")
            << "norole" << QByteArray("POST") << QByteArray("/rest/v1/notifications")
            << QByteArray(R"({"message":"x"})") << 403 << denied.arg("notifications");
        // A caller who has not signed in gets 401, where a signed-in one without the right gets
        // 403. The error code and the message stay the same.
        QTest::newRow("anonymous writes")
            << "anon" << QByteArray("PATCH") << QByteArray("/rest/v1/delivery_orders?id=eq.messenger-d1")
            << QByteArray(R"({"status":"entregado"})") << 401 << denied.arg("delivery_orders");
    }
    void refusedWrites()
    {
        QFETCH(QString, who);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, message);
        // Account ids are known only at run time, so the data row carries a marker. Bodies without
        // it are left as they are.
        body.replace("MINE", id(who).toLatin1());
        // Taken before the request, to be compared with the state after it.
        const QStringList before = deliveryStatuses();
        // Looks at the name of the data row, so renaming that row would turn its request into a
        // plain insert, which a messenger is allowed to make.
        const bool upsert = QByteArray(QTest::currentDataTag()).contains("upsert");
        // This preference makes the POST update a row whose key already exists instead of failing
        // on it.
        const RestReply reply = as(who, method, path, body,
                                   upsert ? Headers{{"Prefer", "resolution=merge-duplicates"}} : Headers{});
        QCOMPARE(reply.status, status);
        // PostgreSQL's code for insufficient privilege, expected on SQLite as well.
        QCOMPARE(reply.code(), QStringLiteral("42501"));
        QCOMPARE(reply.error().value("message").toString(), message);
        QCOMPARE(deliveryStatuses(), before);
        // The admin sees every row, so these counts are the true ones. They repeat what
        // resetRows() put in: 4 notifications, 1 report, 1 pending order and 1 knowledge base
        // entry.
        QCOMPARE(as("admin", "GET", "/rest/v1/notifications").rows().size(), 4);
        QCOMPARE(as("admin", "GET", "/rest/v1/messenger_status_history").rows().size(), 1);
        QCOMPARE(as("admin", "GET", "/rest/v1/orders_velora?status=eq.pending").rows().size(), 1);
        QCOMPARE(as("admin", "GET", "/rest/v1/knowledge_base_velora").rows().size(), 1);
    }

    // What each staff role may write, by its grants; the admin may write every table.
    void grantedWrites_data()
    {
        // An insert answers 201; an update or a delete answers 204, because these requests do not
        // ask for the rows back.
        QTest::addColumn<QString>("who");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("dispatcher notifies")
            << "dispatcher" << QByteArray("POST") << QByteArray("/rest/v1/notifications")
            << QByteArray(R"({"message":"x"})") << 201;
        // The delivery of one messenger picked at will: a dispatcher is not tied to an owner as a
        // messenger is.
        QTest::newRow("dispatcher moves a delivery")
            << "dispatcher" << QByteArray("PATCH") << QByteArray("/rest/v1/delivery_orders?id=eq.other-d1")
            << QByteArray(R"({"status":"en_camino"})") << 204;
        QTest::newRow("dispatcher clears notifications")
            << "dispatcher" << QByteArray("DELETE") << QByteArray("/rest/v1/notifications?id=gt.0")
            << QByteArray() << 204;
        QTest::newRow("seller changes an order")
            << "seller" << QByteArray("PATCH") << QByteArray("/rest/v1/orders_velora?id=eq.o-1")
            << QByteArray(R"({"status":"processing"})") << 204;
        QTest::newRow("seller adds an answer")
            << "seller" << QByteArray("POST") << QByteArray("/rest/v1/knowledge_base_velora")
            << QByteArray(R"({"keywords":"envio","answer":"Gratis"})") << 201;
        // "someone" is the id of no account here, which shows that the owner check does not bind
        // the admin.
        QTest::newRow("admin reports for a messenger")
            << "admin" << QByteArray("POST") << QByteArray("/rest/v1/messenger_status_history")
            << QByteArray(R"({"messenger_id":"someone","status":"available"})") << 201;
    }
    // Only the status is checked. The changes themselves are undone by the next init().
    void grantedWrites()
    {
        QFETCH(QString, who);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        const RestReply reply = as(who, method, path, body);
        QCOMPARE(reply.status, status);
    }

    // Every grant names a table and columns the catalogue has: a misspelt one would silently
    // take a role's right away.
    void grantsNameTheCatalogue()
    {
        for (const TableGrant &grant : RoleRights::tableGrants()) {
            const TableDef *table = TableCatalog::instance().table(grant.table);
            // A failed check leaves the function, so the pointer is not used below when the
            // catalogue lacks the table.
            QVERIFY2(table, qPrintable(grant.table));
            // A grant may go without an owner column; one that is named has to exist.
            // columnIndex() is negative for a column the table does not have.
            QVERIFY(grant.ownerColumn.isEmpty() || table->columnIndex(grant.ownerColumn) >= 0);
            for (const QString &column : grant.updatableColumns)
                QVERIFY2(table->columnIndex(column) >= 0, qPrintable(column));
        }
    }

    // What a messenger may write: the status of its own deliveries, and reports of its own.
    void messengerWrites()
    {
        // With this preference an update answers 200 and the rows it changed, which shows exactly
        // which rows the rules let through.
        const Headers representation{{"Prefer", "return=representation"}};
        // All four deliveries are "asignado" at this point, so the filter matches the other
        // messenger's as well; the rules cut the update down to the caller's two. The body also
        // shows that updated_at may be written along with the status.
        const RestReply own =
            as("messenger", "PATCH", "/rest/v1/delivery_orders?status=eq.asignado",
               R"({"status":"en_camino","updated_at":"2024-05-01T10:00:00Z"})", representation);
        QCOMPARE(own.status, 200);
        QCOMPARE(ids(own.rows()), (QStringList{"messenger-d1", "messenger-d2"}));
        // Another's delivery is not there for it: nothing changes, nothing is refused.
        const RestReply theirs = as("messenger", "PATCH", "/rest/v1/delivery_orders?id=eq.other-d1",
                                    R"({"status":"entregado"})", representation);
        // Compare refusedWrites(): a forbidden column gives 403, while a row out of the caller's
        // reach gives an ordinary empty result.
        QCOMPARE(theirs.status, 200);
        QCOMPARE(theirs.body, QByteArray("[]"));
        // Read from the storage, because the messenger's own replies could not show what happened
        // to the other one's deliveries.
        QCOMPARE(deliveryStatuses(), (QStringList{"messenger-d1=en_camino", "messenger-d2=en_camino",
                                                  "other-d1=asignado", "other-d2=asignado"}));

        const QByteArray report =
            "{\"messenger_id\":\"" + id("messenger").toLatin1() + "\",\"status\":\"available\"}";
        QCOMPARE(as("messenger", "POST", "/rest/v1/messenger_status_history", report).status, 201);
        // The report from resetRows() and the one just added.
        QCOMPARE(as("admin", "GET", "/rest/v1/messenger_status_history").rows().size(), 2);
        // The admin still reaches everything.
        QCOMPARE(
            as("admin", "PATCH", "/rest/v1/delivery_orders?id=eq.other-d1", R"({"customer_name":"Otro"})")
                .status,
            204);
        QCOMPARE(
            as("admin", "DELETE", "/rest/v1/notifications?messenger_id=eq." + id("other").toLatin1()).status,
            204);
        // Four notifications less the other messenger's two.
        QCOMPARE(as("admin", "GET", "/rest/v1/notifications").rows().size(), 2);
    }

    // The change feeds follow the same rules: a messenger hears of its own rows only, a seller of
    // no notification.
    void changeFeedsFollowTheRules()
    {
        // Each caller has a connection of its own, all with the same bindings, so any difference
        // in what they hear comes from the token.
        RealtimeTestClient messenger;
        RealtimeTestClient admin;
        RealtimeTestClient seller;
        RealtimeTestClient nobody;
        QVERIFY(messenger.open(m_server) && admin.open(m_server) && seller.open(m_server) &&
                nobody.open(m_server));
        const QJsonArray bindings{RealtimeTestClient::binding("*", "delivery_orders"),
                                  RealtimeTestClient::binding("*", "orders_velora"),
                                  RealtimeTestClient::binding("*", "notifications")};
        // Everyone may join, even an account without a role, and gets one subscription per
        // binding. The rules act later, on each event. All four join before the first write, since
        // a feed reports only what happens after the join.
        QCOMPARE(messenger.joinSubscribed("realtime:feed", bindings, token("messenger")).size(), 3);
        QCOMPARE(admin.joinSubscribed("realtime:feed", bindings, token("admin")).size(), 3);
        QCOMPARE(seller.joinSubscribed("realtime:feed", bindings, token("seller")).size(), 3);
        QCOMPARE(nobody.joinSubscribed("realtime:feed", bindings, token("norole")).size(), 3);

        // One delivery of each messenger, then one order and one notification: four changes in
        // all, of which each caller should hear a different part.
        QVERIFY(as("admin", "PATCH", "/rest/v1/delivery_orders?id=in.(messenger-d1,other-d1)",
                   R"({"status":"entregado"})")
                    .status == 204);
        QVERIFY(
            as("admin", "PATCH", "/rest/v1/orders_velora?id=eq.o-1", R"({"status":"processing"})").status ==
            204);
        // Addressed to "messenger", so it should reach that account and the admin, but not the
        // seller.
        const QByteArray note = "{\"messenger_id\":\"" + id("messenger").toLatin1() + "\",\"message\":\"n\"}";
        QVERIFY(as("admin", "POST", "/rest/v1/notifications", note).status == 201);

        // "table/id" of each change heard.
        auto changes = [](const QList<QJsonObject> &frames) {
            QStringList out;
            for (const QJsonObject &frame : frames) {
                // Other frames can arrive on the same connection and are not changes to a row.
                if (frame.value("event").toString() != QLatin1String("postgres_changes"))
                    continue;
                const QJsonValue data = frame["payload"]["data"];
                const QString table = data["table"].toString();
                // The id of a new notification is assigned on insert and not known to the test, so
                // it is written as "notifications/new".
                out << table + "/" +
                           (table == QLatin1String("notifications") ? QStringLiteral("new")
                                                                    : data["record"]["id"].toString());
            }
            // Sorted, so the order in which the changes arrive is not part of the check.
            out.sort();
            return out;
        };
        // On PostgreSQL the events come from the database, a moment later: wait for the admin's.
        QList<QJsonObject> adminFrames;
        // Frames can come in several batches, so each drain is added to those before it until
        // there are four. The admin's feed is the one to wait on because it alone hears all four
        // changes.
        QVERIFY(QTest::qWaitFor([&] { return (adminFrames += admin.drain()).size() >= 4; }, 10000));
        QCOMPARE(changes(adminFrames),
                 (QStringList{"delivery_orders/messenger-d1", "delivery_orders/other-d1", "notifications/new",
                              "orders_velora/o-1"}));
        QCOMPARE(changes(messenger.drain()),
                 (QStringList{"delivery_orders/messenger-d1", "notifications/new"}));
        QCOMPARE(changes(seller.drain()), (QStringList{"delivery_orders/messenger-d1",
                                                       "delivery_orders/other-d1", "orders_velora/o-1"}));
        // The subscription was accepted, yet nothing came through it.
        QCOMPARE(changes(nobody.drain()), QStringList());
    }

    // Signing out, switching an account off, deleting it or giving it a new password ends its
    // tokens at once: on the tables, on the auth and function routes, on the change feeds already
    // joined, and its refresh token mints no new one.
    void endedAccessEndsEverywhere_data()
    {
        // The value picks the branch in endedAccessEndsEverywhere(), where anything but logout,
        // disable and password ends in deletion.
        QTest::addColumn<QString>("how");
        QTest::newRow("signed out everywhere") << "logout";
        QTest::newRow("switched off") << "disable";
        QTest::newRow("deleted") << "delete";
        QTest::newRow("password changed") << "password";
    }
    void endedAccessEndsEverywhere()
    {
        QFETCH(QString, how);
        ServerContext &ctx = m_server.server().context();
        // A new account for each data row, since its access is gone for good afterwards and the
        // shared accounts must stay usable.
        const testaccounts::SignedIn victim = testaccounts::signIn(ctx, Kind::Seller);
        const Headers victimAuth = bearer(victim.token);
        // Shows that the token works beforehand, so that the 401 further down can only come from
        // what is done in between.
        QCOMPARE(m_http->get("/rest/v1/orders_velora", victimAuth).rows().size(), 1);
        RealtimeTestClient feed;
        QVERIFY(feed.open(m_server));
        QCOMPARE(feed.joinSubscribed("realtime:public:orders_velora",
                                     {RealtimeTestClient::binding("*", "orders_velora")}, victim.token)
                     .size(),
                 1);

        // Left without its closing brace on purpose: each branch adds its own fields and closes
        // it, as in {"user_id":"...","is_disabled":true}. The deletion adds only the brace.
        const QByteArray user = "{\"user_id\":\"" + victim.userId.toLatin1() + "\"";
        // The one case in which the account acts for itself, with its own token; in the others the
        // admin acts on it.
        if (how == QLatin1String("logout")) {
            QCOMPARE(m_http->send("POST", "/auth/v1/logout", {}, victimAuth).status, 204);
        } else if (how == QLatin1String("disable")) {
            QCOMPARE(as("admin", "POST", "/functions/v1/toggle_user_status", user + R"(,"is_disabled":true})")
                         .status,
                     200);
        } else if (how == QLatin1String("password")) {
            QCOMPARE(as("admin", "POST", "/functions/v1/update_user_password",
                        user + R"(,"password":"otra-clave"})")
                         .status,
                     200);
        } else {
            QCOMPARE(as("admin", "DELETE", "/functions/v1/delete_user", user + "}").status, 200);
        }

        const RestReply rest = m_http->get("/rest/v1/orders_velora", victimAuth);
        // The same dead token is answered differently by each part of the API: 401 with a PGRST
        // code on the tables, 403 on the auth route and 401 on the functions.
        QCOMPARE(rest.status, 401);
        QCOMPARE(rest.code(), QStringLiteral("PGRST303"));
        QCOMPARE(m_http->get("/auth/v1/user", victimAuth).status, 403);
        QCOMPARE(
            m_http->send("POST", "/functions/v1/send_notification", R"({"message":"x"})", victimAuth).status,
            401);
        // The joined channel is shut down, and a new join is refused.
        const QJsonObject system = feed.next();
        // The frames are read in the order they arrive: first the message that tells why, then the
        // close of the channel.
        QCOMPARE(system.value("event").toString(), QStringLiteral("system"));
        QCOMPARE(system["payload"]["status"].toString(), QStringLiteral("error"));
        QCOMPARE(feed.next().value("event").toString(), QStringLiteral("phx_close"));
        // A new topic on the connection that is still open, so it is the token that is refused and
        // not a second join to the same channel.
        feed.join("realtime:again", {RealtimeTestClient::binding("*", "orders_velora")}, victim.token);
        const QJsonObject refused = feed.next();
        QCOMPARE(refused["payload"]["status"].toString(), QStringLiteral("error"));
        // Sent with an empty bearer, so the refresh token is the only credential in the request.
        const RestReply refresh =
            m_http->send("POST", "/auth/v1/token?grant_type=refresh_token",
                         "{\"refresh_token\":\"" + victim.refreshToken.toLatin1() + "\"}", bearer({}));
        QCOMPARE(refresh.status, 400);
        // Other accounts go on as before.
        QCOMPARE(as("admin", "GET", "/rest/v1/orders_velora").rows().size(), 1);
    }

    // Accounts stored before roles lived in app_metadata get theirs from the profile once, when the
    // server starts: the roles the console offers only, never "admin".
    void profileRolesMoveOnStart()
    {
        // A server of its own, because the restart would also move the role of the "profile"
        // account on the shared one.
        TestServer server;
        QVERIFY(server.start());
        // Writes straight to the store, as for an old account whose role is only in the profile.
        // QVERIFY returns no value and so cannot be used in a lambda that returns an id; the ids
        // are checked after both calls.
        const auto make = [&](const QString &phone, const QString &role) {
            NewAccount input;
            input.phone = phone;
            input.password = QStringLiteral("secret-old");
            input.userMetadata = QJsonObject{{"role", role}, {"name", "Antes"}};
            Account created;
            AccountStore(*server.server().context().db).create(input, &created);
            return created.id;
        };
        const QString seller = make("399-600-0001", "Vendedor");
        const QString claimsAdmin = make("399-600-0002", "admin");
        QVERIFY(!seller.isEmpty() && !claimsAdmin.isEmpty());
        // The accounts were made after the first start, so this second one is what moves their
        // roles.
        QVERIFY(server.restart());
        // Built from the context as it is after the restart.
        AccountStore accounts(*server.server().context().db);
        QCOMPARE(accounts.findById(seller)->role(), QStringLiteral("Vendedor"));
        // Moving the role leaves the rest of the profile in place.
        QCOMPARE(accounts.findById(seller)->userMetadata.value("name").toString(), QStringLiteral("Antes"));
        // The claim is dropped altogether: the account ends up with no role, not with a lesser
        // one.
        QCOMPARE(accounts.findById(claimsAdmin)->role(), QString());
        QVERIFY(!accounts.findById(claimsAdmin)->isAdmin());
    }
};

// The class with Q_OBJECT is defined in a source file, so its moc output has to be included at the
// end, after the class.
QTEST_MAIN(RowRulesTest)
#include "row_rules_test.moc"
