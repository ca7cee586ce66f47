// The messenger status section with a month of a busy fleet's reports: 20,000 rows of
// messenger_status_history served by velora-server (its own process, SQLite, 1000-row cap).
//
//   load    the section's read, from the call to the cards' model holding every report (pages four
//           at a time once the total is known, each decoded as written and kept as a card's record),
//           against curl fetching the same pages with the same headers and concurrency; rounds
//           alternate, medians are reported
//   scroll  the section in the home shell, 1280 × 900, all 20,000 cards, scrolled at a steady
//           1,500 px/s, against a plain ListView of 20,000 rows of the same height in the same run
//
// The server is filled by a child run of this program (--fill), so that the filling leaves nothing
// behind in the measured process.
// Run under Xvfb: xvfb-run -a -s "-screen 0 1600x1200x24" messenger_status_bench [rounds, default 5]
//                 [reports, default 20000] [scroll seconds, default 10]

#include "app/supabase_service.h"
#include "backend/postgrest_query.h"
#include "bench_arguments.h"
#include "demo_market_console.h"
#include "list_scroll.h"
#include "messengers/messenger_status_screen.h"
#include "unpaced_frames.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QQuickView>
#include <QRandomGenerator>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(VeloraPlugin)

namespace {

const QString kEmail = QStringLiteral("status@velora.test");
const QString kPassword = QStringLiteral("status bench password");
const QString kTable = QStringLiteral("messenger_status_history");
constexpr int kMessengerStatus = 5;

// A report as the messengers' app writes one: 60 messengers, one every two minutes or so over a
// month.
QJsonObject report(QRandomGenerator &rnd, int i)
{
    const char *const states[] = {"disponible", "ocupado", "en_descanso", "fuera_de_linea"};
    return QJsonObject{
        {"messenger_id", QStringLiteral("mensajero-%1").arg(i % 60)},
        {"status", QString::fromLatin1(states[rnd.bounded(4)])},
        {"last_seen", QDateTime(QDate(2024, 5, 1), QTime(0, 0), Qt::UTC)
                          .addSecs(qint64(i) * 130 + rnd.bounded(60))
                          .toString(Qt::ISODate)},
        {"completed_today", int(rnd.bounded(20))},
        {"total_deliveries", int(rnd.bounded(2000))},
        {"rating", double(rnd.bounded(30, 51)) / 10},
        {"total_distance", double(rnd.bounded(100000)) / 10},
        {"latitude", 4.6 + double(rnd.bounded(1000)) / 10000},
        {"longitude", -74.1 + double(rnd.bounded(1000)) / 10000},
    };
}

// A list as long as the section's, with rows of the cards' height and spacing, without their
// content.
QByteArray baselineQml(int rows, double rowHeight, double spacing)
{
    return QStringLiteral(R"(
import QtQuick
ListView {
    model: %1
    clip: true
    spacing: %3
    delegate: Rectangle {
        required property int index
        width: ListView.view.width - 20
        x: 10
        height: %2
        border.color: "#e0e0e0"
        Column {
            x: 12; y: 12; spacing: 4
            Text { text: "OCUPADO " + index; font.pixelSize: 14; font.bold: true }
            Text { text: "Visto: 1/5/2024"; font.pixelSize: 12 }
            Text { text: "" + (index % 20) + "  " + index + "  " + (index / 10).toFixed(1) + " km"; font.pixelSize: 16 }
        }
    }
}
)")
        .arg(rows)
        .arg(rowHeight)
        .arg(spacing)
        .toUtf8();
}

} // namespace

int main(int argc, char *argv[])
{
    if (const auto fill = bench::fillRequest(argc, argv)) {
        QCoreApplication app(argc, argv);
        QRandomGenerator rnd(11);
        return bench::fillRows(fill->dir, kEmail, kPassword, kTable, fill->count,
                               [&](int i) { return report(rnd, i); });
    }
    bench::drawUnpaced();
    QApplication app(argc, argv);
    const int rounds = bench::countArgument(argc, argv, 1, 5);
    const int reports = bench::countArgument(argc, argv, 2, 20000);
    const double seconds = bench::secondsArgument(argc, argv, 3, 10);

    bench::FilledServer server;
    SignedInConsole console;
    if (!server.start(reports) ||
        !bench::signInConsole(console, server.baseUrl(), server.anonKey(), kEmail, kPassword))
        return 1;

    // Load.
    const PostgrestQuery query = PostgrestQuery(kTable).order(QStringLiteral("last_seen"));
    const bench::CurlPages curl = server.curl(SupabaseService::client()->accessToken());
    MessengerStatusScreenState section;
    section.setContext(console.root()->sections());
    section.open();
    if (!QTest::qWaitFor([&] { return !section.loading(); }, 600000) ||
        section.reports()->count() != reports) {
        std::fprintf(stderr, "the first read did not bring %d reports\n", reports);
        return 1;
    }
    auto load = [&]() -> double {
        // A fresh model each round, so that every round builds all the cards' records.
        MessengerStatusScreenState fresh;
        fresh.setContext(console.root()->sections());
        QElapsedTimer timer;
        timer.start();
        fresh.open();
        if (!QTest::qWaitFor([&] { return !fresh.loading(); }, 600000) || fresh.reports()->count() != reports)
            return -1;
        return double(timer.nsecsElapsed()) / 1e6;
    };
    QList<double> curls, loads;
    for (int round = 0; round < rounds; ++round) {
        curls << curl.fetchPages(query, reports, 4);
        loads << load();
        if (curls.last() < 0 || loads.last() < 0)
            return 1;
        std::printf("round %d: curl %.0f ms, section %.0f ms\n", round + 1, curls.last(), loads.last());
        std::fflush(stdout);
    }
    const double curlMedian = bench::median(curls), loadMedian = bench::median(loads);
    std::printf("load of %d reports: curl median %.0f ms, section median %.0f ms, ratio %.2f\n", reports,
                curlMedian, loadMedian, loadMedian / curlMedian);

    // Scroll.
    const auto shown = SignedInConsole::showSection(QSize(1280, 900), kMessengerStatus);
    if (!shown)
        return 1;
    QQuickView &view = *shown;
    MessengerStatusScreenState *shownSection = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            shownSection = view.rootObject()->findChild<MessengerStatusScreenState *>(
                QStringLiteral("messengerStatusState"));
            return shownSection && !shownSection->loading() && shownSection->reports()->count() == reports;
        },
        600000);
    auto *list = view.rootObject()->findChild<QQuickItem *>(QStringLiteral("reportsList"));
    if (!shownSection || !list || shownSection->reports()->count() != reports) {
        std::fprintf(stderr, "the section did not show %d reports\n", reports);
        return 1;
    }
    QTest::qWait(500);
    QQuickItem *first = nullptr;
    QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, first), Q_ARG(int, 0));
    const double cardHeight = first ? first->height() : 180;
    const double spacing = list->property("spacing").toDouble();
    std::printf("status list: %d cards of %.0f px, view %.0f px, %.0f px/s for %.0f s\n", reports, cardHeight,
                list->height(), bench::kScrollSpeed, seconds);
    bench::report("status list", bench::scroll(&view, list, seconds));

    QFile qml(QDir(server.dataDir()).filePath(QStringLiteral("Baseline.qml")));
    if (!qml.open(QIODevice::WriteOnly))
        return 1;
    qml.write(baselineQml(reports, cardHeight, spacing));
    qml.close();
    view.hide();
    // The same width and height as the section's list.
    const auto baseline = SignedInConsole::showView(QSize(int(list->width()), int(list->height())),
                                                    QUrl::fromLocalFile(qml.fileName()));
    if (!baseline)
        return 1;
    QTest::qWait(500);
    bench::report("plain list", bench::scroll(baseline.get(), baseline->rootObject(), seconds));
    return 0;
}
