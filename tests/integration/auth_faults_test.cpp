/*
 * Feeds SupabaseClient scripted HTTP replies and checks what it makes of them: which error text
 * reaches the caller, when a failed refresh costs the session, and what late or absent replies do.
 * Each test starts with a new listening FakeServer, and most install a handler that returns a
 * status, body, headers and a delay. The server's record of requests then shows what the client
 * sent. Tests that need a signed-in user restore a saved session instead of signing in, so the
 * record starts with the call under test.
 */
#include "backend/session_store.h"
#include "backend/supabase_client.h"
#include "integration/auth_test_support.h"
#include "support/fake_server.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace authtest;

namespace {

using Headers = QList<QPair<QByteArray, QByteArray>>;

// The readable text is in "error_description"; "error" holds only the code.
const QByteArray legacyBody = R"({"error":"invalid_grant","error_description":"Invalid login credentials"})";
// Here "code" is the numeric HTTP status, the symbolic code is in "error_code" and the text in
// "msg".
const QByteArray currentBody =
    R"({"code":400,"error_code":"invalid_credentials","msg":"Invalid login credentials"})";
// Here "code" is itself the symbolic code and the text is in "message", so the type of "code"
// differs between the formats.
const QByteArray versionedBody = R"({"code":"invalid_credentials","message":"Invalid login credentials"})";
// Has a "message" but no code at all, which sets it apart from a refusal by the auth service.
const QByteArray gatewayBody =
    R"({"message":"Invalid API key","hint":"Double check your Supabase `anon` or `service_role` API key."})";
// Sent along with bodies of the versioned form, as in the rows that use it below.
const Headers versionHeader{{"X-Supabase-Api-Version", "2024-01-01"},
                            {"x-sb-error-code", "invalid_credentials"}};

// The query has to be compared too: a password sign-in posts to the same path with
// grant_type=password.
bool isRefresh(const FakeServer::Request &request)
{
    return request.path == "/auth/v1/token" && request.rawQuery == "grant_type=refresh_token";
}

} // namespace

// The auth client against replies a healthy server rarely gives: each GoTrue error format, the
// gateway's, server errors, late replies and replies that race a sign-out.
class AuthFaultsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeServer> m_fake;

    // A client restored from a saved session "token-1" / "r1".
    std::unique_ptr<SupabaseClient> restoredClient(MemorySessionStore **storeOut = nullptr)
    {
        // The saved session has the same JSON form as the server's token reply. The store moves
        // into the client below, so the pointer handed out through storeOut is valid only as long
        // as that client lives.
        auto store = std::make_unique<MemorySessionStore>(FakeServer::sessionReply("token-1", "r1"));
        if (storeOut)
            *storeOut = store.get();
        auto client = std::make_unique<SupabaseClient>(m_fake->httpUrl(), "anon-key", std::move(store));
        client->initialize();
        return client;
    }

    // Counts refreshes only, leaving out other requests such as sign-outs.
    int refreshRequests() const
    {
        int n = 0;
        for (const auto &request : m_fake->requests())
            n += isRefresh(request) ? 1 : 0;
        return n;
    }

private slots:
    // No handler is installed here; a test that expects an answer sets its own before making the
    // call.
    void init()
    {
        m_fake = std::make_unique<FakeServer>();
        QVERIFY(m_fake->listen());
    }
    void cleanup() { m_fake.reset(); }

    // The same sentence is expected from three different body formats, so a caller can show the
    // error without knowing which format the server used.
    void signInErrorsCarryTheServersDescription_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<Headers>("headers");
        QTest::addColumn<QString>("message");
        QTest::newRow("legacy OAuth form") << 400 << legacyBody << Headers{} << "Invalid login credentials";
        QTest::newRow("current form") << 400 << currentBody << Headers{} << "Invalid login credentials";
        QTest::newRow("versioned form")
            << 400 << versionedBody << versionHeader << "Invalid login credentials";
        QTest::newRow("gateway: wrong key") << 401 << gatewayBody << Headers{} << "Invalid API key";
        QTest::newRow("rate limited")
            << 429
            << QByteArray(
                   R"({"code":429,"error_code":"over_request_rate_limit","msg":"Request rate limit reached"})")
            << Headers{} << "Request rate limit reached";
        // With no JSON to read, the message is built from the status line: the code and its reason
        // phrase.
        QTest::newRow("proxy page without JSON")
            << 502 << QByteArray("<html>Bad Gateway</html>") << Headers{} << "502 Bad Gateway";
    }

    void signInErrorsCarryTheServersDescription()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(Headers, headers);
        QFETCH(QString, message);
        // Reply fields are status, body, headers and delay; 0 answers at once.
        m_fake->setHandler([&](const FakeServer::Request &) {
            return FakeServer::Reply{status, body, headers, 0};
        });
        // Starts from an empty store, so a user present after the failed sign-in could only have
        // come from the error reply.
        SupabaseClient client(m_fake->httpUrl(), "anon-key", std::make_unique<MemorySessionStore>());

        const Result<AuthSession> result = signIn(client, "ana@velora.test", "secreto");
        QVERIFY(!result.ok());
        QCOMPARE(result.error(), message);
        QVERIFY(!client.currentUser());
    }

    void signInSendsTheGrantAsTheProtocolGivesIt()
    {
        m_fake->setHandler([](const FakeServer::Request &) {
            return FakeServer::Reply{200, FakeServer::sessionReply("token-9", "r9"), {}, 0};
        });
        SupabaseClient client(m_fake->httpUrl(), "anon-key", std::make_unique<MemorySessionStore>());
        // The password holds a quote, a backslash and a non-ASCII letter, the characters most
        // easily damaged when JSON is written.
        QVERIFY(signIn(client, "ana@velora.test", "se\"cre\\to ñ").ok());

        const FakeServer::Request &request = m_fake->requests().constFirst();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QStringLiteral("/auth/v1/token"));
        QCOMPARE(request.rawQuery, QByteArray("grant_type=password"));
        QCOMPARE(request.header("apikey"), QByteArray("anon-key"));
        // Keys in the protocol's order; the password exactly as typed.
        QCOMPARE(request.body, QByteArray("{\"email\":\"ana@velora.test\",\"password\":\"se\\\"cre\\\\to ñ\","
                                          "\"gotrue_meta_security\":{}}"));
        QCOMPARE(client.accessToken(), QStringLiteral("token-9"));
    }

    // The session goes when the reply says that the refresh token or the user is no longer good.
    // It stays when the trouble lies elsewhere, as with the project key, a rate limit or a failing
    // server, because a later attempt may still succeed.
    void refreshOutcomeDecidesWhetherTheSessionStays_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<Headers>("headers");
        QTest::addColumn<bool>("kept");
        QTest::newRow("refresh token not found")
            << 400
            << QByteArray(
                   R"({"code":"refresh_token_not_found","message":"Invalid Refresh Token: Refresh Token Not Found"})")
            << versionHeader << false;
        QTest::newRow("legacy invalid grant") << 400 << legacyBody << Headers{} << false;
        QTest::newRow("user banned")
            << 400 << QByteArray(R"({"code":400,"error_code":"user_banned","msg":"User is banned"})")
            << Headers{} << false;
        // The status alone does not settle it: this 401 is about the project key and says nothing
        // against the refresh token.
        QTest::newRow("gateway refuses the key") << 401 << gatewayBody << Headers{} << true;
        QTest::newRow("rate limited") << 429 << QByteArray(R"({"msg":"slow down"})") << Headers{} << true;
        QTest::newRow("server error")
            << 500 << QByteArray(R"({"code":500,"msg":"Unexpected failure"})") << Headers{} << true;
        // An empty body gives no text to quote, yet the test still requires a non-empty error.
        QTest::newRow("unavailable") << 503 << QByteArray() << Headers{} << true;
    }

    void refreshOutcomeDecidesWhetherTheSessionStays()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(Headers, headers);
        QFETCH(bool, kept);
        m_fake->setHandler([&](const FakeServer::Request &) {
            return FakeServer::Reply{status, body, headers, 0};
        });
        MemorySessionStore *store = nullptr;
        auto client = restoredClient(&store);
        QSignalSpy changed(client.get(), &SupabaseClient::sessionChanged);

        // Accepts both wordings, since the rows cover dropped and kept sessions. If neither is
        // logged, Qt Test fails the row.
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^Session refresh (refused|failed)"));
        const Result<void> result = refresh(*client);
        QVERIFY(!result.ok());
        QVERIFY(!result.error().isEmpty());
        // Memory, store and signal have to agree: a kept session means a current user, saved data
        // and 0 signals; a dropped one means no user, an empty store and 1 signal.
        QCOMPARE(client->currentUser().has_value(), kept);
        QCOMPARE(store->saved().isEmpty(), !kept);
        QCOMPARE(changed.count(), kept ? 0 : 1);
    }

    void refreshKeepsTheSessionWhenTheNetworkIsDown()
    {
        auto client = restoredClient();
        // The client is built first because it takes its URL from the server; from here on
        // connections are refused.
        m_fake.reset();
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^Session refresh failed"));
        const Result<void> result = refresh(*client);
        QCOMPARE(result.error(), QStringLiteral("Connection refused"));
        QVERIFY(client->currentUser());
        // The old token stays in use, so losing the network does not sign the user out.
        QCOMPARE(client->accessToken(), QStringLiteral("token-1"));
    }

    void oneRefreshAtATime()
    {
        m_fake->setHandler([](const FakeServer::Request &) {
            // The delay keeps the first refresh open while the other calls are made.
            return FakeServer::Reply{200, FakeServer::sessionReply("token-2", "r2"), {}, 300};
        });
        auto client = restoredClient();
        QSignalSpy renewed(client.get(), &SupabaseClient::accessTokenChanged);
        QObject context;
        int successes = 0;
        // The event loop does not run between these calls, so no reply can be taken in before the
        // third is made. The later two must join the refresh under way.
        for (int i = 0; i < 3; ++i)
            client->refreshSession(&context, [&](Result<void> r) { successes += r.ok() ? 1 : 0; });

        // All three callers have to be told of the success, although only one request is sent.
        QVERIFY(QTest::qWaitFor([&] { return successes == 3; }, 5000));
        QCOMPARE(refreshRequests(), 1);
        QCOMPARE(renewed.count(), 1);
        QCOMPARE(client->accessToken(), QStringLiteral("token-2"));
        // The request carries "r1", the refresh token of the restored session.
        QCOMPARE(m_fake->requests().constFirst().body, QByteArray(R"({"refresh_token":"r1"})"));
    }

    void aRefreshThatOutlivesItsSessionChangesNothing()
    {
        // The refresh reply is held back while the sign-out is answered at once, so the new token
        // arrives after the session has ended.
        m_fake->setHandler([](const FakeServer::Request &request) {
            if (isRefresh(request))
                return FakeServer::Reply{200, FakeServer::sessionReply("token-2", "r2"), {}, 400};
            return FakeServer::Reply{204, {}, {}, 0};
        });
        MemorySessionStore *store = nullptr;
        auto client = restoredClient(&store);
        QObject context;
        std::optional<Result<void>> refreshed;
        // Started without waiting, so it is still open when sign-out begins. The refresh() helper
        // would wait for the reply and there would be no race.
        client->refreshSession(&context, [&](Result<void> r) { refreshed.emplace(r); });
        QVERIFY(signOut(*client).ok());
        QVERIFY(QTest::qWaitFor([&] { return refreshed.has_value(); }, 5000));

        // The late token must not sign the user back in.
        QVERIFY(!refreshed->ok());
        QVERIFY(!client->currentUser());
        QVERIFY(store->saved().isEmpty());
    }

    void signOutStatuses_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error"); // empty: counts as done
        // 401, 403 and 404 count as done like 204: the server no longer accepts the session, so
        // there is nothing left to end. Only the 500 row is reported as an error.
        QTest::newRow("no content") << 204 << QByteArray() << "";
        QTest::newRow("no authorization")
            << 401 << QByteArray(R"({"code":401,"error_code":"no_authorization","msg":"x"})") << "";
        QTest::newRow("bad jwt") << 403 << QByteArray(R"({"code":"bad_jwt","message":"invalid JWT"})") << "";
        QTest::newRow("session gone") << 404 << QByteArray(R"({"msg":"not found"})") << "";
        QTest::newRow("server error")
            << 500 << QByteArray(R"({"code":500,"msg":"Database error"})") << "Database error";
    }

    void signOutStatuses()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        m_fake->setHandler([&](const FakeServer::Request &) {
            return FakeServer::Reply{status, body, {}, 0};
        });
        MemorySessionStore *store = nullptr;
        auto client = restoredClient(&store);

        const Result<void> result = signOut(*client);
        // An empty cell stands for success, and the next check then also requires the error text
        // of a success to be empty.
        QCOMPARE(result.ok(), error.isEmpty());
        QCOMPARE(result.error(), error);
        // Whatever the server said, this machine is signed out.
        QVERIFY(!client->currentUser());
        QVERIFY(store->saved().isEmpty());

        const FakeServer::Request &request = m_fake->requests().constFirst();
        QCOMPARE(request.path, QStringLiteral("/auth/v1/logout"));
        // The session is dropped locally, but the request must still carry its token, or the
        // server could not tell which session to end.
        QCOMPARE(request.header("authorization"), QByteArray("Bearer token-1"));
    }

    void repliesForAClosedScreenAreDropped()
    {
        // The delay makes sure that the reply comes after the screen below has been destroyed.
        m_fake->setHandler([](const FakeServer::Request &) {
            return FakeServer::Reply{400, currentBody, {}, 300};
        });
        SupabaseClient client(m_fake->httpUrl(), "anon-key", std::make_unique<MemorySessionStore>());
        bool called = false;
        {
            // This object is the call's context. It is destroyed at the end of the scope, before
            // the event loop has run, so its callback must never be called.
            QObject screen;
            client.signInWithPassword("a@b.c", "secreto", &screen,
                                      [&](Result<AuthSession>) { called = true; });
        }
        // The request may not have left yet when the scope ends, so its arrival is awaited first.
        QVERIFY(QTest::qWaitFor([&] { return !m_fake->requests().isEmpty(); }, 5000));
        // The late reply is written, and taken in (or dropped) by the client.
        QVERIFY(m_fake->waitForHeldReplies());
        QVERIFY(m_fake->barrier(client.network()));
        // Means something only after the waits above; checked earlier, it would hold simply
        // because the reply had not arrived.
        QVERIFY(!called);
    }

    void expiredSavedSessionIsRenewedAtOnce()
    {
        QJsonObject saved = QJsonDocument::fromJson(FakeServer::sessionReply("token-old", "r1")).object();
        // "token-old" is no JWT and has no "exp" to read, so here the expiry has to come from this
        // saved field, set 10 s in the past.
        saved.insert("expires_at", double(QDateTime::currentSecsSinceEpoch() - 10));
        m_fake->setHandler([](const FakeServer::Request &) {
            return FakeServer::Reply{200, FakeServer::sessionReply("token-new", "r2"), {}, 0};
        });
        SupabaseClient client(m_fake->httpUrl(), "anon-key",
                              std::make_unique<MemorySessionStore>(QJsonDocument(saved).toJson()));
        client.initialize();
        // The expired session is current straight after initialize(), so the user is known while
        // the renewal is still to come.
        QCOMPARE(client.accessToken(), QStringLiteral("token-old"));
        QVERIFY(m_fake->requests().isEmpty()); // nothing waited for the network
        // Attached in time: no request has been sent yet, so the renewal cannot have been
        // signalled already.
        QSignalSpy renewed(&client, &SupabaseClient::accessTokenChanged);
        QVERIFY(renewed.wait(5000));
        QCOMPARE(client.accessToken(), QStringLiteral("token-new"));
    }
};

QTEST_GUILESS_MAIN(AuthFaultsTest)
#include "auth_faults_test.moc"
