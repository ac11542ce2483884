/*
 * Checks the 3x3 matrices behind the geometric effects by sending points through them and
 * comparing where they land. It covers transforms built from parameters, maps fitted to one to
 * four point pairs, inversion, and the change between canonical and pixel coordinates. Fits from
 * degenerate points must report failure.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "plugins/kelvo/kernels/Matrix.h"

namespace Kelvo::Test {
namespace {

void expectPoint(Point p, double x, double y) {
    EXPECT_NEAR(p.x, x, 1e-9);
    EXPECT_NEAR(p.y, y, 1e-9);
}

TEST(CanonicalTransform, RotatesCounterClockwiseAboutTheCentreThenScalesSkewsAndMoves) {
    // 90 degrees about (10, 0): (11, 0) goes to (10, 1).
    expectPoint(apply(canonicalTransform(0, 0, 1, 1, 0, 0, false, M_PI / 2, 10, 0), {11, 0}), 10, 1);
    // Scale about the centre, then translate.
    expectPoint(apply(canonicalTransform(5, -1, 2, 3, 0, 0, false, 0, 1, 1), {2, 2}), 1 + 2 + 5, 1 + 3 - 1);
    // The two skew orders agree with one skew at 0 and differ in where 1 + kx·ky goes with both.
    const Matrix3 xy = canonicalTransform(0, 0, 1, 1, 0.5, 0, false, 0, 0, 0);
    const Matrix3 yx = canonicalTransform(0, 0, 1, 1, 0.5, 0, true, 0, 0, 0);
    EXPECT_EQ(xy.m, yx.m);
    // 1 + 0.5 * 0.25 = 1.125 appears in the x diagonal for one order and in the y diagonal for the
    // other.
    const Matrix3 both = canonicalTransform(0, 0, 1, 1, 0.5, 0.25, false, 0, 0, 0);
    const Matrix3 bothYX = canonicalTransform(0, 0, 1, 1, 0.5, 0.25, true, 0, 0, 0);
    EXPECT_DOUBLE_EQ(both(0, 0), 1.125);
    EXPECT_DOUBLE_EQ(both(1, 1), 1);
    EXPECT_DOUBLE_EQ(bothYX(0, 0), 1);
    EXPECT_DOUBLE_EQ(bothYX(1, 1), 1.125);
    // With no rotation, scale or skew the centre must cancel out completely, whatever its position
    // or the skew order.
    EXPECT_TRUE(canonicalTransform(0, 0, 1, 1, 0, 0, true, 0, 123, -4).isIdentity());
}

TEST(Homography, TakesEachPointToItsPartnerAndRefusesDegenerateOnes) {
    // A rectangle goes to a quadrilateral without parallel sides, which an affine map could not
    // reach.
    const std::array<Point, 4> from{{{0, 0}, {100, 0}, {100, 50}, {0, 50}}};
    const std::array<Point, 4> to{{{10, 5}, {90, 0}, {120, 70}, {-5, 40}}};
    Matrix3 h;
    ASSERT_TRUE(homography(from, to, h));
    for (int i = 0; i < 4; ++i) expectPoint(apply(h, from[i]), to[i].x, to[i].y);
    Matrix3 inverse;
    ASSERT_TRUE(invert(h, inverse));
    // An inner point that was not used for the fit must survive the trip there and back.
    const Point back = apply(inverse, apply(h, {37, 12}));
    expectPoint(back, 37, 12);
    // Points on one line do not determine a homography.
    const std::array<Point, 4> line{{{0, 0}, {1, 1}, {2, 2}, {3, 3}}};
    EXPECT_FALSE(homography(line, to, h));
}

TEST(FewerPoints, GiveAffineSimilarAndTranslatingMaps) {
    // The pairs describe a quarter turn, a doubling and a move by (5, 5): (10, 0) turns to (0,
    // 10), doubles to (0, 20) and lands on (5, 25).
    const Point from[] = {{0, 0}, {10, 0}, {0, 10}}, to[] = {{5, 5}, {5, 25}, {-15, 5}};
    Matrix3 m;
    ASSERT_TRUE(affineFromThree(from, to, m));
    for (int i = 0; i < 3; ++i) expectPoint(apply(m, from[i]), to[i].x, to[i].y);
    // Two points: a quarter turn and a doubling about the first.
    ASSERT_TRUE(similarityFromTwo(from, to, m));
    // The third pair was not given to the two-point fit, which must still predict it.
    expectPoint(apply(m, {0, 10}), -15, 5);
    expectPoint(apply(translationFromOne(from[0], to[0]), {1, 2}), 6, 7);
    // Coinciding points leave neither a direction nor a length to fit.
    const Point same[] = {{1, 1}, {1, 1}, {1, 1}};
    EXPECT_FALSE(affineFromThree(same, to, m));
    EXPECT_FALSE(similarityFromTwo(same, to, m));
}

TEST(PixelMatrices, ScaleCanonicalUnitsByRenderScaleAndPixelAspectRatio) {
    // The aspect ratio divides x only: 8 * 0.5 / 2 = 2, while y is 8 * 0.5 = 4.
    expectPoint(apply(canonicalToPixel(2, 0.5, 0.5), {8, 8}), 2, 4);
    expectPoint(apply(pixelToCanonical(2, 0.5, 0.5) * canonicalToPixel(2, 0.5, 0.5), {3, 7}), 3, 7);
}

}  // namespace
}  // namespace Kelvo::Test
