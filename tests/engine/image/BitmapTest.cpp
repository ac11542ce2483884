/*
 * Checks a bitmap of per-pixel render marks: which parts of a region it reports as still to be
 * rendered, and in what shape. Rectangles are half-open, given as x1, y1, x2, y2. The hand-made
 * cases mark cells and compare the exact list of rectangles, while the random case mirrors each
 * mark in a plain map and tests coverage pixel by pixel. A bitmap keeps its marks between calls,
 * so the order of the steps within a test matters.
 */
#include <gtest/gtest.h>

#include <random>

#include "tests/engine/image/TestImages.h"

namespace Ombrix::Test {
namespace {

using Rects = std::list<RectI>;

// A non-null flag selects the trimap query, which reports through it whether claimed cells were
// left out.
Rects restOf(const Bitmap& bitmap, const RectI& roi, bool* elsewhere = nullptr) {
    Rects rects;
    elsewhere ? bitmap.minimalNonMarkedRects_trimap(roi, rects, elsewhere) : bitmap.minimalNonMarkedRects(roi, rects);
    return rects;
}

TEST(Bitmap, SplitsTheRestIntoFewBands) {
    const RectI bounds(-2, -2, 2, 2);
    Bitmap bitmap(bounds);
    EXPECT_EQ(restOf(bitmap, bounds), Rects{bounds});
    bitmap.markFor({-1, -1, 1, 1}, Bitmap::kRendered);
    // The full-width bands come first, then the pieces beside the hole: 4 + 4 + 2 + 2 cells, which
    // is the 16 of the bounds less the 4 marked. Comparing lists fixes the order too.
    EXPECT_EQ(restOf(bitmap, bounds), (Rects{{-2, -2, 2, -1}, {-2, 1, 2, 2}, {-2, -1, -1, 1}, {1, -1, 2, 1}}));
    // The mark reaches past the bounds and is clipped to them, so only the column x = 1 stays
    // open.
    bitmap.markFor({-9, -9, 1, 9}, Bitmap::kRendered);
    EXPECT_EQ(bitmap.minimalNonMarkedBbox(bounds), RectI(1, -2, 2, 2));
    EXPECT_TRUE(bitmap.isNonMarked({1, -9, 9, 9}));
    EXPECT_FALSE(bitmap.isNonMarked({0, 0, 2, 1}));
    bitmap.markFor({1, -2, 2, 2}, Bitmap::kRendered);
    EXPECT_TRUE(bitmap.isFullyRendered());
    // Cells outside the bounds hold no mark and count as open, even when the bitmap is fully
    // rendered.
    EXPECT_EQ(restOf(bitmap, {1, 0, 5, 1}), (Rects{{2, 0, 5, 1}}));
}

TEST(Bitmap, ClaimedCellsAreLeftOutOnlyWithTheFlag) {
    const RectI bounds(0, 0, 4, 4);
    Bitmap bitmap(bounds);
    bitmap.markForRendering(bounds);
    bool elsewhere = false;
    EXPECT_EQ(restOf(bitmap, bounds), Rects{bounds});
    EXPECT_EQ(restOf(bitmap, bounds, &elsewhere), Rects{});
    EXPECT_TRUE(elsewhere);
}

TEST(Bitmap, TheDirtyZoneLimitsQueriesUntilASwap) {
    const RectI bounds(0, 0, 8, 8);
    Bitmap bitmap(bounds), other(bounds);
    bitmap.setDirtyZone({1, 1, 3, 3});
    // Starts as true, so the check below proves that the query itself writes false.
    bool elsewhere = true;
    EXPECT_EQ(restOf(bitmap, bounds), (Rects{{1, 1, 3, 3}}));
    EXPECT_EQ(restOf(bitmap, {4, 4, 8, 8}, &elsewhere), Rects{});
    EXPECT_FALSE(elsewhere);
    bitmap.swap(other);
    EXPECT_EQ(restOf(bitmap, bounds), Rects{bounds});
}

TEST(Bitmap, RandomMarksAreAlwaysCoveredOnceAndInsideTheRegion) {
    std::mt19937 random(1);
    const auto anyRect = [&] {
        const int x = random() % 12 - 8, y = random() % 12 - 8;
        return RectI(x, y, x + random() % 16, y + random() % 16);
    };
    const RectI bounds(-5, -3, 4, 5);
    Bitmap bitmap(bounds);
    // operator[] yields 0 for a cell that was never marked, and so for every cell outside the
    // bounds.
    std::map<std::pair<int, int>, char> model;
    for (int round = 0; round < 2000; ++round) {
        const RectI marked = anyRect(), roi = anyRect();
        const char value = random() % 3;
        bitmap.markFor(marked, value);
        forEachPixel(marked.intersected(bounds), [&](int x, int y) { model[{x, y}] = value; });

        bool elsewhere = false;
        const bool trimap = round % 2;
        const Rects rects = restOf(bitmap, roi, trimap ? &elsewhere : nullptr);
        for (const RectI& rect : rects) ASSERT_TRUE(roi.contains(rect) && !rect.isNull());
        std::vector<RectI> runs;
        bitmap.nonMarkedRuns(roi, runs);
        for (const RectI& run : runs) ASSERT_TRUE(roi.contains(run) && !run.isNull());
        forEachPixel(roi, [&](int x, int y) {
            const auto covers = std::count_if(rects.begin(), rects.end(), [&](RectI r) { return r.contains(x, y); });
            const char cell = model[{x, y}];
            const bool mayBeLeftOut = cell == Bitmap::kRendered || (cell == Bitmap::kBeingRendered && elsewhere);
            // A rectangle may take in rendered cells, but no cell may lie in two of them. A cell
            // that is left out must be rendered or, if the flag was set, claimed.
            ASSERT_TRUE(covers == 1 || (covers == 0 && mayBeLeftOut)) << "round " << round;
            // The runs are exact: a rendered cell is never in one.
            const auto inRuns = std::count_if(runs.begin(), runs.end(), [&](RectI r) { return r.contains(x, y); });
            ASSERT_EQ(inRuns, cell == Bitmap::kRendered ? 0 : 1) << "round " << round;
        });
    }
}

TEST(Bitmap, RunsGrowDownOverRowsWithTheSameRun) {
    const RectI bounds(0, 0, 4, 4);
    Bitmap bitmap(bounds);
    bitmap.markFor({1, 1, 3, 3}, Bitmap::kRendered);
    std::vector<RectI> runs;
    bitmap.nonMarkedRuns({0, 0, 5, 4}, runs);
    // The column beyond the bounds, x = 4, comes first. Rows 1 and 2 have the same two runs, which
    // merge; rows 0 and 3 are alike but not adjacent, so they stay apart.
    EXPECT_EQ(runs, (std::vector<RectI>{{4, 0, 5, 4}, {0, 0, 4, 1}, {0, 1, 1, 3}, {3, 1, 4, 3}, {0, 3, 4, 4}}));
}

}  // namespace
}  // namespace Ombrix::Test
