/*
 * Opens the order detail dialog against a running server and compares the text of its history
 * lines as the order changes. A test writes its orders into the table, opens the orders section,
 * opens the detail by row index and then polls the dialog until the expected lines appear. Changes
 * come from a second, signed-in REST client, so the dialog has to learn of them from the server.
 * The fixture is rebuilt around every test.
 */
#include "integration/orders_fixture.h"
#include "server/rest_test_client.h"
#include "storage/table_store.h"
#include "support/test_accounts.h"

#include <QTest>

// The order detail dialog's history against velora-server: the lines of the order, newest
// first, and a new line as soon as another client changes the order while the dialog is open;
// an order older than the history says so.
class OrdersHistoryTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void followsChangesMadeByAnotherClient();
    void anOrderOlderThanTheHistorySaysSo();

private:
    // Flattens the history model into one "who · what" string per row, in model order, so that a
    // whole history compares as one list and a mismatch prints readable text.
    static QStringList lines(OrderDetailDialogState &dialog)
    {
        QStringList out;
        OrderHistoryModel *model = dialog.history()->lines();
        for (int row = 0; row < model->count(); ++row)
            out << model->data(model->index(row), OrderHistoryModel::WhoRole).toString() +
                       QStringLiteral(" · ") +
                       model->data(model->index(row), OrderHistoryModel::WhatRole).toString();
        return out;
    }

    std::unique_ptr<OrdersFixture> fixture;
};

void OrdersHistoryTest::init()
{
    // Qt Test runs this before every test function. The row count of 1 and the index 0 used below
    // rely on a table without another test's orders.
    fixture = std::make_unique<OrdersFixture>();
    QVERIFY(fixture->start());
}

void OrdersHistoryTest::cleanup()
{
    fixture.reset();
}

void OrdersHistoryTest::followsChangesMadeByAnotherClient()
{
    QVERIFY(fixture->insert("orders_velora",
                            {OrdersFixture::order("ord-hist-1", "pending", "2024-05-02T10:00:00Z")}));
    auto screen = fixture->openScreen();
    QCOMPARE(screen->orders()->count(), 1);
    screen->showOrderDetail(0);
    OrderDetailDialogState *dialog = screen->orderDetail();
    QVERIFY(dialog);
    QTRY_COMPARE(lines(*dialog), QStringList{"Sistema · creado (pending)"});
    QCOMPARE(dialog->history()->note(), QString());
    // The live feed has to be joined before the other client writes; a change made earlier could
    // pass unheard, and the wait for the new line would time out.
    QVERIFY(ConsoleFixture::waitForFeeds({dialog->history()->liveTable()}));

    // A dispatcher at another console moves the order on, and assigns it to a messenger.
    vserver::ServerContext &ctx = fixture->server().server().context();
    const testaccounts::SignedIn dispatcher = testaccounts::signIn(ctx, testaccounts::Kind::Dispatcher);
    const QJsonObject named{{"name", "Laura Méndez"}, {"role", "Despachador"}};
    // The history shows this name as the author, in the first half of the lines expected below.
    vserver::AccountStore(*ctx.db).updateMetadata(dispatcher.userId, named, named);
    RestTestClient other(fixture->server().server());
    const RestTestClient::Headers as{{"Authorization", "Bearer " + dispatcher.token.toLatin1()}};
    QCOMPARE(other.send("PATCH", "/rest/v1/orders_velora?id=eq.ord-hist-1", R"({"status":"processing"})", as)
                 .status,
             204);
    QTRY_COMPARE(lines(*dialog),
                 (QStringList{"Laura Méndez · pending → processing", "Sistema · creado (pending)"}));

    // Another order's change adds nothing to this one's history.
    QVERIFY(fixture->insert("orders_velora",
                            {OrdersFixture::order("ord-hist-2", "pending", "2024-05-03T10:00:00Z")}));
    // Goes in before the last change to ord-hist-1 on purpose. If it leaked into this dialog, the
    // count of three would be reached by the wrong line, and the check of the first line would
    // find it.
    QCOMPARE(other.send("PATCH", "/rest/v1/orders_velora?id=eq.ord-hist-2", R"({"status":"cancelled"})", as)
                 .status,
             204);
    QCOMPARE(other.send("PATCH", "/rest/v1/orders_velora?id=eq.ord-hist-1", R"({"status":"delivered"})", as)
                 .status,
             204);
    QTRY_COMPARE(lines(*dialog).size(), 3);
    QCOMPARE(lines(*dialog).first(), QStringLiteral("Laura Méndez · processing → delivered"));
}

void OrdersHistoryTest::anOrderOlderThanTheHistorySaysSo()
{
    vserver::TableStore past(fixture->server().server().context());
    // With recording off, the row is stored without a history entry, just like an order written
    // before changes were recorded.
    past.setRecordsHistory(false);
    QVERIFY(
        past.insert("orders_velora", {OrdersFixture::order("ord-old-1", "delivered", "2023-01-02T10:00:00Z")})
            .ok());
    auto screen = fixture->openScreen();
    screen->showOrderDetail(0);
    OrderDetailDialogState *dialog = screen->orderDetail();
    // Compared at once, before the event loop turns again, to catch the note of a read still under
    // way.
    QCOMPARE(dialog->history()->note(), QStringLiteral("Cargando historial…"));
    QTRY_COMPARE(dialog->history()->note(),
                 QStringLiteral("Sin historial: el pedido es anterior al registro de cambios"));
    QCOMPARE(dialog->history()->lines()->count(), 0);
}

QTEST_MAIN(OrdersHistoryTest)
#include "orders_history_test.moc"
