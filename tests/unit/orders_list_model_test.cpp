/*
 * Checks which row signals OrdersListModel sends when its list is replaced, and how the assigned
 * mark follows the deliveries. The reload test loads one list, attaches signal spies, loads a
 * second and compares both the final content and the number of rows reported. Two helpers
 * translate between short texts and order records, so that a whole list fits on one line of the
 * table. In both tests an item model tester watches that the signals agree with the model's state.
 */
#include "orders/orders_list_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

// A reload replaces the whole list, but the view should only hear about what changed: a card
// that stays as it was keeps its delegate. Orders are written "id" or "id:status".
class OrdersListModelTest : public QObject {
    Q_OBJECT

private slots:
    void reload_data();
    void reload();
    void assignedMarkFollowsDeliveries();

private:
    static QList<OrderRecord> orders(const QStringList &entries);
    static QStringList shorthands(const OrdersListModel &model);
};

// An entry without a colon gets no status key at all: a gives only an id, while a:x gives id a and
// status x. Anything after a second colon is ignored.
QList<OrderRecord> OrdersListModelTest::orders(const QStringList &entries)
{
    QList<OrderRecord> list;
    for (const QString &entry : entries) {
        const QStringList parts = entry.split(':');
        QJsonObject row{{"id", parts.at(0)}};
        if (parts.size() > 1)
            row.insert("status", parts.at(1));
        list.append(OrderRecord(row));
    }
    return list;
}

// The reverse of orders(). It reads through data() and OrderRole, as a view would, and an order
// without a status comes back as its bare id, so the result can be compared with the table's own
// entries.
QStringList OrdersListModelTest::shorthands(const OrdersListModel &model)
{
    QStringList list;
    for (int row = 0; row < model.rowCount(); ++row) {
        const OrderRecord order =
            model.data(model.index(row), OrdersListModel::OrderRole).value<OrderRecord>();
        list.append(order.status().isEmpty() ? order.id() : order.id() + ':' + order.status());
    }
    return list;
}

void OrdersListModelTest::reload_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<int>("inserted");
    QTest::addColumn<int>("removed");
    QTest::addColumn<int>("changed"); // rows whose content was reported changed

    QTest::newRow("same list: silence")
        << QStringList{"a", "b", "c"} << QStringList{"a", "b", "c"} << 0 << 0 << 0;
    QTest::newRow("new order on top") << QStringList{"b", "c"} << QStringList{"a", "b", "c"} << 1 << 0 << 0;
    // The order d leaves and a arrives, while b and c change position without being reported.
    QTest::newRow("newest 50 shift: one in, last out")
        << QStringList{"b", "c", "d"} << QStringList{"a", "b", "c"} << 1 << 1 << 0;
    QTest::newRow("status changed in place")
        << QStringList{"a:pending", "b:pending"} << QStringList{"a:pending", "b:processing"} << 0 << 0 << 1;
    QTest::newRow("order deleted in the middle")
        << QStringList{"a", "b", "c"} << QStringList{"a", "c"} << 0 << 1 << 0;
    // With no id in common, two rows go and three come. Even then the model must not fall back on
    // a reset.
    QTest::newRow("another filter: all new")
        << QStringList{"a", "b"} << QStringList{"x", "y", "z"} << 3 << 2 << 0;
    // Moves are not counted here; the final order shows that they took place, and the zeros that
    // they were not done by removing and inserting.
    QTest::newRow("reordered: moves, no rebuild")
        << QStringList{"a", "b", "c"} << QStringList{"c", "a", "b"} << 0 << 0 << 0;
    // The new rows arrive in three runs, a, then c and d, then f. The count is of rows, so it is 4
    // however the signals are split.
    QTest::newRow("filter widened: runs around the kept rows")
        << QStringList{"b", "e"} << QStringList{"a", "b", "c", "d", "e", "f"} << 4 << 0 << 0;
    // Only a and c are new. The kept rows b and e change places, which needs a move besides the
    // inserts.
    QTest::newRow("filter widened with a move")
        << QStringList{"b", "e"} << QStringList{"e", "a", "b", "c"} << 2 << 0 << 0;
    QTest::newRow("to empty") << QStringList{"a", "b"} << QStringList{} << 0 << 2 << 0;
    QTest::newRow("from empty") << QStringList{} << QStringList{"a", "b"} << 2 << 0 << 0;
    // Two orders share the id a and differ in status. The second must be paired with the second; a
    // pairing with the first would show up as a changed row.
    QTest::newRow("repeated id kept paired")
        << QStringList{"a", "a:x", "b"} << QStringList{"a", "b", "a:x"} << 0 << 0 << 0;
}

void OrdersListModelTest::reload()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(int, inserted);
    QFETCH(int, removed);
    QFETCH(int, changed);

    OrdersListModel model;
    // Has to be attached before the first load to see its signals too. In this mode an
    // inconsistency, such as a wrong row count after an insert, fails the running test.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setOrders(orders(before));
    QCOMPARE(shorthands(model), before);

    // The spies start after the first load, so the rows of the before list are not counted.
    QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removes(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    model.setOrders(orders(after));

    QCOMPARE(shorthands(model), after);
    // These signals carry parent, first and last, with last included: first 2 and last 3 make 3 -
    // 2 + 1 = 2 rows.
    auto rows = [](const QSignalSpy &spy) {
        int total = 0;
        for (const QList<QVariant> &signal : spy)
            total += signal.at(2).toInt() - signal.at(1).toInt() + 1;
        return total;
    };
    QCOMPARE(rows(inserts), inserted);
    QCOMPARE(rows(removes), removed);
    // This counts signals and not rows, unlike the two checks above; the table expects one changed
    // row at most.
    QCOMPARE(changes.size(), changed);
    // A reset would leave all the other counts at zero, so the rows that expect silence need this
    // check to notice it.
    QCOMPARE(resets.size(), 0);
    QCOMPARE(model.count(), after.size());
}

void OrdersListModelTest::assignedMarkFollowsDeliveries()
{
    OrdersListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setOrders(orders({"a", "b", "c"}));
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);

    // The delivery is tied to the order by id, and a finished one, with status entregado, marks it
    // as well.
    model.setDeliveries({DeliveryRecord(QJsonObject{{"id", "b"}, {"status", "entregado"}})});
    QVERIFY(!model.isAssigned(0));
    QVERIFY(model.isAssigned(1));
    // The arguments of dataChanged are the first index, the last index and the roles. One signal
    // for row 1 that names only AssignedRole means a and c are left alone and a view need not read
    // the order itself again.
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes.at(0).at(0).toModelIndex().row(), 1);
    QCOMPARE(changes.at(0).at(2).value<QList<int>>(), QList<int>{OrdersListModel::AssignedRole});

    // Orders arriving after the deliveries are marked at once.
    model.setOrders(orders({"b", "d"}));
    // The order b has moved from row 1 to row 0 and kept its mark, so the mark belongs to the id,
    // and loading orders does not discard the known deliveries.
    QVERIFY(model.isAssigned(0));
    QVERIFY(!model.isAssigned(1));
    QCOMPARE(model.data(model.index(0), OrdersListModel::AssignedRole).toBool(), true);
}

QTEST_GUILESS_MAIN(OrdersListModelTest)
#include "orders_list_model_test.moc"
