/*
 * Renders the blur, time, constant and roto plug-ins through the fake host and compares the pixels
 * with results computed in the test. The blur is measured statistically from the spread of a
 * single point. For the time plug-ins the tests also look at which times were fetched from the
 * source, and for the blur at whether an abort request is noticed.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tests/plugins/kelvo/bundle/Host.h"

namespace Kelvo::Test {
namespace {

TEST(BlurPlugin, SpreadsAPointIntoAGaussianOfAQuarterOfTheSize) {
    auto blur = instantiate("kelvo.cimg.CImgBlur", kOfxImageEffectContextFilter);
    // With a single pixel of value 1 as input, the output is the blur's kernel itself.
    Pixels point({20, 20, 21, 21}, 4, 1.f);
    connect(*blur, kOfxImageEffectSimpleSourceClipName, point);
    setParam(*blur, "size", {16, 8});  // sigmas 4 and 2
    const OfxRectD rod = regionOfDefinition(*blur);
    // At least three sigmas on each side.
    EXPECT_LE(rod.x1, 20 - 12);
    EXPECT_GE(rod.x2, 21 + 12);
    EXPECT_LE(rod.y1, 20 - 6);
    EXPECT_GE(rod.y2, 21 + 6);
    // At half scale the same canonical size spans half as many pixels.
    for (double scale : {1.0, 0.5}) {
        const Pixels out = render(*blur, {0, 0, 41, 41}, 1, scale);
        ASSERT_FALSE(out.values.empty());
        // The sum is the kernel's total weight, and vx and vy gather squared distances from pixel
        // 20. Divided by the sum they are variances, whose square roots are the sigmas: 4 and 2 at
        // full scale, 2 and 1 at half.
        double sum = 0, vx = 0, vy = 0;
        for (int y = 0; y < 41; ++y)
            for (int x = 0; x < 41; ++x) {
                const double v = out.at(x, y)[3];
                sum += v, vx += v * (x - 20) * (x - 20), vy += v * (y - 20) * (y - 20);
            }
        EXPECT_NEAR(sum, 1, 1e-3);
        EXPECT_NEAR(std::sqrt(vx / sum), 4 * scale, 0.02 * 4 * scale) << scale;
        EXPECT_NEAR(std::sqrt(vy / sum), 2 * scale, 0.02 * 2 * scale) << scale;
    }
    setParam(*blur, "size", {0, 0});
    EXPECT_EQ(isIdentity(*blur, 1).status, kOfxStatOK);
}

TEST(BlurPlugin, AnAbortedRenderFails) {
    auto blur = instantiate("kelvo.cimg.CImgBlur", kOfxImageEffectContextFilter);
    connect(*blur, kOfxImageEffectSimpleSourceClipName, noise({0, 0, 64, 64}, 4, 3));
    blur->instance().abortRequested = true;
    EXPECT_NE(blur->render(1, {0, 0, 64, 64}), kOfxStatOK);
    // The plug-in must have asked the host about the abort, so a failure for some other reason
    // does not pass.
    EXPECT_GT(blur->instance().abortPolls, 0);
}

TEST(TimePlugins, ShowTheSourceAtAnotherTime) {
    auto offset = instantiate("kelvo.openfx.timeOffset", kOfxImageEffectContextFilter);
    auto hold = instantiate("kelvo.openfx.FrameHold", kOfxImageEffectContextFilter);
    const Pixels frame = noise({0, 0, 4, 4}, 4, 8);
    auto offsetInput = connect(*offset, kOfxImageEffectSimpleSourceClipName, frame);
    auto holdInput = connect(*hold, kOfxImageEffectSimpleSourceClipName, frame);
    setParam(*offset, "timeOffset", {3});
    setParam(*hold, "firstFrame", {4});
    // The offset is subtracted, so 10 shows 10 - 3 = 7 and -1 shows -4; the hold shows frame 4 at
    // any time.
    const struct {
        FakePlugin* plugin;
        std::shared_ptr<FakeSource> input;
        double at, shows;
    } cases[] = {{offset.get(), offsetInput, 10, 7},
                 {offset.get(), offsetInput, -1, -4},
                 {hold.get(), holdInput, 10, 4},
                 {hold.get(), holdInput, 1, 4}};
    for (const auto& c : cases) {
        const Identity identity = isIdentity(*c.plugin, c.at);
        EXPECT_EQ(identity.status, kOfxStatOK);
        EXPECT_EQ(identity.clip, kOfxImageEffectSimpleSourceClipName);
        EXPECT_EQ(identity.time, c.shows) << c.at;
        // Two cases share each input, so times fetched earlier must go before this render's are
        // compared.
        c.input->fetchTimes.clear();
        const Pixels out = render(*c.plugin, {0, 0, 4, 4}, c.at);
        EXPECT_EQ(out.values, frame.values);
        // Exactly one fetch is allowed, at the same time that the identity answer named.
        EXPECT_EQ(c.input->fetchTimes, std::vector<double>{c.shows});
    }
}

TEST(ConstantPlugin, FillsTheProjectWithItsColour) {
    auto constant = instantiate("kelvo.openfx.ConstantPlugin", kOfxImageEffectContextGenerator);
    setParam(*constant, "color", {0.1, 0.2, 0.3, 0.4});
    const OfxRectD rod = regionOfDefinition(*constant);  // the test host's project is 64 x 48
    EXPECT_EQ(rod.x1, 0);
    EXPECT_EQ(rod.y1, 0);
    EXPECT_EQ(rod.x2, 64);
    EXPECT_EQ(rod.y2, 48);
    const Pixels out = render(*constant, {3, 5, 9, 7});
    // The channels are 0.1 to 0.4 in order, so i % 4 + 1 tenths is the expected value. The
    // comparison allows for rounding, as 0.1f * 3 need not equal 0.3 converted to float.
    for (std::size_t i = 0; i < out.values.size(); ++i) EXPECT_FLOAT_EQ(out.values[i], 0.1f * float(i % 4 + 1));
}

TEST(RotoPlugin, PutsTheItemsMaskOverTheSource) {
    auto roto = instantiate("kelvo.openfx.RotoPlugin");
    // The bounds overlap in part, so the window has pixels with both images, with one, as at (0,
    // 0) and (7, 7), and with neither, as at (7, 0).
    const Pixels source = noise({0, 0, 6, 6}, 4, 1), mask = noise({2, 2, 8, 8}, 4, 2);
    connect(*roto, kOfxImageEffectSimpleSourceClipName, source);
    connect(*roto, "Roto", mask);
    const Pixels out = render(*roto, {0, 0, 8, 8});
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const float* s = source.bounds.contains(x, y) ? source.at(x, y) : nullptr;
            const float* m = mask.bounds.contains(x, y) ? mask.at(x, y) : nullptr;
            for (int c = 0; c < 4; ++c) {
                // Outside its bounds an image counts as transparent black. The mask's colour is
                // already premultiplied, so it is added without a factor.
                const float below = s ? s[c] : 0, over = m ? m[c] : 0, coverage = m ? m[3] : 0;
                ASSERT_NEAR(out.at(x, y)[c], over + below * (1 - coverage), 1e-6) << x << ',' << y;
            }
        }
    // Without a source, the mask alone.
    roto->instance()
        .clip(kOfxImageEffectSimpleSourceClipName)
        ->props.set(kOfxImageClipPropConnected, std::vector<int>{0});
    // The window matches the mask's bounds, so the two value arrays line up and must be equal
    // without tolerance.
    const Pixels alone = render(*roto, {2, 2, 8, 8});
    EXPECT_EQ(alone.values, mask.values);
}

}  // namespace
}  // namespace Kelvo::Test
