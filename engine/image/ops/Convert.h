#pragma once

#include <cstdint>

#include "engine/image/ops/PixelBuffer.h"
#include "engine/image/ops/PixelView.h"

namespace Ombrix {

namespace Color {
class Lut;
}

/// The filled table of a colour space; null for linear.
const Color::Lut* lutForColorSpace(ViewerColorSpaceEnum colorSpace);

struct ConversionOptions {
    ViewerColorSpaceEnum srcColorSpace = eViewerColorSpaceLinear;
    ViewerColorSpaceEnum dstColorSpace = eViewerColorSpaceLinear;
    /// The source channel that fills a one-channel destination; -1 for alpha. One that is missing gives 0.
    int channelForAlpha = -1;
    /// An alpha that the source lacks becomes 0 instead of opaque.
    bool useAlpha0 = false;
    /// Divides colour by alpha from four channels to three, when a colour space is not linear.
    bool unpremultiply = false;
};

/// Writes `roi` of `src` into `dst`, and returns the rectangle written: null when the formats have no conversion.
/// Alpha, and the only channel of either side, change depth only. Colour that goes into 8 bits through a colour
/// table or into another layout is dithered, the same way on every run. Half floats have no conversion here: they are
/// widened to float and narrowed back by the two routines below.
RectI convertPixels(const ConstPixelView& src, const PixelView& dst, const RectI& roi,
                    const ConversionOptions& options = {});

/// As `convertPixels` with its default options, where either side may also hold half floats: they are widened to
/// float on the way in and rounded to the nearest half on the way out.
RectI convertPixelsThroughFloat(const ConstPixelView& src, const PixelView& dst, const RectI& roi);

/// The part of `roi` inside `src`, in another format, half floats included; empty when there is no conversion.
PixelBuffer convertedCopy(const ConstPixelView& src, const RectI& roi, int channels, ImageBitDepthEnum depth);

/// The value of a half-float sample (IEEE binary16), subnormals, infinities and NaN included.
float halfToFloat(std::uint16_t half);
/// Writes `roi` of a half-float `src` into a float `dst` of the same channel count, value for value, and returns
/// the rectangle written: null for any other pair of formats.
RectI widenHalfToFloat(const ConstPixelView& src, const PixelView& dst, const RectI& roi);
/// The nearest half-float sample to `value`, ties to even: beyond the largest half it is infinity, below the smallest
/// subnormal it is a signed zero, and NaN stays NaN.
std::uint16_t floatToHalf(float value);
/// Writes `roi` of a float `src` into a half-float `dst` of the same channel count, each sample rounded to the nearest
/// half, and returns the rectangle written: null for any other pair of formats.
RectI narrowFloatToHalf(const ConstPixelView& src, const PixelView& dst, const RectI& roi);

}  // namespace Ombrix
