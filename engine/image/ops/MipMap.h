#pragma once

#include "engine/image/ops/PixelView.h"

namespace Ombrix {

constexpr unsigned kMaxMipMapLevel = 30;

/// The smallest rectangle at half the scale that covers `rect`.
constexpr RectI enclosingHalf(const RectI& rect) {
    if (rect.isNull()) return {};
    return {rect.x1 >> 1, rect.y1 >> 1, (rect.x2 >> 1) + (rect.x2 & 1), (rect.y2 >> 1) + (rect.y2 & 1)};
}

/// Makes each pixel of `dstRoi` the mean of the pixels that `src` has in its 2x2 block, or 0 when it has none.
/// Integer means are rounded down. Both have one format.
void halvePixels(const ConstPixelView& src, const PixelView& dst, const RectI& dstRoi);

/// Gives each pixel of `dstRoi` the nearest pixel of `src`, which is `levels` (at most kMaxMipMapLevel) coarser. Both
/// have one format.
void upscalePixels(const ConstPixelView& src, const PixelView& dst, const RectI& dstRoi, unsigned levels);

}  // namespace Ombrix
