/*
 * Drives the gain plug-in of the SupportFixture test bundle through the fake host and checks the
 * pixels, statuses and messages that come back. GainFixture builds an instance with a connected
 * source of known values, and the render tests read the result from the host's output floats. Two
 * of them steer the plug-in through its failAt and stall parameters. The last test creates no
 * instance and repeats load, describe and unload on one plug-in.
 */
#include <gtest/gtest.h>

#include <thread>

#include "tests/plugins/bundles/FakeHost.h"

namespace Ombrix::Test {
namespace {

struct GainFixture : testing::Test {
    void SetUp() override {
        plugin = bundle.plugin("test.support.Gain");
        ASSERT_TRUE(plugin);
        ASSERT_EQ(plugin->createInstance(kOfxImageEffectContextFilter), kOfxStatOK);
        auto source = std::make_shared<FakeSource>();
        source->bounds = {-3, -2, 37, 29};
        source->rod = {-3, -2, 37, 29};
        // The pattern repeats after 97 floats while a row holds 160, so adjoining rows differ and
        // a row read from the wrong place shows. Quarters double without rounding, which lets the
        // test compare floats exactly.
        for (int i = 0; i < 40 * 31 * 4; ++i) source->rgba.push_back(float(i % 97) * 0.25f);
        FakeClip* clip = plugin->instance().clip(kOfxImageEffectSimpleSourceClipName);
        clip->source = source;
        clip->props.set(kOfxImageClipPropConnected, std::vector<int>{1});
        input = source;
    }
    // The thread count is not part of the instance, so a test that changes it has to have it put
    // back; the abort test's timing assumes four.
    void TearDown() override { setFakeThreadCount(4); }

    // Source × 2 at (x, y), as the plug-in must compute it.
    float expected(int x, int y, int c) const {
        // The bounds start below zero, so both origins are subtracted first: (-1, -2) with c = 0
        // gives index (0 * 40 + 2) * 4 = 8, a source value of 2 and a result of 4.
        const auto& b = input->bounds;
        return input->rgba[((y - b.y1) * (b.x2 - b.x1) + (x - b.x1)) * 4 + c] * 2;
    }

    // Declared before plugin so that it is destroyed after it.
    FakeBundle bundle{bundleBinary(OMBRIX_TEST_BUNDLE_DIR, "SupportFixture")};
    std::unique_ptr<FakePlugin> plugin;
    std::shared_ptr<FakeSource> input;
};

TEST_F(GainFixture, RendersEveryRowOfTheWindowOnceWithOrWithoutHostThreads) {
    for (unsigned threads : {1u, 4u, 13u}) {
        setFakeThreadCount(threads);
        const OfxRectI window{-1, -2, 30, 27};
        ASSERT_EQ(plugin->render(1, window), kOfxStatOK)
            << threads << (plugin->instance().messages.empty() ? "" : plugin->instance().messages[0].text);
        const auto& out = plugin->instance().output->floats;
        int wrong = 0;
        for (int y = window.y1; y < window.y2; ++y)
            for (int x = window.x1; x < window.x2; ++x)
                for (int c = 0; c < 4; ++c)
                    wrong +=
                        out[((y - window.y1) * (window.x2 - window.x1) + (x - window.x1)) * 4 + c] != expected(x, y, c);
        EXPECT_EQ(wrong, 0) << threads << " threads";
        EXPECT_EQ(plugin->instance().liveImageCount, 0) << "every fetched image is released";
    }
}

TEST_F(GainFixture, AFailureOnOneThreadFailsTheRenderWithItsMessage) {
    plugin->instance().param("failAt")->values = {17};
    EXPECT_EQ(plugin->render(1, {0, 0, 30, 27}), kOfxStatFailed);
    ASSERT_EQ(plugin->instance().messages.size(), 1u);
    EXPECT_EQ(plugin->instance().messages[0].type, kOfxMessageError);
    EXPECT_EQ(plugin->instance().messages[0].text, "Gain: row 17 failed");
    EXPECT_TRUE(plugin->instance().messages[0].persistent) << "the reason stays on the effect";
    EXPECT_EQ(plugin->instance().liveImageCount, 0);
}

TEST_F(GainFixture, AnAbortStopsTheRenderEarlyAndIsNoSuccess) {
    plugin->instance().param("stall")->values = {1};
    std::thread aborter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        plugin->instance().abortRequested = true;
    });
    // 400 rows at 2 ms each take 200 ms on four threads, far longer than the abort needs to arrive.
    const OfxRectI window{0, 0, 30, 400};
    const OfxStatus status = plugin->render(1, window);
    // Joined before the checks, since destroying a thread that is still joinable ends the process.
    aborter.join();
    EXPECT_EQ(status, kOfxStatFailed);
    EXPECT_TRUE(plugin->instance().messages.empty()) << "an abort posts no error";
    const auto& out = plugin->instance().output->floats;
    // This relies on the output holding -1 before the render; the source has no negative values,
    // so doubling them cannot give it.
    EXPECT_EQ(out.back(), -1.0f) << "the last row was never written";
    EXPECT_EQ(plugin->instance().liveImageCount, 0);
}

TEST(PluginWrapper, StandsLoadDescribeUnloadTwiceAndNamesItsPlugins) {
    FakeBundle bundle(bundleBinary(OMBRIX_TEST_BUNDLE_DIR, "SupportFixture"));
    EXPECT_EQ(bundle.identifiers(), std::vector<std::string>{"test.support.Gain"});
    auto plugin = bundle.plugin("test.support.Gain");
    OfxPlugin* raw = bundle.plugin(0);
    EXPECT_STREQ(raw->pluginApi, kOfxImageEffectPluginApi);
    EXPECT_EQ(raw->apiVersion, 1);
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(plugin->load(), kOfxStatOK);
        ASSERT_EQ(plugin->describe(), kOfxStatOK);
        ASSERT_EQ(plugin->describeInContext(kOfxImageEffectContextFilter), kOfxStatOK);
        // Whole lists are compared, so entries left over from the first round would fail the
        // second.
        EXPECT_EQ(plugin->contextDescriptor().clipOrder,
                  (std::vector<std::string>{kOfxImageEffectSimpleSourceClipName, kOfxImageEffectOutputClipName}));
        EXPECT_EQ(plugin->contextDescriptor().params.at("Controls")->props.getStrings(kOfxParamPropPageChild),
                  (std::vector<std::string>{"gain", "failAt", "stall"}));
        ASSERT_EQ(plugin->unload(), kOfxStatOK);
    }
}

}  // namespace
}  // namespace Ombrix::Test
