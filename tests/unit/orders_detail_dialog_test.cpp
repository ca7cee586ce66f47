/*
 * Drives OrderDetailDialogState with no window, through its public methods alone. A dialog is
 * built from an order's JSON, a list of messengers and a set of callbacks that only write down
 * what they were called with. The tests then compare that record, the lists the dialog offers and
 * the number of finished signals with what is expected. History lines take a shorter path: a JSON
 * row goes straight into OrderHistoryEntry and its text is compared, with no dialog involved.
 */
#include "common/order_record.h"
#include "common/user_account.h"
#include "orders/order_detail_dialog.h"
#include "support/local_zone.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

// What the detail dialog offers for each status, how its choices reach the section, and how it
// tells each line of the order's history.
class OrdersDetailDialogTest : public QObject {
    Q_OBJECT

private slots:
    void offersByStatus_data();
    void offersByStatus();
    void messengerChoice();
    void statusChangeRunsActionAndCloses();
    void historyLines_data();
    void historyLines();

private:
    // Holds one string per callback run, in call order, so a single comparison checks which action
    // ran, with what argument and how many times.
    struct Recorded {
        QStringList calls;
    };
    static OrderDetailActions recordingActions(Recorded &recorded);
    // Malformed JSON does not fail here: fromJson gives a null document and object() an empty
    // object, so a typo shows up later as a missing id or name.
    static UserAccount account(const char *json)
    {
        return UserAccount(QJsonDocument::fromJson(json).object());
    }
};

// The callbacks capture the record by reference, so it must outlive every dialog built with them.
// The tests declare it before the dialog, which means it is destroyed after it.
OrderDetailActions OrdersDetailDialogTest::recordingActions(Recorded &recorded)
{
    OrderDetailActions actions;
    actions.changeStatus = [&recorded](const QString &status) { recorded.calls << "status:" + status; };
    actions.assignToAll = [&recorded] { recorded.calls << "all"; };
    actions.assignToMessenger = [&recorded](const QString &id) { recorded.calls << "messenger:" + id; };
    return actions;
}

void OrdersDetailDialogTest::offersByStatus_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("assignmentPanel");
    QTest::addColumn<QStringList>("buttons");     // labels, in order
    QTest::addColumn<QStringList>("newStatuses"); // what each writes

    QTest::newRow("pending") << "pending" << true << QStringList{"En Proceso", "Cancelar"}
                             << QStringList{"processing", "cancelled"};
    QTest::newRow("processing") << "processing" << false << QStringList{"Entregado", "Cancelar"}
                                << QStringList{"delivered", "cancelled"};
    QTest::newRow("delivered") << "delivered" << false << QStringList{} << QStringList{};
    QTest::newRow("cancelled") << "cancelled" << false << QStringList{} << QStringList{};
    // Looks pending on the card, but only the exact value unlocks the pending actions.
    QTest::newRow("Pending, capital P")
        << "Pending" << false << QStringList{"Cancelar"} << QStringList{"cancelled"};
    // Matching is case-sensitive for the closed statuses too: this order still offers cancelling,
    // while "delivered" offers nothing.
    QTest::newRow("DELIVERED is not delivered")
        << "DELIVERED" << false << QStringList{"Cancelar"} << QStringList{"cancelled"};
    QTest::newRow("unknown value") << "on_hold" << false << QStringList{"Cancelar"}
                                   << QStringList{"cancelled"};
}

void OrdersDetailDialogTest::offersByStatus()
{
    QFETCH(QString, status);
    QFETCH(bool, assignmentPanel);
    QFETCH(QStringList, buttons);
    QFETCH(QStringList, newStatuses);

    Recorded recorded;
    // The messenger list is empty in every row, so the expected panel depends on the status alone.
    OrderDetailDialogState dialog(OrderRecord(QJsonObject{{"id", "abcdefgh1"}, {"status", status}}), {},
                                  recordingActions(recorded));
    QCOMPARE(dialog.showsAssignmentPanel(), assignmentPanel);
    // Has no column of its own: the actions must show exactly when the row lists at least one
    // button.
    QCOMPARE(dialog.showsStatusActions(), !buttons.isEmpty());
    QStringList labels, writes;
    for (const OrderStatusAction &action : dialog.statusActions()) {
        labels << action.label;
        writes << action.newStatus;
    }
    QCOMPARE(labels, buttons);
    QCOMPARE(writes, newStatuses);
}

void OrdersDetailDialogTest::messengerChoice()
{
    Recorded recorded;
    // The second account has no name on purpose. It must still take a place in the list, under a
    // fallback name, so that positions in messengerNames() keep matching the accounts.
    const QList<UserAccount> messengers{
        account(R"({"id":"m1","user_metadata":{"name":"Carlos Gómez","role":"Mensajero"}})"),
        account(R"({"id":"m2","user_metadata":{"role":"Mensajero"}})"),
    };
    OrderDetailDialogState dialog(OrderRecord(QJsonObject{{"id", "abcdefgh1"}, {"status", "pending"}}),
                                  messengers, recordingActions(recorded));
    // A spy counts only signals emitted after it is created, so it has to exist before the first
    // action.
    QSignalSpy finished(&dialog, &OrderDetailDialogState::finished);

    QVERIFY(dialog.hasMessengers());
    QCOMPARE(dialog.messengerNames(), (QStringList{"Carlos Gómez", "Sin nombre"}));
    QCOMPARE(dialog.chosenMessengerIndex(), -1);

    // Nobody chosen yet: the button is disabled, and pressing it anyway does nothing.
    dialog.assignToChosenMessenger();
    QVERIFY(recorded.calls.isEmpty());
    QCOMPARE(finished.size(), 0);

    dialog.chooseMessenger(7); // outside the list: nobody
    QCOMPARE(dialog.chosenMessengerId(), QString());
    // Positions count from zero, so 1 is the second account, m2. This also shows that an earlier
    // choice outside the list does not block a valid one.
    dialog.chooseMessenger(1);
    QCOMPARE(dialog.chosenMessengerId(), QStringLiteral("m2"));
    QCOMPARE(dialog.chosenMessengerName(), QStringLiteral("Sin nombre"));
    dialog.assignToChosenMessenger();
    QCOMPARE(recorded.calls, QStringList{"messenger:m2"});
    QCOMPARE(finished.size(), 1);

    // Messenger m2 is still chosen here, yet only "all" is added to the record: offering to
    // everyone ignores the choice. The dialog object also stays usable after finished, which is
    // emitted once more.
    dialog.assignToAll();
    QCOMPARE(recorded.calls, (QStringList{"messenger:m2", "all"}));
    QCOMPARE(finished.size(), 2);

    OrderDetailDialogState empty(OrderRecord(QJsonObject{{"id", "abcdefgh1"}, {"status", "pending"}}), {},
                                 recordingActions(recorded));
    QVERIFY(!empty.hasMessengers());
    // With no messengers the panel still shows, because the order is pending.
    QVERIFY(empty.showsAssignmentPanel());
}

void OrdersDetailDialogTest::statusChangeRunsActionAndCloses()
{
    Recorded recorded;
    OrderDetailDialogState dialog(OrderRecord(QJsonObject{{"id", "abcdefgh1"}, {"status", "processing"}}), {},
                                  recordingActions(recorded));
    QSignalSpy finished(&dialog, &OrderDetailDialogState::finished);
    dialog.changeStatus(QStringLiteral("delivered"));
    QCOMPARE(recorded.calls, QStringList{"status:delivered"});
    QCOMPARE(finished.size(), 1);
}

void OrdersDetailDialogTest::historyLines_data()
{
    // Each row is the inside of a JSON object without its braces, which historyLines() adds. That
    // lets the shared opening fields, ending in a comma, be joined to the fields of each case.
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<QString>("line");
    // The moment on the reader's clock (Bogotá, UTC-5), whatever zone the backend wrote it in.
    const QByteArray at = R"("created_at": "2027-01-03T19:22:41.5+00:00", "actor_id": "a1", )";
    // 19:22:41.5 at UTC is 14:22 in Bogotá, five hours behind; the seconds are dropped from the
    // line.
    QTest::newRow("status") << at + R"("actor_name": "Laura Méndez", "kind": "status",
        "from_status": "pending", "to_status": "processing")"
                            << "03/01/2027 14:22 · Laura Méndez · pending → processing";
    QTest::newRow("created") << at + R"("actor_name": "Laura Méndez", "kind": "status",
        "from_status": null, "to_status": "pending")"
                             << "03/01/2027 14:22 · Laura Méndez · creado (pending)";
    QTest::newRow("assigned") << at + R"("actor_name": "Laura Méndez", "kind": "assignment",
        "messenger_id": "m1", "messenger_name": "Carlos Gómez")"
                              << "03/01/2027 14:22 · Laura Méndez · asignado a Carlos Gómez";
    // The id is what marks an assignment: with an id and a null name the line falls back to
    // "Mensajero", while a null id, as in the next row, reads as a withdrawn assignment.
    QTest::newRow("assigned to a messenger without a name")
        << at + R"("actor_name": "Laura Méndez", "kind": "assignment", "messenger_id": "m1",
        "messenger_name": null)"
        << "03/01/2027 14:22 · Laura Méndez · asignado a Mensajero";
    QTest::newRow("unassigned") << at + R"("actor_name": "Laura Méndez", "kind": "assignment",
        "messenger_id": null)"
                                << "03/01/2027 14:22 · Laura Méndez · asignación retirada";
    QTest::newRow("offered to all") << at + R"("actor_name": "Laura Méndez", "kind": "offer")"
                                    << "03/01/2027 14:22 · Laura Méndez · ofrecido a todos los mensajeros";
    QTest::newRow("offered to one") << at + R"("actor_name": "Laura Méndez", "kind": "offer",
        "messenger_id": "m1", "messenger_name": "Carlos Gómez")"
                                    << "03/01/2027 14:22 · Laura Méndez · ofrecido a Carlos Gómez";
    QTest::newRow("a messenger's delivery")
        << at + R"("actor_name": "Carlos Gómez", "kind": "delivery",
        "from_status": "asignado", "to_status": "en_camino")"
        << "03/01/2027 14:22 · Carlos Gómez · entrega: asignado → en_camino";
    // The shared fields give an actor_id, so a null name means an unnamed account, "Sin nombre".
    // In the next row the id is null as well, and the line says "Sistema".
    QTest::newRow("an account without a name")
        << at +
               R"("actor_name": null, "kind": "status", "from_status": "processing", "to_status": "delivered")"
        << "03/01/2027 14:22 · Sin nombre · processing → delivered";
    QTest::newRow("the market's own programs")
        << QByteArray(R"("created_at": "2027-01-03 19:22:00+00", "actor_id": null, "actor_name": null,
        "kind": "status", "from_status": "pending", "to_status": "cancelled")")
        << "03/01/2027 14:22 · Sistema · pending → cancelled";
    // Without created_at the separator goes too, so the line starts at the name. The name is used
    // even though there is no actor_id.
    QTest::newRow("no moment") << QByteArray(R"("actor_name": "Ana", "kind": "offer")")
                               << "Ana · ofrecido a todos los mensajeros";
}

void OrdersDetailDialogTest::historyLines()
{
    QFETCH(QByteArray, row);
    QFETCH(QString, line);
    // The expected times hold only in this zone, so the object is created before the entry and
    // stays in scope until the comparison is done.
    const LocalZone bogota("America/Bogota");
    const QJsonObject json = QJsonDocument::fromJson("{" + row + "}").object();
    // A mistyped row parses to an empty object; stopping here reports bad test data instead of a
    // confusing text mismatch.
    QVERIFY(!json.isEmpty());
    QCOMPARE(OrderHistoryEntry(json).text(), line);
}

// Runs on a QCoreApplication, so nothing these tests reach may need a GUI application, such as
// fonts or windows.
QTEST_GUILESS_MAIN(OrdersDetailDialogTest)
#include "orders_detail_dialog_test.moc"
