// The hosted kit's functions under Deno answer as velora-server's own functions do. Two
// velora-servers start with the same accounts and orders: one answers the calls itself, the
// other is the auth server and the tables of the kit's functions. Every call goes to both, and
// the two replies (status and body) and what each call changed (accounts, notifications,
// deliveries, the order's history) must be the same, up to the ids and times that each side
// makes itself.

#include "auth/account_store.h"
#include "core/jwt.h"
#include "core/service_role_key.h"
#include "deploy/kit_functions_process.h"
#include "server/auth_test_http.h"
#include "storage/table_store.h"
#include "support/test_server.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace {

// Every fixture account gets this password, so the sign-ins in initTestCase need no table of their
// own.
const QString kPassword = QStringLiteral("secret-123");

// Fixed ids, in the order the accounts are made, so that both sides list them alike.
QString fixedId(int n)
{
    // Pads the number in decimal to twelve digits: fixedId(10) ends in 000000000010. The
    // Normalizer recognises the part before it and leaves such ids as they are, so a mix-up
    // between two fixture accounts still shows as a difference.
    return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'));
}

const QString kAdmin = fixedId(1);
const QString kStaff = fixedId(2);
const QString kMessenger1 = fixedId(3);
const QString kMessenger2 = fixedId(4);
const QString kMessengerOff = fixedId(5);
const QString kMessengerLowerCase = fixedId(6);
const QString kToggled = fixedId(7);
const QString kRenamed = fixedId(8);
const QString kDispatcher = fixedId(9);
const QString kPretender = fixedId(10);
const QString kOtherAdmin = fixedId(11);
// A well-formed id that no account or order has, for the not-found rows. It shares the prefix of
// the fixed ids, so it is not renumbered either.
const QString kNobody = QStringLiteral("00000000-0000-4000-8000-999999999999");
const QString kOrder = QStringLiteral("0a0a0a0a-order-0001");

// A text with one character between its two halves, for the characters no literal shows.
QString holding(const char *before, char16_t character, const char *after)
{
    // The character is added as a QChar because a NUL inside a plain C string would end it there:
    // holding("302-000", u'\0', "0001") is 12 characters long, with the NUL in the eighth place.
    return QString::fromUtf8(before) + QChar(character) + QString::fromUtf8(after);
}

// An account as both sides are given it. The two metadata objects are kept apart because
// permissions follow appMetadata, while userMetadata is the profile that its owner may edit.
struct FixtureAccount {
    QString id, email, phone;
    QJsonObject userMetadata, appMetadata;
};

QList<FixtureAccount> fixtureAccounts()
{
    // Writes a full messenger profile. The second messenger is spelled out without it, so that a
    // profile lacking both name and is_disabled is covered too.
    const auto messenger = [](const char *name, const char *role, bool off) {
        return QJsonObject{{"name", name}, {"role", role}, {"is_disabled", off}};
    };
    return {
        {kAdmin, "admin@velora.test", {}, {{"role", "admin"}, {"name", "Admin"}}, {{"role", "admin"}}},
        // Calling oneself admin in the profile grants nothing.
        {kStaff, "staff@velora.test", {}, {{"role", "admin"}, {"name", "Staff"}}, {}},
        {kMessenger1, {}, "300-100-0001", messenger("Uno", "Mensajero", false), {{"role", "Mensajero"}}},
        {kMessenger2, {}, "300-100-0002", {{"role", "Mensajero"}}, {{"role", "Mensajero"}}},
        {kMessengerOff, {}, "300-100-0003", messenger("Off", "Mensajero", true), {{"role", "Mensajero"}}},
        {kMessengerLowerCase,
         {},
         "300-100-0004",
         messenger("Low", "mensajero", false),
         {{"role", "mensajero"}}},
        {kToggled, "toggle@velora.test", {}, {{"role", "Vendedor"}}, {{"role", "Vendedor"}}},
        {kRenamed, "role@velora.test", {}, {{"name", "R"}, {"role", "Vendedor"}}, {{"role", "Vendedor"}}},
        {kDispatcher,
         "dispatch@velora.test",
         {},
         {{"name", "D"}, {"role", "Despachador"}},
         {{"role", "Despachador"}}},
        // A seller that calls itself a messenger in the profile it may edit: offers and
        // notifications never reach it.
        {kPretender, {}, "300-100-0005", messenger("Finge", "Mensajero", false), {{"role", "Vendedor"}}},
        {kOtherAdmin,
         "admin-2@velora.test",
         {},
         {{"role", "admin"}, {"name", "Admin 2"}},
         {{"role", "admin"}}},
    };
}

// Must run on both servers with the same data in the same order, or the comparison would start
// from two different states. It stops at the first account that fails, and the caller then fails
// the whole test.
bool seed(TestServer &server)
{
    vserver::AccountStore accounts(*server.server().context().db);
    for (const FixtureAccount &a : fixtureAccounts()) {
        vserver::NewAccount input{a.id, a.email, a.phone, kPassword, a.userMetadata, a.appMetadata};
        const auto outcome = accounts.create(input);
        if (!outcome.ok()) {
            qWarning("fixture account: %s", qPrintable(outcome.message));
            return false;
        }
    }
    const auto order =
        vserver::TableStore(server.server().context())
            .insert(QStringLiteral("orders_velora"), {QJsonObject{{"id", kOrder},
                                                                  {"user_name", "Ana Pérez"},
                                                                  {"user_phone", "311-222-3333"},
                                                                  {"delivery_address", "Calle 10"},
                                                                  {"status", "pending"}}});
    return order.ok();
}

// One side of the comparison: where its functions answer, and the server that holds its data.
struct Side {
    // Each side holds its own server, and so its own data and tokens; a token obtained from one
    // side is used only on that side.
    TestServer server;
    QString functionsUrl;
    QString adminToken, staffToken, dispatcherToken;
    // The hash last seen for each account id, which effects compares with the present one and then
    // replaces.
    QHash<QString, QByteArray> passwordHashes;
};

// Ids and times that each side makes itself, replaced by what they stand for: "<time>", and
// "<new N>" for the Nth new id met on that side.
class Normalizer {
public:
    // Walks objects and arrays down to their strings and replaces only those; numbers, booleans,
    // nulls and object keys pass through unchanged. One instance must serve one side for the whole
    // run, because the numbers it has given out stay in force.
    QJsonValue operator()(const QJsonValue &value)
    {
        // Anchored at the start only, so fractions of a second and a zone after the seconds may
        // differ between the sides. A text that merely contains a time further on is left alone.
        static const QRegularExpression time(QStringLiteral(R"(^\d{4}-\d\d-\d\d[T ]\d\d:\d\d:\d\d)"));
        // Anchored at both ends and lower case only, so an id inside a longer sentence is compared
        // as it stands.
        static const QRegularExpression uuid(
            QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
        if (value.isObject()) {
            QJsonObject out;
            const QJsonObject object = value.toObject();
            // QJsonObject goes through its keys in sorted order, so both sides meet their new ids
            // in the same sequence however the server wrote them.
            for (auto it = object.begin(); it != object.end(); ++it)
                out.insert(it.key(), (*this)(it.value()));
            return out;
        }
        if (value.isArray()) {
            QJsonArray out;
            for (const QJsonValue &item : value.toArray())
                out.append((*this)(item));
            return out;
        }
        if (!value.isString())
            return value;
        const QString text = value.toString();
        if (time.match(text).hasMatch())
            return QStringLiteral("<time>");
        if (uuid.match(text).hasMatch() && !text.startsWith(QLatin1String("00000000-0000-4000-8000-"))) {
            // The size is read before the insertion, so the first new id becomes "<new 1>", the
            // next "<new 2>". An id met again, even in a later row, keeps its number, which lets
            // the test see that two fields refer to the same thing.
            if (!m_newIds.contains(text))
                m_newIds.insert(text, QStringLiteral("<new %1>").arg(m_newIds.size() + 1));
            return m_newIds.value(text);
        }
        return value;
    }

private:
    QHash<QString, QString> m_newIds;
};

} // namespace

// Both servers and the functions' process live through all the rows, and nothing is reset between
// them. Each row therefore starts from what the earlier ones left, and its place in the table is
// part of its meaning.
class KitFunctionsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void sameAnswers_data();
    void sameAnswers();

private:
    AuthTestReply call(Side &side, const QString &function, const QByteArray &method, const QString &caller,
                       const QJsonObject &body);
    // What the calls so far have left on one side, normalized.
    QJsonObject effects(Side &side, Normalizer &normalize);

    Side m_native, m_kit;
    KitFunctionsProcess m_functions;
    AuthTestHttp m_http;
    // One for each side, since the same new account has a different id on each and must still get
    // the same number on both.
    Normalizer m_nativeIds, m_kitIds;
};

// Starts and seeds both servers before the functions, because the functions are handed the address
// and keys of the kit's server when they start.
void KitFunctionsTest::initTestCase()
{
    for (Side *side : {&m_native, &m_kit}) {
        QVERIFY(side->server.start());
        QVERIFY(seed(side->server));
        // The one HTTP helper is pointed at each server in turn, so that each side's tokens come
        // from its own server.
        m_http.setBaseUrl(side->server.baseUrl());
        const AuthTestHttp::Headers key{{"apikey", side->server.anonKey().toLatin1()}};
        side->adminToken =
            m_http.signIn("admin@velora.test", kPassword, key).json.value("access_token").toString();
        side->staffToken =
            m_http.signIn("staff@velora.test", kPassword, key).json.value("access_token").toString();
        side->dispatcherToken =
            m_http.signIn("dispatch@velora.test", kPassword, key).json.value("access_token").toString();
        // An empty token would turn the later rows into calls without a valid caller, so a failed
        // sign-in ends the run here.
        QVERIFY(!side->adminToken.isEmpty() && !side->staffToken.isEmpty() &&
                !side->dispatcherToken.isEmpty());
    }
    // The native side answers calls on the same address that holds its data; the kit side has two
    // addresses, one for the functions and one for its server.
    m_native.functionsUrl = m_native.server.baseUrl();
    QString error;
    QVERIFY2(m_functions.start(m_kit.server.baseUrl(),
                               vserver::service_role::key(m_kit.server.server().context().keys),
                               m_kit.server.anonKey(), &error),
             qPrintable(error));
    m_kit.functionsUrl = m_functions.baseUrl();
    // The console sends no project key to the functions: only its token.
    m_http.setApiKey(QString());
}

// Sends one request to a side as the named caller. A caller matching none of the names, such as
// "none", gets no authorization header at all.
AuthTestReply KitFunctionsTest::call(Side &side, const QString &function, const QByteArray &method,
                                     const QString &caller, const QJsonObject &body)
{
    AuthTestHttp::Headers headers;
    if (caller == QLatin1String("admin")) {
        headers = AuthTestHttp::bearer(side.adminToken);
    } else if (caller == QLatin1String("dispatcher")) {
        headers = AuthTestHttp::bearer(side.dispatcherToken);
    } else if (caller == QLatin1String("staff")) {
        headers = AuthTestHttp::bearer(side.staffToken);
    } else if (caller == QLatin1String("anon")) {
        // A key of the project but no signed-in user, so it has to be turned away like a missing
        // token.
        headers = AuthTestHttp::bearer(side.server.anonKey());
    } else if (caller == QLatin1String("forged")) {
        // Takes the claims from the middle part of the staff member's real token, adds the admin
        // role where permissions are read, and signs them with a different secret. All else in the
        // claims is genuine, so only a check of the signature can refuse it.
        QJsonObject claims =
            QJsonDocument::fromJson(*vserver::jwt::base64UrlDecode(side.staffToken.toLatin1().split('.')[1]))
                .object();
        claims.insert("app_metadata", QJsonObject{{"role", "admin"}});
        headers = AuthTestHttp::bearer(vserver::jwt::sign(claims, "a secret that is not the server's own"));
    }
    // Set before each request, since the other side's call has left its own address in the shared
    // helper.
    m_http.setBaseUrl(side.functionsUrl);
    // A "$raw" entry is sent as its bare text, which allows bodies that are not JSON or not an
    // object. Otherwise a GET goes without a body and every other method, DELETE included, carries
    // the object as compact JSON.
    const QByteArray payload = body.contains(QLatin1String("$raw")) ? body.value("$raw").toString().toUtf8()
                               : method == "GET"                    ? QByteArray()
                                                 : QJsonDocument(body).toJson(QJsonDocument::Compact);
    return m_http.send(method, QStringLiteral("/functions/v1/") + function, payload, headers);
}

// Reads the state straight from the server's stores rather than through the functions under test.
// It must run once after every call on a side, since it also moves the remembered password hashes
// forward.
QJsonObject KitFunctionsTest::effects(Side &side, Normalizer &normalize)
{
    vserver::ServerContext &ctx = side.server.server().context();
    QJsonArray accounts;
    // An account seen for the first time has no remembered hash and reports false. After a
    // password update the flag is true for that row alone, because the new hash is stored below
    // and the next row compares with it.
    for (const vserver::Account &account : vserver::AccountStore(*ctx.db).list()) {
        // A new password shows as a changed hash; the hashes themselves differ by their salt.
        const bool passwordChanged = side.passwordHashes.contains(account.id) &&
                                     side.passwordHashes.value(account.id) != account.passwordHash;
        side.passwordHashes.insert(account.id, account.passwordHash.toLatin1());
        accounts.append(QJsonObject{{"id", account.id},
                                    {"email", account.email},
                                    {"phone", account.phone},
                                    {"user_metadata", account.userMetadata},
                                    {"app_metadata", account.appMetadata},
                                    {"password_changed", passwordChanged}});
    }
    vserver::TableStore tables(ctx);
    QJsonArray notifications;
    for (QJsonObject row : tables.select(QStringLiteral("notifications"), {}).value().objects()) {
        // Dropped before the sorting: ids that differ between the sides would otherwise put equal
        // rows in a different order.
        row.remove("id");
        notifications.append(row);
    }
    QJsonArray deliveries;
    for (const QJsonObject &row : tables.select(QStringLiteral("delivery_orders"), {}).value().objects())
        deliveries.append(row);
    // Each side's own ids and times aside, the same lines, naming the caller: the kit's functions
    // write as the caller, so that the project's history triggers see who it is.
    vserver::TableQuery oldestFirst;
    // History is compared as a sequence, unlike notifications and deliveries, so it is read in id
    // order and never sorted by content. The id has done its work once the rows are read and is
    // then removed.
    oldestFirst.order = {vserver::OrderKey{QStringLiteral("id")}};
    QJsonArray history;
    for (QJsonObject row : tables.select(QStringLiteral("order_history"), oldestFirst).value().objects()) {
        row.remove("id");
        history.append(row);
    }
    // Orders rows by their compact JSON text, so the order in which a table returns them does not
    // count. Keys are always written sorted, so equal rows have equal texts; duplicates are kept,
    // and a notification written twice still shows.
    const auto sorted = [](QJsonArray rows) {
        QList<QByteArray> texts;
        for (const QJsonValue &row : rows)
            texts << QJsonDocument(row.toObject()).toJson(QJsonDocument::Compact);
        std::sort(texts.begin(), texts.end());
        QJsonArray out;
        for (const QByteArray &text : texts)
            out.append(QJsonDocument::fromJson(text).object());
        return out;
    };
    // Normalized in a single pass over the whole state, so that an id appearing in both an account
    // and a delivery gets one number.
    return normalize(QJsonObject{{"accounts", accounts},
                                 {"notifications", sorted(notifications)},
                                 {"deliveries", sorted(deliveries)},
                                 {"history", history}})
        .toObject();
}

// Builds the rows in the order they run: refused callers, accounts, notifications, assignments,
// and last the rows that need the messengers gone. A new row that changes data affects all those
// after it, on both sides alike.
void KitFunctionsTest::sameAnswers_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("caller");
    QTest::addColumn<QJsonObject>("body");
    QTest::addColumn<int>("status");

    // Each function with the method it accepts, so that a refusal in the rows built from this list
    // cannot be due to the method.
    const QList<QPair<QString, QByteArray>> functions{
        {"create_user", "POST"},          {"list_users", "GET"},
        {"delete_user", "DELETE"},        {"toggle_user_status", "POST"},
        {"update_user_password", "POST"}, {"update_user_role", "POST"},
        {"send_notification", "POST"},    {"assign_order_to_messenger", "POST"}};
    // A body that would succeed for an admin, so that only the caller decides.
    const QJsonObject anyBody{{"phone", "399-000-0000"},
                              {"name", "X"},
                              {"password", kPassword},
                              {"role", "Vendedor"},
                              {"user_id", kMessenger1},
                              {"is_disabled", true},
                              {"messenger_id", QJsonValue::Null},
                              {"message", "Hola"},
                              {"order_id", QJsonValue::Null},
                              {"type", "info"},
                              {"priority", 1},
                              {"id", kNobody}};
    // Eight functions with four callers give 32 rows. They come first and all expect a refusal, so
    // the fixtures are still untouched when the real actions begin.
    for (const auto &[name, method] : functions) {
        const QByteArray n = name.toLatin1();
        QTest::addRow("%s: no token", n.constData()) << name << method << "none" << anyBody << 401;
        QTest::addRow("%s: anon key", n.constData()) << name << method << "anon" << anyBody << 401;
        QTest::addRow("%s: forged admin claims", n.constData())
            << name << method << "forged" << anyBody << 401;
        // The staff account calls itself admin in its profile but has no role in its app metadata.
        // It is a known user, hence 403 where the rows above expect 401.
        QTest::addRow("%s: not an admin", n.constData()) << name << method << "staff" << anyBody << 403;
    }
    const auto admin = [](const char *row, const char *function, const char *method, const QJsonObject &body,
                          int status) {
        QTest::newRow(row) << QString::fromLatin1(function) << QByteArray(method) << "admin" << body
                           << status;
    };
    admin("wrong method: delete by POST", "delete_user", "POST", {{"user_id", kMessenger1}}, 405);
    admin("wrong method: list by POST", "list_users", "POST", {}, 405);
    admin("body not JSON", "update_user_role", "POST", {{"$raw", "{not json"}}, 400);
    // Valid JSON but not an object, so it gets past the parser and has to be refused by the check
    // of its shape.
    admin("body an array", "update_user_role", "POST", {{"$raw", "[1]"}}, 400);

    // The blanks around the phone are deliberate: the account must be stored as 301-555-0199. The
    // next row, which sends it without blanks, expects 409, and sameAnswers later finds the
    // account by that trimmed number.
    const QJsonObject newUser{
        {"phone", "  301-555-0199 "}, {"name", "Nuevo"}, {"password", "clave-segura"}, {"role", "Mensajero"}};
    admin("create a phone account", "create_user", "POST", newUser, 201);
    admin("create with a taken phone", "create_user", "POST",
          {{"phone", "301-555-0199"}, {"name", "Otro"}, {"password", "clave-segura"}, {"role", "Vendedor"}},
          409);
    // Valid as it stands; each row below spoils one field of it. All of them expect 400, so this
    // phone is never taken and no row can fail on a duplicate instead.
    const QJsonObject good{
        {"phone", "302-000-0001"}, {"name", "Ana"}, {"password", "123456"}, {"role", "Vendedor"}};
    // Passing Undefined removes the key, while Null leaves it in the body as a JSON null, so a
    // missing field and an empty one can be tested apart.
    const auto with = [&](const char *key, const QJsonValue &value) {
        QJsonObject b = good;
        if (value.isUndefined())
            b.remove(QLatin1String(key));
        else
            b.insert(QLatin1String(key), value);
        return b;
    };
    admin("create: no phone", "create_user", "POST", with("phone", QJsonValue::Undefined), 400);
    admin("create: blank phone", "create_user", "POST", with("phone", "   "), 400);
    admin("create: phone not text", "create_user", "POST", with("phone", 3020000001.0), 400);
    admin("create: no name", "create_user", "POST", with("name", QJsonValue::Null), 400);
    // One character below the accepted minimum; the base body's "123456" sits exactly on it.
    admin("create: password of 5", "create_user", "POST", with("password", "12345"), 400);
    admin("create: no role", "create_user", "POST", with("role", QJsonValue::Undefined), 400);
    admin("create: admin role", "create_user", "POST", with("role", "admin"), 400);
    // Roles are matched with their exact case: "Mensajero" is accepted above, "mensajero" is not.
    admin("create: role in other case", "create_user", "POST", with("role", "mensajero"), 400);
    admin("create: NUL in phone", "create_user", "POST", with("phone", holding("302-000", u'\0', "0001")),
          400);
    admin("create: line break in name", "create_user", "POST", with("name", holding("Ana", u'\n', "María")),
          400);
    // A control character beyond ASCII, encoded as two bytes in UTF-8, so a check that looks only
    // below 0x20 would let it through.
    admin("create: C1 control in role", "create_user", "POST", with("role", holding("Vendedor", u'\x9b', "")),
          400);
    // With the NUL the password has seven characters, so its length is enough and the control
    // character alone is the reason to refuse.
    admin("create: NUL in password", "create_user", "POST", with("password", holding("123456", u'\0', "")),
          400);
    // Runs after the creation, so each side should list twelve accounts: the eleven fixtures and
    // the new one, whose id the Normalizer evens out.
    admin("list every account", "list_users", "GET", {}, 200);
    admin("own role kept", "update_user_role", "POST", {{"user_id", kAdmin}, {"role", "Vendedor"}}, 400);
    admin("role of another admin kept", "update_user_role", "POST",
          {{"user_id", kOtherAdmin}, {"role", "Vendedor"}}, 400);
    // A dispatcher assigns and notifies, and lists the messengers to pick from; nothing else.
    const auto dispatcher = [](const char *row, const char *function, const char *method,
                               const QJsonObject &body, int status) {
        QTest::newRow(row) << QString::fromLatin1(function) << QByteArray(method) << "dispatcher" << body
                           << status;
    };
    // The status is fixed here; which accounts and fields a dispatcher gets to see is checked by
    // comparing the two replies.
    dispatcher("dispatcher lists the messengers", "list_users", "GET", {}, 200);
    dispatcher(
        "dispatcher notifies", "send_notification", "POST",
        {{"messenger_id", kMessenger1}, {"message", "Pasa por la tienda"}, {"type", "info"}, {"priority", 2}},
        200);
    dispatcher("dispatcher may not make accounts", "create_user", "POST",
               {{"phone", "399-000-0001"}, {"name", "X"}, {"password", kPassword}, {"role", "Vendedor"}},
               403);
    dispatcher("dispatcher may not change roles", "update_user_role", "POST",
               {{"user_id", kMessenger1}, {"role", "Vendedor"}}, 403);

    // Switched off and on again, so the account is enabled for the rows that follow.
    admin("switch off", "toggle_user_status", "POST", {{"user_id", kToggled}, {"is_disabled", true}}, 200);
    admin("switch on", "toggle_user_status", "POST", {{"user_id", kToggled}, {"is_disabled", false}}, 200);
    admin("new password, blanks kept", "update_user_password", "POST",
          {{"user_id", kToggled}, {"password", " nueva clave "}}, 200);
    // The next three rows build on this account: it must refuse the admin role, then be deleted,
    // and then be missing when deleted again.
    admin("new role", "update_user_role", "POST", {{"user_id", kRenamed}, {"role", "Despachador"}}, 200);
    admin("role admin refused", "update_user_role", "POST", {{"user_id", kRenamed}, {"role", "admin"}}, 400);
    admin("delete", "delete_user", "DELETE", {{"user_id", kRenamed}}, 200);
    admin("delete again", "delete_user", "DELETE", {{"user_id", kRenamed}}, 404);

    // Besides testing the rule, this refusal and the next keep alive the account whose token the
    // later admin rows use.
    admin("delete own account", "delete_user", "DELETE", {{"user_id", kAdmin}}, 400);
    admin("disable own account", "toggle_user_status", "POST", {{"user_id", kAdmin}, {"is_disabled", true}},
          400);
    admin("toggle unknown", "toggle_user_status", "POST", {{"user_id", kNobody}, {"is_disabled", true}}, 404);
    // An id that is not even a UUID counts as not found, like the unknown one above, and not as a
    // malformed request or a server error.
    admin("toggle an id that is no UUID", "toggle_user_status", "POST",
          {{"user_id", "no-such-id"}, {"is_disabled", true}}, 404);
    admin("password of unknown", "update_user_password", "POST",
          {{"user_id", kNobody}, {"password", "123456"}}, 404);
    admin("role of unknown", "update_user_role", "POST", {{"user_id", kNobody}, {"role", "Vendedor"}}, 404);
    admin("delete without user_id", "delete_user", "DELETE", {}, 400);
    admin("toggle without is_disabled", "toggle_user_status", "POST", {{"user_id", kMessenger1}}, 400);
    // The text "true" is not taken for the boolean; a lenient conversion on one side would show
    // here.
    admin("toggle with text is_disabled", "toggle_user_status", "POST",
          {{"user_id", kMessenger1}, {"is_disabled", "true"}}, 400);
    admin("short password", "update_user_password", "POST", {{"user_id", kMessenger1}, {"password", "12345"}},
          400);
    admin("role not offered", "update_user_role", "POST", {{"user_id", kMessenger1}, {"role", "Gerente"}},
          400);

    // The base of the notification rows. A null messenger_id addresses every active messenger, and
    // priority 3 is accepted while the row with 4 is refused. The blanks around the message show
    // whether both sides store it alike.
    const QJsonObject toAll{{"messenger_id", QJsonValue::Null},
                            {"message", "  Reunión a las 5  "},
                            {"order_id", QJsonValue::Null},
                            {"type", "alert"},
                            {"priority", 3}};
    const auto notification = [&](const char *key, const QJsonValue &value) {
        QJsonObject b = toAll;
        b.insert(QLatin1String(key), value);
        return b;
    };
    // Three accounts should receive this: the two enabled fixture messengers and the one made by
    // create_user. The disabled one, the one with the role in lower case and the seller posing as
    // a messenger are left out, as the 404 near the end of the table confirms.
    admin("notify all active messengers", "send_notification", "POST", toAll, 200);
    // Needs two fields changed, and the helper changes one, so the order id is added afterwards.
    QJsonObject toOne = notification("messenger_id", kMessenger1);
    toOne.insert("order_id", "A-17");
    admin("notify one messenger, with order", "send_notification", "POST", toOne, 200);
    // A single addressee that does not exist is an error, not a notification that reaches nobody.
    admin("notify unknown messenger", "send_notification", "POST", notification("messenger_id", kNobody),
          404);
    admin("notify without message", "send_notification", "POST", notification("message", "   "), 400);
    admin("notify unknown type", "send_notification", "POST", notification("type", "spam"), 400);
    admin("notify priority 4", "send_notification", "POST", notification("priority", 4), 400);
    admin("notify priority as text", "send_notification", "POST", notification("priority", "2"), 400);
    admin("notify messenger id not text", "send_notification", "POST", notification("messenger_id", 12), 400);
    // Line breaks and tabs are allowed in a message, although a line break in an account's name is
    // refused; the next row shows that a NUL is still not accepted.
    admin("notify over lines", "send_notification", "POST",
          notification("message", holding("Reunión", u'\n', "\ta las 5")), 200);
    admin("notify with NUL in message", "send_notification", "POST",
          notification("message", holding("Reunión", u'\0', "")), 400);
    admin("notify with DEL in order id", "send_notification", "POST",
          notification("order_id", holding("A-17", u'\x7f', "")), 400);
    // The NUL comes first, so code that treats the text as a C string would see an empty id.
    admin("NUL in user_id", "delete_user", "DELETE", {{"user_id", holding("", u'\0', "x")}}, 400);

    // The whole set of fields for an assignment, with zeros for the position and the estimates.
    // Zero is a value like any other and must not be mistaken for a missing one.
    const QJsonObject assign{{"id", kOrder},
                             {"messenger_id", kMessenger1},
                             {"customer_name", "Ana Pérez"},
                             {"customer_phone", "311-222-3333"},
                             {"delivery_address", "Calle 10"},
                             {"latitude", 0.0},
                             {"longitude", 0.0},
                             {"estimated_distance", 0},
                             {"estimated_time", 0}};
    admin("assign to a messenger", "assign_order_to_messenger", "POST", assign, 200);
    // The same order goes to a second messenger, without a customer phone. The compared effects
    // show what each side does with the first messenger's delivery and with the null field.
    QJsonObject reassign = assign;
    reassign.insert("messenger_id", kMessenger2);
    reassign.insert("customer_phone", QJsonValue::Null);
    admin("assign again to another", "assign_order_to_messenger", "POST", reassign, 200);
    QJsonObject toEveryone = assign;
    toEveryone.insert("messenger_id", QJsonValue::Null);
    admin("offer to every messenger", "assign_order_to_messenger", "POST", toEveryone, 200);
    admin("assign without order id", "assign_order_to_messenger", "POST", {{"messenger_id", kMessenger1}},
          400);
    // An id of the wrong JSON type must be refused, not turned into some text and looked up.
    admin("assign with an object as id", "assign_order_to_messenger", "POST",
          {{"id", QJsonObject{}}, {"messenger_id", kMessenger1}}, 400);
    // Here kNobody stands in for the order, and in the next row for the messenger, so each of the
    // two lookups is tested with the other id valid.
    admin("assign unknown order", "assign_order_to_messenger", "POST",
          {{"id", kNobody}, {"messenger_id", kMessenger1}}, 404);
    admin("assign to unknown messenger", "assign_order_to_messenger", "POST",
          {{"id", kOrder}, {"messenger_id", kNobody}}, 404);
    admin("assign with latitude as text", "assign_order_to_messenger", "POST",
          {{"id", kOrder}, {"messenger_id", kMessenger1}, {"latitude", "4.6"}}, 400);
    admin("assign with a control character in the id", "assign_order_to_messenger", "POST",
          {{"id", holding("A-", u'\x07', "17")}, {"messenger_id", kMessenger1}}, 400);
    QJsonObject nulAddress = assign;
    nulAddress.insert("delivery_address", holding("Calle 10", u'\0', ""));
    admin("assign with NUL in the address", "assign_order_to_messenger", "POST", nulAddress, 400);

    // With no active messenger left, a notification to all reaches nobody and is refused.
    admin("delete the first messenger", "delete_user", "DELETE", {{"user_id", kMessenger1}}, 200);
    admin("delete the second messenger", "delete_user", "DELETE", {{"user_id", kMessenger2}}, 200);
    // "$created" is a placeholder that sameAnswers replaces with the id this account has on the
    // side being called. The account is an active messenger, so the next row would find an
    // addressee if it stayed.
    admin("delete the new messenger", "delete_user", "DELETE", {{"user_id", "$created"}}, 200);
    admin("notify all, none active", "send_notification", "POST", toAll, 404);
    // Unlike the notification just before, an offer to everyone succeeds even when no messenger is
    // active.
    admin("offer to every messenger, none active", "assign_order_to_messenger", "POST", toEveryone, 200);
}

// Plays one row on both sides and compares them. The native server is held to the status in the
// table, and the kit's functions are then held to the native server.
void KitFunctionsTest::sameAnswers()
{
    QFETCH(QString, function);
    QFETCH(QByteArray, method);
    QFETCH(QString, caller);
    QFETCH(QJsonObject, body);
    QFETCH(int, status);

    struct Answer {
        int status;
        QJsonValue body;
        QJsonObject effects;
    };
    QList<Answer> answers;
    // Native goes first, so answers[0] is the native reply and answers[1] the kit's in every check
    // below.
    for (auto [side, normalize] : {std::pair{&m_native, &m_nativeIds}, std::pair{&m_kit, &m_kitIds}}) {
        QJsonObject sent = body;
        // The account made by create_user has an id of each side's own making.
        if (sent.value("user_id") == QLatin1String("$created")) {
            for (const vserver::Account &a :
                 vserver::AccountStore(*side->server.server().context().db).list()) {
                // Matches the trimmed number, as the store keeps it. Without a match the
                // placeholder itself would be sent and the row would fail on its status.
                if (a.phone == QLatin1String("301-555-0199"))
                    sent.insert("user_id", a.id);
            }
        }
        const AuthTestReply reply = call(*side, function, method, caller, sent);
        // The members of a braced list are evaluated from left to right, so ids in the reply are
        // numbered before those in the stored state, in the same order on both sides.
        answers.append({reply.status, (*normalize)(QJsonDocument::fromJson(reply.raw).object()),
                        effects(*side, *normalize)});
    }
    // Reading empties the buffer, so lines printed for one row are not repeated for the next. It
    // is printed before the checks, because a failing QCOMPARE leaves the function at once.
    const QByteArray log = m_functions.log();
    if (!log.isEmpty())
        qWarning("functions' log: %s", log.constData());
    // A failure here points at the native server or the table; a failure in the three comparisons
    // after it points at a difference between the two sides.
    QCOMPARE(answers[0].status, status);
    QCOMPARE(answers[1].status, answers[0].status);
    QCOMPARE(answers[1].body, answers[0].body);
    QCOMPARE(answers[1].effects, answers[0].effects);
    // Every refusal must carry a text to show. Looking at the native reply is enough, since the
    // two bodies have just been found equal.
    if (status >= 400)
        QVERIFY(!answers[0].body.toObject().value("error").toString().isEmpty());
}

// Gives the test a core application without a GUI, so it runs where there is no display.
QTEST_GUILESS_MAIN(KitFunctionsTest)
#include "kit_functions_test.moc"
