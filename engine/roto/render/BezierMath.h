#pragma once

#include <list>
#include <vector>

#include "engine/base/geometry/Point.h"
#include "engine/base/geometry/RectD.h"
#include "engine/base/geometry/Transform.h"

/// The geometry of roto shapes and strokes: cubic segments, their exact bounds, their polygons, derivatives at
/// control points, feather placement and hit tests. Plain values in, plain values out; no lock, any thread.
///
/// A chain of segments runs between control points; the segment from A to B has the Bezier control points
/// A.position, A.right, B.left, B.position. Points go through an item transform as (x, y, 1) and are divided by the
/// resulting third coordinate, so a projective transform places them where they are drawn; for an affine one the
/// division is by 1. Where a mipmap level L is given and is not 0, transformed coordinates are scaled by 1 / 2^L.
namespace Ombrix::RotoMath {

/// One sample of a sampled outline: its position and its parameter t within its own segment (0 at the
/// segment's first control point, 1 at the second).
struct ParametricPoint {
    double x = 0.;
    double y = 0.;
    double t = 0.;
};

using ParametricPoints = std::list<ParametricPoint>;
using ParametricSegments = std::list<ParametricPoints>;

/// A control point as read at one time from one copy of its curves.
struct ControlPointValues {
    Point position;
    Point left;   ///< the tangent handle towards the previous point
    Point right;  ///< the tangent handle towards the next point
};

using ControlPointList = std::vector<ControlPointValues>;

/// Samples per segment asked for by renders that want the count chosen from the curve's length.
constexpr int kAutomaticSampleCount = -1;

/// The automatic count never exceeds this, so that a huge or degenerate transform stays bounded.
constexpr int kMaxSamplesPerSegment = 1 << 16;

/// (x, y, 1) through `m`, divided by the third coordinate. A third coordinate of 0 gives infinite or NaN
/// coordinates, which the sampling and bounds below skip.
Point applyTransform(const Transform::Matrix3x3& m, const Point& p);

/// The cubic with control values p0..p3 at t, by de Casteljau's construction.
double bezierEval(double p0, double p1, double p2, double p3, double t);
Point bezierPoint(const Point& p0, const Point& p1, const Point& p2, const Point& p3, double t);

/// The de Casteljau points at t, to split a segment: the first-level interpolations p0p1, p1p2, p2p3, the
/// second-level ones p0p1_p1p2 and p1p2_p2p3, and the point itself.
struct SplitPoints {
    Point p0p1, p1p2, p2p3;
    Point p0p1_p1p2, p1p2_p2p3;
    Point point;
};
SplitPoints bezierFullPoint(const Point& p0, const Point& p1, const Point& p2, const Point& p3, double t);

/// Exact range of one coordinate of a segment over 0 <= t <= 1 (no sampling).
void bezierAxisBounds(double p0, double p1, double p2, double p3, double* minimum, double* maximum);

/// Enlarges `bbox` by the exact bounds of the segment; it never shrinks it.
void bezierPointBboxUpdate(const Point& p0, const Point& p1, const Point& p2, const Point& p3, RectD* bbox);

/// Enlarges `bbox` by every segment of `points`, with the closing segment from the last point to the first when
/// `finished` or `openShape` is set. A list of one point replaces the box by that point, transformed and scaled
/// like the others. An empty list leaves the box alone.
void bezierSegmentListBboxUpdate(const ControlPointList& points, bool finished, bool openShape, unsigned mipMapLevel,
                                 const Transform::Matrix3x3& transform, RectD* bbox);

/// Appends samples of the segment from `a` to `b` at t = i / (count - 1), in transformed and scaled coordinates.
/// A count of kAutomaticSampleCount takes about one sample per 4 units of control-polygon length, at least 2.
/// Nothing is appended for a count below 1 or a segment with a coordinate that is not finite. When `bbox` is
/// given it is enlarged by the segment's exact bounds.
void sampleBezierSegment(const ControlPointValues& a, const ControlPointValues& b, unsigned mipMapLevel, int count,
                         const Transform::Matrix3x3& transform, ParametricPoints* out, RectD* bbox);

/// The polygon of a chain: each segment sampled, with its last sample dropped (it is the next segment's first).
/// A finished chain has a closing segment and is closed implicitly; an unfinished one ends before its last
/// control point. Exactly one of `perSegment` and `polygon` is given.
void deCasteljau(const ControlPointList& points, bool finished, unsigned mipMapLevel, int samplesPerSegment,
                 const Transform::Matrix3x3& transform, ParametricSegments* perSegment, ParametricPoints* polygon,
                 RectD* bbox);

/// The derivative at `point` of the segment from `previous`, taken backwards (a vector from the point back along
/// the curve), in transformed coordinates. A degenerate segment is reduced to the degree its distinct control
/// points give; four equal points give (0, 0).
Point leftDerivativeAtPoint(const ControlPointValues& point, const ControlPointValues& previous,
                            const Transform::Matrix3x3& transform);

/// The derivative at `point` of the segment to `next`, in transformed coordinates.
Point rightDerivativeAtPoint(const ControlPointValues& point, const ControlPointValues& next,
                             const Transform::Matrix3x3& transform);

/// Where the feather point `featherPosition` of the control point at `controlPosition` goes for a feather
/// `distance`. Both positions are in transformed coordinates; the three feather points are the current one and its
/// neighbours, untransformed. A feather point moved away from its control point on both axes is pushed `distance`
/// further along its own direction; otherwise it lies on the curve's normal, outwards when `clockwise`.
Point expandToFeatherDistance(const Point& controlPosition, const Point& featherPosition, double distance,
                              bool clockwise, const Transform::Matrix3x3& transform,
                              const ControlPointValues& previousFeather, const ControlPointValues& feather,
                              const ControlPointValues& nextFeather);

/// Adds to `winding` the signed crossing of the edge p0-p1 by the ray from `position` towards -x. Horizontal edges
/// count nothing; an edge spans its lower end's height but not its upper end's.
void point_line_intersection(const Point& p0, const Point& p1, const Point& position, int* winding);

/// True when the segment from `a` to `b`, transformed, passes within `distance` of (x, y); `t` then receives the
/// parameter of the nearest sample. A distance that is not positive and finite never hits.
bool isPointNearSegment(const ControlPointValues& a, const ControlPointValues& b, const Transform::Matrix3x3& transform,
                        double x, double y, double distance, double* t);

/// Hit test of a shape: the index of the first segment (control segment before feather segment) within `distance`
/// of (x, y), or -1. A one-point shape is a box test of its control point, then its feather point, and leaves `t`
/// unwritten. `featherPoints` may be empty; otherwise it has as many points as `controlPoints`.
int isPointOnCurve(const ControlPointList& controlPoints, const ControlPointList& featherPoints, bool finished,
                   const Transform::Matrix3x3& transform, double x, double y, double distance, double* t,
                   bool* isFeather);

/// Whether the transform turns the plane over (its linear part has a negative determinant at `around`); a shape's
/// orientation computed on untransformed points flips then.
bool transformMirrors(const Transform::Matrix3x3& transform, const Point& around);

}  // namespace Ombrix::RotoMath
