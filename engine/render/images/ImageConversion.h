#pragma once

// Images in memory, from one format or mipmap level to another. These throw std::bad_alloc.

#include "engine/effect/EffectTypes.h"

namespace Ombrix {

struct PlaneConversion {
    /// A premultiplied image is unpremultiplied when it goes from four channels to three.
    ImagePremultiplicationEnum premult = eImagePremultiplicationOpaque;
    /// The channel that fills a one-channel result; -1 for the alpha.
    int alphaChannel = -1;
    /// An alpha that the source lacks becomes 0 rather than 1.
    bool useAlpha0 = false;
};

/// Throws std::runtime_error for half floats, which the pixel kernels would leave unwritten: callers widen them first.
void requireComputableDepth(const Image& image);

bool hasFormat(const Image& image, const ImagePlaneDesc& plane, ImageBitDepthEnum depth);

/// Copies `area`, through the project's colour spaces for the two depths when the formats differ. Half floats in
/// memory are converted through float, and rounded to the nearest half when the destination holds them.
void copyPixels(const AppInstance& app, const Image& source, const RectI& area, const PlaneConversion& conversion,
                Image& destination);

/// `image` when it is at `mipMapLevel` already; else a new image of `area`, which is at that level, as far as `image`
/// extends, at the depth of `image`. A reduced image keeps the key.
ImagePtr rescaleImage(const ImagePtr& image, const RectI& area, unsigned mipMapLevel);

}  // namespace Ombrix
