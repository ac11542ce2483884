/*
 * Checks the per-pixel arithmetic of the grade, colour correction and retime kernels against
 * values worked out by hand. The scalar functions are tested first at tight double tolerances,
 * then the row functions that apply them to float RGBA pixels and blend with the input by a mix
 * factor. Identity checks cover the settings under which an effect changes nothing.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "plugins/kelvo/kernels/Color.h"
#include "plugins/kelvo/kernels/Time.h"

namespace Kelvo::Test {
namespace {

using Rgba = std::array<float, 4>;

TEST(GradeKernel, TakesTheBlackAndWhitePointsToLiftAndGainThenAppliesGammaAndTheClamps) {
    // Red: black point 0.1, white point 0.9, lift 0.2, gain 0.8, multiply 1.5, offset -0.05, gamma 2. The line is
    // 1.5 * (0.8 - 0.2) / 0.8 = 1.125 times the value plus 1.5 * 0.2 - 0.05 - 1.125 * 0.1 = 0.1375.
    GradeParams p;
    p.blackPoint[0] = 0.1, p.whitePoint[0] = 0.9, p.lift[0] = 0.2, p.gain[0] = 0.8;
    p.multiply[0] = 1.5, p.offset[0] = -0.05, p.gamma[0] = 2;
    // Green: black and white points at 0.5, a step from lift to gain.
    p.blackPoint[1] = p.whitePoint[1] = 0.5;
    p.clampBlack = false;
    // Each case sets both clamps itself. For red at -0.2 the line gives 1.125 * -0.2 + 0.1375 =
    // -0.0875, which is negative and so skips the square root that a gamma of 2 means for positive
    // values. Green checks both sides of the step, and blue and alpha keep their default
    // parameters.
    const struct {
        bool clampBlack, clampWhite;
        int channel;
        double in, out;
    } cases[] = {
        {false, false, 0, 0.5, std::sqrt(0.7)},   // 1.125 * 0.5 + 0.1375
        {false, false, 0, 0.1, std::sqrt(0.25)},  // the black point gives 1.5 * lift + offset
        {false, false, 0, 0.9, std::sqrt(1.15)},  // the white point gives 1.5 * gain + offset
        {false, true, 0, 0.9, 1},
        {false, false, 0, -0.2, -0.0875},  // the gamma leaves negative values alone
        {true, false, 0, -0.2, 0},
        {false, false, 1, 0.4999, 0},
        {false, false, 1, 0.5, 1},
        {false, false, 2, 0.3, 0.3},
        {true, true, 3, 0.7, 0.7},
    };
    for (const auto& c : cases) {
        p.clampBlack = c.clampBlack, p.clampWhite = c.clampWhite;
        EXPECT_NEAR(Grade(p).apply(c.channel, c.in), c.out, 1e-12) << c.channel << ": " << c.in;
    }

    // The last case left both clamps on, so they are switched off before the row is graded.
    p.clampBlack = p.clampWhite = false;
    const Rgba in{0.5f, 0.5f, 0.3f, 0.7f};
    Rgba out{};
    gradeRow(Grade(p), 0.5, in.data(), out.data(), 1);
    // A mix of 0.5 lands midway between input and result: green steps from 0.5 to 1 and ends at
    // 0.75, while blue and alpha do not change.
    const Rgba halfway{float(0.5 + 0.5 * (std::sqrt(0.7) - 0.5)), 0.75f, 0.3f, 0.7f};
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(out[c], halfway[c], 1e-6) << c;
}

TEST(GradeKernel, IsAnIdentityOnlyWithDefaultValuesAndNoClamp) {
    GradeParams p;
    EXPECT_FALSE(Grade(p).identity()) << "the black clamp is on by default";
    p.clampBlack = false;
    EXPECT_TRUE(Grade(p).identity());
    // A change in alpha alone is enough to end the identity.
    p.gamma[3] = 0.5;
    EXPECT_FALSE(Grade(p).identity());
    p.gamma[3] = 1, p.blackPoint[2] = p.lift[2] = 0.25;  // a black point taken to itself changes nothing
    EXPECT_TRUE(Grade(p).identity());
}

TEST(ColorCorrectKernel, CorrectsEachTonalRangeByItsWeightThenTheWhole) {
    const std::array<double, 3> rgb{0.2, 0.4, 0.6};
    const double luma = 0.2126 * 0.2 + 0.7152 * 0.4 + 0.0722 * 0.6;  // 0.37192
    EXPECT_NEAR(luminance(rgb), luma, 1e-12);
    ColorCorrection c;
    // With no saturation each channel collapses to the luminance of the pixel.
    c.saturation = {0, 0, 0};
    EXPECT_NEAR(c.apply(rgb)[2], luma, 1e-12);
    c = {};
    // The distance from 0.18 doubles: 0.2 becomes 0.18 + 2 * 0.02 = 0.22, and 0.6 becomes 0.18 + 2
    // * 0.42 = 1.02. The result is not limited to 1.
    c.contrast = {2, 2, 2};  // about 0.18
    EXPECT_NEAR(c.apply(rgb)[0], 0.22, 1e-12);
    EXPECT_NEAR(c.apply(rgb)[2], 1.02, 1e-12);
    c = {};
    // Gamma comes first, then gain, then offset. Green has a gamma of 1, so it gives 0.4 * 2 + 0.1
    // = 0.9.
    c.gamma = {2, 1, 1}, c.gain = {2, 2, 2}, c.offset = {0.1, 0.1, 0.1};
    EXPECT_NEAR(c.apply(rgb)[0], std::sqrt(0.2) * 2 + 0.1, 1e-12);
    EXPECT_NEAR(c.apply(rgb)[1], 0.9, 1e-12);

    const struct {
        double luminance;
        std::array<double, 3> weights;
    } weights[] = {{0, {1, 0, 0}}, {0.05, {0.5, 0.5, 0}}, {0.3, {0, 1, 0}}, {0.75, {0, 0.5, 0.5}}, {1.2, {0, 0, 1}}};
    for (const auto& w : weights) {
        // Shadows fade out from 0 to 0.1 and highlights fade in from 0.5 to 1, so 0.05 and 0.75
        // are split in half with the midtones. In each row the three weights add up to 1.
        const auto found = tonalWeights(w.luminance, 0.1, 0.5);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(found[i], w.weights[i], 1e-12) << w.luminance << " range " << i;
    }

    // Greys, whose luminance is their value: the shadows double, the highlights gain 0.2, the master adds 0.1.
    ColorCorrectParams p;
    p.shadowsEnd = 0.1, p.highlightsStart = 0.5;
    p.shadows.gain = {2, 2, 2};
    p.highlights.offset = {0.2, 0.2, 0.2};
    p.master.offset = {0.1, 0.1, 0.1};
    EXPECT_FALSE(p.identity());
    // Three RGBA pixels, one per tonal range. Their alphas differ from the colours and must come
    // out unchanged.
    const float in[] = {0.05f, 0.05f, 0.05f, 0.5f, 0.75f, 0.75f, 0.75f, 1.f, 0.3f, 0.3f, 0.3f, 0.25f};
    float out[12];
    colorCorrectRow(p, 1, in, out, 3);
    const float expected[] = {0.175f, 0.175f, 0.175f, 0.5f,  // 0.5 * 0.1 + 0.5 * 0.05, then + 0.1
                              0.95f,  0.95f,  0.95f,  1.f,   // 0.5 * 0.95 + 0.5 * 0.75, then + 0.1
                              0.4f,   0.4f,   0.4f,   0.25f};
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(out[i], expected[i], 1e-6) << i;
    // Half the mix: 0.05 + 0.5 * (0.175 - 0.05) = 0.1125.
    colorCorrectRow(p, 0.5, in, out, 1);
    EXPECT_NEAR(out[0], 0.1125, 1e-6);
    EXPECT_TRUE(ColorCorrectParams().identity());
}

TEST(RetimeKernel, ShowsTheNearestFrameOrBlendsTheTwoAround) {
    // Blending takes the frame below and the one above, also for negative times: -0.5 lies between
    // -1 and 0. Without blending 3.5 goes up to 4. A time within rounding error of a whole frame
    // counts as that frame, so 2.9999999 gives 3 alone with no weight.
    const struct {
        double time;
        bool blend;
        SourceFrames frames;
    } cases[] = {
        {3.25, true, {3, 4, 0.25}},   {3.25, false, {3, 3, 0}},   {3.5, false, {4, 4, 0}},
        {2.9999999, true, {3, 3, 0}}, {-0.5, true, {-1, 0, 0.5}}, {7, true, {7, 7, 0}},
    };
    for (const auto& c : cases) {
        const SourceFrames found = sourceFrames(c.time, c.blend);
        EXPECT_EQ(found.first, c.frames.first) << c.time;
        EXPECT_EQ(found.last, c.frames.last) << c.time;
        EXPECT_NEAR(found.weight, c.frames.weight, 1e-9) << c.time;
    }
    const float a[] = {0, 0.5f, 1, 1}, b[] = {1, 0.5f, 0, 0};
    float out[4];
    // The weight belongs to the second row, so alpha is 1 + 0.25 * (0 - 1) = 0.75.
    blendRows(a, b, 0.25, out, 1);
    EXPECT_FLOAT_EQ(out[0], 0.25f);
    EXPECT_FLOAT_EQ(out[1], 0.5f);
    EXPECT_FLOAT_EQ(out[2], 0.75f);
    EXPECT_FLOAT_EQ(out[3], 0.75f);
}

}  // namespace
}  // namespace Kelvo::Test
