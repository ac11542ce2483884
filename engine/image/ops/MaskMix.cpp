/*
 * Mixes rendered pixels with the original under a weight per pixel. maskMixPixels() brings the
 * original to the destination's depth and splits the area in two: where the original has pixels
 * blendArea() mixes both, and in the bands around it fadeArea() only scales the destination. Each
 * kernel call gets its own RowWeights, which hands out the weights row by row.
 */
#include "engine/image/ops/MaskMix.h"

#include <algorithm>
#include <vector>

#include "engine/image/Bands.h"
#include "engine/image/ops/Convert.h"
#include "engine/image/ops/Dispatch.h"

namespace Ombrix {
namespace {

/// The weights of an area's pixels, one row at a time.
class RowWeights {
public:
    // Without a mask `_underMask` is empty, so row() returns the constant weights for every row.
    // Outside a mask its value counts as 0, which makes the weight 0, or the full mix when
    // inverted. `_withMask` is copied from `_withoutMask` and must stay declared after it.
    RowWeights(const ConstPixelView& mask, const RectI& area, const MixWeight& weight)
        : _mask(mask),
          _area(area),
          _underMask(weight.masked ? area.intersected(mask.bounds) : RectI()),
          _weight(weight),
          _withoutMask(area.width(), weight.masked && !weight.maskInverted ? 0.f : weight.mix),
          _withMask(_withoutMask) {}

    // The result is valid until the next call, which may overwrite the same buffer. Columns beside
    // the mask keep their initial weights, as readMask() writes only those under it.
    const float* row(int y) {
        if (y < _underMask.y1 || y >= _underMask.y2) return _withoutMask.data();
        withFormatOf(_mask, [&](auto sample, auto count) { readMask<decltype(sample), count>(y); });
        return _withMask.data();
    }

private:
    template <typename T, int N>
    void readMask(int y) {
        const T* __restrict samples = _mask.at<T>(_underMask.x1, y);
        // Weights are indexed from the area's left edge, and the mask may begin further right.
        float* __restrict weights = &_withMask[_underMask.x1 - _area.x1];
        const MixWeight weight = _weight;
        const std::size_t width = _underMask.width();
        for (std::size_t x = 0; x < width; ++x) {
            const float value = convertSample<T, float>(samples[x * N]);
            weights[x] = (weight.maskInverted ? 1.f - value : value) * weight.mix;
        }
    }

    const ConstPixelView _mask;
    const RectI _area;
    const RectI _underMask;
    const MixWeight _weight;
    const std::vector<float> _withoutMask;
    std::vector<float> _withMask;
};

template <typename T, int DstChannels, int OriginalChannels>
void blendArea(const ConstPixelView& original, const PixelView& dst, const RectI& area, RowWeights weights) {
    // A lone destination channel is alpha, which is channel 3 of a four-channel original.
    constexpr int kFirst = DstChannels == 1 && OriginalChannels == 4 ? 3 : 0;
    const int width = area.width();
    for (int y = area.y1; y < area.y2; ++y) {
        const float* __restrict kept = weights.row(y);
        const T* __restrict from = original.at<T>(area.x1, y) + kFirst;
        T* __restrict to = dst.at<T>(area.x1, y);
        for (int x = 0; x < width; ++x, from += OriginalChannels, to += DstChannels) {
            for (int c = 0; c < std::min(DstChannels, OriginalChannels); ++c) {
                // With a weight of 0.25, an original of 200 and a rendered 100 give 150 + 25 =
                // 175.
                to[c] = truncateToSample<T>(from[c] * (1.f - kept[x]) + to[c] * kept[x]);
            }
        }
    }
}

template <typename T, int Channels>
void fadeArea(const PixelView& dst, const RectI& area, RowWeights weights) {
    const int width = area.width();
    for (int y = area.y1; y < area.y2; ++y) {
        const float* __restrict kept = weights.row(y);
        T* __restrict to = dst.at<T>(area.x1, y);
        for (int x = 0; x < width; ++x, to += Channels) {
            for (int c = 0; c < Channels; ++c) to[c] = truncateToSample<T>(to[c] * kept[x]);
        }
    }
}

}  // namespace

void maskMixPixels(const ConstPixelView& original, const ConstPixelView& mask, const PixelView& dst, const RectI& roi,
                   const MixWeight& weight) {
    const RectI area = roi.intersected(dst.bounds);
    if (area.isNull() || !hasSampleType(dst.depth) || !hasSampleType(original.depth)) return;

    PixelBuffer converted;
    // blendArea() reads both images as one sample type. `converted` owns the pixels that `source`
    // then views, so it must outlive the kernels.
    if (original.depth != dst.depth) converted = convertedCopy(original, area, original.channels, dst.depth);
    const ConstPixelView source = original.depth == dst.depth ? original : converted.view();
    const RectI covered = area.intersected(source.bounds);

    withFormatOf(dst, [&](auto sample, auto count) {
        using T = decltype(sample);
        constexpr int kChannels = count;
        withChannelCount(original.channels, [&](auto originalCount) {
            // The weights are built for the very rectangle the kernel walks, since both count
            // columns from its left edge.
            blendArea<T, kChannels, originalCount>(source, dst, covered, {mask, covered, weight});
            forEachBandAround(area, covered, [&](const RectI& band) {
                fadeArea<T, kChannels>(dst, band, {mask, band, weight});
            });
        });
    });
}

}  // namespace Ombrix
