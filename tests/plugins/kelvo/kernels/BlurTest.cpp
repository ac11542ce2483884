/*
 * Checks the separable Gaussian blur against the exact curve and against itself on tiles, along
 * with its identity case, source region and abort polling. Most tests go through one helper that
 * runs the horizontal pass over the rows and then the vertical pass into the output.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "plugins/kelvo/kernels/Blur.h"
#include "tests/plugins/kelvo/Pixels.h"

namespace Kelvo::Test {
namespace {

// The output starts at -1, so a pixel the passes fail to write stands out. The vertical pass uses
// what the horizontal one left in the blur object, so the order matters.
Pixels blur(const Pixels& source, const Rect& window, double sx, double sy) {
    Pixels out(window, source.components, -1);
    GaussianBlur b(source.constView(), window, sx, sy);
    b.horizontal(0, b.rows(), {});
    b.vertical(out.view(), 0, b.columns(), {});
    return out;
}

TEST(GaussianBlur, AnImpulseSpreadsIntoTheGaussianOfThatSigma) {
    for (double sigma : {0.8, 2.0, 3.0, 7.5, 40.0}) {
        // The window reaches past six sigmas on both sides, so practically the whole curve is
        // summed; a sigma of 2 gives r = 14.
        const int r = int(std::ceil(6 * sigma)) + 2;
        Pixels impulse({0, 0, 1, 1}, 1, 1.f);
        const Pixels out = blur(impulse, {-r, 0, r + 1, 1}, sigma, 0);
        double sum = 0, variance = 0, worst = 0;
        for (int x = -r; x <= r; ++x) {
            const double v = *out.at(x, 0);
            sum += v;
            // The impulse sits at x = 0, so the mean is 0 and the sum of v * x * x is the
            // variance.
            variance += v * x * x;
            const double exact = std::exp(-0.5 * x * x / (sigma * sigma)) / (sigma * std::sqrt(2 * M_PI));
            worst = std::max(worst, std::abs(v - exact));
        }
        EXPECT_NEAR(sum, 1, 1e-3) << sigma;
        EXPECT_NEAR(std::sqrt(variance), sigma, 0.02 * sigma) << sigma;
        // Relative to the peak of the exact curve.
        EXPECT_LT(worst * sigma * std::sqrt(2 * M_PI), 0.01) << sigma;
        EXPECT_NEAR(*out.at(-3, 0), *out.at(3, 0), 1e-6) << sigma;
    }
}

TEST(GaussianBlur, AxesBlurApartAndTilesMatchTheWholeImage) {
    const Pixels source = noise({0, 0, 48, 40}, 4, 4);
    const Rect all{-10, -20, 58, 60};
    const Pixels whole = blur(source, all, 2.5, 6);
    // Tiles of the output see the same source and must give the same pixels, to well below what a file can hold.
    for (const Rect& tile : {Rect{-10, -20, 20, 10}, Rect{20, 10, 58, 60}, Rect{5, -3, 6, 50}}) {
        // The first two tiles touch only at a corner and the third is one pixel wide, so neither a
        // tile's origin nor its size may affect the result.
        const Pixels part = blur(source, tile, 2.5, 6);
        for (int y = tile.y1; y < tile.y2; ++y)
            for (int x = tile.x1; x < tile.x2; ++x)
                for (int c = 0; c < 4; ++c) ASSERT_NEAR(part.at(x, y)[c], whole.at(x, y)[c], 5e-5) << x << ',' << y;
    }
    // Only vertically: a column's sum is kept, and rows do not mix.
    Pixels stripes({0, 0, 4, 30}, 1);
    for (int y = 0; y < 30; ++y) *stripes.at(1, y) = 1;
    // The window extends 40 rows past both ends, over four sigmas, so the tails are part of the
    // sum of 30.
    const Pixels vertical = blur(stripes, {0, -40, 4, 70}, 0, 9);
    double column = 0;
    for (int y = -40; y < 70; ++y) {
        column += *vertical.at(1, y);
        EXPECT_EQ(*vertical.at(0, y), 0.f);
    }
    EXPECT_NEAR(column, 30, 30 * 1e-4);
}

TEST(GaussianBlur, ATinySigmaCopiesAndTheRegionOfInterestGrowsWithSigma) {
    const Pixels source = noise({0, 0, 5, 5}, 3, 2);
    const Pixels out = blur(source, source.bounds, 0.05, 0);
    EXPECT_EQ(out.values, source.values);
    EXPECT_TRUE(GaussianAxis(0.05).identity());
    // With a sigma of 10 the region must grow by 4 to 5.5 sigmas in x; y grows by its own sigma of
    // 1.
    const Rect roi = GaussianBlur::regionOfInterest({0, 0, 10, 10}, 10, 1);
    EXPECT_GE(-roi.x1, 40);
    EXPECT_LE(-roi.x1, 55);
    EXPECT_GE(-roi.y1, 3);
}

TEST(GaussianBlur, StopsWhenAborted) {
    const Pixels source = noise({0, 0, 64, 64}, 4, 1);
    Pixels out(source.bounds, 4, -1);
    GaussianBlur b(source.constView(), source.bounds, 5, 5);
    int polls = 0;
    // The callback counts its calls and first returns true on the fourth. A final count of 4 shows
    // that the pass polls while it runs and does not ask again once told to stop.
    const Abort abort{[](void* n) { return ++*static_cast<int*>(n) > 3; }, &polls};
    b.horizontal(0, b.rows(), abort);
    EXPECT_EQ(polls, 4);
}

}  // namespace
}  // namespace Kelvo::Test
