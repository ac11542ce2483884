/*
 * Turns the stored values of a control point into positions that can be compared with the pen, and
 * tests the pen against a feather bar. The displayed positions are made by reading the point's
 * untransformed values and its shape's matrix at the same time, then applying the one to the
 * other. Nothing is kept between calls, so a result holds only for the time it was asked for.
 */
#include "engine/roto/interact/RotoInteractGeometry.h"

#include <cmath>

#include "engine/base/geometry/ViewIdx.h"
#include "engine/roto/model/Bezier.h"
#include "engine/roto/model/BezierCP.h"

namespace Ombrix::RotoInteractGeometry {

RotoMath::ControlPointValues values(const BezierCP& point, double time) {
    RotoMath::ControlPointValues v;
    point.getPositionAtTime(true, time, ViewIdx(0), &v.position.x, &v.position.y);
    point.getLeftBezierPointAtTime(true, time, ViewIdx(0), &v.left.x, &v.left.y);
    point.getRightBezierPointAtTime(true, time, ViewIdx(0), &v.right.x, &v.right.y);
    return v;
}

Transform::Matrix3x3 transformOf(const BezierCP& point, double time) {
    Transform::Matrix3x3 m;
    if (const BezierPtr shape = point.getBezier()) shape->getTransformAtTime(time, &m);
    return m;
}

namespace {
QPointF toQPoint(const Point& p) {
    return {p.x, p.y};
}
}  // namespace

QPointF displayedPosition(const BezierCP& point, double time) {
    return toQPoint(RotoMath::applyTransform(transformOf(point, time), values(point, time).position));
}

std::array<QPointF, 3> displayedPointAndHandles(const BezierCP& point, double time) {
    const Transform::Matrix3x3 m = transformOf(point, time);
    const RotoMath::ControlPointValues v = values(point, time);
    return {toQPoint(RotoMath::applyTransform(m, v.position)), toQPoint(RotoMath::applyTransform(m, v.left)),
            toQPoint(RotoMath::applyTransform(m, v.right))};
}

bool isOnFeatherBar(const Point& p1, const Point& p2, const QPointF& pos, double tol) {
    const double x = pos.x(), y = pos.y();
    const bool withinY = (p1.y - tol <= y && y <= p2.y + tol) || (p2.y - tol <= y && y <= p1.y + tol);
    const bool withinX = (p1.x - tol <= x && x <= p2.x + tol) || (p2.x - tol <= x && x <= p1.x + tol);
    if (!withinX || !withinY) return false;
    const double ex = p2.x - p1.x, ey = p2.y - p1.y;
    const double dx = x - p1.x, dy = y - p1.y;
    const double barLength = std::sqrt(ex * ex + ey * ey);
    if (barLength == 0.) return true;
    const double offset = std::sqrt(dx * dx + dy * dy);
    if (offset == 0.) return false;
    // The cross product over both lengths is the sine of the angle. For a bar from (0, 0) to (100,
    // 0), a position at (50, 10) gives 1000 / (51 * 100), about 0.2, and hits; (20, 10) gives
    // about 0.45 and misses. The same height is thus judged more strictly near p1.
    return std::abs(dy * ex - dx * ey) / (offset * barLength) < 0.3;
}

}  // namespace Ombrix::RotoInteractGeometry
