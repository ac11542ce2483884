#pragma once

// Only the roto render room includes this: it brings in cairo.

#include <cairo.h>

#include "engine/EngineFwd.h"
#include "engine/base/geometry/RectI.h"

namespace Ombrix {

/// Owns a cairo image surface and a drawing context on it, and destroys the context, then the surface.
struct CairoImageWrapper {
    cairo_surface_t* surface = nullptr;
    cairo_t* context = nullptr;

    CairoImageWrapper() = default;
    CairoImageWrapper(const CairoImageWrapper&) = delete;
    CairoImageWrapper& operator=(const CairoImageWrapper&) = delete;
    ~CairoImageWrapper() {
        if (context) cairo_destroy(context);
        if (surface) cairo_surface_destroy(surface);
    }
};

/// Writes a coverage surface into `image` over `rect` (the surface's size, inside the image's bounds), with the
/// colour applied: colour channels get coverage times colour, a single or fourth channel the coverage itself. The
/// coverage is the surface's alpha for A8 (`sourceComponents` 1) and its lowest byte for ARGB32 (4); with
/// `applyOpacity` it is scaled by `opacity`. Integer depths clamp to their range. Flushes the surface first and
/// holds the image's write lock while writing. Images of 1 to 4 channels in byte, short or float; anything else
/// is left alone and false returned.
bool convertCairoSurfaceToImage(cairo_surface_t* surface, int sourceComponents, Image* image, const RectI& rect,
                                const double color[3], double opacity, bool applyOpacity);

}  // namespace Ombrix
