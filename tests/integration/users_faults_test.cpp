/*
 * Drives the list and creation screen states directly, without any drawn interface, and judges
 * them by what they expose, the messages the app shows and the requests the server has recorded. A
 * test sets the replies it wants in the routes table, calls startApp(), then opens a screen and
 * acts on it. The server's handler reads that table at the moment a request arrives, so a route
 * can be swapped in the middle of a test. Data functions supply rows of reply and expected outcome
 * to the test of the same name. Absence is checked only after a barrier on the server, so that a
 * request or reply still under way is not mistaken for none.
 */
#include "app/app_settings.h"
#include "app/my_app.h"
#include "app/supabase_service.h"
#include "backend/session_store.h"
#include "backend/supabase_client.h"
#include "common/palette.h"
#include "support/fake_server.h"
#include "support/finished_replies.h"
#include "support/log_capture.h"
#include "support/snack_recorder.h"
#include "support/test_settings.h"
#include "users/admin_create_user_screen.h"
#include "users/admin_users_list_screen.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <memory>

// The users section against a scripted backend: every way its load, its account actions and
// the creation can fail, what is then shown and said, what is sent (and what is not), and
// replies that arrive too late or after the screen went.

namespace {

// Wraps a body as a JSON reply. With delayMs above 0 the server holds the reply back, which is how
// the tests get time-outs and late answers: 1500 ms against a limit of 300 ms, for example.
FakeServer::Reply json(int status, const QByteArray &body, int delayMs = 0)
{
    return FakeServer::Reply{status, body, {{"Content-Type", "application/json"}}, delayMs};
}

// Three accounts, of which the list shows two, since the one with the role "admin" is left out.
// The tests rely on the order (u-1 is card 0) and on u-2 being disabled and having neither email
// nor phone.
const QByteArray twoAccounts = R"({"users":[
    {"id":"u-1","email":"ana@velora.test","phone":"+5350000001",
     "user_metadata":{"name":"Ana","role":"Vendedor","is_disabled":false}},
    {"id":"u-admin","email":"admin@velora.test","user_metadata":{"name":"Admin","role":"admin"}},
    {"id":"u-2","user_metadata":{"name":"Beto","role":"Mensajero","is_disabled":true}}]})";

} // namespace

// Qt Test runs init() and cleanup() around every test and every data row, so no row sees the
// server, session or messages of another.
class UsersFaultsTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void loadFailureShapes_data();
    void loadFailureShapes();
    void newestLoadWins();
    void actionOutcomes_data();
    void actionOutcomes();
    void dismissedDialogsSendNothing();
    void shortPasswordEndsTheDialog();
    void roleShownAsNoneIsSentAsShown();
    void createFailureShapes_data();
    void createFailureShapes();
    void createRefusesBadFieldsWithoutSending();
    void createSuccessClosesAfterAMoment();
    void lateRepliesShowNothing();

private:
    // Kept apart from init() because the session is fixed when the client is built, so each test
    // has to choose it. Routes for the first load must be in place before a screen opens, not
    // before this call.
    void startApp(bool signedIn = true);
    // Compares the whole path, so "list_users" does not match a longer name. The result is a copy,
    // and requests that arrive later do not show in it.
    QList<FakeServer::Request> requestsTo(const QString &name) const
    {
        QList<FakeServer::Request> found;
        for (const FakeServer::Request &request : fake->requests()) {
            if (request.path == QStringLiteral("/functions/v1/") + name)
                found.append(request);
        }
        return found;
    }
    // Opens the list and returns once its first load has ended, well or badly. The 300 ms limit is
    // set before open() so that it covers that load; the 10 s wait is much longer, which lets a
    // time-out run its course. If the wait fails it only warns, and the checks of the calling test
    // decide.
    std::unique_ptr<AdminUsersListScreenState> openList()
    {
        auto list = std::make_unique<AdminUsersListScreenState>();
        list->setContext(app->sections());
        list->setTimeLimitMs(300);
        list->open();
        if (!QTest::qWaitFor([&] { return !list->loading(); }, 10000))
            qWarning("the users did not load");
        return list;
    }
    // Fills the form with valid fields. The spaces around the name and the password are there to
    // show trimming: " abc 12 " is sent as "abc 12", exactly six characters with the inner space
    // kept. Role 1 is "Vendedor", so it differs from the role the form starts with.
    void fillForm(AdminCreateUserScreenState &page)
    {
        page.setName(QStringLiteral(" Ana Pérez "));
        page.setPhone(QStringLiteral("+53-123456789"));
        page.setPassword(QStringLiteral(" abc 12 "));
        page.chooseRole(1);
    }

    // The server outlives everything that talks to it; cleanup() releases these members in the
    // reverse order of their making.
    std::unique_ptr<FakeServer> fake;
    // Answers each function by its name ("list_users"); a 404 for those not set.
    QHash<QString, std::function<FakeServer::Reply(const FakeServer::Request &)>> routes;
    std::unique_ptr<MyApp> app;
    std::unique_ptr<SnackRecorder> snacks;
};

void UsersFaultsTest::init()
{
    fake = std::make_unique<FakeServer>();
    QVERIFY(fake->listen());
    routes.clear();
    // The default that most tests need, as opening the list sends this request. A test that wants
    // another reply overwrites the entry.
    routes["list_users"] = [](const FakeServer::Request &) { return json(200, twoAccounts); };
    fake->setHandler([this](const FakeServer::Request &request) {
        // Splitting "/functions/v1/list_users" at the slashes gives an empty field 0, then
        // "functions", "v1" and "list_users", so field 3 onwards is the name used as the key in
        // routes.
        const QString name = request.path.section(QLatin1Char('/'), 3);
        const auto route = routes.constFind(name);
        return route == routes.constEnd() ? json(404, R"({"error":"Requested function was not found"})")
                                          : (*route)(request);
    });
}

// Builds the client, the app and the recorder in that order, each needing the one before. Signed
// in means the session store already holds a session reply when the client is made; signed out
// means it holds no bytes.
void UsersFaultsTest::startApp(bool signedIn)
{
    SupabaseService::initialize(
        fake->httpUrl(), QStringLiteral("anon-key"),
        std::make_unique<MemorySessionStore>(signedIn ? FakeServer::sessionReply("token-1") : QByteArray()));
    app = std::make_unique<MyApp>(testsettings::forBackend(fake->httpUrl(), QStringLiteral("anon-key")),
                                  SupabaseService::client());
    snacks = std::make_unique<SnackRecorder>(app->snacks());
}

// Takes down in reverse: the recorder is attached to the app's messages, the app uses the shared
// client, and the client talks to the server. The screens are locals of the tests, so they are
// gone before this runs.
void UsersFaultsTest::cleanup()
{
    snacks.reset();
    app.reset();
    SupabaseService::shutdown();
    fake.reset();
}

// The failure column is the text the screen keeps; the message shown to the person is the same
// text after "❌ Error: ".
void UsersFaultsTest::loadFailureShapes_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("delayMs");
    // The failure text; empty for a load that succeeds.
    QTest::addColumn<QString>("failure");
    // Separate from the number of cards, which is 0 in every row: a list holding only an admin
    // counts as having accounts although nothing is shown, while a reply without "users" does not.
    QTest::addColumn<bool>("hasAccounts");

    // The reply would be a good one, so the missing session alone can cause this failure.
    QTest::newRow("no session: nothing sent")
        << false << 200 << twoAccounts << 0 << "Exception: No hay sesión activa." << false;
    QTest::newRow("refused with error")
        << true << 500 << QByteArray(R"({"error":"Base caída"})") << 0 << "Exception: Base caída" << false;
    QTest::newRow("refused without error")
        << true << 403 << QByteArray("{}") << 0 << "Exception: Error desconocido" << false;
    // The body is valid too, so this row shows that only the status 200 is taken as success for a
    // load.
    QTest::newRow("201 is no success")
        << true << 201 << twoAccounts << 0 << "Exception: Error desconocido" << false;
    QTest::newRow("not JSON, even with 200") << true << 200 << QByteArray("<html>") << 0
                                             << "Invalid JSON reply: illegal value at offset 1" << false;
    QTest::newRow("users not a list") << true << 200 << QByteArray(R"({"users":{"id":"u-1"}})") << 0
                                      << "Respuesta inesperada: \"users\" no es una lista" << false;
    QTest::newRow("reply not an object")
        << true << 200 << QByteArray("[]") << 0 << "Unexpected reply: not a JSON object" << false;
    // The 0.3 s in the text comes from the 300 ms limit set in openList(); the reply itself is due
    // after 1500 ms.
    QTest::newRow("no reply within the limit")
        << true << 200 << twoAccounts << 1500 << "Time-out: no reply within 0.3 s" << false;
    QTest::newRow("without users: no accounts") << true << 200 << QByteArray("{}") << 0 << QString() << false;
    QTest::newRow("only admins: an empty list")
        << true << 200 << QByteArray(R"({"users":[{"id":"a","user_metadata":{"role":"admin"}}]})") << 0
        << QString() << true;
}

// Checks the first load, then, for failed rows with a session, that a second load recovers. Rows
// that succeed stop early, after checking that nothing was said.
void UsersFaultsTest::loadFailureShapes()
{
    QFETCH(bool, signedIn);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, delayMs);
    QFETCH(QString, failure);
    QFETCH(bool, hasAccounts);
    // Captured by value because the route stays in the table after this function's locals are
    // gone.
    routes["list_users"] = [=](const FakeServer::Request &) { return json(status, body, delayMs); };
    startApp(signedIn);

    auto list = openList();
    QCOMPARE(list->failureText(), failure);
    QCOMPARE(list->hasAccounts(), hasAccounts);
    QCOMPARE(list->users()->count(), 0);
    QCOMPARE(requestsTo("list_users").size(), signedIn ? 1 : 0);
    if (failure.isEmpty()) {
        QVERIFY(snacks->texts().isEmpty());
        return;
    }
    QVERIFY(snacks->waitFor(1));
    // Comparing the whole list also proves that the failure was said once.
    QCOMPARE(snacks->texts(), QStringList{QStringLiteral("❌ Error: ") + failure});
    QCOMPARE(snacks->messages().first().background, Palette::red());

    // The next load clears the failure as it starts, and a good reply brings the cards.
    routes["list_users"] = [](const FakeServer::Request &) { return json(200, twoAccounts); };
    // Without a session another load would fail in the same way, so there is no recovery to check.
    if (!signedIn)
        return;
    list->fetchUsers();
    // Checked without returning to the event loop: fetchUsers() itself must raise the flag and
    // clear the failure, before any reply.
    QVERIFY(list->loading());
    QVERIFY(list->failureText().isEmpty());
    QTRY_VERIFY(!list->loading());
    QCOMPARE(list->users()->count(), 2);
    if (delayMs > 0) {
        // The late reply of the timed-out load changes nothing.
        QVERIFY(fake->waitForHeldReplies());
        QVERIFY(fake->barrier(SupabaseService::client()->network()));
        QCOMPARE(list->users()->count(), 2);
        QVERIFY(list->failureText().isEmpty());
    }
}

// Two loads overlap here, so openList() cannot be used: it waits for the first to end, and its 300
// ms limit would cut off the reply that is due after 600 ms.
void UsersFaultsTest::newestLoadWins()
{
    // The first load is answered last, with an older list.
    int calls = 0;
    // The first request to arrive gets the list with "old" after 600 ms, the second gets
    // twoAccounts at once, so the replies come back in the opposite order.
    routes["list_users"] = [&calls](const FakeServer::Request &) {
        return ++calls == 1 ? json(200, R"({"users":[{"id":"old"}]})", 600) : json(200, twoAccounts);
    };
    startApp();
    // Made before the list opens so that it counts the replies of both loads.
    FinishedReplies replies(SupabaseService::client()->network());
    AdminUsersListScreenState list;
    list.setContext(app->sections());
    list.open();
    list.fetchUsers();
    // Loading ends with the newer reply, although the older request is still unanswered.
    QTRY_VERIFY(!list.loading());
    QCOMPARE(list.users()->count(), 2);
    // The first load's late reply is in, and changed nothing.
    QVERIFY(replies.waitFor(2));
    QCOMPARE(list.users()->count(), 2);
    QCOMPARE(list.users()->accountAt(0).id(), QStringLiteral("u-1"));
}

// Crosses five actions with six outcomes, which makes 30 rows. The expected body is compared byte
// for byte, so the order of the JSON keys counts.
void UsersFaultsTest::actionOutcomes_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("function");
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("reloads");

    const QByteArray ok = R"({"success":true})";
    // What one action should send and say. A success reloads the list except after a password
    // change; a failure does not reload for any action.
    struct Action {
        const char *name;
        const char *function;
        QByteArray sent;
        const char *success;
        bool reloads;
    };
    // The switch rows expect the opposite of the state handed in: u-1 is passed as not disabled
    // and "is_disabled":true is sent. The password is six spaces, which meets the minimum of six
    // and is sent untrimmed, unlike the one on the creation form.
    const Action actions[] = {
        {"delete", "delete_user", R"({"user_id":"u-1"})", "✅ Usuario eliminado", true},
        {"switch off", "toggle_user_status", R"({"user_id":"u-1","is_disabled":true})",
         "✅ Usuario deshabilitado", true},
        {"switch on", "toggle_user_status", R"({"user_id":"u-2","is_disabled":false})",
         "✅ Usuario habilitado", true},
        {"password", "update_user_password", R"({"user_id":"u-1","password":"      "})",
         "✅ Contraseña actualizada", false},
        {"role", "update_user_role", R"({"user_id":"u-1","role":"Despachador"})",
         "✅ Rol actualizado a Despachador", true},
    };
    for (const Action &a : actions) {
        const QString name = QString::fromUtf8(a.name);
        const QString function = QString::fromLatin1(a.function);
        QTest::addRow("%s: done", a.name)
            << name << true << 200 << ok << function << a.sent << QString::fromUtf8(a.success) << a.reloads;
        QTest::addRow("%s: refused with error", a.name)
            << name << true << 404 << QByteArray(R"({"error":"Usuario no encontrado"})") << function << a.sent
            << "❌ Error: Exception: Usuario no encontrado" << false;
        // With no "error" in the reply the message ends at the bare word "Exception", with no
        // colon after it.
        QTest::addRow("%s: refused without error", a.name)
            << name << true << 500 << QByteArray("{}") << function << a.sent << "❌ Error: Exception" << false;
        QTest::addRow("%s: 201 is no success", a.name)
            << name << true << 201 << ok << function << a.sent << "❌ Error: Exception" << false;
        // The status already means failure, yet the message is the parser's: a body that is not
        // JSON takes precedence over the status.
        QTest::addRow("%s: refused, not JSON", a.name)
            << name << true << 502 << QByteArray("Bad gateway") << function << a.sent
            << "❌ Error: Invalid JSON reply: illegal value at offset 1" << false;
        // Nothing is sent, so the expected body is empty and the test does not compare it.
        QTest::addRow("%s: no session", a.name) << name << false << 200 << ok << function << QByteArray()
                                                << "❌ Error: Exception: Sesión no iniciada" << false;
    }
}

// Opens the dialog for one action, fills it where it takes input, confirms, and then checks
// message, request and reload.
void UsersFaultsTest::actionOutcomes()
{
    QFETCH(QString, action);
    QFETCH(bool, signedIn);
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    QFETCH(QString, function);
    QFETCH(QByteArray, sent);
    QFETCH(QString, message);
    QFETCH(bool, reloads);
    routes[function] = [=](const FakeServer::Request &) { return json(status, reply); };
    startApp(signedIn);
    auto list = openList();
    // The starting point for counting reloads: 1 with a session, 0 without, since the signed-out
    // load sent nothing.
    const int loads = int(requestsTo("list_users").size());

    if (action == "delete")
        list->deleteUser("u-1");
    else if (action == "switch off")
        list->toggleUserStatus("u-1", false);
    else if (action == "switch on")
        list->toggleUserStatus("u-2", true);
    else if (action == "password")
        list->editUserPassword("u-1");
    else
        list->editUserRole("u-1", "Vendedor");
    QVERIFY(list->dialog()->isOpen());
    // Input goes in between opening and confirming. Role 2 is "Despachador", which the expected
    // body and message name.
    if (action == "password")
        list->dialog()->setPassword(QStringLiteral("      "));
    if (action == "role")
        list->dialog()->chooseRole(2);
    list->dialog()->confirm();
    QVERIFY(!list->dialog()->isOpen());
    // The dialog empties its password on confirming, yet the request still carries the six spaces,
    // so the value has to be taken before it is cleared.
    QVERIFY(list->dialog()->password().isEmpty());

    // Without a session the first load has already put one failure on record, so the action's own
    // message is the second.
    QVERIFY(snacks->waitFor(signedIn ? 1 : 2));
    QCOMPARE(snacks->texts().last(), message);
    QCOMPARE(snacks->messages().last().background,
             message.startsWith("✅") ? Palette::green() : Palette::red());
    const auto calls = requestsTo(function);
    QCOMPARE(calls.size(), signedIn ? 1 : 0);
    if (signedIn)
        QCOMPARE(calls.first().body, sent);
    // The reload follows the action's reply, so it is waited for. The count after the barrier then
    // catches a reload too many, or one where none is due.
    if (reloads)
        QTRY_COMPARE(requestsTo("list_users").size(), loads + 1);
    QTRY_VERIFY(!list->loading());
    QVERIFY(fake->barrier(SupabaseService::client()->network()));
    QCOMPARE(requestsTo("list_users").size(), loads + (reloads ? 1 : 0));
    // A failed action changes nothing on screen.
    QCOMPARE(list->users()->count(), signedIn ? 2 : 0);
}

// Goes through the four kinds of dialog and closes each without confirming, one after another on
// the same list.
void UsersFaultsTest::dismissedDialogsSendNothing()
{
    startApp();
    auto list = openList();
    const int loads = int(requestsTo("list_users").size());
    // The password and role dialogs are given a valid new value first, so that dismissing throws
    // away something that could have been sent.
    const std::function<void()> opens[] = {
        [&] { list->deleteUser("u-1"); },
        [&] { list->toggleUserStatus("u-1", false); },
        [&] {
            list->editUserPassword("u-1");
            list->dialog()->setPassword(QStringLiteral("secreto-nuevo"));
        },
        [&] {
            list->editUserRole("u-1", "Vendedor");
            list->dialog()->chooseRole(0);
        },
    };
    for (const auto &open : opens) {
        open();
        QVERIFY(list->dialog()->isOpen());
        list->dialog()->dismiss();
        QVERIFY(!list->dialog()->isOpen());
        // What was typed is gone with the dialog.
        QVERIFY(list->dialog()->password().isEmpty());
    }
    QVERIFY(fake->barrier(SupabaseService::client()->network()));
    // Counts requests to every function, not just the four actions: the only one allowed is the
    // list's first load.
    QCOMPARE(fake->requests().size(), loads);
    QVERIFY(snacks->texts().isEmpty());
}

// A password of five characters is refused on confirming and ends the dialog instead of leaving it
// open for correction; six characters pass.
void UsersFaultsTest::shortPasswordEndsTheDialog()
{
    routes["update_user_password"] = [](const FakeServer::Request &) { return json(200, "{}"); };
    startApp();
    auto list = openList();
    list->editUserPassword("u-1");
    QCOMPARE(list->dialog()->title(), QStringLiteral("Cambiar contraseña"));
    QCOMPARE(list->dialog()->confirmText(), QStringLiteral("Actualizar"));
    QVERIFY(list->dialog()->password().isEmpty());
    list->dialog()->setPassword(QStringLiteral("12345"));
    list->dialog()->confirm();
    QVERIFY(snacks->waitFor(1));
    QCOMPARE(snacks->texts(), QStringList{QStringLiteral("❌ La contraseña debe tener mínimo 6 caracteres")});
    QCOMPARE(snacks->messages().first().background, Palette::red());
    QVERIFY(requestsTo("update_user_password").isEmpty());
    // The dialog has returned its button: it is closed, and what was typed is gone with it.
    QVERIFY(!list->dialog()->isOpen());
    QVERIFY(list->dialog()->password().isEmpty());
    // Opened again it starts empty; six characters go.
    list->editUserPassword("u-1");
    QVERIFY(list->dialog()->isOpen());
    QVERIFY(list->dialog()->password().isEmpty());
    list->dialog()->setPassword(QStringLiteral("123456"));
    list->dialog()->confirm();
    QVERIFY(!list->dialog()->isOpen());
    QTRY_COMPARE(requestsTo("update_user_password").size(), 1);
    QCOMPARE(requestsTo("update_user_password").first().body,
             QByteArray(R"({"user_id":"u-1","password":"123456"})"));
}

// A role outside the three offered leaves nothing selected (index -1), and confirming without a
// choice sends back the role text the dialog was opened with. The id u-3 is not in the loaded
// list, so the dialog works from its arguments alone.
void UsersFaultsTest::roleShownAsNoneIsSentAsShown()
{
    // The reply has no "success" field, and the action is still reported as done: the status 200
    // decides.
    routes["update_user_role"] = [](const FakeServer::Request &) { return json(200, "{}"); };
    startApp();
    auto list = openList();
    list->editUserRole("u-3", "sin rol");
    QCOMPARE(list->dialog()->kind(), AccountActionDialogState::Kind::Role);
    QCOMPARE(list->dialog()->roles(), (QStringList{"Mensajero", "Vendedor", "Despachador"}));
    QCOMPARE(list->dialog()->roleIndex(), -1);
    QCOMPARE(list->dialog()->confirmText(), QStringLiteral("Guardar"));
    list->dialog()->confirm();
    QTRY_COMPARE(requestsTo("update_user_role").size(), 1);
    QCOMPARE(requestsTo("update_user_role").first().body,
             QByteArray(R"({"user_id":"u-3","role":"sin rol"})"));
    QVERIFY(snacks->waitFor(1));
    QCOMPARE(snacks->texts().first(), QStringLiteral("✅ Rol actualizado a sin rol"));

    // Roles compare exactly: a role in other capitals is none of the three.
    list->editUserRole("u-3", "vendedor");
    QCOMPARE(list->dialog()->roleIndex(), -1);
    // Called while the dialog is still open for "vendedor"; the new call takes its place, and
    // index 1 is the exact match in the list of roles.
    list->editUserRole("u-3", "Vendedor");
    QCOMPARE(list->dialog()->roleIndex(), 1);
}

// For 401 and 403 the form has its own texts and ignores the server's "error"; for other statuses
// it shows that text, or the status number when there is none.
void UsersFaultsTest::createFailureShapes_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<QString>("failure");

    // A reply of 201 would mean success, so the failure can only come from the missing session.
    QTest::newRow("no session") << false << 201 << QByteArray("{}") << 0 << "Exception: Sesión no iniciada";
    QTest::newRow("401") << true << 401 << QByteArray(R"({"error":"Token inválido o expirado"})") << 0
                         << "Exception: Token inválido. Por favor, inicia sesión nuevamente.";
    QTest::newRow("403") << true << 403 << QByteArray(R"({"error":"No tienes permisos de administrador"})")
                         << 0 << "Exception: No tienes permisos para crear usuarios.";
    QTest::newRow("another status with error")
        << true << 409 << QByteArray(R"({"error":"El teléfono ya está registrado"})") << 0
        << "Exception: El teléfono ya está registrado";
    QTest::newRow("another status without error")
        << true << 500 << QByteArray("{}") << 0 << "Exception: Error al crear usuario (500)";
    QTest::newRow("200, not JSON") << true << 200 << QByteArray("creado") << 0
                                   << "Invalid JSON reply: illegal value at offset 1";
    // The creation words its own time-out, unlike the load, whose text gives the number of
    // seconds.
    QTest::newRow("no reply within the limit")
        << true << 201 << QByteArray("{}") << 1500 << "Exception: Tiempo de espera agotado";
}

// One press of the create button for each row, checking the message, the log, the untouched form
// and that the page does not ask to close.
void UsersFaultsTest::createFailureShapes()
{
    QFETCH(bool, signedIn);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, delayMs);
    QFETCH(QString, failure);
    routes["create_user"] = [=](const FakeServer::Request &) { return json(status, body, delayMs); };
    startApp(signedIn);
    // Started after startApp() so that the lines logged while the app starts are not among those
    // compared.
    auto capture = std::make_unique<LogCapture>();

    AdminCreateUserScreenState page;
    page.setContext(app->sections());
    page.setTimeLimitMs(300);
    QSignalSpy finished(&page, &AdminCreateUserScreenState::finished);
    fillForm(page);
    page.createUser();
    // Holds for the row without a session too: even that failure is reported later, not from
    // within createUser().
    QVERIFY(page.creating());
    QVERIFY(snacks->waitFor(1));
    const QStringList logLines = capture->take();
    capture.reset();
    QCOMPARE(snacks->texts(), QStringList{QStringLiteral("❌ Error: ") + failure});
    QCOMPARE(snacks->messages().first().background, Palette::red());
    // Failures stay up for 4000 ms, twice as long as the message of a successful creation.
    QCOMPARE(snacks->messages().first().durationMs, 4000);
    QVERIFY(!page.creating());
    QCOMPARE(logLines.last(), QStringLiteral("❌ Error: ") + failure);
    // The line with the role is logged only when there is a session; without one, the failure is
    // the single line.
    if (signedIn)
        QCOMPARE(logLines.first(), QStringLiteral("📡 Creando usuario con rol: Vendedor"));
    else
        QCOMPARE(logLines.size(), 1);
    // The form stays as typed and can be sent again.
    QCOMPARE(page.name(), QStringLiteral(" Ana Pérez "));
    QCOMPARE(page.phone(), QStringLiteral("+53-123456789"));
    QCOMPARE(page.password(), QStringLiteral(" abc 12 "));
    QCOMPARE(page.role(), QStringLiteral("Vendedor"));
    QCOMPARE(requestsTo("create_user").size(), signedIn ? 1 : 0);
    // The held reply is a 201, so if it were still listened to, it would close the page or add a
    // second message. Both counts below are taken after it has gone out.
    if (delayMs > 0) {
        QVERIFY(fake->waitForHeldReplies());
        QVERIFY(fake->barrier(SupabaseService::client()->network()));
    }
    QCOMPARE(finished.size(), 0);
    QCOMPARE(snacks->texts().size(), 1);
}

// Presses the button first on an empty form, then on one with two bad fields and a good one.
void UsersFaultsTest::createRefusesBadFieldsWithoutSending()
{
    startApp();
    AdminCreateUserScreenState page;
    page.setContext(app->sections());
    QSignalSpy errors(&page, &AdminCreateUserScreenState::errorsChanged);
    // Nothing shows before the first press.
    QVERIFY(page.nameError().isEmpty() && page.phoneError().isEmpty() && page.passwordError().isEmpty());
    page.createUser();
    QCOMPARE(page.nameError(), QStringLiteral("El nombre es requerido"));
    QCOMPARE(page.phoneError(), QStringLiteral("El teléfono es requerido"));
    QCOMPARE(page.passwordError(), QStringLiteral("La contraseña es requerida"));
    QVERIFY(!page.creating());

    // The messages stay until the next press, which checks again.
    page.setName(QStringLiteral("Al"));
    page.setPhone(QStringLiteral("+53 123456789"));
    page.setPassword(QStringLiteral("123456"));
    QCOMPARE(page.nameError(), QStringLiteral("El nombre es requerido"));
    page.createUser();
    QCOMPARE(page.nameError(), QStringLiteral("Mínimo 3 caracteres"));
    QCOMPARE(page.phoneError(), QStringLiteral("Formato inválido (Ej: +53-123456789)"));
    QVERIFY(page.passwordError().isEmpty());
    // One signal for each press, however many fields changed: the first press set three messages,
    // and filling in the fields emitted nothing.
    QCOMPARE(errors.size(), 2);
    QVERIFY(fake->barrier(SupabaseService::client()->network()));
    QVERIFY(fake->requests().isEmpty());
    QVERIFY(snacks->texts().isEmpty());
}

// Follows a successful creation from the defaults of the form to the delayed request to close.
void UsersFaultsTest::createSuccessClosesAfterAMoment()
{
    routes["create_user"] = [](const FakeServer::Request &) { return json(201, R"({"success":true})"); };
    startApp();
    AdminCreateUserScreenState page;
    page.setContext(app->sections());
    QCOMPARE(page.role(), QStringLiteral("Mensajero"));
    QCOMPARE(page.roleDescription(), QStringLiteral("Encargado de entregar pedidos a los clientes"));
    fillForm(page);
    QCOMPARE(page.roleDescription(), QStringLiteral("Encargado de gestionar y vender productos"));
    QSignalSpy finished(&page, &AdminCreateUserScreenState::finished);
    page.createUser();
    QTRY_VERIFY(!page.creating());
    const auto sent = requestsTo("create_user");
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().method, QByteArray("POST"));
    // Compared as bytes, so the keys must come in this order; a QJsonObject would sort them by
    // name. The name and password have lost their outer spaces.
    QCOMPARE(sent.first().body,
             QString::fromUtf8(
                 R"({"phone":"+53-123456789","name":"Ana Pérez","password":"abc 12","role":"Vendedor"})")
                 .toUtf8());
    // The quoted word is the role chosen, not the person's name, and it is still "Vendedor"
    // although the form has gone back to "Mensajero".
    QCOMPARE(snacks->texts(), QStringList{QStringLiteral("✅ Usuario \"Vendedor\" creado exitosamente")});
    QCOMPARE(snacks->messages().first().durationMs, 2000);
    // The form is reset at once; the page closes a moment later.
    QVERIFY(page.name().isEmpty() && page.phone().isEmpty() && page.password().isEmpty());
    QCOMPARE(page.role(), QStringLiteral("Mensajero"));
    QCOMPARE(finished.size(), 0);

    // A press meanwhile checks the empty fields; the page still closes.
    page.createUser();
    QCOMPARE(page.nameError(), QStringLiteral("El nombre es requerido"));
    // The signal cannot have come earlier, as the event loop has not run since the count of 0 was
    // checked. The extra press neither cancelled the closing nor sent a second request.
    QVERIFY(finished.wait(2000));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(requestsTo("create_user").size(), 1);
}

// Leaves a load, a deletion and a creation unanswered, destroys both screens, and lets the replies
// arrive afterwards.
void UsersFaultsTest::lateRepliesShowNothing()
{
    routes["list_users"] = [](const FakeServer::Request &) { return json(200, twoAccounts, 400); };
    routes["create_user"] = [](const FakeServer::Request &) { return json(201, "{}", 400); };
    routes["delete_user"] = [](const FakeServer::Request &) { return json(500, R"({"error":"x"})", 400); };
    startApp();
    // Built by hand because openList() would wait for the load to end, and here it must still be
    // pending.
    auto list = std::make_unique<AdminUsersListScreenState>();
    list->setContext(app->sections());
    list->open();
    // The deletion is accepted while the list is still loading and has no cards.
    list->deleteUser("u-1");
    list->dialog()->confirm();
    auto page = std::make_unique<AdminCreateUserScreenState>();
    page->setContext(app->sections());
    fillForm(*page);
    page->createUser();
    // All three requests must have reached the server before the screens go; otherwise there might
    // be no reply left to arrive late.
    QTRY_COMPARE(fake->requests().size(), 3);
    // The section and its page close before any reply comes.
    list.reset();
    page.reset();
    QVERIFY(fake->waitForHeldReplies());
    QVERIFY(fake->barrier(SupabaseService::client()->network()));
    // Had the screens still been there, the 500 would have brought a failure message and the 201 a
    // success one.
    QVERIFY(snacks->texts().isEmpty());
}

// Supplies main() and runs the slots. The moc output is included after it because the Q_OBJECT
// class is declared in this source file, not in a header.
QTEST_MAIN(UsersFaultsTest)
#include "users_faults_test.moc"
