/*
 * Scales pixels between mipmap levels, down by two or up by a power of two. halvePixels() splits
 * its area into three parts that do not overlap: whole 2x2 blocks go through a loop without bounds
 * tests, blocks cut by the source's edge are averaged over the pixels they have, and the rest is
 * cleared. upscalePixels() repeats the nearest source pixel. The destination's format selects the
 * kernels, so the source must have the same one.
 */
#include "engine/image/ops/MipMap.h"

#include <algorithm>
#include <cstring>

#include "engine/image/Bands.h"
#include "engine/image/ops/Dispatch.h"
#include "engine/image/ops/Fill.h"

namespace Ombrix {
namespace {

// Integers are summed as unsigned, which has room for four samples of 8 or 16 bits.
template <typename T>
using Sum = std::conditional_t<std::is_floating_point_v<T>, float, unsigned>;

template <typename T>
T meanOf(Sum<T> sum, unsigned count) {
    if constexpr (std::is_floating_point_v<T>) {
        return sum * (1.f / count);
    } else {
        // Integer means are truncated: 10, 11, 11 and 11 sum to 43 and give 10.
        return static_cast<T>(sum / count);
    }
}

/// The pixels at half the scale whose whole block lies in `rect`.
RectI innerHalf(const RectI& rect) {
    // Rounds the start up and the end down. From 3 to 8 becomes 2 to 4, as the block of column 1
    // would need the absent pixel 2.
    return {(rect.x1 >> 1) + (rect.x1 & 1), (rect.y1 >> 1) + (rect.y1 & 1), rect.x2 >> 1, rect.y2 >> 1};
}

template <typename T, int N>
void halveWholeBlocks(const ConstPixelView& src, const PixelView& dst, const RectI& area) {
    const int width = area.width();
    for (int y = area.y1; y < area.y2; ++y) {
        const T* __restrict lower = src.at<T>(2 * area.x1, 2 * y);
        const T* __restrict upper = src.at<T>(2 * area.x1, 2 * y + 1);
        T* __restrict mean = dst.at<T>(area.x1, y);
        for (int x = 0; x < width; ++x, lower += 2 * N, upper += 2 * N, mean += N) {
            for (int c = 0; c < N; ++c) {
                mean[c] = meanOf<T>(static_cast<Sum<T>>(lower[c]) + lower[N + c] + upper[c] + upper[N + c], 4);
            }
        }
    }
}

template <typename T, int N>
void halvePartialBlocks(const ConstPixelView& src, const PixelView& dst, const RectI& area) {
    for (int y = area.y1; y < area.y2; ++y) {
        for (int x = area.x1; x < area.x2; ++x) {
            // Divides by the clipped block's own area, so absent pixels do not darken the edge.
            // The block is never empty, because the caller passes only bands inside
            // enclosingHalf() of the source.
            const RectI block = RectI(2 * x, 2 * y, 2 * x + 2, 2 * y + 2).intersected(src.bounds);
            Sum<T> sums[N] = {};
            for (int row = block.y1; row < block.y2; ++row) {
                const T* samples = src.at<T>(block.x1, row);
                for (int i = 0; i < block.width() * N; ++i) sums[i % N] += samples[i];
            }
            for (int c = 0; c < N; ++c) dst.at<T>(x, y)[c] = meanOf<T>(sums[c], static_cast<unsigned>(block.area()));
        }
    }
}

template <typename T, int N>
void upscaleArea(const ConstPixelView& src, const PixelView& dst, const RectI& area, unsigned levels) {
    const RectI from = src.bounds;
    // The shift rounds down for negative coordinates too, so with two levels rows -4 to -1 read
    // row -1. The clamp extends the edge pixels beyond the source.
    const auto sourceRow = [&](int y) { return std::clamp(y >> levels, from.y1, from.y2 - 1); };
    for (int y = area.y1; y < area.y2; ++y) {
        T* pixel = dst.at<T>(area.x1, y);
        // A row with the same source row as the one before is copied from the destination. The
        // area's first row has no finished row before it.
        if (y > area.y1 && sourceRow(y) == sourceRow(y - 1)) {
            std::memcpy(pixel, dst.at(area.x1, y - 1), area.width() * dst.pixelBytes());
            continue;
        }
        const T* row = src.at<T>(from.x1, sourceRow(y));
        for (int x = area.x1; x < area.x2; ++x, pixel += N) {
            const std::size_t column = std::clamp(x >> levels, from.x1, from.x2 - 1) - from.x1;
            std::memcpy(pixel, row + column * N, N * sizeof(T));
        }
    }
}

}  // namespace

void halvePixels(const ConstPixelView& src, const PixelView& dst, const RectI& dstRoi) {
    const RectI area = dstRoi.intersected(dst.bounds);
    const RectI covered = area.intersected(enclosingHalf(src.bounds));
    const RectI whole = covered.intersected(innerHalf(src.bounds));
    withFormatOf(dst, [&](auto sample, auto count) {
        using T = decltype(sample);
        constexpr int kChannels = count;
        halveWholeBlocks<T, kChannels>(src, dst, whole);
        forEachBandAround(covered, whole, [&](const RectI& band) { halvePartialBlocks<T, kChannels>(src, dst, band); });
        forEachBandAround(area, covered, [&](const RectI& band) { clearPixels(dst, band); });
    });
}

void upscalePixels(const ConstPixelView& src, const PixelView& dst, const RectI& dstRoi, unsigned levels) {
    // An empty source would give std::clamp() an upper limit below its lower one.
    if (src.bounds.isNull()) return;
    const RectI area = dstRoi.intersected(dst.bounds);
    withFormatOf(dst, [&](auto sample, auto count) { upscaleArea<decltype(sample), count>(src, dst, area, levels); });
}

}  // namespace Ombrix
