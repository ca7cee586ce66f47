// The auth server over real HTTP: password and refresh grants, logout scopes, the current user,
// the gateway's key check, GoTrue's error formats, and what is (not) kept in the database.

#include "auth/account_store.h"
#include "core/jwt.h"
#include "server/auth_test_http.h"
#include "support/test_server.h"
#include "support/token_claims.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>
#include <functional>

namespace {

// Checks replies and stored state on a live TestServer, which init() starts before each test
// function or table row. createAccount() writes accounts straight into that server's database,
// signInOk() turns one into a session over HTTP, and the tests then present, refresh, end or
// decode its tokens. The HTTP helper holds its own copy of the base URL and the anon key, so
// whoever replaces or restarts the server must point the helper at it again. Each _data slot lists
// inputs with their expected outcome for the test of the same name, which often sets up the state
// a row's keyword asks for.
const QString kAdminEmail = QStringLiteral("admin@velora.test");
// createAccount() gives this password to each account it makes, which is why signInOk() needs
// nothing but an e-mail address.
const QString kPassword = QStringLiteral("correct horse");

// Accepts whole seconds, or a fraction that doesn't end in zero, followed by a literal Z.
// "2024-05-01T10:20:30Z" and "2024-05-01T10:20:30.12Z" match; "2024-05-01T10:20:30.120Z" and an
// offset such as "+00:00" don't. A missing or null value fails because it isn't a string.
bool isRfc3339Utc(const QJsonValue &value)
{
    // Static, so the pattern is compiled on the first call and reused for the following
    // timestamps.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d*[1-9])?Z$)"));
    return value.isString() && pattern.match(value.toString()).hasMatch();
}

} // namespace

// Qt Test runs the private slots as tests in the order they are declared, with init() and
// cleanup() around each one and around each row of a table. Helpers that aren't tests must
// therefore stay out of the slots section.
class AuthTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void passwordGrant_data();
    void passwordGrant();
    void signInReplyHasSessionAndUser();
    void accessTokenCarriesHostedClaims();
    void currentUserMatchesSignIn();
    void refreshRotatesAndRefusesReuse();
    void refreshRefusals_data();
    void refreshRefusals();
    void logoutScopes_data();
    void logoutScopes();
    void bearerRefusals_data();
    void bearerRefusals();
    void expiredTokenIsRefused();
    void apiKeyIsRequired_data();
    void apiKeyIsRequired();
    void errorFormats_data();
    void errorFormats();
    void addressesAreThrottled();
    void accountsAreThrottledWithoutLockingOutForGood();
    void secretsAreNotStoredInClear();
    void keysFileIsPrivateAndSurvivesRestart();

private:
    QString createAccount(const QString &email, const QString &phone, const QJsonObject &userMetadata = {});
    // A fresh server on the given limits, with the admin account.
    void restartWith(const std::function<void(vserver::ServerConfig &)> &tweak);
    // Warns but doesn't fail when the sign-in is refused, so a test that depends on the session
    // has to notice the missing tokens or compare the status itself.
    AuthTestReply signInOk(const QString &email = kAdminEmail);

    // Owns the running server. Replacing it also replaces the database, so ids and tokens taken
    // from the earlier server mean nothing to the new one.
    std::unique_ptr<TestServer> m_server;
    AuthTestHttp m_http;
    // Id of the admin account that init() created. restartWith() creates another admin account and
    // doesn't store its id here, so tests that use that helper must not compare against this
    // field.
    QString m_adminId;
};

// Runs before each row as well as each test, so a row may disable or delete the admin account
// without affecting the next row. If a check here fails, Qt Test skips the test body.
void AuthTest::init()
{
    m_server = std::make_unique<TestServer>();
    QVERIFY(m_server->start());
    // Address and key are read after start() has succeeded, and before the first request goes
    // through the helper.
    m_http.setBaseUrl(m_server->baseUrl());
    m_http.setApiKey(m_server->anonKey());
    // The full name is there to be found again: the sign-in reply and the access token must both
    // carry it in user_metadata.
    m_adminId =
        createAccount(kAdminEmail, {}, QJsonObject{{QStringLiteral("full_name"), QStringLiteral("Admin")}});
    QVERIFY(!m_adminId.isEmpty());
}

void AuthTest::cleanup()
{
    m_server.reset();
}

// A failed check in here records the failure and returns from this helper, but not from the test
// that called it. The tweak is handed to start(), so the limits apply before the first request.
void AuthTest::restartWith(const std::function<void(vserver::ServerConfig &)> &tweak)
{
    // The new object is constructed first and the old server destroyed by the assignment, so the
    // old one is gone by the time start() runs.
    m_server = std::make_unique<TestServer>();
    QVERIFY(m_server->start(tweak));
    m_http.setBaseUrl(m_server->baseUrl());
    m_http.setApiKey(m_server->anonKey());
    // This admin account has no user metadata, unlike the one from init().
    QVERIFY(!createAccount(kAdminEmail, {}).isEmpty());
}

// Returns the new account's id. An empty e-mail or phone leaves the account without one, and
// userMetadata of {"is_disabled": true} makes an account that can't sign in. Failure shows as a
// warning and an id that callers test with isEmpty().
QString AuthTest::createAccount(const QString &email, const QString &phone, const QJsonObject &userMetadata)
{
    // Built anew on each call from the current server's context, because a test may have replaced
    // the server since the last call.
    vserver::AccountStore accounts(*m_server->server().context().db);
    vserver::NewAccount input;
    input.email = email;
    input.phone = phone;
    input.password = kPassword;
    input.userMetadata = userMetadata;
    vserver::Account created;
    const auto outcome = accounts.create(input, &created);
    if (!outcome.ok())
        qWarning("create account: %s", qPrintable(outcome.message));
    return created.id;
}

// Goes through the password grant like a client would, so each call opens a session of its own.
// Two calls for the same address give two independent sessions, which the logout test relies on.
AuthTestReply AuthTest::signInOk(const QString &email)
{
    const AuthTestReply reply = m_http.signIn(email, kPassword);
    // The raw body goes to the log because the caller's later comparison would show only that a
    // value was missing, not why the server refused.
    if (reply.status != 200)
        qWarning("sign-in failed: %d %s", reply.status, reply.raw.constData());
    return reply;
}

// In the refusal rows an empty message means that the text isn't compared, while the error code
// still is. The 200 rows leave both columns empty, since the test returns before reading them.
void AuthTest::passwordGrant_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("errorCode");
    QTest::addColumn<QString>("message");

    const auto body = [](const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); };
    // Carries an extra gotrue_meta_security object, which must not get in the way of a correct
    // sign-in.
    QTest::newRow("right password") << body({{"email", kAdminEmail},
                                             {"password", kPassword},
                                             {"gotrue_meta_security", QJsonObject{}}})
                                    << 200 << QString() << QString();
    QTest::newRow("e-mail in other case")
        << body({{"email", QStringLiteral("ADMIN@Velora.test")}, {"password", kPassword}}) << 200 << QString()
        << QString();
    QTest::newRow("phone account") << body({{"phone", QStringLiteral("300-555-0101")},
                                            {"password", kPassword}})
                                   << 200 << QString() << QString();
    QTest::newRow("wrong password") << body({{"email", kAdminEmail},
                                             {"password", QStringLiteral("wrong horse")}})
                                    << 400 << "invalid_credentials"
                                    << "Invalid login credentials";
    // Same status, code and text as for a wrong password, so the reply doesn't tell whether the
    // address has an account.
    QTest::newRow("unknown user") << body({{"email", QStringLiteral("nobody@velora.test")},
                                           {"password", kPassword}})
                                  << 400 << "invalid_credentials"
                                  << "Invalid login credentials";
    // A missing password counts as a wrong one and not as a malformed request, unlike a missing
    // e-mail and phone below.
    QTest::newRow("password missing") << body({{"email", kAdminEmail}}) << 400 << "invalid_credentials"
                                      << "Invalid login credentials";
    // The ban is named here because the password is right. The next row sends a wrong one and gets
    // the ordinary refusal, so that the state of an account is told only to someone who knows its
    // password.
    QTest::newRow("disabled account")
        << body({{"email", QStringLiteral("off@velora.test")}, {"password", kPassword}}) << 400
        << "user_banned"
        << "User is banned";
    QTest::newRow("disabled, wrong password")
        << body({{"email", QStringLiteral("off@velora.test")}, {"password", QStringLiteral("nope!!")}}) << 400
        << "invalid_credentials"
        << "Invalid login credentials";
    QTest::newRow("neither e-mail nor phone") << body({{"password", kPassword}}) << 400 << "validation_failed"
                                              << "missing email or phone";
    // Both logins are valid by themselves; the request is refused because the server must not
    // choose between two accounts.
    QTest::newRow("both e-mail and phone")
        << body({{"email", kAdminEmail}, {"phone", QStringLiteral("300-555-0101")}, {"password", kPassword}})
        << 400 << "validation_failed"
        << "Only an email address or phone number should be provided on login.";
    // Cut off after the comma, so it can't be parsed. The message is left open and just the code
    // is fixed.
    QTest::newRow("malformed JSON") << QByteArray(R"({"email": "admin@velora.test", )") << 400 << "bad_json"
                                    << QString();
    // Valid JSON, but not an object, and so it gets the same code as text that doesn't parse.
    QTest::newRow("JSON array") << QByteArray("[1,2]") << 400 << "bad_json" << QString();
}

void AuthTest::passwordGrant()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, errorCode);
    QFETCH(QString, message);
    QVERIFY(!createAccount({}, QStringLiteral("300-555-0101")).isEmpty());
    QVERIFY(!createAccount(QStringLiteral("off@velora.test"), {},
                           QJsonObject{{QStringLiteral("is_disabled"), true}})
                 .isEmpty());

    const AuthTestReply reply =
        m_http.send("POST", QStringLiteral("/auth/v1/token?grant_type=password"), body);
    QCOMPARE(reply.status, status);
    // A successful reply has no error fields to compare, so the row ends here once a token was
    // found.
    if (status == 200) {
        QVERIFY(!reply.json.value(QLatin1String("access_token")).toString().isEmpty());
        return;
    }
    QCOMPARE(reply.errorCode(), errorCode);
    // The code must appear in the header as well as in the body, and the two must agree.
    QCOMPARE(reply.header("x-sb-error-code"), errorCode.toLatin1());
    if (!message.isEmpty())
        QCOMPARE(reply.errorMessage(), message);
    QVERIFY(!reply.json.contains(QLatin1String("access_token")));
}

void AuthTest::signInReplyHasSessionAndUser()
{
    // Taken before the request, to serve as the lower bound for expires_at below.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const AuthTestReply reply = signInOk();
    QCOMPARE(reply.status, 200);
    const QJsonObject &o = reply.json;
    QCOMPARE(o.value("token_type").toString(), QStringLiteral("bearer"));
    QCOMPARE(o.value("expires_in").toInt(), 3600);
    QVERIFY(o.value("expires_at").toInteger() >= before + 3600);
    // Together with the line above this allows for seconds that pass during the request. With
    // before = 1000, a token issued at 1001 and the check made at 1002, the value 4601 lies
    // between 4600 and 4602.
    QVERIFY(o.value("expires_at").toInteger() <= QDateTime::currentSecsSinceEpoch() + 3600);
    QVERIFY(o.value("refresh_token").toString().size() >= 12);

    const QJsonObject user = o.value("user").toObject();
    QCOMPARE(user.value("id").toString(), m_adminId);
    QCOMPARE(user.value("aud").toString(), QStringLiteral("authenticated"));
    QCOMPARE(user.value("role").toString(), QStringLiteral("authenticated"));
    QCOMPARE(user.value("email").toString(), kAdminEmail);
    QVERIFY(user.value("phone").isString()); // "" when unset, never null
    // toString() gives an empty string for null and for a missing field too, so this comparison
    // alone would not notice either; the type check before it does.
    QCOMPARE(user.value("phone").toString(), QString());
    QCOMPARE(user.value("app_metadata").toObject().value("provider").toString(), QStringLiteral("email"));
    QCOMPARE(user.value("user_metadata").toObject().value("full_name").toString(), QStringLiteral("Admin"));
    QCOMPARE(user.value("identities").toArray().size(), 1);
    // The default of true makes a missing field fail, where a plain toBool() would read it as
    // false and pass.
    QCOMPARE(user.value("is_anonymous").toBool(true), false);
    // A null or missing timestamp fails as well, so the account must count as confirmed and signed
    // in from the first reply on. The key is passed as the failure text, because the loop would
    // otherwise hide which field was wrong.
    for (const auto key :
         {"created_at", "updated_at", "last_sign_in_at", "email_confirmed_at", "confirmed_at"})
        QVERIFY2(isRfc3339Utc(user.value(QLatin1String(key))), key);
}

void AuthTest::accessTokenCarriesHostedClaims()
{
    const AuthTestReply reply = signInOk();
    const QString token = reply.json.value("access_token").toString();
    // Checks the token with the server's own secret and the current time before the claims are
    // looked at one by one.
    const auto verified = vserver::jwt::verify(token, m_server->server().context().keys.jwtSecret,
                                               QDateTime::currentSecsSinceEpoch());
    // Compared as integers so that a failure prints the two values.
    QCOMPARE(int(verified.error), int(vserver::jwt::VerifyError::None));
    const QJsonObject claims = tokenClaims(token);
    QCOMPARE(claims.value("sub").toString(), m_adminId);
    QCOMPARE(claims.value("aud").toString(), QStringLiteral("authenticated"));
    QCOMPARE(claims.value("role").toString(), QStringLiteral("authenticated"));
    QCOMPARE(claims.value("email").toString(), kAdminEmail);
    QCOMPARE(claims.value("phone").toString(), QString());
    QCOMPARE(claims.value("aal").toString(), QStringLiteral("aal1"));
    QCOMPARE(claims.value("is_anonymous").toBool(true), false);
    QCOMPARE(claims.value("exp").toInteger() - claims.value("iat").toInteger(), 3600);
    // Exact equality, with no allowance for a passing second: the token's expiry and the one in
    // the reply must come from the same moment.
    QCOMPARE(claims.value("exp").toInteger(), reply.json.value("expires_at").toInteger());
    // Only the end of the issuer is fixed here; the test leaves open what comes before the path.
    QVERIFY(claims.value("iss").toString().endsWith(QLatin1String("/auth/v1")));
    QVERIFY(!claims.value("session_id").toString().isEmpty());
    QCOMPARE(claims.value("amr").toArray().first().toObject().value("method").toString(),
             QStringLiteral("password"));
    QVERIFY(claims.value("app_metadata").isObject());
    QCOMPARE(claims.value("user_metadata").toObject().value("full_name").toString(), QStringLiteral("Admin"));
}

// Compares the whole user object, timestamps included. The two routes must therefore fill and
// format each field alike, and a value such as updated_at may not change just because the user was
// read.
void AuthTest::currentUserMatchesSignIn()
{
    const AuthTestReply session = signInOk();
    const AuthTestReply user =
        m_http.send("GET", QStringLiteral("/auth/v1/user"), {},
                    AuthTestHttp::bearer(session.json.value("access_token").toString()));
    QCOMPARE(user.status, 200);
    QCOMPARE(user.json, session.json.value("user").toObject());
}

void AuthTest::refreshRotatesAndRefusesReuse()
{
    // The order of the following steps matters: the first token is used once properly, then once
    // more, and only then is its successor tried.
    const AuthTestReply first = signInOk();
    const QString firstToken = first.json.value("refresh_token").toString();
    const QString sessionId =
        tokenClaims(first.json.value("access_token").toString()).value("session_id").toString();

    const AuthTestReply second = m_http.refresh(firstToken);
    QCOMPARE(second.status, 200);
    const QString secondToken = second.json.value("refresh_token").toString();
    QVERIFY(!secondToken.isEmpty());
    QVERIFY(secondToken != firstToken);
    QCOMPARE(second.json.value("user").toObject().value("id").toString(), m_adminId);
    const QJsonObject claims = tokenClaims(second.json.value("access_token").toString());
    // Refreshing replaces both tokens but continues the same session, so its id has to stay the
    // same.
    QCOMPARE(claims.value("session_id").toString(), sessionId);
    QCOMPARE(claims.value("sub").toString(), m_adminId);

    const AuthTestReply reused = m_http.refresh(firstToken);
    QCOMPARE(reused.status, 400);
    QCOMPARE(reused.errorCode(), QStringLiteral("refresh_token_already_used"));
    QCOMPARE(reused.errorMessage(), QStringLiteral("Invalid Refresh Token: Already Used"));

    // A used token coming back means a copy is loose: the successor dies with it.
    const AuthTestReply afterReuse = m_http.refresh(secondToken);
    QCOMPARE(afterReuse.status, 400);
    // The second token had never been used itself. It reports the same code because the reuse of
    // its predecessor has revoked it.
    QCOMPARE(afterReuse.errorCode(), QStringLiteral("refresh_token_already_used"));
}

// The scenario is a keyword that the test body turns into a state of the token, session or
// account. Logout and deletion must answer just as for a token that never existed, while a
// disabled account is named as banned.
void AuthTest::refreshRefusals_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QString>("errorCode");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown token") << "unknown"
                                   << "refresh_token_not_found"
                                   << "Invalid Refresh Token: Refresh Token Not Found";
    QTest::newRow("empty token") << "empty"
                                 << "validation_failed"
                                 << "Refresh token is not valid";
    QTest::newRow("account disabled since sign-in") << "disabled"
                                                    << "user_banned"
                                                    << "Invalid Refresh Token: User Banned";
    QTest::newRow("session ended by logout") << "logged out"
                                             << "refresh_token_not_found"
                                             << "Invalid Refresh Token: Refresh Token Not Found";
    QTest::newRow("account deleted") << "deleted"
                                     << "refresh_token_not_found"
                                     << "Invalid Refresh Token: Refresh Token Not Found";
}

void AuthTest::refreshRefusals()
{
    QFETCH(QString, scenario);
    QFETCH(QString, errorCode);
    QFETCH(QString, message);
    const AuthTestReply session = signInOk();
    QString token = session.json.value("refresh_token").toString();
    // Works on the same database as the running server, behind its back. The change has to be
    // noticed at the next refresh, with no restart and no new sign-in.
    vserver::AccountStore accounts(*m_server->server().context().db);
    // QVERIFY and QCOMPARE expand to single statements, which is why this chain works without
    // braces around them.
    if (scenario == QLatin1String("unknown"))
        token = QStringLiteral("not-a-token-we-issued");
    else if (scenario == QLatin1String("empty"))
        token.clear();
    else if (scenario == QLatin1String("disabled"))
        QVERIFY(accounts.updateMetadata(m_adminId, QJsonObject{{"is_disabled", true}}, std::nullopt).ok());
    else if (scenario == QLatin1String("logged out"))
        QCOMPARE(m_http
                     .send("POST", "/auth/v1/logout", {},
                           AuthTestHttp::bearer(session.json.value("access_token").toString()))
                     .status,
                 204);
    else if (scenario == QLatin1String("deleted"))
        QVERIFY(accounts.remove(m_adminId).ok());

    const AuthTestReply reply = m_http.refresh(token);
    // All these refusals use 400, even the banned account; only the code and the text tell them
    // apart.
    QCOMPARE(reply.status, 400);
    QCOMPARE(reply.errorCode(), errorCode);
    QCOMPARE(reply.errorMessage(), message);
}

// "Own" is the session whose token is sent with the logout, "other" a second session of the same
// account.
void AuthTest::logoutScopes_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("ownSessionLives");
    QTest::addColumn<bool>("otherSessionLives");
    QTest::newRow("no scope means global") << "" << false << false;
    QTest::newRow("global") << "?scope=global" << false << false;
    QTest::newRow("local") << "?scope=local" << false << true;
    QTest::newRow("others") << "?scope=others" << true << false;
}

// Signs in twice, logs out with the first session's token and then checks both sessions, each by
// its access token and by its refresh token. For "local" the first pair must be dead and the
// second still work; for "others" it's the reverse.
void AuthTest::logoutScopes()
{
    QFETCH(QString, query);
    QFETCH(bool, ownSessionLives);
    QFETCH(bool, otherSessionLives);
    const AuthTestReply own = signInOk();
    const AuthTestReply other = signInOk();
    const QString ownAccess = own.json.value("access_token").toString();
    const QString otherAccess = other.json.value("access_token").toString();

    const AuthTestReply out =
        m_http.send("POST", QStringLiteral("/auth/v1/logout") + query, {}, AuthTestHttp::bearer(ownAccess));
    QCOMPARE(out.status, 204);
    QVERIFY(out.raw.isEmpty());

    // None of the access tokens has run out by the time this is called, so a refusal shows that
    // the server looks up the session and doesn't rely on the token's signature and expiry alone.
    const auto alive = [&](const QString &access) {
        return m_http.send("GET", QStringLiteral("/auth/v1/user"), {}, AuthTestHttp::bearer(access)).status ==
               200;
    };
    QCOMPARE(alive(ownAccess), ownSessionLives);
    QCOMPARE(alive(otherAccess), otherSessionLives);
    // The refresh checks come last because a successful refresh uses up the token it is given.
    // Comparing with 200 turns the status into a yes or no for the row's expectation.
    QCOMPARE(m_http.refresh(own.json.value("refresh_token").toString()).status == 200, ownSessionLives);
    QCOMPARE(m_http.refresh(other.json.value("refresh_token").toString()).status == 200, otherSessionLives);
}

// No bearer at all gives 401, while one that is present but can't be used gives 403. The bearer
// column is a keyword that the test body turns into a token.
void AuthTest::bearerRefusals_data()
{
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("bearer");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("errorCode");

    // Both routes get the same six rows, so reading the user and logging out must refuse a caller
    // in the same way.
    for (const QString &route :
         {QStringLiteral("GET /auth/v1/user"), QStringLiteral("POST /auth/v1/logout")}) {
        const QByteArray r = route.toLatin1();
        QTest::addRow("%s: no bearer", r.constData()) << route << "none" << 401 << "no_authorization";
        QTest::addRow("%s: forged signature", r.constData()) << route << "forged" << 403 << "bad_jwt";
        QTest::addRow("%s: garbage", r.constData()) << route << "garbage" << 403 << "bad_jwt";
        // The anon key is accepted as API key, but it must not pass for a user's access token.
        QTest::addRow("%s: anon key", r.constData()) << route << "anon" << 403 << "bad_jwt";
        QTest::addRow("%s: session ended", r.constData()) << route << "ended" << 403 << "session_not_found";
        // The token was issued properly and the session wasn't logged out, yet the code must name
        // the missing user and not the session.
        QTest::addRow("%s: account deleted", r.constData()) << route << "deleted" << 403 << "user_not_found";
    }
    // "valid" matches no branch of the test, so the real access token is sent and the scope is the
    // one thing wrong.
    QTest::newRow("logout with an unknown scope") << "POST /auth/v1/logout?scope=everyone"
                                                  << "valid" << 400 << "validation_failed";
}

void AuthTest::bearerRefusals()
{
    QFETCH(QString, route);
    QFETCH(QString, bearer);
    QFETCH(int, status);
    QFETCH(QString, errorCode);
    const AuthTestReply session = signInOk();
    QString token = session.json.value("access_token").toString();
    if (bearer == QLatin1String("forged")) {
        // Takes the claims of a genuine token and adds an admin role, then signs them with a
        // different secret. Subject, session and expiry are all right, so the signature is what
        // must give it away.
        QJsonObject claims = tokenClaims(token);
        claims.insert("app_metadata", QJsonObject{{"role", "admin"}});
        token = vserver::jwt::sign(claims, QByteArrayLiteral("some other secret of sufficient length"));
    } else if (bearer == QLatin1String("garbage")) {
        // Has the three dot-separated parts of a JWT, but none of them decodes to JSON.
        token = QStringLiteral("not.a.jwt");
    } else if (bearer == QLatin1String("anon")) {
        token = m_server->anonKey();
    } else if (bearer == QLatin1String("ended")) {
        // The local scope is enough, since it ends the very session this token belongs to. The
        // token itself stays correctly signed and unexpired.
        QCOMPARE(m_http.send("POST", "/auth/v1/logout?scope=local", {}, AuthTestHttp::bearer(token)).status,
                 204);
    } else if (bearer == QLatin1String("deleted")) {
        QVERIFY(vserver::AccountStore(*m_server->server().context().db).remove(m_adminId).ok());
    }
    // "GET /auth/v1/user" gives the method and the path. A route with a further space in it would
    // lose its tail here.
    const QStringList parts = route.split(QLatin1Char(' '));
    const AuthTestReply reply =
        m_http.send(parts[0].toLatin1(), parts[1], {},
                    bearer == QLatin1String("none") ? AuthTestHttp::Headers{} : AuthTestHttp::bearer(token));
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.errorCode(), errorCode);
    QVERIFY(!reply.errorMessage().isEmpty());
}

void AuthTest::expiredTokenIsRefused()
{
    m_server = std::make_unique<TestServer>();
    // A lifetime of one second keeps the wait below short.
    QVERIFY(m_server->start([](vserver::ServerConfig &config) { config.jwtExpirySeconds = 1; }));
    m_http.setBaseUrl(m_server->baseUrl());
    m_http.setApiKey(m_server->anonKey());
    m_adminId = createAccount(kAdminEmail, {});
    const AuthTestReply session = signInOk();
    QCOMPARE(session.json.value("expires_in").toInt(), 1);
    const QString access = session.json.value("access_token").toString();
    // Refused from its "exp" second on.
    const qint64 expiresAt = tokenClaims(access).value("exp").toInteger();
    // Without this check a missing claim would read as 0, the wait would end at once and the
    // request would go out with a token that is still valid.
    QVERIFY(expiresAt > 0);
    // Polls until the clock reaches the expiry second itself. With an expiry of 1001 the request
    // goes out as soon as the clock shows 1001, so a server that accepted that last second would
    // be caught.
    QTRY_VERIFY_WITH_TIMEOUT(QDateTime::currentSecsSinceEpoch() >= expiresAt, 5000);

    const AuthTestReply user =
        m_http.send("GET", QStringLiteral("/auth/v1/user"), {}, AuthTestHttp::bearer(access));
    QCOMPARE(user.status, 403);
    QCOMPARE(user.errorCode(), QStringLiteral("bad_jwt"));
    // bad_jwt is also the code for forged and garbled tokens, so the text has to show that expiry
    // was the reason.
    QVERIFY(user.errorMessage().contains(QLatin1String("expired")));
    // The refresh token outlives the access token.
    const AuthTestReply renewed = m_http.refresh(session.json.value("refresh_token").toString());
    QCOMPARE(renewed.status, 200);
    // The renewed token lives for one second too, so nothing slow may be put between the refresh
    // and this request.
    QCOMPARE(m_http
                 .send("GET", QStringLiteral("/auth/v1/user"), {},
                       AuthTestHttp::bearer(renewed.json.value("access_token").toString()))
                 .status,
             200);
}

void AuthTest::apiKeyIsRequired_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("apiKey");
    QTest::addColumn<QString>("message");
    // Sign-in and refresh are listed as well: being open to users without a session doesn't exempt
    // them from the API key.
    const QList<QPair<QByteArray, QString>> routes{{"POST", "/auth/v1/token?grant_type=password"},
                                                   {"POST", "/auth/v1/token?grant_type=refresh_token"},
                                                   {"POST", "/auth/v1/logout"},
                                                   {"GET", "/auth/v1/user"}};
    for (const auto &route : routes) {
        const QByteArray name = route.first + ' ' + route.second.toLatin1();
        QTest::addRow("%s: missing", name.constData())
            << route.first << route.second << QByteArray() << "No API key found in request";
        QTest::addRow("%s: wrong", name.constData())
            << route.first << route.second << QByteArray("eyJ.wrong.key") << "Invalid API key";
    }
}

void AuthTest::apiKeyIsRequired()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, apiKey);
    QFETCH(QString, message);
    // The bearer, the password and the refresh token are all good, so the API key is the one thing
    // that can cause the 401.
    const AuthTestReply session = signInOk();
    AuthTestHttp::Headers headers = AuthTestHttp::bearer(session.json.value("access_token").toString());
    headers.append({"apikey", apiKey.isEmpty() ? QByteArray() : apiKey});
    // One body serves all rows: it holds the fields of the password grant and of the refresh grant
    // together.
    const QByteArray body = QJsonDocument(QJsonObject{{"email", kAdminEmail},
                                                      {"password", kPassword},
                                                      {"refresh_token", session.json.value("refresh_token")}})
                                .toJson(QJsonDocument::Compact);
    const AuthTestReply reply = m_http.send(method, path, body, headers);
    QCOMPARE(reply.status, 401);
    // This refusal is read from the plain "message" field, as it doesn't follow the error formats
    // of the auth routes.
    QCOMPARE(reply.json.value("message").toString(), message);
    QVERIFY(!reply.json.contains("access_token"));
}

// The newer format applies from 2024-01-01 on, that day included. An earlier date, a value that
// isn't a date and a missing header all fall back to the older one.
void AuthTest::errorFormats_data()
{
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<bool>("versioned");
    QTest::newRow("no version header") << QByteArray() << false;
    QTest::newRow("2024-01-01") << QByteArray("2024-01-01") << true;
    QTest::newRow("a later date") << QByteArray("2025-06-30") << true;
    QTest::newRow("an earlier date") << QByteArray("2023-12-31") << false;
    QTest::newRow("not a date") << QByteArray("latest") << false;
}

void AuthTest::errorFormats()
{
    QFETCH(QByteArray, version);
    QFETCH(bool, versioned);
    AuthTestHttp::Headers headers;
    if (!version.isEmpty())
        headers.append({"X-Supabase-Api-Version", version});
    const AuthTestReply reply = m_http.signIn(kAdminEmail, QStringLiteral("wrong horse"), headers);
    QCOMPARE(reply.status, 400);
    QCOMPARE(reply.header("x-sb-error-code"), QByteArray("invalid_credentials"));
    if (versioned) {
        const QJsonObject expected{{"code", "invalid_credentials"}, {"message", "Invalid login credentials"}};
        // Comparing whole objects means that an additional field fails too, such as one left over
        // from the other format.
        QCOMPARE(reply.json, expected);
        // The reply names the version of the format in use, not the one asked for: a request with
        // 2025-06-30 also gets 2024-01-01 back.
        QCOMPARE(reply.header("X-Supabase-Api-Version"), QByteArray("2024-01-01"));
    } else {
        // In the older format "code" is the HTTP status as a number, and the textual code moves to
        // "error_code".
        const QJsonObject expected{
            {"code", 400}, {"error_code", "invalid_credentials"}, {"msg", "Invalid login credentials"}};
        QCOMPARE(reply.json, expected);
        QVERIFY(!reply.hasHeader("X-Supabase-Api-Version"));
    }
    // Successful replies never echo the version.
    headers = {{"X-Supabase-Api-Version", "2024-01-01"}};
    QVERIFY(!m_http.signIn(kAdminEmail, kPassword, headers).hasHeader("X-Supabase-Api-Version"));
}

// As the hosted auth server: an address gets 30 token requests at once, of any grant, then 429
// over_request_rate_limit, the right password included.
void AuthTest::addressesAreThrottled()
{
    // The lowest refill rate keeps the allowance from growing noticeably while the 30 requests
    // run. That these still pass shows that the burst doesn't shrink with the rate.
    restartWith([](vserver::ServerConfig &c) { c.authRequestsPerFiveMinutes = 1; });
    for (int i = 0; i < 30; ++i)
        QCOMPARE(m_http.refresh(QStringLiteral("not-a-token-%1").arg(i)).status, 400);
    // Both requests are sent while the list is built, in this order, before the loop body checks
    // the first reply. One is a refresh and one a sign-in, because the two grants draw on the same
    // allowance.
    for (const AuthTestReply &reply :
         {m_http.refresh(QStringLiteral("one-more")), m_http.signIn(kAdminEmail, kPassword)}) {
        QCOMPARE(reply.status, 429);
        QCOMPARE(reply.errorCode(), QStringLiteral("over_request_rate_limit"));
        QCOMPARE(reply.errorMessage(), QStringLiteral("Request rate limit reached"));
    }
}

// Wrong passwords for one account are held back whoever sends them, an unknown account as a known
// one; the account's bucket fills again with time, so its owner gets back in.
void AuthTest::accountsAreThrottledWithoutLockingOutForGood()
{
    restartWith([](vserver::ServerConfig &c) {
        // Small numbers, so that the limit is reached after a few guesses and the recovery can be
        // awaited within the test.
        c.signInFailureBurst = 3;
        c.signInFailureRefillSeconds = 3;
        c.authRequestsPerFiveMinutes = 1000000; // the address's own limit stays out of the way
    });
    QVERIFY(!createAccount(QStringLiteral("other@velora.test"), {}).isEmpty());
    // Wrong passwords until the first refusal: three are answered, the next one (unless the
    // machine is slow enough for a token to come back meanwhile) is held back.
    const auto guessUntilHeld = [&](const QString &login) {
        int answered = 0;
        for (int i = 0; i < 10; ++i) {
            // Odd tries send the login in upper case, so the guesses against one account come in
            // two spellings.
            const AuthTestReply reply =
                m_http.signIn(i % 2 ? login.toUpper() : login, QStringLiteral("guess"));
            // "At least three" and not "exactly three", because a slow run may earn another answer
            // before the refusal comes.
            if (reply.status == 429)
                return reply.errorCode() == QLatin1String("over_request_rate_limit") && answered >= 3;
            // Adds 1 for an ordinary refusal and 0 for anything else, so an unexpected error can't
            // help to reach the three.
            answered += reply.errorCode() == QLatin1String("invalid_credentials");
        }
        return false;
    };
    QVERIFY(guessUntilHeld(kAdminEmail));
    // While it is held back, the right password gets the same answer and tells a guesser nothing.
    QCOMPARE(m_http.signIn(kAdminEmail, kPassword).status, 429);
    // Same address, other account: the block must belong to the account that was guessed at and
    // not to the sender.
    QCOMPARE(m_http.signIn(QStringLiteral("other@velora.test"), kPassword).status, 200);
    // No such account exists. If it were never held back, the missing 429 would tell a guesser so.
    QVERIFY(guessUntilHeld(QStringLiteral("nobody@velora.test")));
    // The macro evaluates its expression again on each poll, so this signs in repeatedly until it
    // works. Attempts made with the right password must therefore not keep the account blocked.
    QTRY_COMPARE_WITH_TIMEOUT(m_http.signIn(kAdminEmail, kPassword).status, 200, 15000);
}

void AuthTest::secretsAreNotStoredInClear()
{
    // A second account with the same password as the admin; without it the comparison of the two
    // hashes would be impossible.
    const QString second = createAccount(QStringLiteral("second@velora.test"), {});
    const AuthTestReply session = signInOk();
    const QString refreshToken = session.json.value("refresh_token").toString();
    vserver::Database &db = *m_server->server().context().db;

    const vserver::SqlResult users = db.exec(QStringLiteral("SELECT id, encrypted_password FROM auth_users"));
    QCOMPARE(users.rows.size(), 2);
    QStringList hashes;
    for (const QVariantList &row : users.rows) {
        const QString stored = row.value(1).toString();
        QVERIFY(!stored.contains(kPassword));
        // The prefix names the hash function, so a change of algorithm has to be made here as
        // well.
        QVERIFY(stored.startsWith(QLatin1String("scrypt$")));
        hashes << stored;
    }
    QVERIFY2(hashes[0] != hashes[1], "the same password must hash differently for two accounts (salt)");

    const vserver::SqlResult tokens = db.exec(QStringLiteral("SELECT token_hash FROM auth_refresh_tokens"));
    // One row for one sign-in: creating the two accounts must not have issued any tokens.
    QCOMPARE(tokens.rows.size(), 1);
    QVERIFY(!tokens.rows.first().value(0).toString().contains(refreshToken));
}

void AuthTest::keysFileIsPrivateAndSurvivesRestart()
{
    const QString path = QDir(m_server->dataDir()).filePath(QStringLiteral("keys.json"));
    const QFileInfo info(path);
    QVERIFY(info.exists());
    // Removes the owner's read and write bits and expects nothing to remain, so an execute bit or
    // access for group or others fails. Qt reports the file owner and the current user separately,
    // hence both pairs in the mask.
    QCOMPARE(info.permissions() & ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                                    QFileDevice::WriteUser),
             QFileDevice::Permissions());

    const QString anonKey = m_server->anonKey();
    const AuthTestReply session = signInOk();
    // Restarts the same TestServer instead of creating a new one, because a new one would not have
    // the earlier accounts and keys.
    QVERIFY(m_server->restart());
    // The address is set again, but the API key isn't: the helper goes on with the old key, which
    // has to remain valid.
    m_http.setBaseUrl(m_server->baseUrl());
    QCOMPARE(m_server->anonKey(), anonKey);
    // Same secret, same accounts and sessions: the earlier sign-in still works.
    QCOMPARE(m_http
                 .send("GET", QStringLiteral("/auth/v1/user"), {},
                       AuthTestHttp::bearer(session.json.value("access_token").toString()))
                 .status,
             200);
    QCOMPARE(m_http.refresh(session.json.value("refresh_token").toString()).status, 200);
    QCOMPARE(signInOk().status, 200);
}

// Supplies a main() with QCoreApplication, so the tests run without a display. The moc include
// after it is needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(AuthTest)
#include "auth_test.moc"
