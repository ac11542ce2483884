#pragma once

#include <bitset>

#include "engine/image/ops/PixelView.h"

namespace Ombrix {

/// Whether pixels of `channels` channels have one outside `processed` (bit 0 R to bit 3 A; a single channel is A).
bool hasUnprocessedChannels(int channels, std::bitset<4> processed);

/// Fills those channels from `original`, or with 0 where it has no pixel. Colour is taken by channel number; alpha
/// is the original's last channel when it has one or four, and opaque otherwise.
void copyUnprocessedChannels(const ConstPixelView& original, const PixelView& dst, const RectI& roi,
                             std::bitset<4> processed);

}  // namespace Ombrix
