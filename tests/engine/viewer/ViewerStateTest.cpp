// The viewer node as an effect, its render ages and the locks on the tiles that renders produce.

#include <QElapsedTimer>
#include <future>
#include <thread>
#include <utility>

#include "engine/app/AppManager.h"
#include "engine/base/threading/AbortableRenderInfo.h"
#include "engine/image/caches/FrameEntry.h"
#include "engine/viewer/FrameLocks.h"
#include "engine/viewer/RenderAges.h"
#include "engine/viewer/TileBuffers.h"
#include "engine/viewer/ViewerSettings.h"
#include "engine/viewer/ViewerTiles.h"
#include "tests/engine/viewer/ViewerFixture.h"

namespace Ombrix::Test {
namespace {

using namespace std::chrono_literals;

/// "test.Span": a flat image over the frames `first` to `last`.
class SpanEffect : public FlatEffect {
public:
    using FlatEffect::FlatEffect;
    // The defaults give a range of one frame, 1 to 1. Tests assign these fields directly on a node
    // that is already connected, so a range the effect has cached has to be dropped with
    // clearActionsCache() before a new value is sure to be seen.
    double first = 1.;
    double last = 1.;
    void getFrameRange(double* f, double* l) override {
        *f = first;
        *l = last;
    }
};

// Walks one texture's renders through their whole life: an age is created, registered as ongoing,
// possibly aborted, then unregistered. Creating an age alone does not make a render ongoing, and
// aborting one does not unregister it.
TEST(RenderAges, ANewerRenderSupersedesAnOlderOneOfTheSameTexture) {
    RenderAges ages;
    std::vector<AbortableRenderInfoPtr> a;
    // Ages count from 1, so a[i] has age i + 1: a[6] is age 7 and a[7] is age 8.
    for (int i = 0; i < 8; ++i) a.push_back(ages.createNewRenderAge(0, true));
    EXPECT_EQ(a.front()->getRenderAge(), 1u);
    EXPECT_EQ(ages.createNewRenderAge(1, true)->getRenderAge(), 1u) << "each texture counts its own";

    EXPECT_TRUE(ages.registerOngoingRender(0, a[6]));   // age 7
    EXPECT_FALSE(ages.registerOngoingRender(0, a[4]));  // 5 is older
    EXPECT_FALSE(ages.registerOngoingRender(0, a[6]));  // 7 runs already
    EXPECT_TRUE(ages.registerOngoingRender(0, a[7]));   // 8 is newer
    // The latest render is the newest one registered. Texture 1 has been given age 1 but that
    // render was never registered, so it is not the latest of its texture.
    EXPECT_TRUE(ages.isLatestRender(0, 8));
    EXPECT_FALSE(ages.isLatestRender(0, 7));
    EXPECT_FALSE(ages.isLatestRender(1, 1));
    // Age 5 was refused above, so there is nothing to remove and the call says so.
    EXPECT_FALSE(ages.unregisterOngoingRender(0, 5));

    // With true, the oldest ongoing render goes on and the newer ones stop: of 7 and 8, only 8 is
    // aborted. The later call with false takes 7 as well.
    ages.abortOngoingRenders(true);
    EXPECT_FALSE(a[6]->isAborted()) << "the oldest is kept";
    EXPECT_TRUE(a[7]->isAborted());
    ages.abortOngoingRenders(false);
    EXPECT_TRUE(a[6]->isAborted());
    // Both aborted renders are still registered here. Each leaves the count only through its own
    // unregistering, which is why the count is checked last.
    EXPECT_TRUE(ages.unregisterOngoingRender(0, 7));
    EXPECT_TRUE(ages.unregisterOngoingRender(0, 8));
    EXPECT_EQ(ages.ongoingRendersCount(), 0u);
}

TEST(ViewerZoom, PicksTheLevelThatTheZoomCallsFor) {
    const std::pair<double, unsigned> cases[] = {{4., 0},     {1., 0},      {0.5, 1},     {0.3, 1},
                                                 {0.25, 2},   {0.2, 2},     {0.125, 3},   {0.1, 3},
                                                 {0.0625, 4}, {1. / 64, 6}, {1. / 128, 7}};
    for (const auto& [zoom, level] : cases) EXPECT_EQ(mipMapLevelFromZoomFactor(zoom), level) << zoom;
}

TEST_F(ViewerTest, AnswersTheActionsOfAnEffect) {
    EXPECT_EQ(viewer->getPluginID(), "velkafx.built-in.Viewer");
    EXPECT_EQ(viewer->getInputLabel(0), "1");
    EXPECT_EQ(viewer->getInputLabel(9), "10");
    EXPECT_FALSE(viewer->isInputOptional(0)) << "while neither side is chosen";
    EXPECT_TRUE(viewer->isInputOptional(1));

    double first = 0.;
    double last = 0.;
    viewer->getFrameRange(&first, &last);
    EXPECT_EQ(std::pair(first, last), std::pair(1., 1.));

    // Input 1 becomes the B side here, and input 2 becomes the A side further down. The last
    // expectations rely on this: the two chosen inputs are required, and input 0 turns optional.
    const auto b = show<SpanEffect>(1, true);
    b->first = 5.;
    b->last = 15.;
    // An index of -1 leaves the A side without an input, so only B can contribute to the range.
    viewer->setInputA(-1);
    viewer->getFrameRange(&first, &last);
    EXPECT_EQ(std::pair(first, last), std::pair(1., 15.)) << "B alone still counts from 1";
    const auto a = show<SpanEffect>(2);
    a->first = 10.;
    a->last = 20.;
    // Assigning `first` and `last` tells the effect nothing, so a range cached while the nodes
    // were being connected could still be answered. Both caches are cleared before the viewer asks
    // again.
    a->clearActionsCache();
    b->clearActionsCache();
    viewer->getFrameRange(&first, &last);
    // The range is the union of both sides: the smaller start of 5 and 10, and the larger end of
    // 15 and 20. The start at 1 that B alone gave no longer applies.
    EXPECT_EQ(std::pair(first, last), std::pair(5., 20.));
    EXPECT_FALSE(viewer->isInputOptional(2));
    EXPECT_FALSE(viewer->isInputOptional(1));
    EXPECT_TRUE(viewer->isInputOptional(0));
}

// Sorts the setters by what they cost. Channel and alpha choices need a new render, gain needs one
// only when the texture is 8-bit, and a value that is already set costs nothing.
TEST_F(ViewerTest, DisplaySettersRenderOnlyWhatTheTextureBakesIn) {
    show<FlatEffect>();
    ASSERT_TRUE(showCurrentFrame());
    // Gives two flags: whether a render ended, and whether the widget was asked to redraw. The
    // count of redraws is compared with the one from before the change, while forget() makes room
    // for new endings.
    const auto rendersAfter = [&](auto&& change) {
        const int redraws = widget->redraws;
        widget->forget();
        change();
        processEvents();
        // A render may end on another thread, so events are pumped until one shows up. When none
        // is expected the loop runs out after 50 sleeps of 2 ms, so a false first flag means that
        // nothing ended in about 100 ms.
        for (int i = 0; i < 50 && widget->endings.empty(); ++i) {
            std::this_thread::sleep_for(2ms);
            processEvents();
        }
        return std::pair(!widget->endings.empty(), widget->redraws > redraws);
    };
    // A float texture is graded when drawn.
    EXPECT_EQ(rendersAfter([&] { viewer->onGainChanged(2.); }), std::pair(false, true));
    EXPECT_EQ(rendersAfter([&] { viewer->onGainChanged(2.); }), std::pair(false, false)) << "no change";
    // A gamma that is not a number is ignored: it neither renders nor redraws.
    EXPECT_EQ(rendersAfter([&] { viewer->onGammaChanged(std::nan("")); }), std::pair(false, false));
    EXPECT_EQ(rendersAfter([&] { viewer->setDisplayChannels(eDisplayChannelsR, false); }).first, true);
    EXPECT_EQ(rendersAfter([&] { viewer->setDisplayChannels(eDisplayChannelsR, false); }).first, false);
    // Passing false to setDisplayChannels leaves texture 1 alone: it still shows RGB after texture
    // 0 went to R.
    EXPECT_EQ(viewer->getChannels(1), eDisplayChannelsRGB);
    EXPECT_EQ(rendersAfter([&] { viewer->onAutoContrastChanged(true, false); }), std::pair(false, false));
    // From here on the widget asks for byte textures, so the setter that only redrew a float
    // texture above now has to render.
    widget->answer([](auto& a) { a.depth = eImageBitDepthByte; });
    EXPECT_EQ(rendersAfter([&] { viewer->onGainChanged(3.); }).first, true) << "8-bit textures hold the gain";
    EXPECT_EQ(rendersAfter([&] { viewer->setAlphaChannel(ImagePlaneDesc::getRGBAComponents(), "R", true); }).first,
              true);

    viewer->onGammaChanged(2.2);
    // The ends of the curve are exact, and input below 0 gives 0. In between, values are
    // interpolated, hence the tolerance: 0.5 at gamma 2.2 gives about 0.730.
    EXPECT_FLOAT_EQ(viewer->interpolateGammaLut(1.f), 1.f);
    EXPECT_FLOAT_EQ(viewer->interpolateGammaLut(-0.5f), 0.f);
    EXPECT_NEAR(viewer->interpolateGammaLut(0.5f), std::pow(0.5, 1 / 2.2), 1e-3);
}

TEST_F(ViewerTest, DestroyingAViewerRemovesItsWidgetOnce) {
    // The viewer gets a bare pointer to this widget, so the widget is declared outside the block
    // and outlives the node. Its count of removals is also read after the node is gone.
    auto second = std::make_unique<FakeViewerWidget>(app()->getTimeLine());
    {
        // The block drops the test's own reference to the node before events are processed, so
        // that this reference cannot delay the viewer's end.
        const NodePtr node = createNode(kPluginIdViewer);
        effectOf<ViewerInstance>(node)->setUiContext(second.get());
        node->destroyNode(true, false);
    }
    processEvents();
    EXPECT_EQ(second->removals, 1);
    EXPECT_EQ(widget->removals, 0);
}

// Two threads want the same two tiles in opposite order. The producer keeps the left one and asks
// for the right one. If the look-up kept the right one while waiting for the left, neither could
// go on.
TEST_F(ViewerTest, ALookUpHoldsNoTileWhileItWaitsForAnother) {
    // Two tiles of one row: a render that makes the left one waits for the right one, which a look-up that goes
    // from right to left finds converted first.
    const auto params = std::make_shared<FrameParams>(RectI(0, 0, 64, 48), eImageBitDepthByte, RectI(0, 0, 16, 16));
    // Creates the tile's cache entry and leaves it locked through the producer's locker. A false
    // result means that the cache had no such tile, so the caller is the one who must make it.
    // Listing the entry in `produced` ties its outcome to the life of the PreparedTiles.
    const auto entryAt = [&](const TextureRect& rect, PreparedTiles& producer) {
        FrameKey::Fields fields;
        fields.textureRect = rect;
        FrameEntryPtr entry;
        EXPECT_FALSE(appPTR->getTextureOrCreate(FrameKey(viewerNode.get(), fields), params, &producer.locker, &entry));
        producer.produced.push_back(entry);
        entry->allocateMemory();
        return entry;
    };
    const TextureRect left(0, 0, 16, 16, 1, 1.), right(16, 0, 32, 16, 1, 1.);
    FrameLocks& locks = viewer->frameLocks();
    {
        PreparedTiles earlier(&locks);
        // The tile is marked before `earlier` ends. An unconverted tile would leave the cache with
        // its producer, and the getTexture() below would then find nothing.
        entryAt(right, earlier)->markConverted();
    }
    auto producer = std::make_unique<PreparedTiles>(&locks);
    const FrameEntryPtr leftEntry = entryAt(left, *producer);
    std::list<FrameEntryPtr> rightEntries;
    ASSERT_TRUE(appPTR->getTexture(FrameKey(viewerNode.get(), [&] {
                                       FrameKey::Fields fields;
                                       fields.textureRect = right;
                                       return fields;
                                   }()),
                                   &rightEntries));
    const FrameEntryPtr rightEntry = rightEntries.front();

    // The look-up follows the order of this list, so the right tile, already converted, is met
    // before the left one, which is still locked.
    std::list<UpdateViewerParams::CachedTile> tiles(2);
    tiles.front().rect = right;
    tiles.back().rect = left;
    auto lookUp = std::async(std::launch::async, [&] {
        return findConvertedTiles(locks, &tiles, [&](const TextureRect& rect) {
            return std::list<FrameEntryPtr>{rect == right ? rightEntry : leftEntry};
        });
    });
    // Watchdogs: each only bounds a wait that must end.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (locks.waitingCount() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    ASSERT_EQ(locks.waitingCount(), 1u) << "the look-up waits for the left tile";
    // This is the point of the test: the look-up is blocked on the left tile and has let go of the
    // right one.
    EXPECT_FALSE(locks.isBeingProduced(rightEntry));

    // The producer now waits for the right tile, as a render does for one that it finds in the cache.
    auto producerWait = std::async(std::launch::async, [&] {
        locks.lock(rightEntry);
        locks.unlock(rightEntry);
    });
    const bool producerGotIt = producerWait.wait_for(30s) == std::future_status::ready;
    // This check does not end the test, because the next two lines must run even when it fails:
    // releasing the left tile lets both threads finish. A future from std::async waits for its
    // thread when destroyed, so a thread left blocked would hang the test.
    EXPECT_TRUE(producerGotIt) << "the look-up and the render wait for each other";
    leftEntry->markConverted();
    producer.reset();
    ASSERT_EQ(lookUp.wait_for(30s), std::future_status::ready);
    // Both tiles count as found, including the one that was converted only while the look-up
    // waited.
    EXPECT_EQ(lookUp.get(), 2);
    EXPECT_TRUE(tiles.front().isCached && tiles.back().isCached);
    EXPECT_EQ(tiles.back().cachedData, leftEntry);
}

// Getting the lock does not prove that the tile was made. A waiter has to look at the entry or the
// cache again, because a producer that gives up removes its tile before others can find it.
TEST_F(ViewerTest, AWaiterFindsAFailedTileGoneFromTheCache) {
    FrameKey::Fields fields;
    fields.textureRect = TextureRect(0, 0, 16, 16, 1, 1.);
    const FrameKey key(viewerNode.get(), fields);
    const auto params = std::make_shared<FrameParams>(RectI(0, 0, 64, 48), eImageBitDepthByte, RectI(0, 0, 16, 16));

    auto prepared = std::make_unique<PreparedTiles>(&viewer->frameLocks());
    FrameEntryPtr entry;
    ASSERT_FALSE(appPTR->getTextureOrCreate(key, params, &prepared->locker, &entry));
    prepared->produced.push_back(entry);
    EXPECT_TRUE(viewer->frameLocks().isBeingProduced(entry));
    // The producer's locker holds the entry, so a second attempt is refused at once instead of
    // blocking.
    EXPECT_FALSE(viewer->frameLocks().tryLock(entry));

    auto waiter = std::async(std::launch::async, [&] {
        // Blocks until `prepared` is destroyed. The cache is queried while the lock is held, so
        // what is found is the state that the producer left behind.
        viewer->frameLocks().lock(entry);
        std::list<FrameEntryPtr> found;
        appPTR->getTexture(key, &found);
        viewer->frameLocks().unlock(entry);
        return std::pair(entry->isConverted(), !found.empty());
    });
    // A timeout is the expected result: had the lock been granted early, the waiter would have
    // finished within the 50 ms.
    EXPECT_EQ(waiter.wait_for(50ms), std::future_status::timeout) << "the producer still holds it";
    prepared.reset();  // Ends without converting it.
    EXPECT_EQ(waiter.get(), std::pair(false, false));

    prepared = std::make_unique<PreparedTiles>(&viewer->frameLocks());
    FrameEntryPtr converted;
    // The failed entry is gone, so the same key misses again and a fresh entry can be produced.
    // This time it is marked converted before its producer ends, and it stays in the cache.
    ASSERT_FALSE(appPTR->getTextureOrCreate(key, params, &prepared->locker, &converted));
    prepared->produced.push_back(converted);
    converted->allocateMemory();
    converted->markConverted();
    prepared.reset();
    std::list<FrameEntryPtr> entries;
    EXPECT_TRUE(appPTR->getTexture(key, &entries));
}

TEST_F(ViewerTest, ARenderThatWaitedForATileWhoseProducerFailedMakesItItself) {
    const auto flat = show<FlatEffect>();
    flat->cachesOutput = false;
    // Another render holds the tile's texture and gives up on it after `delay`.
    const auto failingProducer = [&](const ViewerArgs& args, std::chrono::milliseconds delay) {
        const UpdateViewerParams& record = *args.updateParams;
        EXPECT_EQ(record.tiles.size(), 1u);
        // A gtest ASSERT can only be used where the function returns void, so this lambda checks
        // by hand. It gives back an empty thread, which is why callers test joinable() before they
        // join.
        if (record.tiles.size() != 1) return std::thread();
        // The key has to equal the one that the viewer's render will look up, so every part of it
        // comes from the request's own record: rectangle, level, input name and the viewer's hash.
        const FrameKey key = makeViewerTileKey(*viewer, args, viewer->getHash(), record.tiles.front().rect,
                                               record.mipMapLevel, viewerInputName(args), false);
        auto producer = std::make_shared<PreparedTiles>(&viewer->frameLocks());
        FrameEntryPtr entry;
        EXPECT_FALSE(appPTR->getTextureOrCreate(
            key, std::make_shared<FrameParams>(RectI(0, 0, 64, 48), record.bitDepth, RectI(0, 0, 16, 16)),
            &producer->locker, &entry));
        producer->produced.push_back(entry);
        entry->allocateMemory();
        // The tile is locked before the thread starts, so it is already held when this lambda
        // returns, and the caller's next render is certain to meet it. The thread then owns the
        // only reference, and reset() gives the tile up unconverted.
        return std::thread([producer = std::move(producer), delay]() mutable {
            std::this_thread::sleep_for(delay);
            producer.reset();
        });
    };
    // Prepares a request for a viewport that covers exactly one tile of 16 x 16. The viewport
    // stays set on the widget, so a later showCurrentFrame() asks for the same tile.
    const auto requestTile = [&](const RectD& viewport) {
        widget->answer([viewport](auto& a) { a.viewport = viewport; });
        ViewerArgsPair args{std::make_shared<ViewerArgs>(), nullptr};
        EXPECT_EQ(viewer->getRenderViewerArgsAndCheckCache_public(1, false, ViewIdx(0), 0, true, nullptr, nullptr,
                                                                  args[0].get()),
                  eViewerRenderResultUpdate);
        return args;
    };

    // This corner tile lies apart from the two tiles tested below, so both of those are still
    // absent from the viewer cache.
    widget->answer([](auto& a) { a.viewport = RectD(48., 32., 64., 48.); });
    ASSERT_TRUE(showCurrentFrame());  // Another tile: the region of definition is known.

    // The lookup of the request waits for it.
    std::thread producer = failingProducer(*requestTile(RectD(0., 0., 16., 16.))[0], 300ms);
    widget->forget();
    ASSERT_TRUE(showCurrentFrame());
    if (producer.joinable()) producer.join();
    ASSERT_TRUE(widget->shown(0, 5, 5));
    EXPECT_FLOAT_EQ((*widget->shown(0, 5, 5))[0], 0.2f);

    // The render's own preparation waits for it: the tile was not there when the request looked.
    ViewerArgsPair args = requestTile(RectD(16., 0., 32., 16.));
    const UpdateViewerParamsPtr params = args[0]->updateParams;
    // Zero cached tiles shows that the request missed this one. Only now is the producer started,
    // so the wait can only happen inside renderViewer().
    ASSERT_EQ(params->nbCachedTile, 0);
    producer = failingProducer(*args[0], 300ms);
    EXPECT_EQ(viewer->renderViewer(ViewIdx(0), true, false, nullptr, true, args, nullptr, nullptr),
              eViewerRenderResultUpdate);
    if (producer.joinable()) producer.join();
    widget->forget();
    viewer->aboutToUpdateTextures();
    viewer->updateViewer(params);
    ASSERT_TRUE(widget->shown(0, 20, 5));
    EXPECT_FLOAT_EQ((*widget->shown(0, 20, 5))[0], 0.2f);
}

TEST_F(ViewerTest, APlaybackFrameThatMeetsAnInputChangeIsCachedUnderTheNewGraphsHash) {
    // Hidden, the viewer renders nothing by itself after each edit.
    widget->answer([](auto& a) { a.visible = false; });
    // ramp (64 x 48) -> gain -> viewer; the gain is then given a flat of 16 x 16, and the ramp again.
    const auto gain = show<ReconnectedGain>();
    const NodePtr ramp = createNode<RampEffect>();
    const NodePtr flat = createNode<FlatEffect>();
    // The flat covers only the corner of the ramp's 64 x 48, so the two graphs differ in region as
    // well as in colour.
    effectOf<FlatEffect>(flat)->region = RectD(0., 0., 16., 16.);
    ASSERT_TRUE(gain->getNode()->connectInput(ramp, 0));

    // A frame of playback begins on another thread as the edit opens: it marks the viewer, then waits at the gain
    // for the edit to end.
    std::future<void> playback;
    gain->whenAborting = [&] {
        playback = std::async(std::launch::async, [&] {
            ViewerArgsPair args{std::make_shared<ViewerArgs>(), nullptr};
            if (viewer->getRenderViewerArgsAndCheckCache_public(1, true, ViewIdx(0), 0, true, nullptr, nullptr,
                                                                args[0].get()) == eViewerRenderResultUpdate) {
                viewer->renderViewer(ViewIdx(0), false, true, nullptr, true, args, nullptr, nullptr);
            }
        });
        // Holds the edit open until the playback frame has marked the viewer as rendering, so the
        // two are sure to overlap. The 10 seconds only bound the wait.
        QElapsedTimer timer;
        timer.start();
        while (!viewerNode->isNodeRendering() && timer.elapsed() < 10000) std::this_thread::sleep_for(1ms);
        EXPECT_TRUE(viewerNode->isNodeRendering());
    };
    ASSERT_TRUE(gain->getNode()->replaceInput(flat, 0));
    ASSERT_TRUE(playback.valid());
    // The frame is waited for here and not inside the hook: it cannot pass the gain until the edit
    // ends, and the edit cannot end while its hook is waiting.
    playback.get();
    processEvents();

    // Back on the ramp, and so on the hashes of before the edit: what the viewer cache holds under them is the ramp.
    ASSERT_TRUE(gain->getNode()->replaceInput(ramp, 0));
    // No render is under way by now, so the new connection must have taken effect at once.
    // Otherwise the frame shown below would not be that of the ramp.
    ASSERT_EQ(gain->getNode()->getInput(0), ramp);
    widget->answer([](auto& a) { a.visible = true; });
    widget->forget();
    ASSERT_TRUE(showCurrentFrame());
    // The first point lies inside the flat's 16 x 16 and the second outside it, so a frame of the
    // flat stored under the ramp's hash would show at one or the other.
    for (const auto& [x, y] : {std::pair(5, 5), std::pair(40, 30)}) {
        const auto pixel = widget->shown(0, x, y);
        ASSERT_TRUE(pixel) << x << ", " << y;
        for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ((*pixel)[c], RampEffect::valueAt(x, y, c)) << x << ", " << y;
    }
}

TEST_F(ViewerTest, ScriptsCreateViewersAndRendersPassOverThem) {
    runPython("viewer = app.createNode('velkafx.built-in.Viewer')");
    EXPECT_EQ(evalPython("viewer.getPluginID()"), "velkafx.built-in.Viewer");
    try {
        app()->startWritersRenderingFromNames(false, true, {}, {});
        // Reached only when no exception was thrown. Viewers exist in the project at this point,
        // but they do not count as writers.
        ADD_FAILURE() << "a project of viewers alone has nothing to render";
    } catch (const std::invalid_argument& error) {
        EXPECT_THAT(error.what(), ::testing::HasSubstr("missing a writer"));
    }
}

/// Renders texture 0 as while a stroke is painted through `paintNode`, and gives its first tile.
UpdateViewerParams::CachedTile renderStroke(ViewerInstance& viewer, const NodePtr& paintNode) {
    ViewerArgsPair args{std::make_shared<ViewerArgs>(), nullptr};
    EXPECT_EQ(viewer.getRenderViewerArgsAndCheckCache_public(1, false, ViewIdx(0), 0, true, paintNode, nullptr,
                                                             args[0].get()),
              eViewerRenderResultUpdate);
    // The first true asks for a single-threaded render, so the tile's pixels are complete when the
    // call returns and can be read directly.
    EXPECT_EQ(viewer.renderViewer(ViewIdx(0), true, false, paintNode, true, args, nullptr, nullptr),
              eViewerRenderResultUpdate);
    return args[0]->updateParams->tiles.front();
}

TEST_F(ViewerTest, APaintStrokeReusesItsBlockWhileTheTextureStaysTheSame) {
    show<FlatEffect>();
    const NodePtr paintNode = effects.front();
    widget->answer([](auto& a) { a.viewport = RectD(0., 0., 32., 32.); });
    const auto first = renderStroke(*viewer, paintNode);
    ASSERT_TRUE(first.ownedBuffer);
    // `first` still refers to its block, so the address cannot have been freed and handed out
    // again: equal pointers mean real reuse, and different ones below mean a different block.
    EXPECT_EQ(renderStroke(*viewer, paintNode).ownedBuffer, first.ownedBuffer) << "the same rectangle";

    widget->answer([](auto& a) { a.viewport = RectD(0., 0., 40., 32.); });
    const auto grown = renderStroke(*viewer, paintNode);
    EXPECT_NE(grown.ownedBuffer, first.ownedBuffer);
    float red = 0.f;
    // Reads the last pixel of a block of 40 x 32 at 16 bytes a pixel: row 31, column 39 is pixel
    // 1279 of 1280, at byte 20464. The smaller block did not reach that far.
    std::memcpy(&red, grown.ramBuffer + (31 * 40 + 39) * 16, sizeof red);
    EXPECT_FLOAT_EQ(red, 0.2f) << "the whole of the grown block is converted";

    widget->answer([](auto& a) { a.depth = eImageBitDepthByte; });
    const auto bytes = renderStroke(*viewer, paintNode);
    EXPECT_NE(bytes.ownedBuffer, grown.ownedBuffer) << "a block of floats never holds bytes";
    EXPECT_EQ(bytes.ownedBuffer->depth, eImageBitDepthByte);
    // Byte pixels take 4 bytes each, so the same rectangle needs 5120 bytes instead of 20480.
    EXPECT_EQ(bytes.bytesCount, std::size_t(40 * 32 * 4));
}

// A widget may keep a block to upload later, when the view reaches it: a stroke rendered meanwhile goes into a copy,
// so that the upload still finds the pixels it was handed, and into the block itself again once it is let go.
TEST_F(ViewerTest, APaintStrokeLeavesABlockHeldForAnUploadAsItWas) {
    show<FlatEffect>();
    const NodePtr paintNode = effects.front();
    widget->answer([](auto& a) { a.viewport = RectD(0., 0., 32., 32.); });
    const auto first = renderStroke(*viewer, paintNode);
    ASSERT_TRUE(first.ownedBuffer);
    const TileBufferPtr held = first.ownedBuffer;
    // Fills the block with a pattern that the flat image never produces, so anything the next
    // render writes into it would be noticed.
    std::memset(held->bytes.get(), 0x7f, held->size);
    UpdateViewerParams::CachedTile next;
    {
        // Keeping a TileBufferPtr does not stop a block from being reused, as the test above
        // shows; this hold does. It ends with the block of code, so the last render has to come
        // after the closing brace.
        const std::shared_ptr<const void> hold = TileBuffer::holdForUpload(held);
        next = renderStroke(*viewer, paintNode);
        ASSERT_TRUE(next.ownedBuffer);
        EXPECT_NE(next.ownedBuffer, held);
        const std::vector<unsigned char> untouched(held->size, 0x7f);
        EXPECT_EQ(std::memcmp(held->bytes.get(), untouched.data(), held->size), 0) << "the held block is as handed";
        float red = 0.f;
        std::memcpy(&red, next.ramBuffer + (31 * 32 + 31) * 16, sizeof red);
        EXPECT_FLOAT_EQ(red, 0.2f) << "the stroke is in the copy";
    }
    // The stroke now lives in the block of `next`, which nothing holds, so rendering goes on there
    // and does not return to the earlier one.
    EXPECT_EQ(renderStroke(*viewer, paintNode).ownedBuffer, next.ownedBuffer) << "a block let go is reused";
}

TEST_F(ViewerTest, AFailedRenderLeavesNoRenderRunning) {
    const auto flat = show<FlatEffect>();
    flat->beforeRender = [](const RenderActionArgs&) -> StatusEnum { throw std::runtime_error("broken"); };
    bool threw = false;
    for (const bool singleThreaded : {true, false}) {
        ViewerArgsPair args{std::make_shared<ViewerArgs>(), nullptr};
        // Requested before the arguments are prepared, on each pass, so that the render really
        // reaches the throwing input.
        viewer->forceFullComputationOnNextFrame();
        viewer->getRenderViewerArgsAndCheckCache_public(1, false, ViewIdx(0), 0, true, nullptr, nullptr, args[0].get());
        try {
            // A failure may come back as a result or as an exception, and both are accepted here.
            // `threw` makes sure that the input's own error got through at least once.
            EXPECT_EQ(viewer->renderViewer(ViewIdx(0), singleThreaded, false, nullptr, true, args, nullptr, nullptr),
                      eViewerRenderResultFailed);
        } catch (const std::exception& error) {
            EXPECT_STREQ(error.what(), "broken") << "the input's error reaches the caller";
            threw = true;
        }
        // Whichever way the render failed, its age must be unregistered, or it would go on
        // counting as an ongoing render.
        EXPECT_EQ(viewer->renderAges().ongoingRendersCount(), 0u);
    }
    EXPECT_TRUE(threw);
    // The input still throws, so this request also ends without a picture. It must end all the
    // same, and the widget must be handed no texture.
    EXPECT_TRUE(showCurrentFrame());
    EXPECT_TRUE(widget->uploads.empty());
}

}  // namespace
}  // namespace Ombrix::Test
