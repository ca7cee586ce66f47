// The console's CPU while it sits idle: the bot control section, which asks the bot server for
// its status every 2 seconds, against the dashboard, which does nothing once loaded. Both in the
// home shell of one signed-in console (1280 × 900), against velora-server's binary with the
// demo market in its own process, so that the server's work is not counted. Phases alternate,
// each after a few seconds to settle; the figure is the process's user and system time over
// the phase's wall time, in percent of one core.
// Run under Xvfb: xvfb-run -a -s "-screen 0 1600x1200x24" bot_idle_bench [seconds per phase, default 60]
// [rounds, default 2]

#include "app/home_screen_state.h"
#include "bench_arguments.h"
#include "bot/bot_control_screen.h"
#include "dashboard/dashboard_screen.h"
#include "demo_market_console.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QQuickView>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdio>
#include <sys/resource.h>

Q_IMPORT_QML_PLUGIN(VeloraPlugin)

namespace {

const QString kEmail = QStringLiteral("idle@velora.test");
const QString kPassword = QStringLiteral("idle bench password");

// User and system time of the whole process, every thread, in seconds.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Percent of one core used while the event loop runs for `seconds`.
double idleLoad(double seconds)
{
    QElapsedTimer wall;
    const double before = cpuSeconds();
    wall.start();
    QTest::qWait(int(seconds * 1000));
    return (cpuSeconds() - before) / (double(wall.nsecsElapsed()) / 1e9) * 100;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const double seconds = bench::secondsArgument(argc, argv, 1, 60);
    const int rounds = bench::countArgument(argc, argv, 2, 2);

    bench::DemoMarketConsole demo;
    if (!demo.start(kEmail, kPassword))
        return 1;
    const auto view = SignedInConsole::showView(QSize(1280, 900));
    if (!view)
        return 1;
    auto *home = SignedInConsole::home(*view);
    if (!home)
        return 1;

    // Shows the section and waits until it has loaded and drawn.
    const auto show = [&](int index, auto loaded) {
        home->select(index);
        if (!QTest::qWaitFor(loaded, 60000)) {
            std::fprintf(stderr, "section %d did not load\n", index);
            return false;
        }
        QTest::qWait(3000);
        return true;
    };
    const auto dashboardLoaded = [&] {
        auto *state = view->rootObject()->findChild<DashboardScreenState *>();
        return state && state->view() != DashboardScreenState::View::Loading;
    };
    const auto botLoaded = [&] {
        auto *state = view->rootObject()->findChild<BotControlScreenState *>();
        return state && !state->loading();
    };

    std::printf("%.0f s per phase, %d rounds\n", seconds, rounds);
    QList<double> dashboard, bot;
    for (int round = 0; round < rounds; ++round) {
        if (!show(0, dashboardLoaded))
            return 1;
        dashboard << idleLoad(seconds);
        std::printf("round %d: dashboard %.3f %%\n", round + 1, dashboard.last());
        std::fflush(stdout);
        if (!show(7, botLoaded))
            return 1;
        bot << idleLoad(seconds);
        std::printf("round %d: bot control %.3f %%\n", round + 1, bot.last());
        std::fflush(stdout);
    }
    const double dashboardMedian = bench::median(dashboard);
    const double botMedian = bench::median(bot);
    std::printf("idle CPU, median of %d: dashboard %.3f %%, bot control %.3f %% of one core "
                "(%.3f percentage points more)\n",
                rounds, dashboardMedian, botMedian, botMedian - dashboardMedian);
    return 0;
}
