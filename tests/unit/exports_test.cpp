/*
 * Checks exports at three levels: the bytes of a small CsvTable, the rows dashboard_export::csv
 * builds from hand-made daily figures, and what export_file::write leaves on disk when its writer
 * succeeds or stops halfway. Tables go through toUtf8 and back through readCsv, and the cell test
 * also compares the raw bytes, so a mistake shared by writer and reader would still show. The file
 * test starts each row in a fresh temporary folder, so no row depends on another.
 */
#include "common/csv_table.h"
#include "common/export_file.h"
#include "dashboard/dashboard_export.h"
#include "dashboard/dashboard_service.h"
#include "support/csv_reader.h"
#include "support/local_zone.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// What the exports write, apart from any backend: cells a spreadsheet reads back as written and
// never as a formula, a period's days, every one of them, from its first day to its last and to
// any day an order falls on beyond them, and files written whole or not at all.
class ExportsTest : public QObject {
    Q_OBJECT

private slots:
    void cellsReadBackAsWritten_data();
    void cellsReadBackAsWritten();
    void periodDaysCoverEveryOrder();
    void filesAreWrittenWholeOrNotAtAll_data();
    void filesAreWrittenWholeOrNotAtAll();
};

void ExportsTest::cellsReadBackAsWritten_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("plain") << "Ana Pérez"
                           << "Ana Pérez" << QByteArray("Ana Pérez");
    QTest::newRow("comma") << "Calle 5, apto 2"
                           << "Calle 5, apto 2" << QByteArray("\"Calle 5, apto 2\"");
    QTest::newRow("quotes") << "el \"Rápido\""
                            << "el \"Rápido\"" << QByteArray("\"el \"\"Rápido\"\"\"");
    // The break inside the quotes is part of the cell, so the reader must not end the row there.
    QTest::newRow("line break") << "Calle 5\r\nApto 2"
                                << "Calle 5\r\nApto 2" << QByteArray("\"Calle 5\r\nApto 2\"");
    // The apostrophe is part of the stored text, so it is still there when the cell is read back;
    // value and cell differ in these rows for that reason.
    QTest::newRow("formula") << "=1+1"
                             << "'=1+1" << QByteArray("'=1+1");
    QTest::newRow("plus") << "+57 300"
                          << "'+57 300" << QByteArray("'+57 300");
    QTest::newRow("minus") << "-2"
                           << "'-2" << QByteArray("'-2");
    QTest::newRow("at") << "@SUM(A1)"
                        << "'@SUM(A1)" << QByteArray("'@SUM(A1)");
    QTest::newRow("tab") << "\tx"
                         << "'\tx" << QByteArray("'\tx");
    QTest::newRow("empty") << ""
                           << "" << QByteArray("");
}

void ExportsTest::cellsReadBackAsWritten()
{
    QFETCH(QString, value);
    QFETCH(QString, cell);
    QFETCH(QByteArray, line);
    CsvTable table({QStringLiteral("Cliente"), QStringLiteral("Total")});
    table.addRow({CsvTable::text(value), CsvTable::amount(1234.5)});
    // The byte order mark is a literal of its own because a hex escape runs on through hex digits:
    // written together, the C of "Cliente" would be taken into \xBF.
    QCOMPARE(table.toUtf8(), "\xEF\xBB\xBF"
                             "Cliente,Total\r\n" +
                                 line + ",1234.50\r\n");
    QCOMPARE(readCsv(table.toUtf8()), (QList<QStringList>{{"Cliente", "Total"}, {cell, "1234.50"}}));
}

void ExportsTest::periodDaysCoverEveryOrder()
{
    // West of UTC an order placed late in the evening falls on the next UTC day, after the
    // period's last local day: that day is listed too, and the days between are zeros.
    const LocalZone bogota("America/Bogota");
    // Local time is resolved here, so the zone object above must already exist. 20:00 on 3 January
    // in Bogotá is 01:00 UTC on the 4th. The factor 1000 turns milliseconds into the microseconds
    // the period uses.
    const qint64 end = QDateTime(QDate(2027, 1, 3), QTime(20, 0), Qt::LocalTime).toMSecsSinceEpoch() * 1000;
    const DashboardPeriod period{7, end - 7 * 86'400'000'000LL, end};
    const QList<DailyFigures> days{{QDate(2026, 12, 29), 2, 30.5, 1, 0, 1, 0},
                                   {QDate(2027, 1, 4), 1, 9.99, 0, 1, 0, 0}};
    const DashboardStats stats(3, 40.49, 1, 1, 1, 0, 40.49 / 3);
    const QList<QStringList> rows = readCsv(dashboard_export::csv(stats, days, period).toUtf8());
    QStringList dates;
    for (const QStringList &row : rows.mid(1))
        dates << row.first();
    // The list starts on the local day of the period's start, 27 December at 20:00, and runs past
    // its local end to the 4th, the date of the last figures: nine days for a period of seven.
    QCOMPARE(dates, (QStringList{"2026-12-27", "2026-12-28", "2026-12-29", "2026-12-30", "2026-12-31",
                                 "2027-01-01", "2027-01-02", "2027-01-03", "2027-01-04", "Total"}));
    // Row 0 is the header, so the 29th, the third day, is row 3. The last column is the day's
    // average, 30.50 / 2 = 15.25.
    QCOMPARE(rows.at(3), (QStringList{"2026-12-29", "2", "30.50", "1", "0", "1", "0", "15.25"}));
    // A day without orders gets an average of 0.00, with no division by zero.
    QCOMPARE(rows.at(4), (QStringList{"2026-12-30", "0", "0.00", "0", "0", "0", "0", "0.00"}));
    QCOMPARE(rows.at(9), (QStringList{"2027-01-04", "1", "9.99", "0", "1", "0", "0", "9.99"}));
    // 40.49 / 3 is 13.4967, shown as 13.50; averaging the daily averages would give another
    // figure.
    QCOMPARE(rows.last(), (QStringList{"Total", "3", "40.49", "1", "1", "1", "0", "13.50"}));
}

void ExportsTest::filesAreWrittenWholeOrNotAtAll_data()
{
    QTest::addColumn<QString>("name"); // below a folder that holds "informe.csv" ("old")
    QTest::addColumn<bool>("writerSucceeds");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QByteArray>("left"); // what "informe.csv" holds afterwards
    QTest::newRow("a new file") << "nuevo.csv" << true << "" << QByteArray("old");
    QTest::newRow("over a file") << "informe.csv" << true << "" << QByteArray("new");
    QTest::newRow("a writer that fails keeps the file")
        << "informe.csv" << false << "No se pudo guardar informe.csv: no se pudo escribir"
        << QByteArray("old");
    // The expected error is only a beginning, so the reason after the colon may vary between
    // systems.
    QTest::newRow("a folder that is not there")
        << "falta/informe.csv" << true << "No se pudo guardar informe.csv: " << QByteArray("old");
    QTest::newRow("no choice") << "" << true << "No se eligió dónde guardar el archivo" << QByteArray("old");
}

void ExportsTest::filesAreWrittenWholeOrNotAtAll()
{
    QFETCH(QString, name);
    QFETCH(bool, writerSucceeds);
    QFETCH(QString, error);
    QFETCH(QByteArray, left);
    QTemporaryDir dir;
    // Declared after the folder so that it is destroyed, and thus closed, before the folder is
    // removed.
    QFile old(dir.filePath("informe.csv"));
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
    // Closing flushes "old" to disk before the export runs and lets the same object be opened
    // again below.
    old.close();

    // An empty name must stay an empty path; filePath would turn it into the path of the folder.
    const QString path = name.isEmpty() ? QString() : dir.filePath(name);
    const Result<void> written = export_file::write(path, [&](QIODevice &device) {
        // Half a file, then the writer gives up.
        return device.write("ne") == 2 && writerSucceeds && device.write("w") == 1;
    });
    QCOMPARE(written.ok(), error.isEmpty());
    if (!error.isEmpty())
        QVERIFY2(written.error().startsWith(error), qPrintable(written.error()));
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), left);
    if (written.ok()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("new"));
    }
    // No temporary file stays behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(),
             name == QLatin1String("nuevo.csv") && written.ok() ? 2 : 1);
}

QTEST_GUILESS_MAIN(ExportsTest)
#include "exports_test.moc"
