/*
 * Checks the JSON text that assigning an order sends. Each row gives an order as JSON, a messenger
 * id and the expected body; the test parses the order into an OrderRecord, has
 * AssignOrderRequest::forOrder build the request and compares its dumped text. Since text is
 * compared and not parsed objects, 0 in place of 0.0 or two swapped keys is enough to fail a row.
 */
#include "common/order_record.h"
#include "orders/assign_order_request.h"

#include <QJsonDocument>
#include <QTest>

// The assignment body is read by the backend by key: every key, in order, nulls written, the
// route placeholders always zero. These cases compare the exact bytes sent.
class OrdersAssignRequestTest : public QObject {
    Q_OBJECT

private slots:
    void body_data();
    void body();
};

// The order column is parsed, so line breaks inside it do no harm. The expected column is compared
// as it stands: its two raw literals are joined into one string and must not gain a blank between
// them.
void OrdersAssignRequestTest::body_data()
{
    QTest::addColumn<QByteArray>("order");
    QTest::addColumn<QString>("messengerId"); // empty: to all messengers
    QTest::addColumn<QByteArray>("expected");

    // Both candidates are present for two fields: user_phone wins over remitter 999, and
    // delivery_address wins over address. The status is not part of the body.
    QTest::newRow("one messenger, every field")
        << QByteArray(R"({"id":"a1b2c3d4-0000","user_name":"Ana","user_phone":"300 1","remitter":"999",
                         "delivery_address":"Calle 1","address":"Otra 2","status":"pending"})")
        << "m-7"
        << QByteArray(
               R"({"id":"a1b2c3d4-0000","messenger_id":"m-7","customer_name":"Ana","customer_phone":"300 1",)"
               R"("delivery_address":"Calle 1","latitude":0.0,"longitude":0.0,"estimated_distance":0,"estimated_time":0})");
    QTest::newRow("to all: messenger_id null, never left out")
        << QByteArray(R"({"id":"x","user_name":"Ana","user_phone":"1","delivery_address":"C"})") << QString()
        << QByteArray(
               R"({"id":"x","messenger_id":null,"customer_name":"Ana","customer_phone":"1",)"
               R"("delivery_address":"C","latitude":0.0,"longitude":0.0,"estimated_distance":0,"estimated_time":0})");
    // Without user_phone the remitter becomes customer_phone, and without delivery_address the
    // address is used. The name has no such substitute, so it is null.
    QTest::newRow("remitter and address stand in")
        << QByteArray(R"({"id":"x","remitter":"+57 311","address":"Cra 7"})") << "m"
        << QByteArray(
               R"({"id":"x","messenger_id":"m","customer_name":null,"customer_phone":"+57 311",)"
               R"("delivery_address":"Cra 7","latitude":0.0,"longitude":0.0,"estimated_distance":0,"estimated_time":0})");
    // A key that holds null and a key that is absent, as delivery_address is here, give the same
    // null.
    QTest::newRow("nothing known: nulls")
        << QByteArray(R"({"id":"x","user_name":null,"user_phone":null})") << "m"
        << QByteArray(
               R"({"id":"x","messenger_id":"m","customer_name":null,"customer_phone":null,)"
               R"("delivery_address":null,"latitude":0.0,"longitude":0.0,"estimated_distance":0,"estimated_time":0})");
    // The id keeps its JSON type: 42 goes out as a number, not as "42" or 42.0.
    QTest::newRow("numeric id stays whole; the order's own coordinates are not sent")
        << QByteArray(R"({"id":42,"latitude":4.61,"longitude":-74.08,"estimated_time":15})") << "m"
        << QByteArray(
               R"({"id":42,"messenger_id":"m","customer_name":null,"customer_phone":null,)"
               R"("delivery_address":null,"latitude":0.0,"longitude":0.0,"estimated_distance":0,"estimated_time":0})");
    // In a raw literal \" and \n are JSON escapes, not C++ ones. Parsing turns \n into a real line
    // break, and writing must escape it again, while Ñ stays as plain UTF-8.
    QTest::newRow("text is escaped as JSON")
        << QByteArray(R"({"id":"x","user_name":"Ana \"la\" Ñ","delivery_address":"Calle 5 # 3-2\n"})") << "m"
        << QByteArray(
               R"({"id":"x","messenger_id":"m","customer_name":"Ana \"la\" Ñ","customer_phone":null,)"
               R"("delivery_address":"Calle 5 # 3-2\n","latitude":0.0,"longitude":0.0,"estimated_distance":0,"estimated_time":0})");
}

void OrdersAssignRequestTest::body()
{
    QFETCH(QByteArray, order);
    QFETCH(QString, messengerId);
    QFETCH(QByteArray, expected);

    QJsonParseError error;
    const QJsonObject row = QJsonDocument::fromJson(order, &error).object();
    // Malformed JSON would give an empty object and a confusing difference further down, so a
    // mistake in the row itself is reported here.
    QCOMPARE(error.error, QJsonParseError::NoError);
    // An empty id in the table stands for no messenger and must become nullopt; passed on as an
    // empty string it would be a messenger id like another.
    const auto request = AssignOrderRequest::forOrder(
        OrderRecord(row), messengerId.isEmpty() ? std::nullopt : std::optional<QString>(messengerId));
    // Compact, as the function call writes it.
    QCOMPARE(QByteArray::fromStdString(request.toJson().dump()), expected);
}

QTEST_GUILESS_MAIN(OrdersAssignRequestTest)
#include "orders_assign_request_test.moc"
