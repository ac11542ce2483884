// Half-float samples to floats and back, as the image library converts them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pelkan {

/// Exact: every half, subnormals, infinities and NaNs with their payloads included, is the float it stands for.
void halvesToFloats(const uint16_t* halves, float* floats, size_t count);

/// Rounded to the nearest half, ties to the even one; beyond the largest half, infinity. A NaN stays a NaN with
/// the high bits of its payload.
void floatsToHalves(const float* floats, uint16_t* halves, size_t count);

}  // namespace pelkan
