/*
 * Renders small graphs of test effects and checks the pixels together with the number of render
 * actions they took, which shows whether a cached image answered. Most tests render once to fill
 * the cache, change the request, a parameter or a flag, and render again. The ramp has a known
 * value at each pixel, so the factor given to rampTimes() tells which gains the pixels went
 * through. Counts add up over a test, so the expected numbers depend on the order of its renders.
 */
#include <random>

#include "engine/effect/EffectImplementation.h"
#include "engine/render/RenderStats.h"
#include "tests/engine/render/Effects.h"

namespace Ombrix::Test {
namespace {

using Caching = RenderTest;

TEST_F(Caching, ASecondRenderCallsNoActionUntilAParameterChanges) {
    auto& ramp = add<RampEffect>();
    auto& gain = addGain(ramp, 2.);
    EXPECT_TRUE(hasPixels(renderFrame(gain).image(), kWholeRamp, rampTimes(2)));
    // Another time still hits the cache, because nothing in this graph is animated.
    EXPECT_TRUE(hasPixels(renderFrame(gain, Frame(kWholeRamp, 0, 7.)).image(), kWholeRamp, rampTimes(2)));
    EXPECT_EQ(gain.renderCount(), 1);
    EXPECT_EQ(gain.sequencesBegun, 1);

    gain.amount()->setValue(3.);
    EXPECT_TRUE(hasPixels(renderFrame(gain).image(), kWholeRamp, rampTimes(3)));
    EXPECT_EQ(ramp.renderCount(), 1);
}

TEST_F(Caching, OnlyMissingPixelsAreRenderedAndEarlierImagesStayValid) {
    auto& gain = addGain(add<RampEffect>(), 2.);
    const RectI left(0, 0, 20, 48);
    const ImagePtr first = renderFrame(gain, left).image();
    const unsigned char* buffer = first->pixelAt(0, 0);

    EXPECT_TRUE(hasPixels(renderFrame(gain).image(), kWholeRamp, rampTimes(2)));
    // The first request takes 20 x 48 = 960 pixels and leaves 44 x 48 = 2112, together the 3072 of
    // the whole ramp. Rendering the left part again would give 4032.
    EXPECT_EQ(pixelsRendered(gain), kWholeRamp.area());
    // The caller still holds the first image, so filling in the rest must not move its buffer.
    EXPECT_EQ(first->pixelAt(0, 0), buffer);
    EXPECT_TRUE(hasPixels(first, left, rampTimes(2)));
}

// Other renders may be reading what the image has, and the rectangle that is rendered covers more than it lacks.
TEST_F(Caching, ARenderWritesOnlyThePixelsThatItsCachedImageLacks) {
    auto& gain = addGain(add<RampEffect>(), 2.);
    gain.cachesOutput = true;
    renderFrame(gain, RectI(0, 0, 10, 10));
    const ImagePtr cached = renderFrame(gain, RectI(20, 20, 30, 30)).image();
    ASSERT_TRUE(cached && cached->getBitDepth() == eImageBitDepthFloat);
    // One pixel in each square rendered so far. A render would write another value than -1 there,
    // so the mark survives just where the pixel is left alone.
    const std::pair<int, int> held[] = {{5, 5}, {25, 25}};
    for (const auto& [x, y] : held) reinterpret_cast<float*>(cached->pixelAt(x, y))[0] = -1.f;

    const ImagePtr whole = renderFrame(gain, RectI(0, 0, 30, 30)).image();
    ASSERT_EQ(whole, cached);
    for (const auto& [x, y] : held) EXPECT_EQ(sampleAt(whole, x, y, 0), -1.f) << x << ", " << y;
    EXPECT_TRUE(hasPixels(whole, RectI(10, 0, 30, 20), rampTimes(2)));
}

TEST_F(Caching, PixelsDoNotDependOnWhatWasAskedBefore) {
    std::mt19937 random(5);
    const auto coin = [&] { return random() % 2 == 0; };
    for (int graph = 0; graph < 12; ++graph) {
        auto& ramp = add<RampEffect>();
        auto& gain = addGain(ramp, 3.);
        // The average of factors 1 and 3 is 2, whatever the settings below.
        auto& average = add<AverageEffect>({&ramp, &gain});
        for (TestEffect* effect : std::vector<TestEffect*>{&ramp, &gain, &average}) {
            effect->cachesOutput = coin();
            effect->tiles = coin() || coin();
            effect->getNode()->refreshDynamicProperties();
        }
        if (coin()) ramp.setSupportsRenderScaleMaybe(eSupportsNo);

        for (int i = 0; i < 25; ++i) {
            const unsigned level = random() % 3;
            const RectI whole(0, 0, 64 >> level, 48 >> level);
            // x runs from -2 to whole.x2 - 3 and the width from 3 to 22, so a request may stick
            // out of the image but always overlaps it. At level 2 the image is 16 wide and x is at
            // most 13.
            const int x = static_cast<int>(random() % whole.x2) - 2;
            const int y = static_cast<int>(random() % whole.y2) - 2;
            Frame frame(RectI(x, y, x + 3 + random() % 20, y + 3 + random() % 20), level);
            frame.withRequestPass = coin();
            ASSERT_TRUE(
                hasPixels(renderFrame(average, frame).image(), frame.args.roi.intersected(whole), rampTimes(2, level)))
                << "graph " << graph << ", " << frame.args.roi << " at level " << level;
        }
    }
}

TEST_F(Caching, ACoarserLevelIsTakenFromAFinerOneOnlyWhereThatIsWhole) {
    auto& ramp = add<RampEffect>();
    ramp.cachesOutput = true;
    renderFrame(ramp, Frame({3, 3, 21, 21}, 1));

    // Pixel n of level 2 is made of pixels 2n and 2n + 1 of level 1. Pixels 2 to 9 need 4 to 19,
    // and 3 to 20 are cached, so nothing is rendered.
    EXPECT_TRUE(hasPixels(renderFrame(ramp, Frame({2, 2, 10, 10}, 2)).image(), {2, 2, 10, 10}, rampTimes(1, 2)));
    EXPECT_EQ(ramp.renderCount(), 1);
    // Pixel 1 needs the finer pixels 2 and 3, of which just 3 is cached, so the edges cannot come
    // from level 1.
    EXPECT_TRUE(hasPixels(renderFrame(ramp, Frame({0, 0, 16, 12}, 2)).image(), {0, 0, 16, 12}, rampTimes(1, 2)));
}

TEST_F(Caching, AFullScaleImageOfReducedInputsNeverAnswersForFullResolution) {
    auto& gain = addGain(add<RampEffect>(), 2.);
    gain.setSupportsRenderScaleMaybe(eSupportsNo);

    const RectI corner(8, 6, 16, 12);
    Frame reduced(corner, 2);
    reduced.args.requestedPlanes = {ImagePlaneDesc::getAlphaComponents()};
    const ImagePtr alpha = renderFrame(gain, reduced).image();
    EXPECT_TRUE(hasPixels(alpha, corner, [](int, int, int) { return 1.f; }));
    EXPECT_EQ(alpha->getMipMapLevel(), 2u);
    // Level 2 divides by 4, so (8, 6, 16, 12) becomes (32, 24, 64, 48) at full scale, where the
    // gain has to render. The image handed back is still at level 2.
    EXPECT_EQ(gain.renderedRects(), std::vector<RectI>{RectI(32, 24, 64, 48)});

    EXPECT_TRUE(hasPixels(renderFrame(gain).image(), kWholeRamp, rampTimes(2)));
}

TEST_F(Caching, AnEightBitRequestDoesNotCoarsenLaterOnes) {
    auto& gain = addGain(add<RampEffect>(), 0.001);
    Frame bytes;
    bytes.args.bitDepth = eImageBitDepthByte;
    EXPECT_EQ(renderFrame(gain, bytes).image()->getBitDepth(), eImageBitDepthByte);
    // The ramp is 5.5 here, so the gain gives 0.0055, while the nearest step of eight bits is
    // 1/255, about 0.0039. The finer value with a count of 1 shows that the one render was kept as
    // float.
    EXPECT_FLOAT_EQ(sampleAt(renderFrame(gain).image(), 5, 0, 0), 0.0055f);
    EXPECT_EQ(gain.renderCount(), 1);
}

class DraftRamp : public RampEffect {
public:
    explicit DraftRamp(const NodePtr& node) : RampEffect(node, "DraftRamp") {}
    bool supportsRenderQuality() const override { return true; }
    Shader makeShader(const RenderActionArgs& args, const ImagePlaneDesc&) override {
        // The factor 0 or 1 lets the pixels tell in which mode they were rendered.
        return rampTimes(args.draftMode ? 0 : 1);
    }
};

TEST_F(Caching, ADraftUsesFullQualityButNeverAddsToIt) {
    auto& ramp = add<DraftRamp>();
    ramp.cachesOutput = true;
    ramp.getNode()->forceRefreshAllInputRelatedData();
    const RectI left(0, 0, 20, 48);
    renderFrame(ramp, left);

    Frame draft(left);
    draft.isDraft = true;
    EXPECT_TRUE(hasPixels(renderFrame(ramp, draft).image(), left, rampTimes(1)));
    draft.args.roi = kWholeRamp;
    // The zeros are expected in the left 20 columns too, so a draft that has to render does not
    // mix its pixels with those of full quality.
    EXPECT_TRUE(hasPixels(renderFrame(ramp, draft).image(), kWholeRamp, rampTimes(0)));
    EXPECT_TRUE(hasPixels(renderFrame(ramp).image(), kWholeRamp, rampTimes(1)));
}

TEST_F(Caching, AnimationAndLifetimeUpstreamSeparateTheFrames) {
    auto& animated = addGain(add<RampEffect>(), 1.);
    animated.amount()->setValueAtTime(1., 2.);
    animated.amount()->setValueAtTime(2., 5.);
    // Has no animation of its own, so a cache that looked at this node's parameters alone would
    // give the factor of time 1 again at time 2.
    auto& belowAnimated = addGain(animated, 1.);

    auto& mortal = addGain(add<RampEffect>(), 2.);
    auto& belowMortal = addGain(mortal, 1.);
    // Both ends of the lifetime are 1, so the gain of 2 applies at time 1; at time 2 the node
    // passes its input on, with factor 1.
    knobOf<KnobInt>(mortal, "nodeLifeTime").setValue(1, ViewSpec::all(), 0);
    knobOf<KnobInt>(mortal, "nodeLifeTime").setValue(1, ViewSpec::all(), 1);
    knobOf<KnobBool>(mortal, "enableNodeLifeTime").setValue(true);

    for (const auto& [effect, time, gain] : {std::tuple(&belowAnimated, 1., 2), std::tuple(&belowAnimated, 2., 5),
                                             std::tuple(&belowMortal, 1., 2), std::tuple(&belowMortal, 2., 1)}) {
        EXPECT_TRUE(hasPixels(renderFrame(*effect, Frame(kWholeRamp, 0, time)).image(), kWholeRamp, rampTimes(gain)));
    }
}

TEST_F(Caching, ACallWithoutFrameArgumentsLeavesNoneBehind) {
    auto& gain = addGain(add<RampEffect>(), 2.);
    // The second round runs on the same thread with a new amount, so arguments left from the first
    // could show in its pixels as well as in the pointer.
    for (const float amount : {2.f, 4.f}) {
        gain.amount()->setValue(amount);
        PlaneImagesMap planes;
        ASSERT_EQ(gain.renderRoI(Frame().args, &planes), eRenderRoIResultOk);
        EXPECT_TRUE(hasPixels(planes.begin()->second, kWholeRamp, rampTimes(amount)));
        EXPECT_FALSE(gain.getParallelRenderArgsTLS());
    }
}

TEST_F(Caching, EachNodeOfStackedDiamondsRendersOnce) {
    auto& ramp = add<RampEffect>();
    TestEffect* bottom = &ramp;
    // Each level reads the one above through two inputs, so there are 2^40, about 10^12, paths to
    // the ramp. Work done once for each path would not end in any useful time.
    for (int i = 0; i < 40; ++i) {
        TestEffect* side = i % 2 == 0 ? bottom : &add<GainEffect>({bottom});
        bottom = &add<AverageEffect>({bottom, side});
    }
    ramp.amount()->setValueAtTime(1., 1.);
    ramp.amount()->setValueAtTime(9., 1.);

    Frame frame({0, 0, 8, 8});
    EXPECT_TRUE(hasPixels(renderFrame(*bottom, frame).image(), frame.args.roi, rampTimes(1)));
    EXPECT_EQ(ramp.renderCount(), 1);

    // Without the cache and the request pass, the render itself has to share results: one more
    // render of the ramp, from 1 to 2.
    frame.args.byPassCache = true;
    frame.withRequestPass = false;
    EXPECT_TRUE(hasPixels(renderFrame(*bottom, frame).image(), frame.args.roi, rampTimes(1)));
    EXPECT_EQ(ramp.renderCount(), 2);
}

class DiskCached : public GainEffect {
public:
    explicit DiskCached(const NodePtr& node) : GainEffect(node, "DiskCached") { cachesOutput = true; }
    bool isDiskCacheEffect() const override { return true; }
};

TEST_F(Caching, ADiskCacheEffectIsSkippedInTheBackgroundAndOtherwiseKeepsItsImageInAFile) {
    auto& effect = add<DiskCached>({&add<RampEffect>()});
    effect.amount()->setValue(2.);
    EXPECT_TRUE(hasPixels(renderFrame(effect).image(), kWholeRamp, rampTimes(1)));

    // What the effect would answer with a GUI.
    effect.implementation().actionsCache->setIdentityResult(effect.getHash(), 1., ViewIdx(0), {}, {});
    // The stored answer is for the present hash, time 1 and view 0, so the amount has to be set
    // before it. These requests need the left part, the rest and nothing, which adds up to one
    // whole ramp.
    renderFrame(effect, RectI(0, 0, 20, 48));
    renderFrame(effect);
    const ImagePtr image = renderFrame(effect).image();
    EXPECT_TRUE(hasPixels(image, kWholeRamp, rampTimes(2)));
    EXPECT_NE(image->getFilePath(), "");
    EXPECT_EQ(pixelsRendered(effect), kWholeRamp.area());
}

class Writer : public GainEffect {
public:
    explicit Writer(const NodePtr& node) : GainEffect(node, "Writer") {}
    bool isWriter() const override { return true; }
};

TEST_F(Caching, AWriterInASequenceRendersEveryTime) {
    auto& writer = add<Writer>({&add<RampEffect>()});
    writer.cachesOutput = true;
    renderFrame(writer);
    Frame frame;
    frame.isSequential = true;
    // The cache has held the full image since the first render, so a writer served from it would
    // stay at a count of 1.
    renderFrame(writer, frame);
    renderFrame(writer, frame);
    EXPECT_EQ(writer.renderCount(), 3);
}

TEST_F(Caching, StatisticsListRectanglesHitsAndIdentities) {
    auto& ramp = add<RampEffect>();
    ramp.cachesOutput = true;
    auto& disabled = addGain(ramp, 2.);
    disabled.getNode()->setNodeDisabled(true);
    Frame frame;
    // One object collects both renders: the first misses the ramp's cache and renders one
    // rectangle, the second hits, hence (1, 1, 0).
    frame.stats = std::make_shared<RenderStats>(true);
    renderFrame(disabled, frame);
    renderFrame(disabled, frame);

    double seconds = 0.;
    const RenderStatsMap stats = frame.stats->getStats(&seconds);
    int misses = 0, hits = 0, downscaled = 0;
    stats.at(ramp.getNode()).getCacheAccessInfos(&misses, &hits, &downscaled);
    EXPECT_EQ(std::tuple(misses, hits, downscaled), std::tuple(1, 1, 0));
    EXPECT_EQ(stats.at(ramp.getNode()).getRenderedRectangles(), std::list<RectI>{kWholeRamp});
    EXPECT_EQ(stats.at(ramp.getNode()).getPlanesRendered(), std::set<std::string>{"RGBA"});
    EXPECT_EQ(stats.at(disabled.getNode()).getInputImageIdentity(), ramp.getNode());
}

}  // namespace
}  // namespace Ombrix::Test
