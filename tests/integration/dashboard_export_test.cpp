#include "common/formats.h"
#include "common/iso_date_time.h"
#include "dashboard/dashboard_screen.h"
#include "dashboard/dashboard_service.h"
#include "storage/timestamp_text.h"
#include "support/console_fixture.h"
#include "support/csv_reader.h"
#include "support/local_zone.h"

#include <QDate>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

// The dashboard's figures of a known period taken away, against velora-server: the CSV read
// back holds every day of the period, its days with orders are the trend's points, and its
// summary row is the four figures the cards show; the PDF report is one page whose text holds
// the four figures, the period and both charts' titles (read back with pdftotext).
class DashboardExportTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void csvEqualsTheFiguresShown();
    void pdfIsOnePageWithTheFigures();

private:
    // The value a card shows, by its title.
    QString card(const QString &title) const
    {
        for (const QVariant &card : m_state->statCards()) {
            const QVariantMap map = card.toMap();
            if (map.value("title") == title)
                return map.value("value").toString();
        }
        return {};
    }
    static QString run(const QString &program, const QStringList &arguments)
    {
        QProcess process;
        process.start(program, arguments);
        if (!process.waitForFinished(30000) || process.exitCode() != 0)
            return QStringLiteral("%1 failed: %2")
                .arg(program, QString::fromUtf8(process.readAllStandardError()));
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    // The days of the period are counted on a clock that agrees with the orders' UTC days.
    LocalZone m_zone{"UTC"};
    ConsoleFixture m_fixture;
    std::unique_ptr<DashboardScreenState> m_state;
    QTemporaryDir m_dir;
};

void DashboardExportTest::initTestCase()
{
    QVERIFY(m_fixture.start());
    // Noon UTC of today, yesterday and three days ago: a week with gaps, and an order whose
    // status counts in no state of the four.
    const qint64 now = IsoDateTime::nowMicros();
    const qint64 day = 86'400'000'000LL;
    const auto at = [&](int daysAgo, int hoursAgo = 1) {
        return vserver::TimestampText::storageText(now - daysAgo * day - hoursAgo * 3'600'000'000LL) +
               "+00:00";
    };
    QList<QJsonObject> orders;
    const struct {
        int daysAgo;
        const char *status;
        double total;
    } placed[] = {{0, "pending", 1200.5},  {0, "delivered", 34}, {1, "cancelled", 15.25},
                  {3, "processing", 9.99}, {3, "Pending", 100},  {3, "pending", 0.01},
                  {20, "delivered", 500}};
    for (const auto &order : placed) {
        orders << QJsonObject{{"user_name", "Cliente"},
                              {"status", order.status},
                              {"total", order.total},
                              {"created_at", at(order.daysAgo)}};
    }
    QVERIFY(m_fixture.insert("orders_velora", orders));

    m_state = std::make_unique<DashboardScreenState>();
    m_state->setContext(m_fixture.context());
    m_state->choosePeriod(0); // the last 7 days
    QTRY_VERIFY_WITH_TIMEOUT(!m_state->loading(), 15000);
    QVERIFY(m_state->canExport());
    QCOMPARE(card("Total Pedidos"), QStringLiteral("6"));
    QVERIFY(m_dir.isValid());
}

void DashboardExportTest::csvEqualsTheFiguresShown()
{
    const QUrl file = QUrl::fromLocalFile(m_dir.filePath("ventas.csv"));
    m_state->exportCsv(file);
    QVERIFY(m_fixture.snacks->waitFor(1));
    QCOMPARE(m_fixture.snacks->texts().last(), QStringLiteral("✅ Archivo guardado: ventas.csv"));

    QFile saved(file.toLocalFile());
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    const QList<QStringList> rows = readCsv(bytes);
    QCOMPARE(rows.first(), (QStringList{"Fecha", "Pedidos", "Ingresos", "Pendientes", "En Proceso",
                                        "Entregados", "Cancelados", "Valor Promedio"}));
    const QStringList total = rows.last();
    QCOMPARE(total.first(), QStringLiteral("Total"));

    // The summary row is what the cards show.
    const auto shownAmount = [](QString text) { return text.remove("$ ").remove(','); };
    QCOMPARE(total.at(1), card("Total Pedidos"));
    QCOMPARE(total.at(2), shownAmount(card("Ingresos Totales")));
    QCOMPARE(total.at(3), card("Pedidos Pendientes"));
    QCOMPARE(total.at(7), shownAmount(card("Valor Promedio")));
    QCOMPARE(total.mid(1), (QStringList{"6", "1359.75", "2", "1", "1", "1", "226.63"}));

    // One row per day of the period, in order, every day of the week; those with orders are the
    // trend's points, and together they make the summary.
    const QList<QStringList> days = rows.mid(1, rows.size() - 2);
    const auto &service = *m_fixture.context()->shared<DashboardService>();
    QDate expected = QDateTime::fromMSecsSinceEpoch(service.period().startMicros / 1000).date();
    qsizetype point = 0;
    qint64 orders = 0, counts[4] = {};
    double revenue = 0;
    for (const QStringList &day : days) {
        QCOMPARE(day.size(), 8);
        QCOMPARE(QDate::fromString(day.first(), Qt::ISODate), expected);
        expected = expected.addDays(1);
        orders += day.at(1).toLongLong();
        revenue += day.at(2).toDouble();
        for (int i = 0; i < 4; ++i)
            counts[i] += day.at(3 + i).toLongLong();
        if (day.at(1) == QLatin1String("0")) {
            QCOMPARE(day.mid(2), (QStringList{"0.00", "0", "0", "0", "0", "0.00"}));
            continue;
        }
        const OrderTrend &trend = service.trends().at(point++);
        QCOMPARE(day.first(), trend.date().date().toString(Qt::ISODate));
        QCOMPARE(day.at(1).toLongLong(), trend.orderCount());
        QCOMPARE(day.at(2), formats::fixed(trend.revenue(), 2));
    }
    QCOMPARE(point, service.trends().size());
    QCOMPARE(days.size(), 8); // the period's first day to today
    QCOMPARE(QString::number(orders), total.at(1));
    QCOMPARE(formats::fixed(revenue, 2), total.at(2));
    for (int i = 0; i < 4; ++i)
        QCOMPARE(QString::number(counts[i]), total.at(3 + i));
}

void DashboardExportTest::pdfIsOnePageWithTheFigures()
{
    const QString path = m_dir.filePath("informe.pdf");
    m_state->exportPdf(QUrl::fromLocalFile(path));
    QTRY_COMPARE(m_fixture.snacks->texts().last(), QStringLiteral("✅ Archivo guardado: informe.pdf"));

    QVERIFY(run("pdfinfo", {path}).contains(QRegularExpression("Pages:\\s+1\\n")));
    const QString text = run("pdftotext", {"-layout", path, "-"});
    for (const char *title : {"Total Pedidos", "Ingresos Totales", "Pedidos Pendientes", "Valor Promedio"}) {
        QVERIFY2(text.contains(QString::fromUtf8(title)), qPrintable(text));
        QVERIFY2(text.contains(card(QString::fromUtf8(title))), qPrintable(card(title) + " not in\n" + text));
    }
    for (const char *part : {"Informe de ventas", "Últimos 7 días", "Generado el", "Estado de Pedidos",
                             "Tendencia de Ventas", "Pendientes", "Entregados"})
        QVERIFY2(text.contains(QString::fromUtf8(part)),
                 qPrintable(QString::fromUtf8(part) + " not in\n" + text));

    // For a person to look at: the page as an image beside the PDF.
    if (const QByteArray keep = qgetenv("VELORA_EXPORT_PNG_DIR"); !keep.isEmpty())
        run("pdftoppm", {"-png", "-r", "96", "-singlefile", path, QString::fromLocal8Bit(keep) + "/informe"});
}

QTEST_MAIN(DashboardExportTest)
#include "dashboard_export_test.moc"
