// The parts of a node that need no application.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <numeric>
#include <thread>

#include "engine/image/ImagePlaneDesc.h"
#include "engine/image/ops/Convert.h"
#include "engine/node/Node.h"
#include "engine/node/NodeMetadata.h"
#include "engine/node/graph/GraphWalk.h"
#include "engine/node/io/Thumbnail.h"
#include "engine/node/params/NodeLabel.h"
#include "engine/node/state/ImageLocks.h"
#include "engine/node/state/RenderNotifications.h"

namespace Ombrix::Test {
namespace {

using testing::ElementsAre;

// The 0 among the successors of 2 stands for no vertex. The walks must drop it, since edges.at(0)
// would throw. Vertex 4 lies directly under 1 and also under 3, which is what tells the orders
// below apart.
TEST(GraphWalk, OrdersAnUnevenDiamondByDependency) {
    const std::map<int, std::vector<int>> edges = {{1, {4, 2}}, {2, {3, 0}}, {3, {4}}, {4, {}}};
    const auto next = [&](int vertex) { return edges.at(vertex); };
    EXPECT_THAT(reachableFrom<int>({1}, next), ElementsAre(1, 4, 2, 3));
    // A vertex waits for whatever leads to it: 4 is the first successor of 1, yet comes last
    // because 3 leads to it too.
    EXPECT_THAT(dependencyOrder<int>({1}, next), ElementsAre(1, 2, 3, 4));
    EXPECT_THAT(dependencyOrder<int>({3, 1}, next), ElementsAre(1, 2, 3, 4));
    EXPECT_THAT(postOrder<int>({1}, next), ElementsAre(4, 3, 2, 1));
}

// The number of paths down the ladder grows as the Fibonacci numbers, so a walk that forgot its
// visits would not finish. The longest path holds all 200000 vertices, which would also strain a
// walk that recursed once per vertex.
TEST(GraphWalk, ExpandsEachVertexOfALongLadderOnce) {
    constexpr int kCount = 200000;
    int expansions = 0;
    const auto next = [&](int vertex) {
        ++expansions;
        // The longer step is listed first, so 3 is met before 2 although 2 must precede it. A step
        // past the end becomes 0, no vertex.
        return std::vector<int>{vertex + 2 <= kCount ? vertex + 2 : 0, vertex < kCount ? vertex + 1 : 0};
    };
    std::vector<int> expected(kCount);
    std::iota(expected.begin(), expected.end(), 1);
    EXPECT_EQ(dependencyOrder<int>({1}, next), expected);
    EXPECT_EQ(expansions, kCount);
}

TEST(NodeMetadata, TellsInputsFromTheOutputAndFromMissingRecords) {
    NodeMetadata metadata;
    // Two inputs, 0 and 1, with the output at -1. The writes to 2 and -2 fall outside and are
    // dropped. Reading there gives 4 components, while input 0, which exists but was not set,
    // gives 0.
    metadata.clearAndResize(2);
    metadata.setNComps(-1, 3);
    metadata.setNComps(1, 1);
    metadata.setNComps(2, 2);
    metadata.setNComps(-2, 2);
    const std::pair<int, int> components[] = {{-2, 4}, {-1, 3}, {0, 0}, {1, 1}, {2, 4}};
    for (const auto& [index, count] : components) EXPECT_EQ(metadata.getNComps(index), count) << index;
    EXPECT_EQ(metadata.getComponentsType(2), "uk.co.thefoundry.OfxImagePlaneColour");

    NodeMetadata copy = metadata;
    EXPECT_EQ(copy, metadata);
    copy.setComponentsType(1, "depth");
    EXPECT_NE(copy, metadata);
    // Shrinking to one input drops the record of input 1, so growing again makes a fresh one with
    // 0 components. The output's record outlives both calls and keeps its 3.
    copy.clearAndResize(1);
    copy.clearAndResize(2);
    EXPECT_EQ(copy.getNComps(1), 0);
    EXPECT_EQ(copy.getNComps(-1), 3);
}

TEST(NodeMetadata, TakesAnUnusablePixelAspectRatioAsSquarePixels) {
    NodeMetadata metadata;
    metadata.clearAndResize(1);
    // NaN compares false with any number, so a check for ratios of zero or less would let it
    // through.
    const double ratios[][2] = {{2., 2.},
                                {0.5, 0.5},
                                {0., 1.},
                                {-2., 1.},
                                {std::numeric_limits<double>::quiet_NaN(), 1.},
                                {std::numeric_limits<double>::infinity(), 1.},
                                {-std::numeric_limits<double>::infinity(), 1.}};
    for (const auto& [given, taken] : ratios) {
        for (const int index : {-1, 0}) {
            metadata.setPixelAspectRatio(index, given);
            EXPECT_EQ(metadata.getPixelAspectRatio(index), taken) << given << " at " << index;
        }
    }
}

TEST(ClosestComponents, LosesChannelsOnlyWhenNoLayoutHoldsThem) {
    const ImagePlaneDesc alpha = ImagePlaneDesc::getAlphaComponents(), xy = ImagePlaneDesc::getXYComponents(),
                         rgb = ImagePlaneDesc::getRGBComponents(), rgba = ImagePlaneDesc::getRGBAComponents();
    const ImagePlaneDesc custom("custom", "Custom", "", {"a", "b", "c", "d"});
    // Without an exact match, the smallest layout that holds the channels wins, wherever it is
    // listed: alpha offered RGBA, RGB and XY takes XY. When none is large enough, the largest does
    // not win: RGBA offered alpha and RGB takes alpha. A multi-planar effect keeps the custom
    // plane although its list lacks it.
    const struct {
        ImagePlaneDesc asked;
        std::list<ImagePlaneDesc> accepted;
        bool multiPlanar;
        ImagePlaneDesc expected;
    } cases[] = {
        {rgb, {alpha, rgba}, false, rgba},
        {rgb, {alpha, xy, rgb}, false, rgb},
        {alpha, {rgba, rgb, xy}, false, xy},
        {rgba, {alpha, rgb}, false, alpha},
        {custom, {rgba}, false, rgba},
        {custom, {rgba}, true, custom},
        {rgb, {}, false, ImagePlaneDesc::getNoneComponents()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Node::findClosestInList(c.asked, c.accepted, c.multiPlanar), c.expected) << &c - cases;
    }
}

TEST(NodeLabel, KeepsOneCopyOfTheEffectsTextInsideTheFontTag) {
    // Text between the Ombrix tags is replaced and moves to the front, but stays inside a leading
    // font tag. An opening tag without its end is dropped, and the text after it is kept.
    const std::pair<const char*, const char*> cases[] = {
        {"mine", "<Ombrix>(x)</Ombrix>mine"},
        {"<font size=\"6\">mine</font>", "<font size=\"6\"><Ombrix>(x)</Ombrix>mine</font>"},
        {"<font size=\"6\">mine<Ombrix>(old)</Ombrix></font>", "<font size=\"6\"><Ombrix>(x)</Ombrix>mine</font>"},
        {"<Ombrix>mine", "<Ombrix>(x)</Ombrix>mine"},
    };
    for (const auto& [label, expected] : cases) EXPECT_EQ(withCustomData(label, "(x)").toStdString(), expected);
}

TEST(RenderNotifications, PassesTheFirstOfAChannelThenOneASecond) {
    using namespace std::chrono_literals;
    const auto start = RenderNotifications::Clock::now();
    RenderNotifications notices;
    EXPECT_TRUE(notices.begin(0, start));
    EXPECT_TRUE(notices.begin(1, start + 100ms));
    // Channel 0 last passed 1050 ms ago, but channel 1 passed 950 ms ago: the one-second gap is
    // shared between channels.
    EXPECT_FALSE(notices.begin(0, start + 1050ms));
    EXPECT_TRUE(notices.begin(0, start + 1500ms));
    EXPECT_EQ(notices.openCount(0), 2);
    notices.end(0);
    notices.end(0);
    // The refused notice was not counted, so two ends close the channel. Its next notice is a
    // first one again and passes only 100 ms after the last.
    EXPECT_TRUE(notices.begin(0, start + 1600ms));
}

TEST(ImageLocks, HandsAnImageToOneThreadAtATime) {
    // Only the addresses matter.
    int first = 0, second = 0;
    // The aliasing constructor with an empty owner gives pointers that own nothing, so no Image is
    // ever destroyed at these addresses.
    const ImagePtr image(ImagePtr(), reinterpret_cast<Image*>(&first)),
        other(ImagePtr(), reinterpret_cast<Image*>(&second));
    ImageLocks locks;
    locks.lock(image);
    EXPECT_FALSE(locks.tryLock(image));
    EXPECT_TRUE(locks.tryLock(other));

    std::atomic<bool> released{false};
    // The flag is set before the image is unlocked, so the waiter would find it false if lock()
    // returned early. The lock it takes is still listed after the thread has ended.
    std::thread waiter([&] {
        locks.lock(image);
        EXPECT_TRUE(released);
    });
    locks.unlock(other);
    released = true;
    locks.unlock(image);
    waiter.join();
    EXPECT_THAT(locks.lockedImages(), ElementsAre(image));
}

TEST(Thumbnail, ChoosesItsLevelFromTheLargerReduction) {
    EXPECT_EQ(thumbnailMipMapLevel(RectD(0, 0, 10, 10), 64, 38), 0u);
    EXPECT_EQ(thumbnailMipMapLevel(RectD(0, 0, 1920, 1080), 64, 38), 4u);
    // 2048/64 is 32, or five halvings, though the height alone, about 27, would give 4. Level 5 is
    // also the highest: the last picture would otherwise get 14.
    EXPECT_EQ(thumbnailMipMapLevel(RectD(0, 0, 2048, 1024), 64, 38), 5u);
    EXPECT_EQ(thumbnailMipMapLevel(RectD(0, 0, 1e6, 1e6), 64, 38), 5u);
}

TEST(Thumbnail, PutsTheTopRowFirstAndKeepsProportions) {
    // Rows are stored from the bottom up and drawn from the top down. A square picture in a box of
    // 2 by 3 takes two rows, so the last two words keep their 7.
    const float pixels[] = {-0.5f, 0.f, 0.f, 0.5f, 0.f, 0.f, /* upper row */ 0.f, 2.f, 0.f, 0.f, 0.f, 1.f};
    ConstPixelView image{reinterpret_cast<const unsigned char*>(pixels), RectI(10, 10, 12, 12), 3, eImageBitDepthFloat};
    std::vector<unsigned int> words(6, 7);
    int width = 2;
    int height = 3;
    drawThumbnail(image, true, &width, &height, words.data());
    EXPECT_EQ(height, 2);
    // Linear 0.5 is 188 in sRGB.
    EXPECT_THAT(words, ElementsAre(0xFF00FF00, 0xFF0000FF, 0xFF000000, 0xFFBC0000, 7, 7));

    const unsigned char alpha[] = {0x40};
    width = height = 1;
    drawThumbnail({alpha, RectI(0, 0, 1, 1), 1, eImageBitDepthByte}, false, &width, &height, words.data());
    EXPECT_EQ(words[0], 0xFF404040);
}

/// One picture stored at each depth that a thumbnail takes shows the same, each byte within one step of rounding.
TEST(Thumbnail, ShowsThePictureAlikeAtEveryDepth) {
    // Linear values, clamped where a depth cannot hold them.
    const std::vector<float> picture = {-0.5f, 0.25f, 0.5f, 1.f, 2.f, 0.f};
    // sRGB of 0.25 is 0.537 and of 0.5 is 0.735: 137 and 188 of 255.
    const std::vector<unsigned int> inSrgb = {0xFF0089BC, 0xFFFFFF00};
    const std::vector<unsigned int> asStored = {0xFF004080, 0xFFFFFF00};
    const auto stored = [&](ImageBitDepthEnum depth) {
        std::vector<unsigned char> bytes(picture.size() * getSizeOfForBitDepth(depth));
        for (std::size_t i = 0; i < picture.size(); ++i) {
            const float v = picture[i];
            if (depth == eImageBitDepthByte) bytes[i] = convertSample<float, unsigned char>(v);
            // The sample's own size sets the stride, so its type must match the depth that sized
            // the buffer.
            const auto put = [&](auto sample) { std::memcpy(&bytes[i * sizeof(sample)], &sample, sizeof(sample)); };
            if (depth == eImageBitDepthShort) put(convertSample<float, unsigned short>(v));
            if (depth == eImageBitDepthHalf) put(floatToHalf(v));
            if (depth == eImageBitDepthFloat) put(v);
        }
        return bytes;
    };
    const auto near = [](unsigned int a, unsigned int b) {
        for (int shift = 0; shift < 32; shift += 8) {
            // The bytes are made signed before the subtraction; unsigned, 1 - 2 would wrap to a
            // huge number.
            if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > 1) return false;
        }
        return true;
    };
    for (const ImageBitDepthEnum depth : {eImageBitDepthByte, eImageBitDepthShort, eImageBitDepthHalf,
                                          eImageBitDepthFloat}) {
        const std::vector<unsigned char> bytes = stored(depth);
        for (const bool convertToSrgb : {true, false}) {
            std::vector<unsigned int> words(2);
            int width = 2, height = 1;
            drawThumbnail({bytes.data(), RectI(0, 0, 2, 1), 3, depth}, convertToSrgb, &width, &height, words.data());
            const std::vector<unsigned int>& expected = convertToSrgb ? inSrgb : asStored;
            for (std::size_t i = 0; i < words.size(); ++i) {
                EXPECT_PRED2(near, words[i], expected[i])
                    << "depth " << depth << (convertToSrgb ? " in sRGB" : " as stored") << ", pixel " << i << ": "
                    << std::hex << words[i];
            }
        }
    }
}

}  // namespace
}  // namespace Ombrix::Test
