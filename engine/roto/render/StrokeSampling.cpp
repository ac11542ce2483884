/*
 * Turns the keyframes of a sub-stroke into drawable points and bounding boxes. Each pair of
 * neighbouring keyframes becomes a segment of Bezier control values whose positions are put
 * through the item's transform before anything is measured. evaluateStrokeInternal() samples these
 * segments and can box the samples, while subStrokeBoundingBox() boxes the curves without
 * sampling. Both leave out a segment with a position that is not finite and go on with the next.
 */
#include "engine/roto/render/StrokeSampling.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "engine/roto/render/BezierMath.h"

namespace Ombrix::StrokeSampling {

namespace {

/// One channel of the segment from `k0` to `k1` as Bezier control values; `dt` is a third of the x keys' gap.
struct Cubic {
    double c0, c1, c2, c3;
};

// Moves from each end along its derivative for a third of the gap. Values 10 and 20 with
// derivatives 3 and 1 over a gap of 6 (dt = 2) give 10, 16, 18, 20.
Cubic cubicOf(const KeyFrame& k0, const KeyFrame& k1, double dt) {
    return {k0.getValue(), k0.getValue() + k0.getRightDerivative() * dt, k1.getValue() - k1.getLeftDerivative() * dt,
            k1.getValue()};
}

double eval(const Cubic& c, double u) {
    return RotoMath::bezierEval(c.c0, c.c1, c.c2, c.c3, u);
}

struct Segment {
    Point p[4];
    Cubic pressure;
};

Segment segmentOf(KeyFrameSet::const_iterator x0, KeyFrameSet::const_iterator y0, KeyFrameSet::const_iterator p0,
                  const Transform::Matrix3x3& transform) {
    const auto x1 = std::next(x0), y1 = std::next(y0), p1 = std::next(p0);
    // The gap is read from x and used for y and pressure too, so the three curves must have their
    // keyframes at the same times.
    const double dt = (x1->getTime() - x0->getTime()) / 3.;
    const Cubic cx = cubicOf(*x0, *x1, dt);
    const Cubic cy = cubicOf(*y0, *y1, dt);
    Segment s;
    s.p[0] = RotoMath::applyTransform(transform, {cx.c0, cy.c0});
    s.p[1] = RotoMath::applyTransform(transform, {cx.c1, cy.c1});
    s.p[2] = RotoMath::applyTransform(transform, {cx.c2, cy.c2});
    s.p[3] = RotoMath::applyTransform(transform, {cx.c3, cy.c3});
    s.pressure = cubicOf(*p0, *p1, dt);
    return s;
}

bool isFinite(const Segment& s) {
    for (const Point& p : s.p) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
    }
    return true;
}

void widen(RectD* box, double margin) {
    box->x1 -= margin;
    box->y1 -= margin;
    box->x2 += margin;
    box->y2 += margin;
}

}  // namespace

void evaluateStrokeInternal(const SubStrokeKeys& keys, const Transform::Matrix3x3& transform, unsigned mipMapLevel,
                            bool pressureAffectsSize, double halfBrushSize, StrokePoints* points, RectD* bbox) {
    // Starts inverted, so the first sample's minimum and maximum replace all four sides.
    if (bbox) bbox->setupInfinity();
    if (keys.x.empty()) return;
    const double margin = std::max(halfBrushSize + 1., 0.5);
    const double scale = static_cast<double>(1u << mipMapLevel);
    if (keys.x.size() == 1 && !keys.y.empty() && !keys.pressure.empty()) {
        const Point p = RotoMath::applyTransform(transform, {keys.x.begin()->getValue(), keys.y.begin()->getValue()});
        const double pressure = keys.pressure.begin()->getValue();
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
        points->emplace_back(Point{p.x / scale, p.y / scale}, pressure);
        if (bbox) {
            bbox->set(p.x, p.y, p.x, p.y);
            widen(bbox, margin * (pressureAffectsSize ? pressure : 1.));
        }
        return;
    }
    double largestFactor = 0.;
    auto x = keys.x.begin();
    auto y = keys.y.begin();
    auto p = keys.pressure.begin();
    for (; x != keys.x.end() && y != keys.y.end() && p != keys.pressure.end(); ++x, ++y, ++p) {
        // The last keyframe starts no segment, and the shortest of the three sets ends the walk.
        if (std::next(x) == keys.x.end() || std::next(y) == keys.y.end() || std::next(p) == keys.pressure.end()) break;
        const Segment s = segmentOf(x, y, p, transform);
        if (!isFinite(s)) continue;
        const double length = std::hypot(s.p[1].x - s.p[0].x, s.p[1].y - s.p[0].y) +
                              std::hypot(s.p[2].x - s.p[1].x, s.p[2].y - s.p[1].y) +
                              std::hypot(s.p[3].x - s.p[2].x, s.p[3].y - s.p[2].y);
        // A control polygon of length 40 gives 10 samples at u = 0, 1/9 and so on up to 1; one
        // shorter than 8 still gives 2, which keeps n - 1 below from being zero. A keyframe
        // between two segments is sampled twice, as the end of one and the start of the next.
        const double wanted = std::max(0.25 * length, 2.);
        const int n =
            wanted < RotoMath::kMaxSamplesPerSegment ? static_cast<int>(wanted) : RotoMath::kMaxSamplesPerSegment;
        const double factor = pressureAffectsSize ? std::max(p->getValue(), std::next(p)->getValue()) : 1.;
        // One margin serves the whole box, so the largest factor of the sampled segments is kept.
        // Half a brush of 12.5 and a largest pressure of 0.8 widen it by 13.5 * 0.8 = 10.8.
        largestFactor = std::max(largestFactor, factor);
        for (int i = 0; i < n; ++i) {
            const double u = static_cast<double>(i) / (n - 1);
            const Point q = RotoMath::bezierPoint(s.p[0], s.p[1], s.p[2], s.p[3], u);
            if (bbox) {
                bbox->x1 = std::min(bbox->x1, q.x);
                bbox->y1 = std::min(bbox->y1, q.y);
                bbox->x2 = std::max(bbox->x2, q.x);
                bbox->y2 = std::max(bbox->y2, q.y);
            }
            points->emplace_back(Point{q.x / scale, q.y / scale}, eval(s.pressure, u));
        }
    }
    if (bbox && !points->empty()) widen(bbox, largestFactor * margin);
}

RectD subStrokeBoundingBox(const SubStrokeKeys& keys, const Transform::Matrix3x3& transform, bool pressureAffectsSize,
                           double brushSize) {
    RectD result;
    if (keys.x.empty() || keys.y.empty() || keys.pressure.empty()) return result;
    const double half = brushSize * 0.5 + 1.;
    if (keys.x.size() == 1) {
        const Point p = RotoMath::applyTransform(transform, {keys.x.begin()->getValue(), keys.y.begin()->getValue()});
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return result;
        result.set(p.x, p.y, p.x, p.y);
        widen(&result, half * (pressureAffectsSize ? keys.pressure.begin()->getValue() : 1.));
        return result;
    }
    bool any = false;
    auto x = keys.x.begin();
    auto y = keys.y.begin();
    auto p = keys.pressure.begin();
    for (; std::next(x) != keys.x.end() && std::next(y) != keys.y.end() && std::next(p) != keys.pressure.end();
         ++x, ++y, ++p) {
        const Segment s = segmentOf(x, y, p, transform);
        if (!isFinite(s)) continue;
        RectD box;
        box.setupInfinity();
        RotoMath::bezierPointBboxUpdate(s.p[0], s.p[1], s.p[2], s.p[3], &box);
        // Widened segment by segment, so heavy pressure in one place does not enlarge the box
        // around the lighter parts.
        widen(&box, half * (pressureAffectsSize ? std::max(p->getValue(), std::next(p)->getValue()) : 1.));
        // The first box is assigned, not merged, so the default value of `result` has no part in
        // the union.
        if (!any) {
            result = box;
            any = true;
        } else {
            result.merge(box);
        }
    }
    return result;
}

// Null boxes are kept away from merge() on both sides, so boxes can be gathered starting from a
// null one.
void uniteBoxes(RectD* box, const RectD& other) {
    if (other.isNull()) return;
    if (box->isNull()) {
        *box = other;
        return;
    }
    box->merge(other);
}

}  // namespace Ombrix::StrokeSampling
