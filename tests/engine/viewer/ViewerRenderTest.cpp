// What a viewer hands its widget: the visible tiles of its inputs, as display pixels, through the viewer cache.

#include <cmath>
#include <functional>
#include <thread>

#include "engine/app/AppManager.h"
#include "engine/app/CreateNodeArgs.h"
#include "engine/group/NodeGroup.h"
#include "engine/knobs/types/KnobBool.h"
#include "engine/knobs/types/KnobChoice.h"
#include "engine/node/NodeMetadata.h"
#include "engine/project/Project.h"
#include "engine/render/RenderStats.h"
#include "engine/viewer/ViewerTiles.h"
#include "tests/engine/viewer/ViewerFixture.h"

namespace Ombrix::Test {
namespace {

using ::testing::ElementsAre;

/// The bytes that an 8-bit texture shows for a linear value: clamped, then through the colour space.
float expectedByte(double linear, ViewerColorSpaceEnum space) {
    // Clamping comes before the curve, so anything above 1 gives 255. The result is not rounded:
    // 0.2 gives 51 in linear, about 123.6 in sRGB and about 110.6 in Rec. 709, and the caller's
    // tolerance covers the rounding.
    double v = std::clamp(linear, 0., 1.);
    if (space == eViewerColorSpaceSRGB) v = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1. / 2.4) - 0.055;
    if (space == eViewerColorSpaceRec709) v = v < 0.018 ? 4.5 * v : 1.099 * std::pow(v, 0.45) - 0.099;
    return float(v * 255.);
}

::testing::AssertionResult near(const std::optional<std::array<float, 4>>& shown, const std::array<float, 3>& rgb,
                                float tolerance) {
    // A pixel that no upload holds fails here with a message, before the optional is read. Alpha
    // is left to the caller.
    if (!shown) return ::testing::AssertionFailure() << "not shown";
    for (int c = 0; c < 3; ++c) {
        if (std::abs((*shown)[c] - rgb[c]) > tolerance) {
            return ::testing::AssertionFailure() << "channel " << c << " is " << (*shown)[c] << ", not " << rgb[c];
        }
    }
    return ::testing::AssertionSuccess();
}

TEST_F(ViewerTest, ShowsEveryVisibleTileOfTheRampInFloat) {
    const auto ramp = show<RampEffect>();
    ASSERT_TRUE(showCurrentFrame());

    ASSERT_EQ(widget->uploads.size(), 12u) << "64 x 48 in tiles of 16";
    for (const auto& upload : widget->uploads) {
        EXPECT_EQ(upload.bytes.size(), 16u * 16u * 16u);
        EXPECT_EQ(upload.tileRect.width(), 16);
    }
    EXPECT_EQ(
        std::count_if(widget->uploads.begin(), widget->uploads.end(), [](const auto& u) { return u.isFirstTile; }), 1);
    // Steps of 5 and 7 are smaller than a tile, so the samples touch all 12 tiles, at different
    // places within them.
    for (int y = 0; y < 48; y += 5) {
        for (int x = 0; x < 64; x += 7) {
            const auto pixel = widget->shown(0, x, y);
            ASSERT_TRUE(pixel) << x << ", " << y;
            for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ((*pixel)[c], RampEffect::valueAt(x, y, c)) << x << ", " << y;
        }
    }
    ASSERT_EQ(widget->endings.size(), 1u);
    EXPECT_EQ(widget->endings[0].uploads, 12u);
    EXPECT_TRUE(widget->endings[0].hasImage);
    EXPECT_EQ(widget->colourPickerUpdates, 1);
    EXPECT_EQ(ramp->renderCount() > 0, true);
}

TEST_F(ViewerTest, BakesChannelsGainGammaAndColourSpaceInto8BitTextures) {
    // Byte depth makes the viewer do the grading itself, so gain, gamma and colour space show in
    // the uploaded bytes, unlike at float depth.
    widget->answer([](auto& a) { a.depth = eImageBitDepthByte; });
    show<FlatEffect>();  // 0.2, 0.4, 0.8, alpha 1
    struct Case {
        DisplayChannelsEnum channels;
        double gain;
        double gamma;
        ViewerColorSpaceEnum space;
        std::array<double, 3> linear;  ///< What the display shows before the colour space.
    };
    // 0.0598 + 0.2348 + 0.0912 = 0.3858, so all three bytes come out near 98.
    const double luminance = 0.299 * 0.2 + 0.587 * 0.4 + 0.114 * 0.8;
    // With gain 2 blue reaches 1.6, which expectedByte clamps to 255. Gamma 2 raises to the power
    // 1 / 2, hence the square roots. The last two cases keep the plain colour as their linear
    // value, because expectedByte applies the curve.
    const Case cases[] = {
        {eDisplayChannelsRGB, 1., 1., eViewerColorSpaceLinear, {0.2, 0.4, 0.8}},
        {eDisplayChannelsR, 1., 1., eViewerColorSpaceLinear, {0.2, 0.2, 0.2}},
        {eDisplayChannelsG, 1., 1., eViewerColorSpaceLinear, {0.4, 0.4, 0.4}},
        {eDisplayChannelsB, 1., 1., eViewerColorSpaceLinear, {0.8, 0.8, 0.8}},
        {eDisplayChannelsA, 1., 1., eViewerColorSpaceLinear, {1., 1., 1.}},
        {eDisplayChannelsY, 1., 1., eViewerColorSpaceLinear, {luminance, luminance, luminance}},
        {eDisplayChannelsRGB, 2., 1., eViewerColorSpaceLinear, {0.4, 0.8, 1.6}},
        {eDisplayChannelsRGB, 1., 2., eViewerColorSpaceLinear, {std::sqrt(0.2), std::sqrt(0.4), std::sqrt(0.8)}},
        {eDisplayChannelsRGB, 1., 1., eViewerColorSpaceSRGB, {0.2, 0.4, 0.8}},
        {eDisplayChannelsRGB, 1., 1., eViewerColorSpaceRec709, {0.2, 0.4, 0.8}},
    };
    for (const Case& c : cases) {
        viewer->setDisplayChannels(c.channels, true);
        viewer->onGainChanged(c.gain);
        viewer->onGammaChanged(c.gamma);
        viewer->onColorSpaceChanged(c.space);
        // Without this, shown() could find a pixel of the previous case when nothing new arrives.
        widget->forget();
        ASSERT_TRUE(showCurrentFrame());
        const std::array<float, 3> bytes{expectedByte(c.linear[0], c.space), expectedByte(c.linear[1], c.space),
                                         expectedByte(c.linear[2], c.space)};
        // Error diffusion may move a byte by one.
        EXPECT_TRUE(near(widget->shown(0, 10, 10), bytes, 1.5f))
            << "channels " << c.channels << ", gain " << c.gain << ", gamma " << c.gamma << ", space " << c.space;
        EXPECT_EQ((*widget->shown(0, 10, 10))[3], 255.f);
    }
}

TEST_F(ViewerTest, FloatTexturesShowLinearChannelsAndLeaveGradingToTheWidget) {
    const auto flat = show<FlatEffect>();
    flat->preferMetadata = [](NodeMetadata& metadata) {
        metadata.setOutputPremult(eImagePremultiplicationPremultiplied);
    };
    // An alpha of 0.5 cannot be mistaken for an opaque default: the alpha case shows it as it is,
    // and the matte case adds half of it to red, 0.2 + 0.5 * 0.5 = 0.45.
    flat->setColour({0.2f, 0.4f, 0.8f, 0.5f});
    const double luminance = 0.299 * 0.2 + 0.587 * 0.4 + 0.114 * 0.8;
    const std::pair<DisplayChannelsEnum, std::array<float, 3>> cases[] = {
        {eDisplayChannelsRGB, {0.2f, 0.4f, 0.8f}},
        {eDisplayChannelsR, {0.2f, 0.2f, 0.2f}},
        {eDisplayChannelsB, {0.8f, 0.8f, 0.8f}},
        {eDisplayChannelsA, {0.5f, 0.5f, 0.5f}},
        {eDisplayChannelsY, {float(luminance), float(luminance), float(luminance)}},
        {eDisplayChannelsMatte, {0.2f + 0.25f, 0.4f, 0.8f}},
    };
    // The gain must not touch the pixels, which stay at 0.2, 0.4, 0.8, but has to reach the widget
    // with the ending.
    viewer->onGainChanged(3.);
    for (const auto& [channels, rgb] : cases) {
        viewer->setDisplayChannels(channels, true);
        widget->forget();
        ASSERT_TRUE(showCurrentFrame());
        EXPECT_TRUE(near(widget->shown(0, 3, 3), rgb, 1e-5f)) << "channels " << channels;
        ASSERT_FALSE(widget->endings.empty());
        EXPECT_EQ(widget->endings.back().gain, 3.) << "applied when drawing";
    }
}

TEST_F(ViewerTest, ZoomingOutRendersAHigherMipmapLevel) {
    show<RampEffect>();
    // The level is the highest whose scale is still at least the zoom: 0.3 takes level 1 (0.5), as
    // level 2 (0.25) would be too coarse, and 0.1 takes level 3 (0.125).
    const std::pair<double, unsigned> cases[] = {{1., 0}, {0.5, 1}, {0.3, 1}, {0.25, 2}, {0.1, 3}};
    for (const auto& [zoom, level] : cases) {
        // The init-capture is needed because a structured binding could not be captured by its
        // plain name before C++20.
        widget->answer([zoom = zoom](auto& a) { a.zoom = zoom; });
        widget->forget();
        ASSERT_TRUE(showCurrentFrame());
        ASSERT_FALSE(widget->endings.empty()) << zoom;
        EXPECT_EQ(widget->endings.back().mipMapLevel, level) << zoom;
        EXPECT_EQ(widget->uploads.front().tileRect.powerOfTwoScale, 1 << level) << zoom;
        // Pixel (2, 1) exists at every level used here: at level 3 the image is still 8 x 6.
        EXPECT_FLOAT_EQ((*widget->shown(0, 2, 1))[0], RampEffect::valueAt(2, 1, 0, level)) << zoom;
    }
    viewer->onMipMapLevelChanged(2);
    widget->answer([](auto& a) { a.zoom = 1.; });
    widget->forget();
    ASSERT_TRUE(showCurrentFrame());
    EXPECT_EQ(widget->endings.back().mipMapLevel, 2u) << "the viewer's own level when it is higher";
    viewer->setFullFrameProcessingEnabled(true);
    widget->forget();
    ASSERT_TRUE(showCurrentFrame());
    EXPECT_EQ(widget->endings.back().mipMapLevel, 0u) << "full frames are rendered at full size";
}

TEST_F(ViewerTest, ACachedFrameRendersNothingAndPanningOnlyTheNewTiles) {
    const auto ramp = show<RampEffect>();
    // With the effect's own image cache off, a tile missing from the viewer cache has to show up
    // as a render; otherwise a cached image could hide the miss.
    ramp->cachesOutput = false;
    widget->answer([](auto& a) { a.viewport = RectD(0., 0., 32., 48.); });
    ASSERT_TRUE(showCurrentFrame());
    ASSERT_EQ(widget->uploads.size(), 6u);
    const int renders = ramp->renderCount();

    widget->forget();
    ASSERT_TRUE(showCurrentFrame());
    EXPECT_EQ(ramp->renderCount(), renders) << "every tile came from the viewer cache";
    EXPECT_EQ(widget->uploads.size(), 6u);
    EXPECT_FLOAT_EQ((*widget->shown(0, 20, 30))[1], RampEffect::valueAt(20, 30, 1));

    // Moves from the tile columns at 0 and 16 to those at 16 and 32: three of the six tiles are
    // known, three are new.
    widget->answer([](auto& a) { a.viewport = RectD(16., 0., 48., 48.); });
    widget->forget();
    ASSERT_TRUE(showCurrentFrame());
    const std::vector<RectI> rendered = ramp->renderedRects();
    ASSERT_GT(rendered.size(), std::size_t(renders));
    for (std::size_t i = renders; i < rendered.size(); ++i) {
        EXPECT_TRUE(RectI(32, 0, 48, 48).contains(rendered[i])) << "only the new column: " << rendered[i];
    }
    EXPECT_EQ(widget->uploads.size(), 6u);
    EXPECT_FLOAT_EQ((*widget->shown(0, 40, 5))[0], RampEffect::valueAt(40, 5, 0));
}

/// As after a project opens with its frame in the viewer cache on disk: the tiles are there, the image they were
/// made from is not. The frame shows at once; the image follows for the widget's format and colour picker, rendered
/// but not converted again, and is remembered for the next time. Whether the request finds the tiles or, without the
/// input's region at hand (as after opening), the render does.
TEST_F(ViewerTest, ACachedFrameWithoutItsImageShowsAtOnceAndTheImageFollows) {
    const auto ramp = show<RampEffect>();
    ramp->cachesOutput = false;
    ASSERT_TRUE(showCurrentFrame());
    ASSERT_EQ(widget->endings.size(), 1u);
    ASSERT_TRUE(widget->endings[0].hasImage);
    const auto waitFor = [](const std::function<bool()>& condition) {
        QElapsedTimer timer;
        timer.start();
        while (!condition() && timer.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return condition();
    };

    // The second pass clears the actions cache, so the request cannot look up tiles without asking
    // the input for its region, and the render has to find them. The first pass leaves its image
    // remembered, so each pass has to lose it anew.
    for (const bool regionKnown : {true, false}) {
        SCOPED_TRACE(regionKnown ? "found by the request" : "found by the render");
        // Nothing holds the image any more, once the render that made it has let it go.
        const std::weak_ptr<Image> made = widget->shownImages[0];
        widget->clearLastRenderedImage();
        // The cache entries know the image only as long as someone else owns it. If it were still
        // alive, the cached frame would come with its image and there would be no second ending to
        // wait for.
        ASSERT_TRUE(waitFor([&] { return made.expired(); }));
        if (!regionKnown) ramp->clearActionsCache();
        const int renders = ramp->renderCount();
        // The image is held back until the cached tiles are on the screen.
        const auto release = std::make_shared<std::atomic<bool>>(false);
        // Holds the render until `release` is set. The flag is shared with the lambda, so it
        // outlives this pass even if a render ends later.
        ramp->beforeRender = [release](const RenderActionArgs&) {
            while (!*release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return eStatusOK;
        };
        // A shared_ptr runs its deleter even for a null pointer, so this sets the flag on each way
        // out. When an ASSERT returns early the render would otherwise wait for ever, and TearDown
        // with it.
        const std::shared_ptr<void> releaseAtEnd(nullptr, [release](void*) { *release = true; });

        widget->forget();
        ASSERT_TRUE(showCurrentFrame());
        ASSERT_EQ(widget->endings.size(), 1u);
        EXPECT_FALSE(widget->endings[0].hasImage) << "the cached tiles come first, without waiting";
        EXPECT_EQ(widget->endings[0].uploads, 12u);
        *release = true;
        ASSERT_TRUE(waitFor([&] { return widget->endings.size() >= 2; }));
        ASSERT_EQ(widget->endings.size(), 2u);
        EXPECT_TRUE(widget->endings[1].hasImage);
        EXPECT_EQ(widget->endings[1].depth, eImageBitDepthFloat);
        EXPECT_EQ(widget->colourPickerUpdates, 2) << "the picker reads again once the image is there";
        ASSERT_TRUE(widget->shownImages[0]);
        EXPECT_TRUE(widget->shownImages[0]->getBounds().contains(RectI(0, 0, 64, 48)));
        EXPECT_GT(ramp->renderCount(), renders);
        for (int x : {3, 40}) EXPECT_FLOAT_EQ((*widget->shown(0, x, 30))[0], RampEffect::valueAt(x, 30, 0)) << x;
    }

    // No image was released since the last pass, so this request finds tiles and image together
    // and needs neither a render nor a second ending.
    const int withImage = ramp->renderCount();
    widget->forget();
    ASSERT_TRUE(showCurrentFrame());
    EXPECT_EQ(ramp->renderCount(), withImage) << "the cache entries remember the image now";
    ASSERT_EQ(widget->endings.size(), 1u);
    EXPECT_TRUE(widget->endings[0].hasImage);
}

TEST_F(ViewerTest, TilesOutsideTheImageAreNeitherLookedUpNorRendered) {
    const auto ramp = show<RampEffect>();
    ramp->cachesOutput = false;
    widget->answer([](auto& a) {
        a.viewport = RectD(-40., -40., 100., 100.);
        a.gridPastTheImage = true;
    });
    ASSERT_TRUE(showCurrentFrame());
    // The grid runs from -48 to 112: 10 x 10 tiles, of which those that meet 64 x 48 have pixels.
    ASSERT_EQ(widget->uploads.size(), 12u);
    // The rounded region still describes the whole grid, although just 12 of its 100 tiles are
    // sent.
    EXPECT_EQ(widget->uploads[0].roiRounded, RectI(-48, -48, 112, 112));
    for (const auto& upload : widget->uploads) EXPECT_TRUE(upload.tileRect.intersects(RectI(0, 0, 64, 48)));
    const int renders = ramp->renderCount();
    widget->forget();
    ASSERT_TRUE(showCurrentFrame());
    // The empty tiles must not count as missing from the cache; if they did, each later request
    // would render again.
    EXPECT_EQ(ramp->renderCount(), renders);
    EXPECT_EQ(widget->uploads.size(), 12u);
}

TEST_F(ViewerTest, ProfilingCountsTheTilesThatTheViewerCacheLacksAsMisses) {
    show<FlatEffect>();
    // One tile goes into the cache first. The wider viewport below then needs three tiles, of
    // which that one is a hit and the other two are misses.
    widget->answer([](auto& a) { a.viewport = RectD(0., 0., 16., 16.); });
    ASSERT_TRUE(showCurrentFrame());

    widget->answer([](auto& a) { a.viewport = RectD(0., 0., 48., 16.); });
    const auto stats = std::make_shared<RenderStats>(true);
    ViewerArgs args;
    ASSERT_EQ(viewer->getRenderViewerArgsAndCheckCache_public(1, false, ViewIdx(0), 0, true, nullptr, stats, &args),
              eViewerRenderResultUpdate);
    ASSERT_EQ(args.updateParams->tiles.size(), 3u);
    double seconds = 0.;
    const RenderStatsMap counted = stats->getStats(&seconds);
    const auto found = counted.find(viewerNode);
    ASSERT_NE(found, counted.end());
    int misses = 0, hits = 0, downscaled = 0;
    found->second.getCacheAccessInfos(&misses, &hits, &downscaled);
    EXPECT_EQ(std::pair(misses, hits), std::pair(2, 1)) << "the first tile was shown before";
}

TEST_F(ViewerTest, ARefreshReplacesEveryCachedTileOfTheDisplayedArea) {
    const auto flat = show<FlatEffect>();
    // Keeps the effect's images out of the cache, so the stale colour below can only come from the
    // viewer's tiles.
    flat->cachesOutput = false;
    ASSERT_TRUE(showCurrentFrame());
    EXPECT_FLOAT_EQ((*widget->shown(0, 20, 20))[0], 0.2f);

    flat->setColour({0.6f, 0.4f, 0.8f, 1.f});
    widget->forget();
    ASSERT_TRUE(showCurrentFrame());
    EXPECT_FLOAT_EQ((*widget->shown(0, 20, 20))[0], 0.2f) << "nothing in the hash changed";

    viewer->forceFullComputationOnNextFrame();
    widget->forget();
    ASSERT_TRUE(showCurrentFrame());
    EXPECT_EQ(widget->uploads.size(), 1u) << "a refresh renders the displayed area in one piece";
    EXPECT_FLOAT_EQ((*widget->shown(0, 20, 20))[0], 0.6f);

    // An ordinary request goes back to 12 tiles. Were an old tile still stored under the unchanged
    // hash, 0.2 would come back here.
    widget->forget();
    ASSERT_TRUE(showCurrentFrame());
    EXPECT_EQ(widget->uploads.size(), 12u);
    EXPECT_FLOAT_EQ((*widget->shown(0, 20, 20))[0], 0.6f) << "the stale tiles are gone";
}

TEST_F(ViewerTest, ShowsInputBOnlyWhileTheWidgetComparesIt) {
    const auto a = show<FlatEffect>(0);
    const auto b = show<FlatEffect>(1, true);
    b->setColour({0.7f, 0.1f, 0.1f, 1.f});
    ASSERT_TRUE(showCurrentFrame());
    EXPECT_TRUE(
        std::all_of(widget->uploads.begin(), widget->uploads.end(), [](const auto& u) { return u.textureIndex == 0; }));

    widget->answer([](auto& w) { w.compositing = eViewerCompositingOperatorWipeUnder; });
    widget->forget();
    ASSERT_TRUE(showCurrentFrame());
    EXPECT_FLOAT_EQ((*widget->shown(0, 5, 5))[0], 0.2f);
    ASSERT_TRUE(widget->shown(1, 5, 5));
    EXPECT_FLOAT_EQ((*widget->shown(1, 5, 5))[0], 0.7f);

    // Pauses side A alone, so the frame still completes, through B, and no upload for texture 0
    // arrives even though the new amount changes A's pixels.
    viewer->setViewerPaused(true, false);
    widget->forget();
    a->amount()->setValue(2.);
    ASSERT_TRUE(showCurrentFrame());
    EXPECT_FALSE(widget->shown(0, 5, 5)) << "A is paused";
}

TEST_F(ViewerTest, AUserRegionOfInterestRendersExactlyTheVisibleRectangle) {
    show<RampEffect>();
    widget->answer([](auto& a) {
        a.userRoI = true;
        a.viewport = RectD(3., 5., 30., 20.);
    });
    ASSERT_TRUE(showCurrentFrame());
    ASSERT_EQ(widget->uploads.size(), 1u);
    // Not widened to the tile grid, which would give 0..32 x 0..32. The cast compares the
    // rectangle alone, without the tile's scale and aspect ratio.
    EXPECT_EQ(static_cast<const RectI&>(widget->uploads[0].tileRect), RectI(3, 5, 30, 20));
    EXPECT_EQ(widget->uploads[0].bytes.size(), std::size_t(27 * 15 * 16));
    EXPECT_FLOAT_EQ((*widget->shown(0, 29, 19))[0], RampEffect::valueAt(29, 19, 0));
}

TEST_F(ViewerTest, AutoContrastStretchesTheShownRangeToTheWholeDisplay) {
    widget->answer([](auto& a) {
        a.depth = eImageBitDepthByte;
        a.viewport = RectD(0., 0., 10., 10.);
    });
    show<RampEffect>();  // Red runs from 0.5 to 9.5 in the visible part.
    // A linear colour space keeps the bytes proportional to the stretched value, which the
    // comparisons below rely on.
    viewer->onColorSpaceChanged(eViewerColorSpaceLinear);
    viewer->setDisplayChannels(eDisplayChannelsR, true);
    viewer->onAutoContrastChanged(true, false);
    ASSERT_TRUE(showCurrentFrame());
    ASSERT_FALSE(widget->endings.empty());
    // The range of 0.5 to 9.5 is 9 wide: gain 1 / 9 and offset -0.5 / 9 send 0.5 to 0 and 9.5 to
    // 1. Pixel 4 holds 4.5, which becomes 4 / 9, about 113 as a byte.
    EXPECT_NEAR(widget->endings.back().gain, 1. / 9., 1e-9);
    EXPECT_NEAR(widget->endings.back().offset, -0.5 / 9., 1e-9);
    EXPECT_NEAR((*widget->shown(0, 0, 0))[0], 0.f, 1.f);
    EXPECT_NEAR((*widget->shown(0, 9, 0))[0], 255.f, 1.f);
    EXPECT_NEAR((*widget->shown(0, 4, 0))[0], 4. / 9. * 255., 1.5);
}

TEST_F(ViewerTest, PartialUpdatesArriveAsPatchesPlacedWithTheImagesAspectAndScale) {
    const auto flat = show<FlatEffect>();
    flat->preferMetadata = [](NodeMetadata& metadata) { metadata.setPixelAspectRatio(-1, 2.); };
    // show() connected the node before the aspect ratio was set, so the metadata has to be worked
    // out again.
    flat->refreshMetadata_public(true);
    widget->answer([](auto& a) { a.zoom = 0.5; });
    viewer->setDoingPartialUpdates(true);
    // The second rectangle, 40..64 x 20..40, lands on pixels 10..16 x 10..20: both axes are halved
    // by the level, and x again by the aspect ratio.
    viewer->setPartialUpdateParams({RectD(0., 0., 16., 16.), RectD(40., 20., 64., 40.)}, true);
    for (const int threads : {0, -1}) {
        appPTR->getCurrentSettings()->setNumberOfThreads(threads);
        widget->forget();
        ASSERT_TRUE(showCurrentFrame()) << threads;
        ASSERT_EQ(widget->uploads.size(), 2u) << "one patch a rectangle, on the main thread too: " << threads;
        for (const auto& upload : widget->uploads) {
            EXPECT_TRUE(upload.isPartialRect);
            EXPECT_EQ(upload.tileRect.pixelAspectRatio, 2.);
            EXPECT_EQ(upload.tileRect.powerOfTwoScale, 2);
        }
        // Canonical 0..16 at level 1 with a ratio of 2 is 0..4 wide and 0..8 high.
        EXPECT_EQ(static_cast<const RectI&>(widget->uploads[0].tileRect), RectI(0, 0, 4, 8));
        // Each patch has an ending of its own, where a whole frame has one for all its tiles.
        ASSERT_EQ(widget->endings.size(), 2u);
        EXPECT_TRUE(widget->endings[0].isPartialRect);
    }
}

TEST_F(ViewerTest, ARenderKeepsTheGammaItWasAskedWith) {
    widget->answer([](auto& a) { a.depth = eImageBitDepthByte; });
    show<FlatEffect>();
    viewer->onColorSpaceChanged(eViewerColorSpaceLinear);
    ViewerArgsPair args{std::make_shared<ViewerArgs>(), nullptr};
    ASSERT_EQ(
        viewer->getRenderViewerArgsAndCheckCache_public(1, false, ViewIdx(0), 0, true, nullptr, nullptr, args[0].get()),
        eViewerRenderResultUpdate);
    // Changed between the request and the render: the render has to use the gamma stored in
    // `args`, or 0.2 would show as about 123 instead of 51.
    viewer->onGammaChanged(2.2);
    const UpdateViewerParamsPtr params = args[0]->updateParams;
    ASSERT_EQ(viewer->renderViewer(ViewIdx(0), true, false, nullptr, true, args, nullptr, nullptr),
              eViewerRenderResultUpdate);
    viewer->aboutToUpdateTextures();
    viewer->updateViewer(params);
    EXPECT_TRUE(near(widget->shown(0, 1, 1), {51.f, 102.f, 204.f}, 1.5f)) << "gamma 1, as when it was asked for";
    EXPECT_EQ(widget->endings.back().gamma, 1.);
}

TEST_F(ViewerTest, ANodeThatCannotRenderDisconnectsTheTexture) {
    const NodePtr gain = createNode<GainEffect>();  // Its input is mandatory and stays unconnected.
    ASSERT_TRUE(viewerNode->connectInput(gain, 0));
    viewer->setInputA(0);
    // No tile can come, so the wait ends with a disconnection, which showCurrentFrame accepts as
    // well as a redraw.
    ASSERT_TRUE(showCurrentFrame());
    EXPECT_TRUE(widget->uploads.empty());

    // Far outside the 64 x 48 image, so the widget's exact rectangle is empty although the input
    // itself can render.
    widget->answer([](auto& a) { a.viewport = RectD(500., 500., 600., 600.); });
    show<RampEffect>(0);
    // Drops the disconnections of the first half, so that the exact match below sees this frame's
    // only.
    widget->forget();
    ASSERT_TRUE(showCurrentFrame());
    EXPECT_TRUE(widget->uploads.empty());
    EXPECT_THAT(widget->disconnections, ElementsAre(std::pair(0, false)))
        << "with nothing visible the widget keeps the region of definition";
}

/// "test.HalfFlat": the flat colour, in half floats only.
class HalfFlatEffect : public FlatEffect {
public:
    explicit HalfFlatEffect(const NodePtr& node) : FlatEffect(node) {
        preferMetadata = [](NodeMetadata& metadata) { metadata.setBitDepth(-1, eImageBitDepthHalf); };
    }

    std::string getPluginID() const override { return "test.HalfFlat"; }
    // Half is the only depth offered, so the pixels have to be converted for the widget's float
    // textures.
    void addSupportedBitDepth(std::list<ImageBitDepthEnum>* depths) const override {
        depths->push_back(eImageBitDepthHalf);
    }
    // Writes halves directly, row by row within the requested region: pixelAt gives the start of
    // each row, and the pointer then steps through the components of pixel after pixel.
    StatusEnum render(const RenderActionArgs& args) override {
        for (const auto& [plane, buffer] : args.outputPlanes) {
            EXPECT_EQ(buffer->getBitDepth(), eImageBitDepthHalf);
            const Shader shader = makeShader(args, plane);
            for (int y = args.roi.y1; y < args.roi.y2; ++y) {
                auto* sample = reinterpret_cast<_Float16*>(buffer->pixelAt(args.roi.x1, y));
                for (int x = args.roi.x1; x < args.roi.x2; ++x) {
                    for (int c = 0; c < buffer->getComponentsCount(); ++c) *sample++ = _Float16(shader(x, y, c));
                }
            }
        }
        return eStatusOK;
    }
};

TEST_F(ViewerTest, AnInputThatGivesHalfFloatsOnlyIsShown) {
    show<HalfFlatEffect>();
    ASSERT_TRUE(showCurrentFrame());
    ASSERT_EQ(widget->uploads.size(), 12u);
    // Two opposite corners and a pixel near the middle. Near 0.8 halves are 1 / 2048 apart, so
    // rounding errs by at most about 0.00025, well within the tolerance of 0.001.
    for (const auto& [x, y] : {std::pair(0, 0), std::pair(63, 47), std::pair(31, 20)}) {
        EXPECT_TRUE(near(widget->shown(0, x, y), {0.2f, 0.4f, 0.8f}, 0.001f)) << x << ", " << y;
    }
}

TEST_F(ViewerTest, EquallyNamedNodesOfTwoGroupsShareNoTiles) {
    std::vector<ViewerArgs> args(2);
    for (ViewerArgs& arg : args) {
        CreateNodeArgs groupArgs(kPluginIdGroup, project());
        const auto group = std::dynamic_pointer_cast<NodeGroup>(app()->createNode(groupArgs)->getEffectInstance());
        ASSERT_TRUE(group);
        // Each group has its own naming scope, so both nodes get the same script name, which the
        // ASSERT below makes sure of; with different names the keys could differ for the wrong
        // reason.
        const NodePtr inner = createNode<FlatEffect>(group);
        arg.inputEffect = inner->getEffectInstance();
        arg.updateParams = std::make_shared<UpdateViewerParams>();
    }
    ASSERT_EQ(args[0].inputEffect->getScriptName_mt_safe(), args[1].inputEffect->getScriptName_mt_safe());
    const TextureRect tile(0, 0, 16, 16, 1, 1.);
    EXPECT_NE(makeViewerTileKey(*viewer, args[0], 7, tile, 0, viewerInputName(args[0]), false),
              makeViewerTileKey(*viewer, args[1], 7, tile, 0, viewerInputName(args[1]), false));
    // Equal arguments must give equal keys, or the inequality above would hold even for keys that
    // never match.
    EXPECT_EQ(makeViewerTileKey(*viewer, args[0], 7, tile, 0, viewerInputName(args[0]), false),
              makeViewerTileKey(*viewer, args[0], 7, tile, 0, viewerInputName(args[0]), false));
}

/// An application whose user renders in draft mode while `draft` is set.
class DraftInstance final : public AppInstance {
public:
    using AppInstance::AppInstance;
    std::atomic<bool> draft{true};
    bool isDraftRenderEnabled() const override { return draft; }
};

class ViewerDraft : public ViewerTest {
protected:
    AppInstancePtr makeInstance(int appID) override { return std::make_shared<DraftInstance>(appID); }
    DraftInstance& instance() const { return static_cast<DraftInstance&>(*app()); }
};

TEST_F(ViewerDraft, DraftRendersUseTheProxyLevelUnlessTheFrameIsCached) {
    const auto ramp = show<RampEffect>();
    const SettingsPtr& preferences = appPTR->getCurrentSettings();
    preferences->getKnobByNameAndType<KnobBool>("autoProxyScrubbing")->setValue(true);
    preferences->getKnobByNameAndType<KnobChoice>("autoProxyMipMapLevel")->setValue(1);  // a proxy of 4
    const unsigned proxy = preferences->getAutoProxyMipMapLevel();
    // Choice 1 means a scale of 1 / 4, that is level 2, since 2 to the power 2 is 4.
    ASSERT_EQ(proxy, 2u);
    const auto shownLevel = [&] {
        widget->forget();
        EXPECT_TRUE(showCurrentFrame());
        // 99 is no real level, so a frame without an ending fails the comparison instead of
        // reading an empty vector.
        return widget->endings.empty() ? 99u : widget->endings.back().mipMapLevel;
    };
    EXPECT_EQ(shownLevel(), proxy) << "nothing cached at full size";
    widget->answer([](auto& a) { a.zoom = 2.; });
    // A new amount changes the node's hash, so no tile of the first frame can be reused at the new
    // zoom.
    ramp->amount()->setValue(2.);
    EXPECT_EQ(shownLevel(), proxy - 1) << "a zoom of 2 lowers the proxy by one";

    instance().draft = false;
    widget->answer([](auto& a) { a.zoom = 1.; });
    // Fills the viewer cache with the full-size tiles that the last step looks for; the amount
    // must not change in between.
    EXPECT_EQ(shownLevel(), 0u);
    instance().draft = true;
    EXPECT_EQ(shownLevel(), 0u) << "the full-size tiles are in the viewer cache";
}

}  // namespace
}  // namespace Ombrix::Test
