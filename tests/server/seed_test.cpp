// The demo seed's accounts: the admin from the command line, staff and messengers with the
// awkward cases, the same data for the same seed number, and seeding only an empty database.

#include "auth/account_store.h"
#include "server/auth_test_http.h"
#include "support/test_server.h"

namespace {

// Shared by the seed configuration and the sign-in test, so the password tried over HTTP is the
// one the server was seeded with.
const QString kAdminEmail = QStringLiteral("demo-admin@velora.test");
const QString kAdminPassword = QStringLiteral("demo password 42");

// Builds the callback that fills in the configuration at start. The seed number is captured by
// value, as the callback outlives this call, and it is the only thing that differs between servers
// set up this way.
auto demoSeed(quint32 seedNumber)
{
    return [seedNumber](vserver::ServerConfig &config) {
        config.seed = QStringLiteral("demo");
        config.seedNumber = seedNumber;
        config.adminEmail = kAdminEmail;
        config.adminPassword = kAdminPassword;
    };
}

// What must come out the same for the same seed number.
QStringList fingerprint(const QList<vserver::Account> &accounts)
{
    QStringList lines;
    for (const vserver::Account &a : accounts) {
        // The four-argument arg() substitutes in one pass, so a "%2" inside a value stays as it
        // is. QJsonObject keeps its keys sorted, so equal metadata gives equal text.
        lines << QStringLiteral("%1|%2|%3|%4")
                     .arg(a.id, a.email, a.phone,
                          QString::fromUtf8(QJsonDocument(a.userMetadata).toJson(QJsonDocument::Compact)));
    }
    // Sorted so that the order in which list() returns the accounts has no effect on the
    // comparison.
    lines.sort();
    return lines;
}

} // namespace

// Each slot starts its own server, so no test depends on the data of another.
class SeedTest : public QObject {
    Q_OBJECT

private slots:
    void demoAccountsCoverTheAwkwardCases();
    void adminSignsInWithAdminRights();
    void sameSeedNumberSameAccounts();
    void seedsOnlyAnEmptyDatabase();
};

void SeedTest::demoAccountsCoverTheAwkwardCases()
{
    TestServer server;
    QVERIFY(server.start(demoSeed(1)));
    const QList<vserver::Account> accounts = vserver::AccountStore(*server.server().context().db).list();
    // 1 admin, 3 staff and 8 messengers. As the counts below add up to the same 12, no account can
    // have a role outside these groups.
    QCOMPARE(accounts.size(), 12);

    int staff = 0, messengers = 0, disabled = 0, nameless = 0, lowerCase = 0, admins = 0;
    for (const vserver::Account &a : accounts) {
        const QString role = a.userMetadata.value("role").toString();
        // The admin has an email, so it must skip the phone-only check below.
        if (a.isAdmin()) {
            ++admins;
            continue;
        }
        QVERIFY2(!a.phone.isEmpty() && a.email.isEmpty(), qPrintable(a.id));
        // A missing key is not a bool, so the flag has to be present even on enabled accounts.
        QVERIFY(a.userMetadata.value("is_disabled").isBool());
        if (role == QLatin1String("Vendedor") || role == QLatin1String("Despachador"))
            ++staff;
        // Ignores case so that the "mensajero" account counts among the 8 messengers as well as in
        // lowerCase.
        if (role.compare(QLatin1String("Mensajero"), Qt::CaseInsensitive) == 0) {
            ++messengers;
            disabled += a.isDisabled() ? 1 : 0;
            // Counts a missing key; an empty name would not count.
            nameless += a.userMetadata.contains("name") ? 0 : 1;
            lowerCase += role == QLatin1String("mensajero") ? 1 : 0;
        }
    }
    QCOMPARE(admins, 1);
    QCOMPARE(staff, 3);
    QCOMPARE(messengers, 8);
    QCOMPARE(disabled, 1);
    QCOMPARE(nameless, 1);
    QCOMPARE(lowerCase, 1);

    // The market is seeded beside the accounts, its deliveries in the messengers' hands.
    vserver::Database &db = *server.server().context().db;
    // value() falls back to a default, so a query without rows reads as 0 and fails the check
    // instead of indexing out of range.
    QVERIFY(db.exec(QStringLiteral("SELECT COUNT(*) FROM orders_velora")).rows.value(0).value(0).toInt() >=
            1500);
    // Matched without regard to case, as above, or deliveries held by the lower-case messenger
    // would look like a stranger's.
    QStringList messengerIds;
    for (const vserver::Account &a : accounts) {
        if (a.userMetadata.value("role").toString().compare(QLatin1String("Mensajero"),
                                                            Qt::CaseInsensitive) == 0)
            messengerIds << a.id;
    }
    const vserver::SqlResult assigned = db.exec(
        QStringLiteral("SELECT DISTINCT messenger_id FROM delivery_orders WHERE messenger_id IS NOT NULL"));
    // Without this, an empty result would let the loop below pass having checked nothing.
    QVERIFY(!assigned.rows.isEmpty());
    for (const QVariantList &row : assigned.rows)
        QVERIFY2(messengerIds.contains(row.value(0).toString()), qPrintable(row.value(0).toString()));
}

void SeedTest::adminSignsInWithAdminRights()
{
    TestServer server;
    QVERIFY(server.start(demoSeed(7)));
    AuthTestHttp http;
    http.setBaseUrl(server.baseUrl());
    http.setApiKey(server.anonKey());
    const AuthTestReply reply = http.signIn(kAdminEmail, kAdminPassword);
    QCOMPARE(reply.status, 200);
    const QJsonObject user = reply.json.value("user").toObject();
    QCOMPARE(user.value("app_metadata").toObject().value("role").toString(), QStringLiteral("admin"));
    QCOMPARE(user.value("user_metadata").toObject().value("role").toString(), QStringLiteral("admin"));
    QCOMPARE(user.value("user_metadata").toObject().value("full_name").toString(),
             QStringLiteral("Administrador Velora"));
}

void SeedTest::sameSeedNumberSameAccounts()
{
    TestServer a, b, c;
    QVERIFY(a.start(demoSeed(3)));
    QVERIFY(b.start(demoSeed(3)));
    QVERIFY(c.start(demoSeed(4)));
    const auto of = [](TestServer &s) {
        return fingerprint(vserver::AccountStore(*s.server().context().db).list());
    };
    QCOMPARE(of(a), of(b));
    // One differing account is enough; the admin's email is the same in both.
    QVERIFY(of(a) != of(c));
}

void SeedTest::seedsOnlyAnEmptyDatabase()
{
    TestServer server;
    QVERIFY(server.start(demoSeed(1)));
    const QStringList before = fingerprint(vserver::AccountStore(*server.server().context().db).list());
    // A copy, so it outlives the stopped server and can be handed to the next one.
    vserver::ServerConfig config = server.server().context().config;
    // Start again on the same data, still asking for the demo: nothing is added or changed.
    config.port = 0;
    // Stopped first, so that two servers never run on the same data at once.
    server.stop();
    vserver::VeloraServer again(config);
    QString error;
    QVERIFY2(again.start(&error), qPrintable(error));
    // A second seeding that added accounts would lengthen the list, and one that rewrote them
    // would change its lines.
    QCOMPARE(fingerprint(vserver::AccountStore(*again.context().db).list()), before);
}

QTEST_GUILESS_MAIN(SeedTest)
#include "seed_test.moc"
