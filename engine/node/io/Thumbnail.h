#pragma once

#include "engine/base/geometry/RectD.h"
#include "engine/image/ops/PixelView.h"

namespace Ombrix {

/// The mipmap level, at most 5, at which to render `region` for a thumbnail of that size.
unsigned int thumbnailMipMapLevel(const RectD& region, int width, int height);

/// Samples `image` into opaque ARGB words, top row first, after shrinking `width` or `height` to the image's
/// proportions. Words outside the image are 0. Images of more than four channels are not drawn.
void drawThumbnail(const ConstPixelView& image, bool convertToSrgb, int* width, int* height, unsigned int* words);

}  // namespace Ombrix
