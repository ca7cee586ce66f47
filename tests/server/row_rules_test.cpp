// Who may do what with the tables, over /rest/v1 and the change feeds, on SQLite and PostgreSQL:
// staff reach every row; a messenger its own notifications and deliveries (of which it may change
// the status) and the availability reports it adds; other accounts and anonymous callers nothing.
// And a token stops working the moment its session, or its account, does.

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

QStringList ids(const QJsonArray &rows)
{
    QStringList out;
    for (const QJsonValue &row : rows)
        out << row.toObject().value(QLatin1String("id")).toVariant().toString();
    out.sort();
    return out;
}

Headers bearer(const QString &token)
{
    return {{"Authorization", token.isEmpty() ? QByteArray() : "Bearer " + token.toLatin1()}};
}

} // namespace

class RowRulesTest : public QObject {
    Q_OBJECT

private:
    TestServer m_server;
    std::unique_ptr<RestTestClient> m_http;
    QHash<QString, testaccounts::SignedIn> m_who; // staff, admin, messenger, other, norole

    TableStore store() { return TableStore(m_server.server().context()); }
    QString id(const QString &who) const { return m_who.value(who).userId; }
    QString token(const QString &who) const { return m_who.value(who).token; }

    RestReply as(const QString &who, const QByteArray &method, const QByteArray &path,
                 const QByteArray &body = {}, Headers headers = {})
    {
        headers += bearer(token(who));
        return m_http->send(method, path, body, headers);
    }

    // Two deliveries and two notifications for each of two messengers, one order, one report.
    void resetRows()
    {
        TableStore tables = store();
        for (const char *table :
             {"delivery_orders", "notifications", "orders_velora", "messenger_status_history"})
            QVERIFY(tables.remove(QLatin1String(table), {}).ok());
        QList<QJsonObject> deliveries;
        QList<QJsonObject> notes;
        for (const QString &who : {QStringLiteral("messenger"), QStringLiteral("other")}) {
            for (int i = 1; i <= 2; ++i) {
                deliveries.append(QJsonObject{{"id", QStringLiteral("%1-d%2").arg(who).arg(i)},
                                              {"messenger_id", id(who)},
                                              {"status", "asignado"},
                                              {"customer_name", "Cliente"}});
                notes.append(QJsonObject{{"messenger_id", id(who)},
                                         {"message", QStringLiteral("%1 %2").arg(who).arg(i)}});
            }
        }
        QVERIFY(tables.insert(QStringLiteral("delivery_orders"), deliveries).ok());
        QVERIFY(tables.insert(QStringLiteral("notifications"), notes).ok());
        QVERIFY(
            tables
                .insert(QStringLiteral("orders_velora"), {QJsonObject{{"id", "o-1"}, {"status", "pending"}}})
                .ok());
        QVERIFY(tables
                    .insert(QStringLiteral("messenger_status_history"),
                            {QJsonObject{{"messenger_id", id("other")}, {"status", "available"}}})
                    .ok());
    }

    QStringList deliveryStatuses()
    {
        QStringList out;
        TableQuery byId;
        byId.order = {OrderKey{QStringLiteral("id")}};
        const auto rows = store().select(QStringLiteral("delivery_orders"), byId);
        for (qsizetype i = 0; i < rows.value().size(); ++i)
            out << rows.value().object(i).value("id").toString() + "=" +
                       rows.value().object(i).value("status").toString();
        return out;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_server.start());
        m_http = std::make_unique<RestTestClient>(m_server.server());
        ServerContext &ctx = m_server.server().context();
        m_who.insert("staff", testaccounts::signIn(ctx, Kind::Staff));
        m_who.insert("admin", testaccounts::signIn(ctx, Kind::Admin));
        m_who.insert("messenger", testaccounts::signIn(ctx, Kind::Messenger));
        m_who.insert("other", testaccounts::signIn(ctx, Kind::Messenger));
        m_who.insert("norole", testaccounts::signIn(ctx, Kind::NoRole));
        m_who.insert("anon", {});
        for (const auto &signedIn : std::as_const(m_who))
            QVERIFY(signedIn.token.isEmpty() || !signedIn.userId.isEmpty());
    }
    void init() { resetRows(); }

    void reads_data()
    {
        QTest::addColumn<QString>("who");
        QTest::addColumn<QByteArray>("table");
        QTest::addColumn<int>("rows");
        QTest::newRow("staff: deliveries") << "staff" << QByteArray("delivery_orders") << 4;
        QTest::newRow("admin: notifications") << "admin" << QByteArray("notifications") << 4;
        QTest::newRow("messenger: its deliveries") << "messenger" << QByteArray("delivery_orders") << 2;
        QTest::newRow("messenger: its notifications") << "messenger" << QByteArray("notifications") << 2;
        QTest::newRow("messenger: no orders") << "messenger" << QByteArray("orders_velora") << 0;
        QTest::newRow("messenger: no reports") << "messenger" << QByteArray("messenger_status_history") << 0;
        QTest::newRow("no role: nothing") << "norole" << QByteArray("delivery_orders") << 0;
        QTest::newRow("anonymous: nothing") << "anon" << QByteArray("notifications") << 0;
    }
    void reads()
    {
        QFETCH(QString, who);
        QFETCH(QByteArray, table);
        QFETCH(int, rows);
        const RestReply reply = as(who, "GET", "/rest/v1/" + table, {}, {{"Prefer", "count=exact"}});
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.rows().size(), rows);
        QCOMPARE(reply.header("Content-Range").split('/').value(1), QByteArray::number(rows));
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
        const QString denied = QStringLiteral("permission denied for table %1");
        QTest::newRow("messenger reassigns its delivery")
            << "messenger" << QByteArray("PATCH") << QByteArray("/rest/v1/delivery_orders?id=eq.messenger-d1")
            << QByteArray(R"({"messenger_id":"someone"})") << 403 << denied.arg("delivery_orders");
        QTest::newRow("messenger edits a delivery's customer")
            << "messenger" << QByteArray("PATCH") << QByteArray("/rest/v1/delivery_orders?id=eq.messenger-d1")
            << QByteArray(R"({"status":"entregado","customer_name":"x"})") << 403
            << denied.arg("delivery_orders");
        QTest::newRow("messenger adds a delivery")
            << "messenger" << QByteArray("POST") << QByteArray("/rest/v1/delivery_orders")
            << QByteArray(R"({"id":"new"})") << 403 << denied.arg("delivery_orders");
        QTest::newRow("messenger deletes a notification")
            << "messenger" << QByteArray("DELETE") << QByteArray("/rest/v1/notifications?id=gt.0")
            << QByteArray() << 403 << denied.arg("notifications");
        QTest::newRow("messenger changes an order")
            << "messenger" << QByteArray("PATCH") << QByteArray("/rest/v1/orders_velora?id=eq.o-1")
            << QByteArray(R"({"status":"delivered"})") << 403 << denied.arg("orders_velora");
        QTest::newRow("messenger reports for another")
            << "messenger" << QByteArray("POST") << QByteArray("/rest/v1/messenger_status_history")
            << QByteArray(R"({"messenger_id":"someone","status":"available"})") << 403
            << "new row violates row-level security policy for table \"messenger_status_history\"";
        QTest::newRow("messenger report by upsert")
            << "messenger" << QByteArray("POST") << QByteArray("/rest/v1/messenger_status_history")
            << QByteArray(R"({"id":1,"messenger_id":"MINE","status":"available"})") << 403
            << denied.arg("messenger_status_history");
        QTest::newRow("no role writes")
            << "norole" << QByteArray("POST") << QByteArray("/rest/v1/notifications")
            << QByteArray(R"({"message":"x"})") << 403 << denied.arg("notifications");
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
        body.replace("MINE", id(who).toLatin1());
        const QStringList before = deliveryStatuses();
        const bool upsert = QByteArray(QTest::currentDataTag()).contains("upsert");
        const RestReply reply = as(who, method, path, body,
                                   upsert ? Headers{{"Prefer", "resolution=merge-duplicates"}} : Headers{});
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.code(), QStringLiteral("42501"));
        QCOMPARE(reply.error().value("message").toString(), message);
        QCOMPARE(deliveryStatuses(), before);
        QCOMPARE(as("staff", "GET", "/rest/v1/notifications").rows().size(), 4);
        QCOMPARE(as("staff", "GET", "/rest/v1/messenger_status_history").rows().size(), 1);
        QCOMPARE(as("staff", "GET", "/rest/v1/orders_velora?status=eq.pending").rows().size(), 1);
    }

    // What a messenger may write: the status of its own deliveries, and reports of its own.
    void messengerWrites()
    {
        const Headers representation{{"Prefer", "return=representation"}};
        const RestReply own =
            as("messenger", "PATCH", "/rest/v1/delivery_orders?status=eq.asignado",
               R"({"status":"en_camino","updated_at":"2024-05-01T10:00:00Z"})", representation);
        QCOMPARE(own.status, 200);
        QCOMPARE(ids(own.rows()), (QStringList{"messenger-d1", "messenger-d2"}));
        // Another's delivery is not there for it: nothing changes, nothing is refused.
        const RestReply theirs = as("messenger", "PATCH", "/rest/v1/delivery_orders?id=eq.other-d1",
                                    R"({"status":"entregado"})", representation);
        QCOMPARE(theirs.status, 200);
        QCOMPARE(theirs.body, QByteArray("[]"));
        QCOMPARE(deliveryStatuses(), (QStringList{"messenger-d1=en_camino", "messenger-d2=en_camino",
                                                  "other-d1=asignado", "other-d2=asignado"}));

        const QByteArray report =
            "{\"messenger_id\":\"" + id("messenger").toLatin1() + "\",\"status\":\"available\"}";
        QCOMPARE(as("messenger", "POST", "/rest/v1/messenger_status_history", report).status, 201);
        QCOMPARE(as("staff", "GET", "/rest/v1/messenger_status_history").rows().size(), 2);
        // Staff still reach everything.
        QCOMPARE(
            as("staff", "PATCH", "/rest/v1/delivery_orders?id=eq.other-d1", R"({"customer_name":"Otro"})")
                .status,
            204);
        QCOMPARE(
            as("admin", "DELETE", "/rest/v1/notifications?messenger_id=eq." + id("other").toLatin1()).status,
            204);
        QCOMPARE(as("staff", "GET", "/rest/v1/notifications").rows().size(), 2);
    }

    // The change feeds follow the same rules: a messenger hears of its own rows only.
    void changeFeedsFollowTheRules()
    {
        RealtimeTestClient messenger;
        RealtimeTestClient staff;
        RealtimeTestClient nobody;
        QVERIFY(messenger.open(m_server) && staff.open(m_server) && nobody.open(m_server));
        const QJsonArray bindings{RealtimeTestClient::binding("*", "delivery_orders"),
                                  RealtimeTestClient::binding("*", "orders_velora")};
        QCOMPARE(messenger.joinSubscribed("realtime:feed", bindings, token("messenger")).size(), 2);
        QCOMPARE(staff.joinSubscribed("realtime:feed", bindings, token("staff")).size(), 2);
        QCOMPARE(nobody.joinSubscribed("realtime:feed", bindings, token("norole")).size(), 2);

        QVERIFY(as("staff", "PATCH", "/rest/v1/delivery_orders?id=in.(messenger-d1,other-d1)",
                   R"({"status":"entregado"})")
                    .status == 204);
        QVERIFY(
            as("staff", "PATCH", "/rest/v1/orders_velora?id=eq.o-1", R"({"status":"processing"})").status ==
            204);

        auto changedIds = [](const QList<QJsonObject> &frames) {
            QStringList out;
            for (const QJsonObject &frame : frames) {
                if (frame.value("event").toString() == QLatin1String("postgres_changes"))
                    out << frame["payload"]["data"]["record"]["id"].toString();
            }
            out.sort();
            return out;
        };
        // On PostgreSQL the events come from the database, a moment later: wait for the staff's.
        QList<QJsonObject> staffFrames;
        QVERIFY(QTest::qWaitFor([&] { return (staffFrames += staff.drain()).size() >= 3; }, 10000));
        QCOMPARE(changedIds(staffFrames), (QStringList{"messenger-d1", "o-1", "other-d1"}));
        QCOMPARE(changedIds(messenger.drain()), QStringList{"messenger-d1"});
        QCOMPARE(changedIds(nobody.drain()), QStringList());
    }

    // Signing out, switching an account off or deleting it ends its tokens at once: on the
    // tables, on the auth and function routes, and on the change feeds already joined.
    void endedAccessEndsEverywhere_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("signed out everywhere") << "logout";
        QTest::newRow("switched off") << "disable";
        QTest::newRow("deleted") << "delete";
    }
    void endedAccessEndsEverywhere()
    {
        QFETCH(QString, how);
        ServerContext &ctx = m_server.server().context();
        const testaccounts::SignedIn victim = testaccounts::signIn(ctx, Kind::Staff);
        const Headers victimAuth = bearer(victim.token);
        QCOMPARE(m_http->get("/rest/v1/orders_velora", victimAuth).rows().size(), 1);
        RealtimeTestClient feed;
        QVERIFY(feed.open(m_server));
        QCOMPARE(feed.joinSubscribed("realtime:public:orders_velora",
                                     {RealtimeTestClient::binding("*", "orders_velora")}, victim.token)
                     .size(),
                 1);

        const QByteArray user = "{\"user_id\":\"" + victim.userId.toLatin1() + "\"";
        if (how == QLatin1String("logout")) {
            QCOMPARE(m_http->send("POST", "/auth/v1/logout", {}, victimAuth).status, 204);
        } else if (how == QLatin1String("disable")) {
            QCOMPARE(as("admin", "POST", "/functions/v1/toggle_user_status", user + R"(,"is_disabled":true})")
                         .status,
                     200);
        } else {
            QCOMPARE(as("admin", "DELETE", "/functions/v1/delete_user", user + "}").status, 200);
        }

        const RestReply rest = m_http->get("/rest/v1/orders_velora", victimAuth);
        QCOMPARE(rest.status, 401);
        QCOMPARE(rest.code(), QStringLiteral("PGRST303"));
        QCOMPARE(m_http->get("/auth/v1/user", victimAuth).status, 403);
        QCOMPARE(
            m_http->send("POST", "/functions/v1/send_notification", R"({"message":"x"})", victimAuth).status,
            401);
        // The joined channel is shut down, and a new join is refused.
        const QJsonObject system = feed.next();
        QCOMPARE(system.value("event").toString(), QStringLiteral("system"));
        QCOMPARE(system["payload"]["status"].toString(), QStringLiteral("error"));
        QCOMPARE(feed.next().value("event").toString(), QStringLiteral("phx_close"));
        feed.join("realtime:again", {RealtimeTestClient::binding("*", "orders_velora")}, victim.token);
        const QJsonObject refused = feed.next();
        QCOMPARE(refused["payload"]["status"].toString(), QStringLiteral("error"));
        // Other accounts go on as before.
        QCOMPARE(as("staff", "GET", "/rest/v1/orders_velora").rows().size(), 1);
    }
};

QTEST_MAIN(RowRulesTest)
#include "row_rules_test.moc"
