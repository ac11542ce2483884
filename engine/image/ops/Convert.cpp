/*
 * Converts pixels between depths, channel layouts and colour spaces. convertPixels() clips the
 * rectangle, then picks one of four ways: a plain copy, a change of depth, a remapping of
 * channels, or a row-by-row trip through linear floats. On that trip decodeRow() yields a linear
 * row, encodeRow() writes it out, and remapChannels() supplies the channels that are not colour.
 * convertPixelsThroughFloat() puts the half-float routines before and after convertPixels(), with
 * temporary float buffers between them.
 */
#include "engine/image/ops/Convert.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/base/color/Lut.h"
#include "engine/image/ops/ChannelMap.h"
#include "engine/image/ops/Dispatch.h"

namespace Ombrix {
namespace {

using Color::Lut;

/// How the leading `channels` channels travel through linear values.
struct ColorPath {
    // 0 means that no linear pass is needed; otherwise colorPathFor() makes it 2 or 3. A null
    // table on either side stands for samples that are linear already.
    int channels = 0;
    const Lut* srcLut = nullptr;
    const Lut* dstLut = nullptr;
    bool unpremultiply = false;
};

/// The linear colour of a row's pixels, `step` floats apart.
struct LinearRow {
    // Points either into the source pixels or into the scratch row, so it holds only until the
    // next row is decoded.
    const float* samples;
    std::ptrdiff_t step;
};

// Needs equal formats on both sides. One memcpy() does when the area is as wide as the rows of
// both views, since its rows then follow each other without a gap.
void copyRows(const ConstPixelView& src, const PixelView& dst, const RectI& area) {
    const std::size_t bytes = area.width() * dst.pixelBytes();
    if (bytes == src.rowBytes() && bytes == dst.rowBytes()) {
        std::memcpy(dst.at(area.x1, area.y1), src.at(area.x1, area.y1), bytes * area.height());
        return;
    }
    for (int y = area.y1; y < area.y2; ++y) std::memcpy(dst.at(area.x1, y), src.at(area.x1, y), bytes);
}

/// convertSample() over a row. The limits are hidden from the optimiser, which turns a clamp between constants into
/// compares and blends that take twice as long as its min and max instructions.
template <typename Dst>
void quantizeRow(const float* __restrict from, Dst* __restrict to, std::size_t count) {
    const volatile float limits[] = {0.f, kFullSample<Dst>};
    const float low = limits[0], high = limits[1];
    for (std::size_t i = 0; i < count; ++i) {
        // Adding 0.5 before the cast rounds to nearest: with a full sample of 255, 0.5 gives 128.
        // The argument order matters for NaN, whose comparison with `low` is false, so that max()
        // returns `low` and the sample becomes 0.
        to[i] = static_cast<Dst>(static_cast<int>(std::min(high, std::max(low, from[i] * high + 0.5f))));
    }
}

// Needs the same channel count on both sides, as it treats a row as one flat run of samples.
template <typename Src, typename Dst>
void convertDepth(const ConstPixelView& src, const PixelView& dst, const RectI& area) {
    const std::size_t count = static_cast<std::size_t>(area.width()) * dst.channels;
    for (int y = area.y1; y < area.y2; ++y) {
        const Src* __restrict from = src.at<Src>(area.x1, y);
        Dst* __restrict to = dst.at<Dst>(area.x1, y);
        if constexpr (std::is_floating_point_v<Src> && std::is_integral_v<Dst>) {
            quantizeRow(from, to, count);
        } else {
            for (std::size_t i = 0; i < count; ++i) to[i] = convertSample<Src, Dst>(from[i]);
        }
    }
}

// Without a table only the depth changes.
template <typename Src>
float decode(Src value, const Lut* lut) {
    if (!lut) return convertSample<Src, float>(value);
    if constexpr (std::is_same_v<Src, unsigned char>) {
        return lut->fromColorSpaceUint8ToLinearFloatFast(value);
    } else if constexpr (std::is_same_v<Src, unsigned short>) {
        return lut->fromColorSpaceUint16ToLinearFloatFast(value);
    } else {
        return lut->fromColorSpaceFloatToLinearFloat(value);
    }
}

// Needs four channels. Colour is divided by alpha before the table is applied, because the table
// expects the unpremultiplied value: colour 64 with alpha 128 decodes as 0.5. Zero alpha gives
// colour 0 instead of a division by zero.
template <typename Src>
void decodeUnpremultiplied(const Src* pixel, const Lut* lut, float* linear) {
    constexpr float kFull = 1.f / (1.f / kFullSample<Src>);  // Undoes the very factor that convertSample applies.
    const bool transparent = pixel[3] == 0;
    const float factor = transparent ? 0.f : kFull / pixel[3];
    for (int c = 0; c < 3; ++c)
        linear[c] = decode(transparent ? 0.f : convertSample<Src, float>(pixel[c]) * factor, lut);
}

template <typename Src>
LinearRow decodeRow(const Src* pixel, int srcChannels, int width, const ColorPath path, float* scratch) {
    if constexpr (std::is_same_v<Src, float>) {
        // Linear floats are used in place, without a copy. The step is then the source's channel
        // count, not the path's, which is why LinearRow carries it.
        if (!path.srcLut && !path.unpremultiply) return {pixel, srcChannels};
    }
    float* linear = scratch;
    for (int x = 0; x < width; ++x, pixel += srcChannels, linear += path.channels) {
        if (path.unpremultiply) {
            decodeUnpremultiplied(pixel, path.srcLut, linear);
        } else {
            for (int c = 0; c < path.channels; ++c) linear[c] = decode(pixel[c], path.srcLut);
        }
    }
    return {scratch, path.channels};
}

/// Carries each channel's rounding error from column `x` to just before column `end`, going by `direction`.
template <int Channels>
void ditherWalk(LinearRow row, const Lut* lut, unsigned char* dst, std::ptrdiff_t dstStep, int x, int end,
                int direction) {
    unsigned sums[Channels];
    // Sums are fixed point with 8 fractional bits, so 0x80 is half an output step and the first
    // pixel is rounded to nearest.
    std::fill_n(sums, Channels, 0x80u);
    for (; x != end; x += direction) {
        for (int c = 0; c < Channels; ++c) {
            const float linear = row.samples[x * row.step + c];
            const unsigned target =
                lut ? lut->toColorSpaceUint8xxFromLinearFloatFast(linear) : Color::floatToInt<0xFF01>(linear);
            // Only the fraction of the last sum is carried on. A constant target of 0x4060 gives
            // sums of 0x40E0, 0x4140 and 0x40A0, hence the bytes 0x40, 0x41 and 0x40, which
            // approach 64.375 on average. Targets up to 0xFF00 keep the sum within 0xFFFF, so the
            // shifted value fits a byte.
            sums[c] = (sums[c] & 0xFF) + target;
            dst[x * dstStep + c] = static_cast<unsigned char>(sums[c] >> 8);
        }
    }
}

// Serves 16-bit and float destinations; bytes go through ditherWalk() instead.
template <typename Dst>
Dst encode(float linear, const Lut* lut) {
    if (!lut) return convertSample<float, Dst>(linear);
    if constexpr (std::is_same_v<Dst, unsigned short>) {
        return lut->toColorSpaceUint16FromLinearFloatFast(linear);
    } else {
        return lut->toColorSpaceFloatFromLinearFloat(linear);
    }
}

template <typename Dst>
void encodeRow(LinearRow row, const ColorPath path, int y, int width, Dst* dst, std::ptrdiff_t dstStep) {
    if constexpr (std::is_same_v<Dst, unsigned char>) {
        const auto walk = path.channels == 2 ? ditherWalk<2> : ditherWalk<3>;
        // The two walks share this start: the first covers it and all columns to its right, the
        // second those to its left. A start of 0 leaves the second walk empty, as it begins at its
        // own end, -1. Each walk starts with fresh sums, so no error crosses the start column or
        // passes from row to row.
        const int start = Color::ditherStartColumn(0, width, y);
        walk(row, path.dstLut, dst, dstStep, start, width, 1);
        walk(row, path.dstLut, dst, dstStep, start - 1, -1, -1);
    } else {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < path.channels; ++c) {
                dst[x * dstStep + c] = encode<Dst>(row.samples[x * row.step + c], path.dstLut);
            }
        }
    }
}

void convertThroughLinear(const ConstPixelView& src, const PixelView& dst, const RectI& area, const ColorPath& path,
                          ChannelMap otherChannels) {
    // remapChannels() runs after encodeRow() on the same row, so the colour channels must be
    // marked as kept or it would overwrite them. From RGBA to RGBA only entry 3 stays active and
    // alpha is moved by depth alone.
    std::fill_n(otherChannels.begin(), path.channels, kKeepChannel);
    const int width = area.width();
    std::vector<float> scratch(static_cast<std::size_t>(width) * path.channels);
    for (int y = area.y1; y < area.y2; ++y) {
        // Declared outside the two dispatches, so that source and destination types are chosen
        // separately and meet only in this row.
        LinearRow row{};
        withSampleType(src.depth, [&](auto sample) {
            row = decodeRow(src.at<decltype(sample)>(area.x1, y), src.channels, width, path, scratch.data());
        });
        withSampleType(dst.depth, [&](auto sample) {
            encodeRow(row, path, y, width, dst.at<decltype(sample)>(area.x1, y), dst.channels);
        });
        remapChannels(src, dst, {area.x1, y, area.x2, y + 1}, otherChannels);
    }
}

ChannelMap channelMapFor(int srcChannels, int dstChannels, const ConversionOptions& options) {
    // A single channel is spread over every channel of the destination, alpha included.
    if (srcChannels == 1) return {0, 0, 0, 0};
    if (dstChannels == 1) {
        const int picked = options.channelForAlpha == -1 ? 3 : options.channelForAlpha;
        // An index that the source lacks gives 0: the default asks for channel 3, which a
        // three-channel source does not have. The remaining entries are not read, as remapArea()
        // stops at the destination's channel count.
        return {picked >= 0 && picked < srcChannels ? picked : kZeroChannel};
    }
    const int missingAlpha = options.useAlpha0 ? kZeroChannel : kFullChannel;
    // Two channels into four gives {0, 1, zero, full}, or zero for the last with useAlpha0.
    // Entries past the destination's channels are ignored.
    return {0, 1, srcChannels >= 3 ? 2 : kZeroChannel, srcChannels == 4 ? 3 : missingAlpha};
}

/// A path without channels when a change of depth gives the result.
ColorPath colorPathFor(const ConstPixelView& src, const PixelView& dst, const ConversionOptions& options) {
    // The colour channels both sides share: 3 from RGBA to RGB, 2 from two channels to RGBA. With
    // 1, the sample is not treated as colour and no table applies.
    const int channels = std::min({src.channels, dst.channels, 3});
    if (channels == 1) return {};
    const Lut* srcLut = lutForColorSpace(options.srcColorSpace);
    const Lut* dstLut = lutForColorSpace(options.dstColorSpace);
    // In one layout, equal tables cancel out, so the linear trip is skipped even between two
    // non-linear spaces.
    if (src.channels == dst.channels) return srcLut == dstLut ? ColorPath() : ColorPath{channels, srcLut, dstLut};
    if (srcLut || dstLut)
        return {channels, srcLut, dstLut, options.unpremultiply && src.channels == 4 && dst.channels == 3};
    // Both sides are linear here and the layout differs. The linear path is then taken only for
    // its dithering, with both tables null.
    const bool dithers = dst.depth == eImageBitDepthByte && src.depth != eImageBitDepthByte;
    return dithers ? ColorPath{channels} : ColorPath();
}

bool isConvertible(const ConstPixelView& pixels) {
    return hasSampleType(pixels.depth) && pixels.channels >= 1 && pixels.channels <= kMaxChannels;
}

}  // namespace

const Lut* lutForColorSpace(ViewerColorSpaceEnum colorSpace) {
    const Lut* lut = nullptr;
    if (colorSpace == eViewerColorSpaceSRGB) lut = Color::LutManager::sRGBLut();
    if (colorSpace == eViewerColorSpaceRec709) lut = Color::LutManager::Rec709Lut();
    // The tables must be filled before decode() and encode() look values up. Any space other than
    // the two above leaves the pointer null.
    if (lut) lut->ensureTablesFilled();
    return lut;
}

float halfToFloat(std::uint16_t half) {
    const std::uint32_t sign = std::uint32_t(half & 0x8000u) << 16;
    const std::uint32_t exponent = (half >> 10) & 0x1fu;
    std::uint32_t mantissa = half & 0x3ffu;
    std::uint32_t bits = 0;
    if (exponent == 0x1f) {
        bits = sign | 0x7f800000u | (mantissa << 13);  // infinity or NaN
    } else if (exponent != 0) {
        // 112 is the difference between the exponent biases, 127 and 15: 0x3c00 has exponent 15,
        // which becomes 127, the float 1.
        bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
    } else if (mantissa != 0) {
        // A subnormal half is a normal float: shift its leading 1 out of the mantissa.
        int shift = 0;
        while (!(mantissa & 0x400u)) {
            mantissa <<= 1;
            ++shift;
        }
        // Each shift halves the exponent's value: 0x0200 needs one shift and gets exponent 112,
        // which is 2^-15; 0x0001 needs ten and gets 103, which is 2^-24.
        bits = sign | (std::uint32_t(113 - shift) << 23) | ((mantissa & 0x3ffu) << 13);
    } else {
        // Zero keeps its sign.
        bits = sign;
    }
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

RectI widenHalfToFloat(const ConstPixelView& src, const PixelView& dst, const RectI& roi) {
    const RectI area = roi.intersected(src.bounds).intersected(dst.bounds);
    if (area.isNull() || src.depth != eImageBitDepthHalf || dst.depth != eImageBitDepthFloat ||
        src.channels != dst.channels) {
        return {};
    }
    const std::size_t samples = std::size_t(area.width()) * std::size_t(src.channels);
    for (int y = area.y1; y < area.y2; ++y) {
        const std::uint16_t* from = src.at<std::uint16_t>(area.x1, y);
        float* to = dst.at<float>(area.x1, y);
        for (std::size_t i = 0; i < samples; ++i) to[i] = halfToFloat(from[i]);
    }
    return area;
}

std::uint16_t floatToHalf(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const auto sign = static_cast<std::uint16_t>((bits >> 16) & 0x8000u);
    const std::uint32_t magnitude = bits & 0x7fffffffu;
    // With the sign removed, the bit patterns of floats order like their values, so the range
    // tests here are integer comparisons.
    if (magnitude >= 0x7f800000u) {
        // Infinity, or a NaN that keeps the top of its payload and stays quiet.
        if (magnitude == 0x7f800000u) return sign | 0x7c00u;
        return static_cast<std::uint16_t>(sign | 0x7e00u | ((magnitude >> 13) & 0x3ffu));
    }
    if (magnitude >= 0x477ff000u) return sign | 0x7c00u;  // 65520 and above round beyond the largest half
    const std::uint32_t exponent = magnitude >> 23;
    std::uint32_t result;
    std::uint32_t remainder;
    std::uint32_t halfway;
    if (exponent < 113) {
        // Below the smallest normal half: a subnormal, counted in steps of 2^-24.
        if (exponent < 102) return sign;
        // Subnormal halves have no implicit leading 1, so the float's own is put back before
        // shifting. The test above leaves exponents from 102 to 112, hence shifts from 24 down to
        // 14: 2^-15 has exponent 112 and gives 0x800000 >> 14, which is 0x0200.
        const std::uint32_t mantissa = (magnitude & 0x7fffffu) | 0x800000u;
        const std::uint32_t shift = 126 - exponent;
        result = mantissa >> shift;
        remainder = mantissa & ((1u << shift) - 1);
        halfway = 1u << (shift - 1);
    } else {
        // Subtracting 112 << 23 changes the exponent bias, and the shift drops 13 mantissa bits: 1
        // is 0x3f800000 and becomes 0x3c00.
        result = (magnitude - 0x38000000u) >> 13;
        remainder = magnitude & 0x1fffu;
        halfway = 0x1000u;
    }
    // A carry out of the mantissa moves to the next exponent, which is the right encoding.
    if (remainder > halfway || (remainder == halfway && (result & 1u))) ++result;
    return static_cast<std::uint16_t>(sign | result);
}

RectI narrowFloatToHalf(const ConstPixelView& src, const PixelView& dst, const RectI& roi) {
    const RectI area = roi.intersected(src.bounds).intersected(dst.bounds);
    if (area.isNull() || src.depth != eImageBitDepthFloat || dst.depth != eImageBitDepthHalf ||
        src.channels != dst.channels) {
        return {};
    }
    const std::size_t samples = std::size_t(area.width()) * std::size_t(src.channels);
    for (int y = area.y1; y < area.y2; ++y) {
        const float* from = src.at<float>(area.x1, y);
        std::uint16_t* to = dst.at<std::uint16_t>(area.x1, y);
        for (std::size_t i = 0; i < samples; ++i) to[i] = floatToHalf(from[i]);
    }
    return area;
}

RectI convertPixels(const ConstPixelView& src, const PixelView& dst, const RectI& roi,
                    const ConversionOptions& options) {
    const RectI area = roi.intersected(src.bounds).intersected(dst.bounds);
    if (area.isNull()) return {};

    const ColorPath path = colorPathFor(src, dst, options);
    // Comes before the isConvertible() test, so equal formats are copied even at a depth the
    // kernels cannot compute with, such as half float.
    if (path.channels == 0 && src.hasFormatOf(dst)) {
        copyRows(src, dst, area);
    } else if (!isConvertible(src) || !isConvertible(dst)) {
        return {};
    } else if (path.channels > 0) {
        convertThroughLinear(src, dst, area, path, channelMapFor(src.channels, dst.channels, options));
    } else if (src.channels != dst.channels) {
        remapChannels(src, dst, area, channelMapFor(src.channels, dst.channels, options));
    } else {
        withSampleTypes(src.depth, dst.depth,
                        [&](auto from, auto to) { convertDepth<decltype(from), decltype(to)>(src, dst, area); });
    }
    return area;
}

RectI convertPixelsThroughFloat(const ConstPixelView& src, const PixelView& dst, const RectI& roi) {
    const RectI area = roi.intersected(src.bounds).intersected(dst.bounds);
    const bool involvesHalf = src.depth == eImageBitDepthHalf || dst.depth == eImageBitDepthHalf;
    // Half to half in the same layout is also left to convertPixels(), which copies it.
    if (area.isNull() || !involvesHalf || src.hasFormatOf(dst)) return convertPixels(src, dst, area);

    // `from` may come to view this buffer or `floats`, so both are declared at function scope and
    // outlive its last use.
    PixelBuffer widened;
    ConstPixelView from = src;
    if (src.depth == eImageBitDepthHalf) {
        widened = PixelBuffer(area, src.channels, eImageBitDepthFloat);
        if (widenHalfToFloat(src, widened.view(), area).isNull()) return {};
        from = widened.view();
    }
    if (dst.depth != eImageBitDepthHalf) return convertPixels(from, dst, area);

    PixelBuffer floats;
    // narrowFloatToHalf() takes only floats in the destination's layout. Half RGBA to half RGB
    // therefore uses both buffers, while float RGBA to half RGBA uses neither.
    if (from.channels != dst.channels || from.depth != eImageBitDepthFloat) {
        floats = PixelBuffer(area, dst.channels, eImageBitDepthFloat);
        if (convertPixels(from, floats.view(), area).isNull()) return {};
        from = floats.view();
    }
    return narrowFloatToHalf(from, dst, area);
}

PixelBuffer convertedCopy(const ConstPixelView& src, const RectI& roi, int channels, ImageBitDepthEnum depth) {
    PixelBuffer copy(roi.intersected(src.bounds), channels, depth);
    // Also covers a `roi` outside the source, where the intersection is null and an empty buffer
    // is returned.
    if (convertPixelsThroughFloat(src, copy.view(), roi).isNull()) return {};
    return copy;
}

}  // namespace Ombrix
