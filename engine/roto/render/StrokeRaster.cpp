/*
 * Turns sampled brush strokes into dots filled on a cairo context. renderStroke() walks each
 * stroke by length, interpolates position and pressure where a dot is due, lets
 * computeDotParameters() shape the dot and renderDot() fill it, and moves on by the spacing that
 * comes back. What is left of the distance runs on into the next segment and the next stroke.
 * allocateAndRenderSingleDotStroke() uses the same two steps for one dot on its own surface.
 */
#include "engine/roto/render/StrokeRaster.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "engine/roto/render/CairoSurface.h"
#include "engine/roto/render/DotPatternCache.h"

namespace Ombrix {

DotParameters computeDotParameters(bool pressureAffectsOpacity, bool pressureAffectsSize, bool pressureAffectsHardness,
                                   double opacity, double size, double hardness, double spacing, double pressure) {
    if (pressureAffectsSize) size *= pressure;
    if (pressureAffectsHardness) hardness *= pressure;
    if (pressureAffectsOpacity) opacity *= pressure;
    DotParameters dot;
    dot.innerRadius = std::max(size * hardness, 1.) * 0.5;
    dot.outerRadius = std::max(size, 1.) * 0.5;
    // The floor of one pixel keeps the spacing above zero at zero pressure, so the walk in
    // renderStroke() moves on. Size 25 at spacing 0.1 gives 2.5.
    dot.spacing = std::max(size, 1.) * spacing;
    // Tested after the pressure is applied: a brush of hardness 1 at pressure 0.5 gets a soft dot
    // when pressure affects hardness. It also keeps a zero out of the division below.
    if (hardness == 1.) return dot;
    // A higher hardness raises the exponent, which holds the strength up further out. At hardness
    // 0.2 the exponent is 0.5: offset 0.125 gives x = 0.354 and a ramp of 0.75, offset 0.25 gives
    // x = 0.5 and a ramp of 0.5.
    const double exponent = 0.4 / (1. - hardness);
    for (int i = 0; i < 8; ++i) {
        const double d = i * 0.125;
        const double x = std::pow(d, exponent);
        const double ramp = x < 0.5 ? 1. - 2. * x * x : 2. * (1. - x) * (1. - x);
        dot.stops.emplace_back(d, ramp * opacity);
    }
    dot.stops.emplace_back(1., 0.);
    return dot;
}

void renderDot(cairo_t* cr, DotPatternCache* cache, const Point& center, double innerRadius, double outerRadius,
               double pressure, bool buildUp, const std::vector<std::pair<double, double>>& stops, double opacity) {
    if (stops.empty()) {
        if (buildUp) {
            cairo_set_source_rgba(cr, 1., 1., 1., opacity);
        } else {
            cairo_set_source_rgba(cr, opacity, opacity, opacity, 1.);
        }
    } else {
        // The slot depends on the pressure alone, so one cache must serve one brush size,
        // hardness, opacity and build-up mode: a pattern found there is used whatever `stops` and
        // the radii say.
        const std::size_t slot = DotPatternCache::slotFor(pressure);
        cairo_pattern_t* pattern = cache ? cache->get(slot) : nullptr;
        bool owned = false;
        if (!pattern) {
            pattern = cairo_pattern_create_radial(0., 0., innerRadius, 0., 0., outerRadius);
            for (const auto& [offset, strength] : stops) {
                if (buildUp) {
                    cairo_pattern_add_color_stop_rgba(pattern, offset, 1., 1., 1., strength);
                } else {
                    cairo_pattern_add_color_stop_rgba(pattern, offset, strength, strength, strength, 1.);
                }
            }
            if (cache && cairo_pattern_status(pattern) == CAIRO_STATUS_SUCCESS) {
                cache->put(slot, pattern);
            } else {
                owned = true;
            }
        }
        // Setting the source under the translation fixes the gradient's centre on the dot.
        cairo_translate(cr, center.x, center.y);
        cairo_set_source(cr, pattern);
        cairo_translate(cr, -center.x, -center.y);
        // The cairo context holds its own reference to its source, so a pattern that did not go
        // into the cache can be released before the fill.
        if (owned) cairo_pattern_destroy(pattern);
    }
    cairo_arc(cr, center.x, center.y, outerRadius, 0., 2. * M_PI);
    cairo_fill(cr);
}

double renderStroke(cairo_t* cr, DotPatternCache* cache, const StrokeList& strokes, double distance,
                    const BrushSettings& brush, bool activated, bool buildUp, double opacity, unsigned mipMapLevel) {
    if (strokes.empty() || !activated) return distance;
    if (brush.spacing == 0.) return distance;
    const double start = std::clamp(brush.visibleStart, 0., 1.);
    const double end = std::clamp(brush.visibleEnd, 0., 1.);
    if (end - start <= 0.) return distance;
    double size = brush.size;
    if (mipMapLevel != 0) size = std::max(size / static_cast<double>(1u << mipMapLevel), 1.);
    cairo_set_operator(cr, buildUp ? CAIRO_OPERATOR_OVER : CAIRO_OPERATOR_LIGHTEN);
    const double spacing = std::max(brush.spacing, 0.05);
    const auto dotAt = [&](const Point& center, double pressure) {
        const DotParameters dot =
            computeDotParameters(brush.pressureAffectsOpacity, brush.pressureAffectsSize, brush.pressureAffectsHardness,
                                 opacity, size, brush.hardness, spacing, pressure);
        renderDot(cr, cache, center, dot.innerRadius, dot.outerRadius, pressure, buildUp, dot.stops, opacity);
        return dot.spacing;
    };
    for (const StrokePoints& stroke : strokes) {
        const auto n = static_cast<double>(stroke.size());
        // Rounded outwards, so a partly covered point counts: 5 points from 0.5 to 1 give first =
        // 2 and last = 5.
        const auto first = static_cast<std::size_t>(std::floor(n * start));
        const auto last = std::min(static_cast<std::size_t>(std::ceil(n * end)), stroke.size());
        // An empty sub-stroke draws nothing and does not stop the ones after it.
        if (first >= last) continue;
        auto it = std::next(stroke.begin(), static_cast<std::ptrdiff_t>(first));
        const auto stop = std::next(stroke.begin(), static_cast<std::ptrdiff_t>(last));
        if (last - first == 1) {
            dotAt(it->first, it->second);
            continue;
        }
        for (auto next = std::next(it); next != stop; it = next, ++next) {
            const Point& a = it->first;
            const Point& b = next->first;
            const double length = std::hypot(b.x - a.x, b.y - a.y);
            // `distance` runs from `a` to the next dot. With a length of 10 and a dot spacing of
            // 4, starting at 0, dots fall at 0, 4 and 8; `distance` is then 12, and the
            // subtraction below leaves 2 for the next segment. A repeated point has length 0 and
            // takes a dot only when one is due right there.
            while (distance <= length) {
                const double u = length == 0. ? 0. : distance / length;
                const Point center{(1. - u) * a.x + u * b.x, (1. - u) * a.y + u * b.y};
                const double pressure = (1. - u) * it->second + u * next->second;
                distance += dotAt(center, pressure);
            }
            distance -= length;
        }
    }
    return distance;
}

bool allocateAndRenderSingleDotStroke(int size, double hardness, double opacity, CairoImageWrapper* wrapper) {
    if (size < 0) return false;
    wrapper->surface = cairo_image_surface_create(CAIRO_FORMAT_A8, size + 1, size + 1);
    if (cairo_surface_status(wrapper->surface) != CAIRO_STATUS_SUCCESS) return false;
    wrapper->context = cairo_create(wrapper->surface);
    if (cairo_status(wrapper->context) != CAIRO_STATUS_SUCCESS) return false;
    prepareRotoContext(wrapper->context);
    cairo_set_operator(wrapper->context, CAIRO_OPERATOR_OVER);
    const DotParameters dot = computeDotParameters(false, false, false, opacity, size, hardness, 0., 1.);
    // An A8 surface keeps alpha only, so the dot is drawn in build-up mode, which puts its
    // strength in the alpha.
    renderDot(wrapper->context, nullptr, {0.5 * size, 0.5 * size}, dot.innerRadius, dot.outerRadius, 1., true,
              dot.stops, opacity);
    cairo_surface_flush(wrapper->surface);
    return cairo_status(wrapper->context) == CAIRO_STATUS_SUCCESS;
}

void prepareRotoContext(cairo_t* cr) {
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
}

}  // namespace Ombrix
