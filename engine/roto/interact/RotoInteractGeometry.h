#pragma once

// Where the interaction finds points: their values and their displayed positions, through the item's transform.

#include <array>

#include <QPointF>

#include "engine/base/geometry/Point.h"
#include "engine/roto/render/BezierMath.h"

namespace Ombrix {

class BezierCP;

namespace RotoInteractGeometry {

/// The point's position and handles at `time`, from the GUI copy, view 0, untransformed.
RotoMath::ControlPointValues values(const BezierCP& point, double time);

/// The shape's transform of the point at `time`; the identity when it has no shape.
Transform::Matrix3x3 transformOf(const BezierCP& point, double time);

/// Where the point is drawn at `time`: its position through its item's transform, divided by the third coordinate.
QPointF displayedPosition(const BezierCP& point, double time);

/// The displayed position, left handle and right handle.
std::array<QPointF, 3> displayedPointAndHandles(const BezierCP& point, double time);

/// The feather bar from `p1` to `p2` is hit at `pos` when `pos` lies within the bar's bounds widened by `tol` and
/// its direction from `p1` is off the bar's by an angle whose sine is below 0.3. A bar of no length is hit anywhere
/// within the bounds; `pos` on `p1` of a longer bar is not.
bool isOnFeatherBar(const Point& p1, const Point& p2, const QPointF& pos, double tol);

}  // namespace RotoInteractGeometry
}  // namespace Ombrix
