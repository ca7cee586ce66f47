// The administrative functions' calling convention against a scripted server: the request as it
// leaves (two headers, ordered bodies with nulls), the judgement of every reply per caller, the
// messages without a session, the time limit and the diagnostic log lines. Each function is
// called as the section that calls it makes and judges the call.

#include "backend/session_store.h"
#include "backend/supabase_client.h"
#include "common/admin_functions.h"
#include "messengers/notification_form.h"
#include "messengers/notification_messages.h"
#include "messengers/send_notifications_screen.h"
#include "orders/assign_order_request.h"
#include "orders/orders_dashboard_screen.h"
#include "support/fake_server.h"
#include "support/finished_replies.h"
#include "support/log_capture.h"
#include "users/user_admin_calls.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTest>
#include <memory>
#include <optional>

namespace {

// What a call ended with, whatever the function.
struct Ended {
    // Quiet is the outcome of a call that ends without telling the user anything: neither a list
    // nor a message.
    AdminFunctionOutcome::Kind kind = AdminFunctionOutcome::Kind::Quiet;
    // The full text as the user would get it, "Exception: " included; empty on success and for a
    // quiet end.
    QString error;
    // Filled only by the calls that list users, in the order the reply gave them.
    QList<QJsonObject> users;
};

using Kind = AdminFunctionOutcome::Kind;

// What the users section's calls end with, as the other functions end.
Ended endedWith(const Result<QList<UserAccount>> &accounts)
{
    // A failed result holds no accounts, so its value() is not touched. On success each account
    // goes back to its JSON, which lets the tests check both list types in one way.
    if (!accounts.ok())
        return {Kind::Failure, accounts.error(), {}};
    QList<QJsonObject> users;
    for (const UserAccount &account : accounts.value())
        users.append(account.json());
    return {Kind::Success, {}, users};
}

// The notification as the form sends it to every messenger, or to one.
NotificationForm notification(std::optional<QString> messengerId, const QString &message,
                              const QString &orderText, const QString &type, int priority)
{
    // An absent id stands for "to all", so the tests need no separate flag for the recipient.
    NotificationForm form;
    form.chooseRecipient(messengerId ? NotificationForm::toOne : NotificationForm::toAll);
    form.messengerId = std::move(messengerId);
    form.message = message;
    form.orderText = orderText;
    form.type = type;
    form.priority = priority;
    return form;
}

// One signed-in or signed-out console against a scripted server. The members' order matters: they
// are destroyed from last to first, so users and functions go before the client they refer to, and
// the client before the server it talks to.
struct Harness {
    FakeServer server;
    std::unique_ptr<SupabaseClient> client;
    std::unique_ptr<AdminFunctions> functions;
    std::unique_ptr<UserAdminCalls> users;

    // Signed out means an empty saved session; signed in means a saved one whose token is
    // "user-token", the value requestAsSent looks for in the Authorization header.
    explicit Harness(bool signedIn = true)
    {
        // A constructor has no return value to report through and nothing could be tested without
        // a server, so the run ends here.
        if (!server.listen())
            qFatal("fake server cannot listen");
        const QByteArray saved =
            signedIn ? FakeServer::sessionReply(QStringLiteral("user-token")) : QByteArray();
        client = std::make_unique<SupabaseClient>(server.httpUrl(), QStringLiteral("anon-key"),
                                                  std::make_unique<MemorySessionStore>(saved));
        client->initialize();
        functions = std::make_unique<AdminFunctions>(*client);
        users = std::make_unique<UserAdminCalls>(*client, functionsBaseUrl());
    }

    // Derived from the client's own address, so every function call ends up at the fake server.
    QUrl functionsBaseUrl() const { return functionsBaseUrlFor(client->backendUrl()); }

    // Sets the one answer given to every request until the next call replaces it. The handler runs
    // after this function has returned, so it captures by value; a reference to body would dangle.
    void reply(int status, QByteArray body, int delayMs = 0)
    {
        server.setHandler([=](const FakeServer::Request &) {
            return FakeServer::Reply{status, body, {}, delayMs};
        });
    }

    // Starts the named function and waits for its one outcome.
    std::optional<Ended> call(const QString &name, int waitMs = 5000)
    {
        QObject context;
        // Stays empty until a callback runs, which is how the wait below and the callers tell "no
        // outcome" from a quiet one.
        std::optional<Ended> ended;
        // The callbacks bring the functions' different result types to the one form, Ended, so a
        // single table of test rows can judge them all.
        auto asResult = [&](Result<void> r) {
            ended = Ended{r.ok() ? Kind::Success : Kind::Failure, r.error(), {}};
        };
        auto asList = [&](UserListOutcome o) { ended = Ended{o.kind, o.error, o.users}; };
        auto asAccounts = [&](const Result<QList<UserAccount>> &accounts) { ended = endedWith(accounts); };
        // The notifications section's words for either of its calls.
        auto asNotification = [&](const AdminFunctionReply &reply) {
            // This call hands over the raw reply, and the section makes its own message from it;
            // the text is asked for only when the reply is not ok.
            ended = Ended{reply.ok() ? Kind::Success : Kind::Failure,
                          reply.ok() ? QString() : notification_messages::failureText(reply),
                          {}};
        };
        // The notifications section's messenger load tells of a missing session, not of a refusal.
        AdminFunctionRules messengersForNotifications;
        // With Ignore, a reply of 500 ends as Quiet, while a missing session still gives a
        // message; the test rows for "list_users (notifications)" check both.
        messengersForNotifications.failureMessage = AdminFunctionRules::FailureMessage::Ignore;
        const AdminFunctions &f = *functions;
        // The names are the test rows' own. Where several sections call one function, the part in
        // brackets picks the caller, because each judges the same reply differently.
        if (name == "create_user")
            users->createUser("300-123", "Ana", "secret", "Mensajero", &context, asResult);
        else if (name == "list_users (users list)")
            users->listUsers(&context, asAccounts);
        else if (name == "list_users (notifications)")
            f.listUsers(SendNotificationsScreenState::messengersCall(), messengersForNotifications, &context,
                        asList);
        else if (name == "list_users (orders)")
            f.listUsers(OrdersDashboardScreenState::messengersCall(),
                        OrdersDashboardScreenState::messengersRules(), &context, asList);
        else if (name == "delete_user")
            users->deleteUser("u1", &context, asResult);
        else if (name == "toggle_user_status")
            users->toggleUserStatus("u1", true, &context, asResult);
        else if (name == "update_user_password")
            users->updateUserPassword("u1", " a b ", &context, asResult);
        else if (name == "update_user_role")
            users->updateUserRole("u1", "Vendedor", &context, asResult);
        else if (name == "send_notification (all)")
            notification(std::nullopt, "Hola", QString(), "info", 2)
                .sendCall()
                .run(*client, functionsBaseUrl(), &context, asNotification);
        else if (name == "send_notification (one)")
            notification(QStringLiteral("m1"), QString::fromUtf8("Pedido ñ €"), QStringLiteral("A-1"),
                         "alert", 3)
                .sendCall()
                .run(*client, functionsBaseUrl(), &context, asNotification);
        else if (name == "assign_order_to_messenger")
            f.runForResult(AssignOrderRequest::callWith(
                               {{"order_id", "o1"}, {"messenger_id", "m1"}, {"notes", nullptr}}),
                           {}, &context, asResult);
        else
            qFatal("unknown function %s", qPrintable(name));
        // Runs the event loop so the network can work, and stops as soon as an outcome is there. A
        // time-out only warns and returns the empty optional; each caller checks it with QVERIFY,
        // so the failure is reported at the test row.
        if (!QTest::qWaitFor([&] { return ended.has_value(); }, waitMs))
            qWarning("no outcome within %d ms", waitMs);
        return ended;
    }
};

// A body that cannot be read as JSON. It shows which calls decode a reply and which look at the
// status alone.
const QByteArray notJson = "<html>oops</html>";
// What a call reports when it does try to decode notJson.
const QString notJsonText = QStringLiteral("Invalid JSON reply: illegal value at offset 1");

} // namespace

// Lets the enum be a test data column, for addColumn and QFETCH. It has to stand at global scope,
// outside the unnamed namespace, and before the first use of the type as a column.
Q_DECLARE_METATYPE(AdminFunctionOutcome::Kind)

class AdminFunctionCallTest : public QObject {
    Q_OBJECT
private slots:
    void requestAsSent_data();
    void requestAsSent();
    void replyJudgedPerCaller_data();
    void replyJudgedPerCaller();
    void withoutSession_data();
    void withoutSession();
    void timeLimitThenLateReplyIgnored_data();
    void timeLimitThenLateReplyIgnored();
    void logLinesOfCreateAndNotification();
};

// Bodies are given as exact bytes, so the order of keys, the nulls and the lack of blanks are all
// part of what is tested.
void AdminFunctionCallTest::requestAsSent_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("create")
        << "create_user" << QByteArray("POST") << "/functions/v1/create_user"
        << QByteArray(R"({"phone":"300-123","name":"Ana","password":"secret","role":"Mensajero"})");
    QTest::newRow("list, no body") << "list_users (users list)" << QByteArray("GET")
                                   << "/functions/v1/list_users" << QByteArray();
    // A DELETE with a body is unusual, and here the user's id travels nowhere else: the path is
    // the same for every user.
    QTest::newRow("delete carries its body")
        << "delete_user" << QByteArray("DELETE") << "/functions/v1/delete_user"
        << QByteArray(R"({"user_id":"u1"})");
    QTest::newRow("toggle") << "toggle_user_status" << QByteArray("POST")
                            << "/functions/v1/toggle_user_status"
                            << QByteArray(R"({"user_id":"u1","is_disabled":true})");
    // The blanks around the password must survive; trimming them would set another password than
    // the one typed.
    QTest::newRow("password as typed")
        << "update_user_password" << QByteArray("POST") << "/functions/v1/update_user_password"
        << QByteArray(R"({"user_id":"u1","password":" a b "})");
    QTest::newRow("role") << "update_user_role" << QByteArray("POST") << "/functions/v1/update_user_role"
                          << QByteArray(R"({"user_id":"u1","role":"Vendedor"})");
    // Both absent values are written as null and not left out, so the receiver always finds the
    // same five keys.
    QTest::newRow("notification to all: nulls written")
        << "send_notification (all)" << QByteArray("POST") << "/functions/v1/send_notification"
        << QByteArray(R"({"messenger_id":null,"message":"Hola","order_id":null,"type":"info","priority":2})");
    QTest::newRow("notification to one, UTF-8 as is")
        << "send_notification (one)" << QByteArray("POST") << "/functions/v1/send_notification"
        << QString::fromUtf8(
               R"({"messenger_id":"m1","message":"Pedido ñ €","order_id":"A-1","type":"alert","priority":3})")
               .toUtf8();
    // A QJsonObject would sort its keys and put messenger_id first. The expected order_id,
    // messenger_id, notes shows that the caller's order is kept.
    QTest::newRow("assignment keeps the caller's order")
        << "assign_order_to_messenger" << QByteArray("POST") << "/functions/v1/assign_order_to_messenger"
        << QByteArray(R"({"order_id":"o1","messenger_id":"m1","notes":null})");
}

// Runs the named call against a server that accepts it, then examines the single request the
// server recorded.
void AdminFunctionCallTest::requestAsSent()
{
    QFETCH(QString, function);
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    Harness h;
    // One body serves every function: the callers that list users need a "users" list, and an
    // empty one will do.
    h.reply(200, R"({"users":[]})");
    QVERIFY(h.call(function));

    // Exactly one request: neither a repeat nor a session refresh may go out beside it.
    QCOMPARE(h.server.requests().size(), 1);
    const FakeServer::Request &r = h.server.requests().first();
    QCOMPARE(r.method, method);
    QCOMPARE(r.path, path);
    QCOMPARE(r.body, body);
    // The token comes from the saved session; the client's own key, "anon-key", must not take its
    // place.
    QCOMPARE(r.header("Authorization"), QByteArray("Bearer user-token"));
    // The charset is named only when there is a body to describe, so the GET without one has the
    // bare type.
    QCOMPARE(r.header("Content-Type"),
             body.isEmpty() ? QByteArray("application/json") : QByteArray("application/json; charset=utf-8"));
    // Only those two come from the console; the rest is the transport's own.
    const QSet<QByteArray> transport{
        "host", "content-length", "connection", "accept-encoding", "accept-language", "user-agent"};
    QSet<QByteArray> set;
    // Header names are compared in lower case, as HTTP does not distinguish case and the transport
    // may write them its own way.
    for (const auto &[name, value] : r.headers) {
        if (!transport.contains(name.toLower()))
            set.insert(name.toLower());
    }
    // Anything the console added of its own, such as an "apikey" header, would turn up here as a
    // third entry.
    QCOMPARE(set, (QSet<QByteArray>{"authorization", "content-type"}));
}

// The same status and body may end differently by caller, so rows are grouped by section: user
// creation, the users list, the two messenger loads, notifications, and the plain changes.
void AdminFunctionCallTest::replyJudgedPerCaller_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("error");

    const QString unknown = QStringLiteral("Exception: Error desconocido");
    const QString noList = QStringLiteral("Unexpected reply: no \"users\" list");

    QTest::newRow("create 200") << "create_user" << 200 << QByteArray("{}") << Kind::Success << "";
    QTest::newRow("create 201") << "create_user" << 201 << QByteArray("{}") << Kind::Success << "";
    // Creation reads the body even on success, so an unreadable one turns a 200 into a failure.
    QTest::newRow("create 200, not json") << "create_user" << 200 << notJson << Kind::Failure << notJsonText;
    QTest::newRow("create 401") << "create_user" << 401 << QByteArray(R"({"error":"bad jwt"})")
                                << Kind::Failure
                                << "Exception: Token inválido. Por favor, inicia sesión nuevamente.";
    // The body is decoded before the status is looked at, so the decoding error hides the message
    // that a 401 would otherwise give.
    QTest::newRow("create 401, not json: decoded first")
        << "create_user" << 401 << notJson << Kind::Failure << notJsonText;
    QTest::newRow("create 403") << "create_user" << 403 << QByteArray("{}") << Kind::Failure
                                << "Exception: No tienes permisos para crear usuarios.";
    QTest::newRow("create 500 with error")
        << "create_user" << 500 << QByteArray(R"({"error":"Teléfono en uso"})") << Kind::Failure
        << "Exception: Teléfono en uso";
    QTest::newRow("create 500 without error") << "create_user" << 500 << QByteArray("{}") << Kind::Failure
                                              << "Exception: Error al crear usuario (500)";
    // An "error" that is an object is shown as compact JSON and not dropped.
    QTest::newRow("create 400, error not a text")
        << "create_user" << 400 << QByteArray(R"({"error":{"code":7}})") << Kind::Failure
        << R"(Exception: {"code":7})";

    QTest::newRow("users list 200") << "list_users (users list)" << 200
                                    << QByteArray(R"({"users":[{"id":"b"},{"id":"a"}]})") << Kind::Success
                                    << "";
    // Here a reply without "users" counts as no users, while the messenger loads below take the
    // same reply for a failure.
    QTest::newRow("users list without users: empty")
        << "list_users (users list)" << 200 << QByteArray("{}") << Kind::Success << "";
    QTest::newRow("users list 200, not json")
        << "list_users (users list)" << 200 << notJson << Kind::Failure << notJsonText;
    QTest::newRow("users list 500 with error")
        << "list_users (users list)" << 500 << QByteArray(R"({"error":"boom"})") << Kind::Failure
        << "Exception: boom";
    QTest::newRow("users list 500 without error")
        << "list_users (users list)" << 500 << QByteArray("{}") << Kind::Failure << unknown;
    // Only 200 is success here, even though the body holds a valid list; creation above accepts
    // 201 as well.
    QTest::newRow("users list 201 fails")
        << "list_users (users list)" << 201 << QByteArray(R"({"users":[]})") << Kind::Failure << unknown;

    // Both messenger loads judge replies alike. They part only when there is no session, which
    // withoutSession covers.
    for (const char *caller : {"list_users (notifications)", "list_users (orders)"}) {
        const QString name = QString::fromLatin1(caller);
        QTest::addRow("%s 200", caller)
            << name << 200 << QByteArray(R"({"users":[{"id":"b"},{"id":"a"}]})") << Kind::Success << "";
        QTest::addRow("%s without users fails", caller)
            << name << 200 << QByteArray("{}") << Kind::Failure << noList;
        QTest::addRow("%s 200, not json", caller) << name << 200 << notJson << Kind::Failure << notJsonText;
        QTest::addRow("%s 500 ignored", caller)
            << name << 500 << QByteArray(R"({"error":"x"})") << Kind::Quiet << "";
        // The refusal is ignored whatever its body, so no decoding error may surface in its place.
        QTest::addRow("%s 500, not json, ignored", caller) << name << 500 << notJson << Kind::Quiet << "";
    }

    // The status alone decides a success, so an unreadable body does no harm.
    QTest::newRow("notification 200, body not read")
        << "send_notification (all)" << 200 << notJson << Kind::Success << "";
    QTest::newRow("notification 500 with error")
        << "send_notification (all)" << 500 << QByteArray(R"({"error":"sin token FCM"})") << Kind::Failure
        << "Exception: sin token FCM";
    QTest::newRow("notification 500 without error")
        << "send_notification (all)" << 500 << QByteArray("{}") << Kind::Failure << unknown;
    QTest::newRow("notification 201 fails")
        << "send_notification (all)" << 201 << QByteArray("{}") << Kind::Failure << unknown;

    // Five functions share one rule: 200 is success with the body unread, and anything else is a
    // failure told by the reply's "error".
    for (const char *change : {"delete_user", "toggle_user_status", "update_user_password",
                               "update_user_role", "assign_order_to_messenger"}) {
        const QString name = QString::fromLatin1(change);
        QTest::addRow("%s 200, body not read", change) << name << 200 << QByteArray() << Kind::Success << "";
        QTest::addRow("%s 500 with error", change) << name << 500 << QByteArray(R"({"error":"no existe"})")
                                                   << Kind::Failure << "Exception: no existe";
        // Without an "error" text nothing follows the word, not even a colon; compare the
        // notification's "Error desconocido" above.
        QTest::addRow("%s 500 without error: no message", change)
            << name << 500 << QByteArray("{}") << Kind::Failure << "Exception";
        QTest::addRow("%s 201 fails", change)
            << name << 201 << QByteArray("{}") << Kind::Failure << "Exception";
        // A failure has to be decoded to find its "error", so here, unlike on a 200, an unreadable
        // body is reported as such.
        QTest::addRow("%s 400, not json", change) << name << 400 << notJson << Kind::Failure << notJsonText;
    }
}

void AdminFunctionCallTest::replyJudgedPerCaller()
{
    QFETCH(QString, function);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(Kind, kind);
    QFETCH(QString, error);
    Harness h;
    h.reply(status, body);
    const auto ended = h.call(function);
    QVERIFY(ended);
    QCOMPARE(ended->kind, kind);
    QCOMPARE(ended->error, error);
    // Runs only for the rows that succeed with a list. Each of those sends "b" before "a", so the
    // check on the first id shows that the reply's order is kept and not sorted.
    if (kind == Kind::Success && body.contains("users")) {
        QCOMPARE(ended->users.size(), 2);
        QCOMPARE(ended->users[0].value("id").toString(), QStringLiteral("b"));
    }
}

// The wording belongs to the section: the users list has a sentence of its own, and the orders
// section says nothing at all.
void AdminFunctionCallTest::withoutSession_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("error");
    QTest::newRow("create") << "create_user" << Kind::Failure << "Exception: Sesión no iniciada";
    QTest::newRow("users list") << "list_users (users list)" << Kind::Failure
                                << "Exception: No hay sesión activa.";
    QTest::newRow("notifications' messenger load")
        << "list_users (notifications)" << Kind::Failure << "Exception: Sesión no iniciada";
    QTest::newRow("orders' messenger load: quiet") << "list_users (orders)" << Kind::Quiet << "";
    QTest::newRow("delete") << "delete_user" << Kind::Failure << "Exception: Sesión no iniciada";
    QTest::newRow("notification") << "send_notification (one)" << Kind::Failure
                                  << "Exception: Sesión no iniciada";
}

// Checks that a call without a session ends on the console's side, with the section's own words,
// and never reaches the network.
void AdminFunctionCallTest::withoutSession()
{
    QFETCH(QString, function);
    QFETCH(Kind, kind);
    QFETCH(QString, error);
    Harness h(false);
    // A good answer stands ready, so a call that did go out would succeed and not be mistaken for
    // the expected failure.
    h.reply(200, R"({"users":[]})");
    const auto ended = h.call(function);
    QVERIFY(ended);
    QCOMPARE(ended->kind, kind);
    QCOMPARE(ended->error, error);
    // The message alone could also follow a refused request; the count shows that none was sent.
    QCOMPARE(h.server.requests().size(), 0);
}

// The two functions word the same limit differently; "0.2 s" is the 200 ms set in the test, so the
// two have to change together.
void AdminFunctionCallTest::timeLimitThenLateReplyIgnored_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("error");
    QTest::newRow("create") << "create_user"
                            << "Exception: Tiempo de espera agotado";
    QTest::newRow("users list") << "list_users (users list)"
                                << "Time-out: no reply within 0.2 s";
}

// Lets the limit run out, then waits for the real answer to arrive and checks that it adds no
// second outcome.
void AdminFunctionCallTest::timeLimitThenLateReplyIgnored()
{
    QFETCH(QString, function);
    QFETCH(QString, error);
    Harness h;
    // The limit of 200 ms passes well before the answer at 700 ms. The gap keeps the order certain
    // on a slow machine while the test stays short.
    h.users->setTimeLimitMs(200);
    h.reply(200, R"({"users":[{"id":"late"}]})", 700);

    QObject context;
    // A list and not an optional, because a second outcome has to be visible. For the same reason
    // the calls are made here and not through Harness::call, which returns after the first.
    QList<Ended> outcomes;
    if (function == "create_user") {
        h.users->createUser("1", "n", "p", "Mensajero", &context, [&](Result<void> r) {
            outcomes.append({r.ok() ? Kind::Success : Kind::Failure, r.error(), {}});
        });
    } else {
        h.users->listUsers(&context, [&](const Result<QList<UserAccount>> &accounts) {
            outcomes.append(endedWith(accounts));
        });
    }
    QTRY_COMPARE(outcomes.size(), 1);
    QCOMPARE(outcomes[0].kind, Kind::Failure);
    QCOMPARE(outcomes[0].error, error);
    // The server still answers; nothing more reaches the caller.
    QVERIFY(FinishedReplies(h.client->network()).waitFor(1));
    // Has to come after the wait for the finished reply; checked earlier, it would hold simply
    // because nothing had arrived yet.
    QCOMPARE(outcomes.size(), 1);
    // The time-out must not send the request again: a repeated create_user could make a second
    // account.
    QCOMPARE(h.server.requests().size(), 1);
}

// Compares the complete lines of each call, so an extra line fails as well. Creation logs the role
// but neither phone, name nor password, and a line added with any of them would be caught here.
void AdminFunctionCallTest::logLinesOfCreateAndNotification()
{
    // Stands before the harness, so that the capture is in place for everything the client does
    // and outlives it.
    LogCapture capture;
    // Each comparison expects only the lines since the previous one, so every call has to be
    // followed by its own lines().
    auto lines = [&capture] { return capture.take(); };
    {
        Harness h;
        h.reply(201, R"({"id":"new"})");
        QVERIFY(h.call("create_user"));
        QCOMPARE(lines(), (QStringList{QString::fromUtf8("📡 Creando usuario con rol: Mensajero"),
                                       QString::fromUtf8("📡 Response status: 201"),
                                       QString::fromUtf8(R"(📡 Response body: {"id":"new"})")}));

        // The same harness goes on with a new scripted answer. A failure repeats the three lines
        // of a success and adds a fourth, with the message the user gets.
        h.reply(500, "{}");
        QVERIFY(h.call("create_user"));
        QCOMPARE(lines(),
                 (QStringList{QString::fromUtf8("📡 Creando usuario con rol: Mensajero"),
                              QString::fromUtf8("📡 Response status: 500"),
                              QString::fromUtf8("📡 Response body: {}"),
                              QString::fromUtf8("❌ Error: Exception: Error al crear usuario (500)")}));

        // This answer also serves the delete below, so both calls succeed and differ only in what
        // they log.
        h.reply(200, "{}");
        QVERIFY(h.call("send_notification (all)"));
        QCOMPARE(lines(), QStringList{QString::fromUtf8("📡 Response: 200")});

        // An empty list is the expected result: a plain change leaves no diagnostic line when it
        // succeeds.
        QVERIFY(h.call("delete_user"));
        QCOMPARE(lines(), QStringList());
    }
}

// Needs an event loop for the network but no display, hence the guiless main; the .moc include
// belongs to the Q_OBJECT class declared above.
QTEST_GUILESS_MAIN(AdminFunctionCallTest)
#include "admin_function_call_test.moc"
