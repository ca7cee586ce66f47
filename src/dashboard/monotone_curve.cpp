#include "dashboard/monotone_curve.h"

#include <algorithm>
#include <cmath>

namespace {

// The slope at each point: the secants' mean where both sides rise or both fall, zero at a peak,
// a trough or a flat stretch, then scaled down wherever it would overshoot.
QList<double> slopes(const QList<QPointF> &points)
{
    const qsizetype n = points.size();
    if (n < 2)
        return QList<double>(n, 0.0);

    QList<double> secants(n - 1);
    for (qsizetype k = 0; k + 1 < n; ++k)
        secants[k] = (points[k + 1].y() - points[k].y()) / (points[k + 1].x() - points[k].x());

    QList<double> tangents(n);
    tangents[0] = secants[0];
    tangents[n - 1] = secants[n - 2];
    for (qsizetype k = 1; k + 1 < n; ++k) {
        const double before = secants[k - 1];
        const double after = secants[k];
        tangents[k] = before * after > 0 ? (before + after) / 2 : 0.0;
    }

    // Where a segment is flat both its ends are too; elsewhere (α, β) must stay inside the circle
    // of radius 3 for the cubic to keep between the segment's ends.
    for (qsizetype k = 0; k + 1 < n; ++k) {
        if (secants[k] == 0) {
            tangents[k] = 0;
            tangents[k + 1] = 0;
            continue;
        }
        const double alpha = tangents[k] / secants[k];
        const double beta = tangents[k + 1] / secants[k];
        const double radius = std::hypot(alpha, beta);
        if (radius > 3) {
            const double tau = 3 / radius;
            tangents[k] = tau * alpha * secants[k];
            tangents[k + 1] = tau * beta * secants[k];
        }
    }
    return tangents;
}

} // namespace

QList<QPointF> MonotoneCurve::sample(const QList<QPointF> &points, int stepsPerSegment)
{
    const qsizetype n = points.size();
    if (n < 2)
        return points;
    const int steps = std::max(1, stepsPerSegment);
    const QList<double> tangents = slopes(points);

    QList<QPointF> curve;
    curve.reserve((n - 1) * steps + 1);
    for (qsizetype k = 0; k + 1 < n; ++k) {
        const QPointF &from = points[k];
        const QPointF &to = points[k + 1];
        const double width = to.x() - from.x();
        curve.append(from);
        for (int step = 1; step < steps; ++step) {
            const double t = double(step) / steps;
            const double t2 = t * t;
            const double t3 = t2 * t;
            const double y = (2 * t3 - 3 * t2 + 1) * from.y() + (t3 - 2 * t2 + t) * width * tangents[k] +
                             (-2 * t3 + 3 * t2) * to.y() + (t3 - t2) * width * tangents[k + 1];
            curve.append(QPointF(from.x() + t * width, y));
        }
    }
    curve.append(points.last());
    return curve;
}
