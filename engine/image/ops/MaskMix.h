#pragma once

#include "engine/image/ops/PixelView.h"

namespace Ombrix {

/// How much of a rendered pixel is kept: `mix`, times the mask's value (or one minus it) when `masked`.
struct MixWeight {
    float mix = 1.f;
    bool masked = false;
    bool maskInverted = false;
};

/// Blends `dst` towards `original`, channel by channel; channels that the original lacks stay. A single channel
/// is blended with the alpha of a four-channel original. The mask's value is its first channel. Both count as 0
/// outside their bounds. Integer samples are clamped and truncated.
void maskMixPixels(const ConstPixelView& original, const ConstPixelView& mask, const PixelView& dst, const RectI& roi,
                   const MixWeight& weight);

}  // namespace Ombrix
