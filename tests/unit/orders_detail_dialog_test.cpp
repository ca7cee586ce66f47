/*
 * Exercises the logic of the order detail dialog through OrderDetailDialogState, with no window.
 * Each test builds a state from an order, a list of messengers and a set of callbacks that write
 * what they were asked into a Recorded. The tests then check what the state offers, or call its
 * methods and look at two effects: the line a callback recorded and the number of finished
 * signals.
 */
#include "common/order_record.h"
#include "common/user_account.h"
#include "orders/order_detail_dialog.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

// What the detail dialog offers for each status, and how its choices reach the section.
class OrdersDetailDialogTest : public QObject {
    Q_OBJECT

private slots:
    void offersByStatus_data();
    void offersByStatus();
    void messengerChoice();
    void statusChangeRunsActionAndCloses();

private:
    // The callbacks keep a reference to this object, so it has to outlive the dialog state that
    // holds them. The tests declare it first, which means it is destroyed last.
    struct Recorded {
        QStringList calls;
    };
    static OrderDetailActions recordingActions(Recorded &recorded);
    // The JSON is not checked: a malformed text would give an account without fields, not a
    // failure here.
    static UserAccount account(const char *json)
    {
        return UserAccount(QJsonDocument::fromJson(json).object());
    }
};

// Each callback appends one tagged line, such as messenger:m2, so a single list shows which action
// ran, with what argument and in what order.
OrderDetailActions OrdersDetailDialogTest::recordingActions(Recorded &recorded)
{
    OrderDetailActions actions;
    actions.changeStatus = [&recorded](const QString &status) { recorded.calls << "status:" + status; };
    actions.assignToAll = [&recorded] { recorded.calls << "all"; };
    actions.assignToMessenger = [&recorded](const QString &id) { recorded.calls << "messenger:" + id; };
    return actions;
}

// The buttons and newStatuses columns run in parallel: the first label belongs to the first status
// written, and so on.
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
    // Delivered and cancelled are final: no buttons at all, so showsStatusActions must be false as
    // well.
    QTest::newRow("delivered") << "delivered" << false << QStringList{} << QStringList{};
    QTest::newRow("cancelled") << "cancelled" << false << QStringList{} << QStringList{};
    // Looks pending on the card, but only the exact value unlocks the pending actions.
    QTest::newRow("Pending, capital P")
        << "Pending" << false << QStringList{"Cancelar"} << QStringList{"cancelled"};
    // The comparison is case-sensitive, so this order does not count as final and can still be
    // cancelled.
    QTest::newRow("DELIVERED is not delivered")
        << "DELIVERED" << false << QStringList{"Cancelar"} << QStringList{"cancelled"};
    // A status that is not recognised offers cancelling and nothing else.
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
    // No messengers are passed, so the pending row also proves that the assignment panel depends
    // on the status and not on the list.
    OrderDetailDialogState dialog(OrderRecord(QJsonObject{{"id", "abcdefgh1"}, {"status", status}}), {},
                                  recordingActions(recorded));
    QCOMPARE(dialog.showsAssignmentPanel(), assignmentPanel);
    QCOMPARE(dialog.showsStatusActions(), !buttons.isEmpty());
    QStringList labels, writes;
    for (const OrderStatusAction &action : dialog.statusActions()) {
        labels << action.label;
        writes << action.newStatus;
    }
    QCOMPARE(labels, buttons);
    QCOMPARE(writes, newStatuses);
}

// Follows one dialog through its choices, and the order of the steps matters: the recorded lines
// and the finished count add up from one step to the next.
void OrdersDetailDialogTest::messengerChoice()
{
    Recorded recorded;
    // The second account has no name, so it is listed as Sin nombre. It keeps its place in the
    // list, so index 1 still leads to m2.
    const QList<UserAccount> messengers{
        account(R"({"id":"m1","user_metadata":{"name":"Carlos Gómez","role":"Mensajero"}})"),
        account(R"({"id":"m2","user_metadata":{"role":"Mensajero"}})"),
    };
    OrderDetailDialogState dialog(OrderRecord(QJsonObject{{"id", "abcdefgh1"}, {"status", "pending"}}),
                                  messengers, recordingActions(recorded));
    // The spy counts only from here on, so it must exist before the first action.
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
    dialog.chooseMessenger(1);
    QCOMPARE(dialog.chosenMessengerId(), QStringLiteral("m2"));
    QCOMPARE(dialog.chosenMessengerName(), QStringLiteral("Sin nombre"));
    dialog.assignToChosenMessenger();
    // The callback gets the messenger's id, not the name shown, and the refused attempt above left
    // no line behind.
    QCOMPARE(recorded.calls, QStringList{"messenger:m2"});
    QCOMPARE(finished.size(), 1);

    // Assigning to all ignores the chosen messenger. The state does not lock itself after
    // finishing, so a second action runs and emits finished again, which makes two.
    dialog.assignToAll();
    QCOMPARE(recorded.calls, (QStringList{"messenger:m2", "all"}));
    QCOMPARE(finished.size(), 2);

    OrderDetailDialogState empty(OrderRecord(QJsonObject{{"id", "abcdefgh1"}, {"status", "pending"}}), {},
                                 recordingActions(recorded));
    QVERIFY(!empty.hasMessengers());
    QVERIFY(empty.showsAssignmentPanel());
}

// The new status reaches the callback unchanged, and one change gives exactly one finished signal.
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

QTEST_GUILESS_MAIN(OrdersDetailDialogTest)
#include "orders_detail_dialog_test.moc"
