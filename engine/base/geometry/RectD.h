#pragma once

#include <algorithm>
#include <iosfwd>
#include <limits>

#include "engine/base/geometry/RectI.h"
#include "engine/base/geometry/RenderScale.h"

namespace Ombrix {

/// A rectangle in canonical coordinates: project units, whatever the render scale, with the pixel
/// aspect ratio included in x. The y axis points up.
class RectD {
public:
    /// A side at or beyond one of these values is infinite.
    static constexpr double kInfiniteMin = RectI::kInfiniteMin;
    static constexpr double kInfiniteMax = RectI::kInfiniteMax;

    double x1 = 0.;
    double y1 = 0.;
    double x2 = 0.;
    double y2 = 0.;

    constexpr RectD() = default;
    constexpr RectD(double l, double b, double r, double t) : x1(l), y1(b), x2(r), y2(t) {}

    static constexpr RectD infinite() { return {kInfiniteMin, kInfiniteMin, kInfiniteMax, kInfiniteMax}; }

    constexpr double left() const { return x1; }
    constexpr double bottom() const { return y1; }
    constexpr double right() const { return x2; }
    constexpr double top() const { return y2; }
    constexpr double width() const { return x2 - x1; }
    constexpr double height() const { return y2 - y1; }
    constexpr double area() const { return height() * width(); }

    void set(double l, double b, double r, double t) { *this = RectD(l, b, r, t); }
    void set(const RectD& other) { *this = other; }
    void set_left(double value) { x1 = value; }
    void set_bottom(double value) { y1 = value; }
    void set_right(double value) { x2 = value; }
    void set_top(double value) { y2 = value; }
    void clear() { *this = RectD(); }
    void translate(double dx, double dy) { set(x1 + dx, y1 + dy, x2 + dx, y2 + dy); }

    /// The start value of a bounding box: the first `merge` replaces it.
    void setupInfinity() {
        constexpr double infinity = std::numeric_limits<double>::infinity();
        set(infinity, infinity, -infinity, -infinity);
    }

    /// Also true when a side is NaN.
    constexpr bool isNull() const { return !(x2 > x1 && y2 > y1); }
    constexpr bool isInfinite() const {
        return x1 <= kInfiniteMin || y1 <= kInfiniteMin || x2 >= kInfiniteMax || y2 >= kInfiniteMax;
    }

    constexpr bool contains(const RectD& r) const { return r.x1 >= x1 && r.y1 >= y1 && r.x2 <= x2 && r.y2 <= y2; }
    constexpr bool contains(double x, double y) const { return x >= x1 && x < x2 && y >= y1 && y < y2; }

    /// Rectangles that only touch do intersect, unlike pixel rectangles.
    constexpr bool intersects(const RectD& r) const {
        return !isNull() && !r.isNull() && r.x1 <= x2 && x1 <= r.x2 && r.y1 <= y2 && y1 <= r.y2;
    }

    /// Writes the shared region to `out`, which may be either rectangle. False leaves `out` untouched.
    bool intersect(const RectD& r, RectD* out) const {
        if (!intersects(r)) return false;
        out->set(std::max(x1, r.x1), std::max(y1, r.y1), std::min(x2, r.x2), std::min(y2, r.y2));
        return true;
    }

    /// Grows to the bounding box of both. Null rectangles count like any other.
    void merge(const RectD& r) { set(std::min(x1, r.x1), std::min(y1, r.y1), std::max(x2, r.x2), std::max(y2, r.y2)); }

    /// The smallest pixel rectangle that holds this one. Sides beyond the range of an int saturate.
    void toPixelEnclosing(const RenderScale& scale, double par, RectI* out) const;
    void toPixelEnclosing(unsigned mipMapLevel, double par, RectI* out) const;

    constexpr bool operator==(const RectD& r) const { return x1 == r.x1 && y1 == r.y1 && x2 == r.x2 && y2 == r.y2; }
    constexpr bool operator!=(const RectD& r) const { return !(*this == r); }
};

std::ostream& operator<<(std::ostream& stream, const RectD& rect);

}  // namespace Ombrix
