// The admin functions over real HTTP: who may call them (by the role in app_metadata), what each
// one changes, and how bad bodies, unknown accounts and taken phones are refused.

#include "auth/account_store.h"
#include "core/jwt.h"
#include "server/auth_test_http.h"
#include "storage/table_store.h"
#include "support/test_server.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace {

// Shared by every account that createAccount makes and by signIn, so a test that changes an
// account's password can no longer use signIn for it until the password is set back, as
// updateUserPasswordReplacesPassword does for the admin.
const QString kPassword = QStringLiteral("secret-123");
const QString kAdminEmail = QStringLiteral("admin@velora.test");
const QString kStaffEmail = QStringLiteral("staff@velora.test");

// A text with one character between its two halves, for the characters no literal shows.
QString holding(const char *before, char16_t character, const char *after)
{
    // The halves are C strings and end at their first NUL, so a NUL can only get in as the
    // separate character. holding("302-000", u'\0', "0001") gives 12 characters: 7, the NUL and 4.
    // An empty half is allowed and puts the character at that end.
    return QString::fromUtf8(before) + QChar(character) + QString::fromUtf8(after);
}

QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

// Qt Test runs the private slots in the order they are declared, each fed by the _data slot of the
// same name where there is one. All of them share one server, one database and one HTTP client, so
// accounts and orders made by one test are still there for the next. Tests therefore compare
// counts taken before and after a call, or call resetMessengers first, rather than expect an empty
// database.
class FunctionsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void callerRefusals_data();
    void callerRefusals();
    void unknownFunctionAndWrongMethod();
    void createUserMakesPhoneAccount();
    void createUserRefusals_data();
    void createUserRefusals();
    void listUsersShowsEveryAccount();
    void toggleUserStatusSwitchesOffAndEndsSessions();
    void updateUserPasswordReplacesPassword();
    void updateUserRoleChangesRoleAndRights();
    void rolesCallWhatTheirGrantsAllow_data();
    void rolesCallWhatTheirGrantsAllow();
    void deleteUserRemovesAccount();
    void accountRefusals_data();
    void accountRefusals();
    void sendNotification_data();
    void sendNotification();
    void assignOrderToMessengerStoresDelivery();
    void assignOrderToAllOffersToActiveMessengers();
    void assignRefusals_data();
    void assignRefusals();

private:
    QString createAccount(const QString &email, const QString &phone, const QJsonObject &userMetadata,
                          const QJsonObject &appMetadata = {});
    QString signIn(const QString &email);
    // An empty token means the admin's, so a request with no token at all cannot be made through
    // here; callerRefusals builds its own headers for that.
    AuthTestReply call(const QString &name, const QJsonObject &body, const QString &token = {},
                       const QByteArray &method = "POST");
    QString createOrder();
    // An empty value drops the filter and returns the whole table, whatever the column says.
    QList<QJsonObject> rows(const QString &table, const QString &column, const QString &value);
    void resetMessengers();

    // Held by pointer so that the server is built and started in initTestCase and torn down in
    // cleanupTestCase, not with the test object itself.
    std::unique_ptr<TestServer> m_server;
    // Carries the project key as state from one test to the next. It is left blank for the
    // function calls; a test that needs the key on an auth call passes it as a header, or sets it
    // and clears it again.
    AuthTestHttp m_http;
    QString m_adminId, m_adminToken, m_staffToken;
    // The ids of the two messengers that notifications and offers must reach. resetMessengers
    // replaces them with new accounts, so an id copied before a reset names an account that is
    // gone.
    QStringList m_activeMessengers;
    // Three accounts that look like messengers but must be left out of notifications and offers:
    // one switched off, one with its role in small letters, one that is a messenger only in its
    // own profile.
    QString m_disabledMessenger, m_lowerCaseMessenger, m_pretender;
};

// The order matters: the client needs the running server's address, the accounts must be there
// before anyone signs in, and the tokens are checked here because nearly all later calls rest on
// them.
void FunctionsTest::initTestCase()
{
    m_server = std::make_unique<TestServer>();
    QVERIFY(m_server->start());
    m_http.setBaseUrl(m_server->baseUrl());
    // The console sends no project key to the functions: only its token.
    m_http.setApiKey(QString());
    // The role is given twice: in the profile, which the account may edit, and in app_metadata,
    // which decides its rights. The staff account below has only the first, so it signs in well
    // and is still refused with 403.
    m_adminId = createAccount(kAdminEmail, {}, {{"role", "admin"}}, {{"role", "admin"}});
    // Calling oneself admin in the profile grants nothing.
    createAccount(kStaffEmail, {}, {{"role", "admin"}, {"name", "Staff"}});
    m_adminToken = signIn(kAdminEmail);
    m_staffToken = signIn(kStaffEmail);
    QVERIFY(!m_adminToken.isEmpty() && !m_staffToken.isEmpty());
    resetMessengers();
}

void FunctionsTest::cleanupTestCase()
{
    m_server.reset();
}

// Puts the messengers and notifications back to a known state by writing to the database directly.
// Tests that count notifications, offers or listed messengers call it first. Orders and deliveries
// are left alone, as are accounts whose profile names another role.
void FunctionsTest::resetMessengers()
{
    m_server->server().context().db->exec(QStringLiteral("DELETE FROM notifications"));
    vserver::AccountStore accounts(*m_server->server().context().db);
    for (const vserver::Account &a : accounts.list()) {
        // Matches on the profile role and ignores case, so it also finds the small-letter
        // messenger, the pretender and the messenger made through create_user. They have to go
        // before the phones below are used again, since a phone can belong to one account only.
        if (a.userMetadata.value("role").toString().compare("Mensajero", Qt::CaseInsensitive) == 0)
            accounts.remove(a.id);
    }
    const QJsonObject messenger{{"role", "Mensajero"}};
    // The second messenger has no is_disabled at all. It is still expected among those reached, so
    // a missing flag has to count as switched on.
    m_activeMessengers = {createAccount({}, "300-100-0001",
                                        {{"name", "Uno"}, {"role", "Mensajero"}, {"is_disabled", false}},
                                        messenger),
                          createAccount({}, "300-100-0002", {{"role", "Mensajero"}}, messenger)};
    m_disabledMessenger = createAccount(
        {}, "300-100-0003", {{"name", "Off"}, {"role", "Mensajero"}, {"is_disabled", true}}, messenger);
    // Has the small-letter role in app_metadata too, so nothing but the capital sets it apart from
    // an active messenger: roles are compared with case.
    m_lowerCaseMessenger =
        createAccount({}, "300-100-0004", {{"name", "Low"}, {"role", "mensajero"}, {"is_disabled", false}},
                      {{"role", "mensajero"}});
    // Calls itself a messenger in the profile it may edit; the server made it a seller. Neither
    // notifications nor order offers reach it, and no messenger list shows it.
    m_pretender =
        createAccount({}, "300-100-0005", {{"name", "Finge"}, {"role", "Mensajero"}, {"is_disabled", false}},
                      {{"role", "Vendedor"}});
}

// Writes through AccountStore and not through create_user, so a test can make accounts that the
// function refuses, such as admins, accounts with an email or roles in other case. A refusal is
// logged as a warning, and the checks that use the id show the failure.
QString FunctionsTest::createAccount(const QString &email, const QString &phone,
                                     const QJsonObject &userMetadata, const QJsonObject &appMetadata)
{
    vserver::NewAccount input;
    input.email = email;
    input.phone = phone;
    input.password = kPassword;
    input.userMetadata = userMetadata;
    input.appMetadata = appMetadata;
    vserver::Account created;
    const auto outcome = vserver::AccountStore(*m_server->server().context().db).create(input, &created);
    if (!outcome.ok())
        qWarning("create account: %s", qPrintable(outcome.message));
    return created.id;
}

QString FunctionsTest::signIn(const QString &email)
{
    // The key goes along as a header for this one request because the shared client sends none. A
    // refused sign-in has no access_token, which comes out as an empty string; callers check for
    // that.
    return m_http.signIn(email, kPassword, {{"apikey", m_server->anonKey().toLatin1()}})
        .json.value("access_token")
        .toString();
}

// Sends one request to a function, as the admin unless a token is given. A GET goes out with an
// empty body and the object passed in is ignored; for other methods an empty object is sent as {}.
AuthTestReply FunctionsTest::call(const QString &name, const QJsonObject &body, const QString &token,
                                  const QByteArray &method)
{
    const QByteArray payload = method == "GET" ? QByteArray() : json(body);
    return m_http.send(method, QStringLiteral("/functions/v1/") + name, payload,
                       AuthTestHttp::bearer(token.isEmpty() ? m_adminToken : token));
}

// Stores a new pending order on each call, through TableStore and not over HTTP, and returns the
// id the server gave it. An empty string means the insert failed.
QString FunctionsTest::createOrder()
{
    vserver::TableStore tables(m_server->server().context());
    const auto inserted =
        tables.insert(QStringLiteral("orders_velora"), {QJsonObject{{"user_name", "Ana Pérez"},
                                                                    {"user_phone", "311-222-3333"},
                                                                    {"delivery_address", "Calle 10 # 5-20"},
                                                                    {"status", "pending"}}});
    if (!inserted.ok()) {
        qWarning("order: %s", qPrintable(inserted.error().message));
        return {};
    }
    return inserted.value().object(0).value("id").toString();
}

// Reads the tables directly, so a test checks what was stored and not what the reply claims. A
// select that fails gives an empty list, like one that matches nothing.
QList<QJsonObject> FunctionsTest::rows(const QString &table, const QString &column, const QString &value)
{
    vserver::TableStore tables(m_server->server().context());
    const auto selected = tables.select(
        table, value.isEmpty() ? vserver::TableQuery{}
                               : vserver::TableQuery::where({vserver::RowFilter::eq(column, value)}));
    return selected.ok() ? selected.value().objects() : QList<QJsonObject>{};
}

// Crosses 8 functions with 4 callers, and one row more for the project key: 33 rows. 401 is for a
// caller whose identity is not accepted, 403 for one that is known but lacks the right.
void FunctionsTest::callerRefusals_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("caller");
    QTest::addColumn<int>("status");
    const QList<QPair<QString, QByteArray>> functions{
        {"create_user", "POST"},          {"list_users", "GET"},
        {"delete_user", "DELETE"},        {"toggle_user_status", "POST"},
        {"update_user_password", "POST"}, {"update_user_role", "POST"},
        {"send_notification", "POST"},    {"assign_order_to_messenger", "POST"}};
    for (const auto &f : functions) {
        // Kept in a variable because constData points into it; the bytes must live until the
        // addRow calls below have formatted their names.
        const QByteArray n = f.first.toLatin1();
        QTest::addRow("%s: no token", n.constData()) << f.first << f.second << "none" << 401;
        QTest::addRow("%s: anon key", n.constData()) << f.first << f.second << "anon" << 401;
        QTest::addRow("%s: forged admin claims", n.constData()) << f.first << f.second << "forged" << 401;
        QTest::addRow("%s: not an admin", n.constData()) << f.first << f.second << "staff" << 403;
    }
    QTest::newRow("wrong project key") << "list_users" << QByteArray("GET") << "wrong key" << 401;
}

void FunctionsTest::callerRefusals()
{
    QFETCH(QString, function);
    QFETCH(QByteArray, method);
    QFETCH(QString, caller);
    QFETCH(int, status);
    // Stays empty for the caller "none", which matches no branch below, so that request carries no
    // Authorization header.
    AuthTestHttp::Headers headers;
    if (caller == QLatin1String("anon")) {
        headers = AuthTestHttp::bearer(m_server->anonKey());
    } else if (caller == QLatin1String("forged")) {
        // Takes the claims from the middle part of the staff's real token (header, payload,
        // signature), makes the role admin and signs them with another secret. Everything but the
        // signature is then plausible, so the expected 401 shows that the signature is checked
        // before the role is believed.
        QJsonObject claims =
            QJsonDocument::fromJson(*vserver::jwt::base64UrlDecode(m_staffToken.toLatin1().split('.')[1]))
                .object();
        claims.insert("app_metadata", QJsonObject{{"role", "admin"}});
        headers = AuthTestHttp::bearer(vserver::jwt::sign(claims, "a secret that is not the server's own"));
    } else if (caller == QLatin1String("staff")) {
        headers = AuthTestHttp::bearer(m_staffToken);
    } else if (caller == QLatin1String("wrong key")) {
        // The token is a good admin one, so the refusal comes from the key alone: the functions
        // work without a project key, but one that is sent must be right.
        headers = AuthTestHttp::bearer(m_adminToken);
        headers.append({QByteArray("apikey"), QByteArray("not-the-key")});
    }
    const int before = vserver::AccountStore(*m_server->server().context().db).count();
    // A body that would succeed for an admin, so that only the caller decides.
    const QJsonObject body{{"phone", "399-000-0000"},
                           {"name", "X"},
                           {"password", kPassword},
                           {"role", "Vendedor"},
                           {"user_id", m_activeMessengers.first()},
                           {"is_disabled", true},
                           {"messenger_id", QJsonValue::Null},
                           {"message", "Hola"},
                           {"order_id", QJsonValue::Null},
                           {"type", "info"},
                           {"priority", 1},
                           {"id", "no-such-order"}};
    const AuthTestReply reply = m_http.send(method, QStringLiteral("/functions/v1/") + function,
                                            method == "GET" ? QByteArray() : json(body), headers);
    QCOMPARE(reply.status, status);
    // The wrong-key refusal is held to its status only; the other refusals must also explain
    // themselves in an error text.
    if (caller != QLatin1String("wrong key"))
        QVERIFY(!reply.json.value("error").toString().isEmpty());
    // The count shows that nobody was created or deleted. It comes before the look-up below
    // because that one follows the result of findById: had the messenger been deleted, the test
    // would stop here with a plain failure.
    QCOMPARE(vserver::AccountStore(*m_server->server().context().db).count(), before);
    QVERIFY(!vserver::AccountStore(*m_server->server().context().db)
                 .findById(m_activeMessengers.first())
                 ->isDisabled());
}

void FunctionsTest::unknownFunctionAndWrongMethod()
{
    QCOMPARE(call("drop_everything", {}).status, 404);
    // Names a real messenger, so a function that ignored the method would find an account to
    // delete; the look-up two lines on shows that it is still there.
    QCOMPARE(call("delete_user", {{"user_id", m_activeMessengers.first()}}, {}, "POST").status, 405);
    QCOMPARE(call("list_users", {}, {}, "POST").status, 405);
    QVERIFY(vserver::AccountStore(*m_server->server().context().db).findById(m_activeMessengers.first()));
    // Sent through the client directly because call only takes a QJsonObject and so cannot produce
    // a body that does not parse.
    const AuthTestReply notJson = m_http.send("POST", "/functions/v1/update_user_role", "{not json",
                                              AuthTestHttp::bearer(m_adminToken));
    QCOMPARE(notJson.status, 400);
    QVERIFY(!notJson.json.value("error").toString().isEmpty());
}

void FunctionsTest::createUserMakesPhoneAccount()
{
    // The blanks around the phone must be gone from the stored account: "  301-555-0199 " comes
    // back as "301-555-0199", and that is the form used to sign in and to detect a taken phone
    // further down.
    const AuthTestReply reply = call("create_user", {{"phone", "  301-555-0199 "},
                                                     {"name", "Nuevo Mensajero"},
                                                     {"password", "clave-segura"},
                                                     {"role", "Mensajero"}});
    QCOMPARE(reply.status, 201);
    const QJsonObject user = reply.json.value("user").toObject();
    QVERIFY(!user.value("id").toString().isEmpty());
    QCOMPARE(user.value("phone").toString(), QStringLiteral("301-555-0199"));
    // Compared as a whole object, so an extra member in the profile fails the test as much as a
    // missing one. is_disabled is not in the request; the function has to write it as false.
    const QJsonObject expected{{"name", "Nuevo Mensajero"}, {"role", "Mensajero"}, {"is_disabled", false}};
    QCOMPARE(user.value("user_metadata").toObject(), expected);
    // The rights come with the role in app_metadata, which the account cannot edit.
    QCOMPARE(user.value("app_metadata").toObject().value("role").toString(), QStringLiteral("Mensajero"));
    // So does the name the order history tells.
    QCOMPARE(user.value("app_metadata").toObject().value("name").toString(),
             QStringLiteral("Nuevo Mensajero"));

    // The new messenger signs in by phone with the password given.
    const AuthTestReply signedIn = m_http.post("/auth/v1/token?grant_type=password",
                                               {{"phone", "301-555-0199"}, {"password", "clave-segura"}},
                                               {{"apikey", m_server->anonKey().toLatin1()}});
    QCOMPARE(signedIn.status, 200);

    // Only the phone is the same as before; name and role differ. The phone alone therefore makes
    // the account a duplicate, and the answer is 409, not the 400 of a malformed body.
    const AuthTestReply again = call(
        "create_user",
        {{"phone", "301-555-0199"}, {"name", "Otro"}, {"password", "clave-segura"}, {"role", "Vendedor"}});
    QCOMPARE(again.status, 409);
    QVERIFY(!again.json.value("error").toString().isEmpty());
}

void FunctionsTest::createUserRefusals_data()
{
    QTest::addColumn<QJsonObject>("body");
    const QJsonObject good{
        {"phone", "302-000-0001"}, {"name", "Ana"}, {"password", "123456"}, {"role", "Vendedor"}};
    // Copies the good body and spoils one member, so the refusal can only come from that one.
    // Undefined takes the member out, while Null leaves it in with a null value; the rows use
    // both, as the server has to refuse both.
    const auto with = [&](const char *key, const QJsonValue &value) {
        QJsonObject b = good;
        if (value.isUndefined())
            b.remove(QLatin1String(key));
        else
            b.insert(QLatin1String(key), value);
        return b;
    };
    QTest::newRow("no phone") << with("phone", QJsonValue::Undefined);
    QTest::newRow("blank phone") << with("phone", "   ");
    // Sent as a JSON number, which must be refused and not turned into text.
    QTest::newRow("phone not text") << with("phone", 3020000001.0);
    QTest::newRow("no name") << with("name", QJsonValue::Null);
    // One character short of the six in the good body.
    QTest::newRow("password of 5") << with("password", "12345");
    QTest::newRow("no role") << with("role", QJsonValue::Undefined);
    // Admin is a real role, but not one that can be handed out through this function.
    QTest::newRow("admin role") << with("role", "admin");
    QTest::newRow("role in other case") << with("role", "mensajero");
    QTest::newRow("NUL in phone") << with("phone", holding("302-000", u'\0', "0001"));
    QTest::newRow("NUL in name") << with("name", holding("Ana", u'\0', ""));
    QTest::newRow("line break in name") << with("name", holding("Ana", u'\n', "María"));
    QTest::newRow("escape in role") << with("role", holding("Vendedor", u'\x1b', ""));
    QTest::newRow("NUL in password") << with("password", holding("123456", u'\0', ""));
}

void FunctionsTest::createUserRefusals()
{
    QFETCH(QJsonObject, body);
    // Measured here and not assumed, because the accounts of earlier tests are still stored.
    const int before = vserver::AccountStore(*m_server->server().context().db).count();
    const AuthTestReply reply = call("create_user", body);
    QCOMPARE(reply.status, 400);
    QVERIFY(!reply.json.value("error").toString().isEmpty());
    QCOMPARE(vserver::AccountStore(*m_server->server().context().db).count(), before);
}

// Lists as the admin, who sees all accounts, so the number must equal the store's own count. A
// dispatcher gets a shorter list, checked in rolesCallWhatTheirGrantsAllow.
void FunctionsTest::listUsersShowsEveryAccount()
{
    const AuthTestReply reply = call("list_users", {}, {}, "GET");
    QCOMPARE(reply.status, 200);
    const QJsonArray users = reply.json.value("users").toArray();
    QCOMPARE(users.size(), vserver::AccountStore(*m_server->server().context().db).count());
    // Accepts UTC times with or without a fraction: 2024-05-01T12:00:00Z and
    // 2024-05-01T12:00:00.25Z match, the same time ending in +00:00 does not.
    static const QRegularExpression rfc3339(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?Z$)"));
    // Record that the loop met both accounts. Without them a list that left out the disabled
    // messenger would skip the checks on its fields and still pass.
    bool sawAdmin = false, sawDisabled = false;
    for (const QJsonValue &value : users) {
        const QJsonObject user = value.toObject();
        QVERIFY(!user.value("id").toString().isEmpty());
        QVERIFY(user.value("user_metadata").isObject());
        QVERIFY(rfc3339.match(user.value("created_at").toString()).hasMatch());
        // Exactly one way to sign in; the other is null, which the console shows as "N/A".
        QVERIFY(user.value("email").isNull() != user.value("phone").isNull());
        sawAdmin |= user.value("email").toString() == kAdminEmail;
        if (user.value("id").toString() == m_disabledMessenger) {
            sawDisabled = true;
            QCOMPARE(user.value("phone").toString(), QStringLiteral("300-100-0003"));
            QCOMPARE(user.value("user_metadata").toObject().value("is_disabled").toBool(), true);
            QCOMPARE(user.value("user_metadata").toObject().value("name").toString(), QStringLiteral("Off"));
        }
    }
    QVERIFY(sawAdmin && sawDisabled);
}

void FunctionsTest::toggleUserStatusSwitchesOffAndEndsSessions()
{
    // Starts switched on and signs in before the switch, so there is a live session whose refresh
    // token and access token can both be tried afterwards.
    const QString id = createAccount("toggle@velora.test", {},
                                     {{"name", "T"}, {"role", "Vendedor"}, {"is_disabled", false}});
    const AuthTestReply session =
        m_http.signIn("toggle@velora.test", kPassword, {{"apikey", m_server->anonKey().toLatin1()}});
    QCOMPARE(session.status, 200);

    QCOMPARE(call("toggle_user_status", {{"user_id", id}, {"is_disabled", true}}).status, 200);
    vserver::AccountStore accounts(*m_server->server().context().db);
    QCOMPARE(accounts.findById(id)->isDisabled(), true);
    // The function changes one member of the profile; the name must survive, so the profile has to
    // be merged and not replaced.
    QCOMPARE(accounts.findById(id)->userMetadata.value("name").toString(), QStringLiteral("T"));
    // The calls below go to the auth endpoints, which want the project key. It is set on the
    // client here because refresh and signIn are used without headers of their own; the last line
    // of the test clears it again.
    m_http.setApiKey(m_server->anonKey());
    QCOMPARE(m_http.refresh(session.json.value("refresh_token").toString()).errorCode(),
             QStringLiteral("refresh_token_not_found"));
    // The access token is refused at once and not left to run until it expires: switching off ends
    // the session as well as barring new sign-ins.
    QCOMPARE(m_http
                 .send("GET", "/auth/v1/user", {},
                       AuthTestHttp::bearer(session.json.value("access_token").toString()))
                 .status,
             403);
    // The password is still right, so the answer names the ban instead of wrong credentials.
    QCOMPARE(m_http.signIn("toggle@velora.test", kPassword).errorCode(), QStringLiteral("user_banned"));

    // Switching back on restores sign-in with the same password; the account itself was kept all
    // along.
    QCOMPARE(call("toggle_user_status", {{"user_id", id}, {"is_disabled", false}}).status, 200);
    QCOMPARE(m_http.signIn("toggle@velora.test", kPassword).status, 200);
    m_http.setApiKey(QString());
}

void FunctionsTest::updateUserPasswordReplacesPassword()
{
    const QString id = createAccount("pw@velora.test", {}, {{"role", "Vendedor"}});
    const AuthTestHttp::Headers key{{"apikey", m_server->anonKey().toLatin1()}};
    const AuthTestReply before = m_http.signIn("pw@velora.test", kPassword, key);
    QCOMPARE(before.status, 200);
    // Blanks are part of the password as typed.
    QCOMPARE(call("update_user_password", {{"user_id", id}, {"password", " nueva clave "}}).status, 200);
    QCOMPARE(m_http.signIn("pw@velora.test", kPassword, key).status, 400);
    // The trimmed form has to fail. Phones and messages lose their outer blanks on the way in, a
    // password must not: " nueva clave " and "nueva clave" are two passwords.
    QCOMPARE(m_http.signIn("pw@velora.test", "nueva clave", key).status, 400);
    QCOMPARE(m_http.signIn("pw@velora.test", " nueva clave ", key).status, 200);
    // Whoever signed in with the old password is signed out.
    QCOMPARE(m_http
                 .send("GET", "/auth/v1/user", {},
                       key + AuthTestHttp::bearer(before.json.value("access_token").toString()))
                 .status,
             403);

    // Changing one's own password ends one's other sessions and keeps the one that asked.
    const AuthTestReply otherAdminSession = m_http.signIn(kAdminEmail, kPassword, key);
    QCOMPARE(otherAdminSession.status, 200);
    // Goes out with m_adminToken, which makes that session the one that asked. It has to stay
    // valid not only for the check below but for all later tests, which call the functions with
    // the same token.
    QCOMPARE(call("update_user_password", {{"user_id", m_adminId}, {"password", "otra-clave"}}).status, 200);
    QCOMPARE(m_http.send("GET", "/auth/v1/user", {}, key + AuthTestHttp::bearer(m_adminToken)).status, 200);
    QCOMPARE(m_http
                 .send("GET", "/auth/v1/user", {},
                       key + AuthTestHttp::bearer(otherAdminSession.json.value("access_token").toString()))
                 .status,
             403);
    // Puts the admin back on the shared password.
    QCOMPARE(call("update_user_password", {{"user_id", m_adminId}, {"password", kPassword}}).status, 200);
}

void FunctionsTest::updateUserRoleChangesRoleAndRights()
{
    const QString id =
        createAccount("role@velora.test", {}, {{"name", "R"}, {"role", "Vendedor"}}, {{"role", "Vendedor"}});
    QCOMPARE(call("update_user_role", {{"user_id", id}, {"role", "Despachador"}}).status, 200);
    // Read again from the store after the change. The role must be new in both places: the
    // profile, which the console shows, and app_metadata, from which role() and the rights come.
    const auto account = vserver::AccountStore(*m_server->server().context().db).findById(id);
    QCOMPARE(account->userMetadata.value("role").toString(), QStringLiteral("Despachador"));
    QCOMPARE(account->userMetadata.value("name").toString(), QStringLiteral("R"));
    QCOMPARE(account->role(), QStringLiteral("Despachador"));
    // The test gave only a role in app_metadata, yet the provider must stand beside the new one,
    // so the update has to keep the other members there.
    QCOMPARE(account->appMetadata.value("provider").toString(), QStringLiteral("email"));
    QCOMPARE(call("update_user_role", {{"user_id", id}, {"role", "admin"}}).status, 400);
    // No account changes its own role, as none deletes or switches off itself; and an admin
    // keeps its rights: its role is not changed from the functions.
    const QString otherAdmin =
        createAccount("admin-2@velora.test", {}, {{"role", "admin"}}, {{"role", "admin"}});
    // Both refusals answer 400, so the texts are compared to tell them apart. The role asked for
    // below is a valid one, which leaves the target as the only reason to refuse.
    const std::pair<QString, QString> refusals[] = {
        {m_adminId, QStringLiteral("No puedes cambiar tu propio rol")},
        {otherAdmin, QStringLiteral("No se puede cambiar el rol de un administrador")},
    };
    for (const auto &[target, error] : refusals) {
        const AuthTestReply reply = call("update_user_role", {{"user_id", target}, {"role", "Mensajero"}});
        QCOMPARE(reply.status, 400);
        QCOMPARE(reply.json.value("error").toString(), error);
        const auto account = vserver::AccountStore(*m_server->server().context().db).findById(target);
        QVERIFY(account->isAdmin());
        QCOMPARE(account->userMetadata.value("role").toString(), QStringLiteral("admin"));
    }
}

// Each staff role calls the functions its grants name and is refused the others; a dispatcher
// lists the messengers alone.
void FunctionsTest::rolesCallWhatTheirGrantsAllow_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("function");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<int>("status");
    QTest::newRow("dispatcher lists") << "Despachador"
                                      << "list_users" << QByteArray("GET") << 200;
    QTest::newRow("dispatcher notifies") << "Despachador"
                                         << "send_notification" << QByteArray("POST") << 200;
    QTest::newRow("dispatcher assigns") << "Despachador"
                                        << "assign_order_to_messenger" << QByteArray("POST") << 200;
    QTest::newRow("dispatcher creates") << "Despachador"
                                        << "create_user" << QByteArray("POST") << 403;
    QTest::newRow("dispatcher switches off") << "Despachador"
                                             << "toggle_user_status" << QByteArray("POST") << 403;
    QTest::newRow("dispatcher sets a role") << "Despachador"
                                            << "update_user_role" << QByteArray("POST") << 403;
    QTest::newRow("seller assigns") << "Vendedor"
                                    << "assign_order_to_messenger" << QByteArray("POST") << 403;
    QTest::newRow("seller notifies") << "Vendedor"
                                     << "send_notification" << QByteArray("POST") << 403;
    QTest::newRow("seller lists") << "Vendedor"
                                  << "list_users" << QByteArray("GET") << 403;
    QTest::newRow("messenger lists") << "Mensajero"
                                     << "list_users" << QByteArray("GET") << 403;
}

void FunctionsTest::rolesCallWhatTheirGrantsAllow()
{
    QFETCH(QString, role);
    QFETCH(QString, function);
    QFETCH(QByteArray, method);
    QFETCH(int, status);
    // Needed in each row: the list check counts exactly three messengers, and the body names an
    // active one as the target.
    resetMessengers();
    const QString email = role.toLower() + QStringLiteral("@velora.test");
    if (!vserver::AccountStore(*m_server->server().context().db).findByEmail(email))
        createAccount(email, {}, {{"role", role}}, {{"role", role}});
    const QString token = signIn(email);
    QVERIFY(!token.isEmpty());
    // One body with the members all these functions read, real ids included, so that a refusal can
    // only be due to the role. The order is new for each row because an assignment stores
    // something under its id.
    const QJsonObject body{{"phone", "399-000-0001"},
                           {"name", "X"},
                           {"password", kPassword},
                           {"role", "Vendedor"},
                           {"user_id", m_activeMessengers.first()},
                           {"is_disabled", true},
                           {"id", createOrder()},
                           {"messenger_id", m_activeMessengers.first()},
                           {"message", "Hola"},
                           {"order_id", QJsonValue::Null},
                           {"type", "info"},
                           {"priority", 1}};
    const AuthTestReply reply = call(function, method == "GET" ? QJsonObject() : body, token, method);
    QCOMPARE(reply.status, status);
    if (function == QLatin1String("list_users") && status == 200) {
        const QJsonArray users = reply.json.value("users").toArray();
        // The three messengers resetMessengers makes, the switched-off one too; neither the one
        // whose role is "mensajero" nor the seller that calls itself a messenger.
        QCOMPARE(users.size(), 3);
        for (const QJsonValue &user : users)
            QCOMPARE(user["user_metadata"]["role"].toString(), QStringLiteral("Mensajero"));
    }
}

// The second delete gets 404, so deleting is not silently repeatable, and the sign-in fails with
// 400 like one with a wrong password, without saying that the account is gone.
void FunctionsTest::deleteUserRemovesAccount()
{
    const QString id = createAccount("gone@velora.test", {}, {{"role", "Vendedor"}});
    QCOMPARE(call("delete_user", {{"user_id", id}}, {}, "DELETE").status, 200);
    QVERIFY(!vserver::AccountStore(*m_server->server().context().db).findById(id));
    QCOMPARE(
        m_http.signIn("gone@velora.test", kPassword, {{"apikey", m_server->anonKey().toLatin1()}}).status,
        400);
    QCOMPARE(call("delete_user", {{"user_id", id}}, {}, "DELETE").status, 404);
}

void FunctionsTest::accountRefusals_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QJsonObject>("body");
    QTest::addColumn<int>("status");
    // SELF and MESSENGER are replaced by real ids in accountRefusals. The id of nobody is well
    // formed but belongs to no account, so it must give 404, where a missing or unreadable id
    // gives 400.
    const QJsonValue self = QStringLiteral("SELF");
    const QString nobody = QStringLiteral("00000000-0000-4000-8000-000000000000");
    // An account may neither delete nor switch off itself, not even an admin.
    QTest::newRow("delete own account")
        << "delete_user" << QByteArray("DELETE") << QJsonObject{{"user_id", self}} << 400;
    QTest::newRow("disable own account") << "toggle_user_status" << QByteArray("POST")
                                         << QJsonObject{{"user_id", self}, {"is_disabled", true}} << 400;
    QTest::newRow("delete unknown") << "delete_user" << QByteArray("DELETE")
                                    << QJsonObject{{"user_id", nobody}} << 404;
    QTest::newRow("toggle unknown") << "toggle_user_status" << QByteArray("POST")
                                    << QJsonObject{{"user_id", nobody}, {"is_disabled", true}} << 404;
    QTest::newRow("password of unknown") << "update_user_password" << QByteArray("POST")
                                         << QJsonObject{{"user_id", nobody}, {"password", "123456"}} << 404;
    QTest::newRow("role of unknown") << "update_user_role" << QByteArray("POST")
                                     << QJsonObject{{"user_id", nobody}, {"role", "Vendedor"}} << 404;
    QTest::newRow("delete without user_id") << "delete_user" << QByteArray("DELETE") << QJsonObject{} << 400;
    // The messenger exists, so the 400 is about the flag. The next row sends it as the text
    // "true", which must not be read as a boolean.
    QTest::newRow("toggle without is_disabled")
        << "toggle_user_status" << QByteArray("POST") << QJsonObject{{"user_id", "MESSENGER"}} << 400;
    QTest::newRow("toggle with text is_disabled")
        << "toggle_user_status" << QByteArray("POST")
        << QJsonObject{{"user_id", "MESSENGER"}, {"is_disabled", "true"}} << 400;
    QTest::newRow("short password") << "update_user_password" << QByteArray("POST")
                                    << QJsonObject{{"user_id", "MESSENGER"}, {"password", "12345"}} << 400;
    QTest::newRow("role not offered") << "update_user_role" << QByteArray("POST")
                                      << QJsonObject{{"user_id", "MESSENGER"}, {"role", "Gerente"}} << 400;
    QTest::newRow("NUL in user_id") << "delete_user" << QByteArray("DELETE")
                                    << QJsonObject{{"user_id", holding("", u'\0', "x")}} << 400;
    QTest::newRow("NUL in password") << "update_user_password" << QByteArray("POST")
                                     << QJsonObject{{"user_id", "MESSENGER"},
                                                    {"password", holding("clave", u'\0', "segura")}}
                                     << 400;
}

void FunctionsTest::accountRefusals()
{
    QFETCH(QString, function);
    QFETCH(QByteArray, method);
    QFETCH(QJsonObject, body);
    QFETCH(int, status);
    if (body.value("user_id") == QLatin1String("SELF"))
        body.insert("user_id", m_adminId);
    if (body.value("user_id") == QLatin1String("MESSENGER"))
        body.insert("user_id", m_activeMessengers.first());
    // Compares all accounts before and after, not just the target. The two lists are matched by
    // position, which counts on list() giving the same order both times; the size is checked first
    // so that the index stays in range.
    const auto before = vserver::AccountStore(*m_server->server().context().db).list();
    const AuthTestReply reply = call(function, body, {}, method);
    QCOMPARE(reply.status, status);
    QVERIFY(!reply.json.value("error").toString().isEmpty());
    const auto after = vserver::AccountStore(*m_server->server().context().db).list();
    QCOMPARE(after.size(), before.size());
    for (int i = 0; i < after.size(); ++i) {
        QCOMPARE(after[i].userMetadata, before[i].userMetadata);
        QCOMPARE(after[i].passwordHash, before[i].passwordHash);
    }
}

void FunctionsTest::sendNotification_data()
{
    QTest::addColumn<QJsonObject>("body");
    QTest::addColumn<bool>("messengersActive");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("rowsStored");
    // The base for the other rows. The blanks around the message must be trimmed before it is
    // stored, and a null messenger_id means all active messengers, hence 2 rows: the two in
    // m_activeMessengers.
    const QJsonObject toAll{{"messenger_id", QJsonValue::Null},
                            {"message", "  Reunión a las 5  "},
                            {"order_id", QJsonValue::Null},
                            {"type", "alert"},
                            {"priority", 3}};
    const auto with = [&](const char *key, const QJsonValue &value) {
        QJsonObject b = toAll;
        b.insert(QLatin1String(key), value);
        return b;
    };
    QTest::newRow("to all active messengers") << toAll << true << 200 << 2;
    // Nobody to reach: nothing stored, and a failure rather than a success that sent nothing.
    QTest::newRow("to all, none active") << toAll << false << 404 << 0;
    // FIRST is replaced in sendNotification. The order id belongs to no order the tests make and
    // is still accepted with 200 and stored as given.
    QJsonObject toOne = with("messenger_id", "FIRST");
    toOne.insert("order_id", "A-17");
    QTest::newRow("to one messenger, with order") << toOne << true << 200 << 1;
    QTest::newRow("unknown messenger")
        << with("messenger_id", "00000000-0000-4000-8000-000000000000") << true << 404 << 0;
    QTest::newRow("no message") << with("message", "   ") << true << 400 << 0;
    QTest::newRow("unknown type") << with("type", "spam") << true << 400 << 0;
    // Just above the 3 that the base body uses and that is accepted.
    QTest::newRow("priority 4") << with("priority", 4) << true << 400 << 0;
    QTest::newRow("priority as text") << with("priority", "2") << true << 400 << 0;
    QTest::newRow("messenger id not text") << with("messenger_id", 12) << true << 400 << 0;
    // A message may run over lines; no text holds NUL, and a type or an id no control character.
    QTest::newRow("message over lines")
        << with("message", holding("Reunión", u'\n', "\ta las 5")) << true << 200 << 2;
    QTest::newRow("NUL in message") << with("message", holding("Reunión", u'\0', "")) << true << 400 << 0;
    QTest::newRow("DEL in order id") << with("order_id", holding("A-17", u'\x7f', "")) << true << 400 << 0;
    QTest::newRow("C1 control in type") << with("type", holding("alert", u'\x85', "x")) << true << 400 << 0;
}

void FunctionsTest::sendNotification()
{
    QFETCH(QJsonObject, body);
    QFETCH(bool, messengersActive);
    QFETCH(int, status);
    QFETCH(int, rowsStored);
    // Empties the notifications, so the whole table can be counted below as the result of this one
    // call. It also makes new messengers, which is why FIRST is replaced only after it.
    resetMessengers();
    if (!messengersActive) {
        // A disabled messenger and one whose role differs in capitals are still there.
        vserver::AccountStore accounts(*m_server->server().context().db);
        for (const QString &id : std::as_const(m_activeMessengers))
            accounts.remove(id);
    }
    if (body.value("messenger_id") == QLatin1String("FIRST"))
        body.insert("messenger_id", m_activeMessengers.first());
    // Set up before the call so that no change is missed.
    QSignalSpy changes(&m_server->server().context().changes, &vserver::ChangeBus::changed);

    const AuthTestReply reply = call("send_notification", body);
    QCOMPARE(reply.status, status);
    const QList<QJsonObject> stored = rows("notifications", {}, {});
    QCOMPARE(stored.size(), rowsStored);
    if (status != 200) {
        QVERIFY(!reply.json.value("error").toString().isEmpty());
        if (!messengersActive)
            QCOMPARE(reply.json.value("error").toString(), "No hay mensajeros activos para notificar");
        return;
    }
    QStringList addressed;
    for (const QJsonObject &row : stored) {
        addressed << row.value("messenger_id").toString();
        QCOMPARE(row.value("message").toString(), body.value("message").toString().trimmed());
        QCOMPARE(row.value("type").toString(), body.value("type").toString());
        QCOMPARE(row.value("priority").toInt(), body.value("priority").toInt());
        // Compared as JSON values, so an order id of null must be stored as null and not as an
        // empty text.
        QCOMPARE(row.value("order_id"), body.value("order_id"));
        // The default of true makes a row without the member fail, where a plain toBool() would
        // take it for unread.
        QCOMPARE(row.value("read").toBool(true), false);
    }
    // Both lists are sorted because the order in which messengers are reached is not part of what
    // is tested.
    addressed.sort();
    QStringList expected = body.value("messenger_id").isNull()
                               ? m_activeMessengers
                               : QStringList{body.value("messenger_id").toString()};
    expected.sort();
    QCOMPARE(addressed, expected);
    // Every stored row reaches the change feeds once. (On PostgreSQL the feed comes from the
    // database, so the clean-up of the previous row's notifications may show up here too.)
    const auto inserts = [&] {
        int n = 0;
        for (const QList<QVariant> &signal : changes) {
            const auto change = signal.first().value<vserver::RowChange>();
            n += change.table == QLatin1String("notifications") && change.type == QLatin1String("INSERT") ? 1
                                                                                                          : 0;
        }
        return n;
    };
    // Counts again while the event loop runs, until the number is reached or the wait ends, since
    // the changes can arrive after the reply. For two messengers it waits for 2 inserts; deletes
    // and other tables are not counted.
    QTRY_COMPARE(inserts(), rowsStored);
}

// Follows one order through two assignments, to one messenger and then to another, and checks both
// the stored row and the changes announced for it. The delivery takes the order's own id, so there
// can be one per order.
void FunctionsTest::assignOrderToMessengerStoresDelivery()
{
    resetMessengers();
    const QString orderId = createOrder();
    QVERIFY(!orderId.isEmpty());
    // The zeros are deliberate test values: a coordinate, distance or time of 0 is valid and must
    // be stored. The checks below use -1 as the default, so a missing or null member shows up as
    // -1 and fails.
    const QJsonObject request{{"id", orderId},
                              {"messenger_id", m_activeMessengers.first()},
                              {"customer_name", "Ana Pérez"},
                              {"customer_phone", "311-222-3333"},
                              {"delivery_address", "Calle 10 # 5-20"},
                              {"latitude", 0.0},
                              {"longitude", 0.0},
                              {"estimated_distance", 0},
                              {"estimated_time", 0}};
    // Changes reach the bus after the reply, so the spy listens from the first assignment on.
    QSignalSpy changes(&m_server->server().context().changes, &vserver::ChangeBus::changed);
    const auto deliveryChanges = [&] {
        QStringList types;
        for (const QList<QVariant> &signal : changes) {
            const auto change = signal.first().value<vserver::RowChange>();
            if (change.table == QLatin1String("delivery_orders"))
                types.append(change.type);
        }
        return types;
    };
    QCOMPARE(call("assign_order_to_messenger", request).status, 200);
    QList<QJsonObject> deliveries = rows("delivery_orders", "id", orderId);
    QCOMPARE(deliveries.size(), 1);
    const QJsonObject delivery = deliveries.first();
    QCOMPARE(delivery.value("status").toString(), QStringLiteral("asignado"));
    QCOMPARE(delivery.value("messenger_id").toString(), m_activeMessengers.first());
    QCOMPARE(delivery.value("customer_name").toString(), QStringLiteral("Ana Pérez"));
    QCOMPARE(delivery.value("customer_phone").toString(), QStringLiteral("311-222-3333"));
    QCOMPARE(delivery.value("delivery_address").toString(), QStringLiteral("Calle 10 # 5-20"));
    QCOMPARE(delivery.value("latitude").toDouble(-1), 0.0);
    QCOMPARE(delivery.value("estimated_time").toInt(-1), 0);

    // Assigning again replaces the delivery: still one row, now with the other messenger.
    QJsonObject reassign = request;
    reassign.insert("messenger_id", m_activeMessengers.last());
    // A null has to overwrite what is stored: the phone of the first assignment must be gone
    // afterwards, not kept as if it had not been sent.
    reassign.insert("customer_phone", QJsonValue::Null);
    // Waits for the first change before the second request goes out, so the list holds exactly one
    // entry at that point and the update that follows is clearly the work of the reassignment.
    QTRY_COMPARE(deliveryChanges(), QStringList{QStringLiteral("INSERT")});
    QCOMPARE(call("assign_order_to_messenger", reassign).status, 200);
    deliveries = rows("delivery_orders", "id", orderId);
    QCOMPARE(deliveries.size(), 1);
    QCOMPARE(deliveries.first().value("messenger_id").toString(), m_activeMessengers.last());
    QVERIFY(deliveries.first().value("customer_phone").isNull());
    // One change for the reassignment: the row is updated in place, not deleted and written again.
    QTRY_COMPARE(deliveryChanges(), (QStringList{QStringLiteral("INSERT"), QStringLiteral("UPDATE")}));
    // Assigning to a named messenger only writes the delivery; notifications are for offers to
    // all.
    QVERIFY(rows("notifications", {}, {}).isEmpty());
}

// With a null messenger_id the order is offered and not assigned: no delivery is stored, and each
// active messenger gets one notification carrying the order's id. The disabled, the small-letter
// and the pretending messenger must not be among those addressed.
void FunctionsTest::assignOrderToAllOffersToActiveMessengers()
{
    resetMessengers();
    const QString orderId = createOrder();
    const QJsonObject request{{"id", orderId},
                              {"messenger_id", QJsonValue::Null},
                              {"customer_name", "Ana"},
                              {"customer_phone", QJsonValue::Null},
                              {"delivery_address", "Calle 10"},
                              {"latitude", 0.0},
                              {"longitude", 0.0},
                              {"estimated_distance", 0},
                              {"estimated_time", 0}};
    QCOMPARE(call("assign_order_to_messenger", request).status, 200);
    QVERIFY(rows("delivery_orders", "id", orderId).isEmpty());
    const QList<QJsonObject> offers = rows("notifications", "order_id", orderId);
    QStringList addressed;
    for (const QJsonObject &offer : offers) {
        QCOMPARE(offer.value("type").toString(), QStringLiteral("order_assigned"));
        QVERIFY(!offer.value("message").toString().isEmpty());
        addressed << offer.value("messenger_id").toString();
    }
    addressed.sort();
    QStringList expected = m_activeMessengers;
    expected.sort();
    QCOMPARE(addressed, expected);
}

// ORDER and FIRST are replaced by real ids in assignRefusals, so each row has one thing wrong. Bad
// form gives 400; a well-formed id that names no order or no messenger gives 404.
void FunctionsTest::assignRefusals_data()
{
    QTest::addColumn<QJsonObject>("body");
    QTest::addColumn<int>("status");
    QTest::newRow("no order id") << QJsonObject{{"messenger_id", "FIRST"}} << 400;
    QTest::newRow("order id an object")
        << QJsonObject{{"id", QJsonObject{}}, {"messenger_id", "FIRST"}} << 400;
    QTest::newRow("unknown order") << QJsonObject{{"id", "00000000-0000-4000-8000-000000000000"},
                                                  {"messenger_id", "FIRST"}}
                                   << 404;
    QTest::newRow("unknown messenger")
        << QJsonObject{{"id", "ORDER"}, {"messenger_id", "00000000-0000-4000-8000-000000000000"}} << 404;
    // A number written as text is refused, not converted.
    QTest::newRow("latitude as text")
        << QJsonObject{{"id", "ORDER"}, {"messenger_id", "FIRST"}, {"latitude", "4.6"}} << 400;
    QTest::newRow("control character in order id")
        << QJsonObject{{"id", holding("A-", u'\x07', "17")}, {"messenger_id", "FIRST"}} << 400;
    QTest::newRow("NUL in address") << QJsonObject{{"id", "ORDER"},
                                                   {"messenger_id", "FIRST"},
                                                   {"delivery_address", holding("Calle 1", u'\0', "")}}
                                    << 400;
}

void FunctionsTest::assignRefusals()
{
    QFETCH(QJsonObject, body);
    QFETCH(int, status);
    // A new order for each row, so the id has no delivery yet and one stored in spite of the
    // refusal would raise the count.
    const QString orderId = createOrder();
    if (body.value("id") == QLatin1String("ORDER"))
        body.insert("id", orderId);
    if (body.value("messenger_id") == QLatin1String("FIRST"))
        body.insert("messenger_id", m_activeMessengers.first());
    // Counts all deliveries, because those of earlier tests remain in the table; only the
    // difference tells whether this call stored one.
    const int before = rows("delivery_orders", {}, {}).size();
    const AuthTestReply reply = call("assign_order_to_messenger", body);
    QCOMPARE(reply.status, status);
    QVERIFY(!reply.json.value("error").toString().isEmpty());
    QCOMPARE(rows("delivery_orders", {}, {}).size(), before);
}

// Runs the tests under a QCoreApplication, without a GUI; its event loop is what the QTRY_COMPARE
// waits above depend on. The moc output is included after it because the Q_OBJECT class is defined
// in this source and not in a header.
QTEST_GUILESS_MAIN(FunctionsTest)
#include "functions_test.moc"
