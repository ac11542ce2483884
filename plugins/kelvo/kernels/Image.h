// Plain float images as the host hands them over: a pixel rectangle, a row stride and 1, 3 or 4 channels per pixel.
#pragma once

#include <algorithm>
#include <cstddef>
#include <type_traits>

namespace Kelvo {

/// Pixel rectangle: x1 and y1 inside, x2 and y2 outside; y points up.
struct Rect {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;

    bool empty() const { return x2 <= x1 || y2 <= y1; }
    int width() const { return x2 - x1; }
    int height() const { return y2 - y1; }
    bool contains(int x, int y) const { return x >= x1 && x < x2 && y >= y1 && y < y2; }
    bool operator==(const Rect& o) const { return x1 == o.x1 && y1 == o.y1 && x2 == o.x2 && y2 == o.y2; }
};

/// Empty (all zero) when the two do not overlap.
inline Rect intersect(const Rect& a, const Rect& b) {
    const Rect r{std::max(a.x1, b.x1), std::max(a.y1, b.y1), std::min(a.x2, b.x2), std::min(a.y2, b.y2)};
    return r.empty() ? Rect{} : r;
}

/// Either side may be empty.
inline Rect unite(const Rect& a, const Rect& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return {std::min(a.x1, b.x1), std::min(a.y1, b.y1), std::max(a.x2, b.x2), std::max(a.y2, b.y2)};
}

/// A view of pixels that someone else owns. A null view (no data) reads as transparent black everywhere.
template <class T>
struct View {
    T* data = nullptr;
    Rect bounds;
    std::ptrdiff_t rowBytes = 0;
    int components = 4;

    explicit operator bool() const { return data != nullptr && !bounds.empty(); }
    /// The pixel (x, y), which must lie inside `bounds`.
    T* at(int x, int y) const {
        auto* row = reinterpret_cast<std::conditional_t<std::is_const_v<T>, const char, char>*>(data) +
                    std::ptrdiff_t{y - bounds.y1} * rowBytes;
        return reinterpret_cast<T*>(row) + std::ptrdiff_t{x - bounds.x1} * components;
    }
};

using ConstImage = View<const float>;
using Image = View<float>;

/// Asked between rows; true stops the work. The default never stops.
struct Abort {
    bool (*poll)(void* data) = nullptr;
    void* data = nullptr;
    bool operator()() const { return poll && poll(data); }
};

/// Reads the pixels [x1, x2) of row y of `image` as RGBA into `out`, transparent black outside the image. An
/// alpha-only image gives (0, 0, 0, a), an RGB image (r, g, b, 1).
void loadRGBA(const ConstImage& image, int y, int x1, int x2, float* out);
/// Writes `n` RGBA pixels to row y of `image` from x on, keeping the channels that it has.
void storeRGBA(const Image& image, int y, int x, int n, const float* in);

}  // namespace Kelvo
