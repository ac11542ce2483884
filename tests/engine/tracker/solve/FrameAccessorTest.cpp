/*
 * Checks the images a TrackerFrameAccessor hands out for tracking: which pixels they cover, how
 * channels are weighted, and how often frames are rendered. The fixture connects a ramp to input 0
 * of a plain effect node; since the ramp's red and green follow from the position, an image
 * element can be traced to the pixel it came from. Tests get a key with GetImage, read the image
 * through the returned pointer, and give the key back with ReleaseImage. A false key means that
 * there is no image.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "engine/node/Node.h"
#include "engine/node/NodeMetadata.h"
#include "engine/tracker/run/TrackerFrameAccessor.h"
#include "tests/support/EngineTest.h"
#include "tests/support/TestEffects.h"

namespace Ombrix {
namespace {

using Test::GainEffect;
using Test::RampEffect;

/// A ramp (red x + 0.5, green y + 0.5, blue 1, over 64 x 48) on input 0 of a node that stands for the tracker.
class FrameAccessorTest : public Test::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        rampNode = createNode<RampEffect>();
        tracker = createNode<GainEffect>();
        ASSERT_TRUE(tracker->connectInput(rampNode, 0));
    }

    RampEffect& ramp() const { return *effectOf<RampEffect>(rampNode); }

    static autotrack::Region region(float x1, float y1, float x2, float y2) {
        autotrack::Region r;
        r.min = {x1, y1};
        r.max = {x2, y2};
        return r;
    }

    // What a single channel image should hold at pixel (x, y): the Rec. 709 weighted sum of the
    // ramp's channels, taken at the pixel centre. Blue is 1 throughout, so its weight stands
    // alone.
    static float luminance(int x, int y) { return 0.2126f * (x + 0.5f) + 0.7152f * (y + 0.5f) + 0.0722f; }

    NodePtr rampNode, tracker;
};

TEST_F(FrameAccessorTest, HandsOutTheRequestedCornerWithZeroBeyondTheFrame) {
    TrackerFrameAccessor accessor(tracker, {true, true, true});
    tracking::Array3D<float>* image = nullptr;
    // Whole pixels, truncated toward zero: (10, 20) to (50, 60), which reaches above the top row 47.
    const auto inside = region(10.7f, 20.2f, 50.9f, 60.5f);
    auto key = accessor.GetImage(0, 1, autotrack::FrameAccessor::eInputModeSingleChannel, 0, &inside, nullptr, &image);
    ASSERT_TRUE(key);
    ASSERT_EQ(image->Height(), 40);
    ASSERT_EQ(image->Width(), 40);
    EXPECT_FLOAT_EQ((*image)(0, 0), luminance(10, 20));
    // Elements are indexed by row, then column: row 27 is y = 20 + 27 = 47, the frame's top row,
    // and column 39 is x = 10 + 39 = 49. Row 28 is y = 48, beyond the frame, so it reads 0.
    EXPECT_FLOAT_EQ((*image)(27, 39), luminance(49, 47));
    EXPECT_EQ((*image)(28, 0), 0.f);
    accessor.ReleaseImage(key);

    // Past the left and bottom edges: element (0, 0) is still the corner that was asked for.
    const auto corner = region(-5.f, -3.f, 10.f, 10.f);
    key = accessor.GetImage(0, 1, autotrack::FrameAccessor::eInputModeSingleChannel, 0, &corner, nullptr, &image);
    ASSERT_TRUE(key);
    EXPECT_EQ(image->Width(), 15);
    EXPECT_EQ(image->Height(), 13);
    EXPECT_EQ((*image)(0, 0), 0.f);
    // Row 2, column 4 is the pixel (-5 + 4, -3 + 2) = (-1, -1), still outside; one further each
    // way is (0, 0).
    EXPECT_EQ((*image)(2, 4), 0.f);
    EXPECT_FLOAT_EQ((*image)(3, 5), luminance(0, 0));
    EXPECT_EQ(accessor.getImagesInUseCount(), 1);
    accessor.ReleaseImage(key);
    accessor.ReleaseImage(key);  // a second release of the same key changes nothing
    EXPECT_EQ(accessor.getImagesInUseCount(), 0);

    // Nothing overlaps, or nothing is connected: no image, and the destination is left alone.
    tracking::Array3D<float>* untouched = nullptr;
    const auto outside = region(100.f, 100.f, 120.f, 120.f);
    EXPECT_FALSE(accessor.GetImage(0, 1, {}, 0, &outside, nullptr, &untouched));
    EXPECT_EQ(untouched, nullptr);
    TrackerFrameAccessor unconnected(createNode<GainEffect>(), {true, true, true});
    EXPECT_FALSE(unconnected.GetImage(0, 1, {}, 0, &inside, nullptr, &untouched));
    EXPECT_EQ(untouched, nullptr);
    // The library's region conversion truncates toward zero, negative values too.
    EXPECT_EQ(TrackerFrameAccessor::convertLibraryRegionToRectI(region(-3.7f, 2.9f, 4.2f, -0.5f)), RectI(-3, 2, 4, 0));
}

TEST_F(FrameAccessorTest, WeighsTheTrackedChannels) {
    const auto r = region(4.f, 6.f, 5.f, 7.f);  // the pixel (4, 6): red 4.5, green 6.5, blue 1
    struct Case {
        std::array<bool, 3> channels;
        float expected;
    };
    // Expected values are weighted sums divided by the sum of the weights in use. For red and
    // green that is 0.2126 + 0.7152 = 0.9278, and 1 / 0.9278 = 1.07782, giving 5.6055 * 1.07782 =
    // 6.0417. With one channel the weight cancels out and its own value remains.
    const Case cases[] = {
        {{true, true, true}, luminance(4, 6)},
        {{true, true, false}, (0.2126f * 4.5f + 0.7152f * 6.5f) * 1.0778185f},
        {{true, false, true}, (0.2126f * 4.5f + 0.0722f) * 3.511236f},
        {{false, true, true}, (0.7152f * 6.5f + 0.0722f) * 1.2700025f},
        {{false, true, false}, 6.5f},
        {{false, false, true}, 1.f},
    };
    for (const Case& c : cases) {
        TrackerFrameAccessor accessor(tracker, c.channels);
        tracking::Array3D<float>* image = nullptr;
        const auto key = accessor.GetImage(0, 1, {}, 0, &r, nullptr, &image);
        ASSERT_TRUE(key);
        EXPECT_NEAR((*image)(0, 0), c.expected, 1e-5) << c.channels[0] << c.channels[1] << c.channels[2];
        accessor.ReleaseImage(key);
    }
    TrackerFrameAccessor none(tracker, {false, false, false});
    tracking::Array3D<float>* image = nullptr;
    const auto key = none.GetImage(0, 1, {}, 0, &r, nullptr, &image);
    ASSERT_TRUE(key);
    // NaN compares unequal even to itself, hence isnan. The key is valid all the same and is
    // released.
    EXPECT_TRUE(std::isnan((*image)(0, 0)));
    none.ReleaseImage(key);
}

TEST_F(FrameAccessorTest, RendersEachFrameOnceForEveryReader) {
    TrackerFrameAccessor accessor(tracker, {true, true, true});
    std::vector<std::thread> readers;
    std::atomic<int> served{0};
    for (int t = 0; t < 8; ++t) {
        readers.emplace_back([&, t] {
            for (int frame = 1; frame <= 3; ++frame) {
                // Each thread asks for a square shifted by its number, so the regions overlap but
                // differ, and sharing has to work by frame and not by region.
                const auto r = region(float(t), float(t), float(t + 20), float(t + 20));
                tracking::Array3D<float>* image = nullptr;
                if (const auto key = accessor.GetImage(0, frame, {}, 0, &r, nullptr, &image)) {
                    ++served;
                    accessor.ReleaseImage(key);
                }
            }
        });
    }
    for (std::thread& reader : readers) reader.join();
    EXPECT_EQ(served.load(), 24);
    EXPECT_EQ(accessor.getRenderedFramesCount(), 3);
    const int rendersSoFar = ramp().renderCount();
    // No reader asked for this square of 29 by 29, yet frame 2 must come from what is already
    // rendered.
    const auto r = region(1.f, 1.f, 30.f, 30.f);
    tracking::Array3D<float>* image = nullptr;
    accessor.ReleaseImage(accessor.GetImage(0, 2, {}, 0, &r, nullptr, &image));
    EXPECT_EQ(accessor.getRenderedFramesCount(), 3);
    EXPECT_EQ(ramp().renderCount(), rendersSoFar);
}

TEST_F(FrameAccessorTest, ReportsTheInputPixelAspectRatio) {
    ramp().preferMetadata = [](NodeMetadata& metadata) { metadata.setPixelAspectRatio(-1, 2.); };
    ramp().refreshMetadata_public(true);
    TrackerFrameAccessor accessor(tracker, {true, true, true});
    EXPECT_DOUBLE_EQ(accessor.getInputPixelAspectRatio(), 2.);
    // The frame is 64 canonical units wide: 32 pixels.
    tracking::Array3D<float>* image = nullptr;
    // A null region asks for the whole frame: 64 / 2 = 32 columns, while the 48 rows are not
    // affected by the ratio.
    const auto key = accessor.GetImage(0, 1, {}, 0, nullptr, nullptr, &image);
    ASSERT_TRUE(key);
    EXPECT_EQ(image->Width(), 32);
    EXPECT_EQ(image->Height(), 48);
    accessor.ReleaseImage(key);
}

}  // namespace
}  // namespace Ombrix
