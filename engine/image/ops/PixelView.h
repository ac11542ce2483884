#pragma once

#include <cstddef>
#include <type_traits>

#include "engine/base/geometry/RectI.h"
#include "engine/image/PixelDepth.h"

namespace Ombrix {

/// Pixels that somebody else owns: interleaved channels, rows from the bottom up with no gap between them.
/// A view without data has null bounds, so clipping to the bounds is the only check that a kernel needs.
template <typename Byte>
struct BasicPixelView {
    Byte* data = nullptr;
    RectI bounds;
    int channels = 0;
    ImageBitDepthEnum depth = eImageBitDepthNone;

    std::size_t pixelBytes() const { return channels * getSizeOfForBitDepth(depth); }
    std::size_t rowBytes() const { return pixelBytes() * bounds.width(); }

    /// The first sample of a pixel, which must lie inside the bounds.
    template <typename T = unsigned char>
    auto* at(int x, int y) const {
        using Sample = std::conditional_t<std::is_const_v<Byte>, const T, T>;
        return reinterpret_cast<Sample*>(data + rowBytes() * (y - bounds.y1) + pixelBytes() * (x - bounds.x1));
    }

    template <typename Other>
    bool hasFormatOf(const BasicPixelView<Other>& other) const {
        return channels == other.channels && depth == other.depth;
    }

    template <typename B = Byte, typename = std::enable_if_t<!std::is_const_v<B>>>
    operator BasicPixelView<const B>() const {
        return {data, bounds, channels, depth};
    }
};

using PixelView = BasicPixelView<unsigned char>;
using ConstPixelView = BasicPixelView<const unsigned char>;

}  // namespace Ombrix
