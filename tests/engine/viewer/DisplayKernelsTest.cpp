/*
 * Checks the kernels that turn image samples into viewer textures, either packed 8-bit words or
 * linear float texels, and those that measure and grade for auto contrast. Most cases build a
 * one-pixel source with onePixel, pick settings with `with` or `graded`, and compare what word8 or
 * texel32 returns. Larger images test addressing, error diffusion and threading. Output buffers
 * start out filled with a sentinel, so that pixels left alone can be told from pixels cleared to
 * zero. The colour tables are filled once, before the first test.
 */
#include "engine/viewer/display/DisplayKernels.h"

#include <gmock/gmock.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <set>
#include <thread>
#include <vector>

#include "engine/base/color/Lut.h"

namespace Ombrix {
namespace {

using Color::LutManager;
using Word = std::uint32_t;
using Texel = std::array<float, 4>;

constexpr ImagePremultiplicationEnum kOpaque = eImagePremultiplicationOpaque;
constexpr ImagePremultiplicationEnum kPremult = eImagePremultiplicationPremultiplied;

/// Samples of any depth, kept alive beside the source that points at them.
struct Pixels {
    // The samples are stored in three types whatever the depth, and the source points into the
    // vector that the depth selects. A copy of this struct keeps pointing at the vectors of the
    // original, which therefore has to outlive it.
    std::vector<float> floats;
    std::vector<unsigned char> bytes;
    std::vector<unsigned short> shorts;
    DisplaySource source;

    // Samples are interleaved, row after row, and given in the codes of the depth: full scale is 1
    // for float, 255 for byte and 65535 for short.
    Pixels(ImageBitDepthEnum depth, int components, const RectI& bounds, const std::vector<double>& samples,
           ImagePremultiplicationEnum premult = kPremult) {
        source.depth = depth;
        source.components = components;
        source.bounds = bounds;
        source.premult = premult;
        for (const double s : samples) {
            floats.push_back(static_cast<float>(s));
            bytes.push_back(static_cast<unsigned char>(s));
            shorts.push_back(static_cast<unsigned short>(s));
        }
        // Taken after the loop, because push_back may move a vector's storage and leave an earlier
        // pointer dangling.
        source.pixels = depth == eImageBitDepthByte    ? static_cast<const void*>(bytes.data())
                        : depth == eImageBitDepthShort ? static_cast<const void*>(shorts.data())
                                                       : static_cast<const void*>(floats.data());
    }
};

// The number of samples sets the number of components, so {.5, .25} is a pixel of a two-channel
// plane.
Pixels onePixel(std::vector<double> samples, ImagePremultiplicationEnum premult = kPremult,
                ImageBitDepthEnum depth = eImageBitDepthFloat) {
    const int n = static_cast<int>(samples.size());
    return Pixels(depth, n, {0, 0, 1, 1}, samples, premult);
}

// Describes a buffer that holds exactly the tile, with the row length left at its default. With
// renderOnlyRoI set, pixels of the tile outside the RoI stay untouched; the square tile further
// down does not set it, and there they are cleared.
DisplayTile tileOf(void* buffer, const RectI& rect) {
    DisplayTile tile;
    tile.rect = tile.rectRounded = rect;
    tile.buffer = buffer;
    tile.renderOnlyRoI = true;
    return tile;
}

Word word8(const DisplayImages& images, const DisplaySettings& settings = {}) {
    // The sentinel exposes a conversion that reports success without writing the pixel.
    Word word = 0xDEADBEEF;
    EXPECT_TRUE(convertTileToTexture8ForChannels({0, 0, 1, 1}, images, settings, tileOf(&word, {0, 0, 1, 1})));
    return word;
}

Word word8(const DisplaySource& source, const DisplaySettings& settings = {}) {
    return word8(DisplayImages{source, eDisplayMatteNone, {}}, settings);
}

Texel texel32(const DisplayImages& images, const DisplaySettings& settings = {}) {
    // A value that no expected texel contains, for the same purpose as the sentinel word.
    Texel texel{-7.f, -7.f, -7.f, -7.f};
    EXPECT_TRUE(convertTileToTexture32ForChannels({0, 0, 1, 1}, images, settings, tileOf(texel.data(), {0, 0, 1, 1})));
    return texel;
}

Texel texel32(const DisplaySource& source, const DisplaySettings& settings = {}) {
    return texel32(DisplayImages{source, eDisplayMatteNone, {}}, settings);
}

// Alpha sits in the top byte and blue in the lowest, so argb(128, 128, 0, 255) is 0x808000FF.
// Arguments must stay below 256, or they would spill into the neighbouring channel.
constexpr Word argb(Word a, Word r, Word g, Word b) {
    return a << 24 | r << 16 | g << 8 | b;
}

DisplaySettings with(int channels, int alphaChannelIndex = -1) {
    DisplaySettings settings;
    settings.channels = channels;
    settings.alphaChannelIndex = alphaChannelIndex;
    return settings;
}

DisplaySettings graded(double gain, double offset, double gamma, const Color::Lut* dst = nullptr) {
    DisplaySettings settings;
    settings.gain = gain;
    settings.offset = offset;
    settings.gamma = gamma;
    // A lookup table is made only for a positive gamma other than 1. Gamma 1 needs no curve, and a
    // gamma of 0 or less is a step at 1 that the kernel must handle without a table.
    if (gamma > 0. && gamma != 1.) settings.gammaLookup = makeGammaLookup(gamma);
    settings.dstColorSpace = dst;
    return settings;
}

class DisplayKernels : public testing::Test {
protected:
    // Runs once before the first test, so that direct table lookups and conversions on other
    // threads find the tables filled.
    static void SetUpTestSuite() {
        for (const auto* lut : {LutManager::sRGBLut(), LutManager::Rec709Lut()}) lut->ensureTablesFilled();
    }
};

TEST_F(DisplayKernels, ByteWordsGradeQuantizeAndPackEachSample) {
    const auto* sRGB = LutManager::sRGBLut();
    const auto* rec709 = LutManager::Rec709Lut();
    // Some of the sums: .5 * 255 = 127.5 rounds to 128. Gain 2.5 and offset -.5 turn .2, .6 and .4
    // into 0, 1 and .5, hence 0, 255 and 128. Gamma 2.2 gives .5 ^ (1 / 2.2) = .73, hence 186.
    // Pure red has a luminance of .299, hence 76. The step gamma shows .999 as 0 and 1 as 255. NaN
    // becomes 0 on each of these ways. Picking channel 1 as alpha shows .4 as 102, while the
    // word's own alpha stays .8, or 204.
    const struct {
        const char* what;
        std::vector<double> samples;
        ImagePremultiplicationEnum premult;
        DisplaySettings settings;
        Word expected;
    } cases[] = {
        {"rounds to nearest", {.5, -.2, 1.7, .5}, kPremult, {}, argb(128, 128, 0, 255)},
        {"alpha below 0 and above 1", {0, 0, 0, -.3}, kPremult, {}, argb(0, 0, 0, 0)},
        {"alpha above 1", {0, 0, 0, 2}, kPremult, {}, argb(255, 0, 0, 0)},
        {"opaque ignores alpha", {0, 0, 0, .1}, kOpaque, {}, argb(255, 0, 0, 0)},
        {"NaN alpha", {0, 0, 0, NAN}, kPremult, {}, argb(0, 0, 0, 0)},
        {"NaN without gamma", {NAN, .5, 0, 1}, kPremult, graded(1, 0, 1, sRGB), argb(255, 0, 188, 0)},
        {"NaN through the gamma table", {NAN, NAN, NAN, 1}, kPremult, graded(1, 0, 2.2), argb(255, 0, 0, 0)},
        {"NaN with a step gamma", {NAN, 1, 2, 1}, kPremult, graded(1, 0, 0), argb(255, 0, 255, 255)},
        {"step gamma", {.999, 1, -1, 1}, kPremult, graded(1, 0, -1), argb(255, 0, 255, 0)},
        {"gamma 2.2 from the table", {.5, 1.5, -.5, 1}, kPremult, graded(1, 0, 2.2), argb(255, 186, 255, 0)},
        {"gain and offset", {.2, .6, .4, 1}, kPremult, graded(2.5, -.5, 1), argb(255, 0, 255, 128)},
        {"sRGB encodings", {.18, .5, 1, 1}, kPremult, graded(1, 0, 1, sRGB), argb(255, 118, 188, 255)},
        {"Rec.709 encoding", {.18, 0, 1, 1}, kPremult, graded(1, 0, 1, rec709), argb(255, 104, 0, 255)},
        {"luminance", {1, 0, 0, 1}, kPremult, with(eDisplayChannelsY), argb(255, 76, 76, 76)},
        {"one channel", {.2, .4, .6, 1}, kPremult, with(eDisplayChannelsB), argb(255, 153, 153, 153)},
        {"alpha channel shown", {.2, .4, .6, .8}, kOpaque, with(eDisplayChannelsA), argb(255, 204, 204, 204)},
        {"alpha index picks the channel",
         {.2, .4, .6, .8},
         kPremult,
         with(eDisplayChannelsA, 1),
         argb(204, 102, 102, 102)},
        {"unknown display shows red", {.2, .4, .6, 1}, kPremult, with(9), argb(255, 51, 51, 51)},
        {"matte without a matte", {.2, .4, .6, 1}, kPremult, with(eDisplayChannelsMatte, 3), argb(255, 51, 102, 153)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(word8(onePixel(c.samples, c.premult).source, c.settings), c.expected) << c.what;
    }

    // One channel of a two-channel plane shows as (v, v, 0); a channel that the plane lacks is black.
    EXPECT_EQ(word8(onePixel({.5, .25}).source, with(eDisplayChannelsR)), argb(255, 128, 128, 0));
    EXPECT_EQ(word8(onePixel({.5}).source, with(eDisplayChannelsG)), argb(255, 0, 0, 0));
    // Without a channel choice a single component is shown as grey.
    EXPECT_EQ(word8(onePixel({.5}).source), argb(255, 128, 128, 128));
}

TEST_F(DisplayKernels, IntegerSourcesKeepTheirCodes) {
    const auto* sRGB = LutManager::sRGBLut();
    // Every byte through linear and back, at every column, in both passes of the error diffusion.
    std::vector<double> codes;
    // Red rises while green falls, so each code occurs in two channels. Blue and alpha stay
    // constant, which makes a slowly growing error visible.
    for (int code = 0; code < 256; ++code) codes.insert(codes.end(), {double(code), double(255 - code), 7., 200.});
    const Pixels bytes(eImageBitDepthByte, 4, {0, 0, 256, 1}, codes);
    DisplaySettings sameSpace = graded(1, 0, 1, sRGB);
    // Decoding and encoding with the same space must give whole codes. A remainder of only 1/256
    // would add up: after 128 pixels the starting 128 grows to 256 and one byte comes out too
    // high. Whatever the starting column, one of the two passes over 256 columns is at least that
    // long.
    sameSpace.srcColorSpace = sRGB;
    for (const DisplaySettings& settings : {DisplaySettings{}, sameSpace}) {
        std::vector<Word> row(256);
        ASSERT_TRUE(convertTileToTexture8ForChannels({0, 0, 256, 1}, {bytes.source, eDisplayMatteNone, {}}, settings,
                                                     tileOf(row.data(), {0, 0, 256, 1})));
        for (int x = 0; x < 256; ++x) ASSERT_EQ(row[x], argb(200, x, 255 - x, 7)) << x;
    }

    // 16-bit samples become the nearest byte: (s + 128) / 257.
    const int shorts[] = {0, 128, 129, 256, 32767, 32768, 65280, 65534, 65535};
    for (const int s : shorts) {
        const Word expected = (s + 128u) / 257u;
        EXPECT_EQ(word8(onePixel({double(s), double(s), double(s), double(s)}, kPremult, eImageBitDepthShort).source),
                  argb(expected, expected, expected, expected))
            << s;
    }
    // An opaque source gets full alpha here too, although its fourth sample is only half of the
    // range.
    EXPECT_EQ(word8(onePixel({0, 0, 0, 32768}, kOpaque, eImageBitDepthShort).source), argb(255, 0, 0, 0));
}

TEST_F(DisplayKernels, MissingPixelsAndMattes) {
    Pixels missing4 = onePixel({.5, .5, .5, .5}, kOpaque), missing3 = onePixel({.5, .5, .5});
    Pixels missingKept = onePixel({.5, .5, .5, .5}, kPremult);
    // Only the pointer is cleared. Components, bounds and premultiplication remain, and they
    // decide which kind of black is expected below.
    for (Pixels* p : {&missing4, &missing3, &missingKept}) p->source.pixels = nullptr;
    EXPECT_EQ(word8(missing4.source), argb(255, 0, 0, 0));
    // Without an alpha channel a missing image becomes a fully transparent word, whereas the float
    // texel of the same source has alpha 1. The two formats differ here, so they are checked
    // separately.
    EXPECT_EQ(word8(missing3.source), 0u);
    EXPECT_EQ(word8(missingKept.source), 0u);
    EXPECT_EQ(texel32(missing3.source), (Texel{0, 0, 0, 1}));
    EXPECT_EQ(texel32(missing4.source), (Texel{0, 0, 0, 1}));
    EXPECT_EQ(texel32(missingKept.source), (Texel{0, 0, 0, 0}));

    // Half of the matte is added to red, saturating.
    const Pixels colour = onePixel({200 / 255., .5, 0, 1}, kOpaque);
    // The first matte has 1 in channel 1. The second covers only the pixel at (5, 5), so it has
    // nothing to add to the converted pixel at (0, 0).
    const Pixels full = onePixel({0, 1}), none = Pixels(eImageBitDepthFloat, 2, {5, 5, 6, 6}, {0, 1});
    const DisplaySettings matte = with(eDisplayChannelsMatte, 1);
    // Red is 200 and half of a full matte is about 128, so the sum passes 255 and saturates. Green
    // and blue do not change.
    EXPECT_EQ(word8({colour.source, eDisplayMatteSeparate, full.source}, matte), argb(255, 255, 128, 0));
    EXPECT_EQ(word8({colour.source, eDisplayMatteSeparate, none.source}, matte), argb(255, 200, 128, 0));
    // The matte is channel 3 of the colour image itself. It is read even though the image is
    // marked opaque.
    EXPECT_EQ(word8({colour.source, eDisplayMatteSameImage, {}}, with(eDisplayChannelsMatte, 3)),
              argb(255, 255, 128, 0));
    // Here the matte is green: half of .5 is .25, or about 64, which still takes red from 200 past
    // 255.
    EXPECT_EQ(word8({colour.source, eDisplayMatteSameImage, {}}, with(eDisplayChannelsMatte, 1)),
              argb(255, 255, 128, 0));
    EXPECT_EQ(word8({missing3.source, eDisplayMatteSameImage, {}}, with(eDisplayChannelsMatte, 3)), 0u);
    // An index that the matte does not have adds nothing.
    EXPECT_EQ(word8({colour.source, eDisplayMatteSeparate, full.source}, with(eDisplayChannelsMatte, 2)),
              argb(255, 200, 128, 0));

    const Pixels shortMatte = onePixel({0, 65535}, kPremult, eImageBitDepthShort);
    const Pixels byteMatte = onePixel({0, 255}, kPremult, eImageBitDepthByte);
    const Pixels shortColour = onePixel({0, 0, 0}, kPremult, eImageBitDepthShort);
    // With 16-bit samples on both sides a full matte adds 127, half of 255 rounded down.
    EXPECT_EQ(word8({shortColour.source, eDisplayMatteSeparate, shortMatte.source}, matte), argb(255, 127, 0, 0));
    // Floats do not saturate: red becomes 200 / 255 + .5, about 1.28.
    EXPECT_FLOAT_EQ(texel32({colour.source, eDisplayMatteSeparate, byteMatte.source}, matte)[0], 200 / 255.f + .5f);
    EXPECT_EQ(texel32({colour.source, eDisplayMatteSeparate, none.source}, matte)[0], 200 / 255.f);
    // The float conversion reads the alpha of a missing three-channel image as 1 and adds half of
    // it to red. The 8-bit word for the same input, checked above, stays 0.
    EXPECT_EQ(texel32({missing3.source, eDisplayMatteSameImage, {}}, with(eDisplayChannelsMatte, 3))[0], .5f);
}

TEST_F(DisplayKernels, FloatTexelsStayLinearAndUnclamped) {
    const auto* sRGB = LutManager::sRGBLut();
    DisplaySettings fromSRGB;
    fromSRGB.srcColorSpace = sRGB;
    DisplaySettings alphaFromSRGB = with(eDisplayChannelsA, 3);
    alphaFromSRGB.srcColorSpace = sRGB;
    // Gain, offset, gamma and display space are set to values that would show at once: red 2.5
    // would become 2.5 * 3 + 1 = 8.5 if the gain and offset were applied. The float conversion has
    // to leave it at 2.5.
    DisplaySettings ignored = graded(3, 1, 2.2, sRGB);

    const struct {
        const char* what;
        // The table owns the samples, so the pointer in each source stays valid while the loop
        // runs.
        Pixels pixels;
        DisplaySettings settings;
        // Only the source space changes values here: .5 decodes from sRGB to about .214. The
        // texel's own alpha is not decoded, so a shown alpha of .5 gives .214 in the colours and
        // .5 in the last place. Planes without alpha get 1.
        Texel expected;
    } cases[] = {
        {"opaque", onePixel({.2, .4, .6, .5}, kOpaque), {}, {.2f, .4f, .6f, 1}},
        {"kept alpha", onePixel({.2, .4, .6, .5}), {}, {.2f, .4f, .6f, .5f}},
        {"no clamp", onePixel({2.5, -1, .5}), {}, {2.5f, -1, .5f, 1}},
        {"no grade", onePixel({2.5, -1, .5}), ignored, {2.5f, -1, .5f, 1}},
        {"two channels", onePixel({.5, .25}), {}, {.5f, .25f, 0, 1}},
        {"red of two", onePixel({.5, .25}), with(eDisplayChannelsR), {.5f, .5f, 0, 1}},
        {"green of two", onePixel({.5, .25}), with(eDisplayChannelsG), {.25f, .25f, 0, 1}},
        {"blue of two", onePixel({.5, .25}), with(eDisplayChannelsB), {0, 0, 0, 1}},
        {"grey", onePixel({.7}), {}, {.7f, .7f, .7f, 1}},
        {"red of grey", onePixel({.7}), with(eDisplayChannelsR), {.7f, .7f, .7f, 1}},
        {"alpha of grey", onePixel({.7}), with(eDisplayChannelsA), {0, 0, 0, 1}},
        {"luminance", onePixel({1, 0, 0}), with(eDisplayChannelsY), {.299f, .299f, .299f, 1}},
        {"sRGB source", onePixel({.5, .5, .5}), fromSRGB, {.21404114f, .21404114f, .21404114f, 1}},
        {"shown alpha is decoded", onePixel({0, 0, 0, .5}), alphaFromSRGB, {.21404114f, .21404114f, .21404114f, .5f}},
        {"bytes", onePixel({255, 128, 0, 128}, kPremult, eImageBitDepthByte), {}, {1, 128 / 255.f, 0, 128 / 255.f}},
        {"sRGB bytes", onePixel({128, 255, 0}, kPremult, eImageBitDepthByte), fromSRGB, {.21586050f, 1, 0, 1}},
        {"shorts",
         onePixel({1, 256, 32768, 65535}, kPremult, eImageBitDepthShort),
         {},
         {1 / 65535.f, 256 / 65535.f, 32768 / 65535.f, 1}},
        {"sRGB shorts", onePixel({0, 32768, 65535}, kPremult, eImageBitDepthShort), fromSRGB, {0, .21405f, 1, 1}},
    };
    for (const auto& c : cases) {
        const Texel texel = texel32(c.pixels.source, c.settings);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(texel[i], c.expected[i], 2e-5) << c.what << " " << i;
    }
    // NaN passes through to the float texel, whereas a word turns it into 0. It is checked apart
    // from the table because a comparison with NaN fails even when both sides are NaN.
    EXPECT_TRUE(std::isnan(texel32(onePixel({NAN, 0, 0}).source)[0]));
}

/// A buffer of `words` words of `sentinel`.
std::vector<Word> filled(std::size_t words, Word sentinel = 0xDEADBEEF) {
    return std::vector<Word>(words, sentinel);
}

TEST_F(DisplayKernels, TilesAreAddressedAndWhatTheImageDoesNotCoverIsCleared) {
    std::vector<double> ones(512 * 256 * 4, 1.);
    const Pixels white(eImageBitDepthFloat, 4, {0, 0, 512, 256}, ones);
    const DisplayImages images{white.source, eDisplayMatteNone, {}};
    const Word opaqueWhite = 0xFFFFFFFF;

    // A buffer of exactly the tile: only the area is written.
    std::vector<Word> exact = filled(64 * 64);
    ASSERT_TRUE(convertTileToTexture8ForChannels({10, 10, 20, 20}, images, {}, tileOf(exact.data(), {0, 0, 64, 64})));
    // The tile is 64 wide, so pixel (10, 10) is word 10 * 64 + 10 = 650 and the one in the next
    // row is 714. Word 649 lies left of the area, and word 660 is column 20, which the exclusive
    // right edge leaves out.
    EXPECT_EQ(exact[650], opaqueWhite);
    EXPECT_EQ(exact[714], opaqueWhite);
    EXPECT_EQ(exact[649], 0xDEADBEEF);
    EXPECT_EQ(exact[650 + 10], 0xDEADBEEF);
    EXPECT_EQ(std::count(exact.begin(), exact.end(), opaqueWhite), 100);

    // A RoI that reaches past the tile fills the part inside it.
    exact = filled(64 * 64);
    ASSERT_TRUE(convertTileToTexture8ForChannels({60, 60, 80, 80}, images, {}, tileOf(exact.data(), {0, 0, 64, 64})));
    // Only columns and rows 60 to 63 lie inside the tile, 4 * 4 = 16 pixels.
    EXPECT_EQ(std::count(exact.begin(), exact.end(), opaqueWhite), 16);

    // A square tile buffer: the shown rectangle at its place, and what the RoI misses in it cleared.
    DisplayTile square;
    // The shown rectangle lies inside a rounded tile that starts at x = 256. The buffer is
    // addressed from the rounded tile, so x = 260 is column 4 and, with rows of 256 words, the
    // same column one row up is word 260.
    square.rect = {260, 0, 300, 40};
    square.rectRounded = {256, 0, 512, 256};
    square.tileRowElements = 256;
    std::vector<Word> words = filled(256 * 256);
    square.buffer = words.data();
    ASSERT_TRUE(convertTileToTexture8ForChannels({0, 0, 290, 256}, images, {}, square));
    EXPECT_EQ(words[4], opaqueWhite);
    EXPECT_EQ(words[260], opaqueWhite);
    EXPECT_EQ(words[3], 0xDEADBEEF);  // outside the shown rectangle
    EXPECT_EQ(words[4 + 30], 0u);     // x = 290, past the RoI
    // Row 40 is the first one past the shown rectangle, so it is neither filled nor cleared.
    EXPECT_EQ(words[40 * 256 + 4], 0xDEADBEEF);
    // The RoI ends at x = 290, so of the 40 shown columns 30 are filled and the 10 after them are
    // cleared, over 40 rows.
    EXPECT_EQ(std::count(words.begin(), words.end(), opaqueWhite), 30 * 40);
    EXPECT_EQ(std::count(words.begin(), words.end(), 0u), 10 * 40);

    // The same for floats, whose rows are four times as long.
    std::vector<float> floats(256 * 256 * 4, -7.f);
    square.buffer = floats.data();
    // The row length counts buffer elements, not pixels: 256 texels of four floats make 1024.
    square.tileRowElements = 1024;
    ASSERT_TRUE(convertTileToTexture32ForChannels({0, 0, 512, 20}, images, {}, square));
    // Texel 4 starts at float 4 * 4 = 16, and float 15 is the last one before the shown rectangle.
    // Row 20 is the first that the RoI misses, so it is cleared to 0 instead of keeping -7.
    EXPECT_EQ(floats[16], 1.f);
    EXPECT_EQ(floats[1040 + 3], 1.f);
    EXPECT_EQ(floats[20 * 1024 + 16], 0.f);
    EXPECT_EQ(floats[15], -7.f);

    // Nothing at all for a depth that cannot be shown, a missing buffer or a row too short for the tile.
    Pixels half = white;
    // The copy still points at the float samples of the original, so only the declared depth has
    // changed and the conversion must refuse it by that alone.
    half.source.depth = eImageBitDepthHalf;
    words = filled(256 * 256);
    // The tile pointed at the float buffer, so both the buffer and the row length have to be set
    // back for words.
    square.buffer = words.data();
    square.tileRowElements = 256;
    EXPECT_FALSE(convertTileToTexture8ForChannels({0, 0, 512, 256}, {half.source, eDisplayMatteNone, {}}, {}, square));
    EXPECT_FALSE(
        convertTileToTexture(eImageBitDepthFloat, {0, 0, 512, 256}, {half.source, eDisplayMatteNone, {}}, {}, square));
    // The shown rectangle would fit, as it ends at column 44. The row is one short of the rounded
    // tile's 256 columns, and that width is what counts.
    square.tileRowElements = 255;
    EXPECT_FALSE(convertTileToTexture8ForChannels({0, 0, 512, 256}, images, {}, square));
    // The refused calls above must fail before they write, so the whole buffer still holds the
    // sentinel.
    EXPECT_EQ(std::count(words.begin(), words.end(), 0xDEADBEEF), 256 * 256);
    EXPECT_FALSE(convertTileToTexture8ForChannels({0, 0, 1, 1}, images, {}, tileOf(nullptr, {0, 0, 1, 1})));

    // An area without columns writes nothing and is done.
    exact = filled(64 * 64);
    // An empty area counts as success, unlike the cases above that return false.
    EXPECT_TRUE(convertTileToTexture8ForChannels({10, 10, 10, 20}, images, {}, tileOf(exact.data(), {0, 0, 64, 64})));
    EXPECT_EQ(std::count(exact.begin(), exact.end(), 0xDEADBEEF), 64 * 64);
}

/// The column where the row's error diffusion started, found from what it wrote: from there each pass's first k
/// bytes sum to floor((128 + k q) / 256). -1 when no column fits.
int diffusionStart(const std::vector<Word>& row, unsigned q) {
    const int width = static_cast<int>(row.size());
    // Reading the lowest byte is enough, because the test image has the same value in its three
    // channels.
    const auto blue = [&](int x) { return static_cast<unsigned>(row[x] & 0xFF); };
    for (int start = 0; start < width; ++start) {
        bool fits = true;
        unsigned sum = 0;
        // The forward pass includes the starting column. Testing `fits` first stops the loop at
        // the first byte that does not match.
        for (int k = 1; fits && start + k - 1 < width; ++k) fits = (sum += blue(start + k - 1)) == (128 + k * q) / 256;
        sum = 0;
        // The backward pass begins one column to the left, with a sum and a 128 of its own. It is
        // empty when the start is column 0.
        for (int k = 1; fits && start - k >= 0; ++k) fits = (sum += blue(start - k)) == (128 + k * q) / 256;
        // Several columns may fit a repeating pattern; the lowest of them is returned.
        if (fits) return start;
    }
    return -1;
}

TEST_F(DisplayKernels, ErrorDiffusionRunsBothWaysFromARandomColumnOfEachRow) {
    const auto* sRGB = LutManager::sRGBLut();
    constexpr int kWidth = 97, kHeight = 40;
    const float value = .2137f;
    const unsigned q = sRGB->toColorSpaceUint8xxFromLinearFloatFast(value);
    // With a remainder of 0 there is no error to carry: the pixels would have equal bytes, column
    // 0 would fit in each row, and the test would show nothing about the start.
    ASSERT_NE(q % 256, 0u) << "the value must fall between two codes";
    const Pixels flat(eImageBitDepthFloat, 3, {0, 0, kWidth, kHeight},
                      std::vector<double>(kWidth * kHeight * 3, value));
    std::vector<Word> words(kWidth * kHeight);
    ASSERT_TRUE(convertTileToTexture8ForChannels({0, 0, kWidth, kHeight}, {flat.source, eDisplayMatteNone, {}},
                                                 graded(1, 0, 1, sRGB), tileOf(words.data(), {0, 0, kWidth, kHeight})));
    std::set<int> starts;
    for (int y = 0; y < kHeight; ++y) {
        const std::vector<Word> row(words.begin() + y * kWidth, words.begin() + (y + 1) * kWidth);
        const int start = diffusionStart(row, q);
        ASSERT_GE(start, 0) << "row " << y;
        starts.insert(start);
    }
    // A fixed start would leave a single entry in the set. More than 10 different columns in 40
    // rows show that the start varies, without depending on particular random numbers.
    EXPECT_GT(starts.size(), 10u);
}

/// The 8-bit words of a float image converted on a thread of its own: each new thread starts the rows' error
/// diffusion at the same columns, so that two conversions of one image can be compared word for word.
std::vector<Word> wordsOnFreshThread(const Pixels& pixels, const DisplaySettings& settings) {
    const RectI& bounds = pixels.source.bounds;
    std::vector<Word> words(std::size_t(bounds.area()), 0xDEADBEEF);
    // Written by the thread and read only after join, which orders the two accesses, so a plain
    // bool is enough.
    bool converted = false;
    std::thread([&] {
        converted = convertTileToTexture8ForChannels(bounds, {pixels.source, eDisplayMatteNone, {}}, settings,
                                                     tileOf(words.data(), bounds));
    }).join();
    EXPECT_TRUE(converted);
    return words;
}

TEST_F(DisplayKernels, UngradedFloatsThroughTheDisplaySpaceGiveTheGeneralConversionsBytes) {
    // Shown as they stand, linear floats take a shorter way than graded ones; an offset far below any float's
    // precision takes the general way to the same values.
    constexpr int kWidth = 61, kHeight = 9;
    // Values on which a shortcut could differ from the full computation: NaN, both infinities,
    // negative zero, values outside 0 to 1, and 1e-40, which a float can hold only as a subnormal
    // number.
    const double specials[] = {std::nan(""), INFINITY, -INFINITY, -0., 0., -0.25, 1., 1.75, 1e-40, 0.5};
    for (const auto* lut : {LutManager::sRGBLut(), LutManager::Rec709Lut()}) {
        for (const int components : {3, 4}) {
            for (const auto premult : {kPremult, kOpaque}) {
                std::vector<double> samples;
                for (int i = 0; i < kWidth * kHeight * components; ++i) {
                    // One sample in seven is a special value. Seven shares no factor with 3 or 4
                    // components, so the specials move through the channels instead of always
                    // hitting the same one. The other samples spread from 0 to 1.008, slightly
                    // past the upper limit.
                    samples.push_back(i % 7 == 0 ? specials[i / 7 % std::size(specials)] : (i * 37 % 1009) / 1000.);
                }
                const Pixels image(eImageBitDepthFloat, components, {0, 0, kWidth, kHeight}, samples, premult);
                const std::vector<Word> plain = wordsOnFreshThread(image, graded(1, 0, 1, lut));
                const std::vector<Word> general = wordsOnFreshThread(image, graded(1, 1e-320, 1, lut));
                EXPECT_EQ(plain, general) << components << " components, premult " << premult;
                // Two conversions that skip the same pixel would still compare equal, so leftover
                // sentinels are looked for separately.
                EXPECT_EQ(std::count(plain.begin(), plain.end(), 0xDEADBEEF), 0);
            }
        }
    }
}

struct Range {
    double min, max;
};

// Measures the full bounds of the image, on one thread unless the caller says otherwise.
Range scan(const Pixels& pixels, const DisplaySettings& settings, bool singleThreaded = true) {
    const MinMaxVal range = scanAutoContrastRect(pixels.source, settings, pixels.source.bounds, singleThreaded);
    return {range.min, range.max};
}

TEST_F(DisplayKernels, AutoContrastMeasuresWhatIsShown) {
    const RectI row(0, 0, 3, 1);
    // The third pixel is (inf, NaN, .35, -inf). Only its blue is finite, so red is measured from
    // .2 and .3, alpha from .1 and .9, and channel 2 from .5, .45 and .35. The colours give .2 to
    // .6 because alpha does not count among them.
    const Pixels colours(eImageBitDepthFloat, 4, row, {.2, .4, .5, .1, .3, .6, .45, .9, INFINITY, NAN, .35, -INFINITY});
    const Pixels grey(eImageBitDepthFloat, 1, row, {.3, .5, .4});
    const Pixels bytes(eImageBitDepthByte, 3, row, {51, 102, 153, 77, 0, 255, 128, 128, 128});
    // Three pixels of two channels. They show as (r, g, 0), and red alone runs from 0 to 32768 /
    // 65535, slightly above one half.
    const Pixels shorts(eImageBitDepthShort, 2, row, {0, 65535, 32768, 32768, 13107, 13107});
    const Pixels three(eImageBitDepthFloat, 3, row, {.5, .5, .5, .5, .5, .5, .5, .5, .5});
    DisplaySettings fromSRGB;
    // The range is measured after decoding, so a constant .5 in sRGB is expected as about .214.
    fromSRGB.srcColorSpace = LutManager::sRGBLut();
    const struct {
        const char* what;
        const Pixels& pixels;
        DisplaySettings settings;
        Range expected;
    } cases[] = {
        {"colours, not finite skipped", colours, {}, {.2, .6}},
        {"matte as colours", colours, with(eDisplayChannelsMatte, 3), {.2, .6}},
        {"red", colours, with(eDisplayChannelsR), {.2, .3}},
        {"alpha", colours, with(eDisplayChannelsA), {.1, .9}},
        {"alpha by index", colours, with(eDisplayChannelsA, 2), {.35, .5}},
        {"grey image", grey, {}, {.3, .5}},
        {"grey luminance", grey, with(eDisplayChannelsY), {.3, .5}},
        {"bytes", bytes, {}, {0, 1}},
        {"green bytes", bytes, with(eDisplayChannelsG), {0, .50196081399917603}},
        {"shorts shown as (r, g, 0)", shorts, {}, {0, 1}},
        {"one channel of two", shorts, with(eDisplayChannelsR), {0, .5000076293945312}},
        {"decoded first", three, fromSRGB, {.21404114365577698, .21404114365577698}},
        {"alpha that the plane lacks", three, with(eDisplayChannelsA), {0, 0}},
    };
    for (const auto& c : cases) {
        // The same range is required with and without threads.
        for (const bool singleThreaded : {true, false}) {
            const Range range = scan(c.pixels, c.settings, singleThreaded);
            EXPECT_NEAR(range.min, c.expected.min, 1e-6) << c.what;
            EXPECT_NEAR(range.max, c.expected.max, 1e-6) << c.what;
        }
    }

    // Missing pixels read as zeros; an empty region measures nothing.
    Pixels missing = three;
    missing.source.pixels = nullptr;
    EXPECT_EQ(scan(missing, {}).max, 0.);
    const MinMaxVal empty = scanAutoContrastRect(three.source, {}, {1, 0, 1, 1}, false);
    // A minimum above the maximum marks a range that nothing was added to. The grade test below
    // expects gain 0 and offset 0 for it.
    EXPECT_TRUE(empty.min > empty.max);
}

TEST_F(DisplayKernels, AutoContrastSplitsLargeRegionsWithoutChangingTheRange) {
    const RectI frame(0, 0, 640, 360);
    std::vector<double> samples(frame.area(), .5);
    // The extremes sit in the first and the last row, so the result is right only if the ranges of
    // separately measured parts are merged. Both values are exact in binary, which permits an
    // exact comparison below.
    samples[37] = .125;                // near the bottom left
    samples[frame.area() - 3] = .875;  // near the top right
    const Pixels image(eImageBitDepthFloat, 1, frame, samples);
    const Range threaded = scan(image, {}, false);
    EXPECT_EQ(threaded.min, .125);
    EXPECT_EQ(threaded.max, .875);
}

TEST_F(DisplayKernels, AutoContrastGradeMapsTheRangeOntoZeroToOne) {
    const struct {
        MinMaxVal range;
        // The gain is 1 / (max - min) and the offset is -min * gain: for .2 to .6 that is 2.5 and
        // -.5, for -1 to 1 it is .5 and .5. A constant has no width to divide by, so .7 keeps gain
        // 1 and gets offset 1 - .7 = .3.
        double gain, offset;
    } cases[] = {
        {{.2, .6}, 2.5, -.5}, {{.7, .7}, 1, .3},  // a constant shows as 1
        {{0, 0}, 0, 0},                           // nothing above 0 shows as 0, whichever thread measured it
        {{-2, -1}, 0, 0},     {{}, 0, 0},         // the empty range
        {{-1, 1}, .5, .5},
    };
    for (const auto& c : cases) {
        const AutoContrastGrade grade = autoContrastGrade(c.range);
        EXPECT_NEAR(grade.gain, c.gain, 1e-12) << c.range.min << " " << c.range.max;
        EXPECT_NEAR(grade.offset, c.offset, 1e-12) << c.range.min << " " << c.range.max;
    }
}

TEST_F(DisplayKernels, GammaTableInterpolatesBetweenEntries) {
    const auto table = makeGammaLookup(2.2);
    EXPECT_EQ((*table)[0], 0.f);
    EXPECT_EQ((*table)[1023], 1.f);
    // Entry i holds (i / 1023) ^ (1 / gamma), so 1024 entries span 0 to 1 with both ends included.
    EXPECT_EQ((*table)[512], static_cast<float>(std::pow(512 / 1023., 1 / 2.2)));
    EXPECT_EQ(interpolateGammaLut(*table, -.5f), 0.f);
    // NaN gives the first entry, as negative input does, and so never becomes an index into the
    // table.
    EXPECT_EQ(interpolateGammaLut(*table, NAN), 0.f);
    EXPECT_EQ(interpolateGammaLut(*table, 1.5f), 1.f);
    EXPECT_EQ(interpolateGammaLut(*table, 1.f), (*table)[1023]);
    // The position is .5 * 1023 = 511.5, halfway between two entries, so their mean is expected.
    EXPECT_FLOAT_EQ(interpolateGammaLut(*table, .5f), ((*table)[511] + (*table)[512]) / 2);

    const auto step = makeGammaLookup(0.);
    // For gamma 0 only the last entry is 1, which puts the step at exactly 1.
    EXPECT_EQ(std::count(step->begin(), step->end(), 0.f), 1023);
    EXPECT_EQ(step->back(), 1.f);
}

}  // namespace
}  // namespace Ombrix
