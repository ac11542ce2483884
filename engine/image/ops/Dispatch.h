#pragma once

// From the run-time description of pixels to a kernel's template arguments, once per call.

#include <type_traits>

#include "engine/base/Enums.h"

namespace Ombrix {

constexpr int kMaxChannels = 4;

/// Whether the kernels can compute with samples of this depth.
constexpr bool hasSampleType(ImageBitDepthEnum depth) {
    return depth == eImageBitDepthByte || depth == eImageBitDepthShort || depth == eImageBitDepthFloat;
}

/// Calls `kernel` with a value of the depth's sample type, if it has one.
template <typename Kernel>
void withSampleType(ImageBitDepthEnum depth, Kernel kernel) {
    if (depth == eImageBitDepthByte) kernel(static_cast<unsigned char>(0));
    if (depth == eImageBitDepthShort) kernel(static_cast<unsigned short>(0));
    if (depth == eImageBitDepthFloat) kernel(0.f);
}

template <typename Kernel>
void withSampleTypes(ImageBitDepthEnum first, ImageBitDepthEnum second, Kernel kernel) {
    withSampleType(first, [&](auto a) { withSampleType(second, [&](auto b) { kernel(a, b); }); });
}

/// Calls `kernel` with the count as a std::integral_constant, if it is 1 to 4.
template <typename Kernel>
void withChannelCount(int count, Kernel kernel) {
    if (count == 1) kernel(std::integral_constant<int, 1>());
    if (count == 2) kernel(std::integral_constant<int, 2>());
    if (count == 3) kernel(std::integral_constant<int, 3>());
    if (count == 4) kernel(std::integral_constant<int, 4>());
}

/// Calls `kernel` with both the sample type and the channel count of `view`.
template <typename View, typename Kernel>
void withFormatOf(const View& view, Kernel kernel) {
    withSampleType(view.depth,
                   [&](auto sample) { withChannelCount(view.channels, [&](auto count) { kernel(sample, count); }); });
}

}  // namespace Ombrix
