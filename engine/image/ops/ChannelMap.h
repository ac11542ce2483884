#pragma once

#include <array>

#include "engine/image/ops/PixelView.h"

namespace Ombrix {

/// For each channel of a destination, the index of the source channel that feeds it, or one of the values below.
using ChannelMap = std::array<int, 4>;

constexpr int kKeepChannel = -1;
constexpr int kZeroChannel = -2;
constexpr int kFullChannel = -3;

/// Moves samples by `map`, converting only their depth. `area` lies inside `dst`, and inside `src` if that is read.
void remapChannels(const ConstPixelView& src, const PixelView& dst, const RectI& area, const ChannelMap& map);

}  // namespace Ombrix
