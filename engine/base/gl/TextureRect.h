#pragma once

#include "engine/base/geometry/RectI.h"

namespace Ombrix {

/// The pixels that a texture holds.
struct TextureRect : RectI {
    double pixelAspectRatio = 1.;
    /// 2 to the power of the image's mipmap level.
    int powerOfTwoScale = 1;

    constexpr TextureRect() = default;
    constexpr TextureRect(int l, int b, int r, int t, int scale, double par)
        : RectI(l, b, r, t), pixelAspectRatio(par), powerOfTwoScale(scale) {}

    void reset() { *this = TextureRect(); }

    constexpr bool operator==(const TextureRect& other) const {
        return RectI::operator==(other) && pixelAspectRatio == other.pixelAspectRatio &&
               powerOfTwoScale == other.powerOfTwoScale;
    }
    constexpr bool operator!=(const TextureRect& other) const { return !(*this == other); }
};

}  // namespace Ombrix
