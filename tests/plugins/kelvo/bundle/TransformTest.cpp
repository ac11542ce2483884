/*
 * Checks the Transform and CornerPin plug-ins in the test host, both by the pixels they render and
 * by the matrix they hand to the host. Expected pixels come from mapping an output pixel back into
 * the noise source, while expected matrices map source to output. Parameters stay set on an
 * instance, so later steps of a test build on earlier ones, and some put a value back before they
 * go on. The impulse filter is used where a render must equal source pixels exactly.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tests/plugins/kelvo/bundle/Host.h"

namespace Kelvo::Test {
namespace {

constexpr double kImpulse = 0, kBilinear = 2;

// Compares 3 x 3 matrices stored row by row, with the translation at indices 2 and 5. The size
// check comes first because a declined transform gives an empty vector, which the loop would read
// past.
void expectMatrix(const std::vector<double>& m, const std::vector<double>& expected) {
    ASSERT_EQ(m.size(), 9u);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(m[i], expected[i], 1e-9) << i;
}

// The order of the members matters: `input` is initialised from `transform` and `source`, so both
// must be declared before it.
struct TransformFixture : testing::Test {
    std::unique_ptr<FakePlugin> transform = instantiate("kelvo.openfx.TransformPlugin");
    Pixels source = noise({0, 0, 16, 16}, 4, 7);
    std::shared_ptr<FakeSource> input = connect(*transform, kOfxImageEffectSimpleSourceClipName, source);
};

TEST_F(TransformFixture, RotatesCounterClockwiseInDegreesAboutTheCentre) {
    setParam(*transform, "rotate", {90});
    setParam(*transform, "center", {8, 8});
    setParam(*transform, "filter", {kImpulse});
    const Pixels out = render(*transform, {0, 0, 16, 16});
    ASSERT_FALSE(out.values.empty());
    // Pixel (x, y) has its centre at (x + 0.5, y + 0.5). Turned back by 90 degrees about (8, 8)
    // that is (y + 0.5, 15.5 - x), the centre of source pixel (y, 15 - x). So output (0, 0) shows
    // source (0, 15).
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            for (int c = 0; c < 4; ++c) ASSERT_EQ(out.at(x, y)[c], source.at(y, 15 - x)[c]) << x << ',' << y;
    // The host gets the same map in pixels at its render scale.
    std::string clip;
    // At full size the map is (16 - y, x). At scale 0.5 the rotation part stays and the
    // translation halves, from 16 to 8.
    expectMatrix(transformOf(*transform, 1, 0.5, &clip), {0, -1, 8, 1, 0, 0, 0, 0, 1});
    EXPECT_EQ(clip, kOfxImageEffectSimpleSourceClipName);
    EXPECT_NE(isIdentity(*transform, 1).status, kOfxStatOK);
}

TEST_F(TransformFixture, PixelsTwiceAsWideAsTallStretchTheMatrix) {
    transform->instance()
        .clip(kOfxImageEffectSimpleSourceClipName)
        ->props.set(kOfxImagePropPixelAspectRatio, std::vector<double>{2});
    // Turning about the origin leaves no translation, so the matrix shows the effect of the pixel
    // aspect alone.
    setParam(*transform, "rotate", {90});
    setParam(*transform, "center", {0, 0});
    // Pixel (x, y) is canonical (2x, y), which turns to (-y, 2x), which is pixel (-y / 2, 2x).
    expectMatrix(transformOf(*transform, 1, 1), {0, -0.5, 0, 2, 0, 0, 0, 0, 1});
}

TEST_F(TransformFixture, DefaultsAreTheIdentityAndInvertUndoesTheTransform) {
    const Identity identity = isIdentity(*transform, 1);
    EXPECT_EQ(identity.status, kOfxStatOK);
    EXPECT_EQ(identity.clip, kOfxImageEffectSimpleSourceClipName);
    setParam(*transform, "translate", {3, -2});
    setParam(*transform, "center", {8, 8});
    setParam(*transform, "scale", {2, 5});  // uniform: both axes by 2
    // Scaling by 2 about 8 and then moving gives x' = 2 * (x - 8) + 8 + 3 = 2 * x - 5, and
    // likewise y' = 2 * y - 10.
    expectMatrix(transformOf(*transform, 1, 1), {2, 0, 3 - 8, 0, 2, -2 - 8, 0, 0, 1});
    setParam(*transform, "invert", {1});
    // Solving x' = 2 * x - 5 for x gives 0.5 * x' + 2.5, and y' = 2 * y - 10 gives 0.5 * y' + 5.
    expectMatrix(transformOf(*transform, 1, 1), {0.5, 0, 2.5, 0, 0.5, 5, 0, 0, 1});
    // The source's 16 pixels shrink to 8, from (2.5, 5), held by whole pixels.
    for (double scale : {1.0, 0.5}) {
        // In x, 2.5 to 10.5 widens to 2 to 11. The answer is the same at half scale, so the
        // rounding is to full-size pixels: rounding 1.25 to 5.25 in half-size pixels would give 1
        // to 6, which is 2 to 12.
        const OfxRectD rod = regionOfDefinition(*transform, scale);
        EXPECT_DOUBLE_EQ(rod.x1, 2) << scale;
        EXPECT_DOUBLE_EQ(rod.y1, 5) << scale;
        EXPECT_DOUBLE_EQ(rod.x2, 11) << scale;
        EXPECT_DOUBLE_EQ(rod.y2, 13) << scale;
    }
}

TEST_F(TransformFixture, WithoutBlackOutsideTheEdgeFillsTheFrameWhereTheSourceMovedAway) {
    setParam(*transform, "translate", {4, 0});
    setParam(*transform, "filter", {kImpulse});
    OfxRectD rod = regionOfDefinition(*transform, 1);
    EXPECT_EQ((std::vector<double>{rod.x1, rod.y1, rod.x2, rod.y2}), (std::vector<double>{4, 0, 20, 16}));
    setParam(*transform, "black_outside", {0});
    // The project of the test host is 64 x 48: the left columns that the source left are part of the picture.
    rod = regionOfDefinition(*transform, 1);
    // The region is now the project joined with the moved source, which lies within it.
    EXPECT_EQ((std::vector<double>{rod.x1, rod.y1, rod.x2, rod.y2}), (std::vector<double>{0, 0, 64, 48}));
    const Pixels out = render(*transform, {0, 0, 16, 16});
    ASSERT_FALSE(out.values.empty());
    // Output columns 0 to 3 map to source columns -4 to -1, which take the nearest one, column 0.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 4; ++x)
            for (int c = 0; c < 4; ++c) ASSERT_EQ(out.at(x, y)[c], source.at(0, y)[c]) << x << ',' << y;
}

TEST_F(TransformFixture, AMatrixTheHostAttachedToTheSourceIsAppliedInTheSameResample) {
    // Two rotations of 30 degrees, the first handed over by the host, resample once: as one of 60 degrees does.
    auto first = instantiate("kelvo.openfx.TransformPlugin");
    for (FakePlugin* t : {first.get(), transform.get()}) {
        setParam(*t, "rotate", {30});
        setParam(*t, "center", {8, 8});
        setParam(*t, "filter", {kBilinear});
    }
    // The host passes on the first node's matrix with pixels that are still untouched. Rendering
    // the first node and feeding its result would filter twice.
    input->matrix = transformOf(*first, 1, 1);
    ASSERT_EQ(input->matrix.size(), 9u);
    const Pixels twice = render(*transform, {0, 0, 16, 16});
    // Without this the 60 degree render would also get the first 30 degrees.
    input->matrix.clear();
    setParam(*transform, "rotate", {60});
    const Pixels once = render(*transform, {0, 0, 16, 16});
    ASSERT_EQ(twice.values.size(), once.values.size());
    for (std::size_t i = 0; i < once.values.size(); ++i) ASSERT_NEAR(twice.values[i], once.values[i], 1e-5) << i;
}

TEST_F(TransformFixture, MotionBlurAveragesTheShutterAndIsNoSingleMatrix) {
    setParam(*transform, "translate", {2, 0});
    setParam(*transform, "filter", {kImpulse});
    // A matrix is there before motion blur is on, so the empty answer below is due to the blur.
    EXPECT_FALSE(transformOf(*transform, 1, 1).empty());
    setParam(*transform, "motionBlur", {1});
    EXPECT_TRUE(transformOf(*transform, 1, 1).empty());
    // The test host's parameters do not animate: every sample of the shutter sees the same move, which blurs nothing.
    const Pixels out = render(*transform, {0, 0, 16, 16});
    // Columns 0 and 1 are skipped, as the move by 2 brings them from outside the source.
    for (int y = 0; y < 16; ++y)
        for (int x = 2; x < 16; ++x)
            for (int c = 0; c < 4; ++c) ASSERT_NEAR(out.at(x, y)[c], source.at(x - 2, y)[c], 1e-6);
}

TEST(CornerPinPlugin, MovesTheFromPointsOntoTheToPoints) {
    auto pin = instantiate("kelvo.openfx.CornerPinPlugin");
    const Pixels source = noise({0, 0, 12, 10}, 4, 5);
    connect(*pin, kOfxImageEffectSimpleSourceClipName, source);
    const double from[4][2] = {{0, 0}, {12, 0}, {12, 10}, {0, 10}};
    for (int i = 0; i < 4; ++i) {
        setParam(*pin, "from" + std::to_string(i + 1), {from[i][0], from[i][1]});
        setParam(*pin, "to" + std::to_string(i + 1), {from[i][0], from[i][1]});
    }
    // With each "to" point on its "from" point the pin changes nothing.
    EXPECT_EQ(isIdentity(*pin, 1).status, kOfxStatOK);
    // Moving all four corners by (3, 1) makes the pin a plain translation, so whole pixels can be
    // compared exactly.
    for (int i = 0; i < 4; ++i) setParam(*pin, "to" + std::to_string(i + 1), {from[i][0] + 3, from[i][1] + 1});
    setParam(*pin, "filter", {kImpulse});
    const Pixels out = render(*pin, {0, 0, 15, 11});
    for (int y = 1; y < 11; ++y)
        for (int x = 3; x < 15; ++x)
            for (int c = 0; c < 4; ++c) ASSERT_EQ(out.at(x, y)[c], source.at(x - 3, y - 1)[c]) << x << ',' << y;
    // A perspective pin: the matrix the host gets takes each corner to its target.
    const double to[4][2] = {{1, 2}, {10, 0}, {13, 9}, {-1, 12}};
    for (int i = 0; i < 4; ++i) setParam(*pin, "to" + std::to_string(i + 1), {to[i][0], to[i][1]});
    const std::vector<double> m = transformOf(*pin, 1, 1);
    ASSERT_EQ(m.size(), 9u);
    for (int i = 0; i < 4; ++i) {
        // A perspective matrix gives homogeneous coordinates, so x and y are divided by w. Corner
        // (0, 0) becomes (m[2] / m[8], m[5] / m[8]), which must be (1, 2).
        const double x = from[i][0], y = from[i][1], w = m[6] * x + m[7] * y + m[8];
        EXPECT_NEAR((m[0] * x + m[1] * y + m[2]) / w, to[i][0], 1e-9);
        EXPECT_NEAR((m[3] * x + m[4] * y + m[5]) / w, to[i][1], 1e-9);
    }
    // The extra matrix acts after the pin.
    for (int i = 0; i < 4; ++i) setParam(*pin, "to" + std::to_string(i + 1), {from[i][0], from[i][1]});
    setParam(*pin, "transform_row1", {2, 0, 5});
    expectMatrix(transformOf(*pin, 1, 1), {2, 0, 5, 0, 1, 0, 0, 0, 1});
    // The first row goes back to the identity, or its scale and shift would show in the matrix
    // below.
    setParam(*pin, "transform_row1", {1, 0, 0});
    for (int i = 0; i < 4; ++i) setParam(*pin, "to" + std::to_string(i + 1), {to[i][0], to[i][1]});
    // With one pair left, a translation.
    for (int i = 1; i < 4; ++i) setParam(*pin, "enable" + std::to_string(i + 1), {0});
    // The pair left takes (0, 0) to (1, 2), which is the translation.
    expectMatrix(transformOf(*pin, 1, 1), {1, 0, 1, 0, 1, 2, 0, 0, 1});
}

}  // namespace
}  // namespace Kelvo::Test
