#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "RotoTestImages.h"

namespace Ombrix {
namespace {

using namespace Test;

TEST(ShapeRaster, InteriorCoversExactlyTheShapesPixels) {
    const ImagePtr image = maskImage(RectI(0, 0, 120, 120), 1);
    renderMaskInternal(closedShape(squarePoints(10, 10, 100)), image->getBounds(), 0, image.get());
    savePicture(*image, "roto_square.png");
    EXPECT_EQ(coveredArea(*image), 10000.);
    const struct {
        int x, y;
        double coverage;
    } edges[] = {{10, 10, 1.}, {109, 109, 1.}, {9, 50, 0.}, {110, 50, 0.}, {50, 9, 0.}, {50, 110, 0.}};
    for (const auto& e : edges) EXPECT_EQ(sampleAt(*image, e.x, e.y), e.coverage) << e.x << "," << e.y;

    const ImagePtr disc = maskImage(RectI(0, 0, 100, 100), 1);
    renderMaskInternal(closedShape(circlePoints(50, 50, 40)), disc->getBounds(), 0, disc.get());
    savePicture(*disc, "roto_disc.png");
    EXPECT_NEAR(coveredArea(*disc), M_PI * 40 * 40, 0.005 * M_PI * 40 * 40);

    // Feathered by 15: the disc of radius 40 fades out to 55, as the square of (1 - (r - 40) / 15).
    const ImagePtr soft = maskImage(RectI(0, 0, 120, 120), 1);
    renderMaskInternal(closedShape(circlePoints(60, 60, 40), 15.), soft->getBounds(), 0, soft.get());
    savePicture(*soft, "roto_soft_disc.png");
    const double ring = 2. * M_PI * (40. * 15. / 3. + 15. * 15. / 12.);  // the integral of (1 - s/15)^2 (40 + s) ds
    EXPECT_NEAR(coveredArea(*soft), M_PI * 40 * 40 + ring, 0.5 * 2. * M_PI * 55.);
}

/// Whether (x, y) lies inside the polygon, by the crossing count.
bool insidePolygon(const std::vector<Point>& polygon, double x, double y) {
    bool inside = false;
    for (std::size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const Point& a = polygon[i];
        const Point& b = polygon[j];
        if ((a.y > y) != (b.y > y) && x < a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y)) inside = !inside;
    }
    return inside;
}

TEST(ShapeRaster, AnUnfeatheredShapeShadesNoPixelOutsideItsEdge) {
    // With no feather the band has no area: off the pixel grid, turned or at a lower level, a pixel is fully in the
    // mask when its centre is inside the outline and untouched otherwise.
    const Transform::Matrix3x3 identity(1, 0, 0, 0, 1, 0, 0, 0, 1);
    const Transform::Matrix3x3 turned(0.8, -0.6, 3.3, 0.6, 0.8, -2.7, 0, 0, 1);  // cos, sin = 0.8, 0.6
    const struct Case {
        const char* name;
        std::vector<Point> corners;  // in the order the outline runs
        bool clockwise;
        Transform::Matrix3x3 transform;
        unsigned level;
    } cases[] = {
        {"clockwise square", {{10.3, 8.6}, {30.3, 8.6}, {30.3, -11.4}, {10.3, -11.4}}, true, identity, 0},
        {"diamond", {{30.2, 5.3}, {55.4, 30.1}, {30.2, 54.7}, {5.6, 30.1}}, false, identity, 0},
        {"turned square", {{10.3, 8.6}, {30.3, 8.6}, {30.3, 28.6}, {10.3, 28.6}}, false, turned, 0},
        {"square at level 1", {{10.3, 8.6}, {50.7, 8.6}, {50.7, 48.9}, {10.3, 48.9}}, false, identity, 1},
    };
    for (const Case& c : cases) {
        RotoMath::ControlPointList points;
        std::vector<Point> outline;
        const double scale = 1. / static_cast<double>(1u << c.level);
        for (const Point& p : c.corners) {
            points.push_back(corner(p.x, p.y));
            const Transform::Matrix3x3& m = c.transform;
            outline.push_back(
                {(m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2)) * scale, (m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2)) * scale});
        }
        MaskItem item = closedShape(points);
        item.shapeSamples.front().featherClockwise = c.clockwise;
        item.shapeSamples.front().transform = c.transform;
        const ImagePtr image = maskImage(RectI(-20, -20, 70, 70), 1, eImageBitDepthFloat, 1., c.level);
        renderMaskInternal(item, image->getBounds(), c.level, image.get());
        int wrong = 0;
        for (int y = -20; y < 70; ++y) {
            for (int x = -20; x < 70; ++x) {
                const double expected = insidePolygon(outline, x + 0.5, y + 0.5) ? 1. : 0.;
                if (sampleAt(*image, x, y) != expected && ++wrong <= 3) {
                    ADD_FAILURE() << c.name << ": pixel " << x << "," << y << " is " << sampleAt(*image, x, y);
                }
            }
        }
        EXPECT_EQ(wrong, 0) << c.name;
    }
}

TEST(ShapeRaster, FeatherFallsOffAsTheSquareOfTheRamp) {
    const double d = 10.;
    const ImagePtr image = maskImage(RectI(0, 0, 140, 140), 1);
    renderMaskInternal(closedShape(squarePoints(20, 20, 100), d), image->getBounds(), 0, image.get());
    savePicture(*image, "roto_feather.png");
    // The band's coverage at distance x from the outline is (1 - x / d)^2. The mesh is shaded from samples that may
    // sit anywhere in a pixel, so a pixel centred at x reads the profile somewhere within half a pixel of it.
    const auto profile = [d](double x) {
        const double ramp = std::clamp(1. - x / d, 0., 1.);
        return ramp * ramp;
    };
    const double slack = 1.5 / 255.;
    for (int j = 0; j < 12; ++j) {
        const double x = j + 0.5;
        const double samples[] = {sampleAt(*image, 70, 19 - j), sampleAt(*image, 70, 120 + j),
                                  sampleAt(*image, 19 - j, 70), sampleAt(*image, 120 + j, 70)};
        for (const double s : samples) {
            EXPECT_GE(s, profile(x + 0.5) - slack) << x;
            EXPECT_LE(s, profile(x - 0.5) + slack) << x;
        }
        if (j > 0) {
            EXPECT_LE(sampleAt(*image, 70, 19 - j), sampleAt(*image, 70, 20 - j));
        }
    }
    // The interior, four bands of 100 x d/3, and four corners of about a quarter disc, (pi/2) d^2 / 12, each; the
    // half-pixel shading shifts a band by at most 100 (d^3 - (d - 1/2)^3) / (3 d^2).
    const double expected = 100. * 100. + 4. * 100. * d / 3. + 4. * M_PI / 2. * d * d / 12.;
    const double shift = 4. * 100. * (d * d * d - std::pow(d - 0.5, 3.)) / (3. * d * d);
    EXPECT_NEAR(coveredArea(*image), expected, shift);

    // The sign of the distance plays no role.
    const ImagePtr negative = maskImage(RectI(0, 0, 140, 140), 1);
    renderMaskInternal(closedShape(squarePoints(20, 20, 100), -d), negative->getBounds(), 0, negative.get());
    EXPECT_EQ(coveredArea(*negative), coveredArea(*image));
}

TEST(ShapeRaster, FallOffBendsTheRamp) {
    // With fall-off f the patch side's control points sit at 2f/(2f+g) and f/(f+2g) of the way (g = 1/f), so a
    // steeper fall-off keeps more of the band opaque near the outline.
    const ImagePtr linear = maskImage(RectI(0, 0, 140, 140), 1);
    const ImagePtr steep = maskImage(RectI(0, 0, 140, 140), 1);
    renderMaskInternal(closedShape(squarePoints(20, 20, 100), 10., 1.), linear->getBounds(), 0, linear.get());
    renderMaskInternal(closedShape(squarePoints(20, 20, 100), 10., 3.), steep->getBounds(), 0, steep.get());
    savePicture(*steep, "roto_feather_falloff3.png");
    EXPECT_NE(sampleAt(*steep, 70, 14), sampleAt(*linear, 70, 14));
    EXPECT_EQ(sampleAt(*steep, 70, 60), 1.);
    EXPECT_EQ(sampleAt(*steep, 70, 5), 0.);
}

TEST(ShapeRaster, MipMapLevelAndPixelAspectScaleTheDrawing) {
    const ImagePtr full = maskImage(RectI(0, 0, 140, 140), 1);
    renderMaskInternal(closedShape(squarePoints(20, 20, 100), 8.), full->getBounds(), 0, full.get());
    const ImagePtr quarter = maskImage(RectI(0, 0, 35, 35), 1, eImageBitDepthFloat, 1., 2);
    renderMaskInternal(closedShape(squarePoints(20, 20, 100), 8.), quarter->getBounds(), 2, quarter.get());
    savePicture(*quarter, "roto_feather_level2.png");
    // The shading's half-pixel jitter weighs four times as much at level 2.
    EXPECT_NEAR(coveredArea(*quarter), coveredArea(*full) / 16., 0.04 * coveredArea(*full) / 16.);
    // The band is a quarter as wide: 2 pixels below the edge at level 2 is 8 at level 0, the feather's end.
    EXPECT_GT(sampleAt(*quarter, 17, 4), 0.);
    EXPECT_EQ(sampleAt(*quarter, 17, 2), 0.);

    const ImagePtr wide = maskImage(RectI(0, 0, 120, 120), 1, eImageBitDepthFloat, 2.);
    renderMaskInternal(closedShape(squarePoints(20, 10, 100)), wide->getBounds(), 0, wide.get());
    EXPECT_EQ(coveredArea(*wide), 50. * 100.) << "x is divided by the pixel aspect ratio";
    EXPECT_EQ(sampleAt(*wide, 10, 50), 1.);
    EXPECT_EQ(sampleAt(*wide, 60, 50), 0.);

    // A projective transform is divided through: w = 2 halves the square; the feather keeps its width in pixels.
    MaskItem projective = closedShape(squarePoints(20, 20, 100), 8.);
    projective.shapeSamples.front().transform = Transform::Matrix3x3(1, 0, 0, 0, 1, 0, 0, 0, 2);
    const ImagePtr halved = maskImage(RectI(0, 0, 140, 140), 1);
    renderMaskInternal(projective, halved->getBounds(), 0, halved.get());
    EXPECT_EQ(sampleAt(*halved, 30, 30), 1.);
    EXPECT_EQ(sampleAt(*halved, 70, 70), 0.);
    const double d = 8.;
    const double expected = 50. * 50. + 4. * 50. * d / 3. + 4. * M_PI / 2. * d * d / 12.;
    EXPECT_NEAR(coveredArea(*halved), expected, 4. * 50. * (d * d * d - std::pow(d - 0.5, 3.)) / (3. * d * d));
}

TEST(ShapeRaster, ColourAndOpacityComeWithTheConversion) {
    MaskItem item = closedShape(squarePoints(0, 0, 10));
    item.color[0] = 1.;
    item.color[1] = 0.5;
    item.color[2] = 0.25;
    item.opacity = 0.5;
    const ImagePtr image = maskImage(RectI(0, 0, 12, 12), 4);
    renderMaskInternal(item, image->getBounds(), 0, image.get());
    const double expected[] = {0.5, 0.25, 0.125, 0.5};
    for (int c = 0; c < 4; ++c) EXPECT_DOUBLE_EQ(sampleAt(*image, 5, 5, c), expected[c]) << c;
    for (int c = 0; c < 4; ++c) EXPECT_EQ(sampleAt(*image, 11, 5, c), 0.) << c;
}

TEST(ShapeRaster, ShapesThatCannotBeFilledDrawNothing) {
    MaskItem unfinished = closedShape(squarePoints(0, 0, 10));
    unfinished.finished = false;
    MaskItem inactive = closedShape(squarePoints(0, 0, 10));
    inactive.activated = false;
    const MaskItem onePoint = closedShape({corner(5, 5)}, 4.);
    const MaskItem* items[] = {&unfinished, &inactive, &onePoint};
    for (const MaskItem* item : items) {
        const ImagePtr image = maskImage(RectI(0, 0, 12, 12), 1);
        renderMaskInternal(*item, image->getBounds(), 0, image.get());
        EXPECT_EQ(coveredArea(*image), 0.);
    }
}

TEST(ShapeRaster, MotionSamplesAreDrawnOverEachOther) {
    MaskItem item = closedShape(squarePoints(0, 0, 10));
    item.shapeSamples.push_back(item.shapeSamples.front());
    item.shapeSamples.back().transform = Transform::matTranslation(20, 0);
    const ImagePtr image = maskImage(RectI(0, 0, 40, 12), 1);
    renderMaskInternal(item, image->getBounds(), 0, image.get());
    EXPECT_EQ(coveredArea(*image), 200.);
}

}  // namespace
}  // namespace Ombrix
