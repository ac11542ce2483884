/*
 * Runs resampleRow over small images whose result can be worked out by hand, and once over noise
 * that oiiotool rotates as well. The helper resample drives it row by row with a single matrix
 * from output to source, and the tests compare the returned window pixel by pixel or by
 * maxDifference. In the options, the filter comes first, then whether to clamp to the source
 * range, then whether outside is black rather than the extended edge. The last test checks
 * resampleRegionOfInterest, which has to cover what the filter reads.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "plugins/kelvo/kernels/Resample.h"
#include "tests/plugins/kelvo/Pixels.h"
#include "tests/support/TempDir.h"

namespace Kelvo::Test {
namespace {

/// Resamples `source` into `window` through the map from output to source pixels.
Pixels resample(const Pixels& source, const Matrix3& outputToSource, const Rect& window, ResampleOptions options,
                int components = 4) {
    // Filled with -1, so a pixel that resampleRow leaves unwritten differs from the 0 expected
    // outside the source.
    Pixels out(window, components, -1);
    // Four floats per output pixel whatever `components` is; the rows take turns with the same
    // buffer.
    std::vector<float> scratch(4 * window.width());
    for (int y = window.y1; y < window.y2; ++y)
        resampleRow(source.constView(), &outputToSource, 1, options, out.view(), y, window.x1, window.x2,
                    scratch.data());
    return out;
}

float maxDifference(const Pixels& a, const Pixels& b) {
    float worst = 0;
    for (std::size_t i = 0; i < a.values.size(); ++i) worst = std::max(worst, std::abs(a.values[i] - b.values[i]));
    return worst;
}

TEST(Resample, TheIdentityKeepsPixelsExactlyForInterpolatingFiltersOnly) {
    const Pixels source = noise({0, 0, 12, 9}, 4, 3);
    // An interpolating filter weighs 1 at its centre and 0 at other whole distances, so at
    // identity it returns the pixel itself. Mitchell, Parzen and Notch also weigh the neighbours,
    // which visibly changes noise.
    const struct {
        Filter filter;
        bool keeps;
    } cases[] = {{Filter::Impulse, true}, {Filter::Box, true},   {Filter::Bilinear, true}, {Filter::Cubic, true},
                 {Filter::Keys, true},    {Filter::Simon, true}, {Filter::Rifman, true},   {Filter::Mitchell, false},
                 {Filter::Parzen, false}, {Filter::Notch, false}};
    for (const auto& c : cases) {
        const Pixels out = resample(source, Matrix3(), source.bounds, {c.filter, false, true});
        if (c.keeps)
            EXPECT_LT(maxDifference(out, source), 1e-6) << int(c.filter);
        else
            EXPECT_GT(maxDifference(out, source), 1e-3) << int(c.filter);
    }
}

TEST(Resample, WholePixelMovesAndQuarterTurnsPermutePixels) {
    const Pixels source = noise({0, 0, 8, 6}, 4, 5);
    // Output (x, y) reads source (x - 3, y + 2).
    const Pixels moved = resample(source, translation(-3, 2), {0, 0, 8, 6}, {Filter::Keys, false, true});
    // A quarter turn counter-clockwise about (4, 4): output (x, y) reads source (y, 8 - x) - pixel centres included.
    const Matrix3 turn = translation(4, 4) * rotation(-M_PI / 2) * translation(-4, -4);
    // The centre of output (2, 0) is (2.5, 0.5), which maps to (0.5, 5.5), the centre of source
    // (0, 5). The window starts at x = 2 because the source has 6 rows: x = 2..7 reads rows 5..0.
    const Pixels turned = resample(source, turn, {2, 0, 8, 8}, {Filter::Impulse, false, true});
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            for (int c = 0; c < 4; ++c) {
                // Output x = 0..2 reads columns -3..-1, and y = 4 and 5 read rows 6 and 7; these
                // lie outside and have to come out as 0.
                const bool inside = source.bounds.contains(x - 3, y + 2);
                EXPECT_NEAR(moved.at(x, y)[c], inside ? source.at(x - 3, y + 2)[c] : 0.f, 1e-6) << x << ',' << y;
            }
    for (int y = 0; y < 8; ++y)
        for (int x = 2; x < 8; ++x)
            for (int c = 0; c < 4; ++c) ASSERT_FLOAT_EQ(turned.at(x, y)[c], source.at(y, 7 - x)[c]) << x << ',' << y;
}

TEST(Resample, OutsideIsBlackOrTheEdgeExtended) {
    Pixels source({0, 0, 4, 4}, 1, 0.8f);
    // Half a pixel to the right: the first column mixes the edge with what lies outside.
    const Matrix3 half = translation(-0.5, 0);
    // The centre of output 0 is 0.5 and maps to 0.0, midway between columns -1 and 0: 0.5 * 0 +
    // 0.5 * 0.8 = 0.4. Output 4 maps to 4.0 and mixes columns 3 and 4 in the same way.
    const Pixels black = resample(source, half, {0, 0, 5, 4}, {Filter::Bilinear, false, true}, 1);
    const Pixels edge = resample(source, half, {0, 0, 5, 4}, {Filter::Bilinear, false, false}, 1);
    EXPECT_FLOAT_EQ(*black.at(0, 1), 0.4f);
    EXPECT_FLOAT_EQ(*black.at(2, 1), 0.8f);
    EXPECT_FLOAT_EQ(*black.at(4, 1), 0.4f);
    EXPECT_FLOAT_EQ(*edge.at(0, 1), 0.8f);
    EXPECT_FLOAT_EQ(*edge.at(4, 1), 0.8f);
}

TEST(Resample, ShrinkingWidensTheFilterSoABoxAveragesBlocks) {
    const Pixels source = noise({0, 0, 16, 8}, 3, 9);
    // Output 0 has its centre at 0.5 * 4 = 2, and the box, widened to 4 source pixels, covers 0 to
    // 4: the average of a 4x4 block.
    const Pixels out = resample(source, scaling(4, 4), {0, 0, 4, 2}, {Filter::Box, false, true}, 3);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            for (int c = 0; c < 3; ++c) {
                double sum = 0;
                for (int j = 0; j < 4; ++j)
                    for (int i = 0; i < 4; ++i) sum += source.at(4 * x + i, 4 * y + j)[c];
                EXPECT_NEAR(out.at(x, y)[c], sum / 16, 1e-6);
            }
}

TEST(Resample, ClampKeepsSharpeningFiltersWithinTheSourceRange) {
    Pixels step({0, 0, 8, 1}, 1);
    for (int x = 4; x < 8; ++x) *step.at(x, 0) = 1;
    // Half a pixel, because a whole move would put the filter on pixel centres, where Rifman
    // returns the source values and nothing overshoots.
    const Matrix3 shift = translation(0.5, 0);
    const Pixels free = resample(step, shift, {0, 0, 8, 1}, {Filter::Rifman, false, false}, 1);
    const Pixels clamped = resample(step, shift, {0, 0, 8, 1}, {Filter::Rifman, true, false}, 1);
    const auto [low, high] = std::minmax_element(free.values.begin(), free.values.end());
    // Without clamping the result has to leave 0..1 on both sides, or the checks of `clamped`
    // below would prove nothing.
    EXPECT_LT(*low, -0.01f);
    EXPECT_GT(*high, 1.01f);
    for (float v : clamped.values) {
        EXPECT_GE(v, 0.f);
        EXPECT_LE(v, 1.f);
    }
}

TEST(Resample, ARotationAgreesWithOiiotool) {
    const Ombrix::Test::TempDir dir;
    const Pixels source = noise({0, 0, 32, 32}, 3, 11);
    writePfm(dir.file("in.pfm"), source);
    // oiiotool turns clockwise about the centre of the image.
    ASSERT_TRUE(
        oiiotool(dir.file("in.pfm") + " --rotate:filter=triangle:recompute_roi=0 -30 -o " + dir.file("out.exr")));
    const Pixels expected = readWithOiiotool(dir.file("out.exr"));
    ASSERT_FALSE(expected.values.empty());
    // Turning clockwise by -30 degrees is turning counter-clockwise by 30. The matrix goes from
    // output to source, so it holds the inverse, -pi / 6.
    const Matrix3 toSource = translation(16, 16) * rotation(-M_PI / 6) * translation(-16, -16);
    const Pixels out = resample(source, toSource, source.bounds, {Filter::Bilinear, false, true}, 3);
    // Away from the corners, where the two treat the edge differently.
    float worst = 0;
    // Points of this block are at most 8 * sqrt(2), about 11.3, from the centre, so their sources
    // stay more than 4 pixels inside the image.
    for (int y = 8; y < 24; ++y)
        for (int x = 8; x < 24; ++x)
            for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(out.at(x, y)[c] - expected.at(x, y)[c]));
    EXPECT_LT(worst, 2e-3);
}

TEST(Resample, RegionOfInterestCoversTheTapsOfTheWindow) {
    // The window 10..20 maps to 15..25 in x and 7..17 in y, and Cubic reaches 2 pixels further on
    // each side. The temporary matrix lives until the end of this statement, so its address serves
    // for this call only.
    const Rect roi =
        resampleRegionOfInterest({10, 10, 20, 20}, &static_cast<const Matrix3&>(translation(5, -3)), 1, Filter::Cubic);
    EXPECT_LE(roi.x1, 15 - 2);
    EXPECT_LE(roi.y1, 7 - 2);
    EXPECT_GE(roi.x2, 25 + 2);
    EXPECT_GE(roi.y2, 17 + 2);
    // An upper bound too, so that a region far larger than needed does not pass.
    EXPECT_LE(roi.x2 - roi.x1, 10 + 8);
}

}  // namespace
}  // namespace Kelvo::Test
