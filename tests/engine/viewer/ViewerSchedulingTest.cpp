// The viewer's two schedulers: playback, and the current frame after each edit.

#include <QElapsedTimer>
#include <thread>

#include "engine/app/AppManager.h"
#include "engine/base/threading/MainThread.h"
#include "engine/node/RenderingFlagSetter.h"
#include "engine/output/ViewerRenderEngine.h"
#include "engine/roto/model/RotoContext.h"
#include "engine/roto/model/RotoStrokeItem.h"
#include "engine/viewer/RenderAges.h"
#include "tests/engine/roto/model/RotoModelTest.h"
#include "tests/engine/viewer/ViewerFixture.h"

namespace Ombrix::Test {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

/// A flat image whose render takes `delay` milliseconds, or until it is aborted.
class SlowEffect : public FlatEffect {
public:
    explicit SlowEffect(const NodePtr& node) : FlatEffect(node) {
        beforeRender = [this](const RenderActionArgs&) {
            QElapsedTimer timer;
            timer.start();
            while (timer.elapsed() < delay && !aborted()) std::this_thread::sleep_for(1ms);
            return eStatusOK;
        };
    }
    ~SlowEffect() override {
        if (onEnd) onEnd();
    }
    std::atomic<int> delay{0};
    std::function<void()> onEnd;
};

class ViewerPlayback : public ViewerTest {
protected:
    void SetUp() override {
        ViewerTest::SetUp();
        appPTR->getCurrentSettings()->setNumberOfParallelRenders(3);
        flat = show<SlowEffect>();
        engine = viewer->getRenderEngine();
    }

    template <typename Condition>
    static bool pumpUntil(Condition&& condition, int milliseconds = 10000) {
        QElapsedTimer timer;
        timer.start();
        while (!condition() && timer.elapsed() < milliseconds) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return condition();
    }

    /// The frames that the widget was handed, `count` at most, playing from `from`.
    std::vector<int> play(PlaybackModeEnum mode, RenderDirectionEnum direction, int from, std::size_t count,
                          double fps = 1000.) {
        engine->setPlaybackMode(mode);
        engine->setDesiredFPS(fps);
        app()->getTimeLine()->seekFrame(from, false, nullptr, eTimelineChangeReasonOtherSeek);
        widget->forget();
        engine->renderFromCurrentFrame(false, {ViewIdx(0)}, direction);
        pumpUntil([&] { return widget->endings.size() >= count || !engine->isDoingSequentialRender(); });
        engine->abortRenderingNoRestart();
        EXPECT_TRUE(pumpUntil([&] { return !engine->isDoingSequentialRender(); })) << "an abort ends playback";
        std::vector<int> times;
        for (const auto& ending : widget->endings) {
            if (times.size() < count) times.push_back(ending.time);
        }
        return times;
    }

    std::shared_ptr<SlowEffect> flat;
    RenderEnginePtr engine;
};

TEST_F(ViewerPlayback, PlaysForwardBackwardLoopingAndBouncing) {
    constexpr auto kForward = eRenderDirectionForward;
    constexpr auto kBackward = eRenderDirectionBackward;
    EXPECT_THAT(play(ePlaybackModeOnce, kForward, 2, 10), ElementsAre(2, 3, 4, 5));
    EXPECT_THAT(play(ePlaybackModeLoop, kForward, 4, 8), ElementsAre(4, 5, 1, 2, 3, 4, 5, 1));
    EXPECT_THAT(play(ePlaybackModeLoop, kBackward, 2, 6), ElementsAre(2, 1, 5, 4, 3, 2));
    EXPECT_THAT(play(ePlaybackModeBounce, kForward, 4, 9), ElementsAre(4, 5, 4, 3, 2, 1, 2, 3, 4));
    EXPECT_THAT(play(ePlaybackModeBounce, kBackward, 2, 6), ElementsAre(2, 1, 2, 3, 4, 5));
    for (const auto& upload : widget->uploads) EXPECT_EQ(upload.textureIndex, 0);
}

TEST_F(ViewerPlayback, KeepsToTheAskedRate) {
    play(ePlaybackModeLoop, eRenderDirectionForward, 1, 5, 1000.);  // Every frame is in the viewer cache now.
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(play(ePlaybackModeLoop, eRenderDirectionForward, 1, 11, 50.).size(), 11u);
    // Ten frame intervals at 50 frames a second: 200 ms, less what the first frame needs no wait for.
    EXPECT_GE(timer.elapsed(), 150);
}

TEST_F(ViewerPlayback, EditingAbortingAndClosingDuringPlaybackNeverHang) {
    flat->delay = 20;
    engine->setPlaybackMode(ePlaybackModeLoop);
    engine->setDesiredFPS(200.);
    engine->renderFromCurrentFrame(false, {ViewIdx(0)}, eRenderDirectionForward);
    ASSERT_TRUE(pumpUntil([&] { return !widget->endings.empty(); }));
    for (int edit = 2; edit < 6; ++edit) {
        flat->amount()->setValue(double(edit));
        viewer->renderCurrentFrame(true);
        pumpUntil([] { return false; }, 30);
    }
    EXPECT_TRUE(engine->isDoingSequentialRender()) << "an edit restarts playback";
    engine->abortRenderingAutoRestart();
    viewer->renderCurrentFrame(true);
    pumpUntil([] { return false; }, 30);
    engine->abortRenderingNoRestart();
    EXPECT_TRUE(pumpUntil([&] { return !engine->isDoingSequentialRender(); }));

    // Closing the tab while it plays: the widget goes only once no render can reach it.
    engine->renderFromCurrentFrame(false, {ViewIdx(0)}, eRenderDirectionForward);
    ASSERT_TRUE(pumpUntil([&] { return widget->endings.size() > 2; }));
    viewer->invalidateUiContext();
    widget.reset();
    pumpUntil([] { return false; }, 100);
    engine->quitEngine(false);
    engine->waitForEngineToQuit_enforce_blocking();
    EXPECT_FALSE(engine->hasThreadsAlive());
}

/// The ways a node leaves the graph for good: deleted where it stands, as when a project closes, or first taken out
/// as the undo of its creation does, then destroyed without waiting, as when that undo is forgotten.
TEST_F(ViewerPlayback, ANodeDestroyedWhileTheViewerRendersItIsNeverReachedAgain) {
    struct Way {
        const char* name;
        bool playing;
        bool undoneFirst;
    };
    const Way ways[] = {{"current frame, deleted", false, false},
                        {"current frame, undone then forgotten", false, true},
                        {"playback, deleted", true, false},
                        {"playback, undone then forgotten", true, true}};
    engine->setPlaybackMode(ePlaybackModeLoop);
    engine->setDesiredFPS(1000.);
    int made = 0;
    for (const Way& way : ways) {
        for (int round = 0; round < 6; ++round) {
            SCOPED_TRACE(way.name);
            NodePtr node = createNode<SlowEffect>();
            const auto effect = effectOf<SlowEffect>(node);
            effect->delay = 3;
            effect->cachesOutput = false;
            // A name that comes back keys the same tiles: another amount makes them new.
            effect->amount()->setValue(double(++made));
            viewerNode->disconnectInput(0);
            ASSERT_TRUE(viewerNode->connectInput(node, 0));
            viewer->setInputA(0);
            // A render of the former graph may still hold the new connection back.
            ASSERT_TRUE(pumpUntil([&] { return viewerNode->getRealInput(0) == node; }));
            // A fresh node's region is not known when the request is prepared: the render asks the node for it.
            viewer->renderCurrentFrame(true);
            processEvents();
            if (way.playing) {
                engine->renderFromCurrentFrame(false, {ViewIdx(0)}, eRenderDirectionForward);
                // Playback shows the new node's frames, rendered or from the viewer cache: either way it reads it.
                const std::size_t shown = widget->endings.size();
                ASSERT_TRUE(pumpUntil([&] { return widget->endings.size() > shown + 2; }));
            }
            if (way.undoneFirst) node->deactivate({}, true, true, true, false, true);
            node->destroyNode(!way.undoneFirst, false);
            const std::weak_ptr<Node> gone = node;
            node.reset();
            const int renders = effect->renderCount();
            EXPECT_TRUE(pumpUntil([&] { return gone.expired(); })) << "the node goes";
            pumpUntil([] { return false; }, 20);
            EXPECT_EQ(effect->renderCount(), renders) << "no render began in the node after its destruction";
            engine->abortRenderingNoRestart();
            ASSERT_TRUE(pumpUntil([&] { return !engine->isDoingSequentialRender(); }));
        }
    }
}

class ViewerCurrentFrame : public ViewerPlayback {};

/// What a viewer's render held of the graph, handed back by its thread once the render has returned: the node's
/// mark goes at once, so that the node's deletion on the main thread does not wait for it, and a node's effect whose
/// last reference the render held ends on the main thread, where nodes and their effects belong.
TEST_F(ViewerCurrentFrame, WhatARenderThreadHeldOfTheGraphEndsOnTheMainThread) {
    for (const bool withPaintNode : {false, true}) {
        SCOPED_TRACE(withPaintNode ? "and a paint node" : "the viewer's input");
        NodePtr node = createNode<SlowEffect>();
        const auto endedOnMainThread = std::make_shared<std::atomic<int>>(-1);
        effectOf<SlowEffect>(node)->onEnd = [endedOnMainThread] { *endedOnMainThread = isMainThread(); };
        ViewerArgsPair held;
        held[1] = std::make_shared<ViewerArgs>();
        held[1]->inputEffect = node->getEffectInstance();
        held[1]->renderingFlag = std::make_shared<RenderingFlagSetter>(node);
        NodePtr paintNode = withPaintNode ? node : NodePtr();
        ASSERT_TRUE(node->isNodeRendering());

        std::thread([&] { releaseGraphOnMainThread(std::move(held), std::move(paintNode)); }).join();
        ASSERT_FALSE(node->isNodeRendering()) << "the mark went with the render";
        node->destroyNode(true, false);
        node.reset();
        EXPECT_EQ(*endedOnMainThread, -1) << "the effect ended on the render thread";
        EXPECT_TRUE(pumpUntil([&] { return *endedOnMainThread != -1; })) << "the effect ends";
        EXPECT_EQ(*endedOnMainThread, 1);
    }
}

TEST_F(ViewerCurrentFrame, AnOlderRenderNeverReplacesANewerOne) {
    flat->cachesOutput = false;
    // Each edit renders faster than the one before, so the renders end in the opposite order.
    for (int edit = 1; edit <= 4; ++edit) {
        flat->delay = 200 - 50 * edit;
        flat->amount()->setValue(double(edit));
        viewer->renderCurrentFrame(true);
        processEvents();
    }
    ASSERT_TRUE(pumpUntil([&] {
        return !widget->uploads.empty() && widget->shown(0, 1, 1) && (*widget->shown(0, 1, 1))[0] == 0.8f;
    })) << "the last edit is shown";
    pumpUntil([] { return false; }, 300);
    float previous = 0.f;
    for (const auto& upload : widget->uploads) {
        float red = 0.f;
        std::memcpy(&red, upload.bytes.data(), sizeof red);
        EXPECT_GE(red, previous) << "an older edit came after a newer one";
        previous = red;
    }
    EXPECT_FLOAT_EQ((*widget->shown(0, 1, 1))[0], 0.8f);
}

TEST_F(ViewerCurrentFrame, ASingleThreadedRenderIsShownBeforeTheRequestReturns) {
    appPTR->getCurrentSettings()->setNumberOfThreads(-1);
    ASSERT_TRUE(showCurrentFrame());
    EXPECT_EQ(widget->uploads.size(), 12u);
}

TEST_F(ViewerCurrentFrame, DetachingTheWidgetWaitsForTheRendersThatUseIt) {
    flat->delay = 5000;
    flat->cachesOutput = false;
    viewer->renderCurrentFrame(true);
    processEvents();
    ASSERT_TRUE(pumpUntil([&] { return flat->renderCount() > 0; }));
    QElapsedTimer timer;
    timer.start();
    viewer->invalidateUiContext();
    EXPECT_LT(timer.elapsed(), 4000) << "the render was aborted";
    const std::size_t uploads = widget->uploads.size();
    pumpUntil([] { return false; }, 100);
    EXPECT_EQ(widget->uploads.size(), uploads);
    EXPECT_EQ(viewer->getUiContext(), nullptr);
}

/// A viewer of a node that owns a roto context, whose strokes make their nodes of stand-ins.
TEST_F(ViewerCurrentFrame, DeletingTheViewerWhileItRendersNeverHangs) {
    flat->delay = 150;
    flat->cachesOutput = false;
    for (int edit = 2; edit < 5; ++edit) {
        flat->amount()->setValue(double(edit));
        viewer->renderCurrentFrame(true);
        processEvents();
    }
    ASSERT_TRUE(pumpUntil([&] { return flat->renderCount() > 0; }));
    const std::weak_ptr<ViewerInstance> gone = viewer;
    viewer->invalidateUiContext();
    viewerNode->destroyNode(true, false);
    viewer.reset();
    viewerNode.reset();
    engine.reset();
    EXPECT_TRUE(pumpUntil([&] { return gone.expired(); })) << "the last render lets the viewer go";
}

class ViewerOfPaint : public ViewerTest {
protected:
    template <int... I>
    void registerStandIns(std::integer_sequence<int, I...>) {
        (registerBuilder(&buildStandIn<I>), ...);
    }
};

TEST_F(ViewerOfPaint, APaintedStrokeRendersOnlyWhenItHasNewPoints) {
    registerStandIns(std::make_integer_sequence<int, kStandInCount>());
    const NodePtr paint = createNode<RotoHostEffect>();
    const NodePtr source = createNode<FlatEffect>();
    paint->connectInput(source, 0);
    ASSERT_TRUE(viewerNode->connectInput(paint, 0));
    viewer->setInputA(0);
    const RotoContextPtr context = paint->getRotoContext();
    ASSERT_TRUE(context);
    const RotoStrokeItemPtr stroke = context->makeStroke(eRotoStrokeTypeSolid, "Brush", false);

    ViewerArgsPtr a;
    ViewerArgsPtr b;
    EXPECT_EQ(viewer->getViewerArgsAndRenderViewer(1, true, ViewIdx(0), paint, stroke, nullptr, &a, &b),
              eViewerRenderResultNothingNew)
        << "a stroke without points";
    EXPECT_FALSE(a);

    for (int i = 0; i <= 10; ++i) stroke->appendPoint(i == 0, {{10. + 2. * i, 20.5}, 1., 0.});
    ASSERT_EQ(viewer->getViewerArgsAndRenderViewer(1, true, ViewIdx(0), paint, stroke, nullptr, &a, &b),
              eViewerRenderResultUpdate);
    ASSERT_TRUE(a && a->updateParams);
    EXPECT_FALSE(b) << "B is not compared";
    ASSERT_EQ(a->updateParams->tiles.size(), 1u);
    EXPECT_TRUE(a->updateParams->tiles.front().ramBuffer);
    viewer->aboutToUpdateTextures();
    viewer->updateViewer(a->updateParams);
    ASSERT_TRUE(widget->shown(0, 5, 40));
    EXPECT_FLOAT_EQ((*widget->shown(0, 5, 40))[0], 0.2f) << "the source away from the stroke";
    EXPECT_EQ(viewer->renderAges().ongoingRendersCount(), 0u);
}

}  // namespace
}  // namespace Ombrix::Test
