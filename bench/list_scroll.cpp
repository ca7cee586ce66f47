/*
 * Drives a list's scroll from the window's own frame signal and sums up the times between frames.
 * Each swapped frame records its interval, moves the list and requests the next frame, so the loop
 * feeds itself while scroll() waits in the event loop. The sorted intervals then become the
 * figures that report() prints.
 */
#include "list_scroll.h"

#include <QElapsedTimer>
#include <QList>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <algorithm>
#include <cstdio>

namespace bench {

FrameFigures scroll(QQuickWindow *window, QQuickItem *list, double seconds)
{
    // Margins lie outside the content, so the lowest contentY is originY less the top margin.
    const double top = list->property("originY").toDouble() - list->property("topMargin").toDouble();
    const double bottom = list->property("originY").toDouble() + list->property("contentHeight").toDouble() +
                          list->property("bottomMargin").toDouble() - list->height();
    QList<double> intervals;
    QElapsedTimer clock;
    double direction = 1, y = top, last = -1;
    // With a render thread, frameSwapped comes from it; the steps then run on this thread, queued
    // to `steps`, whose end drops any step still queued when the time is up.
    QObject steps;
    QObject::connect(window, &QQuickWindow::frameSwapped, &steps, [&] {
        const double now = double(clock.nsecsElapsed()) / 1e6;
        if (last >= 0)
            intervals << now - last;
        // Steps follow elapsed time, so slow frames keep the speed: 20 ms at 1500 px/s moves 30
        // px.
        const double dt = last >= 0 ? (now - last) / 1000 : 0;
        last = now;
        y += direction * kScrollSpeed * dt;
        if (y >= bottom || y <= top) {
            y = std::clamp(y, top, bottom);
            direction = -direction;
        }
        list->setProperty("contentY", y);
        // Requests the next frame even if contentY did not change; without it the chain could
        // stop.
        window->update();
    });
    clock.start();
    window->update();
    QTest::qWait(int(seconds * 1000));
    QObject::disconnect(window, nullptr, &steps, nullptr);

    FrameFigures figures;
    std::sort(intervals.begin(), intervals.end());
    // Without intervals the figures stay zero, avoiding last() on an empty list and a division by
    // zero.
    if (intervals.isEmpty())
        return figures;
    const auto at = [&](double q) {
        // With 200 intervals, q = 0.95 picks index 190; the cap keeps q = 1 in range.
        return intervals.at(std::min(qsizetype(q * intervals.size()), intervals.size() - 1));
    };
    figures.frames = int(intervals.size());
    figures.median = at(0.5);
    figures.p95 = at(0.95);
    figures.p99 = at(0.99);
    figures.worst = intervals.last();
    figures.overBudget =
        100.0 *
        double(std::count_if(intervals.begin(), intervals.end(), [](double ms) { return ms > 16.7; })) /
        double(intervals.size());
    return figures;
}

void report(const char *name, const FrameFigures &f)
{
    std::printf("%-12s %6d frames  median %6.2f ms  p95 %6.2f ms  p99 %6.2f ms  worst %6.2f ms  over 16.7 ms "
                "%5.1f %%\n",
                name, f.frames, f.median, f.p95, f.p99, f.worst, f.overBudget);
    std::fflush(stdout);
}

} // namespace bench
