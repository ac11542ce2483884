/*
 * Builds small images with predictable samples and reads images back as flat lists of floats, so
 * that tests can compare images of different sample types with a single equality. A filled image
 * gets its storage from blankImage and its samples from a repeated pattern written straight
 * through data(). Reading goes pixel by pixel through pixelAt, in the same bottom-up order as the
 * fill. Half floats are converted by hand in both directions.
 */
#pragma once

#include <vector>

#include "engine/image/Image.h"
#include "engine/image/ops/Convert.h"
#include "engine/image/ops/Dispatch.h"

namespace Ombrix::Test {

constexpr ImageBitDepthEnum kByte = eImageBitDepthByte, kShort = eImageBitDepthShort, kFloat = eImageBitDepthFloat,
                            kHalf = eImageBitDepthHalf;
// Half is not in this list, so a test that loops over it needs a case of its own for half floats.
constexpr ImageBitDepthEnum kDepths[] = {kByte, kShort, kFloat};
constexpr ImagePremultiplicationEnum kPremult = eImagePremultiplicationPremultiplied;
constexpr RectI kEverywhere(RectI::kInfiniteMin, RectI::kInfiniteMin, RectI::kInfiniteMax, RectI::kInfiniteMax);

/// Samples as they are stored, whatever their type.
using Samples = std::vector<float>;

inline ImagePtr blankImage(const RectI& bounds, int channels, ImageBitDepthEnum depth, unsigned level = 0,
                           StorageModeEnum storage = eStorageModeMemory) {
    return std::make_shared<Image>(ImagePlaneDesc::mapNCompsToColorPlane(channels), RectD(-1000, -1000, 1000, 1000),
                                   bounds, level, 1., depth, kPremult, eImageFieldingOrderNone, true, storage);
}

/// `pattern` is repeated over all samples, from the bottom row up; half floats are given and read as floats.
inline ImagePtr imageOf(const RectI& bounds, int channels, ImageBitDepthEnum depth, const Samples& pattern,
                        unsigned level = 0) {
    const ImagePtr image = blankImage(bounds, channels, depth, level);
    // The storage is filled as one run without gaps between rows: with 3 channels, sample 7 is the
    // second channel of the third pixel. The pattern must not be empty, since its size is the
    // divisor below.
    const std::int64_t count = bounds.area() * channels;
    if (depth == kHalf) {
        auto* samples = reinterpret_cast<std::uint16_t*>(image->data());
        for (std::int64_t i = 0; i < count; ++i) samples[i] = floatToHalf(pattern[i % pattern.size()]);
    }
    withSampleType(depth, [&](auto sample) {
        auto* samples = reinterpret_cast<decltype(sample)*>(image->data());
        // Samples are converted but not scaled: 251 is stored as 251 in a byte, and a fraction is
        // cut off in the integer types.
        for (std::int64_t i = 0; i < count; ++i) samples[i] = pattern[i % pattern.size()];
    });
    return image;
}

/// Whole numbers from 1 to 251, in an order that depends on `seed`.
inline ImagePtr noiseImage(const RectI& bounds, int channels, ImageBitDepthEnum depth, int seed) {
    Samples pattern(251);
    // The + 1 keeps zero out, so a pixel that was cleared or never written cannot pass for noise.
    // With seed 1, the first two samples are 2 and 22.
    for (int i = 0; i < 251; ++i) pattern[i] = (i * i * 7 + i * seed * 13 + seed) % 251 + 1;
    return imageOf(bounds, channels, depth, pattern);
}

/// Of one pixel; empty outside the bounds.
inline Samples samplesAt(const ImagePtr& image, int x, int y) {
    Samples result;
    if (image->getBitDepth() == kHalf) {
        const auto* first = reinterpret_cast<const std::uint16_t*>(image->pixelAt(x, y));
        for (int c = 0; first && c < image->getComponentsCount(); ++c) result.push_back(halfToFloat(first[c]));
    }
    withSampleType(image->getBitDepth(), [&](auto sample) {
        const auto* first = reinterpret_cast<const decltype(sample)*>(image->pixelAt(x, y));
        if (first) result.assign(first, first + image->getComponentsCount());
    });
    return result;
}

template <typename Visit>
void forEachPixel(const RectI& area, Visit visit) {
    for (int y = area.y1; y < area.y2; ++y) {
        for (int x = area.x1; x < area.x2; ++x) visit(x, y);
    }
}

// The list does not carry the shape: a 2 by 3 and a 3 by 2 image can give equal lists, so compare
// images of known bounds and channels.
inline Samples samplesOf(const ImagePtr& image) {
    Samples all;
    forEachPixel(image->getBounds(), [&](int x, int y) {
        for (const float sample : samplesAt(image, x, y)) all.push_back(sample);
    });
    return all;
}

/// The bitmap's cells as digits, from the bottom row up, with a '/' between rows.
inline std::string marksOf(const ImagePtr& image) {
    std::string text;
    const RectI bounds = image->getBounds();
    forEachPixel(bounds, [&](int x, int y) {
        // The separator goes in front of each row but the lowest, so none trails at the end.
        if (x == bounds.x1 && y > bounds.y1) text += '/';
        text += static_cast<char>('0' + *image->getBitmap().getBitmapAt(x, y));
    });
    return text;
}

}  // namespace Ombrix::Test
