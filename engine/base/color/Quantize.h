#pragma once

#include <cstdint>

namespace Ombrix::Color {

/// A code from 0 to `levels` - 1 as a value from 0 to 1.
template <int levels>
constexpr float intToFloat(int code) {
    return static_cast<float>(code) * (1.f / (levels - 1));
}

/// The nearest of `levels` codes. Values outside 0 to 1 saturate, and NaN gives 0.
template <int levels>
constexpr int floatToInt(float value) {
    if (!(value > 0.f)) return 0;
    return value >= 1.f ? levels - 1 : static_cast<int>(value * (levels - 1) + 0.5f);
}

/// The column of row `y` in [x1, x2), which must not be empty, where error diffusion starts. It looks random from
/// row to row, which hides the seam, and is the same in every run.
constexpr int ditherStartColumn(int x1, int x2, int y) {
    std::uint32_t hash = static_cast<std::uint32_t>(x1) * 0x9E3779B1u + static_cast<std::uint32_t>(y);
    hash = (hash ^ (hash >> 16)) * 0x85EBCA6Bu;
    hash = (hash ^ (hash >> 13)) * 0xC2B2AE35u;
    return static_cast<int>(x1 + (hash ^ (hash >> 16)) % (std::int64_t{x2} - x1));
}

}  // namespace Ombrix::Color
