/*
 * Draws closed roto shapes with cairo, the inside opaque and a feather band around it fading to
 * transparent. For each motion-blur sample, renderBezier creates a mesh pattern, has the feather
 * patches appended to it, fills the inside directly on the context and then composites the mesh on
 * top and frees it. A second pair of functions takes geometry already cut into triangles and
 * appends it to a mesh that the caller owns. Both ways build their feather from the same ramp
 * patch.
 */
#include "engine/roto/render/ShapeRaster.h"

#include <cmath>
#include <iterator>

namespace Ombrix {

namespace {

using RotoMath::ParametricPoint;
using RotoMath::ParametricPoints;

// The transform comes before the level scale, so its translation is scaled too: (10, 4) moved by 2
// in x becomes (12, 4), and at level 1 (6, 2).
Point toPixels(const Transform::Matrix3x3& transform, const Point& p, double scale) {
    const Point q = RotoMath::applyTransform(transform, p);
    return {q.x * scale, q.y * scale};
}

// Level 3 gives 1/8. The level must stay below the bit width of unsigned, or the shift is
// undefined.
double levelScale(unsigned mipMapLevel) {
    return mipMapLevel == 0 ? 1. : 1. / static_cast<double>(1u << mipMapLevel);
}

/// The weights of a patch side's control points: with fall-off f = 1 they sit at the thirds, and the ramp along
/// the side is linear.
Point weighted(const Point& a, double wa, const Point& b, double wb) {
    return {(wa * a.x + wb * b.x) / (wa + wb), (wa * a.y + wb * b.y) / (wa + wb)};
}

/// A feather patch: opaque along inner0-inner1, transparent along outer0-outer1; its sides across the band bend by
/// the fall-off.
void appendRampPatch(cairo_pattern_t* mesh, const Point& inner0, const Point& outer0, const Point& outer1,
                     const Point& inner1, const double color[3], double fallOff) {
    // The fall-off must be positive, since its inverse is taken. With 1, the control points lie
    // 1/3 and 2/3 of the way out. With 2, the weights 4 and 0.5 put the first at 1/9, and 2 and 1
    // put the second at 1/3, so half opacity is reached about 29% of the way out instead of 50%.
    const double f = fallOff;
    const double g = 1. / f;
    cairo_mesh_pattern_begin_patch(mesh);
    cairo_mesh_pattern_move_to(mesh, inner0.x, inner0.y);
    const Point a1 = weighted(inner0, 2. * f, outer0, g);
    const Point a2 = weighted(inner0, f, outer0, 2. * g);
    cairo_mesh_pattern_curve_to(mesh, a1.x, a1.y, a2.x, a2.y, outer0.x, outer0.y);
    cairo_mesh_pattern_line_to(mesh, outer1.x, outer1.y);
    // This side runs back from outer to inner, so the weights come in reverse order; both sides
    // then bend alike and neighbouring patches meet without a seam.
    const Point b1 = weighted(inner1, f, outer1, 2. * g);
    const Point b2 = weighted(inner1, 2. * f, outer1, g);
    cairo_mesh_pattern_curve_to(mesh, b1.x, b1.y, b2.x, b2.y, inner1.x, inner1.y);
    cairo_mesh_pattern_line_to(mesh, inner0.x, inner0.y);
    // Corners are numbered in path order: 0 is inner0, 1 outer0, 2 outer1 and 3 inner1.
    cairo_mesh_pattern_set_corner_color_rgba(mesh, 0, color[0], color[1], color[2], 1.);
    cairo_mesh_pattern_set_corner_color_rgba(mesh, 1, color[0], color[1], color[2], 0.);
    cairo_mesh_pattern_set_corner_color_rgba(mesh, 2, color[0], color[1], color[2], 0.);
    cairo_mesh_pattern_set_corner_color_rgba(mesh, 3, color[0], color[1], color[2], 1.);
    cairo_mesh_pattern_end_patch(mesh);
}

}  // namespace

// Returns false only when a mesh cannot be created; samples drawn before that stay on the context.
// An unfinished or inactive shape counts as success, and a sample with fewer than two points is
// skipped.
bool renderBezier(cairo_t* cr, const std::vector<ShapeSample>& samples, bool finished, bool activated,
                  unsigned mipMapLevel) {
    if (!finished || !activated) return true;
    const double scale = levelScale(mipMapLevel);
    for (const ShapeSample& sample : samples) {
        if (sample.controlPoints.size() < 2) continue;
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        cairo_new_path(cr);
        cairo_pattern_t* mesh = cairo_pattern_create_mesh();
        if (cairo_pattern_status(mesh) != CAIRO_STATUS_SUCCESS) {
            cairo_pattern_destroy(mesh);
            return false;
        }
        // The distance is canonical and has to be brought to the level here: 10 at level 1 becomes
        // 5 pixels. The mesh is handed on to applyAndDestroyMask, which frees it, so it must not
        // be used after that call.
        renderFeather(sample, mipMapLevel, sample.featherDistance * scale, mesh);
        renderInternalShape(cr, sample, mipMapLevel);
        applyAndDestroyMask(cr, mesh);
    }
    return true;
}

void renderFeather(const ShapeSample& sample, unsigned mipMapLevel, double featherDistance, cairo_pattern_t* mesh) {
    ParametricPoints featherSamples, outlineSamples;
    const bool featherFinished = true;
    RotoMath::deCasteljau(sample.featherPoints, featherFinished, mipMapLevel, kFeatherSamplesPerSegment,
                          sample.transform, nullptr, &featherSamples, nullptr);
    RotoMath::deCasteljau(sample.controlPoints, featherFinished, mipMapLevel, kFeatherSamplesPerSegment,
                          sample.transform, nullptr, &outlineSamples, nullptr);
    // Both outlines have a sample per position; a segment that could not be sampled breaks the pairing.
    if (featherSamples.size() != outlineSamples.size() || featherSamples.empty()) return;
    const std::vector<ParametricPoint> f(featherSamples.begin(), featherSamples.end());
    const std::vector<ParametricPoint> b(outlineSamples.begin(), outlineSamples.end());
    const std::size_t n = f.size();
    const double a = std::fabs(featherDistance);
    const double sign = sample.featherClockwise ? 1. : -1.;
    std::vector<Point> contour(n);
    for (std::size_t k = 0; k < n; ++k) {
        // Adding n before subtracting 1 keeps the unsigned index from wrapping below zero at k =
        // 0.
        const ParametricPoint& before = f[(k + n - 1) % n];
        const ParametricPoint& after = f[(k + 1) % n];
        const double dx = after.x - before.x;
        const double dy = after.y - before.y;
        const double len = std::hypot(dx, dy);
        // The direction between the two neighbours, turned a quarter to the left. Going right, (1,
        // 0) gives (0, 1), which with y up points out of a clockwise outline; for the other
        // direction sign flips it. Neighbours at the same place have no direction, and a fixed
        // normal avoids dividing by zero.
        const Point normal = len != 0. ? Point{-dy / len, dx / len} : Point{0., 1.};
        contour[k] = {f[k].x + sign * a * normal.x, f[k].y + sign * a * normal.y};
    }
    const double fallOff = sample.featherFallOff;
    // Runs to n inclusive so that the last patch closes the ring: with 4 samples the pairs are
    // 0-1, 1-2, 2-3 and 3-0. Each patch spans from the shape's outline to the displaced feather
    // contour.
    for (std::size_t k = 1; k <= n; ++k) {
        const std::size_t cur = k % n;
        const Point p0{b[k - 1].x, b[k - 1].y};
        const Point p3{b[cur].x, b[cur].y};
        appendRampPatch(mesh, p0, contour[k - 1], contour[cur], p3, sample.color, fallOff);
    }
}

void renderInternalShape(cairo_t* cr, const ShapeSample& sample, unsigned mipMapLevel) {
    cairo_set_source_rgba(cr, 1., 1., 1., 1.);
    const auto& points = sample.controlPoints;
    if (points.empty()) return;
    const double scale = levelScale(mipMapLevel);
    const Point start = toPixels(sample.transform, points.front().position, scale);
    cairo_move_to(cr, start.x, start.y);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const auto& cp = points[i];
        // The index wraps, so the last segment leads back to the first point and closes the path.
        const auto& next = points[(i + 1) % points.size()];
        const Point c1 = toPixels(sample.transform, cp.right, scale);
        const Point c2 = toPixels(sample.transform, next.left, scale);
        const Point to = toPixels(sample.transform, next.position, scale);
        cairo_curve_to(cr, c1.x, c1.y, c2.x, c2.y, to.x, to.y);
    }
    cairo_fill(cr);
}

void applyAndDestroyMask(cairo_t* cr, cairo_pattern_t* mesh) {
    // The mesh is shaded once into a group, which then serves as both source and mask.
    cairo_push_group_with_content(cr, CAIRO_CONTENT_COLOR_ALPHA);
    cairo_set_source(cr, mesh);
    cairo_paint(cr);
    // Popping gives the caller a reference of its own, released below; the context holds another
    // for as long as the pattern is its source.
    cairo_pattern_t* shaded = cairo_pop_group(cr);
    cairo_set_source(cr, shaded);
    // As source and mask are the same pattern, its alpha counts twice: 1 stays 1, while 0.5 adds
    // only 0.25.
    cairo_mask(cr, shaded);
    cairo_pattern_destroy(shaded);
    cairo_pattern_destroy(mesh);
}

void renderFeather_cairo(const std::list<RotoFeatherVertex>& featherMesh, const double color[3], double fallOff,
                         cairo_pattern_t* mesh) {
    // Each three consecutive vertices form one triangle, and a remainder of one or two is ignored.
    // The inner loop moves the iterator on even when the triangle is then skipped, which keeps the
    // grouping intact.
    for (auto it = featherMesh.begin(); std::distance(it, featherMesh.end()) >= 3;) {
        const RotoFeatherVertex* inner[2] = {nullptr, nullptr};
        const RotoFeatherVertex* outer[2] = {nullptr, nullptr};
        int innerCount = 0, outerCount = 0;
        for (int i = 0; i < 3; ++i, ++it) {
            if (it->inner) {
                if (innerCount < 2) inner[innerCount++] = &*it;
            } else if (outerCount < 2) {
                outer[outerCount++] = &*it;
            }
        }
        // A triangle has two vertices on one side and one on the other; a degenerate one is skipped.
        if (innerCount == 0 || outerCount == 0) continue;
        const Point a{inner[0]->x, inner[0]->y};
        // A patch has four corners, so the side with a single vertex uses it twice and its edge
        // shrinks to a point.
        const Point b = inner[1] ? Point{inner[1]->x, inner[1]->y} : a;
        const Point o{outer[0]->x, outer[0]->y};
        const Point p = outer[1] ? Point{outer[1]->x, outer[1]->y} : o;
        appendRampPatch(mesh, a, o, p, b, color, fallOff);
    }
}

void renderInternalShape_cairo(const std::list<RotoTriangles>& triangles, const std::list<RotoTriangleFans>& fans,
                               const std::list<RotoTriangleStrips>& strips, const double color[3],
                               cairo_pattern_t* mesh) {
    const auto patch = [&](const RotoTrianglePoint& t1, const RotoTrianglePoint& t2, const RotoTrianglePoint& t3) {
        cairo_mesh_pattern_begin_patch(mesh);
        cairo_mesh_pattern_move_to(mesh, t1.x, t1.y);
        cairo_mesh_pattern_line_to(mesh, t2.x, t2.y);
        cairo_mesh_pattern_line_to(mesh, t3.x, t3.y);
        // Returns to the start as the fourth corner, so the patch collapses to a triangle. All
        // four corners need a colour, because cairo treats an unset one as transparent black.
        cairo_mesh_pattern_line_to(mesh, t1.x, t1.y);
        for (unsigned corner = 0; corner < 4; ++corner) {
            cairo_mesh_pattern_set_corner_color_rgba(mesh, corner, color[0], color[1], color[2], 1.);
        }
        cairo_mesh_pattern_end_patch(mesh);
    };
    for (const RotoTriangles& list : triangles) {
        // Adding to the index instead of subtracting from the size keeps short or empty lists from
        // wrapping around; the fan and strip loops do the same.
        for (std::size_t i = 0; i + 2 < list.vertices.size(); i += 3) {
            patch(list.vertices[i], list.vertices[i + 1], list.vertices[i + 2]);
        }
    }
    for (const RotoTriangleFans& fan : fans) {
        // Every triangle shares vertex 0: five vertices give 0-1-2, 0-2-3 and 0-3-4.
        for (std::size_t k = 1; k + 1 < fan.vertices.size(); ++k) {
            patch(fan.vertices[0], fan.vertices[k], fan.vertices[k + 1]);
        }
    }
    for (const RotoTriangleStrips& strip : strips) {
        // Each vertex after the second forms a triangle with the two before it: five vertices give
        // three. The winding alternates, which has no effect on a patch of one colour.
        for (std::size_t k = 0; k + 2 < strip.vertices.size(); ++k) {
            patch(strip.vertices[k], strip.vertices[k + 1], strip.vertices[k + 2]);
        }
    }
}

}  // namespace Ombrix
