#pragma once

#include <map>
#include <mutex>

#include "engine/base/geometry/Point.h"
#include "engine/base/geometry/Transform.h"
#include "engine/roto/model/Bezier.h"

namespace Ombrix {

struct Bezier::Implementation {
    explicit Implementation(bool open) : openBezier(open) {}

    BezierCPs controlPoints;
    /// Made as FeatherPoint; feather point i pairs with control point i.
    BezierCPs featherPoints;
    /// Whether the feather polygon runs clockwise, per time, for each copy; filled as times are asked.
    std::map<double, bool> clockwiseByTime, guiClockwiseByTime;
    bool clockwiseStatic = false;
    bool guiClockwiseStatic = false;
    bool autoOrientation = true;
    bool curveFinished = false;
    bool openBezier;

    /// Guards guiActionsPending alone; taken alone or inside the item mutex.
    std::mutex guiActionsMutex;
    bool guiActionsPending = false;
};

namespace BezierDetail {

/// A point's position and handles at one time, from one copy.
struct PointValues {
    Point position, left, right;
    bool positionKeyed = false, leftKeyed = false, rightKeyed = false;
};

PointValues readPoint(const BezierCP& point, bool useGuiCurves, double time);
/// Keys the three at `time` on the chosen copy (the internal copy reaches both).
void keyPoint(BezierCP& point, bool useGuiCurves, double time, const PointValues& values);
void setStaticPoint(BezierCP& point, bool useGuiCurves, const PointValues& values);

/// (x, y, 1) through the matrix, divided by the third coordinate.
Point apply(const Transform::Matrix3x3& m, const Point& p);
bool isFinite(const Point& p);

/// The item's transform and its inverse; `invertible` is false for a singular or non-finite matrix, through which
/// displayed positions cannot be carried back.
struct ItemTransform {
    Transform::Matrix3x3 matrix, inverse;
    bool invertible = false;
};
ItemTransform transformOf(const RotoDrawableItem& item, double time);

BezierCPPtr pointAt(const BezierCPs& points, int index);

}  // namespace BezierDetail

}  // namespace Ombrix
