/*
 * Checks conversion between image formats: depth, channel layout, colour space, unpremultiplying
 * and dithering, and then the single-value and whole-view conversions between half and float. Most
 * tests are tables of one source pixel and the destination pixel it must become, run through a
 * shared helper that also checks the clipping and the marks. The half conversions are compared
 * with the compiler's own _Float16, over every half value in one direction and a wide sample of
 * floats in the other.
 */
#include <gmock/gmock.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <vector>

#include "engine/image/ops/Convert.h"
#include "tests/engine/image/TestImages.h"

namespace Ombrix::Test {
namespace {

constexpr auto kLinear = eViewerColorSpaceLinear, kSRGB = eViewerColorSpaceSRGB, kRec709 = eViewerColorSpaceRec709;

// The power segment of the sRGB curve only. Values below about .0031 belong to its linear segment,
// so expected values must be taken from inputs above that.
float toSRGB(double linear) {
    return 1.055 * std::pow(linear, 1 / 2.4) - .055;
}
// The inverse of toSRGB, likewise without the linear segment, which ends near .04.
float fromSRGB(double value) {
    return std::pow((value + .055) / 1.055, 2.4);
}

struct Case {
    ImageBitDepthEnum srcDepth;
    Samples src;
    ImageBitDepthEnum dstDepth;
    Samples dst;
    ViewerColorSpaceEnum from = kLinear, to = kLinear;
    // -1 selects the source's alpha when the destination has one channel; another value is a
    // channel index.
    int channelForAlpha = -1;
    bool unpremultiply = false;
    bool alpha0 = false;
};

/// The two images overlap in one pixel.
void expectConversions(std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE("case " + std::to_string(&c - cases.begin()));
        // Nine source pixels and four destination pixels share only (-1, -1). The 9 at (0, -1) and
        // the marks, listed from the bottom row up, show that nothing else was written.
        const ImagePtr src = imageOf({-3, -3, 0, 0}, c.src.size(), c.srcDepth, c.src);
        const ImagePtr dst = imageOf({-1, -1, 1, 1}, c.dst.size(), c.dstDepth, {9});
        src->markForRendered(kEverywhere);
        // Both member functions have the same signature and differ in the alpha they give a source
        // that has none: full, or 0.
        const auto convert = c.alpha0 ? &Image::convertToFormatAlpha0 : &Image::convertToFormat;
        (*src.*convert)(kEverywhere, c.from, c.to, c.channelForAlpha, true, c.unpremultiply, dst.get());
        EXPECT_THAT(samplesAt(dst, -1, -1), testing::Pointwise(testing::FloatNear(1e-5f), c.dst));
        EXPECT_EQ(samplesAt(dst, 0, -1), Samples(c.dst.size(), 9));
        EXPECT_EQ(marksOf(dst), "10/00");
    }
}

TEST(Conversion, DepthsRoundAndClamp) {
    // Floats round to nearest after clamping, and NaN becomes 0: .5 * 255 = 127.5 gives 128. Going
    // from 16 to 8 bits rounds the quotient by 257, so 128 gives 0 but 129 gives 1; the way back
    // multiplies by 257.
    expectConversions({
        {kFloat, {.5, 2, -.1, NAN}, kByte, {128, 255, 0, 0}},
        {kFloat, {.5, INFINITY, -INFINITY, 1}, kShort, {32768, 65535, 0, 65535}},
        {kShort, {128, 129, 32896, 65535}, kByte, {0, 1, 128, 255}},
        {kByte, {0, 1, 255}, kShort, {0, 257, 65535}},
        {kByte, {51, 255}, kFloat, {.2, 1}},
        {kShort, {13107}, kFloat, {.2}},
    });
}

TEST(Conversion, LayoutsBroadcastPickAndFill) {
    // One channel is copied to all and counts as alpha, so its colour space is ignored.
    // One-channel output takes the chosen channel unconverted, or 0 if that index does not exist
    // or the source has no alpha. Going from two channels to four fills B with 0 and A with full.
    expectConversions({
        {kByte, {200}, kShort, {51400, 51400, 51400, 51400}, kSRGB, kLinear, -1, false, true},
        {kFloat, {1, 2, 3, 4}, kFloat, {4}},
        {kFloat, {1, 2, 3, 4}, kFloat, {2}, kLinear, kSRGB, 1},
        {kFloat, {1, 2, 3, 4}, kFloat, {0}, kLinear, kLinear, 7},
        {kFloat, {1, 2, 3, 4}, kFloat, {0}, kLinear, kLinear, -2},
        {kFloat, {1, 2, 3}, kFloat, {0}},
        {kFloat, {1, 2, 3, 4}, kFloat, {1, 2}},
        {kFloat, {.25, 1.5}, kShort, {16384, 65535, 0, 65535}},
        {kByte, {1, 2, 3}, kByte, {1, 2, 3, 255}},
        {kByte, {1, 2, 3}, kByte, {1, 2, 3, 0}, kLinear, kLinear, -1, false, true},
    });
}

TEST(Conversion, ColourSpacesLeaveAlphaAlone) {
    // A lone channel is treated as alpha and not converted, whereas both channels of a two-channel
    // image are colour. Rec.709 is linear near black: .01 * 4.5 = .045. With equal spaces even a
    // negative value passes through unchanged.
    expectConversions({
        {kFloat, {.5, .2, 2, .5}, kFloat, {toSRGB(.5), toSRGB(.2), toSRGB(2), .5}, kLinear, kSRGB},
        {kByte, {188, 255, 0, 51}, kFloat, {fromSRGB(188 / 255.), 1, 0, .2}, kSRGB, kLinear},
        {kShort, {188 * 257, 0}, kFloat, {fromSRGB(188 / 255.), 0}, kSRGB, kLinear},
        {kFloat, {fromSRGB(.2), 1, 0, .5}, kByte, {51, 255, 0, 128}, kLinear, kSRGB},
        {kFloat, {fromSRGB(.2), 1, 0}, kShort, {51 * 257, 65535, 0, 65535}, kLinear, kSRGB},
        {kFloat, {.01, 0}, kFloat, {.045, 0}, kLinear, kRec709},
        {kFloat, {-1, .3}, kFloat, {-1, .3}, kSRGB, kSRGB},
        {kByte, {51}, kFloat, {.2}, kSRGB, kLinear},
    });
}

TEST(Conversion, UnpremultipliesOnlyAlongWithAColourConversion) {
    // The division by alpha happens before the curve: .25 / .5 = .5, then toSRGB(.5). With equal
    // spaces the flag has no effect, and alpha 0 gives 0 rather than a division by zero.
    expectConversions({
        {kFloat, {.25, .125, 0, .5}, kFloat, {.25, .125, 0}, kLinear, kLinear, -1, true},
        {kFloat, {.25, .125, 0, .5}, kFloat, {toSRGB(.5), toSRGB(.25), 0}, kLinear, kSRGB, -1, true},
        {kFloat, {.25, .125, 0, .5}, kFloat, {toSRGB(.25), toSRGB(.125), 0}, kLinear, kSRGB},
        {kByte, {50, 100, 0, 100}, kFloat, {fromSRGB(.5), 1, 0}, kSRGB, kLinear, -1, true},
        {kFloat, {1, 1, 1, 0}, kFloat, {0, 0, 0}, kLinear, kSRGB, -1, true},
    });
}

TEST(Conversion, DitheringKeepsTheMeanAndIsRepeatable) {
    const RectI bounds(-100, -2, 100, 2);
    const auto dithered = [&] {
        const ImagePtr dst = blankImage(bounds, 2, kByte);
        imageOf(bounds, 3, kFloat, {128.25 / 255})
            ->convertToFormat(bounds, kLinear, kLinear, -1, false, false, dst.get());
        return samplesOf(dst);
    };
    const Samples samples = dithered();
    EXPECT_THAT(samples, testing::Each(testing::AnyOf(128, 129)));
    // Plain rounding would give 128 everywhere. A mean of 128.25 needs about a quarter of the 1600
    // samples to be 129.
    EXPECT_NEAR(std::accumulate(samples.begin(), samples.end(), 0.) / samples.size(), 128.25, .01);
    EXPECT_EQ(dithered(), samples);
}

TEST(Conversion, AHalfFloatSourceChangesNeitherPixelsNorMarks) {
    const RectI bounds(0, 0, 1, 1);
    const ImagePtr half = blankImage(bounds, 1, eImageBitDepthHalf), dst = imageOf(bounds, 1, kFloat, {9});
    half->markForRendered(bounds);
    // Marks are requested here, yet they stay clear because no pixels were converted.
    half->convertToFormat(bounds, kLinear, kLinear, -1, true, false, dst.get());
    EXPECT_EQ(samplesOf(dst), Samples{9});
    EXPECT_EQ(marksOf(dst), "0");
}

TEST(Conversion, EveryHalfFloatWidensToItsValue) {
    // The counter is wider than 16 bits, since a 16-bit one would wrap at 0xffff and never end the
    // loop.
    for (std::uint32_t bits = 0; bits <= 0xffffu; ++bits) {
        const auto half = static_cast<std::uint16_t>(bits);
        _Float16 reference;
        std::memcpy(&reference, &half, sizeof half);
        const float widened = halfToFloat(half);
        // NaN compares unequal even to itself, so it needs a check of its own.
        if (std::isnan(float(reference))) {
            ASSERT_TRUE(std::isnan(widened)) << std::hex << bits;
        } else {
            ASSERT_EQ(widened, float(reference)) << std::hex << bits;
            // 0 and -0 compare equal, so only the sign bit tells them apart.
            ASSERT_EQ(std::signbit(widened), std::signbit(float(reference))) << std::hex << bits;
        }
    }
    // Only a half source into float of its layout is widened.
    const std::uint16_t samples[] = {0x3c00, 0xc000};  // 1 and -2
    float out[2] = {9.f, 9.f};
    const ConstPixelView src{reinterpret_cast<const unsigned char*>(samples), RectI(0, 0, 1, 1), 2,
                             eImageBitDepthHalf};
    const PixelView dst{reinterpret_cast<unsigned char*>(out), RectI(0, 0, 1, 1), 2, eImageBitDepthFloat};
    // The return value is the region actually converted, here clipped to the one pixel of the
    // views.
    EXPECT_EQ(widenHalfToFloat(src, dst, RectI(0, 0, 5, 5)), RectI(0, 0, 1, 1));
    EXPECT_EQ(out[0], 1.f);
    EXPECT_EQ(out[1], -2.f);
    // The channel counts differ, so nothing is converted and the returned region is null.
    const PixelView oneChannel{reinterpret_cast<unsigned char*>(out), RectI(0, 0, 2, 1), 1, eImageBitDepthFloat};
    EXPECT_TRUE(widenHalfToFloat(src, oneChannel, RectI(0, 0, 1, 1)).isNull());
}

TEST(Conversion, FloatsRoundToTheNearestHalf) {
    // Every 4099th float, and the edges where rounding changes its exponent or leaves the range.
    std::vector<float> values;
    // Counts in 64 bits because a 32-bit counter could never exceed the limit. The step gives
    // about a million floats.
    for (std::uint64_t bits = 0; bits <= 0xffffffffu; bits += 4099) {
        float value;
        const auto word = static_cast<std::uint32_t>(bits);
        std::memcpy(&value, &word, sizeof value);
        values.push_back(value);
    }
    // 65504 is the largest half. 65520 lies midway to the next step and becomes infinity, while
    // 65519.99 still rounds down. 2.98e-08 is half the smallest subnormal and ties to 0, and
    // 2.99e-08 rounds up to that subnormal. 1 + 1/2048 ties down to 1, 1 + 3/2048 ties up to 1 +
    // 2/1024, and 2047.5 moves up to 2048 and so to the next exponent.
    for (const float edge : {65504.f, 65519.99f, 65520.f, 6.103515625e-05f, 6.1e-05f, 2.98023224e-08f, 2.99e-08f,
                             5.96046448e-08f, 1.f + 1.f / 2048.f, 1.f + 3.f / 2048.f, 2047.5f}) {
        values.push_back(edge);
        values.push_back(-edge);
    }
    for (const float value : values) {
        const auto reference = static_cast<_Float16>(value);
        std::uint16_t expected;
        std::memcpy(&expected, &reference, sizeof expected);
        const std::uint16_t rounded = floatToHalf(value);
        if (std::isnan(value)) {
            // The payload of a NaN may differ from the compiler's, so its bits are not compared.
            ASSERT_TRUE(std::isnan(halfToFloat(rounded))) << value;
        } else {
            ASSERT_EQ(rounded, expected) << std::hexfloat << value;
        }
    }
    // Only a float source into half of its layout is narrowed.
    const float samples[] = {1.f / 3.f, -70000.f};
    std::uint16_t out[2] = {7, 7};
    const ConstPixelView src{reinterpret_cast<const unsigned char*>(samples), RectI(0, 0, 1, 1), 2,
                             eImageBitDepthFloat};
    const PixelView dst{reinterpret_cast<unsigned char*>(out), RectI(0, 0, 1, 1), 2, eImageBitDepthHalf};
    EXPECT_EQ(narrowFloatToHalf(src, dst, RectI(-3, -3, 5, 5)), RectI(0, 0, 1, 1));
    EXPECT_EQ(out[0], 0x3555);  // 0.33325
    EXPECT_EQ(out[1], 0xfc00);  // minus infinity
    // A short is as wide as a half, so the depth has to be checked and not just the sample size.
    const PixelView wrongDepth{reinterpret_cast<unsigned char*>(out), RectI(0, 0, 1, 1), 2, eImageBitDepthShort};
    EXPECT_TRUE(narrowFloatToHalf(src, wrongDepth, RectI(0, 0, 1, 1)).isNull());
}

}  // namespace
}  // namespace Ombrix::Test
