// The bot server client against a scripted server: requests as sent (with the signed-in user's
// token), 200 as the only success, other statuses ignored, the defaults of missing fields, a
// missing "message" after the list or state was taken over, and the time limits.

#include "backend/bot_server_client.h"
#include "support/fake_server.h"

#include <QNetworkAccessManager>
#include <QTest>
#include <optional>

namespace {

// Each test builds its own Harness, which pairs a scripted HTTP server with a real BotServerClient
// pointed at it. A test scripts the answer with reply(), starts a client call through await() or
// list(), and then checks the BotReply it gets or the requests the server recorded. The client is
// declared last and so destroyed first, while the network manager and server it works with still
// exist. Its token callback captures this, so a Harness has to stay at one address.
struct Harness {
    FakeServer server;
    QNetworkAccessManager network;
    QString accessToken; // the signed-in user's, as the client reads it at each request
    std::unique_ptr<BotServerClient> bot;

    Harness()
    {
        // Listening comes before httpUrl() is read for the client's base address. qFatal ends the
        // whole run, since no test here can do anything without the server.
        if (!server.listen())
            qFatal("fake server cannot listen");
        QUrl base = server.httpUrl();
        // The client's endpoints are appended to this path: "/status" is expected at the server as
        // "/bot_velora/status".
        base.setPath(QStringLiteral("/bot_velora"));
        bot = std::make_unique<BotServerClient>(network, base, [this] { return accessToken; });
    }

    // Scripts one answer for every later request, whatever its method or path, until the next call
    // replaces it.
    void reply(int status, QByteArray body, int delayMs = 0)
    {
        // Captured by value because the handler runs after reply() has returned.
        server.setHandler([=](const FakeServer::Request &) {
            return FakeServer::Reply{status, body, {}, delayMs};
        });
    }

    // T can't be deduced from the arguments, so callers name it. The result is empty if no
    // callback came within 5 seconds, which is why tests check the optional before looking inside
    // it.
    template<typename T, typename Start> std::optional<BotReply<T>> await(Start start)
    {
        QObject context;
        std::optional<BotReply<T>> reply;
        start(&context, [&](BotReply<T> r) { reply = std::move(r); });
        // qWaitFor keeps processing events, which the network manager needs to deliver its reply.
        // A time-out only warns here: QVERIFY returns without a value on failure and so can't be
        // used in this function, and the caller's QVERIFY on the empty optional fails the test
        // instead.
        if (!QTest::qWaitFor([&] { return reply.has_value(); }, 5000))
            qWarning("no reply in time");
        return reply;
    }

    // The operation is the tail of the endpoint's path, as the data rows spell it. Any text other
    // than the first three runs removeFromBlacklist, so a new operation needs its own branch.
    std::optional<BotReply<BotListResult>> list(const QString &operation, const QString &number)
    {
        return await<BotListResult>([&](QObject *c, auto done) {
            if (operation == "whitelist/add")
                bot->addToWhitelist(number, c, done);
            else if (operation == "whitelist/remove")
                bot->removeFromWhitelist(number, c, done);
            else if (operation == "blacklist/add")
                bot->addToBlacklist(number, c, done);
            else
                bot->removeFromBlacklist(number, c, done);
        });
    }
};

using Kind = BotReply<BotListResult>::Kind;

} // namespace

// Both types are used as column types of test data, which QTest stores by metatype. The macro
// specialises a template of the global namespace, so it has to stand outside the anonymous one.
Q_DECLARE_METATYPE(Kind)
Q_DECLARE_METATYPE(std::optional<QStringList>)

class BotClientTest : public QObject {
    Q_OBJECT
private slots:
    void requestsAsSent();
    // QTest calls the slot with the _data suffix first, then runs the slot of the same name once
    // for each row, so the two names must keep matching.
    void settingsWithDefaults_data();
    void settingsWithDefaults();
    void statusWithDefaults_data();
    void statusWithDefaults();
    void listChanges_data();
    void listChanges();
    void toggleTakesStateBeforeMessageCheck_data();
    void toggleTakesStateBeforeMessageCheck();
    void otherStatusesAreIgnored_data();
    void otherStatusesAreIgnored();
    void errorsOfTransportAndShape_data();
    void errorsOfTransportAndShape();
    void statusTimeLimit();
};

// Makes seven calls one after another and then compares the server's record with the expected
// list, position by position. Waiting for each reply before the next call keeps that order fixed.
void BotClientTest::requestsAsSent()
{
    Harness h;
    // One body serves all the calls, as it holds the keys of settings, both lists, the switch and
    // the message together. The QVERIFY lines below check only that a reply arrived, not that it
    // was a success.
    h.reply(200, R"({"settings":{},"whitelist":[],"blacklist":[],"bot_enabled":true,"message":"ok"})");
    h.accessToken = QStringLiteral("token-1");
    QVERIFY(h.await<BotStatus>([&](QObject *c, auto done) { h.bot->fetchStatus(c, done); }));
    QVERIFY(h.await<BotSettings>([&](QObject *c, auto done) { h.bot->fetchSettings(c, done); }));
    QVERIFY(h.await<BotToggleResult>([&](QObject *c, auto done) { h.bot->toggleBot(c, done); }));
    QVERIFY(h.await<std::monostate>(
        [&](QObject *c, auto done) { h.bot->setResponseTypes(true, false, true, c, done); }));
    // A refreshed session's token goes with the next request.
    h.accessToken = QStringLiteral("token-2");
    // The spaces around the number are deliberate: the expected body holds " +57 300 " unchanged,
    // so the client must neither trim nor reformat it.
    QVERIFY(h.list("whitelist/add", " +57 300 "));
    QVERIFY(h.list("blacklist/remove", "123"));
    // Signed out: no credentials at all.
    h.accessToken.clear();
    QVERIFY(h.await<BotStatus>([&](QObject *c, auto done) { h.bot->fetchStatus(c, done); }));

    struct Expected {
        QByteArray method;
        QString path;
        QByteArray body;
        QByteArray authorization;
    };
    const QList<Expected> expected{
        {"GET", "/bot_velora/status", {}, "Bearer token-1"},
        {"GET", "/bot_velora/settings", {}, "Bearer token-1"},
        {"POST", "/bot_velora/bot/toggle", {}, "Bearer token-1"},
        {"POST", "/bot_velora/bot/response-types",
         R"({"respond_to_contacts":true,"respond_to_non_contacts":false,"respond_to_groups":true})",
         "Bearer token-1"},
        {"POST", "/bot_velora/bot/whitelist/add", R"({"phone_number":" +57 300 "})", "Bearer token-2"},
        {"POST", "/bot_velora/bot/blacklist/remove", R"({"phone_number":"123"})", "Bearer token-2"},
        {"GET", "/bot_velora/status", {}, {}},
    };
    const auto &requests = h.server.requests();
    // A differing count ends the test here, which keeps the indexes in the loop within both lists.
    QCOMPARE(requests.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        QCOMPARE(requests[i].method, expected[i].method);
        QCOMPARE(requests[i].path, expected[i].path);
        // Bodies are compared byte for byte, so the order of the keys and the absence of spaces
        // are part of the check, although JSON gives them no meaning.
        QCOMPARE(requests[i].body, expected[i].body);
        // The content type is tied to having a body, not to the method: the toggle is a POST
        // without a body and must not carry one.
        QCOMPARE(requests[i].header("Content-Type"),
                 expected[i].body.isEmpty() ? QByteArray() : QByteArray("application/json"));
        QCOMPARE(requests[i].header("Authorization"), expected[i].authorization);
        // The "apikey" header belongs to Supabase requests; the bot server must get the user's
        // bearer token alone.
        QCOMPARE(requests[i].header("apikey"), QByteArray());
    }
}

// Missing and null fields take defaults, while a present field of the wrong type fails the whole
// reply. "1,1,0,0||" reads as bot enabled, contacts answered, non-contacts and groups not, and
// both lists empty.
void BotClientTest::settingsWithDefaults_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("expected"); // enabled,contacts,nonContacts,groups|white|black, or the error
    QTest::newRow("empty record: defaults") << QByteArray(R"({"settings":{}})") << true << "1,1,0,0||";
    QTest::newRow("nulls: defaults")
        << QByteArray(
               R"({"settings":{"bot_enabled":null,"respond_to_groups":null,"whitelist_numbers":null}})")
        << true << "1,1,0,0||";
    // Each switch is the opposite of its default, so a field that was not read would show. The
    // numbers "2","1" are out of order to catch any sorting.
    QTest::newRow("all given, lists in server order")
        << QByteArray(
               R"({"settings":{"bot_enabled":false,"respond_to_contacts":false,"respond_to_non_contacts":true,)"
               R"("respond_to_groups":true,"whitelist_numbers":["2","1"],"blacklist_numbers":["9"]}})")
        << true << "0,0,1,1|2;1|9";
    QTest::newRow("no settings record")
        << QByteArray(R"({"ok":true})") << false << "Unexpected reply: no \"settings\" record";
    QTest::newRow("switch of another type") << QByteArray(R"({"settings":{"bot_enabled":"yes"}})") << false
                                            << "Unexpected reply: \"bot_enabled\" is not true/false";
    // One bad item rejects the reply; the 2 is neither converted to text nor skipped.
    QTest::newRow("number that is not a text")
        << QByteArray(R"({"settings":{"whitelist_numbers":["1",2]}})") << false
        << "Unexpected reply: \"whitelist_numbers\" holds something other than texts";
}

void BotClientTest::settingsWithDefaults()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, ok);
    QFETCH(QString, expected);
    Harness h;
    h.reply(200, body);
    const auto reply = h.await<BotSettings>([&](QObject *c, auto done) { h.bot->fetchSettings(c, done); });
    QVERIFY(reply);
    QCOMPARE(reply->ok(), ok);
    // A failure must carry no partly read settings, so the value has to be empty as well.
    if (!ok) {
        QCOMPARE(reply->error, expected);
        QVERIFY(!reply->value);
        return;
    }
    const BotSettings &s = *reply->value;
    // Flattens the settings into the form of the "expected" column, so one comparison covers all
    // six fields. The row with everything given becomes "0,0,1,1|2;1|9".
    const QString actual = QStringLiteral("%1,%2,%3,%4|%5|%6")
                               .arg(int(s.botEnabled))
                               .arg(int(s.respondToContacts))
                               .arg(int(s.respondToNonContacts))
                               .arg(int(s.respondToGroups))
                               .arg(s.whitelistNumbers.join(';'), s.blacklistNumbers.join(';'));
    QCOMPARE(actual, expected);
}

// Every row here must succeed, as absent status fields have display defaults: "N/A" for the phone
// and "0" for each counter.
void BotClientTest::statusWithDefaults_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("processed");
    QTest::addColumn<QString>("attempts");
    QTest::newRow("empty object") << QByteArray("{}") << false << "N/A"
                                  << "0"
                                  << "0";
    QTest::newRow("connected with metrics")
        << QByteArray(R"({"connection_state":"connected","phone_number":"573001112233",)"
                      R"("metrics":{"messagesProcessed":1520,"connectionAttempts":3}})")
        << true << "573001112233"
        << "1520"
        << "3";
    // The comparison is case-sensitive, so "Connected" is not connected. Defaults apply field by
    // field: the given 2.5 keeps its fraction, while the missing connectionAttempts beside it
    // still shows "0".
    QTest::newRow("only exactly connected counts")
        << QByteArray(R"({"connection_state":"Connected","metrics":{"messagesProcessed":2.5}})") << false
        << "N/A"
        << "2.5"
        << "0";
}

void BotClientTest::statusWithDefaults()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, connected);
    QFETCH(QString, phone);
    QFETCH(QString, processed);
    QFETCH(QString, attempts);
    Harness h;
    h.reply(200, body);
    const auto reply = h.await<BotStatus>([&](QObject *c, auto done) { h.bot->fetchStatus(c, done); });
    QVERIFY(reply && reply->ok());
    QCOMPARE(reply->value->isConnected(), connected);
    QCOMPARE(reply->value->phoneNumberText(), phone);
    QCOMPARE(reply->value->messagesProcessedText(), processed);
    QCOMPARE(reply->value->connectionAttemptsText(), attempts);
}

// The kind and the value are separate expectations, because a failed reply may still carry the
// list the server sent.
void BotClientTest::listChanges_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<Kind>("kind");
    // No list and an empty list differ: std::nullopt means that nothing was taken over, while an
    // empty QStringList means the server's list is now empty.
    QTest::addColumn<std::optional<QStringList>>("taken"); // the list taken over, if any
    QTest::addColumn<QString>("text");                     // the message, or the error

    const QString noMessage = QStringLiteral("Unexpected reply: \"message\" is missing or not a text");
    QTest::newRow("add: list and message")
        << "whitelist/add" << QByteArray(R"({"whitelist":["1","2"],"message":"Agregado"})") << Kind::Success
        << std::optional<QStringList>(QStringList{"1", "2"}) << "Agregado";
    // The list is read before the message is checked. The change was already reported by the
    // server, so the value holds "9" even though the kind is Failure.
    QTest::newRow("add without message: list taken, then an error")
        << "blacklist/add" << QByteArray(R"({"blacklist":["9"]})") << Kind::Failure
        << std::optional<QStringList>(QStringList{"9"}) << noMessage;
    QTest::newRow("add with a message that is not a text")
        << "whitelist/add" << QByteArray(R"({"whitelist":[],"message":5})") << Kind::Failure
        << std::optional<QStringList>(QStringList()) << noMessage;
    QTest::newRow("remove needs no message")
        << "whitelist/remove" << QByteArray(R"({"whitelist":["2"]})") << Kind::Success
        << std::optional<QStringList>(QStringList{"2"}) << "";
    // The reply has only a whitelist, and a blacklist removal must not mistake it for its own
    // result.
    QTest::newRow("remove from the other list reads its own key")
        << "blacklist/remove" << QByteArray(R"({"whitelist":["2"]})") << Kind::Failure
        << std::optional<QStringList>()
        << "Unexpected reply: \"blacklist\" is missing or not a list of texts";
    QTest::newRow("list with a number that is not a text")
        << "whitelist/add" << QByteArray(R"({"whitelist":[1],"message":"x"})") << Kind::Failure
        << std::optional<QStringList>()
        << "Unexpected reply: \"whitelist\" is missing or not a list of texts";
}

void BotClientTest::listChanges()
{
    QFETCH(QString, operation);
    QFETCH(QByteArray, body);
    QFETCH(Kind, kind);
    QFETCH(std::optional<QStringList>, taken);
    QFETCH(QString, text);
    Harness h;
    h.reply(200, body);
    const auto reply = h.list(operation, "300");
    QVERIFY(reply);
    QCOMPARE(reply->kind, kind);
    // Checked before the value is used below. Each row that expects Success also expects a list,
    // so reading the message from the value is covered too.
    QCOMPARE(reply->value.has_value(), taken.has_value());
    if (taken)
        QCOMPARE(reply->value->numbers, *taken);
    QCOMPARE(kind == Kind::Success ? reply->value->message : reply->error, text);
}

// The toggle follows the same order as adding a number: without a message the reply is not ok, yet
// the state it gave is still there. Without a state there is no value at all.
void BotClientTest::toggleTakesStateBeforeMessageCheck_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("hasState");
    QTest::newRow("state and message")
        << QByteArray(R"({"bot_enabled":false,"message":"Bot desactivado"})") << true << true;
    QTest::newRow("state without message") << QByteArray(R"({"bot_enabled":false})") << false << true;
    QTest::newRow("no state") << QByteArray(R"({"message":"x"})") << false << false;
}

void BotClientTest::toggleTakesStateBeforeMessageCheck()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, ok);
    QFETCH(bool, hasState);
    Harness h;
    h.reply(200, body);
    const auto reply = h.await<BotToggleResult>([&](QObject *c, auto done) { h.bot->toggleBot(c, done); });
    QVERIFY(reply);
    QCOMPARE(reply->ok(), ok);
    QCOMPARE(reply->value.has_value(), hasState);
    // Both rows with a state send false, so the literal is enough here.
    if (hasState)
        QCOMPARE(reply->value->botEnabled, false);
    if (ok)
        QCOMPARE(reply->value->message, QStringLiteral("Bot desactivado"));
}

void BotClientTest::otherStatusesAreIgnored_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("404") << 404 << QByteArray("not found");
    // This body would be a full success with status 200, which shows that the status alone
    // decides.
    QTest::newRow("201") << 201 << QByteArray(R"({"whitelist":["1"],"message":"x"})");
    QTest::newRow("500 json") << 500 << QByteArray(R"({"error":"x"})");
}

// Ignored is an outcome of its own, with neither a value nor an error text. It is checked for a
// list change and for a status request.
void BotClientTest::otherStatusesAreIgnored()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    Harness h;
    h.reply(status, body);
    const auto add = h.list("whitelist/add", "300");
    QVERIFY(add);
    QVERIFY(add->ignored());
    QVERIFY(!add->value);
    QVERIFY(add->error.isEmpty());
    // The handler set above still answers, so this second request gets the row's status too, not
    // 200.
    const auto status200 = h.await<BotStatus>([&](QObject *c, auto done) { h.bot->fetchStatus(c, done); });
    QVERIFY(status200 && status200->ignored());
}

void BotClientTest::errorsOfTransportAndShape_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("error");
    // The text and offset come from the JSON parser, so a change in its wording would fail this
    // row.
    QTest::newRow("not json") << QByteArray("OK") << "Invalid JSON reply: illegal value at offset 1";
    // "[]" is valid JSON, so it passes the parser and is stopped by the check for an object.
    QTest::newRow("not an object") << QByteArray("[]") << "Unexpected reply: not a JSON object";
}

void BotClientTest::errorsOfTransportAndShape()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, error);
    Harness h;
    h.reply(200, body);
    // This call has no data to hand back, hence std::monostate, but its reply must still be a JSON
    // object.
    const auto reply = h.await<std::monostate>(
        [&](QObject *c, auto done) { h.bot->setResponseTypes(true, true, true, c, done); });
    QVERIFY(reply && reply->failed());
    QCOMPARE(reply->error, error);
}

// Checks that status requests have a shorter limit than the others, and that a reply arriving
// after the time-out does not reach the callback a second time.
void BotClientTest::statusTimeLimit()
{
    Harness h;
    // Limits far apart, so that a busy machine cannot make the second one look like the first.
    h.bot->setTimeouts(200, 4000);
    // 600 ms lies between the two limits: past the 200 ms for status, well within the 4000 ms for
    // the rest.
    h.reply(200, "{}", 600);
    // Replies are collected in a list, not through await(), so that a second callback would be
    // counted. The context lives to the end of the test, so its destruction can't be what keeps a
    // late callback away.
    QList<BotReply<BotStatus>> replies;
    QObject context;
    h.bot->fetchStatus(&context, [&](BotReply<BotStatus> r) { replies.append(r); });
    QTRY_COMPARE(replies.size(), 1);
    QVERIFY(replies[0].failed());
    QCOMPARE(replies[0].error, QStringLiteral("Time-out: no reply within 0.2 s"));
    // The late reply is written, and taken in (or dropped) by the client.
    QVERIFY(h.server.waitForHeldReplies());
    QVERIFY(h.server.barrier(&h.network));
    // This count means something only after the two waits above; before them the late reply might
    // simply not have arrived yet.
    QCOMPARE(replies.size(), 1);

    // Other requests wait for their own, longer limit.
    h.reply(200, R"({"settings":{}})", 600);
    // The same 600 ms delay now succeeds. The 4000 ms limit also stays below the 5000 ms that
    // await() allows, so a client time-out would be seen as a failed reply, not as a missing one.
    const auto settings = h.await<BotSettings>([&](QObject *c, auto done) { h.bot->fetchSettings(c, done); });
    QVERIFY(settings && settings->ok());
}

// The guiless main sets up a QCoreApplication, which gives the network code its event loop without
// needing a display.
QTEST_GUILESS_MAIN(BotClientTest)
#include "bot_client_test.moc"
