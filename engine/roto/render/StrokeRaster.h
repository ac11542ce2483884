#pragma once

// Only the roto render room includes this: it brings in cairo.

#include <cairo.h>

#include <utility>
#include <vector>

#include "engine/base/geometry/Point.h"
#include "engine/roto/render/StrokeTypes.h"

namespace Ombrix {

class DotPatternCache;

/// One brush dot: full strength up to `innerRadius`, filled out to `outerRadius`, followed by the next dot
/// `spacing` further along the stroke. `stops` (offset, strength) shape a soft dot; a hard one has none.
struct DotParameters {
    double innerRadius = 0.;
    double outerRadius = 0.;
    double spacing = 0.;
    std::vector<std::pair<double, double>> stops;
};

/// The dot for a brush `size` in pixels and a spacing fraction at `pressure`; the pressure scales the size, the
/// hardness and the opacity when asked to.
DotParameters computeDotParameters(bool pressureAffectsOpacity, bool pressureAffectsSize, bool pressureAffectsHardness,
                                   double opacity, double size, double hardness, double spacing, double pressure);

/// Fills one dot at `center`. A soft dot's pattern comes from, or goes into, the cache slot of its pressure when a
/// cache is given. With build-up the strength is white's alpha; without, it is in the colour with full alpha.
void renderDot(cairo_t* cr, DotPatternCache* cache, const Point& center, double innerRadius, double outerRadius,
               double pressure, bool buildUp, const std::vector<std::pair<double, double>>& stops, double opacity);

/// Places dots along each stroke every dot spacing, starting `distance` from its first visible point, and returns
/// the distance to the next dot after the last stroke. Coordinates are pixels of `mipMapLevel`. Draws nothing when
/// the item is inactive, the spacing is 0 or the visible portion is empty; strokes without visible points are
/// skipped.
double renderStroke(cairo_t* cr, DotPatternCache* cache, const StrokeList& strokes, double distance,
                    const BrushSettings& brush, bool activated, bool buildUp, double opacity, unsigned mipMapLevel);

struct CairoImageWrapper;

/// One dot of a brush of `size` pixels, centred on an 8-bit alpha surface of (size + 1) x (size + 1) pixels, into
/// `wrapper`. False when the surface cannot be made.
bool allocateAndRenderSingleDotStroke(int size, double hardness, double opacity, CairoImageWrapper* wrapper);

/// A cairo drawing context set up as the roto drawings expect it: non-zero winding, no antialiasing.
void prepareRotoContext(cairo_t* cr);

}  // namespace Ombrix
