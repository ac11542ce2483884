#pragma once

#include "engine/image/ops/PixelView.h"

namespace Ombrix {

/// Both change only four-channel pixels, and never their alpha. Integer samples are clamped and truncated.
void premultiply(const PixelView& pixels, const RectI& roi);

/// Leaves the pixels whose alpha is 0 or NaN.
void unpremultiply(const PixelView& pixels, const RectI& roi);

}  // namespace Ombrix
