/*
 * Measures, samples and hit-tests chains of cubic segments for roto shapes and strokes. Two
 * neighbouring control points become a Segment, whose four points go through the transform and the
 * mipmap scale before the curve is evaluated, so bounds, samples and distances are in drawn units.
 * Bounds come from the roots of the derivative, while polygons and hit tests walk the curve in
 * steps derived from the control polygon's length. Segments with a coordinate that is not finite
 * are dropped before they reach a box or a sample list. No state is kept between calls.
 */
#include "engine/roto/render/BezierMath.h"

#include <cmath>
#include <limits>

namespace Ombrix::RotoMath {

namespace {

struct Segment {
    Point p0, p1, p2, p3;
};

Segment segmentOf(const ControlPointValues& a, const ControlPointValues& b) {
    return {a.position, a.right, b.left, b.position};
}

// The shift needs a level below the bit width of unsigned. Level 3 gives 1 / 8 = 0.125.
double levelScale(unsigned mipMapLevel) {
    return mipMapLevel == 0 ? 1. : 1. / static_cast<double>(1u << mipMapLevel);
}

Point scaled(const Point& p, double scale) {
    return {p.x * scale, p.y * scale};
}

// Maps the four control points instead of points on the curve; for an affine matrix both give the
// same curve. The mipmap scale comes after the division by the third coordinate in applyTransform.
Segment transformed(const Segment& s, const Transform::Matrix3x3& m, double scale) {
    return {scaled(applyTransform(m, s.p0), scale), scaled(applyTransform(m, s.p1), scale),
            scaled(applyTransform(m, s.p2), scale), scaled(applyTransform(m, s.p3), scale)};
}

bool isFinite(const Point& p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

bool isFinite(const Segment& s) {
    return isFinite(s.p0) && isFinite(s.p1) && isFinite(s.p2) && isFinite(s.p3);
}

double length(const Point& a, const Point& b) {
    return std::hypot(b.x - a.x, b.y - a.y);
}

// The control polygon is at least as long as the curve, so a sample count derived from it errs
// towards too many samples rather than too few.
double controlPolygonLength(const Segment& s) {
    return length(s.p0, s.p1) + length(s.p1, s.p2) + length(s.p2, s.p3);
}

Point operator-(const Point& a, const Point& b) {
    return {a.x - b.x, a.y - b.y};
}

Point operator+(const Point& a, const Point& b) {
    return {a.x + b.x, a.y + b.y};
}

Point operator*(double k, const Point& p) {
    return {k * p.x, k * p.y};
}

/// The degree of a segment once coincident control points are merged, and its inner point for degree 2.
struct Degree {
    int degree;
    // Set when the first two points coincide. The inner point of a degree 2 segment is then p2;
    // otherwise it is p1, because p1 equals p2 or p2 equals p3.
    bool e01;
};

// Compares neighbouring points only, so a loop whose two ends meet keeps its degree. With p0 == p1
// and p2 == p3 the result is 3 - 1 - 1 = 1, a straight line.
Degree degreeOf(const Segment& s) {
    const bool e01 = s.p0 == s.p1;
    const bool e12 = s.p1 == s.p2;
    const bool e23 = s.p2 == s.p3;
    return {3 - int(e01) - int(e12) - int(e23), e01};
}

}  // namespace

Point applyTransform(const Transform::Matrix3x3& m, const Point& p) {
    const Transform::Point3D q = Transform::matApply(m, Transform::Point3D(p.x, p.y, 1.));
    if (q.z == 1.) return {q.x, q.y};
    return {q.x / q.z, q.y / q.z};
}

// Three rounds of linear interpolation shrink four values to three, two and one. For 0, 1, 1, 0 at
// t = 0.5 they give 0.5, 1, 0.5, then 0.75, 0.75, and finally 0.75.
double bezierEval(double p0, double p1, double p2, double p3, double t) {
    const double q1 = p0 + (p1 - p0) * t;
    const double q2 = p1 + (p2 - p1) * t;
    const double q3 = p2 + (p3 - p2) * t;
    const double r1 = q1 + (q2 - q1) * t;
    const double r2 = q2 + (q3 - q2) * t;
    return r1 + (r2 - r1) * t;
}

Point bezierPoint(const Point& p0, const Point& p1, const Point& p2, const Point& p3, double t) {
    return {bezierEval(p0.x, p1.x, p2.x, p3.x, t), bezierEval(p0.y, p1.y, p2.y, p3.y, t)};
}

// The first part of the split segment has the control points p0, p0p1, p0p1_p1p2, point; the
// second has point, p1p2_p2p3, p2p3, p3.
SplitPoints bezierFullPoint(const Point& p0, const Point& p1, const Point& p2, const Point& p3, double t) {
    const auto lerp = [t](const Point& a, const Point& b) {
        return Point{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
    };
    SplitPoints s;
    s.p0p1 = lerp(p0, p1);
    s.p1p2 = lerp(p1, p2);
    s.p2p3 = lerp(p2, p3);
    s.p0p1_p1p2 = lerp(s.p0p1, s.p1p2);
    s.p1p2_p2p3 = lerp(s.p1p2, s.p2p3);
    s.point = lerp(s.p0p1_p1p2, s.p1p2_p2p3);
    return s;
}

void bezierAxisBounds(double p0, double p1, double p2, double p3, double* minimum, double* maximum) {
    double lo = p3 < p0 ? p3 : p0;
    double hi = p0 < p3 ? p3 : p0;
    // f is the cubic coefficient of the polynomial in t. Its derivative is a2 * t * t + a1 * t +
    // a0, and the curve can turn only where that is 0.
    const double f = -p0 + 3. * p1 - 3. * p2 + p3;
    const double a2 = 3. * f;
    const double a1 = 6. * (p0 - 2. * p1 + p2);
    const double a0 = 3. * (p1 - p0);
    double candidates[2];
    int count = 0;
    if (a2 != 0.) {
        // This is a1 * a1 - 4 * a2 * a0 with the factors multiplied out, and 6 * f below is 2 *
        // a2. A negative value means there is no turning point, so the two ends give the range.
        const double disc = a1 * a1 - 36. * (p1 - p0) * f;
        if (disc == 0.) {
            candidates[count++] = -a1 / (6. * f);
        } else if (disc > 0.) {
            const double root = std::sqrt(disc);
            candidates[count++] = (-a1 - root) / (6. * f);
            candidates[count++] = (root - a1) / (6. * f);
        }
    } else if (a1 != 0.) {
        // Without a quadratic term the derivative has one root. For 0, 1, 1, 0: f = 0, a1 = -6 and
        // a0 = 3, so t = 0.5 and the maximum becomes 0.75, less than the 1 of the handles.
        candidates[count++] = -a0 / a1;
    }
    for (int i = 0; i < count; ++i) {
        const double t = candidates[i];
        // Roots outside the open interval lie on the curve's extension beyond the segment, and the
        // ends are already in lo and hi. The negated test also drops a NaN.
        if (!(t > 0. && t < 1.)) continue;
        const double v = bezierEval(p0, p1, p2, p3, t);
        if (v < lo) lo = v;
        if (v > hi) hi = v;
    }
    *minimum = lo;
    *maximum = hi;
}

// Whatever the box holds beforehand stays part of the result, so the caller's starting value
// matters.
void bezierPointBboxUpdate(const Point& p0, const Point& p1, const Point& p2, const Point& p3, RectD* bbox) {
    double lo = 0., hi = 0.;
    bezierAxisBounds(p0.x, p1.x, p2.x, p3.x, &lo, &hi);
    if (lo < bbox->x1) bbox->x1 = lo;
    if (hi > bbox->x2) bbox->x2 = hi;
    bezierAxisBounds(p0.y, p1.y, p2.y, p3.y, &lo, &hi);
    if (lo < bbox->y1) bbox->y1 = lo;
    if (hi > bbox->y2) bbox->y2 = hi;
}

void bezierSegmentListBboxUpdate(const ControlPointList& points, bool finished, bool openShape, unsigned mipMapLevel,
                                 const Transform::Matrix3x3& transform, RectD* bbox) {
    if (points.empty()) return;
    const double scale = levelScale(mipMapLevel);
    if (points.size() == 1) {
        const Point p = scaled(applyTransform(transform, points.front().position), scale);
        if (isFinite(p)) bbox->set(p.x, p.y, p.x, p.y);
        return;
    }
    for (std::size_t i = 0; i < points.size(); ++i) {
        std::size_t next = i + 1;
        if (next == points.size()) {
            // For an open shape the closing segment counts towards the bounds, although
            // deCasteljau leaves it out of an unfinished chain.
            if (!finished && !openShape) break;
            next = 0;
        }
        const Segment s = transformed(segmentOf(points[i], points[next]), transform, scale);
        if (isFinite(s)) bezierPointBboxUpdate(s.p0, s.p1, s.p2, s.p3, bbox);
    }
}

void sampleBezierSegment(const ControlPointValues& a, const ControlPointValues& b, unsigned mipMapLevel, int count,
                         const Transform::Matrix3x3& transform, ParametricPoints* out, RectD* bbox) {
    const Segment s = transformed(segmentOf(a, b), transform, levelScale(mipMapLevel));
    if (!isFinite(s)) return;
    if (count == kAutomaticSampleCount) {
        // A control polygon of 100 units gives 25 samples. The limit is compared as a double
        // because a huge length would not fit the int cast.
        const double wanted = std::max(0.25 * controlPolygonLength(s), 2.);
        count = wanted < kMaxSamplesPerSegment ? static_cast<int>(wanted) : kMaxSamplesPerSegment;
    }
    if (count >= 1) {
        // Dividing by count - 1 puts samples on both ends: 5 samples give t = 0, 0.25, 0.5, 0.75
        // and 1. A single sample sits at t = 0, without a division by zero.
        const double step = count > 1 ? 1. / (count - 1) : 0.;
        for (int i = 0; i < count; ++i) {
            const double t = i * step;
            const Point p = bezierPoint(s.p0, s.p1, s.p2, s.p3, t);
            out->push_back({p.x, p.y, t});
        }
    }
    // Runs even when count is below 1, so bounds can be had without samples.
    if (bbox) bezierPointBboxUpdate(s.p0, s.p1, s.p2, s.p3, bbox);
}

void deCasteljau(const ControlPointList& points, bool finished, unsigned mipMapLevel, int samplesPerSegment,
                 const Transform::Matrix3x3& transform, ParametricSegments* perSegment, ParametricPoints* polygon,
                 RectD* bbox) {
    for (std::size_t i = 0; i < points.size(); ++i) {
        std::size_t next = i + 1;
        if (next == points.size()) {
            if (!finished) break;
            next = 0;
        }
        // A segment without samples still adds an empty list, so list positions keep matching
        // segment indices. If both outputs are given, this one is filled and polygon stays
        // untouched.
        if (perSegment) {
            ParametricPoints samples;
            sampleBezierSegment(points[i], points[next], mipMapLevel, samplesPerSegment, transform, &samples, bbox);
            if (!samples.empty()) samples.pop_back();
            perSegment->push_back(std::move(samples));
        } else if (polygon) {
            const std::size_t before = polygon->size();
            sampleBezierSegment(points[i], points[next], mipMapLevel, samplesPerSegment, transform, polygon, bbox);
            // The size check keeps a skipped segment from removing the previous segment's last
            // sample. With one sample per segment, nothing remains.
            if (polygon->size() > before) polygon->pop_back();
        }
    }
}

Point leftDerivativeAtPoint(const ControlPointValues& point, const ControlPointValues& previous,
                            const Transform::Matrix3x3& transform) {
    const Segment raw = segmentOf(previous, point);
    const Degree d = degreeOf(raw);
    const Segment s = transformed(raw, transform, 1.);
    // When the handle lies on the point itself, p2 - p3 is zero and has no direction, so the next
    // distinct control point is used, with the factor of the lower degree. Degree 0 falls through
    // to the last line and gives zero.
    if (d.degree == 2) return 2. * ((d.e01 ? s.p2 : s.p1) - s.p3);
    if (d.degree == 1) return s.p0 - s.p3;
    return 3. * (s.p2 - s.p3);
}

Point rightDerivativeAtPoint(const ControlPointValues& point, const ControlPointValues& next,
                             const Transform::Matrix3x3& transform) {
    const Segment raw = segmentOf(point, next);
    const Degree d = degreeOf(raw);
    const Segment s = transformed(raw, transform, 1.);
    if (d.degree == 2) return 2. * ((d.e01 ? s.p2 : s.p1) - s.p0);
    if (d.degree == 1) return s.p3 - s.p0;
    return 3. * (s.p1 - s.p0);
}

Point expandToFeatherDistance(const Point& controlPosition, const Point& featherPosition, double distance,
                              bool clockwise, const Transform::Matrix3x3& transform,
                              const ControlPointValues& previousFeather, const ControlPointValues& feather,
                              const ControlPointValues& nextFeather) {
    if (distance == 0.) return featherPosition;
    const Point& cp = controlPosition;
    const Point& fp = featherPosition;
    if (fp.x != cp.x && fp.y != cp.y) {
        const Point v = fp - cp;
        const double len = std::hypot(v.x, v.y);
        // The offset from the control point is lengthened by distance. From (0, 0) to (3, 4) the
        // length is 5; a distance of 5 gives the factor 2 and the result (6, 8).
        return cp + ((distance + len) / len) * v;
    }
    const Point l = leftDerivativeAtPoint(feather, previousFeather, transform);
    const Point r = rightDerivativeAtPoint(feather, nextFeather, transform);
    // l points back along the curve and r forwards, so r - l is a tangent that takes both sides of
    // a corner into account. Turned by a quarter, (1, 0) becomes the normal (0, 1).
    const Point w = r - l;
    const double wLen = std::hypot(w.x, w.y);
    Point normal;
    if (wLen != 0.) {
        normal = {-w.y / wLen, w.x / wLen};
    } else {
        const Point v = l - cp;
        const double vLen = std::hypot(v.x, v.y);
        if (vLen != 0.) normal = {-v.y / vLen, v.x / vLen};
    }
    return clockwise ? cp + distance * normal : cp - distance * normal;
}

void point_line_intersection(const Point& p0, const Point& p1, const Point& position, int* winding) {
    // The tolerance is relative to the smaller height and becomes 0 when an end lies at y = 0.
    // Equal heights still return here, which keeps the division below from being by zero.
    const double eps = 1e-12 * std::min(std::fabs(p0.y), std::fabs(p1.y));
    if (std::fabs(p0.y - p1.y) <= eps) return;
    const bool upwards = p1.y > p0.y;
    const Point& lower = upwards ? p0 : p1;
    const Point& upper = upwards ? p1 : p0;
    // The half-open range counts a vertex shared by two rising edges once: with edges from 0 to 10
    // and 10 to 20, y = 10 belongs to the second.
    if (!(lower.y <= position.y && position.y < upper.y)) return;
    const double xi = lower.x + (position.y - lower.y) * (upper.x - lower.x) / (upper.y - lower.y);
    if (xi <= position.x) *winding += upwards ? 1 : -1;
}

bool isPointNearSegment(const ControlPointValues& a, const ControlPointValues& b, const Transform::Matrix3x3& transform,
                        double x, double y, double distance, double* t) {
    if (!(distance > 0.) || !std::isfinite(distance)) return false;
    const Segment s = transformed(segmentOf(a, b), transform, 1.);
    if (!isFinite(s)) return false;
    const double len = controlPolygonLength(s);
    // With length 10 and distance 4 the step is 0.4, so 1 / step = 2.5 leads to 3 + 1 = 4 samples
    // at t = 0, 0.4, 0.8 and 1, the last one cut back from 1.2.
    const double step = len != 0. ? distance / len : 1.;
    // At least one sample per `distance` of control-polygon length, bounded so that a tiny tolerance on a huge
    // segment stays a finite loop.
    const double wanted = std::ceil(1. / step) + 1.;
    const int n = wanted < kMaxSamplesPerSegment ? static_cast<int>(wanted) : kMaxSamplesPerSegment;
    // At the limit the original step could be too small to reach t = 1, so the samples are spread
    // evenly over the whole segment instead.
    const double sampleStep = n == kMaxSamplesPerSegment ? 1. / (n - 1) : step;
    const double limit = distance * distance;
    double best = std::numeric_limits<double>::infinity();
    double bestT = 0.;
    for (int i = 0; i < n; ++i) {
        const double ti = std::min(i * sampleStep, 1.);
        const Point q = bezierPoint(s.p0, s.p1, s.p2, s.p3, ti);
        const double d2 = (q.x - x) * (q.x - x) + (q.y - y) * (q.y - y);
        // The strict comparison keeps the earliest sample among equally near ones.
        if (d2 <= limit && d2 < best) {
            best = d2;
            bestT = ti;
        }
    }
    if (!(best <= limit)) return false;
    *t = bestT;
    return true;
}

// The search stops at the first segment that is near enough, which need not be the nearest. On a
// miss isFeather is not written.
int isPointOnCurve(const ControlPointList& controlPoints, const ControlPointList& featherPoints, bool finished,
                   const Transform::Matrix3x3& transform, double x, double y, double distance, double* t,
                   bool* isFeather) {
    if (controlPoints.empty()) return -1;
    // Lists of different lengths switch the feather tests off, since both are read with the same
    // index.
    const bool hasFeather = featherPoints.size() == controlPoints.size();
    if (controlPoints.size() == 1) {
        const auto inBox = [&](const ControlPointValues& p) {
            const Point q = applyTransform(transform, p.position);
            return x - distance <= q.x && q.x <= x + distance && y - distance <= q.y && q.y <= y + distance;
        };
        if (inBox(controlPoints.front())) {
            *isFeather = false;
            return 0;
        }
        if (hasFeather && inBox(featherPoints.front())) {
            *isFeather = true;
            return 0;
        }
        return -1;
    }
    for (std::size_t i = 0; i < controlPoints.size(); ++i) {
        std::size_t next = i + 1;
        if (next == controlPoints.size()) {
            if (!finished) return -1;
            next = 0;
        }
        if (isPointNearSegment(controlPoints[i], controlPoints[next], transform, x, y, distance, t)) {
            *isFeather = false;
            return static_cast<int>(i);
        }
        if (hasFeather && isPointNearSegment(featherPoints[i], featherPoints[next], transform, x, y, distance, t)) {
            *isFeather = true;
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool transformMirrors(const Transform::Matrix3x3& transform, const Point& around) {
    // The Jacobian of (X / W, Y / W) has the determinant det(M) / W^3.
    const Transform::Point3D q = Transform::matApply(transform, Transform::Point3D(around.x, around.y, 1.));
    const double det = Transform::matDeterminant(transform);
    // W and its cube have the same sign, so multiplying by W gives the sign of the determinant
    // without dividing. At W = 0 the answer is false.
    return det * q.z < 0.;
}

}  // namespace Ombrix::RotoMath
