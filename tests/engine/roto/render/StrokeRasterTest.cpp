#include <gtest/gtest.h>

#include <cmath>

#include "RotoTestImages.h"
#include "engine/roto/render/CairoSurface.h"
#include "engine/roto/render/DotPatternCache.h"
#include "engine/roto/render/SingleStrokeRender.h"
#include "engine/roto/render/StrokeRaster.h"

namespace Ombrix {
namespace {

using namespace Test;

StrokePoints line(std::initializer_list<Point> points, double pressure = 1.) {
    StrokePoints stroke;
    for (const Point& p : points) stroke.emplace_back(p, pressure);
    return stroke;
}

/// A hard brush whose dots are 3 x 3 pixel blocks around pixel centres, `dotSpacing` apart.
BrushSettings hardBrush(double dotSpacing, bool buildUp = true) {
    BrushSettings brush;
    brush.size = 3.;
    brush.hardness = 1.;
    brush.spacing = dotSpacing / 3.;
    brush.buildUp = buildUp;
    return brush;
}

MaskItem paintStroke(const StrokeList& strokes, const BrushSettings& brush, double opacity = 1.) {
    MaskItem item;
    item.kind = MaskItem::Kind::PaintStroke;
    item.strokes = strokes;
    item.brush = brush;
    item.opacity = opacity;
    return item;
}

/// The columns of row `y` that have any coverage.
std::vector<int> coveredColumns(const Image& image, int y) {
    std::vector<int> columns;
    for (int x = image.getBounds().x1; x < image.getBounds().x2; ++x) {
        if (sampleAt(image, x, y) > 0.) columns.push_back(x);
    }
    return columns;
}

TEST(StrokeRaster, DotsFollowTheSpacingAndTheDistanceCarriesOver) {
    CairoImageWrapper wrapper;
    wrapper.surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 40, 12);
    wrapper.context = cairo_create(wrapper.surface);
    prepareRotoContext(wrapper.context);
    DotPatternCache cache;
    const StrokeList strokes = {line({{10.5, 5.5}, {20.5, 5.5}})};
    // Dots at 0, 4 and 8 pixels from the first point; the next one is due 2 pixels past the last.
    EXPECT_DOUBLE_EQ(renderStroke(wrapper.context, &cache, strokes, 0., hardBrush(4.), true, true, 1., 0), 2.);
    EXPECT_DOUBLE_EQ(renderStroke(wrapper.context, &cache, strokes, 3., hardBrush(4.), true, true, 1., 0), 1.);
    // A single point draws one dot and keeps the distance.
    EXPECT_DOUBLE_EQ(renderStroke(wrapper.context, &cache, {line({{3.5, 3.5}})}, 1.5, hardBrush(4.), true, true, 1., 0),
                     1.5);

    const ImagePtr image = maskImage(RectI(0, 0, 40, 12), 1);
    renderMaskInternal(paintStroke(strokes, hardBrush(4.)), image->getBounds(), 0, image.get());
    savePicture(*image, "roto_dots.png");
    const std::vector<int> expected = {9, 10, 11, 13, 14, 15, 17, 18, 19};
    EXPECT_EQ(coveredColumns(*image, 5), expected);
}

TEST(StrokeRaster, VisiblePortionAndEmptySubStrokes) {
    // Five points 8 pixels apart, a dot every 8: one dot per visible point.
    const StrokePoints five = line({{4.5, 4.5}, {12.5, 4.5}, {20.5, 4.5}, {28.5, 4.5}, {36.5, 4.5}});
    BrushSettings brush = hardBrush(8.);
    brush.visibleStart = 0.5;
    const ImagePtr image = maskImage(RectI(0, 0, 40, 20), 1);
    renderMaskInternal(paintStroke({five}, brush), image->getBounds(), 0, image.get());
    const std::vector<int> lastThree = {19, 20, 21, 27, 28, 29, 35, 36, 37};
    EXPECT_EQ(coveredColumns(*image, 4), lastThree);

    // An empty sub-stroke before another leaves the later one drawn.
    const ImagePtr both = maskImage(RectI(0, 0, 40, 20), 1);
    renderMaskInternal(paintStroke({StrokePoints(), line({{10.5, 14.5}})}, hardBrush(8.)), both->getBounds(), 0,
                       both.get());
    EXPECT_EQ(coveredArea(*both), 9.);

    brush.visibleEnd = 0.5;
    const ImagePtr none = maskImage(RectI(0, 0, 40, 20), 1);
    renderMaskInternal(paintStroke({five}, brush), none->getBounds(), 0, none.get());
    EXPECT_EQ(coveredArea(*none), 0.) << "an empty portion draws nothing";
}

TEST(StrokeRaster, BuildUpAccumulatesAndLightenKeepsTheStrongest) {
    // Two dots on the same spot with opacity 0.5.
    const StrokeList twice = {line({{5.5, 5.5}}), line({{5.5, 5.5}})};
    for (const bool buildUp : {true, false}) {
        for (const int channels : {1, 4}) {
            const ImagePtr image = maskImage(RectI(0, 0, 12, 12), channels);
            renderMaskInternal(paintStroke(twice, hardBrush(4., buildUp), 0.5), image->getBounds(), 0, image.get());
            EXPECT_NEAR(sampleAt(*image, 5, 5, channels - 1), buildUp ? 0.75 : 0.5, 1. / 255.)
                << buildUp << " " << channels;
        }
    }
}

TEST(StrokeRaster, DotParameters) {
    const DotParameters hard = computeDotParameters(false, false, false, 0.8, 20., 1., 0.25, 0.5);
    EXPECT_EQ(hard.innerRadius, 10.);
    EXPECT_EQ(hard.outerRadius, 10.);
    EXPECT_EQ(hard.spacing, 5.);
    EXPECT_TRUE(hard.stops.empty());

    const DotParameters soft = computeDotParameters(true, true, true, 0.8, 20., 0.5, 0.25, 0.5);
    EXPECT_EQ(soft.outerRadius, 5.) << "pressure halves the size";
    EXPECT_EQ(soft.innerRadius, 0.5 * std::max(10. * 0.25, 1.));
    ASSERT_EQ(soft.stops.size(), 9u);
    EXPECT_EQ(soft.stops.front(), std::make_pair(0., 0.4));
    EXPECT_EQ(soft.stops.back(), std::make_pair(1., 0.));
    // Hardness 0.25 after pressure: exponent 0.4 / 0.75; at 0.5, x = 0.5^(8/15).
    const double x = std::pow(0.5, 0.4 / 0.75);
    const double ramp = x < 0.5 ? 1. - 2. * x * x : 2. * (1. - x) * (1. - x);
    EXPECT_DOUBLE_EQ(soft.stops[4].second, ramp * 0.4);

    const DotParameters tiny = computeDotParameters(false, true, false, 1., 0.2, 0.5, 0.1, 1.);
    EXPECT_EQ(tiny.outerRadius, 0.5) << "never below one pixel across";
}

TEST(StrokeRaster, SoftDotsFillTheirPressureSlots) {
    EXPECT_EQ(DotPatternCache::slotFor(1.2), 511u);
    EXPECT_EQ(DotPatternCache::slotFor(-0.1), 0u);
    EXPECT_EQ(DotPatternCache::slotFor(0.5), 256u);

    CairoImageWrapper wrapper;
    wrapper.surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 64, 16);
    wrapper.context = cairo_create(wrapper.surface);
    DotPatternCache cache;
    cache.ensureSlots();
    BrushSettings soft;
    soft.size = 10.;
    soft.hardness = 0.;
    soft.spacing = 0.5;
    StrokePoints stroke;
    stroke.emplace_back(Point{8, 8}, 0.5);
    stroke.emplace_back(Point{56, 8}, 0.5);
    renderStroke(wrapper.context, &cache, {stroke}, 0., soft, true, true, 1., 0);
    EXPECT_EQ(cache.patternCount(), 1u) << "one pressure, one pattern, kept for the next piece";
    EXPECT_NE(cache.get(256), nullptr);
}

TEST(StrokeRaster, OpenShapesRunToTheirLastPoint) {
    // Three points; the polygon of an open chain stops before the last one, the stroke does not.
    const RotoMath::ControlPointList points = {corner(2, 5), corner(20, 5), corner(21, 5)};
    const StrokePoints stroke = openShapeStroke(points, Transform::Matrix3x3(), 0);
    ASSERT_FALSE(stroke.empty());
    EXPECT_EQ(stroke.back().first, (Point{21, 5}));
    EXPECT_EQ(stroke.back().second, 1.);

    MaskItem item;
    item.kind = MaskItem::Kind::OpenShape;
    item.strokes = {openShapeStroke({corner(2.5, 5.5), corner(10.5, 5.5), corner(11.5, 5.5)}, {}, 0)};
    item.brush = hardBrush(1.);
    const ImagePtr image = maskImage(RectI(0, 0, 16, 12), 1);
    renderMaskInternal(item, image->getBounds(), 0, image.get());
    EXPECT_GT(sampleAt(*image, 12, 5), 0.) << "the short last segment is painted";

    // An open shape gets its opacity in its dots and again in the conversion; a paint stroke only in its dots.
    item.opacity = 0.5;
    item.strokes = {line({{6.5, 5.5}})};  // one dot, so that nothing builds up
    const ImagePtr faint = maskImage(RectI(0, 0, 16, 12), 1);
    renderMaskInternal(item, faint->getBounds(), 0, faint.get());
    EXPECT_NEAR(sampleAt(*faint, 6, 5), 0.25, 1. / 255.);
    item.kind = MaskItem::Kind::PaintStroke;
    const ImagePtr painted = maskImage(RectI(0, 0, 16, 12), 1);
    renderMaskInternal(item, painted->getBounds(), 0, painted.get());
    EXPECT_NEAR(sampleAt(*painted, 6, 5), 0.5, 1. / 255.);
}

}  // namespace
}  // namespace Ombrix
