/*
 * Converts colour between premultiplied and straight alpha, in place. Both directions share one
 * loop, which clips the region to the view and picks the sample type once; they differ only in the
 * factor worked out from each pixel's alpha.
 */
#include "engine/image/ops/Premultiply.h"

#include <cmath>

#include "engine/image/ops/Dispatch.h"

namespace Ombrix {
namespace {

/// Multiplies the colour of each pixel by `factorOf(alpha, full sample)`.
template <typename FactorOf>
void scaleColors(const PixelView& pixels, const RectI& roi, FactorOf factorOf) {
    if (pixels.channels != 4) return;
    const RectI area = roi.intersected(pixels.bounds);
    withSampleType(pixels.depth, [&](auto sample) {
        using T = decltype(sample);
        const int width = area.width();
        for (int y = area.y1; y < area.y2; ++y) {
            T* pixel = pixels.at<T>(area.x1, y);
            for (int x = 0; x < width; ++x, pixel += 4) {
                const float factor = factorOf(pixel[3], kFullSample<T>);
                for (int c = 0; c < 3; ++c) pixel[c] = truncateToSample<T>(pixel[c] * factor);
            }
        }
    });
}

}  // namespace

void premultiply(const PixelView& pixels, const RectI& roi) {
    scaleColors(pixels, roi, [](float alpha, float full) { return alpha / full; });
}

void unpremultiply(const PixelView& pixels, const RectI& roi) {
    // With a full sample of 255, an alpha of 51 gives the factor 5, and a colour of 20 becomes
    // 100. The factor 1 avoids a division by zero.
    scaleColors(pixels, roi,
                [](float alpha, float full) { return alpha == 0.f || std::isnan(alpha) ? 1.f : full / alpha; });
}

}  // namespace Ombrix
