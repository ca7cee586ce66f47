/*
 * Drives the orders dashboard screen through loads, status writes and assignments, and judges it
 * by the requests the server recorded and the snack texts the user would see. A test sets its
 * scripted routes, calls startApp, then opens a screen on the app's sections; the server looks
 * routes up by path as requests come in, so a test may also swap one while the app runs. Counters
 * over the recorded requests, paired with the recorder of finished replies, let a test wait until
 * the traffic so far is over before it claims that nothing more happened. Cleanup takes the app
 * and client down before the server they talk to.
 */
#include "app/app_settings.h"
#include "app/my_app.h"
#include "app/supabase_service.h"
#include "backend/session_store.h"
#include "common/iso_date_time.h"
#include "common/palette.h"
#include "integration/orders_fixture.h"
#include "orders/orders_dashboard_screen.h"
#include "support/fake_server.h"
#include "support/finished_replies.h"
#include "support/local_zone.h"
#include "support/test_settings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>
#include <QUrlQuery>
#include <algorithm>
#include <functional>

// The orders section against a scripted backend: replies out of order, exact request bodies,
// refusals and bodies a well-behaved backend never sends, and replies after the section closed.
class OrdersFaultsTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void latestLoadWins_data();
    void latestLoadWins();
    void assignmentBodies();
    void assignToMessengerWhenStatusWriteFails();
    void assignmentFailureTexts_data();
    void assignmentFailureTexts();
    void messengerLoadFailsQuietly_data();
    void messengerLoadFailsQuietly();
    void messengerLoadWithoutSession();
    void assignmentReplyAfterClose();

private:
    using Route = std::function<FakeServer::Reply(const FakeServer::Request &)>;

    void startApp(bool signedIn = true);
    QList<FakeServer::Request> requestsTo(const QString &path) const;
    int httpRequests() const;
    // Table and function calls (the change feed knocks at this server in vain: not counted).
    int backendCalls() const;
    // An array is written as an array; anything else goes through toObject, so a plain string or
    // number would come out as an empty object.
    static FakeServer::Reply json(const QJsonValue &value, int status = 200, int delayMs = 0)
    {
        FakeServer::Reply reply;
        reply.status = status;
        reply.body = value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                                     : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
        reply.headers = {{"Content-Type", "application/json"}};
        reply.delayMs = delayMs;
        return reply;
    }
    // A read asks for pages until one comes back short, each after the last row of the one
    // before: rows after the first page are none.
    static bool laterPage(const FakeServer::Request &request)
    {
        // A first page carries neither mark: the next page is asked for with an "or" condition or
        // with an id greater than the last one seen.
        const QUrlQuery query(QString::fromLatin1(request.rawQuery));
        return query.hasQueryItem(QStringLiteral("or")) ||
               query.queryItemValue(QStringLiteral("id")).startsWith("gt.");
    }
    static QJsonArray orders(const QStringList &ids)
    {
        QJsonArray rows;
        for (const QString &id : ids)
            rows.append(QJsonObject{{"id", id}, {"status", "pending"}, {"total", 1}});
        return rows;
    }
    // Keeps the order of the list on screen, so a comparison checks the sequence as well as the
    // members.
    static QStringList ids(OrdersDashboardScreenState &screen)
    {
        QStringList list;
        for (int row = 0; row < screen.orders()->count(); ++row)
            list.append(screen.orders()->orderAt(row).id());
        return list;
    }

    std::unique_ptr<FakeServer> fake;
    // Keyed by path without the query, so reads and writes of one table share a route and the
    // lambda has to tell them apart by method.
    QHash<QString, Route> routes;
    std::unique_ptr<MyApp> app;
    std::unique_ptr<SnackRecorder> snacks;
    std::unique_ptr<FinishedReplies> replies;
};

// Leaves the app unstarted, so that a test can replace routes and choose between a session and
// none before the first request goes out.
void OrdersFaultsTest::init()
{
    fake = std::make_unique<FakeServer>();
    QVERIFY(fake->listen());
    // One test object serves all test functions and data rows, so a route added under another path
    // would otherwise carry over. The four paths below are overwritten in any case.
    routes.clear();
    // Defaults: empty lists, one messenger, writes accepted.
    routes["/rest/v1/orders_velora"] = [](const FakeServer::Request &request) {
        if (request.method == "PATCH")
            return FakeServer::Reply{204, {}, {}, 0};
        return json(QJsonArray{});
    };
    routes["/rest/v1/delivery_orders"] = [](const FakeServer::Request &) { return json(QJsonArray{}); };
    routes["/functions/v1/list_users"] = [](const FakeServer::Request &) {
        return json(QJsonObject{
            {"users", QJsonArray{QJsonObject{
                          {"id", "m-1"},
                          {"user_metadata", QJsonObject{{"name", "Carlos"}, {"role", "Mensajero"}}}}}}});
    };
    routes["/functions/v1/assign_order_to_messenger"] = [](const FakeServer::Request &) {
        return json(QJsonObject{{"success", true}});
    };
    // The lookup happens per request, not when the handler is set, which is why routes filled in
    // or replaced later still count. A path with no route gets a 404.
    fake->setHandler([this](const FakeServer::Request &request) {
        const auto route = routes.constFind(request.path);
        return route == routes.constEnd() ? FakeServer::Reply{404, {}, {}, 0} : (*route)(request);
    });
}

// The order matters: the client must exist before MyApp is given it, and the recorders need the
// app's snacks and the client's network manager. The stored session is also where the "Bearer
// token-1" that tests look for comes from.
void OrdersFaultsTest::startApp(bool signedIn)
{
    SupabaseService::initialize(
        fake->httpUrl(), QStringLiteral("anon-key"),
        std::make_unique<MemorySessionStore>(signedIn ? FakeServer::sessionReply("token-1") : QByteArray()));
    app = std::make_unique<MyApp>(testsettings::forBackend(fake->httpUrl(), QStringLiteral("anon-key")),
                                  SupabaseService::client());
    snacks = std::make_unique<SnackRecorder>(app->snacks());
    replies = std::make_unique<FinishedReplies>(SupabaseService::client()->network());
}

// Undoes startApp backwards: the recorders go before what they watch, the app before the client it
// was given, and the server last. If init failed before startApp ran, the resets of the empty
// pointers do nothing.
void OrdersFaultsTest::cleanup()
{
    replies.reset();
    snacks.reset();
    app.reset();
    SupabaseService::shutdown();
    fake.reset();
}

// The number to hand to replies->waitFor: as many replies must finish as requests have reached the
// server by now. A request sent after this call is not in the count, so it is taken afresh at each
// wait.
int OrdersFaultsTest::httpRequests() const
{
    // The change feed's upgrade attempts are no replies of the network manager.
    int count = 0;
    for (const FakeServer::Request &request : fake->requests())
        count += request.path.startsWith(QLatin1String("/realtime/")) ? 0 : 1;
    return count;
}

// Matches the path exactly and keeps the order of arrival, which callers rely on when they take
// first() as the opening read or last() as the newest request.
QList<FakeServer::Request> OrdersFaultsTest::requestsTo(const QString &path) const
{
    QList<FakeServer::Request> found;
    for (const FakeServer::Request &request : fake->requests()) {
        if (request.path == path)
            found.append(request);
    }
    return found;
}

// Adds one for each request outside the change feed. Tests take it before and after an action to
// show exactly how many calls the action caused.
int OrdersFaultsTest::backendCalls() const
{
    int calls = 0;
    for (const FakeServer::Request &request : fake->requests())
        calls += !request.path.startsWith(QLatin1String("/realtime"));
    return calls;
}

void OrdersFaultsTest::latestLoadWins_data()
{
    // How the second load is started while the first is still out; the first reply is slow.
    QTest::addColumn<QString>("second");
    QTest::newRow("filter chosen during a load") << "filter";
    QTest::newRow("refresh pressed twice") << "refresh";
    // Here the second load is not asked for directly: it follows the status write, once that has
    // been accepted.
    QTest::newRow("status written during a load") << "status";
}

// Starts two loads so that the older one is answered last, then checks that the list holds the
// newer rows both before and after the older reply arrives.
void OrdersFaultsTest::latestLoadWins()
{
    QFETCH(QString, second);
    // Replies in the order the requests came: the first takes 400 ms, the second none.
    int served = 0;
    // The counter is captured by reference, so the test body sees it move while the event loop
    // runs inside its waits.
    routes["/rest/v1/orders_velora"] = [&served](const FakeServer::Request &request) {
        if (request.method == "PATCH")
            return FakeServer::Reply{204, {}, {}, 0};
        // Answered before the counter moves, so served counts whole reads and not pages. Status
        // writes are left out above in the same way.
        if (laterPage(request))
            return json(QJsonArray{});
        ++served;
        // Request 1 gets old-1 and old-2 after 400 ms, request 2 gets new-1 at once, so the second
        // answer overtakes the first.
        return served == 1 ? json(orders({"old-1", "old-2"}), 200, 400) : json(orders({"new-1"}));
    };
    startApp();
    OrdersDashboardScreenState screen;
    screen.setContext(app->sections());
    screen.open();
    QVERIFY(screen.loading());
    if (second == "filter")
        screen.chooseFilter(1);
    else if (second == "refresh")
        screen.refresh();
    else
        screen.updateOrderStatus("new-1", "processing");

    // Both conditions are needed: served reaches 2 when the server takes the second request, which
    // is before the screen has the rows.
    const bool settled =
        QTest::qWaitFor([&] { return served == 2 && ids(screen) == QStringList{"new-1"}; }, 5000);
    QVERIFY2(settled, qPrintable(QStringLiteral("served %1, listed %2, shown %3")
                                     .arg(served)
                                     .arg(ids(screen).join(','), snacks->texts().join(" | "))));
    // The newer load alone decides the loading state; the older reply may still be on its way
    // here.
    QVERIFY(!screen.loading());
    // The slow first read ends afterwards and changes nothing: once its first page is in, it
    // asks for the next one, and it has ended when that reply is in too. Each read has one
    // later page, empty.
    const auto laterPages = [&] {
        const auto reads = requestsTo("/rest/v1/orders_velora");
        return int(std::count_if(reads.begin(), reads.end(), laterPage));
    };
    // With two reads served, this waits for two later pages: one from the fast read, and one from
    // the slow read after its 400 ms are over.
    QVERIFY(QTest::qWaitFor([&] { return laterPages() == served; }, 5000));
    // The server having seen the last page request does not mean that its reply has arrived, so
    // the replies are waited for as well before the list is checked again.
    QVERIFY(replies->waitFor(httpRequests()));
    QCOMPARE(ids(screen), QStringList{"new-1"});
    QVERIFY(!screen.loading());
    // Shows that the two reads really differed: the opening one had no status condition, and
    // filter 1 asked for pending orders.
    if (second == "filter") {
        const auto reads = requestsTo("/rest/v1/orders_velora");
        QVERIFY(!reads.first().rawQuery.contains("status="));
        QVERIFY(std::any_of(reads.begin(), reads.end(), [](const FakeServer::Request &read) {
            return read.rawQuery.contains("status=eq.pending");
        }));
    }
}

void OrdersFaultsTest::assignmentBodies()
{
    // A clock off UTC by hours and minutes, so that a time written without its offset shows.
    const LocalZone local("Asia/Kolkata");
    // Lower bound for the time in the status write. It is taken before the app starts, so the
    // write is certain to come later.
    const qint64 before = IsoDateTime::nowMicros();
    startApp();
    OrdersDashboardScreenState screen;
    screen.setContext(app->sections());
    screen.open();
    // The name "Carlos" in the last snack is looked up in this list, so the assignment has to wait
    // until it is loaded.
    QVERIFY(QTest::qWaitFor([&] { return screen.messengers().size() == 1; }, 5000));

    // The values show which fields win: delivery_address is sent rather than address, and remitter
    // stands in for the absent user_phone. The latitude of 4.6 is not passed on; the bodies below
    // carry 0.0.
    const OrderRecord order(
        QJsonDocument::fromJson(R"({"id":"9f8e7d6c-5b4a","user_name":"Ana","remitter":"+57 311",
        "delivery_address":"Calle 5","address":"Otra","latitude":4.6,"items":[],"total":12})")
            .object());
    screen.assignToAll(order);
    QVERIFY(snacks->waitFor(1, 5000));
    screen.assignToSpecificMessenger(order, "m-1");
    // The count runs from the start of the app: one snack from the assignment to all, then two
    // from the assignment to a messenger, its status change and its confirmation.
    QVERIFY(snacks->waitFor(3, 5000));

    const auto posts = requestsTo("/functions/v1/assign_order_to_messenger");
    QCOMPARE(posts.size(), 2);
    // Compared as bytes, not as parsed JSON, so the order of the keys, the explicit null and the
    // spelling 0.0 against 0 are all part of what is checked.
    QCOMPARE(
        posts.at(0).body,
        QByteArray(
            R"({"id":"9f8e7d6c-5b4a","messenger_id":null,"customer_name":"Ana","customer_phone":"+57 311",)"
            R"("delivery_address":"Calle 5","latitude":0.0,"longitude":0.0,"estimated_distance":0,"estimated_time":0})"));
    QCOMPARE(
        posts.at(1).body,
        QByteArray(
            R"({"id":"9f8e7d6c-5b4a","messenger_id":"m-1","customer_name":"Ana","customer_phone":"+57 311",)"
            R"("delivery_address":"Calle 5","latitude":0.0,"longitude":0.0,"estimated_distance":0,"estimated_time":0})"));
    for (const auto &post : posts) {
        QCOMPARE(post.method, QByteArray("POST"));
        QCOMPARE(post.header("Authorization"), QByteArray("Bearer token-1"));
        QVERIFY(post.header("Content-Type").startsWith("application/json"));
        // The function calls identify themselves by the bearer token alone.
        QVERIFY(post.header("apikey").isEmpty());
    }
    // The status text comes before the confirmation: the write is finished first, and the
    // assignment is announced afterwards.
    QCOMPARE(snacks->texts(),
             (QStringList{"✅ Notificación enviada a todos los mensajeros", "Estado actualizado a: processing",
                          "✅ Pedido asignado a Carlos"}));

    // The status write that follows the assignment: the order's id, "processing", and the time
    // of the change as the local clock with its offset, naming the instant it was made.
    QVERIFY(QTest::qWaitFor([&] { return !requestsTo("/rest/v1/orders_velora").isEmpty(); }, 5000));
    // Reads of the same table are skipped and the last write is kept. Had there been none, the
    // request would stay empty and the query check below would fail.
    FakeServer::Request patch;
    for (const auto &request : requestsTo("/rest/v1/orders_velora")) {
        if (request.method == "PATCH")
            patch = request;
    }
    QCOMPARE(patch.rawQuery, QByteArray("id=eq.9f8e7d6c-5b4a"));
    const QJsonObject written = QJsonDocument::fromJson(patch.body).object();
    QCOMPARE(written.value("status").toString(), QStringLiteral("processing"));
    const QString updatedAt = written.value("updated_at").toString();
    // Accepts milliseconds or microseconds, but insists on the offset: a time ending in Z or in
    // nothing does not match.
    QVERIFY2(QRegularExpression(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(\d{3})?\+05:30$)")
                 .match(updatedAt)
                 .hasMatch(),
             qPrintable(updatedAt));
    const auto changedAt = IsoDateTime::parse(updatedAt);
    QVERIFY(changedAt);
    // The right offset is not enough. UTC digits with +05:30 put behind them would name an instant
    // five and a half hours too early and fall below the lower bound.
    QVERIFY2(changedAt->instantMicros() >= before && changedAt->instantMicros() <= IsoDateTime::nowMicros(),
             qPrintable(updatedAt));
}

// The assignment is accepted and the status write after it refused. Both outcomes are shown, the
// refusal first in red, and the refusal does not stop the assignment from being reported as done.
void OrdersFaultsTest::assignToMessengerWhenStatusWriteFails()
{
    routes["/rest/v1/orders_velora"] = [](const FakeServer::Request &request) {
        if (request.method == "PATCH")
            return json(
                QJsonObject{{"code", "42501"}, {"message", "permission denied for table orders_velora"}},
                403);
        return json(QJsonArray{});
    };
    startApp();
    OrdersDashboardScreenState screen;
    screen.setContext(app->sections());
    screen.open();
    QVERIFY(QTest::qWaitFor([&] { return screen.messengers().size() == 1; }, 5000));
    const int readsBefore = int(requestsTo("/rest/v1/delivery_orders").size());

    // This id is not in the loaded list, which holds just m-1, so the confirmation falls back to
    // the general word "Mensajero" for the name.
    screen.assignToSpecificMessenger(OrderRecord(QJsonObject{{"id", "o-1"}}), "m-unknown");
    QVERIFY(snacks->waitFor(2, 5000));
    QCOMPARE(snacks->texts(), (QStringList{"Error: permission denied for table orders_velora",
                                           "✅ Pedido asignado a Mensajero"}));
    QCOMPARE(snacks->messages().at(0).background, QColor::fromRgba(palette::red));
    QCOMPARE(snacks->messages().at(1).background, QColor::fromRgba(palette::green));
    // The assignment happened: both lists are read again.
    QVERIFY(
        QTest::qWaitFor([&] { return requestsTo("/rest/v1/delivery_orders").size() > readsBefore; }, 5000));
}

void OrdersFaultsTest::assignmentFailureTexts_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("shown");

    QTest::newRow("refusal with error")
        << 403 << QByteArray(R"({"error":"No tienes permisos de administrador"})")
        << "❌ Error: Exception: No tienes permisos de administrador";
    // Only the "error" key is read for the text; a "message" is passed over, and the bare
    // "Exception" remains.
    QTest::newRow("refusal without error")
        << 500 << QByteArray(R"({"message":"boom"})") << "❌ Error: Exception";
    // A status in the 2xx range other than 200 is handled as a refusal, with the text built in the
    // same way.
    QTest::newRow("201 is no success here")
        << 201 << QByteArray(R"({"error":"Creado"})") << "❌ Error: Exception: Creado";
}

void OrdersFaultsTest::assignmentFailureTexts()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, shown);
    routes["/functions/v1/assign_order_to_messenger"] = [status, body](const FakeServer::Request &) {
        return FakeServer::Reply{status, body, {{"Content-Type", "application/json"}}, 0};
    };
    startApp();
    OrdersDashboardScreenState screen;
    screen.setContext(app->sections());
    screen.open();
    QVERIFY(QTest::qWaitFor([&] { return !screen.loading(); }, 5000));
    // Taken once loading is over, since a read of the opening load that arrived later would be
    // counted as if the assignment had caused it.
    const int callsBefore = backendCalls();

    screen.assignToSpecificMessenger(OrderRecord(QJsonObject{{"id", "o-1"}}), "m-1");
    QVERIFY(snacks->waitFor(1, 5000));
    // Every request made so far has its reply in.
    QVERIFY(replies->waitFor(httpRequests()));
    QCOMPARE(snacks->texts(), QStringList{shown});
    QCOMPARE(snacks->messages().at(0).background, QColor::fromRgba(palette::red));
    // Only the assignment went out: no status write, no reload.
    QCOMPARE(backendCalls(), callsBefore + 1);
}

void OrdersFaultsTest::messengerLoadFailsQuietly_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("logged"); // a pattern, or empty for no line

    // The rows fall into two groups: a status other than 200 is dropped before the body matters,
    // while a 200 whose body cannot be used leaves a line in the log.
    QTest::newRow("status 500 ignored") << 500 << QByteArray(R"({"error":"boom"})") << QString();
    QTest::newRow("status 403 ignored, body no JSON") << 403 << QByteArray("<html>") << QString();
    QTest::newRow("200 without JSON") << 200 << QByteArray("<html>") << "^Error fetching messengers: .+";
    QTest::newRow("200 without users")
        << 200 << QByteArray(R"({"accounts":[]})") << "^Error fetching messengers: .+";
    // The text "no" is not taken as false; this one bad entry makes the whole list fail, so no
    // messenger is offered.
    QTest::newRow("is_disabled neither true nor false")
        << 200
        << QByteArray(R"({"users":[{"id":"m","user_metadata":{"role":"Mensajero","is_disabled":"no"}}]})")
        << "^Error fetching messengers: .+";
}

void OrdersFaultsTest::messengerLoadFailsQuietly()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, logged);
    routes["/functions/v1/list_users"] = [status, body](const FakeServer::Request &) {
        return FakeServer::Reply{status, body, {{"Content-Type", "application/json"}}, 0};
    };
    startApp();
    // More than a filter: Qt Test fails the function if the announced message does not turn up, so
    // this asserts that the line is logged. It has to be set before the load starts.
    if (!logged.isEmpty())
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(logged));
    OrdersDashboardScreenState screen;
    screen.setContext(app->sections());
    screen.open();
    // Waits for the call to reach the server first; otherwise the reply count taken next might not
    // include it.
    QVERIFY(QTest::qWaitFor([&] { return requestsTo("/functions/v1/list_users").size() == 1; }, 5000));
    // Every request made so far has its reply in.
    QVERIFY(replies->waitFor(httpRequests()));
    QVERIFY(screen.messengers().isEmpty());
    QVERIFY(snacks->texts().isEmpty());
    const auto call = requestsTo("/functions/v1/list_users").at(0);
    QCOMPARE(call.method, QByteArray("GET"));
    QCOMPARE(call.header("Authorization"), QByteArray("Bearer token-1"));
}

// Without a session the messenger list is not requested at all, while the orders load still comes
// to an end and no error is shown.
void OrdersFaultsTest::messengerLoadWithoutSession()
{
    startApp(false);
    OrdersDashboardScreenState screen;
    screen.setContext(app->sections());
    screen.open();
    QVERIFY(QTest::qWaitFor([&] { return !screen.loading(); }, 5000));
    // Every request made so far has its reply in.
    QVERIFY(replies->waitFor(httpRequests()));
    QVERIFY(requestsTo("/functions/v1/list_users").isEmpty());
    QVERIFY(snacks->texts().isEmpty());

    // The dialog then offers the order to everybody only.
    routes["/rest/v1/orders_velora"] = [](const FakeServer::Request &request) {
        return json(laterPage(request) ? QJsonArray{} : orders({"o-1"}));
    };
    screen.refresh();
    QVERIFY(QTest::qWaitFor([&] { return screen.orders()->count() == 1; }, 5000));
    screen.showOrderDetail(0);
    // The panel is there because the order is pending; having no messengers takes away the choice
    // of one, not the panel.
    QVERIFY(screen.orderDetail()->showsAssignmentPanel());
    QVERIFY(!screen.orderDetail()->hasMessengers());
}

// Closes the screen while two assignments are still unanswered, and separates the work that must
// still be finished from the display and reloads that must not follow.
void OrdersFaultsTest::assignmentReplyAfterClose()
{
    routes["/functions/v1/assign_order_to_messenger"] = [](const FakeServer::Request &request) {
        Q_UNUSED(request);
        // The 300 ms keep both replies out until the screen is gone.
        return json(QJsonObject{{"success", true}}, 200, 300);
    };
    startApp();
    auto screen = std::make_unique<OrdersDashboardScreenState>();
    screen->setContext(app->sections());
    screen->open();
    QVERIFY(QTest::qWaitFor([&] { return screen->messengers().size() == 1; }, 5000));
    const int readsBefore = int(requestsTo("/rest/v1/orders_velora").size());

    screen->assignToSpecificMessenger(OrderRecord(QJsonObject{{"id", "o-1"}}), "m-1");
    screen->assignToAll(OrderRecord(QJsonObject{{"id", "o-2"}}));
    // No event loop runs between the two calls and this line, so neither reply can be handled
    // while the screen exists.
    screen.reset();

    // The assignment to one messenger still moves its order to "processing"...
    QVERIFY(QTest::qWaitFor(
        [&] {
            const auto requests = requestsTo("/rest/v1/orders_velora");
            return requests.size() > readsBefore && requests.last().method == "PATCH";
        },
        5000));
    const auto requests = requestsTo("/rest/v1/orders_velora");
    // Exactly one more request than before: the write for o-1. The order offered to everybody,
    // o-2, gets no status write, and there is no reload.
    QCOMPARE(requests.size(), readsBefore + 1);
    QCOMPARE(requests.last().rawQuery, QByteArray("id=eq.o-1"));
    QVERIFY(requests.last().body.contains("\"status\":\"processing\""));
    // ...but nothing is shown and nothing is read again.
    // Every request made so far has its reply in.
    QVERIFY(replies->waitFor(httpRequests()));
    QVERIFY(snacks->texts().isEmpty());
    QCOMPARE(requestsTo("/rest/v1/orders_velora").size(), readsBefore + 1);
}

// The class with Q_OBJECT is defined in this source file and not in a header, so the moc output
// has to be included here, after the class.
QTEST_MAIN(OrdersFaultsTest)
#include "orders_faults_test.moc"
