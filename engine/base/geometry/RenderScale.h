#pragma once

#include <cmath>

namespace Ombrix {

/// The horizontal and vertical scale at which a region is rendered.
struct RenderScale {
    double x = 1.;
    double y = 1.;

    constexpr RenderScale() = default;
    constexpr explicit RenderScale(double scale) : x(scale), y(scale) {}
    constexpr RenderScale(double scaleX, double scaleY) : x(scaleX), y(scaleY) {}

    /// 1 / 2^level on both axes.
    static RenderScale fromMipMapLevel(unsigned level) { return RenderScale(std::exp2(-static_cast<double>(level))); }

    constexpr bool operator==(const RenderScale& other) const { return x == other.x && y == other.y; }
    constexpr bool operator!=(const RenderScale& other) const { return !(*this == other); }
};

}  // namespace Ombrix
