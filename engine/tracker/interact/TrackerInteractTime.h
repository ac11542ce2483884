#pragma once

#include <cstdint>

namespace Ombrix {

/// A time as a frame: truncated towards zero, clamped into the int range; 0 for a time that is not finite.
int frameOfTime(double time);
/// A frame computed in a wider type, clamped into the int range.
int clampedFrame(std::int64_t frame);

}  // namespace Ombrix
