/*
 * Checks image sampling and motion models against values worked out by hand. The sampling tests
 * mostly use ramp images, linear in x and y, which bilinear interpolation reproduces, so the
 * expected number at a point inside the image is the ramp's own formula. The motion tests move the
 * corners of one rectangle by a known motion, build a warp from the two corner sets and require it
 * to map the first set onto the second. They then pin down how some of the warps store their
 * parameters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "libs/tracking/region/MotionModels.h"
#include "libs/tracking/region/Sampling.h"
#include "tests/libs/tracking/SyntheticImages.h"

namespace Ombrix::Test {
namespace {

using tracking::Array3D;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Pixel (x, y) holds 10 x + y, on a 4 x 3 image.
const Array3D<float>& Grid() {
    static const Array3D<float> image = MakeImage(4, 3, [](double x, double y) { return 10 * x + y; });
    return image;
}

TEST(BilinearSample, InterpolatesExtrapolatesAndClampsAlongEachAxis) {
    const struct {
        float x, y, expected;
    } cases[] = {
        {2, 1, 21},
        {1.5f, 0.5f, 15.5f},
        {2.25f, 1.75f, 24.25f},
        {-0.5f, 1, -4},  // between -1 and 0: 1.5 of pixel 0
                         // and -0.5 of pixel 1
        {-1.5f, 1, 1},
        {3, 2, 32},
        {3.5f, 2.9f, 32},
        {7, -3, 30},
        {float(kNaN), 1, 1},
    };
    // BilinearSample takes y before x, while the table lists x first. Inside the image the ramp
    // gives the answer, as 22.5 + 1.75 = 24.25 for (2.25, 1.75). Far outside, each axis is clamped
    // by itself: (7, -3) reads pixel (3, 0), which is 30. An x that is not a number has to read
    // column 0.
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(tracking::BilinearSample(Grid(), c.y, c.x), c.expected) << c.x << " " << c.y;
    const Array3D<float> one = MakeImage(1, 1, [](double, double) { return 4; });
    EXPECT_EQ(tracking::BilinearSample(one, 0.7f, -0.4f), 4);
}

TEST(QuadInImage, AcceptsCornersFromZeroToBelowTheSize) {
    const struct {
        double x, y;
        bool inside;
    } cases[] = {{0, 0, true},       {3.999, 2.999, true}, {4, 1, false},    {1, 3, false},
                 {-0.001, 1, false}, {1, -0.001, false},   {kNaN, 1, false}, {1, kNaN, false}};
    for (const auto& c : cases) {
        // Three corners lie inside, so the fourth alone decides the answer. The fifth point, at
        // 100, is far outside and must be ignored, or the cases expected to be true would fail.
        const double xs[5] = {1, 2, 2, c.x, 100}, ys[5] = {1, 1, 2, c.y, 100};
        EXPECT_EQ(tracking::QuadInImage(Grid(), xs, ys), c.inside) << c.x << " " << c.y;
    }
}

TEST(SamplePlanarPatch, ResamplesTheQuadOntoAGridAndLocatesTheFifthPoint) {
    const Array3D<float> image = MakeImage(30, 30, [](double x, double y) { return 10 * x + y; });
    // The quad is 4 wide and 2 high and is sampled 4 by 2, so one step is one pixel: the first
    // sample sits on corner (10, 20), and the far edges at 14 and 22 are not sampled. The fifth
    // point (12, 21) is 2 steps across and 1 down, hence u = 2 and v = 1.
    const double xs[5] = {10, 14, 14, 10, 12}, ys[5] = {20, 20, 22, 22, 21};
    Array3D<float> patch;
    double u = 0, v = 0;
    ASSERT_TRUE(tracking::SamplePlanarPatch(image, xs, ys, 4, 2, nullptr, &patch, &u, &v));
    ASSERT_EQ(patch.Height(), 2);
    ASSERT_EQ(patch.Width(), 4);
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 4; ++j) EXPECT_FLOAT_EQ(patch(i, j), 10 * (10 + j) + 20 + i) << i << " " << j;
    }
    EXPECT_NEAR(u, 2, 1e-12);
    EXPECT_NEAR(v, 1, 1e-12);

    const Array3D<float> half = MakeImage(30, 30, [](double, double) { return 0.5; });
    ASSERT_TRUE(tracking::SamplePlanarPatch(image, xs, ys, 4, 2, &half, &patch, &u, &v));
    // The mask multiplies the samples: patch(1, 2) lies at (12, 21), where the image holds 141,
    // and becomes 70.5.
    EXPECT_FLOAT_EQ(patch(1, 2), 0.5f * (10 * 12 + 21));

    Array3D<float> empty;
    // Zero rows count as success with an empty patch, not as a failure.
    ASSERT_TRUE(tracking::SamplePlanarPatch(image, xs, ys, 4, 0, nullptr, &empty, &u, &v));
    EXPECT_TRUE(empty.IsEmpty());

    // An x of 30 equals the image's width, the first value outside. The call must fail without
    // resizing its output.
    const double outside[5] = {10, 30, 14, 10, 12};
    Array3D<float> untouched(3, 3, 1);
    EXPECT_FALSE(tracking::SamplePlanarPatch(image, outside, ys, 4, 2, nullptr, &untouched, &u, &v));
    EXPECT_EQ(untouched.Width(), 3);
}

// Corners of a 20 x 12 rectangle around (50, 40), moved by a motion of the plane.
struct Quad {
    double x[4] = {40, 60, 60, 40}, y[4] = {34, 34, 46, 46};
};

template <typename Warp>
void ExpectMapsCornersOnto(const Quad& from, const Quad& to, const char* name) {
    const Warp warp(from.x, from.y, to.x, to.y);
    for (int i = 0; i < 4; ++i) {
        double x, y;
        warp.MapPoint(warp.parameters, from.x[i], from.y[i], &x, &y);
        EXPECT_NEAR(x, to.x[i], 1e-9) << name << " corner " << i;
        EXPECT_NEAR(y, to.y[i], 1e-9) << name << " corner " << i;
    }
}

TEST(MotionModels, StartFromTheMotionBetweenTheirCornerSets) {
    const Quad reference;
    Quad shifted, scaled, turned, sheared;
    for (int i = 0; i < 4; ++i) {
        const double dx = reference.x[i] - 50, dy = reference.y[i] - 40;
        shifted.x[i] = reference.x[i] + 2.5, shifted.y[i] = reference.y[i] - 1.25;
        scaled.x[i] = 50 + 2 * dx, scaled.y[i] = 40 + 2 * dy;
        // A quarter turn plus a shift of (1, 2): the corner (40, 34), at (-10, -6) from the
        // centre, goes to (57, 32).
        turned.x[i] = 51 - dy, turned.y[i] = 42 + dx;
        sheared.x[i] = 50 + dx + 0.3 * dy, sheared.y[i] = 40 + 1.1 * dy;
    }
    ExpectMapsCornersOnto<tracking::TranslationWarp>(reference, shifted, "translation");
    ExpectMapsCornersOnto<tracking::TranslationScaleWarp>(reference, scaled, "scale");
    ExpectMapsCornersOnto<tracking::TranslationRotationWarp>(reference, turned, "rotation");
    ExpectMapsCornersOnto<tracking::TranslationRotationScaleWarp>(reference, scaled, "rotation and scale");
    ExpectMapsCornersOnto<tracking::TranslationRotationScaleWarp>(reference, turned, "rotation and scale");
    ExpectMapsCornersOnto<tracking::AffineWarp>(reference, sheared, "affine");
    Quad projected = reference;
    // Moving a single corner breaks the parallelogram, which no affine map can do, so this case
    // needs the perspective terms.
    projected.x[2] = 63, projected.y[2] = 49;
    ExpectMapsCornersOnto<tracking::HomographyWarp>(reference, projected, "homography");

    // The scale is stored as its excess over 1, so doubling gives 1.
    EXPECT_DOUBLE_EQ(tracking::TranslationScaleWarp(reference.x, reference.y, scaled.x, scaled.y).parameters[2], 1);
    EXPECT_NEAR(tracking::TranslationRotationWarp(reference.x, reference.y, turned.x, turned.y).parameters[2], M_PI / 2,
                1e-12);
    const tracking::HomographyWarp homography(reference.x, reference.y, shifted.x, shifted.y);
    // Homography parameters are offsets from the identity matrix: a pure shift leaves the diagonal
    // entries at 0.
    const double expected[8] = {0, 0, 2.5, 0, 0, -1.25, 0, 0};
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(homography.parameters[i], expected[i], 1e-9) << i;
    const tracking::AffineWarp identity(reference.x, reference.y, reference.x, reference.y);
    // Affine parameters hold the diagonal in full, so the identity has ones at 2 and 5.
    const double identityParameters[6] = {0, 0, 1, 0, 0, 1};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(identity.parameters[i], identityParameters[i], 1e-12) << i;
}

}  // namespace
}  // namespace Ombrix::Test
