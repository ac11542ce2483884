#pragma once

#include <algorithm>
#include <cstdint>
#include <iosfwd>
#include <limits>
#include <vector>

#include "engine/base/math/Saturate.h"

namespace Ombrix {

class RectD;

/// A rectangle of pixels at some mipmap level. The y axis points up; `x2` and `y2` are exclusive.
/// Arithmetic that would overflow saturates.
class RectI {
public:
    /// A side at one of these values is infinite.
    static constexpr int kInfiniteMin = std::numeric_limits<int>::min();
    static constexpr int kInfiniteMax = std::numeric_limits<int>::max();

    int x1 = 0;
    int y1 = 0;
    int x2 = 0;
    int y2 = 0;

    constexpr RectI() = default;
    constexpr RectI(int l, int b, int r, int t) : x1(l), y1(b), x2(r), y2(t) {}

    constexpr int left() const { return x1; }
    constexpr int bottom() const { return y1; }
    constexpr int right() const { return x2; }
    constexpr int top() const { return y2; }
    constexpr int width() const { return saturateToInt(std::int64_t{x2} - x1); }
    constexpr int height() const { return saturateToInt(std::int64_t{y2} - y1); }
    constexpr std::int64_t area() const { return std::int64_t{width()} * height(); }

    void set(int l, int b, int r, int t) { *this = RectI(l, b, r, t); }
    void set(const RectI& other) { *this = other; }
    void set_left(int value) { x1 = value; }
    void set_bottom(int value) { y1 = value; }
    void set_right(int value) { x2 = value; }
    void set_top(int value) { y2 = value; }
    void clear() { *this = RectI(); }
    void translate(int dx, int dy);

    constexpr bool isNull() const { return x1 >= x2 || y1 >= y2; }
    constexpr bool isInfinite() const {
        return x1 == kInfiniteMin || y1 == kInfiniteMin || x2 == kInfiniteMax || y2 == kInfiniteMax;
    }

    constexpr bool contains(const RectI& r) const { return r.x1 >= x1 && r.y1 >= y1 && r.x2 <= x2 && r.y2 <= y2; }
    constexpr bool contains(int x, int y) const { return x >= x1 && x < x2 && y >= y1 && y < y2; }

    /// Whether the two share a pixel. Rectangles that only touch do not.
    constexpr bool intersects(const RectI& r) const {
        return !isNull() && !r.isNull() && r.x1 < x2 && x1 < r.x2 && r.y1 < y2 && y1 < r.y2;
    }

    /// The shared pixels, or (0, 0, 0, 0) when there are none.
    constexpr RectI intersected(const RectI& r) const {
        if (!intersects(r)) return {};
        return {std::max(x1, r.x1), std::max(y1, r.y1), std::min(x2, r.x2), std::min(y2, r.y2)};
    }

    /// Writes the shared pixels to `out`, which may be either rectangle. False leaves `out` untouched.
    bool intersect(const RectI& r, RectI* out) const {
        if (!intersects(r)) return false;
        *out = intersected(r);
        return true;
    }

    /// Grows to the bounding box of both. A null rectangle becomes `r`; a null `r` still counts.
    void merge(const RectI& r) {
        *this = isNull() ? r : RectI(std::min(x1, r.x1), std::min(y1, r.y1), std::max(x2, r.x2), std::max(y2, r.y2));
    }

    /// Canonical coordinates, clipped to `rod` when the two intersect and unclipped otherwise.
    void toCanonical(unsigned mipMapLevel, double par, const RectD& rod, RectD* out) const;
    void toCanonical_noClipping(unsigned mipMapLevel, double par, RectD* out) const;

    /// At most `splitsCount` tiles (0: as many as fit) of about 128 x 128 pixels or more, which cover
    /// the rectangle exactly. Rows come from the top down, each from left to right.
    std::vector<RectI> splitIntoSmallerRects(int splitsCount) const;

    constexpr bool operator==(const RectI& r) const { return x1 == r.x1 && y1 == r.y1 && x2 == r.x2 && y2 == r.y2; }
    constexpr bool operator!=(const RectI& r) const { return !(*this == r); }
};

std::ostream& operator<<(std::ostream& stream, const RectI& rect);

}  // namespace Ombrix
