#pragma once

#include <cstddef>
#include <limits>
#include <type_traits>

#include "engine/base/Enums.h"

namespace Ombrix {

/// Bytes per component; 0 for eImageBitDepthNone.
constexpr std::size_t getSizeOfForBitDepth(ImageBitDepthEnum depth) {
    switch (depth) {
        case eImageBitDepthByte:
            return 1;
        case eImageBitDepthShort:
        case eImageBitDepthHalf:
            return 2;
        case eImageBitDepthFloat:
            return 4;
        default:
            return 0;
    }
}

/// The sample that stands for 1: 255, 65535 or 1.0.
template <typename T>
constexpr T kFullSample = std::is_floating_point_v<T> ? T(1) : std::numeric_limits<T>::max();

/// `value` held inside [0, maximum]; NaN gives 0.
inline float clampSample(float value, float maximum) {
    const float positive = value > 0.f ? value : 0.f;
    return positive < maximum ? positive : maximum;
}

/// A value on the scale of `T` as a sample: integers are clamped and truncated.
template <typename T>
inline T truncateToSample(float value) {
    if constexpr (std::is_floating_point_v<T>) {
        return value;
    } else {
        return static_cast<T>(static_cast<int>(clampSample(value, kFullSample<T>)));
    }
}

/// One sample between unsigned char, unsigned short and float. Integers are clamped and rounded to nearest.
template <typename Src, typename Dst>
inline Dst convertSample(Src value) {
    if constexpr (std::is_same_v<Src, Dst>) {
        return value;
    } else if constexpr (std::is_floating_point_v<Dst>) {
        return value * (1.f / kFullSample<Src>);
    } else if constexpr (std::is_floating_point_v<Src>) {
        return truncateToSample<Dst>(value * kFullSample<Dst> + 0.5f);
    } else if constexpr (sizeof(Dst) > sizeof(Src)) {
        return static_cast<Dst>(value * 257);
    } else {
        const unsigned rounded = value + 128u;
        return static_cast<Dst>((rounded - (rounded >> 8)) >> 8);
    }
}

}  // namespace Ombrix
