#pragma once

#include <array>

#include "engine/image/ops/PixelView.h"

namespace Ombrix {

using RGBAColor = std::array<float, 4>;

/// One channel takes the alpha. Integer samples are clamped and truncated.
void fillPixels(const PixelView& pixels, const RectI& roi, const RGBAColor& color);

/// Works at every depth.
void clearPixels(const PixelView& pixels, const RectI& roi);

/// Replaces each NaN of float or half-float pixels by 1, and tells whether there was one.
bool replaceNaNs(const PixelView& pixels, const RectI& roi);

}  // namespace Ombrix
