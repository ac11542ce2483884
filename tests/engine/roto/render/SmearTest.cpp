#include <gtest/gtest.h>

#include <cmath>

#include "RotoTestImages.h"
#include "engine/roto/render/CairoSurface.h"
#include "engine/roto/render/Smear.h"
#include "engine/roto/render/StrokeRaster.h"

namespace Ombrix {
namespace {

using namespace Test;

/// A one-channel float image whose pixel (x, y) holds x + 100 y, so that moved pixels tell where they came from.
ImagePtr ramp(const RectI& bounds) {
    const ImagePtr image = maskImage(bounds, 1);
    for (int y = bounds.y1; y < bounds.y2; ++y) {
        for (int x = bounds.x1; x < bounds.x2; ++x) *reinterpret_cast<float*>(image->pixelAt(x, y)) = x + 100.f * y;
    }
    return image;
}

/// A hard, opaque dot of `size` pixels.
struct Dot {
    explicit Dot(int size) {
        EXPECT_TRUE(allocateAndRenderSingleDotStroke(size, 1., 1., &wrapper));
        brush.dot = {cairo_image_surface_get_data(wrapper.surface), cairo_image_surface_get_width(wrapper.surface),
                     cairo_image_surface_get_height(wrapper.surface), cairo_image_surface_get_stride(wrapper.surface)};
        brush.dotSize = size;
    }
    CairoImageWrapper wrapper;
    SmearBrush brush;
};

TEST(Smear, TheSingleDotIsCentredOnItsSurface) {
    Dot dot(10);
    EXPECT_EQ(dot.brush.dot.width, 11);
    EXPECT_EQ(dot.brush.dot.height, 11);
    const auto at = [&](int x, int y) { return dot.brush.dot.data[y * dot.brush.dot.stride + x]; };
    EXPECT_EQ(at(5, 5), 255);
    EXPECT_EQ(at(0, 0), 0);
    EXPECT_EQ(at(1, 5), at(9, 5)) << "symmetric about (5, 5)";
    EXPECT_EQ(at(5, 1), at(5, 9));
}

TEST(Smear, StepIgnoresTheLevelAndHasAFloor) {
    EXPECT_DOUBLE_EQ(smearStep(20., 0.), 1.);
    EXPECT_DOUBLE_EQ(smearStep(20., -3.), 1.);
    EXPECT_DOUBLE_EQ(smearStep(20., 0.02), 1.);
    EXPECT_DOUBLE_EQ(smearStep(20., 0.5), 10.);
}

TEST(Smear, WalkPlacesDotsEveryStepAndAlwaysEnds) {
    Dot dot(2);
    struct Case {
        double length;
        int dots;
        double walkedAfter;
    };
    // With the walk standing at x = 0 and nothing walked since the last dot, a step of 4.
    const Case cases[] = {
        {10., 2, 2.},  // 2.5 steps: dots at 4 and 8, then 2 walked to the end
        {4., 1, 0.},   // exactly one step: the dot goes to the end and the walk goes on
        {3., 0, 3.},   // less than a step: no dot
    };
    for (const Case& c : cases) {
        dot.brush.step = 4.;
        Smearer smearer(dot.brush);
        const ImagePtr image = ramp(RectI(-20, -20, 40, 20));
        SmearWalk walk;
        const std::vector<Point> points = {{0., 0.}, {c.length, 0.}};
        const int dots = smearer.walk(image.get(), 1, points, false, &walk, {});
        EXPECT_EQ(dots, c.dots) << c.length;
        EXPECT_NEAR(walk.distanceSinceDot, c.walkedAfter, 1e-12) << c.length;
        EXPECT_EQ(walk.position, (Point{c.length, 0.})) << c.length;
    }
    // From the first point: one dot at the second point with pixels from the first, nothing on to the third.
    dot.brush.step = 100.;
    Smearer smearer(dot.brush);
    const ImagePtr image = ramp(RectI(-20, -20, 40, 20));
    SmearWalk walk;
    EXPECT_EQ(smearer.walk(image.get(), 1, {{0.5, 0.5}, {10.5, 0.5}, {20.5, 0.5}}, true, &walk, {}), 1);
    EXPECT_EQ(walk.lastDot, (Point{10.5, 0.5}));
    EXPECT_EQ(walk.position, (Point{20.5, 0.5}));
    EXPECT_EQ(sampleAt(*image, 10, 0), 0.) << "the pixel from the first point";
    EXPECT_EQ(smearer.walk(image.get(), 1, {{0, 0}, {10, 0}}, false, &walk, [] { return true; }), -1);
}

TEST(Smear, AWalkInPiecesEndsAsTheWholeWalk) {
    Dot dot(5);
    dot.brush.step = 1.5;
    std::vector<Point> path;
    for (int i = 0; i < 30; ++i) path.push_back({5. + 1.3 * i, 20. + 8. * std::sin(i * 0.3)});
    const RectI bounds(0, 0, 60, 40);

    Smearer whole(dot.brush);
    const ImagePtr once = ramp(bounds);
    SmearWalk walk;
    const int dots = whole.walk(once.get(), 1, path, true, &walk, {});
    EXPECT_GT(dots, 10);

    // The painting hands over the new points from the last one it had, and the walk goes on from where it stood.
    Smearer pieces(dot.brush);
    const ImagePtr painted = ramp(bounds);
    SmearWalk state;
    int total = 0;
    for (std::size_t start = 0; start + 1 < path.size(); start += 4) {
        const std::size_t end = std::min(start + 5, path.size());
        const std::vector<Point> piece(path.begin() + start, path.begin() + end);
        total += pieces.walk(painted.get(), 1, piece, start == 0, &state, {});
    }
    EXPECT_EQ(total, dots);
    for (int y = bounds.y1; y < bounds.y2; ++y) {
        for (int x = bounds.x1; x < bounds.x2; ++x) ASSERT_EQ(sampleAt(*painted, x, y), sampleAt(*once, x, y));
    }
}

TEST(Smear, StampsTouchOnlyPixelsInsideTheImageAtBothEnds) {
    Dot dot(4);
    Smearer smearer(dot.brush);
    const RectI bounds(0, 0, 10, 10);
    // The dot lands across the right edge, its pixels taken from inside.
    ImagePtr image = ramp(bounds);
    smearer.stamp(image.get(), 1, {5., 5.}, {9., 5.});
    EXPECT_EQ(sampleAt(*image, 9, 5), 5. + 100. * 5.) << "centre pixel (9, 5) takes (5, 5)";
    EXPECT_EQ(sampleAt(*image, 8, 5), 4. + 100. * 5.);
    // Across the left edge: the rows still get their pixels inside the image.
    image = ramp(bounds);
    smearer.stamp(image.get(), 1, {5., 5.}, {0., 5.});
    EXPECT_EQ(sampleAt(*image, 0, 5), 5. + 100. * 5.);
    EXPECT_EQ(sampleAt(*image, 1, 5), 6. + 100. * 5.);
    // Pixels taken from outside the image leave the destination as it was.
    image = ramp(bounds);
    smearer.stamp(image.get(), 1, {-10., 5.}, {5., 5.});
    for (int x = 0; x < 10; ++x) EXPECT_EQ(sampleAt(*image, x, 5), x + 500.) << x;
}

TEST(Smear, VisiblePortionPicksPointsAndDividesByThePixelAspect) {
    StrokePoints stroke;
    for (int i = 0; i < 10; ++i) stroke.emplace_back(Point{2. * i, 1.}, 1.);
    const std::vector<Point> last = visibleSmearPoints(stroke, 0.5, 1., 2.);
    ASSERT_EQ(last.size(), 5u);
    EXPECT_EQ(last.front(), (Point{5., 1.}));
    EXPECT_TRUE(visibleSmearPoints(stroke, 0.5, 0.5, 1.).empty());
    EXPECT_TRUE(visibleSmearPoints(stroke, 0.7, 0.2, 1.).empty());
}

}  // namespace
}  // namespace Ombrix
