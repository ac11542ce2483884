#pragma once

namespace Ombrix {

/// A position or a vector in the plane.
struct Point {
    double x = 0.;
    double y = 0.;

    constexpr bool operator==(const Point& other) const { return x == other.x && y == other.y; }
    constexpr bool operator!=(const Point& other) const { return !(*this == other); }
};

}  // namespace Ombrix
