#pragma once

// Only the roto render room includes this: it brings in cairo.

#include <cairo.h>

#include <list>
#include <vector>

#include "engine/roto/render/MaskRender.h"
#include "engine/roto/render/ShapeTriangulation.h"

namespace Ombrix {

/// Samples per segment of the outlines that the feather band is built on; each segment keeps all but its last.
constexpr int kFeatherSamplesPerSegment = 50;

/// Draws a finished, active shape of at least two points once per sample: the interior as a non-antialiased
/// filled path in opaque white, and the feather band as mesh patches, opaque on the outline and transparent on the
/// feather contour, painted through themselves (so the band's coverage is the square of the patch's). Coordinates
/// become pixels of `mipMapLevel` through each sample's transform. False when a mesh pattern could not be made;
/// samples drawn before stay.
bool renderBezier(cairo_t* cr, const std::vector<ShapeSample>& samples, bool finished, bool activated,
                  unsigned mipMapLevel);

/// Appends the feather band of `sample` to `mesh`: one patch per outline sample. `featherDistance` is in pixels of
/// the level; its sign plays no role.
void renderFeather(const ShapeSample& sample, unsigned mipMapLevel, double featherDistance, cairo_pattern_t* mesh);

/// Fills the interior through the control points, in opaque white, with the context's fill rule.
void renderInternalShape(cairo_t* cr, const ShapeSample& sample, unsigned mipMapLevel);

/// Paints `mesh` through itself as mask, then releases it.
void applyAndDestroyMask(cairo_t* cr, cairo_pattern_t* mesh);

// The triangle route: the feather band as triangles and the interior tessellated.

/// Appends one patch per feather triangle (walked by threes) to `mesh`, with the fall-off ramp across it.
void renderFeather_cairo(const std::list<RotoFeatherVertex>& featherMesh, const double color[3], double fallOff,
                         cairo_pattern_t* mesh);

/// Appends one opaque patch per interior triangle: the triangle lists, then the fans, then the strips.
void renderInternalShape_cairo(const std::list<RotoTriangles>& triangles, const std::list<RotoTriangleFans>& fans,
                               const std::list<RotoTriangleStrips>& strips, const double color[3],
                               cairo_pattern_t* mesh);

}  // namespace Ombrix
