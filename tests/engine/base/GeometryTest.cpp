#include <gmock/gmock.h>

#include <cmath>

#include "engine/base/geometry/Format.h"
#include "engine/base/geometry/Transform.h"

namespace Ombrix {
namespace {

using namespace Transform;
using testing::DoubleNear;
using testing::Pointwise;

TEST(Rect, TouchingCountsAsIntersectingOnlyInCanonicalCoordinates) {
    RectI pixels(1, 2, 3, 4);
    EXPECT_FALSE(RectI(0, 0, 5, 5).intersect({5, 0, 9, 5}, &pixels));
    EXPECT_EQ(pixels, RectI(1, 2, 3, 4));

    RectD canonical;
    EXPECT_TRUE(RectD(0, 0, 5, 5).intersect({5, 1, 9, 9}, &canonical));
    EXPECT_EQ(canonical, RectD(5, 1, 5, 5));
    EXPECT_TRUE(RectD(0, 0, NAN, 1).isNull());
}

TEST(Rect, MergeReplacesOnlyANullPixelRectangle) {
    RectI pixels;
    pixels.merge({4, 4, 6, 6});
    EXPECT_EQ(pixels, RectI(4, 4, 6, 6));
    pixels.merge({});
    EXPECT_EQ(pixels, RectI(0, 0, 6, 6));

    RectD canonical;
    canonical.merge({4, 4, 6, 6});
    EXPECT_EQ(canonical, RectD(0, 0, 6, 6));
}

TEST(Rect, ConvertsBetweenPixelsAndCanonicalCoordinates) {
    RectI pixels;
    RectD(1, 0, 3, 1).toPixelEnclosing(0u, 2., &pixels);
    EXPECT_EQ(pixels, RectI(0, 0, 2, 1));
    RectD(-5, -5, 5, 5).toPixelEnclosing(2u, 1., &pixels);
    EXPECT_EQ(pixels, RectI(-2, -2, 2, 2));
    RectD(-INFINITY, NAN, 1e30, 1).toPixelEnclosing(0u, 1., &pixels);
    EXPECT_EQ(pixels, RectI(RectI::kInfiniteMin, 0, RectI::kInfiniteMax, 1));
    EXPECT_EQ(pixels.width(), RectI::kInfiniteMax);

    RectD canonical;
    RectI(-3, -1, 1 << 30, 2).toCanonical_noClipping(2, 2., &canonical);
    EXPECT_EQ(canonical, RectD(-24, -4, 8589934592., 8));
    RectI(0, 0, 4, 4).toCanonical(1, 1., {2, 2, 99, 99}, &canonical);
    EXPECT_EQ(canonical, RectD(2, 2, 8, 8));
    RectI(0, 0, 4, 4).toCanonical(1, 1., {50, 50, 99, 99}, &canonical);
    EXPECT_EQ(canonical, RectD(0, 0, 8, 8));
}

TEST(Rect, SplitsIntoNearlySquareTilesFromTheTop) {
    const struct {
        RectI rect;
        int splits;
        std::size_t count;
        RectI first;
    } cases[] = {
        {{0, 0, 1920, 1080}, 0, 120, {0, 945, 128, 1080}}, {{0, 0, 1920, 1080}, 8, 8, {0, 540, 480, 1080}},
        {{0, 0, 1000, 300}, 8, 8, {0, 0, 125, 300}},       {{0, 0, 300, 1000}, 8, 8, {0, 875, 300, 1000}},
        {{0, 0, 200, 100}, 0, 1, {0, 0, 200, 100}},        {{0, 0, 128, 128}, 8, 1, {0, 0, 128, 128}},
    };
    for (const auto& c : cases) {
        const auto tiles = c.rect.splitIntoSmallerRects(c.splits);
        ASSERT_EQ(tiles.size(), c.count) << c.rect;
        EXPECT_EQ(tiles.front(), c.first);
    }
    EXPECT_TRUE(RectI(5, 5, 0, 0).splitIntoSmallerRects(0).empty());
}

TEST(Rect, TilesCoverAwkwardRectanglesExactly) {
    const std::pair<RectI, int> cases[] = {
        {{-77, -13, 901, 555}, 0}, {{0, 0, 200, 100}, 1000000}, {{0, 0, 90000, 90000}, 2}, {{0, 0, 1, 70000}, 3}};
    for (const auto& [rect, splits] : cases) {
        const auto tiles = rect.splitIntoSmallerRects(splits);
        std::int64_t area = 0;
        for (const RectI& tile : tiles) {
            EXPECT_TRUE(rect.contains(tile));
            EXPECT_EQ(std::count_if(tiles.begin(), tiles.end(), [&](auto& t) { return t.intersects(tile); }), 1);
            area += tile.area();
        }
        EXPECT_EQ(area, rect.area()) << rect;
    }
}

TEST(Format, ComparesSizeAndAspectButNotName) {
    EXPECT_EQ(Format(0, 0, 720, 576, "a", 2.), Format(0, 0, 720, 576, "b", 2.));
    EXPECT_NE(Format(0, 0, 720, 576, "a", 2.), Format(0, 0, 720, 576, "a", 1.));
    EXPECT_EQ(Format(0, 0, 720, 576, "a", 2.).toCanonicalFormat(), RectD(0, 0, 1440, 576));
}

TEST(Transform, FitsPointsAndRefusesDegenerateOnes) {
    Matrix3x3 m;
    ASSERT_TRUE(m.setHomographyFromFourPoints({0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1},  //
                                              {10, 20, 1}, {30, 22, 1}, {28, 40, 1}, {12, 35, 1}));
    EXPECT_EQ(m, Matrix3x3(3920, 1388, 2980, -900, 6780, 5960, -68, 66, 298));

    ASSERT_TRUE(m.setSimilarityFromTwoPoints({0, 0, 1}, {1, 0, 1}, {10, 10, 1}, {10, 12, 1}));
    EXPECT_FALSE(m.setSimilarityFromTwoPoints({0, 0, 1}, {1, 0, 1}, {3, 3, 1}, {3, 3, 1}));
    EXPECT_FALSE(m.setHomographyFromFourPoints({0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {2, 2, 1},  //
                                               {10, 20, 1}, {30, 22, 1}, {28, 40, 1}, {12, 35, 1}));
    EXPECT_EQ(m, Matrix3x3(0, -2, 10, 2, 0, 10, 0, 0, 1));
}

TEST(Transform, CanonicalTransformTurnsAboutItsCentreAndHasAnInverse) {
    const Point3D p = matApply(matTransformCanonical(100, 0, 2, 1, 0, 0, false, kPi / 2, 10, 10), {11, 10, 1});
    EXPECT_NEAR(p.x, 110, 1e-9);
    EXPECT_NEAR(p.y, 12, 1e-9);

    for (const bool order : {false, true}) {
        const Matrix3x3 m = matTransformCanonical(3, -4, 2, .5, .3, -.7, order, 1.1, 20, 30);
        EXPECT_THAT(matInverseTransformCanonical(3, -4, 2, .5, .3, -.7, order, 1.1, 20, 30).m,
                    Pointwise(DoubleNear(1e-9), matInverse(m).m));
    }
    EXPECT_EQ(matCanonicalToPixel(2, .5, .5, true), matScale(.25, .25));
    EXPECT_EQ(matPixelToCanonical(2, .5, .5, true), matScale(4, 4));
}

TEST(Transform, ARegionThatCrossesTheHorizonIsInfinite) {
    RectD region(0, 0, 4, 2);
    transformRegionFromRoD(region, {0, 1, 0, -1, 0, 0, 0, 0, -2}, region);
    EXPECT_EQ(region, RectD(-1, 0, 0, 2));
    transformRegionFromRoD({0, 0, 4, 2}, {1, 0, 0, 0, 1, 0, -.25, 0, 1}, region);
    EXPECT_EQ(region, RectD::infinite());
}

}  // namespace
}  // namespace Ombrix
