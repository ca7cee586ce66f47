/*
 * Builds an AdminFunctionReply for each way a call can end and checks the Spanish or English text
 * UsersMessages makes of it. The failure rows name the call, and failure() uses that name to
 * choose between listFailure, actionFailure and createFailure, since the same reply reads
 * differently for each. successes() covers the fixed confirmations and the prefix put before a
 * failure text.
 */
#include "users/users_messages.h"

#include <QJsonDocument>
#include <QTest>

// What the users section says when one of its calls does not succeed, for each way a call can
// end on the wire: the text shown after "❌ Error: ".
Q_DECLARE_METATYPE(AdminFunctionReply::Kind)

class UsersMessagesTest : public QObject {
    Q_OBJECT

private slots:
    void failure_data()
    {
        using Kind = AdminFunctionReply::Kind;
        QTest::addColumn<QString>("call");
        // QTest can hold this enum in a column because of the Q_DECLARE_METATYPE above; QFETCH
        // must name the same type.
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");

        // Body for the rows where no reply arrived; their status is 0 for the same reason. Parsing
        // it gives a null document.
        const QByteArray none;
        // Must equal the error string failure() puts into a Failed reply. It is expected as it is,
        // without the "Exception: " that most other texts carry.
        const QString transport = QStringLiteral("Connection refused");
        const QString notObject = QStringLiteral("Unexpected reply: not a JSON object");

        QTest::newRow("list, no session")
            << "list" << Kind::NoSession << 0 << none << "Exception: No hay sesión activa.";
        // The 10 s comes from the 10000 ms that failure() passes to listFailure. The create call
        // has a fixed text for a time-out and takes no limit.
        QTest::newRow("list, time-out")
            << "list" << Kind::TimedOut << 0 << none << "Time-out: no reply within 10 s";
        QTest::newRow("list, transport") << "list" << Kind::Failed << 0 << none << transport;
        QTest::newRow("list, refused with error")
            << "list" << Kind::Refused << 500 << QByteArray(R"({"error":"boom"})") << "Exception: boom";
        QTest::newRow("list, refused without error")
            << "list" << Kind::Refused << 403 << QByteArray("{}") << "Exception: Error desconocido";
        // A null error is treated like a missing one, so the generic text appears and not "null"
        // or an empty ending.
        QTest::newRow("list, null error") << "list" << Kind::Refused << 500 << QByteArray(R"({"error":null})")
                                          << "Exception: Error desconocido";
        // An error that is itself an object is shown as compact JSON, so its content still reaches
        // the user.
        QTest::newRow("list, error not a text")
            << "list" << Kind::Refused << 500 << QByteArray(R"({"error":{"code":7}})")
            << R"(Exception: {"code":7})";
        // The body is valid JSON, but an array has no "error" key to read, so the text reports the
        // shape of the reply and drops the "Exception: " prefix.
        QTest::newRow("list, refusal not an object")
            << "list" << Kind::Refused << 500 << QByteArray("[1]") << notObject;

        QTest::newRow("action, no session")
            << "action" << Kind::NoSession << 0 << none << "Exception: Sesión no iniciada";
        QTest::newRow("action, transport") << "action" << Kind::Failed << 0 << none << transport;
        QTest::newRow("action, refused with error")
            << "action" << Kind::Refused << 404 << QByteArray(R"({"error":"Usuario no encontrado"})")
            << "Exception: Usuario no encontrado";
        // With no error to show, an action ends in the bare word "Exception", with no colon after
        // it, where the list call says "Error desconocido".
        QTest::newRow("action, refused without error: no message")
            << "action" << Kind::Refused << 500 << QByteArray("{}") << "Exception";
        QTest::newRow("action, refusal not an object")
            << "action" << Kind::Refused << 500 << QByteArray("\"x\"") << notObject;

        QTest::newRow("create, no session")
            << "create" << Kind::NoSession << 0 << none << "Exception: Sesión no iniciada";
        QTest::newRow("create, time-out")
            << "create" << Kind::TimedOut << 0 << none << "Exception: Tiempo de espera agotado";
        QTest::newRow("create, transport") << "create" << Kind::Failed << 0 << none << transport;
        // For create, 401 and 403 are decided by the status alone: the server's "jwt expired" must
        // not appear. The list call has no such rule, as its 403 row shows.
        QTest::newRow("create 401, whatever the reply")
            << "create" << Kind::Refused << 401 << QByteArray(R"({"error":"jwt expired"})")
            << "Exception: Token inválido. Por favor, inicia sesión nuevamente.";
        QTest::newRow("create 403, whatever the reply")
            << "create" << Kind::Refused << 403 << QByteArray(R"({"error":"forbidden"})")
            << "Exception: No tienes permisos para crear usuarios.";
        QTest::newRow("create 409 with error")
            << "create" << Kind::Refused << 409 << QByteArray(R"({"error":"El teléfono ya está registrado"})")
            << "Exception: El teléfono ya está registrado";
        // The status becomes part of the text only when the reply gives no error; the 409 row
        // above shows the server's own words instead.
        QTest::newRow("create 500 without error") << "create" << Kind::Refused << 500 << QByteArray("{}")
                                                  << "Exception: Error al crear usuario (500)";
        QTest::newRow("create 400, a number as error")
            << "create" << Kind::Refused << 400 << QByteArray(R"({"error":42})") << "Exception: 42";
    }

    void failure()
    {
        QFETCH(QString, call);
        QFETCH(AdminFunctionReply::Kind, kind);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        // Fields are filled by position: kind, status, parsed body, error string. The error string
        // is set for Failed only, so no other row can pass by echoing it.
        const AdminFunctionReply reply{
            kind, status, QJsonDocument::fromJson(body),
            kind == AdminFunctionReply::Kind::Failed ? QStringLiteral("Connection refused") : QString()};
        // Any call name other than "list" or "action" is checked as a create, so a misspelt name
        // in a row would run against createFailure.
        if (call == "list")
            QCOMPARE(UsersMessages::listFailure(reply, 10000), text);
        else if (call == "action")
            QCOMPARE(UsersMessages::actionFailure(reply), text);
        else
            QCOMPARE(UsersMessages::createFailure(reply), text);
    }

    // Has no _data companion, so it runs once and stops at the first comparison that fails.
    void successes()
    {
        // The argument tells whether the user is now disabled, so true gives "deshabilitado".
        QCOMPARE(UsersMessages::statusChanged(true), QStringLiteral("✅ Usuario deshabilitado"));
        QCOMPARE(UsersMessages::statusChanged(false), QStringLiteral("✅ Usuario habilitado"));
        QCOMPARE(UsersMessages::roleChanged("sin rol"), QStringLiteral("✅ Rol actualizado a sin rol"));
        // The role's value, not the person's name.
        QCOMPARE(UsersMessages::created("Vendedor"),
                 QStringLiteral("✅ Usuario \"Vendedor\" creado exitosamente"));
        QCOMPARE(UsersMessages::failureSnack("Exception"), QStringLiteral("❌ Error: Exception"));
    }
};

QTEST_APPLESS_MAIN(UsersMessagesTest)
#include "users_messages_test.moc"
