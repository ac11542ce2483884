#include <gtest/gtest.h>

#include <cmath>

#include "engine/roto/render/BezierMath.h"

namespace Ombrix::RotoMath {
namespace {

/// A corner point: both tangents on the point itself.
ControlPointValues corner(double x, double y) {
    return {{x, y}, {x, y}, {x, y}};
}

ControlPointList square(double x, double y, double side) {
    return {corner(x, y), corner(x + side, y), corner(x + side, y + side), corner(x, y + side)};
}

const Transform::Matrix3x3 kIdentity;

TEST(BezierMath, AxisBoundsFindInteriorExtremaExactly) {
    double lo = 0., hi = 0.;
    bezierAxisBounds(0., 1., -1., 0., &lo, &hi);
    // f(t) = 3t(1-t)^2 - 3t^2(1-t); f'(t) = 3(1 - 6t + 6t^2) = 0 at t = (3 -+ sqrt 3) / 6.
    const double t = (3. - std::sqrt(3.)) / 6.;
    const double expected = 3. * t * (1 - t) * (1 - t) - 3. * t * t * (1 - t);
    EXPECT_NEAR(hi, expected, 1e-12);
    EXPECT_NEAR(lo, -expected, 1e-12);
    EXPECT_NEAR(expected, 0.2887, 1e-4);

    // A straight cubic (no quadratic term) has its ends as bounds.
    bezierAxisBounds(0., 1., 2., 3., &lo, &hi);
    EXPECT_EQ(lo, 0.);
    EXPECT_EQ(hi, 3.);
}

TEST(BezierMath, PolygonDropsEachSegmentsLastSample) {
    const ControlPointList three = {corner(0, 0), corner(10, 0), corner(10, 10)};
    ParametricPoints open;
    deCasteljau(three, false, 0, 5, kIdentity, nullptr, &open, nullptr);
    ASSERT_EQ(open.size(), 8u);
    for (const ParametricPoint& p : open) EXPECT_FALSE(p.x == 10. && p.y == 10.) << "the last point is left out";

    ParametricPoints closed;
    deCasteljau(three, true, 0, 5, kIdentity, nullptr, &closed, nullptr);
    ASSERT_EQ(closed.size(), 12u);
    // The closing segment from (10, 10) back to the origin at t = 0.75, with both handles on its ends:
    // 10 (1 - t)^3 + 30 (1 - t)^2 t.
    EXPECT_DOUBLE_EQ(closed.back().x, 1.5625);
    EXPECT_DOUBLE_EQ(closed.back().y, 1.5625);

    ParametricSegments segments;
    deCasteljau({corner(0, 0), corner(10, 0)}, true, 0, 5, kIdentity, &segments, nullptr, nullptr);
    ASSERT_EQ(segments.size(), 2u) << "two finished points: there and back";
    EXPECT_EQ(segments.front().size(), 4u);
    EXPECT_EQ(segments.front().back().t, 0.75);
}

TEST(BezierMath, AutomaticCountFollowsLengthAtTheMipMapLevel) {
    const struct {
        double side;
        unsigned level;
        std::size_t samples;
    } cases[] = {{0., 0, 2}, {40., 0, 10}, {40., 1, 5}, {400., 2, 25}};
    for (const auto& c : cases) {
        ParametricPoints samples;
        // A straight segment with its handles on it: the control polygon is the segment.
        sampleBezierSegment({{0, 0}, {0, 0}, {0, 0}}, {{c.side, 0}, {c.side, 0}, {c.side, 0}}, c.level,
                            kAutomaticSampleCount, kIdentity, &samples, nullptr);
        EXPECT_EQ(samples.size(), c.samples) << c.side << " at level " << c.level;
    }
}

TEST(BezierMath, BoundsAreExactAndProjectiveTransformsAreDivided) {
    // A segment bulging up to y = 0.75 * 40 = 30 between (0, 0) and (100, 0).
    const ControlPointList arc = {{{0, 0}, {0, 0}, {0, 40}}, {{100, 0}, {100, 40}, {100, 0}}};
    RectD box;
    box.setupInfinity();
    bezierSegmentListBboxUpdate(arc, false, false, 0, kIdentity, &box);
    EXPECT_EQ(box, RectD(0, 0, 100, 30));

    // Every homogeneous coordinate doubled: the same points once divided.
    const Transform::Matrix3x3 doubled(2, 0, 0, 0, 2, 0, 0, 0, 2);
    RectD same;
    same.setupInfinity();
    bezierSegmentListBboxUpdate(arc, false, false, 1, doubled, &same);
    EXPECT_EQ(same, RectD(0, 0, 50, 15)) << "level 1 halves";

    RectD one(-5, -5, 500, 500);
    bezierSegmentListBboxUpdate({corner(3, 4)}, false, false, 0, doubled, &one);
    EXPECT_EQ(one, RectD(3, 4, 3, 4)) << "a single point replaces the box";
}

TEST(BezierMath, DerivativesReduceDegenerateSegments) {
    const ControlPointValues a = corner(0, 0);
    const ControlPointValues b = corner(10, 0);
    EXPECT_EQ(rightDerivativeAtPoint(a, b, kIdentity), (Point{10, 0})) << "degree 1: P3 - P0";
    EXPECT_EQ(leftDerivativeAtPoint(b, a, kIdentity), (Point{-10, 0}));
    const ControlPointValues p = corner(5, 5);
    EXPECT_EQ(rightDerivativeAtPoint(p, p, kIdentity), (Point{0, 0}));
    // A full cubic: 3 (P1 - P0).
    const ControlPointValues curved{{0, 0}, {0, 0}, {2, 1}};
    EXPECT_EQ(rightDerivativeAtPoint(curved, {{9, 9}, {8, 9}, {9, 9}}, kIdentity), (Point{6, 3}));
}

TEST(BezierMath, FeatherGoesAlongTheNormalUnlessMovedOnBothAxes) {
    // The middle point of a horizontal run from left to right.
    const ControlPointValues prev = corner(0, 0), cur = corner(10, 0), next = corner(20, 0);
    const Point out = expandToFeatherDistance({10, 0}, {10, 0}, 3., true, kIdentity, prev, cur, next);
    EXPECT_NEAR(out.x, 10., 1e-12);
    EXPECT_NEAR(out.y, 3., 1e-12);
    const Point in = expandToFeatherDistance({10, 0}, {10, 0}, 3., false, kIdentity, prev, cur, next);
    EXPECT_NEAR(in.y, -3., 1e-12);
    // Moved horizontally only: still on the normal.
    EXPECT_NEAR(expandToFeatherDistance({10, 0}, {14, 0}, 3., true, kIdentity, prev, cur, next).y, 3., 1e-12);
    // Moved on both axes: pushed further along its own direction (3-4-5 triangle, 5 + 5 = 10).
    const Point pushed = expandToFeatherDistance({10, 0}, {13, 4}, 5., true, kIdentity, prev, cur, next);
    EXPECT_NEAR(pushed.x, 16., 1e-12);
    EXPECT_NEAR(pushed.y, 8., 1e-12);
    EXPECT_EQ(expandToFeatherDistance({10, 0}, {13, 4}, 0., true, kIdentity, prev, cur, next), (Point{13, 4}));
}

TEST(BezierMath, WindingCountsHalfOpenEdgesToTheLeft) {
    const struct {
        Point p0, p1, position;
        int winding;
    } cases[] = {
        {{0, 0}, {0, 10}, {5, 0}, 1},   // at the lower end's height: counted
        {{0, 0}, {0, 10}, {5, 10}, 0},  // at the upper end's: not
        {{0, 10}, {0, 0}, {5, 5}, -1},  // downwards counts negative
        {{0, 0}, {0, 10}, {-5, 5}, 0},  // crossing right of the position
        {{0, 0}, {0, 10}, {0, 5}, 1},   // crossing exactly at the position
        {{0, 3}, {10, 3}, {20, 3}, 0},  // horizontal
    };
    for (const auto& c : cases) {
        int winding = 0;
        point_line_intersection(c.p0, c.p1, c.position, &winding);
        EXPECT_EQ(winding, c.winding) << c.position.x << "," << c.position.y;
    }
}

TEST(BezierMath, HitTestRefusesDegenerateTolerancesAndUsesDrawnPositions) {
    const ControlPointList box = square(0, 0, 100);
    double t = -1.;
    bool feather = true;
    EXPECT_EQ(isPointOnCurve(box, {}, true, kIdentity, 50, 1, 2., &t, &feather), 0);
    EXPECT_NEAR(t, 0.5, 0.02);
    EXPECT_FALSE(feather);
    EXPECT_EQ(isPointOnCurve(box, {}, true, kIdentity, 1, 50, 2., &t, &feather), 3) << "the closing segment";
    EXPECT_EQ(isPointOnCurve(box, {}, false, kIdentity, 1, 50, 2., &t, &feather), -1) << "unfinished: no closing";

    for (const double tolerance : {0., -1., std::nan(""), double(INFINITY)}) {
        t = -1.;
        EXPECT_FALSE(isPointNearSegment(box[0], box[1], kIdentity, 50, 0.5, tolerance, &t)) << tolerance;
        EXPECT_EQ(t, -1.);
    }

    // Under a projective transform the hit is where the point is drawn, divided by w.
    const Transform::Matrix3x3 halving(1, 0, 0, 0, 1, 0, 0, 0, 2);
    EXPECT_EQ(isPointOnCurve(box, {}, true, halving, 25, 0.5, 1., &t, &feather), 0);
    EXPECT_EQ(isPointOnCurve(box, {}, true, halving, 75, 0.5, 1., &t, &feather), -1);

    ControlPointList one = {corner(10, 10)};
    EXPECT_EQ(isPointOnCurve(one, {corner(20, 20)}, true, kIdentity, 21, 19, 1.5, &t, &feather), 0);
    EXPECT_TRUE(feather);
}

TEST(BezierMath, MirroringIsTheSignOfTheJacobian) {
    EXPECT_FALSE(transformMirrors(kIdentity, {0, 0}));
    EXPECT_TRUE(transformMirrors(Transform::matScale(-1, 1), {3, 4}));
    EXPECT_FALSE(transformMirrors(Transform::matScale(-1, -1), {3, 4}));
    // w = -1 turns the plane half round, which is no mirror; with y negated as well it is one.
    EXPECT_FALSE(transformMirrors(Transform::Matrix3x3(1, 0, 0, 0, 1, 0, 0, 0, -1), {0, 0}));
    EXPECT_TRUE(transformMirrors(Transform::Matrix3x3(1, 0, 0, 0, -1, 0, 0, 0, -1), {2, 2}));
}

}  // namespace
}  // namespace Ombrix::RotoMath
