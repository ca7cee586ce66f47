// Every request of the console that changes something, against a server that reads it and closes
// the connection without a reply: the server sees it once, and the caller gets the failure. Qt's
// HTTP stack would otherwise send it again on a new connection by itself, so that a toggle could
// flip the bot twice while the user reads an error.

#include "backend/admin_function_call.h"
#include "backend/bot_server_client.h"
#include "backend/postgrest_client.h"
#include "backend/session_store.h"
#include "backend/supabase_client.h"
#include "support/fake_server.h"

#include <QJsonObject>
#include <QTest>
#include <functional>
#include <memory>
#include <optional>

namespace {

// What a call ended with: its failure text, or nothing for a success.
using Outcome = std::optional<QString>;
using Report = std::function<void(Outcome)>;

// A fake server with both clients pointed at it, built afresh for each row. The order of the
// members matters: the bot client uses the network manager of the Supabase client, so it is
// declared after it and destroyed before it, and the server outlives both.
struct Harness {
    FakeServer server;
    std::unique_ptr<SupabaseClient> client;
    std::unique_ptr<BotServerClient> bot;

    Harness()
    {
        // A constructor cannot fail a test the way QVERIFY does, so the program stops here.
        if (!server.listen())
            qFatal("fake server cannot listen");
        // The store starts out with a session, so the refresh and sign-out rows have one to work
        // with.
        client = std::make_unique<SupabaseClient>(
            server.httpUrl(), QStringLiteral("anon-key"),
            std::make_unique<MemorySessionStore>(FakeServer::sessionReply(QStringLiteral("user-token"))));
        client->initialize();
        // The bot shares the server's address and differs only in its path, so one list of
        // requests covers both clients.
        QUrl botUrl = server.httpUrl();
        botUrl.setPath(QStringLiteral("/bot_velora"));
        bot = std::make_unique<BotServerClient>(*client->network(), botUrl);
    }

    // Compares the whole path and ignores the method, so a repeat is counted whatever method it
    // uses.
    int requestsTo(const QString &path) const
    {
        int count = 0;
        for (const FakeServer::Request &request : server.requests())
            count += request.path == path ? 1 : 0;
        return count;
    }
};

// A template because the bot calls may answer with different reply types; it needs only failed()
// and error.
template<typename Reply> Outcome botOutcome(const Reply &reply)
{
    return reply.failed() ? Outcome(reply.error) : Outcome();
}

Outcome resultOutcome(const Result<void> &result)
{
    return result.ok() ? Outcome() : Outcome(result.error());
}

// The body is the same for either method, so the DELETE row carries one too.
AdminFunctionCall adminCall(const QString &path, const QByteArray &method)
{
    AdminFunctionCall call;
    call.path = path;
    call.method = method;
    call.body = nlohmann::ordered_json{{"user_id", "u1"}};
    return call;
}

} // namespace

using Start = std::function<void(Harness &, QObject *, Report)>;
// Test data columns hold their values as QVariant, which needs a registered type. The alias also
// keeps the commas of the function type out of the macro's argument.
Q_DECLARE_METATYPE(Start)

class UnansweredWritesTest : public QObject {
    Q_OBJECT

private slots:
    void sentOnceAndFailed_data();
    void sentOnceAndFailed();
};

// Each row pairs the path expected at the server with a function that starts one write. The rows
// are built before any Harness exists, so the function receives it as an argument, with the
// context object and the callback to report to.
void UnansweredWritesTest::sentOnceAndFailed_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<Start>("start");

    const QJsonObject entry{{QStringLiteral("keyword"), QStringLiteral("horario")}};
    QTest::newRow("table insert") << "/rest/v1/knowledge_base_velora"
                                  << Start([entry](Harness &h, QObject *c, Report report) {
                                         // The PostgrestClient is a temporary that is gone when
                                         // this statement ends, while the request is still under
                                         // way. The answer therefore has to arrive without it.
                                         PostgrestClient(*h.client).insert(
                                             QStringLiteral("knowledge_base_velora"), entry, c,
                                             [report](Result<void> r) { report(resultOutcome(r)); });
                                     });
    QTest::newRow("table update") << "/rest/v1/orders_velora"
                                  << Start([](Harness &h, QObject *c, Report report) {
                                         PostgrestClient(*h.client).update(
                                             QStringLiteral("orders_velora"), QStringLiteral("7"),
                                             QJsonObject{
                                                 {QStringLiteral("status"), QStringLiteral("processing")}},
                                             c, [report](Result<void> r) { report(resultOutcome(r)); });
                                     });
    QTest::newRow("table delete") << "/rest/v1/knowledge_base_velora"
                                  << Start([](Harness &h, QObject *c, Report report) {
                                         PostgrestClient(*h.client).remove(
                                             QStringLiteral("knowledge_base_velora"), QStringLiteral("3"), c,
                                             [report](Result<void> r) { report(resultOutcome(r)); });
                                     });
    // The method is captured by value, because the loop is long over when the row runs. The rows
    // are named "admin function POST" and "admin function DELETE".
    for (const QByteArray &method : {QByteArray("POST"), QByteArray("DELETE")}) {
        QTest::addRow("admin function %s", method.constData())
            << "/functions/v1/toggle_user_status" << Start([method](Harness &h, QObject *c, Report report) {
                   // The call's path is relative to the functions URL: /toggle_user_status below
                   // /functions/v1 gives the path expected above.
                   adminCall(QStringLiteral("/toggle_user_status"), method)
                       .run(*h.client, functionsBaseUrlFor(h.client->backendUrl()), c,
                            [report](AdminFunctionReply reply) {
                                // Any kind of reply other than Failed is reported as a success,
                                // which makes the row fail.
                                report(reply.kind == AdminFunctionReply::Kind::Failed ? Outcome(reply.error)
                                                                                      : Outcome());
                            });
               });
    }
    QTest::newRow("bot toggle, no body")
        << "/bot_velora/bot/toggle" << Start([](Harness &h, QObject *c, Report report) {
               h.bot->toggleBot(c, [report](auto reply) { report(botOutcome(reply)); });
           });
    QTest::newRow("bot response types")
        << "/bot_velora/bot/response-types" << Start([](Harness &h, QObject *c, Report report) {
               h.bot->setResponseTypes(true, false, true, c,
                                       [report](auto reply) { report(botOutcome(reply)); });
           });
    QTest::newRow("bot whitelist add")
        << "/bot_velora/bot/whitelist/add" << Start([](Harness &h, QObject *c, Report report) {
               h.bot->addToWhitelist(QStringLiteral("573001112233"), c,
                                     [report](auto reply) { report(botOutcome(reply)); });
           });
    QTest::newRow("sign-in") << "/auth/v1/token" << Start([](Harness &h, QObject *c, Report report) {
        h.client->signInWithPassword(
            QStringLiteral("admin@velora.test"), QStringLiteral("secreto"), c,
            [report](Result<AuthSession> r) { report(r.ok() ? Outcome() : Outcome(r.error())); });
    });
    // Same path as the sign-in row, but it needs no password: it starts from the session in the
    // Harness's store.
    QTest::newRow("session refresh") << "/auth/v1/token" << Start([](Harness &h, QObject *c, Report report) {
        h.client->refreshSession(c, [report](Result<void> r) { report(resultOutcome(r)); });
    });
    // Signing out must report the failure as well, even though the user is leaving anyway.
    QTest::newRow("sign-out") << "/auth/v1/logout" << Start([](Harness &h, QObject *c, Report report) {
        h.client->signOut(c, [report](Result<void> r) { report(resultOutcome(r)); });
    });
}

void UnansweredWritesTest::sentOnceAndFailed()
{
    QFETCH(QString, path);
    QFETCH(Start, start);

    Harness h;
    // The server records the request and then closes the connection without sending a byte of
    // reply.
    h.server.setHandler([](const FakeServer::Request &) {
        FakeServer::Reply reply;
        reply.closeUnanswered = true;
        return reply;
    });
    QObject context;
    // Two levels of optional: the outer one is empty until the callback has run, the inner one is
    // empty for a success. A call that wrongly succeeds thus ends the wait at once and fails the
    // comparison below, instead of looking like a call still waiting.
    std::optional<Outcome> outcome;
    start(h, &context, [&](Outcome o) { outcome = std::move(o); });
    QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 10000);
    // Whatever was still to go out has reached the server by the time this is back.
    QVERIFY(h.server.barrier(h.client->network()));

    QCOMPARE(h.requestsTo(path), 1);
    // The total also rules out requests to other paths, such as a session refresh set off by the
    // failure or one sent while the Harness was built.
    QCOMPARE(h.server.requests().size(), 1);
    // The text is the same for every row, so all the clients have to report a closed connection
    // alike.
    QCOMPARE(*outcome, Outcome(QStringLiteral("Connection closed")));
}

// Nothing here opens a window, so a QCoreApplication is enough and the test runs without a
// display.
QTEST_GUILESS_MAIN(UnansweredWritesTest)
#include "unanswered_writes_test.moc"
