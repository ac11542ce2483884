/*
 * Picks a mipmap level for a thumbnail and samples an image view into 32-bit words by nearest
 * pixel, with no filtering. The draw step fits the size to the image, then chooses a sampler by
 * bit depth; each sampled pixel is turned to float, optionally sRGB-encoded, and packed.
 */
#include "engine/node/io/Thumbnail.h"

#include <algorithm>
#include <cmath>

#include "engine/base/color/Quantize.h"
#include "engine/base/color/TransferFunctions.h"
#include "engine/image/PixelDepth.h"
#include "engine/image/ops/Convert.h"

namespace Ombrix {

namespace {

constexpr int kMaxLevel = 5;

/// A half-float sample, kept apart from the 16-bit integers that share its size.
struct HalfSample {
    // Gives half floats a type of their own for template dispatch; as plain unsigned short they
    // would be converted as integers.
    std::uint16_t bits;
};

template <typename T>
float valueOf(T sample) {
    return convertSample<T, float>(sample);
}

template <>
float valueOf(HalfSample sample) {
    return halfToFloat(sample.bits);
}

// A single channel is repeated as grey, and a missing second or third channel gives 0. A fourth
// channel is ignored, since the top byte is fixed at 0xFF.
template <typename T>
unsigned int toArgb(const T* pixel, int channels, bool convertToSrgb) {
    const auto byteOf = [&](int channel) -> unsigned int {
        if (channel >= channels && channels != 1) return 0;
        const float value = valueOf(pixel[channels == 1 ? 0 : channel]);
        return Color::floatToInt<256>(convertToSrgb ? Color::to_func_srgb(value) : value);
    };
    return 0xFF000000u | byteOf(0) << 16 | byteOf(1) << 8 | byteOf(2);
}

template <typename T>
void sample(const ConstPixelView& image, bool convertToSrgb, double zoom, int width, int height, unsigned int* words) {
    const RectI& bounds = image.bounds;
    // Maps the centre of the output onto the centre of the bounds. With 100 columns over bounds 0
    // to 200, zoom is 0.5: column 0 gives floor(-100 + 100.5) = 0, column 99 gives 198.
    const auto source = [zoom](int index, int count, int from, int to) {
        return static_cast<int>(std::floor((index - count * 0.5) / zoom + (from + to) * 0.5 + 0.5));
    };
    for (int i = 0; i < height; ++i) {
        const int y = source(i, height, bounds.y1, bounds.y2);
        // Image rows count upwards, so i = 0 fills the last output row. The stride is the shrunk
        // width.
        unsigned int* row = words + (height - 1 - i) * width;
        for (int j = 0; j < width; ++j) {
            const int x = source(j, width, bounds.x1, bounds.x2);
            row[j] = bounds.contains(x, y) ? toArgb(image.at<T>(x, y), image.channels, convertToSrgb) : 0;
        }
    }
}

}  // namespace

unsigned int thumbnailMipMapLevel(const RectD& region, int width, int height) {
    // The tighter side decides: 1000x500 into 100x100 gives max(10, 5), log2 is 3.32, level 3.
    // Enlarging gives a negative logarithm, clamped to 0.
    const double reduction = std::max(region.width() / width, region.height() / height);
    return static_cast<unsigned int>(std::clamp<double>(std::floor(std::log2(reduction)), 0, kMaxLevel));
}

void drawThumbnail(const ConstPixelView& image, bool convertToSrgb, int* width, int* height, unsigned int* words) {
    if (image.bounds.isNull()) return;
    const double xZoom = static_cast<double>(*width) / image.bounds.width();
    const double yZoom = static_cast<double>(*height) / image.bounds.height();
    // A 200x100 image in a 100x100 box has zooms 0.5 and 1, so the height becomes 50.
    if (xZoom < yZoom) {
        *height = static_cast<int>(image.bounds.height() * xZoom);
    } else {
        *width = static_cast<int>(image.bounds.width() * yZoom);
    }
    // Checked after the shrink, so the caller gets the fitted size even when no word is written.
    if (image.channels < 1 || image.channels > 4) return;

    const double zoom = std::min(xZoom, yZoom);
    if (image.depth == eImageBitDepthByte) sample<unsigned char>(image, convertToSrgb, zoom, *width, *height, words);
    if (image.depth == eImageBitDepthShort) sample<unsigned short>(image, convertToSrgb, zoom, *width, *height, words);
    if (image.depth == eImageBitDepthHalf) sample<HalfSample>(image, convertToSrgb, zoom, *width, *height, words);
    if (image.depth == eImageBitDepthFloat) sample<float>(image, convertToSrgb, zoom, *width, *height, words);
}

}  // namespace Ombrix
