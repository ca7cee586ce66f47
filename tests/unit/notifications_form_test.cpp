// The notifications section's pure pieces: the form's checks, the body it sends for each kind of
// recipient and order, the recipient switch and the reset, and the messages its calls end in.

#include "common/palette.h"
#include "messengers/notification_form.h"
#include "messengers/notification_messages.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

// The tests fill in a form directly and compare what it reports or would send. Replies are built
// by hand as well, so nothing here needs a server or a session.
class NotificationsFormTest : public QObject {
    Q_OBJECT

private slots:
    void checks_data();
    void checks();
    void body_data();
    void body();
    void switchingToAllDropsMessenger();
    void resetKeepsRecipient();
    void sendMessages_data();
    void sendMessages();
    void messengersLoad_data();
    void messengersLoad();
};

// Both error columns are empty when the form passes. The texts are compared exactly, so each row
// fixes the wording and also which of the checks answers first.
void NotificationsFormTest::checks_data()
{
    QTest::addColumn<QString>("recipient");
    QTest::addColumn<QString>("messengerId");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("messengerError");
    QTest::addColumn<QString>("messageError");

    QTest::newRow("all, five letters") << "todos"
                                       << ""
                                       << "Hola!"
                                       << ""
                                       << "";
    QTest::newRow("all, empty") << "todos"
                                << ""
                                << ""
                                << ""
                                << "El mensaje es requerido";
    // Four characters, one short of the minimum; "Hola!" in the first row has exactly five and
    // passes.
    QTest::newRow("all, four letters") << "todos"
                                       << ""
                                       << "Hola"
                                       << ""
                                       << "Mínimo 5 caracteres";
    // The length is taken from the text as typed: two blanks and four letters make six.
    QTest::newRow("four letters with blanks count") << "todos"
                                                    << ""
                                                    << " Hola "
                                                    << ""
                                                    << "";
    // Three blanks are not an empty message, so the length check answers and not the "required"
    // one.
    QTest::newRow("blanks only") << "todos"
                                 << ""
                                 << "   "
                                 << ""
                                 << "Mínimo 5 caracteres";
    QTest::newRow("one, none chosen") << "especifico"
                                      << ""
                                      << "Hola mundo"
                                      << "Selecciona un mensajero"
                                      << "";
    // The two fields are checked independently, so a missing messenger does not hide the error for
    // the message.
    QTest::newRow("one, none chosen, empty") << "especifico"
                                             << ""
                                             << ""
                                             << "Selecciona un mensajero"
                                             << "El mensaje es requerido";
    QTest::newRow("one, chosen") << "especifico"
                                 << "m1"
                                 << "Hola mundo"
                                 << ""
                                 << "";
}

void NotificationsFormTest::checks()
{
    QFETCH(QString, recipient);
    QFETCH(QString, messengerId);
    QFETCH(QString, message);
    QFETCH(QString, messengerError);
    QFETCH(QString, messageError);

    NotificationForm form;
    // The recipient comes first, because switching to all messengers clears messengerId.
    form.chooseRecipient(recipient);
    // An empty column leaves the optional unset, as in a form where no messenger was chosen,
    // instead of setting it to an empty id.
    if (!messengerId.isEmpty())
        form.messengerId = messengerId;
    form.message = message;
    const NotificationForm::Check check = form.check();
    QCOMPARE(check.messenger, messengerError);
    QCOMPARE(check.message, messageError);
    // passed() must agree with the two texts: true exactly when both are empty.
    QCOMPARE(check.passed(), messengerError.isEmpty() && messageError.isEmpty());
}

void NotificationsFormTest::body_data()
{
    QTest::addColumn<QString>("recipient");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("orderText");
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("priority");
    QTest::addColumn<QByteArray>("body");

    // Sent to all, messenger_id is null and its key stays in the body. The message loses its outer
    // blanks, and an order field left empty becomes null.
    QTest::newRow("all, no order")
        << "todos"
        << "  Hola a todos  "
        << ""
        << "info" << 1
        << QByteArray(
               R"({"messenger_id":null,"message":"Hola a todos","order_id":null,"type":"info","priority":1})");
    QTest::newRow("one, with order")
        << "especifico"
        << "Recoge el pedido"
        << "ORDER-12345"
        << "order_assigned" << 3
        << QByteArray(R"({"messenger_id":"m-7","message":"Recoge el pedido","order_id":"ORDER-12345",)"
                      R"("type":"order_assigned","priority":3})");
    // Only an empty order text becomes null. Three blanks are sent as three blanks, unlike the
    // message, which is trimmed.
    QTest::newRow("order of blanks sent as typed")
        << "todos"
        << "Lluvia fuerte"
        << "   "
        << "warning" << 2
        << QByteArray(
               R"({"messenger_id":null,"message":"Lluvia fuerte","order_id":"   ","type":"warning","priority":2})");
    // Trimming removes the line break at the end of the message, so no \n is left in the body. The
    // quotes are escaped, the accent stays plain UTF-8, and the order keeps the blanks around it.
    QTest::newRow("order kept with its blanks, text escaped")
        << "especifico"
        << "\"Atención\"\n"
        << " A-1 "
        << "alert" << 2
        << QByteArray("{\"messenger_id\":\"m-7\",\"message\":\"\\\"Atención\\\"\",\"order_id\":\" A-1 \","
                      "\"type\":\"alert\",\"priority\":2}");
}

void NotificationsFormTest::body()
{
    QFETCH(QString, recipient);
    QFETCH(QString, message);
    QFETCH(QString, orderText);
    QFETCH(QString, type);
    QFETCH(int, priority);
    QFETCH(QByteArray, body);

    NotificationForm form;
    form.chooseRecipient(recipient);
    // An id is set only where one is expected, so the rows for all messengers show the null that
    // comes from an unset id.
    if (form.toOneMessenger())
        form.messengerId = QStringLiteral("m-7");
    form.message = message;
    form.orderText = orderText;
    form.type = type;
    form.priority = priority;
    // Builds the request without sending it, so path, method and body can be compared on their
    // own.
    const AdminFunctionCall call = form.sendCall();
    QCOMPARE(call.path, QStringLiteral("/send_notification"));
    QCOMPARE(call.method, QByteArray("POST"));
    // Compared as bytes, which fixes the order of the keys and the nulls as well as the values.
    QCOMPARE(call.bodyBytes(), body);
}

void NotificationsFormTest::switchingToAllDropsMessenger()
{
    NotificationForm form;
    form.chooseRecipient(NotificationForm::toOne);
    form.messengerId = QStringLiteral("m-7");
    form.chooseRecipient(NotificationForm::toAll);
    QVERIFY(!form.messengerId);
    form.chooseRecipient(NotificationForm::toOne);
    // Going back to one messenger does not bring the old choice back; it has to be made again, and
    // the check below says so.
    QVERIFY(!form.messengerId);
    QCOMPARE(form.check().messenger, QStringLiteral("Selecciona un mensajero"));
}

void NotificationsFormTest::resetKeepsRecipient()
{
    NotificationForm form;
    form.chooseRecipient(NotificationForm::toOne);
    form.messengerId = QStringLiteral("m-7");
    form.message = QStringLiteral("Hola mundo");
    form.orderText = QStringLiteral("A-1");
    // Each field is first given a value other than its starting one, so a field that the reset
    // forgot would show up below.
    form.type = NotificationType::warning;
    form.priority = 3;
    form.resetKeepingRecipient();
    QCOMPARE(form.recipient, NotificationForm::toOne);
    // Only the kind of recipient survives the reset. The chosen messenger is dropped with the
    // rest, so the next notification needs a new choice.
    QVERIFY(!form.messengerId);
    QVERIFY(form.message.isEmpty() && form.orderText.isEmpty());
    QCOMPARE(form.type, NotificationType::info);
    QCOMPARE(form.priority, 1);
}

namespace {

using Kind = AdminFunctionReply::Kind;

// Builds a reply from its parts. An empty body becomes a null document, as for a reply without
// JSON, so this helper cannot produce a reply that holds an empty object.
AdminFunctionReply reply(Kind kind, int status, const QJsonObject &body = {}, const QString &error = {})
{
    return {kind, status, body.isEmpty() ? QJsonDocument() : QJsonDocument(body), error};
}

} // namespace

// Lets the type travel through the QVariant that holds a test column. The macro specialises a
// template, so it has to stand outside the unnamed namespaces and before the type's first use in a
// column.
Q_DECLARE_METATYPE(AdminFunctionReply)

void NotificationsFormTest::sendMessages_data()
{
    QTest::addColumn<AdminFunctionReply>("reply");
    QTest::addColumn<bool>("toAll");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRgb>("colour");
    QTest::addColumn<int>("durationMs");

    // On success the wording depends only on toAll; this row and the next differ in nothing else.
    // Success shows for 2 seconds, the errors below for 3.
    QTest::newRow("sent to all") << reply(Kind::Success, 200) << true
                                 << "✅ Notificación enviada a todos los mensajeros" << palette::green << 2000;
    QTest::newRow("sent to one") << reply(Kind::Success, 200) << false
                                 << "✅ Notificación enviada al mensajero" << palette::green << 2000;
    QTest::newRow("refused with error")
        << reply(Kind::Refused, 404, {{"error", "No hay mensajeros activos para notificar"}}) << true
        << "❌ Error: Exception: No hay mensajeros activos para notificar" << palette::red << 3000;
    // Only the "error" key supplies the reason. The "message" in this body is ignored and the
    // general text is shown.
    QTest::newRow("refused without error") << reply(Kind::Refused, 500, {{"message", "boom"}}) << false
                                           << "❌ Error: Exception: Error desconocido" << palette::red << 3000;
    // The kind of reply decides, not the body: a refused 201 is an error even though it says
    // success is true.
    QTest::newRow("201 is refused too") << reply(Kind::Refused, 201, {{"success", true}}) << true
                                        << "❌ Error: Exception: Error desconocido" << palette::red << 3000;
    QTest::newRow("no session") << reply(Kind::NoSession, 0) << true
                                << "❌ Error: Exception: Sesión no iniciada" << palette::red << 3000;
    // A failed call shows its error text directly, without the "Exception: " that the refused and
    // no-session rows carry.
    QTest::newRow("no connection") << reply(Kind::Failed, 0, {}, "Connection refused") << true
                                   << "❌ Error: Connection refused" << palette::red << 3000;
}

void NotificationsFormTest::sendMessages()
{
    // The fetched variable hides the helper function of the same name for the rest of this test.
    QFETCH(AdminFunctionReply, reply);
    QFETCH(bool, toAll);
    QFETCH(QString, text);
    QFETCH(QRgb, colour);
    QFETCH(int, durationMs);

    const SnackMessage message = notification_messages::afterSend(reply, toAll);
    QCOMPARE(message.text, text);
    QCOMPARE(message.background, QColor::fromRgba(colour));
    QCOMPARE(message.durationMs, durationMs);
}

void NotificationsFormTest::messengersLoad_data()
{
    QTest::addColumn<AdminFunctionReply>("reply");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("message");

    // Six users, of whom two count as messengers. Beto has another role, Caro is disabled, Eva's
    // role is in lower case and so does not match, and "f" has no metadata. "d" stays although it
    // has no name.
    const QJsonArray users{
        QJsonObject{{"id", "a"}, {"user_metadata", QJsonObject{{"name", "Ana"}, {"role", "Mensajero"}}}},
        QJsonObject{{"id", "b"}, {"user_metadata", QJsonObject{{"name", "Beto"}, {"role", "Vendedor"}}}},
        QJsonObject{
            {"id", "c"},
            {"user_metadata", QJsonObject{{"name", "Caro"}, {"role", "Mensajero"}, {"is_disabled", true}}}},
        QJsonObject{{"id", "d"},
                    {"user_metadata", QJsonObject{{"role", "Mensajero"}, {"is_disabled", false}}}},
        QJsonObject{{"id", "e"}, {"user_metadata", QJsonObject{{"name", "Eva"}, {"role", "mensajero"}}}},
        QJsonObject{{"id", "f"}}};
    // "d" is listed as "Sin nombre", so a missing name is filled in and does not drop the
    // messenger.
    QTest::newRow("messengers in reply order")
        << reply(Kind::Success, 200, {{"users", users}}) << QStringList{"Ana", "Sin nombre"} << "";
    // A refused load is silent: no messengers and no message, unlike the missing session and the
    // failed call below.
    QTest::newRow("status other than 200") << reply(Kind::Refused, 403) << QStringList{} << "";
    // A successful reply must still hold "users"; the same list under another key is reported as
    // an error and not shown as an empty list.
    QTest::newRow("no users") << reply(Kind::Success, 200, {{"accounts", users}}) << QStringList{}
                              << "❌ Error al obtener mensajeros: Respuesta inesperada: falta \"users\"";
    QTest::newRow("no session") << reply(Kind::NoSession, 0) << QStringList{}
                                << "❌ Error al obtener mensajeros: Exception: Sesión no iniciada";
    // The status is 200 but the kind is Failed, and the kind decides, so the error text is shown.
    QTest::newRow("not JSON")
        << reply(Kind::Failed, 200, {}, "Invalid JSON reply: illegal value at offset 0") << QStringList{}
        << "❌ Error al obtener mensajeros: Invalid JSON reply: illegal value at offset 0";
}

void NotificationsFormTest::messengersLoad()
{
    QFETCH(AdminFunctionReply, reply);
    QFETCH(QStringList, names);
    QFETCH(QString, message);

    const auto load = notification_messages::afterMessengersLoad(reply);
    QStringList loaded;
    for (const UserAccount &messenger : load.messengers)
        loaded << messenger.messengerEntry().name;
    QCOMPARE(loaded, names);
    // An empty column means that no message is expected at all, not a message with an empty text.
    QCOMPARE(load.message.has_value(), !message.isEmpty());
    if (load.message) {
        // A default-made QColor is invalid, which here means that the message sets no colour of
        // its own.
        QCOMPARE(load.message->text, message);
        // The default colour, the default time.
        QVERIFY(!load.message->background.isValid());
        QCOMPARE(load.message->durationMs, 4000);
    }
}

// A QCoreApplication is enough: QColor is a plain value and needs no window system.
QTEST_GUILESS_MAIN(NotificationsFormTest)
#include "notifications_form_test.moc"
