/*
 * Tests renderSingleStroke, which draws a stroke piece by piece into an image that grows with it.
 * Three things pass from one call to the next: the returned distance, the image pointer and the
 * cache of dot patterns. The central test paints a path in pieces and demands the same pixels as
 * renderMaskInternal gives for the finished stroke. The others cover refused input, the pixel
 * aspect ratio, an image still held elsewhere while the stroke grows, and a change of mipmap level
 * between pieces.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "RotoTestImages.h"
#include "engine/roto/render/DotPatternCache.h"
#include "engine/roto/render/SingleStrokeRender.h"

namespace Ombrix {
namespace {

using namespace Test;

/// A wavy pen path of `count` samples with varying pressure.
StrokePoints penPath(int count) {
    StrokePoints points;
    for (int i = 0; i < count; ++i) {
        // Needs at least two samples, as one would divide zero by zero. Over the path x runs from
        // 12 to 102, y swings between 22 and 58, and pressure rises from 0.4 to 1.
        const double t = i / double(count - 1);
        points.emplace_back(Point{12. + 90. * t, 40. + 18. * std::sin(t * 7.)}, 0.4 + 0.6 * t);
    }
    return points;
}

// A stroke through the given points at full pressure, for tests where pressure should play no
// part.
StrokePoints line2(std::initializer_list<Point> points) {
    StrokePoints stroke;
    for (const Point& p : points) stroke.emplace_back(p, 1.);
    return stroke;
}

// The bounding box of the samples, widened by `margin` on every side. It has to start inside out,
// so that the first point sets all four sides; with no points it stays that way.
RectD boxOf(const StrokePoints& points, double margin) {
    RectD box;
    box.setupInfinity();
    for (const auto& [p, pressure] : points) {
        box.x1 = std::min(box.x1, p.x - margin);
        box.y1 = std::min(box.y1, p.y - margin);
        box.x2 = std::max(box.x2, p.x + margin);
        box.y2 = std::max(box.y2, p.y + margin);
    }
    return box;
}

// Pressure drives the dot size here, so along penPath the dots change from sample to sample and a
// piece that resumed with the wrong pressure would show up in the comparison.
LiveStrokeSettings brushSettings(bool buildUp, double r, double g, double b) {
    LiveStrokeSettings settings;
    settings.brush.size = 9.;
    settings.brush.hardness = 0.3;
    settings.brush.spacing = 0.15;
    settings.brush.buildUp = buildUp;
    settings.brush.pressureAffectsSize = true;
    settings.color[0] = r;
    settings.color[1] = g;
    settings.color[2] = b;
    settings.opacity = 0.7;
    return settings;
}

/// Draws `points` in pieces of `pieceSize` samples, each starting again at the last sample of the one before, as the
/// painting does.
ImagePtr paintInPieces(const StrokePoints& points, std::size_t pieceSize, const LiveStrokeSettings& settings,
                       int channels, unsigned level = 0) {
    // Copied into a vector because the pieces are cut out by index.
    const std::vector<std::pair<Point, double>> all(points.begin(), points.end());
    DotPatternCache patterns;
    ImagePtr image;
    double distance = 0.;
    // Each piece has one sample more than `pieceSize`, the shared one. With 40 samples and a size
    // of 3 the pieces are 0-3, 3-6 and so on to 36-39, 13 in all. The condition stops before a
    // piece of one lone sample, so fewer than two samples give a null image.
    for (std::size_t start = 0; start + 1 < all.size(); start += pieceSize) {
        const std::size_t end = std::min(start + pieceSize + 1, all.size());
        const StrokePoints piece(all.begin() + start, all.begin() + end);
        // The distance returned by one piece goes into the next, which carries the dot spacing
        // across the join; restarting it at 0 would shift the dots away from those of the whole
        // stroke.
        distance = renderSingleStroke(boxOf(piece, settings.brush.size), piece, level, 1.,
                                      ImagePlaneDesc::mapNCompsToColorPlane(channels), eImageBitDepthFloat, distance,
                                      settings, patterns, &image);
    }
    return image;
}

/// The same stroke drawn whole, as a mask of the finished stroke, with the shared samples of the pieces.
ImagePtr paintWhole(const StrokePoints& points, std::size_t pieceSize, const LiveStrokeSettings& settings, int channels,
                    const RectI& bounds) {
    const std::vector<std::pair<Point, double>> all(points.begin(), points.end());
    StrokePoints withJoins;
    // The same cuts as in paintInPieces, so each joining sample appears twice: 0 1 2 3 3 4 5 6 6
    // and so on for a size of 3. The whole stroke then walks through the same samples as the
    // pieces do.
    for (std::size_t start = 0; start + 1 < all.size(); start += pieceSize) {
        const std::size_t end = std::min(start + pieceSize + 1, all.size());
        withJoins.insert(withJoins.end(), all.begin() + start, all.begin() + end);
    }
    MaskItem item;
    item.kind = MaskItem::Kind::PaintStroke;
    item.strokes = {withJoins};
    item.brush = settings.brush;
    item.opacity = settings.opacity;
    std::copy(settings.color, settings.color + 3, item.color);
    // Takes the bounds of the pieces' image, so the two can be compared pixel by pixel.
    const ImagePtr image = maskImage(bounds, channels);
    renderMaskInternal(item, bounds, 0, image.get());
    return image;
}

TEST(SingleStrokeRender, PaintingSampleBySampleEndsAsTheWholeStroke) {
    const StrokePoints points = penPath(40);
    const struct {
        bool buildUp;
        int channels;
        double r, g, b;
    } cases[] = {{true, 4, 1., 0., 0.}, {false, 4, 0., 1., 0.5}, {true, 1, 1., 1., 1.}, {true, 3, 0.2, 0.9, 0.}};
    for (const auto& c : cases) {
        const LiveStrokeSettings settings = brushSettings(c.buildUp, c.r, c.g, c.b);
        for (const std::size_t pieceSize : {1u, 3u}) {
            const ImagePtr pieces = paintInPieces(points, pieceSize, settings, c.channels);
            const ImagePtr whole = paintWhole(points, pieceSize, settings, c.channels, pieces->getBounds());
            // One picture is enough: the first case in single steps, showing its last channel,
            // alpha.
            if (pieceSize == 1 && &c == &cases[0]) savePicture(*pieces, "roto_live_stroke.png", c.channels - 1);
            double painted = 0.;
            for (int ch = 0; ch < c.channels; ++ch) painted += coveredArea(*whole, ch);
            // Two blank images would also match, so the stroke must have left real paint first.
            ASSERT_GT(painted, 100.);
            int differences = 0;
            const RectI b = pieces->getBounds();
            for (int y = b.y1; y < b.y2; ++y) {
                for (int x = b.x1; x < b.x2; ++x) {
                    for (int ch = 0; ch < c.channels; ++ch) {
                        // Compared exactly, with no tolerance: each sample that differs at all
                        // adds one.
                        differences += sampleAt(*pieces, x, y, ch) != sampleAt(*whole, x, y, ch);
                    }
                }
            }
            EXPECT_EQ(differences, 0) << "build-up " << c.buildUp << ", " << c.channels << " channels, colour " << c.r
                                      << " " << c.g << " " << c.b << ", pieces of " << pieceSize;
        }
    }
}

TEST(SingleStrokeRender, RefusesWhatItCannotDrawInto) {
    DotPatternCache patterns;
    ImagePtr image;
    const StrokePoints points = penPath(3);
    const LiveStrokeSettings settings = brushSettings(true, 1, 1, 1);
    // Byte depth is refused, and so is an infinite box below; both must throw before the output
    // pointer is set, which the check for a null image confirms.
    EXPECT_THROW(renderSingleStroke(boxOf(points, 9), points, 0, 1., ImagePlaneDesc::getRGBAComponents(),
                                    eImageBitDepthByte, 0., settings, patterns, &image),
                 std::runtime_error);
    EXPECT_THROW(renderSingleStroke(RectD::infinite(), points, 0, 1., ImagePlaneDesc::getRGBAComponents(),
                                    eImageBitDepthFloat, 0., settings, patterns, &image),
                 std::runtime_error);
    EXPECT_FALSE(image);
    // An empty box draws nothing and keeps the distance.
    EXPECT_EQ(renderSingleStroke(RectD(), points, 0, 1., ImagePlaneDesc::getRGBAComponents(), eImageBitDepthFloat, 2.5,
                                 settings, patterns, &image),
              2.5);
}

TEST(SingleStrokeRender, PixelAspectSqueezesXLikeTheMasks) {
    LiveStrokeSettings settings = brushSettings(true, 1, 1, 1);
    // A hard brush keeps the soft edge from lowering the value on the stroke's centre line, which
    // is expected to be exactly 1.
    settings.brush.hardness = 1.;
    DotPatternCache patterns;
    ImagePtr image;
    const StrokePoints points = line2({{40.5, 10.5}, {40.5, 30.5}});
    renderSingleStroke(boxOf(points, 9), points, 0, 2., ImagePlaneDesc::getAlphaComponents(), eImageBitDepthFloat, 0.,
                       settings, patterns, &image);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getPixelAspectRatio(), 2.);
    EXPECT_EQ(sampleAt(*image, 20, 20), 1.) << "x 40.5 lands on pixel 20";
    // The image itself is squeezed too: the box runs from x 31.5 to 49.5, which halves to 15.75 to
    // 24.75, so pixel 40 does not exist and sampleAt gives -1.
    EXPECT_EQ(sampleAt(*image, 40, 20), -1.) << "outside the image";
}

TEST(SingleStrokeRender, AGrowingStrokeLeavesTheImageThatARenderHoldsIntact) {
    const LiveStrokeSettings settings = brushSettings(true, 1, 1, 1);
    DotPatternCache patterns;
    ImagePtr image;
    const StrokePoints first = line2({{10, 10}, {30, 10}});
    const double distance = renderSingleStroke(boxOf(first, 9), first, 0, 1., ImagePlaneDesc::getAlphaComponents(),
                                               eImageBitDepthFloat, 0., settings, patterns, &image);
    // A second owner, standing in for a render that has fetched the stroke and is still reading
    // it.
    const ImagePtr held = image;
    const RectI heldBounds = held->getBounds();
    const auto* heldPixel = reinterpret_cast<const float*>(held->pixelAt(20, 10));
    ASSERT_NE(heldPixel, nullptr);
    const float heldValue = *heldPixel;
    ASSERT_GT(heldValue, 0.f);

    // Starts where the first piece ended, but its box reaches x 99 and y 49, beyond the first
    // image, so the image has to grow.
    const StrokePoints second = line2({{30, 10}, {90, 40}});
    renderSingleStroke(boxOf(second, 9), second, 0, 1., ImagePlaneDesc::getAlphaComponents(), eImageBitDepthFloat,
                       distance, settings, patterns, &image);
    // Growth must put a new image in the pointer instead of resizing the shared one.
    ASSERT_NE(image, held);
    EXPECT_TRUE(image->getBounds().contains(heldBounds));
    // The second box begins at x 21, so pixel 20 lies outside it and must carry over the old paint
    // unchanged.
    EXPECT_EQ(sampleAt(*image, 20, 10), heldValue);
    EXPECT_GT(sampleAt(*image, 80, 35), 0.);
    // The render's view of the stroke is the one it fetched.
    EXPECT_EQ(held->getBounds(), heldBounds);
    // The same address and value show that the held buffer was neither reallocated nor painted on.
    EXPECT_EQ(reinterpret_cast<const float*>(held->pixelAt(20, 10)), heldPixel);
    EXPECT_EQ(*heldPixel, heldValue);
}

TEST(SingleStrokeRender, ALevelChangeKeepsThePaintAndClearsTheRest) {
    const LiveStrokeSettings settings = brushSettings(true, 1, 1, 1);
    DotPatternCache patterns;
    ImagePtr image;
    const StrokePoints first = line2({{10, 10}, {30, 10}});
    double distance = renderSingleStroke(boxOf(first, 9), first, 1, 1., ImagePlaneDesc::getAlphaComponents(),
                                         eImageBitDepthFloat, 0., settings, patterns, &image);
    EXPECT_GT(patterns.patternCount(), 0u);
    // Measured in level 1 pixels, each of which covers four pixels at level 0.
    const double painted = coveredArea(*image);
    const StrokePoints second = line2({{100, 100}, {120, 100}});
    renderSingleStroke(boxOf(second, 9), second, 0, 1., ImagePlaneDesc::getAlphaComponents(), eImageBitDepthFloat,
                       distance, settings, patterns, &image);
    ASSERT_EQ(image->getMipMapLevel(), 0u);
    // The half-resolution paint comes back four times as large; between the pieces nothing was painted.
    EXPECT_NEAR(sampleAt(*image, 20, 10), 1., 0.35);
    // This pixel is in neither piece's box but inside the box around both, so it reads 0 only if
    // the newly gained area was cleared.
    EXPECT_EQ(sampleAt(*image, 60, 60), 0.);
    // Only a lower bound, since the second piece adds paint of its own; the 0.8 leaves room for
    // what the enlargement changes.
    EXPECT_GT(coveredArea(*image), 4. * painted * 0.8);
}

}  // namespace
}  // namespace Ombrix
