/*
 * Takes SupabaseClient through sign-in, refresh, sign-out and restart against an in-process
 * server, and checks what it keeps in memory, what it saves and which signals it emits. Before
 * each test a new server starts with one account in it. Clients save to a byte array or a
 * temporary file, so a second client opened on the same data behaves like a restarted program.
 * Asynchronous calls mostly go through the authtest helpers, which run the event loop until the
 * reply is in. Saved data must outlive its client, and tests that take the server down copy its
 * URL first.
 */
#include "app/auth_service.h"
#include "backend/session_store.h"
#include "backend/session_store_file.h"
#include "backend/supabase_client.h"
#include "integration/auth_test_support.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace authtest;

namespace {

const QString email = QStringLiteral("ana@velora.test");
const QString password = QStringLiteral("secreto-ana");

// A store the test can look into while the client owns it.
class SharedMemoryStore : public SessionStore {
public:
    // The array is borrowed, not owned: it must outlive the store, and so the client that owns the
    // store. Tests declare it before the client, which makes it the last of the two to be
    // destroyed.
    explicit SharedMemoryStore(QByteArray *data)
        : m_data(data)
    {
    }
    // Nothing saved is reported as a success with an empty array, not as a failure.
    Result<QByteArray> load() override { return Result<QByteArray>::success(*m_data); }
    void save(const QByteArray &session) override { *m_data = session; }
    void clear() override { m_data->clear(); }

private:
    QByteArray *m_data;
};

// An unsigned token that ran out a minute ago: the client reads "exp", the server never sees it.
QString expiredToken()
{
    // Epoch seconds are far below 2^53, so the double holds them exactly: at 1700000000 the claim
    // is 1699999940.
    const QJsonObject claims{{"exp", double(QDateTime::currentSecsSinceEpoch() - 60)}, {"sub", "x"}};
    // JWT parts use the URL-safe alphabet without '=' padding; plain Base64 would not be a valid
    // token part.
    const QByteArray payload = QJsonDocument(claims)
                                   .toJson(QJsonDocument::Compact)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return QStringLiteral("eyJhbGciOiJIUzI1NiJ9.") + QString::fromLatin1(payload) + QStringLiteral(".sig");
}

} // namespace

// The backend client's session against a real velora-server (SQLite or PostgreSQL).
class AuthClientTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestServer> m_server;
    // Set by startServer() for the account it creates, and overwritten when a test starts another
    // server.
    QString m_userId;

    // Returns false if either the server or the account cannot be made, so callers wrap it in
    // QVERIFY. A test may call it again for another token lifetime; the account is then created
    // anew in the new server.
    bool startServer(int jwtExpirySeconds = 3600)
    {
        // On a second call the assignment destroys the previous server, so clients built on its
        // URL lose their peer.
        m_server = std::make_unique<TestServer>();
        if (!m_server->start(
                [&](vserver::ServerConfig &config) { config.jwtExpirySeconds = jwtExpirySeconds; }))
            return false;
        return createAccount(*m_server, email, password, QJsonObject{{"full_name", "Ana Ruiz"}}, &m_userId);
    }

    // The client comes back already initialized: a session found in *saved is current on return,
    // and an empty array gives a signed-out client. Needs a running server for the URL and key.
    std::unique_ptr<SupabaseClient> makeClient(QByteArray *saved)
    {
        auto client = std::make_unique<SupabaseClient>(QUrl(m_server->baseUrl()), m_server->anonKey(),
                                                       std::make_unique<SharedMemoryStore>(saved));
        client->initialize();
        return client;
    }

private slots:
    // A failed QVERIFY here makes Qt Test skip the test function, so tests can rely on m_server
    // and the account.
    void init() { QVERIFY(startServer()); }
    // Also runs after tests that have already reset the server, where it does nothing.
    void cleanup() { m_server.reset(); }

    void signInMakesTheSessionCurrentAndSavesIt()
    {
        QByteArray saved;
        auto client = makeClient(&saved);
        // Attached after initialization and before sign-in, so the count of 1 below belongs to the
        // sign-in alone.
        QSignalSpy changed(client.get(), &SupabaseClient::sessionChanged);

        const Result<AuthSession> result = signIn(*client, email, password);
        QVERIFY2(result.ok(), qPrintable(result.error()));
        QCOMPARE(changed.count(), 1);
        QVERIFY(client->currentUser().has_value());
        QCOMPARE(client->currentUser()->email, email);
        QCOMPARE(client->currentUser()->id, m_userId);
        QCOMPARE(client->currentUser()->userMetadata.value("full_name").toString(),
                 QStringLiteral("Ana Ruiz"));
        QCOMPARE(client->accessToken(), result.value().accessToken);
        QCOMPARE(client->bearerToken(), result.value().accessToken);
        // The default lifetime is 3600 s; asking for more than 3000 leaves 600 s for a slow run.
        QVERIFY(result.value().expiresAt > QDateTime::currentSecsSinceEpoch() + 3000);

        const QJsonObject stored = QJsonDocument::fromJson(saved).object();
        QCOMPARE(stored.value("refresh_token").toString(), result.value().refreshToken);

        // Asks the server who the user is, which shows that the session is accepted there and not
        // just stored here. The result type is spelled out because await() cannot deduce it from a
        // lambda.
        const Result<AuthUser> user = await<AuthUser>(
            [&](QObject *context, auto done) { client->fetchUser(context, std::move(done)); });
        QVERIFY2(user.ok(), qPrintable(user.error()));
        QCOMPARE(user.value().id, m_userId);
    }

    void signInFailuresLeaveEverythingAsItWas_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("anonKey"); // empty: the server's own
        QTest::addColumn<QString>("message");
        // A wrong password and an unknown address expect the same text, so the message does not
        // tell which of the two was wrong.
        QTest::newRow("wrong password") << email << "otra-clave"
                                        << ""
                                        << "Invalid login credentials";
        QTest::newRow("unknown user") << "nadie@velora.test" << password << ""
                                      << "Invalid login credentials";
        QTest::newRow("wrong project key") << email << password << "not-the-key"
                                           << "Invalid API key";
        QTest::newRow("no project key") << email << password << "-"
                                        << "No API key found in request";
    }

    void signInFailuresLeaveEverythingAsItWas()
    {
        // These locals hide the file-wide email and password, so the sign-in below uses the row's
        // values.
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, anonKey);
        QFETCH(QString, message);
        QByteArray saved;
        // An empty cell takes the running server's key, "-" becomes a null string for the row
        // without a key, and other text such as "not-the-key" is passed on unchanged.
        const QString key = anonKey.isEmpty() ? m_server->anonKey() : anonKey == "-" ? QString() : anonKey;
        SupabaseClient client(QUrl(m_server->baseUrl()), key, std::make_unique<SharedMemoryStore>(&saved));
        client.initialize();
        QSignalSpy changed(&client, &SupabaseClient::sessionChanged);

        const Result<AuthSession> result = signIn(client, email, password);
        QVERIFY(!result.ok());
        QCOMPARE(result.error(), message);
        QVERIFY(!client.currentUser());
        QCOMPARE(changed.count(), 0);
        QVERIFY(saved.isEmpty());
    }

    void unreachableServerGivesTheNetworkDescription()
    {
        QByteArray saved;
        // Copied while the server still exists; after the reset nothing listens on that port,
        // which is what gets the connection refused.
        const QUrl url(m_server->baseUrl());
        m_server.reset();
        SupabaseClient client(url, QStringLiteral("key"), std::make_unique<SharedMemoryStore>(&saved));
        const Result<AuthSession> result = signIn(client, email, password);
        QVERIFY(!result.ok());
        QCOMPARE(result.error(), QStringLiteral("Connection refused"));
        QVERIFY(!client.currentUser());
    }

    void signOutDropsTheSessionBeforeTheServerAnswers()
    {
        QByteArray saved;
        auto client = makeClient(&saved);
        QVERIFY(signIn(*client, email, password).ok());
        // Keeps the saved session with its refresh token. Clearing the original array later does
        // not affect this copy.
        const QByteArray before = saved;

        QObject context;
        std::optional<Result<void>> result;
        // Called directly instead of through the signOut() helper: that one runs the event loop
        // until the reply, and the state before the reply could no longer be checked.
        client->signOut(&context, [&](Result<void> r) { result.emplace(r); });
        // Gone locally the moment sign-out starts.
        QVERIFY(!client->currentUser());
        QVERIFY(saved.isEmpty());
        // Without a session the bearer token falls back to the project key.
        QCOMPARE(client->bearerToken(), m_server->anonKey());
        QVERIFY(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
        QVERIFY2(result->ok(), qPrintable(result->error()));

        // The server ended the session too: its refresh token no longer works.
        QByteArray copy = before;
        auto other = makeClient(&copy);
        // The ended session still restores, because restoring does not ask the server; only the
        // refresh below finds out.
        QVERIFY(other->currentUser());
        const Result<void> refreshed = refresh(*other);
        QVERIFY(!refreshed.ok());
        QVERIFY(!other->currentUser());
    }

    void signOutWithoutSessionSucceedsQuietly()
    {
        QByteArray saved;
        auto client = makeClient(&saved);
        QSignalSpy changed(client.get(), &SupabaseClient::sessionChanged);
        // With no session to end, sign-out still reports success, and no sessionChanged is emitted
        // as nothing changed.
        QVERIFY(signOut(*client).ok());
        QCOMPARE(changed.count(), 0);
    }

    void refreshRenewsTheTokenAheadOfExpiry()
    {
        // 63 s tokens: renewal is due 60 s before the end, about 3 s after sign-in.
        QVERIFY(startServer(63));
        QByteArray saved;
        auto client = makeClient(&saved);
        const Result<AuthSession> first = signIn(*client, email, password);
        QVERIFY(first.ok());
        // Attached after sign-in so that only the renewal can end the wait; 15 s leaves about 12 s
        // of slack over the expected 3 s.
        QSignalSpy renewed(client.get(), &SupabaseClient::accessTokenChanged);

        QVERIFY(renewed.wait(15000));
        const AuthSession &now = *client->currentSession();
        QCOMPARE(renewed.first().first().toString(), now.accessToken);
        QVERIFY(now.accessToken != first.value().accessToken);
        QVERIFY(now.refreshToken != first.value().refreshToken);
        QVERIFY(now.expiresAt >= first.value().expiresAt);
        // The renewed session is what a restart would find.
        QCOMPARE(QJsonDocument::fromJson(saved).object().value("refresh_token").toString(), now.refreshToken);
        // And it works.
        QVERIFY(await<AuthUser>([&](QObject *c, auto done) { client->fetchUser(c, std::move(done)); }).ok());
    }

    void refusedRefreshDropsTheSession()
    {
        QByteArray saved;
        auto client = makeClient(&saved);
        QVERIFY(signIn(*client, email, password).ok());
        // Works on the server's own database, so the session ends without the client hearing of it
        // and the next refresh is the first sign.
        vserver::AccountStore accounts(*m_server->server().context().db);
        QVERIFY(accounts.revokeSessions(m_userId).ok());
        QSignalSpy changed(client.get(), &SupabaseClient::sessionChanged);

        // Must come before the refresh that logs the line. It is a check too: Qt Test fails the
        // test if the message never appears.
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^Session refresh refused, signing out:"));
        const Result<void> result = refresh(*client);
        QVERIFY(!result.ok());
        QVERIFY(result.error().startsWith("Invalid Refresh Token"));
        QVERIFY(!client->currentUser());
        QCOMPARE(changed.count(), 1);
        QVERIFY(saved.isEmpty());
    }

    void savedSessionIsRestoredWithoutNetwork()
    {
        QTemporaryDir dir;
        // The "session" subdirectory does not exist yet, so the first save has to create it.
        const QString path = dir.filePath("session/sb-test-auth-token.json");
        QString token;
        {
            // The scope destroys this client before the second one opens the file; only the file
            // carries the session over.
            SupabaseClient first(QUrl(m_server->baseUrl()), m_server->anonKey(),
                                 std::make_unique<FileSessionStore>(path));
            first.initialize();
            const Result<AuthSession> result = signIn(first, email, password);
            QVERIFY(result.ok());
            token = result.value().accessToken;
        }
        const QUrl url(m_server->baseUrl());
        m_server.reset(); // nothing answers now

        SupabaseClient second(url, QStringLiteral("key"), std::make_unique<FileSessionStore>(path));
        second.initialize();
        QVERIFY(second.currentUser());
        QCOMPARE(second.currentUser()->email, email);
        QCOMPARE(second.accessToken(), token);
        AuthService auth(&second, nullptr);
        QVERIFY(auth.isAuthenticated());
        // The name comes from the user metadata saved with the session, since no server is left to
        // ask.
        QCOMPARE(auth.getUserName(), QStringLiteral("Ana Ruiz"));
    }

    void expiredSavedSessionIsRenewedInTheBackground()
    {
        QByteArray saved;
        {
            // Scoped so that the first client is gone before its saved data is edited.
            auto client = makeClient(&saved);
            QVERIFY(signIn(*client, email, password).ok());
        }
        QJsonObject session = QJsonDocument::fromJson(saved).object();
        // Only the access token is swapped. The refresh token stays the real one, so the renewal
        // can succeed, and the past expiresAt checked below shows that the client goes by the
        // token's own "exp".
        session.insert("access_token", expiredToken());
        saved = QJsonDocument(session).toJson(QJsonDocument::Compact);

        auto client = makeClient(&saved);
        // Known at once, before any network reply.
        QVERIFY(client->currentUser());
        QVERIFY(client->currentSession()->expiresAt < QDateTime::currentSecsSinceEpoch());
        QSignalSpy renewed(client.get(), &SupabaseClient::accessTokenChanged);
        QVERIFY(renewed.wait(10000));
        QVERIFY(client->currentSession()->expiresAt > QDateTime::currentSecsSinceEpoch() + 3000);
    }

    void unreadableSavedSessionIsIgnored()
    {
        // Cut off before the closing brace, so it does not parse as JSON.
        QByteArray saved("{\"access_token\": 12");
        QTest::ignoreMessage(QtInfoMsg, "Ignoring a saved session that cannot be restored");
        auto client = makeClient(&saved);
        QVERIFY(!client->currentUser());
        // The unusable data is removed from the store as well, so the next start does not meet it
        // again.
        QVERIFY(saved.isEmpty());
    }

    void authServiceNotifiesOnlyAfterSuccess()
    {
        QByteArray saved;
        auto client = makeClient(&saved);
        AuthService auth(client.get(), nullptr);
        QSignalSpy changed(&auth, &AuthService::changed);
        // "Admin" is the name given while nobody is signed in; it returns after the sign-out at
        // the end.
        QCOMPARE(auth.getUserName(), QStringLiteral("Admin"));

        // Does what the signIn() helper does, but through AuthService, whose own changed signal is
        // under test.
        auto viaService = [&](const QString &pw) {
            return await<AuthSession>([&](QObject *context, std::function<void(Result<AuthSession>)> done) {
                auth.signIn(email, pw, context, std::move(done));
            });
        };
        QCOMPARE(viaService("equivocada").error(), QStringLiteral("Invalid login credentials"));
        QCOMPARE(changed.count(), 0);
        QVERIFY(!auth.isAuthenticated());

        QVERIFY(viaService(password).ok());
        QCOMPARE(changed.count(), 1);
        QVERIFY(auth.isAuthenticated());
        QCOMPARE(auth.getUserName(), QStringLiteral("Ana Ruiz"));

        // A failed second sign-in keeps the signed-in user.
        QVERIFY(!viaService("equivocada").ok());
        QCOMPARE(changed.count(), 1);
        QVERIFY(auth.isAuthenticated());

        QVERIFY(await<void>([&](QObject *context, std::function<void(Result<void>)> done) {
                    auth.signOut(context, std::move(done));
                }).ok());
        // One signal for the successful sign-in and one for the sign-out; the two failed attempts
        // added none.
        QCOMPARE(changed.count(), 2);
        QVERIFY(!auth.isAuthenticated());
        QCOMPARE(auth.getUserName(), QStringLiteral("Admin"));
    }
};

// Runs under QCoreApplication, so no display is needed. The .moc include below is required because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(AuthClientTest)
#include "auth_client_test.moc"
