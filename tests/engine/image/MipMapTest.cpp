/*
 * Checks moving between mip map levels, where each level halves the resolution of the one before.
 * Downscaling averages blocks of 2 x 2 pixels and upscaling repeats pixels, and both work in image
 * coordinates, so negative and odd bounds decide which pixels form a block. The first test
 * recomputes each mean from the source, the others compare with values worked out by hand.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tests/engine/image/TestImages.h"

namespace Ombrix::Test {
namespace {

TEST(MipMap, HalvingWritesTheEnclosingHalfForEverySize) {
    // The lower corner halves downwards and the upper one upwards: x from -5 to 7 becomes -3 to 4.
    const std::pair<RectI, RectI> boundsAndHalves[] = {{{0, 0, 4, 4}, {0, 0, 2, 2}},
                                                       {{-5, -3, 7, 5}, {-3, -2, 4, 3}},
                                                       {{1, 3, 6, 4}, {0, 1, 3, 2}},
                                                       {{-1, -4, 0, 1}, {-1, -2, 0, 1}},
                                                       {{-3, -3, -2, -2}, {-2, -2, -1, -1}}};
    for (const auto& [bounds, half] : boundsAndHalves) {
        for (const ImageBitDepthEnum depth : kDepths) {
            for (int channels = 1; channels <= 4; ++channels) {
                const ImagePtr src = noiseImage(bounds, channels, depth, 1);
                const ImagePtr dst = imageOf({-4, -4, 5, 5}, channels, depth, {0}, 1);
                src->downscaleMipMap({}, bounds, 0, 1, false, dst.get());
                // The structured bindings are copied into named captures because a lambda could
                // not capture them directly before C++20.
                forEachPixel(dst->getBounds(), [&, bounds = bounds, half = half](int x, int y) {
                    // The source pixels under (x, y), cut to the bounds. With bounds starting at x
                    // = -5, pixel -3 covers -6 and -5 but averages only -5.
                    const RectI block = RectI(2 * x, 2 * y, 2 * x + 2, 2 * y + 2).intersected(bounds);
                    ASSERT_EQ(half.contains(x, y), !block.isNull());
                    // Stays 0 where the block is empty, which matches the zeros the destination
                    // started with and shows that nothing outside the half was changed.
                    Samples mean(channels, 0);
                    for (int c = 0; c < channels; ++c) {
                        forEachPixel(block, [&](int u, int v) { mean[c] += samplesAt(src, u, v)[c] / block.area(); });
                        if (depth != kFloat) mean[c] = std::floor(mean[c]);
                    }
                    ASSERT_EQ(samplesAt(dst, x, y), mean) << bounds << " at " << x << ", " << y;
                });
            }
        }
    }
}

TEST(MipMap, SeveralLevelsCarryPixelsAndMarks) {
    const RectI bounds(0, 0, 9, 5);
    const ImagePtr src = imageOf(bounds, 1, kFloat, {1, 1, 3, 3, 4, 4, 4, 8, 7}, 1);
    src->markForRendered(bounds);
    src->markForRendering({5, 1, 6, 2});
    const ImagePtr dst = imageOf({0, 0, 4, 2}, 1, kFloat, {9}, 3);
    src->downscaleMipMap({}, {0, 0, 16, 5}, 1, 3, true, dst.get());
    // The first halving gives 1, 3, 4, 6, 7 and the second 2, 5, 7; an odd last column is averaged
    // alone. The region is wider than the source, so the pixel at x = 3 is written as 0.
    EXPECT_EQ(samplesOf(dst), (Samples{2, 5, 7, 0, 2, 5, 7, 0}));
    // The claimed cell (5, 1) lies under pixel (1, 0), which therefore loses its mark: a coarse
    // cell is marked only if all the cells it covers are rendered.
    EXPECT_EQ(marksOf(dst), "1010/1110");
}

TEST(MipMap, UpscalingFollowsCoordinatesWhenTheOutputIsCut) {
    const ImagePtr src = imageOf({-2, -1, 1, 1}, 1, kByte, {1, 2, 3, 4, 5, 6}, 2);
    const ImagePtr dst = imageOf({-2, -1, 6, 1}, 1, kByte, {9});
    src->upscaleMipMap(src->getBounds(), 2, 0, dst.get());
    // Each source pixel covers 4 x 4 output pixels, so x = -1 spans -4 to -1, of which the output
    // holds two. The source ends at x = 4, and the last two pixels of each row keep their 9.
    EXPECT_EQ(samplesOf(dst), (Samples{2, 2, 3, 3, 3, 3, 9, 9, 5, 5, 6, 6, 6, 6, 9, 9}));

    const ImagePtr deeper = imageOf({3, 0, 6, 1}, 1, kShort, {9});
    src->upscaleMipMap({-9, -9, 9, 9}, 2, 0, deeper.get());
    EXPECT_EQ(samplesOf(deeper), Samples(3, 6 * 257));
}

}  // namespace
}  // namespace Ombrix::Test
