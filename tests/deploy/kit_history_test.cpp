// The order history written by the hosted kit's triggers reads as velora-server's own. One
// story of an order is told twice: to velora-server over REST and its admin functions, and to
// the kit's database as the hosted REST layer runs each request (the caller's database role and
// claims, the statement PostgREST makes of it; the kit's functions write as their caller, which
// kit_functions_test checks). Both must leave the same lines, naming the same accounts, and a
// refused change none.

#include "auth/account_store.h"
#include "deploy/kit_database.h"
#include "server/auth_test_http.h"
#include "storage/table_store.h"
#include "support/test_server.h"

#include <QJsonArray>

namespace {

// Shared by the accounts initTestCase creates on velora-server and by the extra admin of the last
// test. The kit's rows get no password, since a caller there is set by claims and not by signing
// in.
const QString kPassword = QStringLiteral("secret-123");

// One account that exists on both sides under the same id, so that the messenger_id and actor_id
// columns of the two histories can be compared as plain text. `key` is what a Step names in `who`,
// and it also forms the e-mail address.
struct Person {
    const char *key;
    const char *id;
    const char *role;
    const char *name;
};

const Person kPeople[] = {
    {"admin", "00000000-0000-4000-8000-000000000001", "admin", "Ana Admin"},
    {"dispatcher", "00000000-0000-4000-8000-000000000002", "Despachador", "Laura Méndez"},
    {"seller", "00000000-0000-4000-8000-000000000003", "Vendedor", "Pedro Ventas"},
    {"carlos", "00000000-0000-4000-8000-000000000004", "Mensajero", "Carlos Gómez"},
    {"marta", "00000000-0000-4000-8000-000000000005", "Mensajero", "Marta Ruiz"},
    // Given no name: the line names it by its e-mail.
    {"unnamed", "00000000-0000-4000-8000-000000000006", "Despachador", ""},
    {"staff", "00000000-0000-4000-8000-000000000007", "admin", "Administrador Velora"},
};

// Linear lookup by exact key. An unknown key falls back to the first entry, the admin, so the
// `who` of a new step has to match a key in kPeople letter for letter.
const Person &person(const QString &key)
{
    for (const Person &p : kPeople) {
        if (key == QLatin1String(p.key))
            return p;
    }
    return kPeople[0];
}

QString emailOf(const Person &p)
{
    return QStringLiteral("%1@velora.test").arg(QLatin1String(p.key));
}

// One request of the story: as velora-server gets it, and as the kit's database runs it.
struct Step {
    // Leads the failure messages, telling which step of the loop broke.
    const char *what;
    const char *who;
    const char *method;
    const char *path;
    const char *body;
    const char *sql; // with :carlos and :marta for the messengers' ids
    // Expected on both sides: a status of 400 or more from the server, and SQLSTATE 42501 from the
    // kit. A request that merely matches no row is not refused, as when Carlos updates a delivery
    // that is now Marta's.
    bool refused;
};

// The order of the steps matters, since they all work on order o-1 and each finds what the earlier
// ones left. Ten steps leave seven lines: the two refused ones and Carlos's update of a delivery
// he lost add none, while the offer adds a single line although it inserts two notifications.
const Step kStory[] = {
    {"a seller takes an order", "seller", "POST", "/rest/v1/orders_velora",
     R"({"id":"o-1","status":"pending","total":12})",
     "INSERT INTO public.orders_velora (id, status, total) VALUES ('o-1', 'pending', 12)", false},
    {"a dispatcher moves it on", "dispatcher", "PATCH", "/rest/v1/orders_velora?id=eq.o-1",
     R"({"status":"processing"})", "UPDATE public.orders_velora SET status = 'processing' WHERE id = 'o-1'",
     false},
    {"a messenger may not change an order", "carlos", "PATCH", "/rest/v1/orders_velora?id=eq.o-1",
     R"({"status":"cancelled"})", "UPDATE public.orders_velora SET status = 'cancelled' WHERE id = 'o-1'",
     true},
    {"the admin assigns it to Carlos", "admin", "POST", "/functions/v1/assign_order_to_messenger",
     R"({"id":"o-1","messenger_id":":carlos"})",
     "INSERT INTO public.delivery_orders (id, messenger_id, status) VALUES ('o-1', ':carlos', 'asignado') "
     "ON CONFLICT (id) DO UPDATE SET messenger_id = excluded.messenger_id, status = excluded.status",
     false},
    {"and then to Marta", "admin", "POST", "/functions/v1/assign_order_to_messenger",
     R"({"id":"o-1","messenger_id":":marta"})",
     "INSERT INTO public.delivery_orders (id, messenger_id, status) VALUES ('o-1', ':marta', 'asignado') "
     "ON CONFLICT (id) DO UPDATE SET messenger_id = excluded.messenger_id, status = excluded.status",
     false},
    {"Carlos no longer reaches the delivery", "carlos", "PATCH", "/rest/v1/delivery_orders?id=eq.o-1",
     R"({"status":"en_camino"})", "UPDATE public.delivery_orders SET status = 'en_camino' WHERE id = 'o-1'",
     false},
    {"Marta sets off", "marta", "PATCH", "/rest/v1/delivery_orders?id=eq.o-1", R"({"status":"en_camino"})",
     "UPDATE public.delivery_orders SET status = 'en_camino' WHERE id = 'o-1'", false},
    {"a dispatcher without a name offers it to every messenger", "unnamed", "POST",
     "/functions/v1/assign_order_to_messenger", R"({"id":"o-1","messenger_id":null})",
     "INSERT INTO public.notifications (messenger_id, message, order_id, type, priority) VALUES "
     "(':carlos', 'Nuevo pedido disponible: #o-1', 'o-1', 'order_assigned', 2), "
     "(':marta', 'Nuevo pedido disponible: #o-1', 'o-1', 'order_assigned', 2)",
     false},
    {"the admin may not write the history itself", "admin", "POST", "/rest/v1/order_history",
     R"({"order_id":"o-1","kind":"status","to_status":"delivered"})",
     "INSERT INTO public.order_history (order_id, kind, to_status) VALUES ('o-1', 'status', 'delivered')",
     true},
    {"the staff account cancels it", "staff", "PATCH", "/rest/v1/orders_velora?id=eq.o-1",
     R"({"status":"cancelled"})", "UPDATE public.orders_velora SET status = 'cancelled' WHERE id = 'o-1'",
     false},
};

// Fills in the ids in a request body and in a statement alike, so ':carlos' becomes
// '00000000-0000-4000-8000-000000000004' inside the quotes already there. Text without a
// placeholder comes back unchanged.
QString withIds(QString text)
{
    return text.replace(QLatin1String(":carlos"), QLatin1String(person("carlos").id))
        .replace(QLatin1String(":marta"), QLatin1String(person("marta").id));
}

// Brings a JSON null from the server and an SQL NULL from the kit to the same "-", without which
// equal lines would differ in their text.
QString orNone(const QVariant &value)
{
    return value.isNull() ? QStringLiteral("-") : value.toString();
}

} // namespace

// Qt Test runs initTestCase first and then the slots in the order declared. That order counts: the
// last test expects order o-1 as the story leaves it, cancelled.
class KitHistoryTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void sameLinesForTheSameStory();
    void aServerOnTheKitsDatabaseWritesNoLineTwice();

private:
    // "order|kind|from|to|messenger|messenger-name|actor|actor-name" of every line, oldest first.
    QStringList serverLines();
    QStringList kitLines();
    // Runs the step's statement as its caller; false when the database refused it.
    bool runAsCaller(const Step &step, QString *error);

    TestServer m_server;
    KitDatabase m_database;
    AuthTestHttp m_http;
    // Access tokens from m_server by Person key, filled once in initTestCase.
    QHash<QString, QString> m_tokens;
};

void KitHistoryTest::initTestCase()
{
    QVERIFY(m_server.start());
    QString error;
    QVERIFY2(m_database.create(&error), qPrintable(error));
    QVERIFY2(m_database.applyHostedSurroundings(&error), qPrintable(error));
    QVERIFY2(m_database.applyMigrations(&error), qPrintable(error));

    m_http.setBaseUrl(m_server.baseUrl());
    m_http.setApiKey(m_server.anonKey());
    // Works directly on the server's own database, which lets the test choose the ids and the app
    // metadata.
    vserver::AccountStore accounts(*m_server.server().context().db);
    for (const Person &p : kPeople) {
        // Named as create_user names an account (app_metadata); the profile, which the account
        // may rewrite, claims another name that no line may tell.
        QJsonObject app{{"role", p.role}};
        // The key is left out altogether for the account with an empty name, so its app metadata
        // holds a role and nothing else.
        if (*p.name)
            app.insert("name", QString::fromUtf8(p.name));
        const QJsonObject profile{{"role", p.role},
                                  {"name", QStringLiteral("Nombre inventado")},
                                  {"full_name", QStringLiteral("Nombre inventado")}};
        QVERIFY(accounts.create({QLatin1String(p.id), emailOf(p), {}, kPassword, profile, app}).ok());
        // Signing in here makes a bad account fail at once, instead of showing up later as a
        // refused step.
        m_tokens.insert(QLatin1String(p.key),
                        m_http.signIn(emailOf(p), kPassword).json.value("access_token").toString());
        QVERIFY(!m_tokens.value(QLatin1String(p.key)).isEmpty());

        // The same account in the kit's database, with the same id, address and metadata. It is
        // inserted under the connection's own role, as no caller's role has been taken on yet.
        QSqlQuery insert(m_database.db());
        insert.prepare(
            QStringLiteral("INSERT INTO auth.users (id, email, raw_app_meta_data, raw_user_meta_data) "
                           "VALUES (?::uuid, ?, ?::jsonb, ?::jsonb)"));
        insert.addBindValue(QLatin1String(p.id));
        insert.addBindValue(emailOf(p));
        insert.addBindValue(QString::fromUtf8(QJsonDocument(app).toJson(QJsonDocument::Compact)));
        insert.addBindValue(QString::fromUtf8(QJsonDocument(profile).toJson(QJsonDocument::Compact)));
        QVERIFY2(insert.exec(), qPrintable(insert.lastError().text()));
    }
}

QStringList KitHistoryTest::serverLines()
{
    vserver::TableQuery oldestFirst;
    // The story takes new lines off the end of the list, so the order must be that of writing.
    // kitLines sorts by the same column.
    oldestFirst.order = {vserver::OrderKey{QStringLiteral("id")}};
    QStringList out;
    const auto rows =
        vserver::TableStore(m_server.server().context()).select(QStringLiteral("order_history"), oldestFirst);
    for (const QJsonObject &row : rows.value().objects()) {
        QStringList fields;
        // These columns and their order must match the SELECT in kitLines, and the positions are
        // also used to pick fields out of a line at the end of the story.
        for (const char *column : {"order_id", "kind", "from_status", "to_status", "messenger_id",
                                   "messenger_name", "actor_id", "actor_name"})
            fields << orNone(row.value(QLatin1String(column)).toVariant());
        out << fields.join(QLatin1Char('|'));
    }
    return out;
}

QStringList KitHistoryTest::kitLines()
{
    QSqlQuery query(m_database.db());
    // The history is read under the connection's own role, so that the rights of the last caller
    // cannot decide which lines are seen.
    query.exec(QStringLiteral("RESET ROLE"));
    QStringList out;
    if (!query.exec(
            QStringLiteral("SELECT order_id, kind, from_status, to_status, messenger_id, messenger_name, "
                           "actor_id, actor_name FROM public.order_history ORDER BY id")))
        return {query.lastError().text()};
    while (query.next()) {
        QStringList fields;
        // Eight is the number of columns in the SELECT above.
        for (int i = 0; i < 8; ++i)
            fields << orNone(query.value(i));
        out << fields.join(QLatin1Char('|'));
    }
    return out;
}

// Plays the part of the hosted REST layer for one request: claims first, then a transaction under
// the database role, which commits if the statement succeeds and rolls back if it fails.
bool KitHistoryTest::runAsCaller(const Step &step, QString *error)
{
    QSqlDatabase db = m_database.db();
    const Person &who = person(QLatin1String(step.who));
    // The outer role is the database role, the same for all callers. What tells an admin from a
    // messenger is the role inside app_metadata, together with the id in sub.
    const QJsonObject claims{{"role", "authenticated"},
                             {"sub", QLatin1String(who.id)},
                             {"aud", "authenticated"},
                             {"app_metadata", QJsonObject{{"role", who.role}}}};
    QSqlQuery setup(db);
    // The false makes the setting last for the session. This statement runs before BEGIN, so a
    // setting local to its transaction would be gone by the time the step's statement needs it.
    setup.prepare(QStringLiteral("SELECT set_config('request.jwt.claims', ?, false)"));
    setup.addBindValue(QString::fromUtf8(QJsonDocument(claims).toJson(QJsonDocument::Compact)));
    setup.exec();
    // A request is one transaction: a refused statement leaves nothing of itself.
    QSqlQuery run(db);
    run.exec(QStringLiteral("BEGIN"));
    // LOCAL ties the role to this transaction, so COMMIT or ROLLBACK also hands the connection
    // back its own role.
    run.exec(QStringLiteral("SET LOCAL ROLE authenticated"));
    const bool ok = run.exec(withIds(QLatin1String(step.sql)));
    // The SQLSTATE goes first because the story checks the start of this text to learn why the
    // statement was refused.
    if (!ok)
        *error = run.lastError().nativeErrorCode() + QLatin1Char(' ') + run.lastError().databaseText();
    // After an error PostgreSQL rejects further statements until the transaction ends, so a
    // refused step needs its ROLLBACK before kitLines can read again.
    QSqlQuery(db).exec(ok ? QStringLiteral("COMMIT") : QStringLiteral("ROLLBACK"));
    return ok;
}

void KitHistoryTest::sameLinesForTheSameStory()
{
    for (const Step &step : kStory) {
        // Taken before the step runs on either side, so that what it adds can be told from what
        // was there. A mismatch is then reported at the step that caused it.
        const QStringList serverBefore = serverLines();
        const QStringList kitBefore = kitLines();

        const AuthTestReply reply =
            m_http.send(step.method, QLatin1String(step.path), withIds(QLatin1String(step.body)).toUtf8(),
                        AuthTestHttp::bearer(m_tokens.value(QLatin1String(step.who))));
        QVERIFY2((reply.status >= 400) == step.refused,
                 qPrintable(QStringLiteral("%1: %2 %3").arg(step.what).arg(reply.status).arg(reply.raw)));
        QString error;
        // runAsCaller returns true for an accepted statement, so the two values must differ: true
        // with refused false, or false with refused true.
        QVERIFY2(runAsCaller(step, &error) != step.refused,
                 qPrintable(QStringLiteral("%1: %2").arg(step.what, error)));
        // 42501 is PostgreSQL's code for insufficient privilege. Without this check a misspelt
        // column or a broken constraint would also pass as a refusal.
        if (step.refused)
            QVERIFY2(error.startsWith(QLatin1String("42501")), qPrintable(error));

        // Lines are appended in id order, so skipping the earlier count leaves the new ones: with
        // 2 lines before and 3 after, mid(2) holds the third. A step that writes nothing gives an
        // empty list on both sides.
        const QStringList serverAdded = serverLines().mid(serverBefore.size());
        const QStringList kitAdded = kitLines().mid(kitBefore.size());
        QVERIFY2(kitAdded == serverAdded, qPrintable(QStringLiteral("%1:\n  kit    %2\n  server %3")
                                                         .arg(step.what, kitAdded.join(QLatin1String(" / ")),
                                                              serverAdded.join(QLatin1String(" / ")))));
    }
    // The story as the dialog tells it, newest last.
    QStringList told;
    // The server's lines are enough here, as the loop has already matched the kit's additions to
    // them step by step.
    for (const QString &line : serverLines()) {
        const QStringList f = line.split(QLatin1Char('|'));
        // Keeps kind, from, to, messenger name and actor name, dropping the order and the account
        // ids. "o-1|status|-|pending|-|-|<id>|Pedro Ventas" becomes "status|-|pending|-|Pedro
        // Ventas".
        told << QStringList{f[1], f[2], f[3], f[5], f[7]}.join(QLatin1Char('|'));
    }
    QCOMPARE(told, (QStringList{
                       "status|-|pending|-|Pedro Ventas",
                       "status|pending|processing|-|Laura Méndez",
                       "assignment|-|-|Carlos Gómez|Ana Admin",
                       "assignment|-|-|Marta Ruiz|Ana Admin",
                       "delivery|asignado|en_camino|-|Marta Ruiz",
                       "offer|-|-|-|unnamed@velora.test",
                       "status|processing|cancelled|-|Administrador Velora",
                   }));
}

// Continues from the story, whose last step left order o-1 cancelled in the kit's database.
void KitHistoryTest::aServerOnTheKitsDatabaseWritesNoLineTwice()
{
    // velora-server on a database the kit set up (as docs/deploy.md tries the kit) leaves the
    // lines to the kit's triggers.
    TestServer beside;
    QVERIFY(beside.start([&](vserver::ServerConfig &config) { config.databaseUrl = m_database.url(); }));
    // Checked before any write, so that a server which failed to notice the kit's triggers is told
    // apart from one that noticed them and still wrote a line.
    QVERIFY(beside.server().context().historyFromDatabase);
    const QStringList before = kitLines();
    AuthTestHttp http;
    http.setBaseUrl(beside.baseUrl());
    http.setApiKey(beside.anonKey());
    // A new account with an address of its own, as the kit's database already holds the seven
    // people of the story. It needs its own sign-in too, since the tokens in m_tokens came from
    // the other server.
    QVERIFY(vserver::AccountStore(*beside.server().context().db)
                .create({{}, "kit-admin@velora.test", {}, kPassword, {}, QJsonObject{{"role", "admin"}}})
                .ok());
    const QString token =
        http.signIn("kit-admin@velora.test", kPassword).json.value("access_token").toString();
    const AuthTestReply reply = http.send("PATCH", "/rest/v1/orders_velora?id=eq.o-1",
                                          R"({"status":"pending"})", AuthTestHttp::bearer(token));
    QCOMPARE(reply.status, 204);
    const QStringList added = kitLines().mid(before.size());
    // Two lines would mean that the server and the trigger both recorded the change, none that
    // each left it to the other.
    QCOMPARE(added.size(), 1);
    // Compares the start of the line alone: order, kind, and the step from cancelled to pending.
    // The accounts named in lines are the story's concern.
    QVERIFY2(added.first().startsWith("o-1|status|cancelled|pending|"), qPrintable(added.first()));
}

// The guiless main runs the slots under a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(KitHistoryTest)
#include "kit_history_test.moc"
