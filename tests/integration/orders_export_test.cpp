#include "integration/orders_fixture.h"
#include "support/csv_reader.h"
#include "support/local_zone.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// "Pedidos" taken away as CSV against velora-server: every order that matches the filter or the
// search (not only the 50 the list shows), newest first, with what the card and the dialog show;
// an export of more than a page shows its progress and can be cancelled, leaving no file.
class OrdersExportTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void exportsEveryMatchingOrder();
    void exportsTheSearch();
    void showsProgressAndCancels();

private:
    static QString at(int minute)
    {
        return QStringLiteral("2024-05-02T10:%1:00+00:00").arg(minute, 2, 10, QChar('0'));
    }
    QList<QStringList> exported(OrdersDashboardScreenState &screen, const QString &name)
    {
        const QString path = m_dir.filePath(name);
        screen.exportOrders(QUrl::fromLocalFile(path));
        if (!QTest::qWaitFor([&] { return !screen.ordersExport()->running(); }, 15000))
            return {};
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? readCsv(file.readAll()) : QList<QStringList>{};
    }
    static QStringList column(const QList<QStringList> &rows, int index)
    {
        QStringList out;
        for (const QStringList &row : rows.mid(1))
            out << row.value(index);
        return out;
    }

    // Bogotá, UTC-5: the dates read back on the console's own clock, with its offset.
    LocalZone m_zone{"America/Bogota"};
    std::unique_ptr<OrdersFixture> fixture;
    QTemporaryDir m_dir;
};

void OrdersExportTest::init()
{
    fixture = std::make_unique<OrdersFixture>();
    QVERIFY(fixture->start());
    // 60 pending orders, more than the list shows, and a few of other states.
    QList<QJsonObject> orders;
    for (int i = 0; i < 60; ++i)
        orders << OrdersFixture::order(QStringLiteral("p%1-0000-order").arg(i, 2, 10, QChar('0')), "pending",
                                       at(i));
    orders << OrdersFixture::order("d001-0000-order", "delivered", at(1),
                                   {{"user_name", "=HYPERLINK(\"x\")"}});
    orders << OrdersFixture::order(
        "c001-0000-order", "cancelled", at(2),
        {{"user_name", "Ana, la de \"Cafe\""},
         {"user_phone", QJsonValue()},
         {"remitter", "+57 300 111"},
         {"delivery_address", QJsonValue()},
         {"address", "Calle 5\nApto 2"},
         {"items", QJsonArray{QJsonObject{{"name", "Arepa"}, {"price", 2}, {"quantity", 2}},
                              QJsonObject{{"name", "Jugo"}, {"price", 3.5}, {"quantity", 1}}}},
         {"total", 7.5}});
    QVERIFY(fixture->insert("orders_velora", orders));
    QVERIFY(fixture->insert("delivery_orders",
                            {QJsonObject{{"id", "p59-0000-order"}, {"status", "asignado"}},
                             QJsonObject{{"id", "c001-0000-order"}, {"status", "entregado"}}}));
}

void OrdersExportTest::cleanup()
{
    fixture.reset();
}

void OrdersExportTest::exportsEveryMatchingOrder()
{
    auto screen = fixture->openScreen();
    QCOMPARE(screen->orders()->count(), OrdersDashboardScreenState::orderLimit);

    const QList<QStringList> all = exported(*screen, "todos.csv");
    QCOMPARE(all.size(), 1 + 62);
    QCOMPARE(all.first(), (QStringList{"Pedido", "ID", "Cliente", "Teléfono", "Dirección", "Fecha", "Estado",
                                       "Asignada", "Productos", "Artículos", "Total"}));
    // Newest first, as the list.
    QCOMPARE(all.at(1).at(1), QStringLiteral("p59-0000-order"));
    QCOMPARE(all.at(1).at(7), QStringLiteral("Sí"));
    QCOMPARE(all.at(2).at(7), QStringLiteral("No"));
    QCOMPARE(all.at(1),
             (QStringList{"#P59-0000", "p59-0000-order", "Cliente p59-", "300 000 0000", "Calle 1 # 2-3",
                          "2024-05-02T05:59:00.000-05:00", "pending", "Sí", "1", "3x Pan (7.50)", "7.50"}));
    // What the card and dialog fall back to, every awkward character kept, and a name that a
    // spreadsheet would take for a formula kept as text.
    const auto rowOf = [&](const QString &id) {
        for (const QStringList &row : all) {
            if (row.value(1) == id)
                return row;
        }
        return QStringList{};
    };
    QCOMPARE(rowOf("c001-0000-order"),
             (QStringList{"#C001-000", "c001-0000-order", "Ana, la de \"Cafe\"", "'+57 300 111",
                          "Calle 5\nApto 2", "2024-05-02T05:02:00.000-05:00", "cancelled", "Sí", "2",
                          "2x Arepa (4.00); 1x Jugo (3.50)", "7.50"}));
    QCOMPARE(rowOf("d001-0000-order").at(2), QStringLiteral("'=HYPERLINK(\"x\")"));
    QCOMPARE(fixture->snacks->texts().last(), QStringLiteral("✅ 62 pedidos exportados a todos.csv"));

    screen->chooseFilter(1); // "Pendientes"
    QTRY_VERIFY(!screen->loading());
    const QList<QStringList> pending = exported(*screen, "pendientes.csv");
    QCOMPARE(pending.size(), 1 + 60);
    QCOMPARE(column(pending, 6), QStringList(60, "pending"));
}

void OrdersExportTest::exportsTheSearch()
{
    auto screen = fixture->openScreen();
    screen->setSearchDelay(0);
    screen->setSearchText("Ana");
    QTRY_COMPARE(screen->orders()->count(), 1);
    const QList<QStringList> found = exported(*screen, "busqueda.csv");
    QCOMPARE(column(found, 1), QStringList{"c001-0000-order"});
}

void OrdersExportTest::showsProgressAndCancels()
{
    auto screen = fixture->openScreen();
    OrdersExport *job = screen->ordersExport();
    job->setPageSize(10);

    // More than a page: the progress shows, and reaches the end.
    QList<qreal> seen;
    connect(job, &OrdersExport::changed, this, [&] {
        if (job->showsProgress())
            seen << job->progress();
    });
    const QList<QStringList> all = exported(*screen, "paginas.csv");
    QCOMPARE(all.size(), 1 + 62);
    QVERIFY(seen.size() >= 7);
    QCOMPARE(seen.last(), 1.0);
    QVERIFY(std::is_sorted(seen.cbegin(), seen.cend()));
    QVERIFY(!job->showsProgress());

    // Cancelled as its first page comes in: nothing is written, and it says so.
    const QString path = m_dir.filePath("cancelada.csv");
    QString progressWhenCancelled;
    QMetaObject::Connection cancelling = connect(job, &OrdersExport::changed, this, [&] {
        if (job->running() && job->progress() > 0) {
            progressWhenCancelled = job->progressText();
            QObject::disconnect(cancelling);
            job->cancel();
        }
    });
    screen->exportOrders(QUrl::fromLocalFile(path));
    QTRY_VERIFY(!job->running());
    QCOMPARE(progressWhenCancelled, QStringLiteral("10 de 62 pedidos"));
    QTRY_COMPARE(fixture->snacks->texts().last(), QStringLiteral("Exportación cancelada"));

    // The next export starts afresh while the cancelled one's reads may still come in; a page
    // of orders or fewer shows no progress.
    job->setPageSize(1000);
    seen.clear();
    QCOMPARE(exported(*screen, "una.csv").size(), 1 + 62);
    QVERIFY(seen.isEmpty());
    QVERIFY(!QFile::exists(path));
}

QTEST_MAIN(OrdersExportTest)
#include "orders_export_test.moc"
