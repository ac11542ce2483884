#include <gtest/gtest.h>

#include <cmath>

#include "RotoTestImages.h"
#include "engine/roto/render/CairoSurface.h"
#include "engine/roto/render/ShapeRaster.h"
#include "engine/roto/render/ShapeTriangulation.h"

namespace Ombrix {
namespace {

using namespace Test;

double triangleArea(const RotoTrianglePoint& a, const RotoTrianglePoint& b, const RotoTrianglePoint& c) {
    return std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2.;
}

double interiorArea(const std::list<RotoTriangles>& triangles, const std::list<RotoTriangleFans>& fans,
                    const std::list<RotoTriangleStrips>& strips) {
    double area = 0.;
    for (const auto& list : triangles) {
        for (std::size_t i = 0; i + 2 < list.vertices.size(); i += 3) {
            area += triangleArea(list.vertices[i], list.vertices[i + 1], list.vertices[i + 2]);
        }
    }
    for (const auto& fan : fans) {
        for (std::size_t k = 1; k + 1 < fan.vertices.size(); ++k) {
            area += triangleArea(fan.vertices[0], fan.vertices[k], fan.vertices[k + 1]);
        }
    }
    for (const auto& strip : strips) {
        for (std::size_t k = 0; k + 2 < strip.vertices.size(); ++k) {
            area += triangleArea(strip.vertices[k], strip.vertices[k + 1], strip.vertices[k + 2]);
        }
    }
    return area;
}

double polygonArea(const RotoMath::ControlPointList& points) {
    double twice = 0.;
    for (std::size_t k = 0; k < points.size(); ++k) {
        const Point& a = points[k].position;
        const Point& b = points[(k + 1) % points.size()].position;
        twice += a.x * b.y - b.x * a.y;
    }
    return std::fabs(twice) / 2.;
}

ShapeSample sampleOf(const RotoMath::ControlPointList& points) {
    ShapeSample sample;
    sample.controlPoints = points;
    sample.featherPoints = points;
    return sample;
}

TEST(ShapeTriangulation, TrianglesTileTheInteriorAndTheFeatherBand) {
    std::list<RotoFeatherVertex> mesh;
    std::list<RotoTriangleFans> fans;
    std::list<RotoTriangles> triangles;
    std::list<RotoTriangleStrips> strips;
    const double d = 10.;
    EXPECT_EQ(computeTriangles(sampleOf(squarePoints(20, 20, 100)), 0, -d, &mesh, &fans, &triangles, &strips), 0);
    EXPECT_NEAR(interiorArea(triangles, fans, strips), 100. * 100., 1e-6);

    ASSERT_EQ(mesh.size() % 3, 0u);
    double band = 0.;
    for (auto it = mesh.begin(); it != mesh.end();) {
        const RotoFeatherVertex& a = *it++;
        const RotoFeatherVertex& b = *it++;
        const RotoFeatherVertex& c = *it++;
        EXPECT_TRUE((a.inner || b.inner || c.inner) && !(a.inner && b.inner && c.inner));
        band += triangleArea({a.x, a.y}, {b.x, b.y}, {c.x, c.y});
        // Outer vertices lie on the feather contour, d outside the square.
        for (const RotoFeatherVertex* v : {&a, &b, &c}) {
            if (v->inner) continue;
            const double outside = std::max({20. - v->x, v->x - 120., 20. - v->y, v->y - 120.});
            EXPECT_NEAR(outside, d, 1e-9);
        }
    }
    // Four bands d wide, each ending at its side's last sample: of 25 samples the last is dropped, and with the
    // handles on the corners the side's x runs as 3t^2 - 2t^3, so the band covers 100 (3t^2 - 2t^3) at t = 23/24.
    // The corners are not filled.
    const double t = 23. / 24.;
    EXPECT_NEAR(band, 4. * d * 100. * (3. * t * t - 2. * t * t * t), 1e-6);

    // Drawn as opaque patches, the tessellated disc covers its area.
    std::list<RotoFeatherVertex> discMesh;
    fans.clear();
    triangles.clear();
    strips.clear();
    computeTriangles(sampleOf(circlePoints(50, 50, 40)), 0, 0., &discMesh, &fans, &triangles, &strips);
    EXPECT_NEAR(interiorArea(triangles, fans, strips), M_PI * 1600., 0.002 * M_PI * 1600.);
    CairoImageWrapper wrapper;
    wrapper.surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 100, 100);
    wrapper.context = cairo_create(wrapper.surface);
    cairo_pattern_t* patches = cairo_pattern_create_mesh();
    const double white[3] = {1., 1., 1.};
    renderInternalShape_cairo(triangles, fans, strips, white, patches);
    cairo_set_source(wrapper.context, patches);
    cairo_paint(wrapper.context);
    cairo_pattern_destroy(patches);
    const ImagePtr image = maskImage(RectI(0, 0, 100, 100), 1);
    ASSERT_TRUE(convertCairoSurfaceToImage(wrapper.surface, 1, image.get(), RectI(0, 0, 100, 100), white, 1., false));
    savePicture(*image, "roto_triangles.png");
    // The mesh is shaded from samples anywhere within half a pixel of a pixel's centre: the edge may move by that.
    EXPECT_NEAR(coveredArea(*image), M_PI * 1600., 0.6 * 2. * M_PI * 40.);
}

TEST(ShapeTriangulation, FeatherTrianglesBecomeRampPatches) {
    // One triangle of two inner vertices and one outer: one patch; a fourth vertex is ignored.
    const std::list<RotoFeatherVertex> mesh = {{0, 0, true}, {0, 10, false}, {10, 0, true}, {5, 5, true}};
    cairo_pattern_t* patches = cairo_pattern_create_mesh();
    const double white[3] = {1., 1., 1.};
    renderFeather_cairo(mesh, white, 1., patches);
    unsigned int count = 0;
    cairo_mesh_pattern_get_patch_count(patches, &count);
    EXPECT_EQ(count, 1u);
    renderFeather_cairo({}, white, 1., patches);
    cairo_mesh_pattern_get_patch_count(patches, &count);
    EXPECT_EQ(count, 1u);
    cairo_pattern_destroy(patches);
}

TEST(ShapeTriangulation, BezulateCutsPatchesOfAtMostFourPoints) {
    EXPECT_TRUE(bezulate({}).empty());
    const RotoMath::ControlPointList four = squarePoints(0, 0, 10);
    const auto one = bezulate(four);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one.front().size(), 4u);

    // An L-shaped hexagon: its patches tile it.
    const RotoMath::ControlPointList ell = {corner(0, 0),   corner(20, 0),  corner(20, 10),
                                            corner(10, 10), corner(10, 20), corner(0, 20)};
    double area = 0.;
    const auto patches = bezulate(ell);
    EXPECT_GT(patches.size(), 1u);
    for (const auto& patch : patches) {
        EXPECT_LE(patch.size(), 4u);
        area += polygonArea(patch);
    }
    EXPECT_DOUBLE_EQ(area, polygonArea(ell));

    // Points on one line: no chord ever qualifies, and the split still ends.
    RotoMath::ControlPointList line;
    for (int i = 0; i < 6; ++i) line.push_back(corner(i, 0));
    EXPECT_FALSE(bezulate(line).empty());
}

}  // namespace
}  // namespace Ombrix
