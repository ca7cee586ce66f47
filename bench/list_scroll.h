#pragma once

// What the scroll benchmarks share: a list scrolled top to bottom and back at a steady speed,
// one step per frame, and the figures of the intervals between frames.

class QQuickItem;
class QQuickWindow;

namespace bench {

constexpr double kScrollSpeed = 1500; // px/s

struct FrameFigures {
    int frames = 0;
    double median = 0, p95 = 0, p99 = 0, worst = 0, overBudget = 0;
};

// Scrolls `list` down and up for `seconds`, each frame moving it by the time since the last one;
// the intervals between frames.
FrameFigures scroll(QQuickWindow *window, QQuickItem *list, double seconds);

// One line: frames, median, 95th and 99th percentile, worst, and the share over 16.7 ms.
void report(const char *name, const FrameFigures &figures);

} // namespace bench
