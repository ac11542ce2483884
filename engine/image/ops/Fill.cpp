/*
 * Fills, clears and repairs pixels in place, within the part of the rectangle that the view
 * covers. A fill converts the colour to one pixel of the view's format and then repeats its bytes,
 * so the conversion is done once per call. Half floats take their own branch in fillPixels() and
 * replaceNaNs(), as the kernel dispatch has no sample type for them.
 */
#include "engine/image/ops/Fill.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/image/ops/Convert.h"
#include "engine/image/ops/Dispatch.h"

namespace Ombrix {
namespace {

/// A single channel holds the alpha.
template <int N>
float channelOf(const RGBAColor& color, int c) {
    return color[N == 1 ? 3 : c];
}

// Builds the first row pixel by pixel, then copies it to the others. The area must not be empty,
// because the first row is written without a check.
template <typename T, int N>
void fillArea(const PixelView& pixels, const RectI& area, const T (&pixel)[N]) {
    const std::size_t width = area.width();
    T* firstRow = pixels.at<T>(area.x1, area.y1);
    for (std::size_t x = 0; x < width; ++x) std::memcpy(firstRow + x * N, pixel, sizeof(pixel));
    for (int y = area.y1 + 1; y < area.y2; ++y) std::memcpy(pixels.at(area.x1, y), firstRow, width * sizeof(pixel));
}

/// Only reads, so that clean rows, the usual case, are not written back.
bool holdsNaN(const float* samples, std::size_t count) {
    int found = 0;
    for (std::size_t i = 0; i < count; ++i) found |= std::isnan(samples[i]);
    return found != 0;
}

}  // namespace

void fillPixels(const PixelView& pixels, const RectI& roi, const RGBAColor& color) {
    const RectI area = roi.intersected(pixels.bounds);
    if (area.isNull()) return;
    if (pixels.depth == eImageBitDepthHalf) {
        withChannelCount(pixels.channels, [&](auto count) {
            constexpr int n = decltype(count)::value;
            std::uint16_t pixel[n];
            // Halves are not clamped to 0 and 1, unlike integer samples.
            for (int c = 0; c < n; ++c) pixel[c] = floatToHalf(channelOf<n>(color, c));
            fillArea(pixels, area, pixel);
        });
        return;
    }
    withFormatOf(pixels, [&](auto sample, auto count) {
        using T = decltype(sample);
        constexpr int n = decltype(count)::value;
        T pixel[n];
        // Truncation takes 0.5 to 127 when a full sample is 255, as 127.5 loses its fraction.
        for (int c = 0; c < n; ++c) pixel[c] = truncateToSample<T>(channelOf<n>(color, c) * kFullSample<T>);
        fillArea(pixels, area, pixel);
    });
}

void clearPixels(const PixelView& pixels, const RectI& roi) {
    const RectI area = roi.intersected(pixels.bounds);
    // Zero bytes mean 0 for integers, floats and half floats alike, so no dispatch on depth is
    // needed.
    for (int y = area.y1; y < area.y2; ++y) std::memset(pixels.at(area.x1, y), 0, area.width() * pixels.pixelBytes());
}

bool replaceNaNs(const PixelView& pixels, const RectI& roi) {
    // Integer samples cannot hold a NaN.
    if (pixels.depth != eImageBitDepthFloat && pixels.depth != eImageBitDepthHalf) return false;
    const RectI area = roi.intersected(pixels.bounds);
    const std::size_t count = static_cast<std::size_t>(area.width()) * pixels.channels;
    bool found = false;
    if (pixels.depth == eImageBitDepthHalf) {
        // A half is NaN when its exponent is all ones and its mantissa is not zero; 0x3c00 is 1.
        const auto isNaN = [](std::uint16_t sample) { return (sample & 0x7fffu) > 0x7c00u; };
        for (int y = area.y1; y < area.y2; ++y) {
            std::uint16_t* row = pixels.at<std::uint16_t>(area.x1, y);
            // Looks before it writes, as holdsNaN() does for floats, so that a row without NaN is
            // left untouched.
            if (std::none_of(row, row + count, isNaN)) continue;
            std::replace_if(row, row + count, isNaN, std::uint16_t(0x3c00u));
            found = true;
        }
        return found;
    }
    for (int y = area.y1; y < area.y2; ++y) {
        float* row = pixels.at<float>(area.x1, y);
        if (!holdsNaN(row, count)) continue;
        std::replace_if(
            row, row + count, [](float sample) { return std::isnan(sample); }, 1.f);
        found = true;
    }
    return found;
}

}  // namespace Ombrix
