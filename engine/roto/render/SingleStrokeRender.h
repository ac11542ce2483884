#pragma once

#include "engine/EngineFwd.h"
#include "engine/base/Enums.h"
#include "engine/base/geometry/RectD.h"
#include "engine/image/ImagePlaneDesc.h"
#include "engine/roto/render/StrokeTypes.h"

namespace Ombrix {

class DotPatternCache;

/// What the live drawing of a paint stroke reads of its item, at the timeline's frame.
struct LiveStrokeSettings {
    BrushSettings brush;
    bool activated = true;
    double color[3] = {1., 1., 1.};
    double opacity = 1.;
    ImagePremultiplicationEnum premultiplication = eImagePremultiplicationPremultiplied;
    ImageFieldingOrderEnum fielding = eImageFieldingOrderNone;
};

/// Draws the points added to a stroke since the previous call into `*image`, continuing the dot spacing from
/// `distance` (0 at the start of a stroke), and returns the distance to carry into the next call. `points` are in
/// full-scale canonical coordinates, `bbox` is their box. The image is made, grown, or rebuilt at `mipMapLevel` as
/// needed and `*image` replaced; the new pixels start at 0 and what was painted before is kept. `patterns` is the
/// stroke's cache, emptied when the level changed; the caller holds the stroke's pattern-cache lock. Only float
/// images are drawn into. Throws std::runtime_error with a message when the image or surface cannot be made or
/// the image is not float. Any thread.
double renderSingleStroke(const RectD& bbox, const StrokePoints& points, unsigned mipMapLevel, double pixelAspectRatio,
                          const ImagePlaneDesc& plane, ImageBitDepthEnum bitDepth, double distance,
                          const LiveStrokeSettings& settings, DotPatternCache& patterns, ImagePtr* image);

}  // namespace Ombrix
