// The order history on SQLite and PostgreSQL: every change of an order's status, of its
// delivery's status or messenger, and every offer leaves one line with the account that made it
// and its name, whoever makes it (REST, the admin functions, the server itself), in the write's
// own transaction: a refused or rolled-back change leaves none. Staff read the lines; nobody
// writes them directly.

#include "auth/account_store.h"
#include "rest_test_client.h"
#include "storage/table_store.h"
#include "support/test_accounts.h"
#include "support/test_server.h"

#include <QJsonArray>
#include <QTest>

using namespace vserver;
using testaccounts::Kind;

namespace {

// Drives a running test server as several signed-in accounts and compares the history lines that
// each request adds, reduced to short texts. Requests go over HTTP with the token of the chosen
// account, while the lines are read straight from the table store, so what an account may see does
// not affect the comparison. The accounts are set up once and shared by all cases. Each case works
// on an order id of its own, which keeps its lines apart from those of the others.
const char *const kOrder = "o-1";

// A null and an absent value both become "-", while an empty string stays empty and so still shows
// as a difference.
QString orNone(const QJsonValue &value)
{
    return value.isNull() || value.isUndefined() ? QStringLiteral("-") : value.toVariant().toString();
}

// "kind from to messenger-name actor-name", "-" for none.
QString lineText(const QJsonObject &line)
{
    // The order of the parts is what the expected texts rely on: a move from pending to processing
    // by Laura Méndez reads "status|pending|processing|-|Laura Méndez".
    return QStringList{line.value("kind").toString(), orNone(line.value("from_status")),
                       orNone(line.value("to_status")), orNone(line.value("messenger_name")),
                       orNone(line.value("actor_name"))}
        .join(QLatin1Char('|'));
}

} // namespace

class OrderHistoryTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void everyChangeLeavesOneLine();
    void staffReadTheLinesAndNobodyWritesThem_data();
    void staffReadTheLinesAndNobodyWritesThem();
    void aRolledBackChangeLeavesNoLine();
    void aLineNamesTheAccountAsItWasMadeNotAsItCallsItself();
    void theServerItselfIsNobody();

private:
    QString signIn(Kind kind, const QString &name, const QString &key);
    RestReply as(const QString &who, const QByteArray &method, const QByteArray &path,
                 const QJsonObject &body = {});
    // Every line, oldest first.
    QStringList lines(const QString &orderId = QLatin1String(kOrder));

    // Declared before the client, so it is destroyed after it: the client never outlives the
    // server it was built on.
    TestServer m_server;
    std::unique_ptr<RestTestClient> m_http;
    // Keyed by the short names the cases use, such as "carlos"; each entry gives the user id and
    // the token sent by as().
    QHash<QString, testaccounts::SignedIn> m_who;
};

// The token kept in m_who was obtained before the name is stored, so a name expected in a line has
// to come from the stored account and not from the token's claims.
QString OrderHistoryTest::signIn(Kind kind, const QString &name, const QString &key)
{
    ServerContext &ctx = m_server.server().context();
    const testaccounts::SignedIn who = testaccounts::signIn(ctx, kind);
    const auto account = AccountStore(*ctx.db).findById(who.userId);
    // Named as create_user names an account: in app_metadata, with a copy in its profile.
    QJsonObject profile = account->userMetadata;
    // Both objects start from what the account already holds, so the name is added beside the
    // existing entries instead of standing alone.
    QJsonObject rights = account->appMetadata;
    if (!name.isEmpty()) {
        profile.insert("name", name);
        rights.insert("name", name);
    }
    AccountStore(*ctx.db).updateMetadata(who.userId, profile, rights);
    m_who.insert(key, who);
    return who.userId;
}

void OrderHistoryTest::initTestCase()
{
    QVERIFY(m_server.start());
    m_http = std::make_unique<RestTestClient>(m_server.server());
    signIn(Kind::Admin, "Ana Admin", "admin");
    signIn(Kind::Dispatcher, "Laura Méndez", "dispatcher");
    signIn(Kind::Seller, "Pedro Ventas", "seller");
    signIn(Kind::Messenger, "Carlos Gómez", "carlos");
    signIn(Kind::Messenger, "Marta Ruiz", "marta");
}

RestReply OrderHistoryTest::as(const QString &who, const QByteArray &method, const QByteArray &path,
                               const QJsonObject &body)
{
    // An empty object sends no body at all, which is what the GET and DELETE calls need; a literal
    // {} therefore cannot be sent through this helper.
    return m_http->send(method, path, body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson(),
                        {{"Authorization", "Bearer " + m_who.value(who).token.toLatin1()}});
}

QStringList OrderHistoryTest::lines(const QString &orderId)
{
    TableQuery query = TableQuery::where({RowFilter::eq(QStringLiteral("order_id"), orderId)});
    // Ascending ids put new lines at the end; everyChangeLeavesOneLine cuts off the old ones by
    // count, and another case takes the last, so both depend on this order.
    query.order = {OrderKey{QStringLiteral("id")}};
    QStringList out;
    const auto rows = TableStore(m_server.server().context()).select(QStringLiteral("order_history"), query);
    for (const QJsonObject &row : rows.value().objects())
        out << lineText(row);
    return out;
}

// One order goes through its life in a fixed sequence. Each step starts from the state the earlier
// ones left, so steps cannot be reordered or dropped on their own: the final line reads processing
// to cancelled only because the dispatcher's step set processing before.
void OrderHistoryTest::everyChangeLeavesOneLine()
{
    const QString carlos = m_who.value("carlos").userId;
    const QString marta = m_who.value("marta").userId;
    const QByteArray order = "/rest/v1/orders_velora?id=eq.o-1";
    const QByteArray delivery = "/rest/v1/delivery_orders?id=eq.o-1";
    const QByteArray assign = "/functions/v1/assign_order_to_messenger";
    struct Step {
        const char *what;
        QString who;
        QByteArray method, path;
        QJsonObject body;
        int status;
        // The exact lines the step must add, in order; an empty list demands that it adds none.
        QStringList newLines;
    };
    // The status alone does not tell whether a line is due. Carlos gets 204 for a delivery that
    // has passed to Marta, because his PATCH reaches no row, and the repeated processing status
    // gets 204 although it does write notes; neither adds a line.
    const Step steps[] = {
        {"a seller takes an order",
         "seller",
         "POST",
         "/rest/v1/orders_velora",
         {{"id", kOrder}, {"status", "pending"}, {"total", 12}},
         201,
         {"status|-|pending|-|Pedro Ventas"}},
        {"the same order again is refused",
         "seller",
         "POST",
         "/rest/v1/orders_velora",
         {{"id", kOrder}, {"status", "pending"}},
         409,
         {}},
        {"a dispatcher moves it on",
         "dispatcher",
         "PATCH",
         order,
         {{"status", "processing"}},
         204,
         {"status|pending|processing|-|Laura Méndez"}},
        {"the same status again changes nothing",
         "dispatcher",
         "PATCH",
         order,
         {{"status", "processing"}, {"notes", "llamar antes"}},
         204,
         {}},
        {"a messenger may not change an order", "carlos", "PATCH", order, {{"status", "cancelled"}}, 403, {}},
        {"the admin assigns it to Carlos",
         "admin",
         "POST",
         assign,
         {{"id", kOrder}, {"messenger_id", carlos}},
         200,
         {"assignment|-|-|Carlos Gómez|Ana Admin"}},
        {"and then to Marta",
         "admin",
         "POST",
         assign,
         {{"id", kOrder}, {"messenger_id", marta}},
         200,
         {"assignment|-|-|Marta Ruiz|Ana Admin"}},
        {"Carlos no longer reaches the delivery",
         "carlos",
         "PATCH",
         delivery,
         {{"status", "en_camino"}},
         204,
         {}},
        {"Marta sets off",
         "marta",
         "PATCH",
         delivery,
         {{"status", "en_camino"}},
         204,
         {"delivery|asignado|en_camino|-|Marta Ruiz"}},
        {"a dispatcher offers it to every messenger",
         "dispatcher",
         "POST",
         assign,
         {{"id", kOrder}, {"messenger_id", QJsonValue::Null}},
         200,
         {"offer|-|-|-|Laura Méndez"}},
        {"an order offered to one messenger names it",
         "dispatcher",
         "POST",
         "/functions/v1/send_notification",
         {{"messenger_id", carlos},
          {"message", "¿Lo llevas?"},
          {"order_id", kOrder},
          {"type", "order_assigned"},
          {"priority", 2}},
         200,
         {"offer|-|-|Carlos Gómez|Laura Méndez"}},
        {"a notice that offers nothing leaves no line",
         "dispatcher",
         "POST",
         "/functions/v1/send_notification",
         {{"messenger_id", carlos},
          {"message", "Pasa por la tienda"},
          {"order_id", kOrder},
          {"type", "info"},
          {"priority", 1}},
         200,
         {}},
        {"the admin cancels it",
         "admin",
         "PATCH",
         order,
         {{"status", "cancelled"}},
         204,
         {"status|processing|cancelled|-|Ana Admin"}},
    };
    // A failed check leaves the function, so later steps do not run on a state they do not expect.
    // The message carries the step's text, since all steps share one test function.
    for (const Step &step : steps) {
        const QStringList before = lines();
        const RestReply reply = as(step.who, step.method, step.path, step.body);
        QVERIFY2(reply.status == step.status,
                 qPrintable(QStringLiteral("%1: %2 %3").arg(step.what).arg(reply.status).arg(reply.body)));
        // Only what came after the earlier lines is compared: with one line before the
        // dispatcher's move and two after it, mid(1) leaves the new one.
        const QStringList added = lines().mid(before.size());
        QVERIFY2(added == step.newLines,
                 qPrintable(QStringLiteral("%1: %2").arg(step.what, added.join(", "))));
    }
}

void OrderHistoryTest::staffReadTheLinesAndNobodyWritesThem_data()
{
    // Holds a key of m_who, not a role name; the role is in the row's title.
    QTest::addColumn<QString>("who");
    QTest::addColumn<bool>("reads");
    QTest::newRow("admin") << "admin" << true;
    QTest::newRow("Despachador") << "dispatcher" << true;
    QTest::newRow("Vendedor") << "seller" << true;
    QTest::newRow("Mensajero") << "carlos" << false;
}

void OrderHistoryTest::staffReadTheLinesAndNobodyWritesThem()
{
    QFETCH(QString, who);
    QFETCH(bool, reads);
    // Runs again for every data row with the same id. Only the first insert creates the order; a
    // repeated id is refused and leaves no line, so staff find exactly one line in each row.
    TableStore(m_server.server().context())
        .insert(QStringLiteral("orders_velora"), {QJsonObject{{"id", "o-read"}, {"status", "pending"}}});
    const RestReply read = as(who, "GET", "/rest/v1/order_history?order_id=eq.o-read");
    QCOMPARE(read.status, 200);
    // A messenger is not refused the read: it gets 200 with an empty list.
    QCOMPARE(read.rows().size(), reads ? 1 : 0);

    // Read from the store and not over HTTP, because a messenger would see an empty list before
    // and after whatever happened.
    const QStringList before = lines(QStringLiteral("o-read"));
    const QJsonObject forged{{"order_id", "o-read"}, {"kind", "status"}, {"to_status", "delivered"}};
    QCOMPARE(as(who, "POST", "/rest/v1/order_history", forged).status, 403);
    QCOMPARE(as(who, "PATCH", "/rest/v1/order_history?order_id=eq.o-read", {{"actor_name", "Otro"}}).status,
             403);
    QCOMPARE(as(who, "DELETE", "/rest/v1/order_history?order_id=eq.o-read").status, 403);
    // Compares the full texts and not just their number, so a changed actor name would show as
    // well as an added or deleted line.
    QCOMPARE(lines(QStringLiteral("o-read")), before);
}

void OrderHistoryTest::aRolledBackChangeLeavesNoLine()
{
    TableStore tables(m_server.server().context());
    QVERIFY(
        tables
            .insert(QStringLiteral("orders_velora"), {QJsonObject{{"id", "o-undone"}, {"status", "pending"}}})
            .ok());
    // Already holds the line of the insert, which was committed outside the transaction; the
    // rollback must leave that one in place.
    const QStringList before = lines(QStringLiteral("o-undone"));
    const bool committed = tables.transaction([&] {
        const auto moved = tables.update(
            QStringLiteral("orders_velora"),
            TableQuery::where({RowFilter::eq(QStringLiteral("id"), QStringLiteral("o-undone"))}),
            QJsonObject{{"status", "processing"}});
        // The result is false whatever the update returned, which makes the transaction roll back
        // after the update has run.
        return moved.ok() && moved.value().after.size() == 1 && false;
    });
    QVERIFY(!committed);
    QCOMPARE(lines(QStringLiteral("o-undone")), before);
}

void OrderHistoryTest::aLineNamesTheAccountAsItWasMadeNotAsItCallsItself()
{
    // Any account may rewrite its own profile: a dispatcher that calls itself the admin there
    // still leaves lines with its own name.
    TableStore(m_server.server().context())
        .insert(QStringLiteral("orders_velora"), {QJsonObject{{"id", "o-named"}, {"status", "pending"}}});
    // Changes only the account's own profile; the name in app_metadata, set by signIn, stays Laura
    // Méndez. The new profile name remains for any case that runs later.
    const RestReply renamed =
        as("dispatcher", "PUT", "/auth/v1/user", {{"data", QJsonObject{{"name", "Ana Admin"}}}});
    QVERIFY2(renamed.status == 200, renamed.body.constData());
    QCOMPARE(
        as("dispatcher", "PATCH", "/rest/v1/orders_velora?id=eq.o-named", {{"status", "cancelled"}}).status,
        204);
    // The first line of this order comes from the server's own insert and names nobody, so the
    // dispatcher's is the last.
    QCOMPARE(lines(QStringLiteral("o-named")).last(),
             QStringLiteral("status|pending|cancelled|-|Laura Méndez"));
}

void OrderHistoryTest::theServerItselfIsNobody()
{
    // The server's own writes (the simulation, the service-role key) name no account.
    TableStore tables(m_server.server().context());
    // No status is given, yet the line below shows pending: the history records the status the
    // stored row ended up with.
    QVERIFY(tables.insert(QStringLiteral("orders_velora"), {QJsonObject{{"id", "o-server"}}}).ok());
    QCOMPARE(lines(QStringLiteral("o-server")), QStringList{"status|-|pending|-|-"});
    const auto rows = tables.select(
        QStringLiteral("order_history"),
        TableQuery::where({RowFilter::eq(QStringLiteral("order_id"), QStringLiteral("o-server"))}));
    // Stricter than the "-" above: isNull() is false for an absent key, so actor_id must be
    // present in the row and hold null.
    QVERIFY(rows.value().objects().first().value("actor_id").isNull());
    QVERIFY(!rows.value().objects().first().value("created_at").toString().isEmpty());
}

// Needs no display, but still provides the application object and event loop that the server and
// its HTTP client run on.
QTEST_GUILESS_MAIN(OrderHistoryTest)
#include "order_history_test.moc"
