#include <gtest/gtest.h>

#include "tests/plugins/kelvo/bundle/Host.h"

namespace Kelvo::Test {
namespace {

/// The frames that the plug-in asks of its source at `time`, as (first, last) pairs.
std::vector<double> framesNeeded(FakePlugin& plugin, double time) {
    FakePropertySet in, out;
    in.set(kOfxPropTime, std::vector<double>{time});
    const std::string property = std::string(kOfxImageClipPropFrameRangePrefix) + kOfxImageEffectSimpleSourceClipName;
    out.set(property, std::vector<double>{-99, -99});
    EXPECT_EQ(plugin.call(kOfxImageEffectActionGetFramesNeeded, plugin.instance().handle(), &in, &out), kOfxStatOK);
    return out.getDoubles(property);
}

/// A source whose clip holds frames 1 to 10, and whose region of definition `rod` is.
std::shared_ptr<FakeSource> connectClip(FakePlugin& plugin) {
    auto source = connect(plugin, kOfxImageEffectSimpleSourceClipName, noise({0, 0, 4, 4}, 4, 11));
    source->rod = {-1, -2, 6, 7};
    plugin.instance()
        .clip(kOfxImageEffectSimpleSourceClipName)
        ->props.set(kOfxImageEffectPropFrameRange, std::vector<double>{1, 10});
    return source;
}

TEST(RetimePlugin, MapsOutputFramesFromTheFirstFrameAtItsSpeed) {
    auto retime = instantiate("kelvo.openfx.Retime", kOfxImageEffectContextFilter);
    auto source = connectClip(*retime);
    const struct {
        double speed;
        int interpolation;  // 0 nearest, 1 blend
        double at;
        std::vector<double> needed;
    } cases[] = {
        {2, 1, 3, {5, 5}},     // 1 + 2 * (3 - 1)
        {0.5, 1, 4, {2, 3}},   // 1 + 0.5 * 3 = 2.5: both frames around
        {0.5, 0, 4, {3, 3}},   // a half frame goes to the later
        {0.25, 0, 4, {2, 2}},  // 1.75
        {1, 1, 9, {9, 9}},     // the source as it is
        {-1, 1, 3, {-1, -1}},  // backwards from the first frame
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.speed) + " at " + std::to_string(c.at));
        setParam(*retime, "speed", {c.speed});
        setParam(*retime, "interpolation", {double(c.interpolation)});
        EXPECT_EQ(framesNeeded(*retime, c.at), c.needed);
        const Identity identity = isIdentity(*retime, c.at);
        if (c.needed[0] == c.needed[1]) {
            EXPECT_EQ(identity.status, kOfxStatOK);
            EXPECT_EQ(identity.clip, kOfxImageEffectSimpleSourceClipName);
            EXPECT_EQ(identity.time, c.needed[0]);
        } else {
            EXPECT_NE(identity.status, kOfxStatOK);
            source->fetchTimes.clear();
            // The test source shows the same pixels at every time, so that their blend is these pixels.
            const Pixels out = render(*retime, {0, 0, 4, 4}, c.at);
            EXPECT_EQ(source->fetchTimes, c.needed);
            const Pixels frame = noise({0, 0, 4, 4}, 4, 11);
            for (std::size_t i = 0; i < frame.values.size(); ++i) ASSERT_NEAR(out.values[i], frame.values[i], 1e-6);
        }
        const OfxRectD rod = regionOfDefinition(*retime, 1, c.at);
        EXPECT_EQ(rod.x1, -1);
        EXPECT_EQ(rod.y2, 7);
    }

    // A source without a first frame, as a generator, keeps frame 0 in place and gives the output no range.
    retime->instance()
        .clip(kOfxImageEffectSimpleSourceClipName)
        ->props.set(kOfxImageEffectPropFrameRange, std::vector<double>{kOfxFlagInfiniteMin, kOfxFlagInfiniteMax});
    setParam(*retime, "speed", {2});
    EXPECT_EQ(framesNeeded(*retime, 3), (std::vector<double>{6, 6}));
    OfxRangeD unknown{};
    EXPECT_NE(retime->timeDomain(unknown), kOfxStatOK);
    retime->instance()
        .clip(kOfxImageEffectSimpleSourceClipName)
        ->props.set(kOfxImageEffectPropFrameRange, std::vector<double>{1, 10});

    // The output lasts as long as the source takes at the speed.
    const std::pair<double, OfxRangeD> domains[] = {{2, {1, 5.5}}, {0.5, {1, 19}}};
    for (const auto& [speed, expected] : domains) {
        setParam(*retime, "speed", {speed});
        OfxRangeD range{};
        EXPECT_EQ(retime->timeDomain(range), kOfxStatOK);
        EXPECT_EQ(range.min, expected.min) << speed;
        EXPECT_EQ(range.max, expected.max) << speed;
    }
}

TEST(FrameRangePlugin, PassesItsRangeAndShowsNothingOutside) {
    auto range = instantiate("kelvo.openfx.FrameRange", kOfxImageEffectContextFilter);
    connectClip(*range);
    for (const std::vector<double>& values : {std::vector<double>{3, 5}, std::vector<double>{5, 3}}) {
        setParam(*range, "frameRange", values);
        OfxRangeD domain{};
        EXPECT_EQ(range->timeDomain(domain), kOfxStatOK);
        EXPECT_EQ(domain.min, 3);
        EXPECT_EQ(domain.max, 5);
        for (const double inside : {3., 4., 5.}) {
            const Identity identity = isIdentity(*range, inside);
            EXPECT_EQ(identity.status, kOfxStatOK) << inside;
            EXPECT_EQ(identity.time, inside);
            EXPECT_EQ(framesNeeded(*range, inside), (std::vector<double>{inside, inside}));
            EXPECT_EQ(regionOfDefinition(*range, 1, inside).x2, 6);
        }
        for (const double outside : {2., 5.5, 6.}) {
            EXPECT_NE(isIdentity(*range, outside).status, kOfxStatOK) << outside;
            EXPECT_TRUE(framesNeeded(*range, outside).empty()) << outside;
            const OfxRectD rod = regionOfDefinition(*range, 1, outside);
            EXPECT_TRUE(rod.x2 <= rod.x1 && rod.y2 <= rod.y1) << outside;
            EXPECT_EQ(render(*range, {0, 0, 4, 4}, outside).values, std::vector<float>(64, 0.f)) << outside;
        }
    }
}

}  // namespace
}  // namespace Kelvo::Test
