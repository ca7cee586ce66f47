// The bot server API over real HTTP: every route's replies, its refusals (callers without an
// admin's token among them), and settings that outlive a restart of the server.

#include "auth/session_store.h"
#include "bot/bot_store.h"
#include "support/test_accounts.h"
#include "support/test_server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

namespace {

// Sends requests to the bot routes and compares both the replies and the settings read back
// afterwards. get() and post() build on request(), which adds the admin's token by default, and
// finish() waits for the answer and reduces it to this struct: the status, 0 if no answer came,
// and the JSON object. A server lives as long as its test function, so the rows of one table
// follow each other on the same settings. Refusal tests therefore compare the settings before and
// after a request instead of assuming the defaults.
struct Reply {
    int status = 0;
    QJsonObject body;
};

} // namespace

// Qt Test calls init() before each row but there is no cleanup() to match, since the server is
// meant to outlive a row. Each test function may rely on default settings at its start; a later
// row of the same table may not.
class BotApiTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanupTestCase();

    void statusReportsConnectedBotAndCounters();
    void settingsStartWithDefaults();
    void toggleFlipsAndSaysSo();
    void responseTypesSetAllThree_data();
    void responseTypesSetAllThree();
    void phoneListKeepsOrderAndRefusesRepeats_data();
    void phoneListKeepsOrderAndRefusesRepeats();
    void malformedBodiesAreRefused_data();
    void malformedBodiesAreRefused();
    void everythingSurvivesRestart();
    void browserRequestsAreRefused_data();
    void browserRequestsAreRefused();
    void callersNeedTheBotRight_data();
    void callersNeedTheBotRight();

private:
    QNetworkRequest request(const QString &path, const QString &token) const;
    Reply get(const QString &path);
    Reply post(const QString &path, const QByteArray &body = {}, const QString &token = {});
    Reply finish(QNetworkReply *reply);
    QJsonObject currentSettings();

    std::unique_ptr<TestServer> m_server;
    // Name of the test function the current server was started for. init() compares it to tell a
    // new function from a further row.
    QString m_function;
    // Belongs to the current server's database, and so it is renewed together with the server.
    QString m_adminToken;
    QNetworkAccessManager m_http;
};

void BotApiTest::init()
{
    // Every test starts on a fresh database; the rows of one table share it, since each row
    // leaves alone what the next one looks at (a new PostgreSQL database per row is slow).
    const QString function = QString::fromLatin1(QTest::currentTestFunction());
    // The pointer is tested as well, because on the very first call there is no server yet to
    // share.
    if (m_server && function == m_function)
        return;
    m_function = function;
    m_server = std::make_unique<TestServer>();
    QVERIFY(m_server->start());
    // Signs in through the server's context and not over HTTP, so these tests need neither the
    // auth routes nor an API key.
    m_adminToken = testaccounts::signIn(m_server->server().context(), testaccounts::Kind::Admin).token;
    QVERIFY(!m_adminToken.isEmpty());
}

// Stops the last server once all tests are through; the earlier ones were destroyed when init()
// replaced them.
void BotApiTest::cleanupTestCase()
{
    m_server.reset();
}

// A request as the console sends it: with the admin's token unless another is given ("-": none).
QNetworkRequest BotApiTest::request(const QString &path, const QString &token) const
{
    QNetworkRequest request(QUrl(m_server->baseUrl() + QStringLiteral("/bot_velora") + path));
    // An empty token stands for the admin's, so a caller that ends up with an empty string by
    // accident would be let in as admin. To send no token at all, pass "-".
    const QString bearer = token.isEmpty() ? m_adminToken : token;
    if (bearer != QLatin1String("-"))
        request.setRawHeader("Authorization", "Bearer " + bearer.toLatin1());
    return request;
}

// Has no token parameter and so reads as admin, whoever the test is about.
Reply BotApiTest::get(const QString &path)
{
    return finish(m_http.get(request(path, {})));
}

Reply BotApiTest::post(const QString &path, const QByteArray &body, const QString &token)
{
    QNetworkRequest r = request(path, token);
    r.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    return finish(m_http.post(r, body));
}

// Takes over the reply object and schedules its deletion, so callers must not touch it afterwards.
// A timeout or a body that isn't a JSON object gives a warning and an incomplete Reply, and it's
// left to the test's own comparison to fail.
Reply BotApiTest::finish(QNetworkReply *reply)
{
    // Created before the finished state is looked at. The signal can then not slip through between
    // the check and the wait, which is what runs the event loop.
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!reply->isFinished() && !finished.wait(10000))
        qWarning("no reply within 10 s");
    Reply result;
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray data = reply->readAll();
    const QJsonDocument document = QJsonDocument::fromJson(data);
    if (!document.isObject())
        qWarning("reply is not a JSON object: %s", data.constData());
    result.body = document.object();
    // Deleted later through the event loop, as Qt asks for with network replies, and after status
    // and body have been copied out.
    reply->deleteLater();
    return result;
}

// Fetches the settings over HTTP each time instead of reading the database, so a change counts
// only if the API shows it. The object is taken out of its "settings" wrapper.
QJsonObject BotApiTest::currentSettings()
{
    const Reply reply = get(QStringLiteral("/settings"));
    if (reply.status != 200)
        qWarning("settings read failed with %d", reply.status);
    return reply.body.value(QLatin1String("settings")).toObject();
}

void BotApiTest::statusReportsConnectedBotAndCounters()
{
    const Reply reply = get(QStringLiteral("/status"));
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.body.value(QLatin1String("connection_state")).toString(), QStringLiteral("connected"));
    QVERIFY(!reply.body.value(QLatin1String("phone_number")).toString().isEmpty());
    // JSON knows one kind of number, which Qt reports as double, so this also holds for whole
    // seconds.
    QVERIFY(reply.body.value(QLatin1String("uptime")).isDouble());
    const QJsonObject metrics = reply.body.value(QLatin1String("metrics")).toObject();
    // Compared as a JSON value because toInt() would turn a missing counter into 0 and let it
    // pass.
    QCOMPARE(metrics.value(QLatin1String("messagesProcessed")), QJsonValue(0));
    // Starting the server has already connected the bot once. The restart test builds on this and
    // expects 2.
    QCOMPARE(metrics.value(QLatin1String("connectionAttempts")), QJsonValue(1));
}

void BotApiTest::settingsStartWithDefaults()
{
    // The whole object is compared, so a setting added to the reply has to be added here too.
    const QJsonObject expected{{QStringLiteral("bot_enabled"), true},
                               {QStringLiteral("respond_to_contacts"), true},
                               {QStringLiteral("respond_to_non_contacts"), false},
                               {QStringLiteral("respond_to_groups"), false},
                               {QStringLiteral("whitelist_numbers"), QJsonArray()},
                               {QStringLiteral("blacklist_numbers"), QJsonArray()}};
    QCOMPARE(currentSettings(), expected);
}

void BotApiTest::toggleFlipsAndSaysSo()
{
    // A new server starts with the bot enabled, so the first toggle switches it off and the second
    // switches it on again. Each time the reply is checked against the settings read back, since a
    // reply alone doesn't show that the change was stored.
    Reply reply = post(QStringLiteral("/bot/toggle"));
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.body.value(QLatin1String("bot_enabled")), QJsonValue(false));
    QCOMPARE(reply.body.value(QLatin1String("message")).toString(), QStringLiteral("Bot desactivado"));
    QCOMPARE(currentSettings().value(QLatin1String("bot_enabled")), QJsonValue(false));

    reply = post(QStringLiteral("/bot/toggle"));
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.body.value(QLatin1String("bot_enabled")), QJsonValue(true));
    QCOMPARE(reply.body.value(QLatin1String("message")).toString(), QStringLiteral("Bot activado"));
    QCOMPARE(currentSettings().value(QLatin1String("bot_enabled")), QJsonValue(true));
}

// Each row sets all three switches, so it doesn't matter what the row before it left behind on the
// shared server.
void BotApiTest::responseTypesSetAllThree_data()
{
    QTest::addColumn<bool>("contacts");
    QTest::addColumn<bool>("nonContacts");
    QTest::addColumn<bool>("groups");
    QTest::newRow("all off") << false << false << false;
    QTest::newRow("all on") << true << true << true;
    QTest::newRow("only groups") << false << false << true;
    QTest::newRow("only non-contacts") << false << true << false;
}

void BotApiTest::responseTypesSetAllThree()
{
    QFETCH(bool, contacts);
    QFETCH(bool, nonContacts);
    QFETCH(bool, groups);
    // Serves as the request and, further down, as the list of expected values, so the two can't
    // drift apart.
    const QJsonObject body{{QStringLiteral("respond_to_contacts"), contacts},
                           {QStringLiteral("respond_to_non_contacts"), nonContacts},
                           {QStringLiteral("respond_to_groups"), groups}};
    const Reply reply = post(QStringLiteral("/bot/response-types"), QJsonDocument(body).toJson());
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.body.value(QLatin1String("success")), QJsonValue(true));
    QVERIFY(!reply.body.value(QLatin1String("message")).toString().isEmpty());

    const QJsonObject settings = currentSettings();
    // Goes through the three keys of the body and looks each one up in the settings.
    for (auto it = body.begin(); it != body.end(); ++it)
        QCOMPARE(settings.value(it.key()), it.value());
    // The switch itself is not one of the response types.
    QCOMPARE(settings.value(QLatin1String("bot_enabled")), QJsonValue(true));
}

// Both rows run on one server, so the black list is tested while the white list still holds the
// numbers from the first row. That is harmless because the lists are independent, which the test
// checks too.
void BotApiTest::phoneListKeepsOrderAndRefusesRepeats_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("otherList");
    QTest::addColumn<QString>("listName");
    QTest::newRow("white list") << "whitelist"
                                << "blacklist"
                                << "lista blanca";
    QTest::newRow("black list") << "blacklist"
                                << "whitelist"
                                << "lista negra";
}

void BotApiTest::phoneListKeepsOrderAndRefusesRepeats()
{
    QFETCH(QString, list);
    QFETCH(QString, otherList);
    QFETCH(QString, listName);
    const QString add = QStringLiteral("/bot/%1/add").arg(list);
    const QString remove = QStringLiteral("/bot/%1/remove").arg(list);
    const auto number = [](const char *phone) {
        return QJsonDocument(QJsonObject{{QStringLiteral("phone_number"), QString::fromUtf8(phone)}})
            .toJson();
    };
    // Replies to a change carry the list under its plain name, such as "whitelist", whereas the
    // settings call it "whitelist_numbers".
    const auto numbers = [](const Reply &reply, const QString &key) {
        QStringList result;
        for (const QJsonValue &value : reply.body.value(key).toArray())
            result << value.toString();
        return result;
    };
    // Remembered and not assumed to be empty: in the second row the other list is already filled.
    const QJsonValue otherBefore = currentSettings().value(otherList + QStringLiteral("_numbers"));

    Reply reply = post(add, number("5215550001111"));
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.body.value(QLatin1String("message")).toString(),
             QStringLiteral("Número agregado a la ") + listName);
    // Kept exactly as sent: the console never normalises what the user typed.
    reply = post(add, number(" 52 (555) 'x\"; --"));
    QCOMPARE(reply.status, 200);
    reply = post(add, number("5215550003333"));
    QCOMPARE(reply.status, 200);
    // The reply holds the complete list in the order of adding, not just the number that was sent.
    QCOMPARE(numbers(reply, list),
             (QStringList{QStringLiteral("5215550001111"), QStringLiteral(" 52 (555) 'x\"; --"),
                          QStringLiteral("5215550003333")}));

    // A repeat is answered with 404, the same status as removing a number that isn't on the list,
    // and not with the 400 for malformed bodies.
    reply = post(add, number("5215550001111"));
    QCOMPARE(reply.status, 404);
    QVERIFY(!reply.body.value(QLatin1String("error")).toString().isEmpty());

    reply = post(remove, number("5215550001111"));
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.body.value(QLatin1String("message")).toString(),
             QStringLiteral("Número removido de la ") + listName);
    // Taking out the first entry must leave the other two in their order.
    QCOMPARE(numbers(reply, list),
             (QStringList{QStringLiteral(" 52 (555) 'x\"; --"), QStringLiteral("5215550003333")}));

    reply = post(remove, number("5215550001111"));
    QCOMPARE(reply.status, 404);
    QVERIFY(!reply.body.value(QLatin1String("error")).toString().isEmpty());

    // The same number may be added again after its removal, and goes to the end.
    reply = post(add, number("5215550001111"));
    QCOMPARE(reply.status, 200);
    QCOMPARE(numbers(reply, list).last(), QStringLiteral("5215550001111"));

    const QJsonObject settings = currentSettings();
    // Three numbers added, one removed and the same one added again makes 3; the refused repeat
    // must not have added a fourth.
    QCOMPARE(settings.value(list + QStringLiteral("_numbers")).toArray().size(), 3);
    QCOMPARE(settings.value(otherList + QStringLiteral("_numbers")), otherBefore);

    // A number at the length bound is taken; one stored before there was a bound can still go.
    QCOMPARE(post(add, number("+57 (300) 111-2233 ext. 44556677")).status, 200);
    // 13 digits, a line break of two characters and 200 nines make 215 characters. The add route
    // would refuse it for the line break as well as for its length.
    const QString stored = QStringLiteral("5215550001111\r\n") + QString(200, QLatin1Char('9'));
    vserver::BotStore store(*m_server->server().context().db);
    QString error;
    // Writes through the store and so past the checks of the route, which is the way to get such
    // an entry into the list.
    QCOMPARE(store.addNumber(list == QLatin1String("whitelist") ? vserver::BotStore::PhoneList::White
                                                                : vserver::BotStore::PhoneList::Black,
                             stored, &error),
             vserver::BotStore::ListChange::Done);
    // Removal must match the stored text exactly, line break included, and so it can't apply the
    // length and character checks of adding.
    reply = post(remove, QJsonDocument(QJsonObject{{QStringLiteral("phone_number"), stored}}).toJson());
    QCOMPARE(reply.status, 200);
    QVERIFY(!numbers(reply, list).contains(stored));
}

void BotApiTest::malformedBodiesAreRefused_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    const QStringList listPaths{QStringLiteral("/bot/whitelist/add"), QStringLiteral("/bot/whitelist/remove"),
                                QStringLiteral("/bot/blacklist/add"),
                                QStringLiteral("/bot/blacklist/remove")};
    // Seven ways to get the body wrong, for adding and removing on both lists alike.
    for (const QString &path : listPaths) {
        const QByteArray name = path.toUtf8();
        QTest::newRow(name + " not JSON") << path << QByteArray("phone_number=5215550001111");
        QTest::newRow(name + " no body") << path << QByteArray();
        QTest::newRow(name + " array") << path << QByteArray(R"(["5215550001111"])");
        QTest::newRow(name + " no number") << path << QByteArray(R"({"phone":"5215550001111"})");
        // Digits without quotes are a JSON number, and it must not be converted to text.
        QTest::newRow(name + " number as number") << path << QByteArray(R"({"phone_number":5215550001111})");
        QTest::newRow(name + " blank number") << path << QByteArray(R"({"phone_number":"  "})");
        QTest::newRow(name + " NUL") << path << QByteArray(R"({"phone_number":"5215550001111\u0000"})");
    }
    // These rows cover adding only. Removal has to go on accepting such numbers so that old
    // entries can be deleted.
    for (const QString &path : {QStringLiteral("/bot/whitelist/add"), QStringLiteral("/bot/blacklist/add")}) {
        const QByteArray name = path.toUtf8();
        QTest::newRow(name + " CRLF") << path << QByteArray(R"({"phone_number":"52155500\r\nX-Admin: 1"})");
        QTest::newRow(name + " line separator")
            << path << QByteArray(R"({"phone_number":"521\u20285550001111"})");
        QTest::newRow(name + " DEL") << path << QByteArray(R"({"phone_number":"521555\u007f0001111"})");
        // One more than allowed: the phone list test has a number of 32 characters accepted.
        QTest::newRow(name + " 33 characters")
            << path << R"({"phone_number":")" + QByteArray(33, '5') + R"("})";
        // 102,400 digits. Even a body of this size must get the ordinary 400 with an error text,
        // not a dropped connection.
        QTest::newRow(name + " 100 KB")
            << path << R"({"phone_number":")" + QByteArray(100 * 1024, '5') + R"("})";
    }
    const QString types = QStringLiteral("/bot/response-types");
    QTest::newRow("types not JSON") << types << QByteArray("{respond_to_contacts:true");
    // The three switches are fine here. The raw byte 1 inside the string "x" is what makes the
    // JSON invalid, since control characters must be escaped.
    QTest::newRow("types with a raw control character")
        << types
        << QByteArray(
               "{\"respond_to_contacts\":true,\"respond_to_non_contacts\":true,\"respond_to_groups\":true,"
               "\"x\":\"a\x01\"}");
    // A change has to name all three switches; leaving one out doesn't mean "keep it as it is".
    QTest::newRow("types one missing")
        << types << QByteArray(R"({"respond_to_contacts":true,"respond_to_non_contacts":true})");
    QTest::newRow("types text for a boolean")
        << types
        << QByteArray(
               R"({"respond_to_contacts":"true","respond_to_non_contacts":true,"respond_to_groups":true})");
    // Null must be refused and not be read as false, just as the text "true" above isn't read as
    // true.
    QTest::newRow("types null for a boolean")
        << types
        << QByteArray(
               R"({"respond_to_contacts":true,"respond_to_non_contacts":null,"respond_to_groups":true})");
}

void BotApiTest::malformedBodiesAreRefused()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    // Taken for each row, and compared once more after the refusal: a body with two good switches
    // and one bad must not be applied in part.
    const QJsonObject before = currentSettings();
    const Reply reply = post(path, body);
    QCOMPARE(reply.status, 400);
    QVERIFY(!reply.body.value(QLatin1String("error")).toString().isEmpty());
    QCOMPARE(currentSettings(), before);
}

void BotApiTest::everythingSurvivesRestart()
{
    // Each setting is moved away from its default first, since a server that lost everything would
    // otherwise look the same after the restart.
    QCOMPARE(post(QStringLiteral("/bot/toggle")).status, 200);
    QCOMPARE(post(QStringLiteral("/bot/response-types"),
                  R"({"respond_to_contacts":false,"respond_to_non_contacts":true,"respond_to_groups":true})")
                 .status,
             200);
    // Added with the larger number first, so that a list sorted on loading would differ from the
    // order of adding.
    for (const char *phone : {"5215550002222", "5215550001111"})
        QCOMPARE(
            post(QStringLiteral("/bot/whitelist/add"), QByteArray(R"({"phone_number":")") + phone + "\"}")
                .status,
            200);
    QCOMPARE(post(QStringLiteral("/bot/blacklist/add"), R"({"phone_number":"5215550009999"})").status, 200);
    const QJsonObject before = currentSettings();

    // The helpers read the base URL for each request and keep using the old admin token, so that
    // session has to survive the restart as well.
    QVERIFY(m_server->restart());

    QCOMPARE(currentSettings(), before);
    // Equality before and after would also hold if the changes had never been made, so two of them
    // are checked by value.
    QCOMPARE(before.value(QLatin1String("bot_enabled")), QJsonValue(false));
    QCOMPARE(before.value(QLatin1String("whitelist_numbers")),
             QJsonValue(QJsonArray{QStringLiteral("5215550002222"), QStringLiteral("5215550001111")}));
    // The restarted bot connected once more.
    const Reply status = get(QStringLiteral("/status"));
    // One attempt from the first start and one from the restart: the counter goes on and doesn't
    // begin again at 1.
    QCOMPARE(
        status.body.value(QLatin1String("metrics")).toObject().value(QLatin1String("connectionAttempts")),
        QJsonValue(2));
}

// A page open in the user's browser cannot reach the bot server: whatever carries an Origin is
// refused (the console never sends one), and a preflight is never granted.
void BotApiTest::browserRequestsAreRefused_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("toggle") << QByteArray("POST") << "/bot/toggle" << QByteArray();
    QTest::newRow("toggle as a form") << QByteArray("POST") << "/bot/toggle" << QByteArray("a=b");
    QTest::newRow("list") << QByteArray("POST") << "/bot/blacklist/add"
                          << QByteArray(R"({"phone_number":"5215550001111"})");
    // Reading is refused as well, not just the requests that change something.
    QTest::newRow("settings read") << QByteArray("GET") << "/settings" << QByteArray();
    QTest::newRow("preflight") << QByteArray("OPTIONS") << "/bot/toggle" << QByteArray();
}

void BotApiTest::browserRequestsAreRefused()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    const QJsonObject before = currentSettings();
    // Built without request(), hence with an Origin and without a token. Since a missing token
    // alone would give 401, the 403 expected below shows that the Origin is judged first.
    QNetworkRequest request(QUrl(m_server->baseUrl() + QStringLiteral("/bot_velora") + path));
    request.setRawHeader("Origin", "http://page.example");
    if (method == "OPTIONS") {
        // These two headers make it a preflight as a browser would send it before posting JSON.
        request.setRawHeader("Access-Control-Request-Method", "POST");
        request.setRawHeader("Access-Control-Request-Headers", "content-type");
    }
    // sendCustomRequest takes the method as text, so the same line serves GET, POST and OPTIONS.
    QNetworkReply *reply = m_http.sendCustomRequest(request, method, body);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    QVERIFY(reply->isFinished() || finished.wait(10000));
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 403);
    // A single Access-Control header could tell the browser to let the page through, so none may
    // appear even on the refusal. Names are lowered first because header names ignore case.
    for (const auto &header : reply->rawHeaderPairs())
        QVERIFY2(!header.first.toLower().startsWith("access-control-"), header.first.constData());
    reply->deleteLater();
    QCOMPARE(currentSettings(), before);
    // Without an Origin, the same request goes through.
    QCOMPARE(get(QStringLiteral("/settings")).status, 200);
}

// Only a signed-in account whose role may steer the bot may use the bot API, reading included:
// 401 without a valid user token, 403 for the other roles. A refused change changes nothing.
void BotApiTest::callersNeedTheBotRight_data()
{
    // The caller is a keyword: a kind of account, a way to spoil a token, or "-", which is passed
    // on to request() and means no token.
    QTest::addColumn<QString>("caller");
    QTest::addColumn<int>("status");
    QTest::newRow("no token") << "-" << 401;
    QTest::newRow("anon key") << "anon" << 401;
    QTest::newRow("expired") << "expired" << 401;
    QTest::newRow("signed out") << "signed out" << 401;
    QTest::newRow("forged") << "forged" << 401;
    QTest::newRow("dispatcher") << "Despachador" << 403;
    QTest::newRow("seller") << "Vendedor" << 403;
    QTest::newRow("messenger") << "Mensajero" << 403;
    QTest::newRow("no role") << "none" << 403;
    // The one row that really toggles the bot. The rows before it share its server and must leave
    // the settings as they were.
    QTest::newRow("admin") << "admin" << 200;
}

void BotApiTest::callersNeedTheBotRight()
{
    QFETCH(QString, caller);
    QFETCH(int, status);
    vserver::ServerContext &ctx = m_server->server().context();
    using testaccounts::Kind;
    // "signed out" starts as an admin too, so that the closed session is the one reason left for
    // refusing it.
    const QHash<QString, Kind> kinds{{"Despachador", Kind::Dispatcher},
                                     {"Vendedor", Kind::Seller},
                                     {"Mensajero", Kind::Messenger},
                                     {"none", Kind::NoRole},
                                     {"admin", Kind::Admin},
                                     {"signed out", Kind::Admin}};
    // Covers "-", which none of the branches changes. The token must not end up empty here,
    // because request() would then use the admin's.
    QString token = caller;
    if (caller == QLatin1String("anon")) {
        token = m_server->anonKey();
    } else if (caller == QLatin1String("expired")) {
        // An admin again, so the refusal can't be put down to a missing right.
        token = testaccounts::signIn(ctx, Kind::Admin, -60).token;
    } else if (caller == QLatin1String("forged")) {
        token = testaccounts::signIn(ctx, Kind::Admin).token;
        // Keeps all up to and including the last dot and replaces what follows: "h.p.s" becomes
        // "h.p." with another signature. Header and claims stay those of a real admin.
        token =
            token.left(token.lastIndexOf(QLatin1Char('.')) + 1) + QStringLiteral("bm90LXRoZS1zaWduYXR1cmU");
    } else if (kinds.contains(caller)) {
        const testaccounts::SignedIn signedIn = testaccounts::signIn(ctx, kinds.value(caller));
        token = signedIn.token;
        // Closes the session in the database and leaves the token itself as it was, so the server
        // has to look the session up to refuse it.
        if (caller == QLatin1String("signed out"))
            QVERIFY(vserver::SessionStore(*ctx.db).close(signedIn.sessionId));
    }
    // Read with the admin token from init(), not with the token under test, so it works for
    // refused callers too.
    const QJsonObject before = currentSettings();
    const Reply toggled = post(QStringLiteral("/bot/toggle"), {}, token);
    QCOMPARE(toggled.status, status);
    if (status != 200) {
        QVERIFY(!toggled.body.value(QLatin1String("error")).toString().isEmpty());
        QCOMPARE(currentSettings(), before);
        // The same caller now tries to read and must get the same status as for the change.
        QNetworkRequest read = request(QStringLiteral("/status"), token);
        QCOMPARE(finish(m_http.get(read)).status, status);
    }
}

QTEST_GUILESS_MAIN(BotApiTest)
#include "bot_api_test.moc"
