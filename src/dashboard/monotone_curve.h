#pragma once

#include <QList>
#include <QPointF>

// A smooth curve through points that never swings past them: between two neighbouring points it
// stays between their values, so a run that only rises keeps rising, a dip is never drawn lower
// than the lowest point, and an axis fitted to the points holds the whole curve (a cubic spline
// through the same points overshoots at every sharp turn). Fritsch and Carlson's monotone cubic
// Hermite interpolation.
class MonotoneCurve {
public:
    // The points of the curve, `stepsPerSegment` pieces between each pair of neighbouring points,
    // every given point among them exactly. The points must be in order of strictly rising x.
    static QList<QPointF> sample(const QList<QPointF> &points, int stepsPerSegment);
};
