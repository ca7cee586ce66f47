// Orders, deliveries and accounts read from backend rows: fall-backs, rows of unexpected shape,
// the status sets, the "assigned" rule, the messenger rule and the role table; and the records'
// properties as QML reads them.

#include "common/delivery_record.h"
#include "common/material_icons.h"
#include "common/order_record.h"
#include "common/order_status.h"
#include "common/palette.h"
#include "common/user_account.h"
#include "common/user_role.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTest>

// Feeds small JSON literals to OrderRecord, DeliveryRecord and UserAccount and compares what their
// accessors return with the expected texts, colours, icons and lists. A slot whose name ends in
// _data fills a table, and Qt Test then runs the slot of the same name once per row, fetching the
// columns by name. The literals pass through the helpers in the anonymous namespace, so the tests
// share no state beyond constants. The final test hands records to a QML engine as context
// properties and reads the results back from the object it creates; the function declared here
// registers the QML types for it and has to run first.
void qml_register_types_Velora();

namespace {

// Parses a fixture that must be a JSON object. Valid JSON of another kind, such as an array, comes
// back as an empty object, because QJsonDocument::object() does not report the mismatch.
QJsonObject object(const char *json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json), &error);
    // Malformed text would otherwise yield an empty object, which the fall-back rows could mistake
    // for a row with missing fields. qFatal ends the whole run, so a typing mistake in a fixture
    // cannot pass unnoticed.
    if (error.error != QJsonParseError::NoError)
        qFatal("bad fixture %s: %s", json, qPrintable(error.errorString()));
    return document.object();
}

// Takes a JSON array, unlike object(), because DeliveryRecord builds its list from a whole array
// of rows.
QList<DeliveryRecord> deliveries(const char *rowsJson)
{
    return DeliveryRecord::listFrom(QJsonDocument::fromJson(QByteArray(rowsJson)).array());
}

// Keeps order and duplicates, so comparing the result with a string list checks the sequence of
// accounts as well as which ones are there.
QStringList idsOf(const QList<UserAccount> &accounts)
{
    QStringList ids;
    for (const auto &account : accounts)
        ids.append(account.id());
    return ids;
}

} // namespace

// Slots without a _data partner, such as orderRequestValues(), run once. Renaming a slot means
// renaming its _data partner too, as Qt Test pairs them by name alone.
class RecordsTest : public QObject {
    Q_OBJECT

private slots:
    void orderFields_data();
    void orderFields();
    void orderRequestValues();
    void orderItems_data();
    void orderItems();
    void orderStatusLooks_data();
    void orderStatusLooks();
    void assignedRule_data();
    void assignedRule();

    void deliveryFields_data();
    void deliveryFields();

    void accountFields_data();
    void accountFields();
    void messengersFromReply_data();
    void messengersFromReply();
    void accountListFromReply();
    void roleTable_data();
    void roleTable();

    void recordsReadFromQml();
};

void RecordsTest::orderFields_data()
{
    // The values streamed into newRow() must follow the order and types of these columns. A bare
    // string literal is stored as QString, which is why the JSON needs an explicit QByteArray
    // around it.
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<QString>("shortNumber");
    QTest::addColumn<QString>("cardName");
    QTest::addColumn<QString>("detailName");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("itemCount");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("status");

    // The first source wins where two are given: user_phone over remitter and delivery_address
    // over address. The number is the first eight characters of the id in capitals. The total is
    // read from the row and not summed, since 3 x 2.5 would give 7.50 and not 12.00. The offset is
    // applied to the date: 16:30 at +02:00 is shown as 14:30, the UTC time.
    QTest::newRow("complete") << QByteArray(
                                     R"({"id": "a1b2c3d4-e5f6-7890", "status": "pending", "user_name": "Ana",
            "user_phone": "+53 555", "remitter": "+53 999", "delivery_address": "Calle 1", "address": "Calle 2",
            "items": [{"name": "Pan", "price": 2.5, "quantity": 3}], "total": 12,
            "created_at": "2024-03-05T16:30:00+02:00"})")
                              << "Pedido #A1B2C3D4"
                              << "Ana"
                              << "Ana"
                              << "+53 555"
                              << "Calle 1" << 1 << "$ 12.00"
                              << "05/03/2024 14:30"
                              << "PENDING";
    // Without user_phone and delivery_address, remitter and address step in. A missing name reads
    // differently in the two places, "Cliente" on the card and "N/A" in the detail. A time without
    // an offset is shown as written, so 16:30 stays 16:30.
    QTest::newRow("second sources") << QByteArray(
                                           R"({"id": "ffffffff", "status": "Pending", "remitter": "+53 999",
            "address": "Calle 2", "items": [], "total": 7.5, "created_at": "2024-03-05T16:30:00"})")
                                    << "Pedido #FFFFFFFF"
                                    << "Cliente"
                                    << "N/A"
                                    << "+53 999"
                                    << "Calle 2" << 0 << "$ 7.50"
                                    << "05/03/2024 16:30"
                                    << "PENDING";
    // A JSON null counts as missing and must not stop the fall-back to the second source. The
    // ten-character id is cut to eight, and an absent total or date becomes "-".
    QTest::newRow("null first sources") << QByteArray(R"({"id": "0badc0de00", "status": "processing",
            "user_name": null, "user_phone": null, "remitter": "+53 1", "delivery_address": null, "address": "B"})")
                                        << "Pedido #0BADC0DE"
                                        << "Cliente"
                                        << "N/A"
                                        << "+53 1"
                                        << "B" << 0 << "-"
                                        << "-"
                                        << "PROCESSING";
    // Conversion is lenient for texts and strict for amounts: the number 42 becomes the name "42"
    // and the status 3 becomes "3", but the string "12.50" is not taken as a total. An id shorter
    // than eight characters is used whole, without padding, and a date that cannot be parsed gives
    // "-".
    QTest::newRow("odd shapes") << QByteArray(R"({"id": "abc", "status": 3, "user_name": 42, "total": "12.50",
            "items": "none", "created_at": "ayer"})")
                                << "Pedido #ABC"
                                << "42"
                                << "42"
                                << "N/A"
                                << "N/A" << 0 << "-"
                                << "-"
                                << "3";
    // A numeric id is written out in plain digits before it is cut, so 1234567890 gives 12345678
    // and not an exponent form. An object in place of the items array counts as no items, and a
    // number is not accepted as a date.
    QTest::newRow("numeric id") << QByteArray(
                                       R"({"id": 1234567890, "items": {"name": "Pan"}, "created_at": 5})")
                                << "Pedido #12345678"
                                << "Cliente"
                                << "N/A"
                                << "N/A"
                                << "N/A" << 0 << "-"
                                << "-"
                                << "";
    // With no id just the prefix remains, and a missing status stays an empty text instead of
    // getting a placeholder.
    QTest::newRow("empty row") << QByteArray("{}") << "Pedido #"
                               << "Cliente"
                               << "N/A"
                               << "N/A"
                               << "N/A" << 0 << "-"
                               << "-"
                               << "";
}

void RecordsTest::orderFields()
{
    QFETCH(QByteArray, row);
    const OrderRecord order(object(row.constData()));
    // QTEST compares with the column of the given name, so a column renamed in the _data slot has
    // to be renamed here as well.
    QTEST(order.shortNumber(), "shortNumber");
    QTEST(order.cardCustomerName(), "cardName");
    QTEST(order.detailCustomerName(), "detailName");
    QTEST(order.phone(), "phone");
    QTEST(order.address(), "address");
    QTEST(order.itemCount(), "itemCount");
    QTEST(order.totalText(), "total");
    QTEST(order.createdAtText(), "date");
    QTEST(order.statusText(), "status");
}

// Covers the accessors that return QJsonValue. They follow the same choice of source as the
// display texts but keep the JSON type and leave out placeholders such as "Cliente" or "N/A".
void RecordsTest::orderRequestValues()
{
    const OrderRecord complete(object(R"({"id": 77, "user_name": "Ana", "user_phone": "+53 555",
        "remitter": "+53 999", "delivery_address": "Calle 1", "address": "Calle 2"})"));
    // QJsonValue tells the number 77 from the string "77", so this fails if the id is turned into
    // text on the way; id() is the accessor that does convert it.
    QCOMPARE(complete.idValue(), QJsonValue(77));
    QCOMPARE(complete.id(), QStringLiteral("77"));
    QCOMPARE(complete.customerNameValue(), QJsonValue("Ana"));
    QCOMPARE(complete.phoneValue(), QJsonValue("+53 555"));
    QCOMPARE(complete.addressValue(), QJsonValue("Calle 1"));

    const OrderRecord remitterOnly(object(R"({"id": "x", "remitter": "+53 999", "address": "Calle 2"})"));
    QCOMPARE(remitterOnly.phoneValue(), QJsonValue("+53 999"));
    QCOMPARE(remitterOnly.addressValue(), QJsonValue("Calle 2"));

    // A field that is null and a field that is absent must both give JSON null. Reading an absent
    // key straight from a QJsonObject gives Undefined, which does not compare equal to Null.
    const OrderRecord bare(object(R"({"id": "x", "user_name": null})"));
    QCOMPARE(bare.customerNameValue(), QJsonValue(QJsonValue::Null));
    QCOMPARE(bare.phoneValue(), QJsonValue(QJsonValue::Null));
    QCOMPARE(bare.addressValue(), QJsonValue(QJsonValue::Null));
}

void RecordsTest::orderItems_data()
{
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<QStringList>("lines"); // "{quantity}x {name} {line amount}"

    // Each amount is price times quantity with two decimals: 2.5 x 3 gives 7.50 and 2 x 2 gives
    // 4.00. The lines keep the order of the array.
    QTest::newRow("two items in order")
        << QByteArray(R"({"items": [{"name": "Pan", "price": 2.5, "quantity": 3},
                                    {"name": "Leche", "price": 2, "quantity": 2}]})")
        << QStringList{"3x Pan $ 7.50", "2x Leche $ 4.00"};
    // Each missing field has its own placeholder, "-" for the name and "?" for the quantity. An
    // amount needs both price and quantity: 1.25 x 2 gives 2.50, while either one alone gives "-".
    QTest::newRow("missing fields")
        << QByteArray(R"({"items": [{"price": 1.25, "quantity": 2}, {"name": "Sal", "quantity": 1},
                                    {"name": "Ron", "price": 3}]})")
        << QStringList{"2x - $ 2.50", "1x Sal -", "?x Ron -"};
    // Numbers written as strings are not converted, so "2.5" and "3" count as missing. Elements
    // that are not objects still take up a line made of placeholders, which keeps the count at
    // three.
    QTest::newRow("fields of another type")
        << QByteArray(R"({"items": [{"name": "Pan", "price": "2.5", "quantity": "3"}, "Pan", 7]})")
        << QStringList{"?x Pan -", "?x - -", "?x - -"};
    QTest::newRow("items not a list") << QByteArray(R"({"items": {"name": "Pan"}})") << QStringList{};
    QTest::newRow("no items") << QByteArray("{}") << QStringList{};
}

void RecordsTest::orderItems()
{
    QFETCH(QByteArray, row);
    QFETCH(QStringList, lines);
    const OrderRecord order(object(row.constData()));
    QStringList shown;
    // Joins the three texts of an item into one string, so a single list comparison covers the
    // fields, their order and the number of items.
    for (const OrderItem &item : order.items())
        shown.append(item.quantityText() + "x " + item.name() + ' ' + item.lineAmountText());
    QCOMPARE(shown, lines);
    // itemCount() has to agree with the length of items() for every row, including those with odd
    // elements or no list at all.
    QCOMPARE(order.itemCount(), lines.size());
}

void RecordsTest::orderStatusLooks_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("text");
    // The palette constants are QRgb values while the accessors return QColor, so the expected
    // colour is stored in the first form and converted when compared.
    QTest::addColumn<QRgb>("colour");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("filterLabel");

    QTest::newRow("pending") << "pending"
                             << "PENDING" << palette::orange << MaterialIcons::schedule() << "Pendientes";
    QTest::newRow("processing") << "processing"
                                << "PROCESSING" << palette::blue << MaterialIcons::localShipping()
                                << "En Proceso";
    QTest::newRow("delivered") << "delivered"
                               << "DELIVERED" << palette::green << MaterialIcons::checkCircle()
                               << "Entregados";
    QTest::newRow("cancelled") << "cancelled"
                               << "CANCELLED" << palette::red << MaterialIcons::cancel() << "Cancelados";
    // Looks ignore capitals; the filter does not.
    QTest::newRow("Pending") << "Pending"
                             << "PENDING" << palette::orange << MaterialIcons::schedule() << "";
    // A status in capitals gets the same colour and icon as "cancelled" but no filter label,
    // because the label is looked up by the exact spelling.
    QTest::newRow("CANCELLED") << "CANCELLED"
                               << "CANCELLED" << palette::red << MaterialIcons::cancel() << "";
    // An unknown status is still shown, in capitals, with the grey colour and the help icon. Its
    // empty label means that no filter goes with it.
    QTest::newRow("other") << "shipped"
                           << "SHIPPED" << palette::grey << MaterialIcons::helpOutline() << "";
    QTest::newRow("empty") << ""
                           << "" << palette::grey << MaterialIcons::helpOutline() << "";
}

void RecordsTest::orderStatusLooks()
{
    QFETCH(QString, status);
    QFETCH(QRgb, colour);
    QTEST(OrderStatus::displayText(status), "text");
    // fromRgba() takes the alpha from the value too, so the comparison covers opacity as well as
    // the colour.
    QCOMPARE(OrderStatus::color(status), QColor::fromRgba(colour));
    QTEST(OrderStatus::icon(status), "icon");
    QTEST(OrderStatus::filterLabel(status), "filterLabel");

    // Sends the same status through a record, to show that OrderRecord agrees with OrderStatus.
    // status() must return the spelling of the row, so "Pending" stays "Pending" although its text
    // is "PENDING".
    QJsonObject row{{"status", status}};
    const OrderRecord order(row);
    QCOMPARE(order.status(), status);
    QTEST(order.statusText(), "text");
    QCOMPARE(order.statusColor(), QColor::fromRgba(colour));
}

void RecordsTest::assignedRule_data()
{
    QTest::addColumn<QByteArray>("order");
    QTest::addColumn<QByteArray>("deliveries");
    QTest::addColumn<bool>("assigned");

    // A delivery with the order's id is enough, whatever its status: "entregado" counts as
    // assigned too. The match is the second element, so the search has to go past the first.
    QTest::newRow("same id") << QByteArray(R"({"id": "o-2"})")
                             << QByteArray(R"([{"id": "o-1"}, {"id": "o-2", "status": "entregado"}])")
                             << true;
    // Ids are compared with their capitals, so "O-2" is not the order "o-2".
    QTest::newRow("other ids") << QByteArray(R"({"id": "o-2"})")
                               << QByteArray(R"([{"id": "o-1"}, {"id": "O-2"}])") << false;
    QTest::newRow("no deliveries") << QByteArray(R"({"id": "o-2"})") << QByteArray("[]") << false;
    QTest::newRow("numeric ids") << QByteArray(R"({"id": 12})") << QByteArray(R"([{"id": 12}])") << true;
    // The JSON values are compared with their types, so the number 12 and the text "12" are
    // different ids although both would be displayed alike.
    QTest::newRow("number and text differ")
        << QByteArray(R"({"id": 12})") << QByteArray(R"([{"id": "12"}])") << false;
    // Two missing ids must not count as equal. Otherwise an order without an id would be assigned
    // as soon as some delivery lacked one, or had null there.
    QTest::newRow("neither has an id")
        << QByteArray("{}") << QByteArray(R"([{"status": "asignado"}, {"id": null}])") << false;
}

void RecordsTest::assignedRule()
{
    QFETCH(QByteArray, order);
    QFETCH(QByteArray, deliveries);
    // QFETCH has declared a local variable named deliveries, which hides the helper function; the
    // leading :: reaches the function.
    QTEST(OrderRecord(object(order.constData())).isAssigned(::deliveries(deliveries.constData())),
          "assigned");
}

void RecordsTest::deliveryFields_data()
{
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("statusText");
    QTest::addColumn<QRgb>("colour");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("address");

    // status() keeps the value of the row, and statusText() is derived from it in capitals.
    QTest::newRow("assigned") << QByteArray(R"({"id": "o-1", "status": "asignado", "customer_name": "Ana",
            "customer_phone": "+53 555", "delivery_address": "Calle 1"})")
                              << "asignado"
                              << "ASIGNADO" << palette::blue << MaterialIcons::assignment() << "Ana"
                              << "+53 555"
                              << "Calle 1";
    // The underscore becomes a space in the text, so "en_camino" reads "EN CAMINO". The
    // placeholders differ from those of an order: "Desconocido" for the name and "-" for phone and
    // address.
    QTest::newRow("on the way") << QByteArray(R"({"status": "en_camino"})") << "en_camino"
                                << "EN CAMINO" << palette::orange << MaterialIcons::localShipping()
                                << "Desconocido"
                                << "-"
                                << "-";
    QTest::newRow("delivered") << QByteArray(R"({"status": "entregado", "customer_name": null})")
                               << "entregado"
                               << "ENTREGADO" << palette::green << MaterialIcons::checkCircle()
                               << "Desconocido"
                               << "-"
                               << "-";
    // The text is derived from any value, but colour and icon need the exact spelling, so
    // "En_Camino" reads normally and still looks unknown. Order statuses differ here, as their
    // looks ignore capitals.
    QTest::newRow("capitals are another value")
        << QByteArray(R"({"status": "En_Camino"})") << "En_Camino"
        << "EN CAMINO" << palette::grey << MaterialIcons::helpOutline() << "Desconocido"
        << "-"
        << "-";
    // The placeholder is already in status() and not just in the display text, whereas an order
    // without a status keeps an empty one.
    QTest::newRow("missing status") << QByteArray("{}") << "desconocido"
                                    << "DESCONOCIDO" << palette::grey << MaterialIcons::helpOutline()
                                    << "Desconocido"
                                    << "-"
                                    << "-";
    QTest::newRow("null status") << QByteArray(R"({"status": null})") << "desconocido"
                                 << "DESCONOCIDO" << palette::grey << MaterialIcons::helpOutline()
                                 << "Desconocido"
                                 << "-"
                                 << "-";
}

void RecordsTest::deliveryFields()
{
    QFETCH(QByteArray, row);
    QFETCH(QRgb, colour);
    const DeliveryRecord delivery(object(row.constData()));
    QTEST(delivery.status(), "status");
    QTEST(delivery.statusText(), "statusText");
    QCOMPARE(delivery.statusColor(), QColor::fromRgba(colour));
    QTEST(delivery.statusIcon(), "icon");
    QTEST(delivery.customerName(), "name");
    QTEST(delivery.customerPhone(), "phone");
    QTEST(delivery.deliveryAddress(), "address");
}

void RecordsTest::accountFields_data()
{
    QTest::addColumn<QByteArray>("account");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("role");
    QTest::addColumn<bool>("disabled");
    QTest::addColumn<bool>("admin");
    QTest::addColumn<bool>("messenger");

    // Email and phone are read from the account itself; name, role and the is_disabled flag come
    // from the nested user_metadata object.
    QTest::newRow("active messenger") << QByteArray(R"({"id": "u1", "email": "a@v.cu", "phone": "+53 5",
            "user_metadata": {"name": "Ana", "role": "Mensajero", "is_disabled": false}})")
                                      << "a@v.cu"
                                      << "+53 5"
                                      << "Ana"
                                      << "Mensajero" << false << false << true;
    // A missing is_disabled flag means the account is active, so this one still counts as a
    // messenger.
    QTest::newRow("messenger without flag")
        << QByteArray(R"({"id": "u2", "user_metadata": {"name": "Luis", "role": "Mensajero"}})") << "N/A"
        << "N/A"
        << "Luis"
        << "Mensajero" << false << false << true;
    // isMessenger() needs both the role and an account that is not disabled. The role text stays
    // "Mensajero", so testing role() alone would not give the same answer.
    QTest::newRow("switched-off messenger")
        << QByteArray(R"({"id": "u3", "user_metadata": {"role": "Mensajero", "is_disabled": true}})") << "N/A"
        << "N/A"
        << "Sin nombre"
        << "Mensajero" << true << false << false;
    // The role is compared with its capitals: "mensajero" is returned unchanged by role() but does
    // not make the account a messenger.
    QTest::newRow("role in lower case")
        << QByteArray(R"({"id": "u4", "user_metadata": {"name": "Eva", "role": "mensajero"}})") << "N/A"
        << "N/A"
        << "Eva"
        << "mensajero" << false << false << false;
    QTest::newRow("no metadata") << QByteArray(R"({"id": "u5", "email": null})") << "N/A"
                                 << "N/A"
                                 << "Sin nombre"
                                 << "sin rol" << false << false << false;
    // A user_metadata of another type is treated like a missing one. The string "Mensajero" must
    // not be taken for the role.
    QTest::newRow("metadata not an object")
        << QByteArray(R"({"id": "u6", "user_metadata": "Mensajero"})") << "N/A"
        << "N/A"
        << "Sin nombre"
        << "sin rol" << false << false << false;
    QTest::newRow("admin") << QByteArray(R"({"id": "u7", "user_metadata": {"role": "admin"}})") << "N/A"
                           << "N/A"
                           << "Sin nombre"
                           << "admin" << false << true << false;
    // Only a JSON true disables the account here; the string "yes" is read as not disabled and
    // raises no error. messengersFromReply() is stricter about this flag for messengers.
    QTest::newRow("flag of another type")
        << QByteArray(R"({"id": "u8", "user_metadata": {"role": "Vendedor", "is_disabled": "yes"}})") << "N/A"
        << "N/A"
        << "Sin nombre"
        << "Vendedor" << false << false << false;
}

void RecordsTest::accountFields()
{
    QFETCH(QByteArray, account);
    const UserAccount user(object(account.constData()));
    QTEST(user.email(), "email");
    QTEST(user.phone(), "phone");
    QTEST(user.name(), "name");
    QTEST(user.role(), "role");
    QTEST(user.isDisabled(), "disabled");
    QTEST(user.isAdmin(), "admin");
    QTEST(user.isMessenger(), "messenger");
    // The entry holds the name as name() gives it, so an account without one is entered as "Sin
    // nombre". The outer parentheses keep the comma inside the braces from splitting the macro's
    // arguments.
    QCOMPARE(user.messengerEntry(), (MessengerEntry{user.name(), user.id()}));
}

void RecordsTest::messengersFromReply_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("ids");

    // Of the six accounts, "b" and "a" remain: "x" has another role, "d" is disabled, "m" is
    // spelled in capitals and "n" has no metadata. Expecting "b" before "a" shows that the result
    // is not sorted.
    QTest::newRow("kept in reply order") << QByteArray(R"({"users": [
            {"id": "b", "user_metadata": {"role": "Mensajero"}},
            {"id": "x", "user_metadata": {"role": "Vendedor"}},
            {"id": "d", "user_metadata": {"role": "Mensajero", "is_disabled": true}},
            {"id": "a", "user_metadata": {"role": "Mensajero", "is_disabled": false}},
            {"id": "m", "user_metadata": {"role": "MENSAJERO"}},
            {"id": "n"}]})") << true << QStringList{"b", "a"};
    // An empty array is a valid reply with no messengers, unlike a reply without the users key,
    // which is an error.
    QTest::newRow("no accounts") << QByteArray(R"({"users": []})") << true << QStringList{};
    // The flag is checked just for messengers, so the number 1 on a "Vendedor" does not spoil the
    // reply.
    QTest::newRow("odd flag of another role")
        << QByteArray(R"({"users": [{"id": "v", "user_metadata": {"role": "Vendedor", "is_disabled": 1}}]})")
        << true << QStringList{};
    QTest::newRow("no users") << QByteArray(R"({"error": null})") << false << QStringList{};
    QTest::newRow("users not a list") << QByteArray(R"({"users": {"id": "a"}})") << false << QStringList{};
    // One element that is not an object fails the whole reply; it is not skipped.
    QTest::newRow("account not an object") << QByteArray(R"({"users": ["a"]})") << false << QStringList{};
    // For a messenger an unreadable flag leaves open whether the account is active, so the reply
    // is refused instead of guessing.
    QTest::newRow("messenger flag neither true nor false")
        << QByteArray(
               R"({"users": [{"id": "a", "user_metadata": {"role": "Mensajero", "is_disabled": "no"}}]})")
        << false << QStringList{};
}

void RecordsTest::messengersFromReply()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, ok);
    const auto messengers = UserAccount::messengersFromReply(object(reply.constData()));
    // A mismatch ends the test here, so value() below is read only from a result that reports
    // success.
    QCOMPARE(messengers.ok(), ok);
    if (ok)
        QTEST(idsOf(messengers.value()), "ids");
    else
        QVERIFY(!messengers.error().isEmpty());
}

// Covers the list of all accounts, which applies no filter by role or flag: an admin, an account
// without metadata and one with a flag that is not a boolean are all kept, in reply order.
void RecordsTest::accountListFromReply()
{
    const auto all =
        UserAccount::listFromReply(object(R"({"users": [{"id": "c", "user_metadata": {"role": "admin"}},
        {"id": "a"}, {"id": "b", "user_metadata": {"is_disabled": "yes"}}]})"));
    QVERIFY(all.ok());
    QCOMPARE(idsOf(all.value()), (QStringList{"c", "a", "b"}));

    // A reply without a users key is an empty list here, while messengersFromReply() reports the
    // same shape as an error. Callers cannot swap the two functions without a change in behaviour.
    const auto none = UserAccount::listFromReply(object(R"({"message": "ok"})"));
    QVERIFY(none.ok());
    QVERIFY(none.value().isEmpty());

    // A users value that is present but is not an array is still an error, so the leniency above
    // covers just the missing key.
    QVERIFY(!UserAccount::listFromReply(object(R"({"users": "a,b"})")).ok());
}

void RecordsTest::roleTable_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QRgb>("colour");

    QTest::newRow("Mensajero") << "Mensajero"
                               << "Encargado de entregar pedidos a los clientes"
                               << MaterialIcons::localShipping() << palette::blue700;
    QTest::newRow("Vendedor") << "Vendedor"
                              << "Encargado de gestionar y vender productos" << MaterialIcons::store()
                              << palette::orange700;
    QTest::newRow("Despachador") << "Despachador"
                                 << "Encargado de coordinar entregas y despachos"
                                 << MaterialIcons::assignment() << palette::purple700;
    QTest::newRow("capitals differ") << "mensajero"
                                     << "Rol no especificado" << MaterialIcons::person() << palette::grey700;
    // "sin rol" is the text UserAccount::role() gives when there is no role, so it has to land on
    // the same defaults as an unknown role.
    QTest::newRow("sin rol") << "sin rol"
                             << "Rol no especificado" << MaterialIcons::person() << palette::grey700;
}

void RecordsTest::roleTable()
{
    QFETCH(QString, role);
    QFETCH(QRgb, colour);
    QTEST(UserRole::description(role), "description");
    QTEST(UserRole::icon(role), "icon");
    QCOMPARE(UserRole::color(role), QColor::fromRgba(colour));
    // The order of the offered roles matters, because the default is the first one: putting
    // another role in front would also change defaultRole(). Neither check depends on the row, so
    // both simply repeat for each one.
    QCOMPARE(UserRole::offered(), (QStringList{"Mensajero", "Vendedor", "Despachador"}));
    QCOMPARE(UserRole::defaultRole(), UserRole::offered().first());
}

void RecordsTest::recordsReadFromQml()
{
    // Called by hand so that the types behind "import Velora" are registered before setData()
    // compiles the document below.
    qml_register_types_Velora();
    QQmlEngine engine;
    // The context properties are set before create(), since the bindings look up "order" and
    // "account" by name when the object is built.
    engine.rootContext()->setContextProperty(
        "order", QVariant::fromValue(OrderRecord(object(R"({"id": "a1b2c3d4e5", "status": "delivered",
            "items": [{"name": "Pan", "price": 2.5, "quantity": 3}], "total": 7.5})"))));
    engine.rootContext()->setContextProperty(
        "account",
        QVariant::fromValue(UserAccount(object(R"({"id": "u1", "user_metadata": {"name": "Ana"}})"))));
    QQmlComponent component(&engine);
    // Each property depends on a different path: a record's property, a colour, an element of a
    // list of items, and the Icons and Colors names of the module. The typed properties make QML
    // convert the values before the test reads them.
    component.setData(R"(
        import QtQuick
        import Velora
        QtObject {
            property string number: order.shortNumber
            property color colour: order.statusColor
            property string line: order.items[0].quantityText + "x " + order.items[0].lineAmountText
            property string name: account.name
            property string icon: Icons.localShipping
            property color brand: Colors.brand
        })",
                      QUrl());
    // create() gives the object to the caller, so the unique_ptr deletes it. Being declared after
    // the engine, it is destroyed first. The pointer is null if the document fails to compile, and
    // the next check then prints the reason.
    std::unique_ptr<QObject> view(component.create());
    QVERIFY2(view, qPrintable(component.errorString()));
    QCOMPARE(view->property("number").toString(), QStringLiteral("Pedido #A1B2C3D4"));
    QCOMPARE(view->property("colour").value<QColor>(), Palette::green());
    // The name is left out of this line, so quantity 3 and price 2.5 give "3x $ 7.50".
    QCOMPARE(view->property("line").toString(), QStringLiteral("3x $ 7.50"));
    QCOMPARE(view->property("name").toString(), QStringLiteral("Ana"));
    QCOMPARE(view->property("icon").toString(), MaterialIcons::localShipping());
    QCOMPARE(view->property("brand").value<QColor>(), Palette::brand());
}

// Supplies main() with an application object. The moc file has to be included after it because a
// class with Q_OBJECT is defined in this .cpp and not in a header.
QTEST_MAIN(RecordsTest)
#include "records_test.moc"
