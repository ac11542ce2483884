/*
 * Checks the two steps that combine a rendered image with the original it was made from: blending
 * by mix and mask, and copying back the channels a render did not process. Both change the
 * destination in place, so each test builds a fresh one or keeps a twin for comparison. The
 * destination, the original and the region overlap only in part, which lets one call show the
 * blended, the faded and the untouched pixels.
 */
#include <gtest/gtest.h>

#include "tests/engine/image/TestImages.h"

namespace Ombrix::Test {
namespace {

TEST(MaskMix, BlendsEachLayoutAndFadesWhereTheOriginalEnds) {
    // The result is rendered * mix + original * (1 - mix), as in 8 * .25 + 4 * .75 = 5. Where the
    // original ends its term is 0, so 8 fades to 2. A channel the original lacks keeps its
    // rendered value, and a one-channel destination uses the alpha of a four-channel original.
    // Integers truncate and clamp: 127.5 gives 127, and 10 * 2 - 500 gives 0.
    const struct {
        ImageBitDepthEnum depth;
        Samples rendered, original;
        float mix;
        Samples inside, outside;
    } cases[] = {
        {kFloat, {8, 8, 8, 8}, {4, 0, 8, 12}, .25, {5, 2, 8, 11}, {2, 2, 2, 2}},
        {kFloat, {8, 8, 8, 8}, {4, 0, 8}, .25, {5, 2, 8, 8}, {2, 2, 2, 2}},
        {kFloat, {8, 8}, {4, 0, 8}, 2, {12, 16}, {16, 16}},
        {kFloat, {8}, {1, 2, 3, 4}, .5, {6}, {4}},
        {kByte, {255, 255, 255}, {0}, .5, {127, 255, 255}, {127, 127, 127}},
        {kShort, {60000, 10}, {0, 500}, 2, {65535, 0}, {65535, 20}},
    };
    for (const auto& c : cases) {
        const ImagePtr dst = imageOf({-2, -1, 1, 0}, c.rendered.size(), c.depth, c.rendered);
        // Ends before x = -1, so of the three destination pixels only x = -2 has an original. The
        // region passed below ends before x = 0, which therefore keeps its rendered value.
        const ImagePtr original = imageOf({-7, -7, -1, 7}, c.original.size(), c.depth, c.original);
        dst->applyMaskMix({-9, -9, 0, 9}, nullptr, original.get(), false, true, c.mix);
        EXPECT_EQ(samplesAt(dst, -2, -1), c.inside);
        EXPECT_EQ(samplesAt(dst, -1, -1), c.outside);
        EXPECT_EQ(samplesAt(dst, 0, -1), c.rendered);
    }
}

TEST(MaskMix, TheMaskWeighsTheMixAtAnyDepth) {
    const RectI bounds(0, 0, 3, 2);
    const ImagePtr original = imageOf(bounds, 1, kShort, {65535});
    // The first of the two channels is the weight: 1 at x = 1 and 0 at x = 2. Pixels the mask does
    // not reach weigh 0, or 1 once inverted.
    const ImagePtr mask = imageOf({1, 0, 5, 1}, 2, kByte, {255, 7, 0, 7});
    // Weight 1 with mix .5 gives 5 * .5 + 1 * .5 = 3, and weight 0 gives the original's 1. Masking
    // with a null mask weighs 0 everywhere, while a null original leaves the 5 alone.
    const struct {
        const Image *mask, *original;
        bool masked, inverted;
        Samples result;
    } cases[] = {
        {mask.get(), original.get(), true, false, {1, 3, 1, 1, 1, 1}},
        {mask.get(), original.get(), true, true, {3, 1, 3, 3, 3, 3}},
        {mask.get(), original.get(), false, false, Samples(6, 3)},
        {nullptr, original.get(), true, false, Samples(6, 1)},
        {mask.get(), nullptr, true, false, Samples(6, 5)},
    };
    for (const auto& c : cases) {
        const ImagePtr dst = imageOf(bounds, 1, kFloat, {5});
        dst->applyMaskMix(bounds, c.mask, c.original, c.masked, c.inverted, .5);
        EXPECT_EQ(samplesOf(dst), c.result);
    }
}

/// What an original pixel gives for R, G, B and A.
Samples rgbaOf(const Samples& p, float full) {
    // Indexed by channel count; the copy below then overwrites the leading entries. Alpha is full
    // for two or three channels, but 0 when there is no original.
    const Samples byCount[] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, full}, {0, 0, 0, full}, {0, 0, 0, 0}};
    Samples rgba = byCount[p.size()];
    std::copy(p.begin(), p.end(), rgba.begin());
    // A single channel serves as alpha and also stays in R.
    if (p.size() == 1) rgba[3] = p[0];
    return rgba;
}

void expectChannelCopy(ImageBitDepthEnum depth, int channels, int originalChannels, std::bitset<4> processed) {
    const RectI bounds(-3, -1, 60, 3), roi(-2, -9, 99, 2);
    const float full = depth == kByte ? 255 : depth == kShort ? 65535 : 1;
    // The same seed makes both images equal, so rendered still holds the values from before the
    // copy.
    const ImagePtr rendered = noiseImage(bounds, channels, depth, 1), dst = noiseImage(bounds, channels, depth, 1);
    const ImagePtr original = originalChannels ? noiseImage({-1, 0, 55, 9}, originalChannels, depth, 2) : nullptr;
    dst->copyUnProcessedChannels(roi, kPremult, eImagePremultiplicationOpaque, processed, original, false);
    forEachPixel(bounds, [&](int x, int y) {
        Samples expected = samplesAt(rendered, x, y);
        const Samples rgba = rgbaOf(original ? samplesAt(original, x, y) : Samples(), full);
        for (int c = 0; c < channels && roi.contains(x, y); ++c) {
            // The only channel of a one-channel image is governed by the alpha bit, bit 3.
            const int role = channels == 1 ? 3 : c;
            if (!processed[role]) expected[c] = rgba[role];
        }
        ASSERT_EQ(samplesAt(dst, x, y), expected) << originalChannels << " channels, processed " << processed;
    });
}

TEST(ChannelCopy, FillsTheUnprocessedChannelsOfEveryLayout) {
    for (const ImageBitDepthEnum depth : kDepths) {
        for (int channels = 1; channels <= 4; ++channels) {
            for (int originalChannels = 0; originalChannels <= 4; ++originalChannels) {
                for (const int processed : {0b0000, 0b0111, 0b1001, 0b0110}) {
                    // A fatal assertion only returns from the helper, so the wrapper is what ends
                    // the sweep. Bit 0 stands for R, so 0b0111 has just alpha copied.
                    ASSERT_NO_FATAL_FAILURE(expectChannelCopy(depth, channels, originalChannels, processed));
                }
            }
        }
    }
}

TEST(ChannelCopy, ConvertsAnotherDepthAndIgnoresAnotherLevel) {
    const RectI bounds(0, 0, 1, 1);
    const ImagePtr dst = imageOf(bounds, 3, kFloat, {9});
    EXPECT_FALSE(dst->canCallCopyUnProcessedChannels(0b0111));
    // The original sits on level 1 and the destination on level 0, so nothing is copied although
    // no channel is marked as processed.
    dst->copyUnProcessedChannels(bounds, kPremult, kPremult, 0, imageOf(bounds, 3, kFloat, {1}, 1), true);
    EXPECT_EQ(samplesOf(dst), Samples(3, 9));
    // Only G is processed and keeps its 9; byte 255 arrives as 1.
    dst->copyUnProcessedChannels(bounds, kPremult, kPremult, 0b0010, imageOf(bounds, 3, kByte, {255, 255, 0}), true);
    EXPECT_EQ(samplesOf(dst), (Samples{1, 9, 0}));
}

}  // namespace
}  // namespace Ombrix::Test
