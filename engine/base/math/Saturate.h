#pragma once

#include <cstdint>
#include <limits>

namespace Ombrix {

/// `value` limited to the range of an int.
constexpr int saturateToInt(std::int64_t value) {
    using Limits = std::numeric_limits<int>;
    return value < Limits::min() ? Limits::min() : value > Limits::max() ? Limits::max() : static_cast<int>(value);
}

/// `value` truncated and limited to the range of an int. NaN gives 0.
constexpr int saturateToInt(double value) {
    using Limits = std::numeric_limits<int>;
    if (value > Limits::min() && value < Limits::max()) return static_cast<int>(value);
    return value > 0 ? Limits::max() : value < 0 ? Limits::min() : 0;
}

}  // namespace Ombrix
