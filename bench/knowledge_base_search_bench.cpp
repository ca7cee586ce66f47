// Searching a large knowledge base as the user types: the knowledge base section showing 10,000
// entries (velora-server in process, read through the row cap), a query typed into its search
// field one key at a time and then erased one key at a time. Each keystroke is timed from the key
// event until the frame that shows the filtered list has been drawn. The filtering alone (the
// search and the list model's update, without drawing) is timed apart, through the section's
// state.
// Baseline: a frame of the same list, unfiltered, drawn after it was scrolled by one pixel.
//
// With the basic render loop and no swap interval the window draws as soon as it is asked, so
// the time to the frame is the cost of that frame. Run under Xvfb:
// xvfb-run -a -s "-screen 0 1600x1200x24" knowledge_base_search_bench [rounds, default 5]

#include "bench_arguments.h"
#include "bench_support.h"
#include "common/section_context.h"
#include "knowledge_base/knowledge_base_screen.h"
#include "knowledge_base/knowledge_base_service.h"
#include "support/console_fixture.h"
#include "ui/signed_in_console.h"
#include "unpaced_frames.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(VeloraPlugin)

namespace {

constexpr int kEntries = 10000;
const QString kQuery = QStringLiteral("envio rapido");

const char *const kTopics[] = {"envio",    "entrega",   "pago",      "tarjeta",    "horario",
                               "domingo",  "factura",   "cambio",    "devolucion", "garantia",
                               "mascotas", "frutas",    "panaderia", "lacteos",    "bebidas",
                               "limpieza", "promocion", "cupon",     "rapido",     "zona"};

QJsonObject entryRow(int i)
{
    const auto topic = [&](int k) {
        return QString::fromLatin1(kTopics[(i * 7 + k * 13) % std::size(kTopics)]);
    };
    return QJsonObject{
        {"keywords", topic(0) + QStringLiteral(", ") + topic(1) + QStringLiteral(" ") + topic(2)},
        {"answer", QStringLiteral("Respuesta %1 sobre %2: atendemos tu consulta de %3 en minutos.")
                       .arg(i)
                       .arg(topic(3), topic(4))},
        {"priority", i % 100},
        {"active", i % 5 != 0},
        {"category", i % 3 == 0 ? QJsonValue() : QJsonValue(topic(5))},
    };
}

struct Figures {
    QList<double> samples;
    double median() const { return bench::median(samples); }
    double worst() const { return samples.isEmpty() ? 0 : *std::max_element(samples.begin(), samples.end()); }
};

// Runs `change` and waits for the frame drawn after it: the time to that frame in ms, and in
// `synchronous` the time `change` itself took.
double untilDrawn(QQuickWindow *window, const std::function<void()> &change)
{
    bool drawn = false;
    QElapsedTimer clock;
    QObject frame;
    QObject::connect(window, &QQuickWindow::frameSwapped, &frame, [&] { drawn = true; });
    clock.start();
    change();
    window->update();
    if (!QTest::qWaitFor([&] { return drawn; }, 10000))
        std::fprintf(stderr, "no frame within 10 s\n");
    return double(clock.nsecsElapsed()) / 1e6;
}

void report(const char *name, const Figures &figures)
{
    std::printf("%-34s %4lld samples  median %7.2f ms  worst %7.2f ms\n", name,
                static_cast<long long>(figures.samples.size()), figures.median(), figures.worst());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    bench::drawUnpaced();
    QApplication app(argc, argv);
    const int rounds = bench::countArgument(argc, argv, 1, 5);

    ConsoleFixture console;
    if (!console.start()) {
        std::fprintf(stderr, "velora-server or the sign-in failed\n");
        return 1;
    }
    QList<QJsonObject> rows;
    rows.reserve(kEntries);
    for (int i = 0; i < kEntries; ++i)
        rows.append(entryRow(i));
    if (!console.insert(KnowledgeBaseService::table, rows))
        return 1;

    const auto shown = qmlwindow::showSectionFile(QStringLiteral("knowledge_base/KnowledgeBaseScreen.qml"),
                                                  console.context(), 1280, 900);
    if (!shown)
        return 1;
    QQuickView &view = *shown;
    auto *state = view.rootObject()->findChild<KnowledgeBaseScreenState *>();
    auto *service = console.app()->sections()->shared<KnowledgeBaseService>();
    if (!state ||
        !QTest::qWaitFor([&] { return state->entries()->count() == kEntries && !service->isLoading(); },
                         120000)) {
        std::fprintf(stderr, "the list did not load %d entries\n", kEntries);
        return 1;
    }
    auto *list = view.rootObject()->findChild<QQuickItem *>(QStringLiteral("entriesList"));
    auto *field = view.rootObject()->findChild<QQuickItem *>(QStringLiteral("searchField"));
    QQuickItem *input = field ? field->findChild<QQuickItem *>(QStringLiteral("input")) : nullptr;
    if (!list || !input)
        return 1;
    input->forceActiveFocus();
    QTest::qWait(500);

    Figures typing, erasing, filterOnly, baseline;
    QList<int> counts;
    for (int round = 0; round < rounds; ++round) {
        for (const QChar c : kQuery) {
            typing.samples << untilDrawn(&view, [&] {
                QTest::sendKeyEvent(QTest::Click, &view, Qt::Key_unknown, QString(c), Qt::NoModifier);
            });
            if (round == 0)
                counts << state->entries()->count();
        }
        for (qsizetype i = 0; i < kQuery.size(); ++i)
            erasing.samples << untilDrawn(&view, [&] { QTest::keyClick(&view, Qt::Key_Backspace); });
        // The same texts once more straight into the state, each drawn before the next but
        // only the filtering timed.
        for (qsizetype i = 1; i <= 2 * kQuery.size(); ++i) {
            const QString text = kQuery.left(i <= kQuery.size() ? i : 2 * kQuery.size() - i);
            QElapsedTimer clock;
            clock.start();
            state->setSearchText(text);
            filterOnly.samples << double(clock.nsecsElapsed()) / 1e6;
            untilDrawn(&view, [] {});
        }
        if (state->entries()->count() != kEntries) {
            std::fprintf(stderr, "the erased search shows %d entries\n", state->entries()->count());
            return 1;
        }
        for (int i = 0; i < int(kQuery.size()) * 2; ++i) {
            const double y = list->property("contentY").toDouble();
            baseline.samples << untilDrawn(&view,
                                           [&] { list->setProperty("contentY", y + (i % 2 ? -1 : 1)); });
        }
    }

    std::printf("%d entries; query \"%s\" typed and erased %d times; shown per keystroke:", kEntries,
                qPrintable(kQuery), rounds);
    for (int count : counts)
        std::printf(" %d", count);
    std::printf("\n");
    report("keystroke to frame, typing", typing);
    report("keystroke to frame, erasing", erasing);
    report("search and list update alone", filterOnly);
    report("unfiltered list, frame (baseline)", baseline);
    Figures all;
    all.samples = typing.samples + erasing.samples;
    report("keystroke to frame, all", all);
    std::printf("ratio, median keystroke / median baseline frame: %.2fx\n", all.median() / baseline.median());
    return 0;
}
