#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <thread>

#include "engine/base/color/Hsv.h"
#include "engine/base/color/Linear.h"
#include "engine/base/color/Lut.h"

namespace Ombrix::Color {
namespace {

using testing::ElementsAre;
using testing::FloatNear;
using testing::Pointwise;
using Floats = std::vector<float>;
using Bytes = std::vector<std::uint8_t>;

const Lut& sRGB() {
    LutManager::sRGBLut()->ensureTablesFilled();
    return *LutManager::sRGBLut();
}

/// Each curve with its published code value for 18 % grey.
std::vector<std::pair<const Lut*, double>> curves() {
    return {
        {LutManager::sRGBLut(), .4614},     {LutManager::Rec709Lut(), .4089},      {LutManager::CineonLut(), .4573},
        {LutManager::Gamma1_8Lut(), .3894}, {LutManager::Gamma2_2Lut(), .4622},    {LutManager::PanalogLut(), .3746},
        {LutManager::REDLogLut(), .6376},   {LutManager::ViperLogLut(), .6360},    {LutManager::SLog1Lut(), .3850},
        {LutManager::SLog2Lut(), .3395},    {LutManager::AlexaV3LogCLut(), .3910}, {LutManager::SLog3Lut(), .4106},
        {LutManager::VLogLut(), .4233}};
}

TEST(Lut, CurvesPutMidGreyWhereTheirMakersDo) {
    for (const auto& [lut, grey] : curves()) {
        EXPECT_NEAR(lut->toColorSpaceFloatFromLinearFloat(.18f), grey, .004) << lut->getName();
        EXPECT_NEAR(lut->fromColorSpaceFloatToLinearFloat(grey), .18, .006) << lut->getName();
    }
}

TEST(Lut, EveryByteSurvivesTheTripThroughLinear) {
    for (const auto& [lut, grey] : curves()) {
        lut->ensureTablesFilled();
        for (int code = 0; code < 256; ++code) {
            const float linear = lut->fromColorSpaceUint8ToLinearFloatFast(code);
            ASSERT_EQ(lut->toColorSpaceUint8FromLinearFloatFast(linear), code) << lut->getName();
            ASSERT_EQ(lut->toColorSpaceUint16FromLinearFloatFast(linear), code * 257) << lut->getName();
        }
    }
}

TEST(Lut, EveryShortSurvivesTheTripThroughLinearSRGB) {
    for (int code = 0; code < 65536; ++code) {
        ASSERT_EQ(sRGB().toColorSpaceUint16FromLinearFloatFast(sRGB().fromColorSpaceUint16ToLinearFloatFast(code)),
                  code);
    }
}

TEST(Lut, ValuesOutOfRangeSaturate) {
    const std::pair<float, int> cases[] = {{-1.f, 0},  {-INFINITY, 0},  {-NAN, 0},
                                           {9.f, 255}, {INFINITY, 255}, {NAN, 255}};
    for (const auto& [linear, code] : cases) {
        EXPECT_EQ(sRGB().toColorSpaceUint8FromLinearFloatFast(linear), code) << linear;
        EXPECT_EQ(sRGB().toColorSpaceUint16FromLinearFloatFast(linear), code * 257) << linear;
    }
    EXPECT_EQ(sRGB().toColorSpaceUint8FromLinearFloatFast(.5f), 188);
    EXPECT_EQ(LutManager::getLut("sRGB", std::sqrt, std::sqrt), &sRGB());
}

TEST(Lut, ThreadsThatAskForANewNameTogetherShareOneFilledTable) {
    constexpr int kThreads = 8;
    constexpr int kNames = 40;
    std::vector<const Lut*> found(kThreads * kNames);
    std::atomic<int> waiting{kThreads};
    std::atomic<int> wrongCodes{0};
    std::vector<std::thread> threads;
    for (int thread = 0; thread < kThreads; ++thread) {
        threads.emplace_back([&, thread] {
            for (--waiting; waiting > 0;) std::this_thread::yield();
            for (int name = 0; name < kNames; ++name) {
                const Lut* lut = LutManager::getLut("shared " + std::to_string(name), from_func_srgb, to_func_srgb);
                lut->ensureTablesFilled();
                found[thread * kNames + name] = lut;
                for (int code = 0; code < 256; ++code) {
                    const float linear = lut->fromColorSpaceUint8ToLinearFloatFast(code);
                    wrongCodes += lut->toColorSpaceUint8FromLinearFloatFast(linear) != code;
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrongCodes, 0);
    for (int thread = 1; thread < kThreads; ++thread) {
        EXPECT_TRUE(std::equal(found.begin(), found.begin() + kNames, found.begin() + thread * kNames));
    }
}

TEST(BufferConversions, AddressBuffersFromTheOriginOfTheirBounds) {
    const Bytes source = {0, 0, 0, 255, 0, 51, 0, 0, 0, 0, 102, 0};
    Floats target(8, -1.f);
    Linear::from_byte_packed(target.data(), source.data(), {-999, -999, 999, 999}, {100, -7, 102, -5},
                             {101, -7, 102, -5}, ePixelPackingRGB, ePixelPackingBGRA, true);
    EXPECT_THAT(target, Pointwise(FloatNear(1e-6f), Floats{0, .4f, 0, 1, .2f, 0, 1, 1}));

    // The same codes at 16 bits (each byte times 257); a source without alpha is opaque.
    std::vector<std::uint16_t> shorts(source.size());
    std::transform(source.begin(), source.end(), shorts.begin(), [](int code) { return code * 257; });
    std::fill(target.begin(), target.end(), -1.f);
    Linear::from_short_packed(target.data(), shorts.data(), {-999, -999, 999, 999}, {100, -7, 102, -5},
                              {101, -7, 102, -5}, ePixelPackingRGB, ePixelPackingBGRA, true);
    EXPECT_THAT(target, Pointwise(FloatNear(1e-6f), Floats{0, .4f, 0, 1, .2f, 0, 1, 1}));
}

TEST(BufferConversions, WritersPutTheTopRowFirstAndPremultiply) {
    const RectI bounds(3, 3, 4, 5);
    const Floats source = {1, 0, 0, 1, 0, 2, 0, .5f};
    Bytes bytes(8);
    sRGB().to_byte_packed(bytes.data(), source.data(), bounds, bounds, bounds, ePixelPackingRGBA, ePixelPackingBGRA,
                          true, true);
    EXPECT_THAT(bytes, ElementsAre(0, 255, 0, 128, 0, 0, 255, 255));

    Floats floats(8);
    sRGB().to_float_packed(floats.data(), source.data(), bounds, bounds, bounds, ePixelPackingRGBA, ePixelPackingRGBA,
                           false, true);
    EXPECT_THAT(floats, Pointwise(FloatNear(1e-6f), Floats{0, 1, 0, .5f, 1, 0, 0, 1}));
}

TEST(BufferConversions, ReadersApplyTheCurveToUnpremultipliedColour) {
    const RectI bounds(0, 0, 2, 1);
    const Floats expected = {.2f, .2f * .3185f, 0, .2f, 0, 0, 0, 0};
    Floats linear(8);
    sRGB().from_byte_packed(linear.data(), Bytes{51, 31, 0, 51, 9, 9, 9, 0}.data(), bounds, bounds, bounds,
                            ePixelPackingRGBA, ePixelPackingRGBA, false, true);
    EXPECT_THAT(linear, Pointwise(FloatNear(.003f), expected));
    sRGB().from_float_packed(linear.data(), Floats{.2f, .12f, 0, .2f, 9, 9, 9, 0}.data(), bounds, bounds, bounds,
                             ePixelPackingRGBA, ePixelPackingRGBA, false, true);
    EXPECT_THAT(linear, Pointwise(FloatNear(1e-4f), expected));
    // 16-bit codes: 13107 is 0.2 and 7864 is 0.12 of 65535.
    const std::vector<std::uint16_t> shorts = {13107, 7864, 0, 13107, 9, 9, 9, 0};
    sRGB().from_short_packed(linear.data(), shorts.data(), bounds, bounds, bounds, ePixelPackingRGBA,
                             ePixelPackingRGBA, false, true);
    EXPECT_THAT(linear, Pointwise(FloatNear(1e-4f), expected));
    Floats plane(2);
    const std::vector<std::uint16_t> alphas = {13107, 13107};
    sRGB().from_short_planar(plane.data(), shorts.data(), 2, alphas.data());
    EXPECT_THAT(plane, Pointwise(FloatNear(1e-4f), Floats{.2f, .2f * .3185f}));

    EXPECT_THROW(sRGB().from_float_packed(linear.data(), expected.data(), bounds, bounds, bounds, ePixelPackingPlanar,
                                          ePixelPackingRGBA, false, true),
                 std::runtime_error);
}

TEST(BufferConversions, DitheringKeepsTheMeanAndIsRepeatable) {
    const RectI bounds(-500, 2, 500, 3);
    const Floats source(3000, from_func_srgb(100.4f / 255.f));
    const auto convert = [&] {
        Bytes bytes(3000);
        sRGB().to_byte_packed(bytes.data(), source.data(), bounds, bounds, bounds, ePixelPackingRGB, ePixelPackingRGB,
                              false, false);
        return bytes;
    };
    const Bytes bytes = convert();
    EXPECT_THAT(bytes, testing::Each(testing::AnyOf(100, 101)));
    EXPECT_NEAR(std::accumulate(bytes.begin(), bytes.end(), 0.) / 3000., 100.4, .2);
    EXPECT_EQ(bytes, convert());
}

TEST(BufferConversions, PlanesConvertInPlaceAndClampColourAboveAlpha) {
    Floats buffer(3);
    const Bytes bytes = {255, 51, 0};
    std::memcpy(buffer.data(), bytes.data(), bytes.size());
    Linear::from_byte_planar(buffer.data(), reinterpret_cast<std::uint8_t*>(buffer.data()), 3);
    EXPECT_THAT(buffer, Pointwise(FloatNear(1e-6f), Floats{1, .2f, 0}));

    sRGB().from_byte_planar(buffer.data(), bytes.data(), 2, Bytes{51, 0}.data());
    EXPECT_THAT(buffer, Pointwise(FloatNear(.005f), Floats{.2f, 0, 0}));
}

TEST(Hsv, ConvertsBothWaysRoundTheWheel) {
    const std::pair<Floats, Floats> cases[] = {{{1, .25f, 0}, {1 / 24.f, 1, 1}},  {{.75f, 1, 0}, {5 / 24.f, 1, 1}},
                                               {{0, 1, .25f}, {9 / 24.f, 1, 1}},  {{0, .75f, 1}, {13 / 24.f, 1, 1}},
                                               {{.25f, 0, 1}, {17 / 24.f, 1, 1}}, {{2, 1, 1.75f}, {21 / 24.f, .5f, 2}},
                                               {{.5f, .5f, .5f}, {0, 0, .5f}},    {{0, 0, 0}, {0, 0, 0}}};
    for (const auto& [rgb, hsv] : cases) {
        Floats out(3);
        rgb_to_hsv(rgb[0], rgb[1], rgb[2], &out[0], &out[1], &out[2]);
        EXPECT_THAT(out, Pointwise(FloatNear(1e-5f), hsv));
        hsv_to_rgb(hsv[0] - 2.f, hsv[1], hsv[2], &out[0], &out[1], &out[2]);
        EXPECT_THAT(out, Pointwise(FloatNear(1e-5f), rgb));
    }
}

// Channels near the float maximum, of opposite signs, spread further than a float reaches: the figures stay finite.
TEST(Hsv, ChannelsNearTheFloatMaximumGiveFiniteFigures) {
    const float big = std::numeric_limits<float>::max();
    const std::pair<Floats, Floats> cases[] = {{{big, 0, -big}, {1 / 12.f, 2, big}},
                                               {{big, big, -big}, {1 / 6.f, 2, big}},
                                               {{1e-30f, 0, -big}, {1 / 6.f, big, 1e-30f}}};
    for (const auto& [rgb, hsv] : cases) {
        Floats out(3);
        rgb_to_hsv(rgb[0], rgb[1], rgb[2], &out[0], &out[1], &out[2]);
        EXPECT_THAT(out, Pointwise(FloatNear(1e-5f), hsv)) << rgb[0] << " " << rgb[1] << " " << rgb[2];
    }
}

}  // namespace
}  // namespace Ombrix::Color
