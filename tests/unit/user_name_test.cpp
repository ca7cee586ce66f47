/*
 * Feeds user records, written as the JSON the server sends, through SupabaseClient::parseUser and
 * checks the name AuthService::userNameOf picks from the result. Qt Test pairs userName with
 * userName_data by the _data suffix and runs it once per row. Together the rows fix the order of
 * choice: a full_name that is present and not null, then the e-mail, then "Admin".
 */
#include "app/auth_service.h"
#include "backend/supabase_client.h"

#include <QJsonDocument>
#include <QTest>

// The name in the home shell's title bar, for every shape of user the auth server can return.
class UserNameTest : public QObject {
    Q_OBJECT

private slots:
    void userName_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QByteArray>("user");
        QTest::addColumn<QString>("name");

        QTest::newRow("nobody signed in") << false << QByteArray() << "Admin";
        QTest::newRow("full name")
            << true << QByteArray(R"({"email":"ana@velora.test","user_metadata":{"full_name":"Ana Ruiz"}})")
            << "Ana Ruiz";
        QTest::newRow("no full name: the e-mail")
            << true << QByteArray(R"({"email":"ana@velora.test","user_metadata":{"name":"Ana"}})")
            << "ana@velora.test";
        // Only an absent or null full_name falls back to the e-mail; an empty string is a value
        // and is shown as it is.
        QTest::newRow("empty full name stays empty")
            << true << QByteArray(R"({"email":"ana@velora.test","user_metadata":{"full_name":""}})") << "";
        QTest::newRow("null full name: the e-mail")
            << true << QByteArray(R"({"email":"ana@velora.test","user_metadata":{"full_name":null}})")
            << "ana@velora.test";
        QTest::newRow("no metadata: the e-mail")
            << true << QByteArray(R"({"email":"ana@velora.test"})") << "ana@velora.test";
        QTest::newRow("null metadata: the e-mail")
            << true << QByteArray(R"({"email":"ana@velora.test","user_metadata":null})") << "ana@velora.test";
        // An empty e-mail counts as none, unlike an empty full name, and the phone does not stand
        // in for it.
        QTest::newRow("no e-mail, no name")
            << true << QByteArray(R"({"email":"","phone":"+34600000000"})") << "Admin";
        QTest::newRow("name without e-mail")
            << true << QByteArray(R"({"email":"","user_metadata":{"full_name":"Luis"}})") << "Luis";
        QTest::newRow("number as text")
            << true << QByteArray(R"({"email":"a@b.c","user_metadata":{"full_name":42}})") << "42";
        QTest::newRow("boolean as text")
            << true << QByteArray(R"({"email":"a@b.c","user_metadata":{"full_name":true}})") << "true";
    }

    void userName()
    {
        QFETCH(bool, signedIn);
        QFETCH(QByteArray, user);
        QFETCH(QString, name);
        std::optional<AuthUser> current;
        if (signedIn)
            current = SupabaseClient::parseUser(QJsonDocument::fromJson(user).object());
        // For a row with signedIn false, current is still nullopt here and the row's user bytes
        // are not parsed.
        QCOMPARE(AuthService::userNameOf(current), name);
    }
};

QTEST_APPLESS_MAIN(UserNameTest)
#include "user_name_test.moc"
