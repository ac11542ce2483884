#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "engine/app/AppInstance.h"
#include "engine/base/time/TimeLine.h"
#include "engine/knobs/types/KnobChoice.h"
#include "engine/knobs/types/KnobInt.h"
#include "tests/engine/roto/node/RotoNodeTest.h"

namespace Ombrix::Test {
namespace {

/// A shape selected on its own, one in a selected sub-layer, and one that is not selected.
class RotoKeyframeCommands : public RotoNodeTest {
protected:
    void SetUp() override {
        RotoNodeTest::SetUp();
        node = makeRoto();
        context = contextOf(node);
        alone = square(context, 0, 0, 10);
        context->clearSelection(RotoItem::eSelectionReasonOther);
        layer = context->addLayer();
        nested = square(context, 20, 0, 10);
        context->clearSelection(RotoItem::eSelectionReasonOther);
        other = square(context, 40, 0, 10);
        context->clearSelection(RotoItem::eSelectionReasonOther);
        context->select(std::list<RotoItemPtr>{alone, layer}, RotoItem::eSelectionReasonOther);
    }
    void TearDown() override {
        alone.reset();
        nested.reset();
        other.reset();
        layer.reset();
        context.reset();
        node.reset();
        RotoNodeTest::TearDown();
    }

    void seek(int frame) const {
        node->getApp()->getTimeLine()->seekFrame(frame, false, nullptr, eTimelineChangeReasonOtherSeek);
    }
    int frame() const { return node->getApp()->getTimeLine()->currentFrame(); }
    static std::set<double> keysOf(const BezierPtr& shape) {
        std::set<double> times;
        shape->getKeyframeTimes(&times);
        return times;
    }

    NodePtr node;
    RotoContextPtr context;
    RotoLayerPtr layer;
    BezierPtr alone, nested, other;
};

TEST_F(RotoKeyframeCommands, KeysAndJumpsReachSelectedShapesAndThoseInSelectedLayers) {
    ASSERT_EQ(nested->getParentLayer(), layer);
    for (const int f : {10, 30}) {
        seek(f);
        context->setKeyframeOnSelectedCurves();
    }
    EXPECT_EQ(keysOf(alone), (std::set<double>{10, 30}));
    EXPECT_EQ(keysOf(nested), (std::set<double>{10, 30}));
    EXPECT_TRUE(keysOf(other).empty());

    struct Jump {
        int from;
        bool next;
        int to;
    };
    // From the last key there is nowhere further: the timeline stays.
    for (const Jump& j : {Jump{20, false, 10}, Jump{20, true, 30}, Jump{30, true, 30}, Jump{10, false, 10}}) {
        seek(j.from);
        j.next ? context->goToNextKeyframe() : context->goToPreviousKeyframe();
        EXPECT_EQ(frame(), j.to) << j.from << (j.next ? " next" : " previous");
    }
    // A key that only the layer's shape has is found through the layer.
    seek(25);
    nested->setKeyframe(25);
    seek(20);
    context->goToNextKeyframe();
    EXPECT_EQ(frame(), 25);

    seek(30);
    context->removeKeyframeOnSelectedCurves();
    EXPECT_EQ(keysOf(alone), (std::set<double>{10}));
    EXPECT_EQ(keysOf(nested), (std::set<double>{10, 25}));
    context->removeAnimationOnSelectedCurves();
    EXPECT_TRUE(keysOf(alone).empty());
    EXPECT_TRUE(keysOf(nested).empty());
}

TEST_F(RotoKeyframeCommands, AUserChangeOfTheLifeTimeShowsItsFrameOrTheActivation) {
    const RotoContextParams& params = *context->getParameters();
    const auto lifeTime = params.get<KnobChoice>("lifeTime");
    const auto lifeFrame = params.get<KnobInt>("lifeTimeFrame");
    const KnobIPtr activated = params.get("activated");
    seek(7);
    lifeTime->setValue(1, ViewSpec::all(), 0, eValueChangedReasonUserEdited, nullptr);
    EXPECT_FALSE(lifeFrame->getIsSecret());
    EXPECT_TRUE(activated->getIsSecret());
    EXPECT_EQ(lifeFrame->getValue(), 7);

    seek(9);
    lifeTime->setValue(4, ViewSpec::all(), 0, eValueChangedReasonUserEdited, nullptr);
    EXPECT_TRUE(lifeFrame->getIsSecret());
    EXPECT_FALSE(activated->getIsSecret());
    EXPECT_EQ(lifeFrame->getValue(), 7);

    // A change that the user did not make leaves what is shown alone.
    lifeTime->setValue(2, ViewSpec::all(), 0, eValueChangedReasonPluginEdited, nullptr);
    EXPECT_TRUE(lifeFrame->getIsSecret());
    EXPECT_EQ(lifeFrame->getValue(), 7);
}

TEST_F(RotoKeyframeCommands, AStrokesFullRenderIsAskedOnceAndWaitedFor) {
    // Nothing asked yet: a render that starts is not the full one.
    context->setIsDoingNeatRender(true);
    EXPECT_FALSE(context->isDoingNeatRender());

    // No full render has started, so the request returns at once and stays asked.
    context->evaluateNeatStrokeRender();
    EXPECT_TRUE(context->mustDoNeatRender());
    context->setIsDoingNeatRender(true);
    EXPECT_TRUE(context->isDoingNeatRender());
    EXPECT_FALSE(context->mustDoNeatRender());

    // Once it runs, the next request waits until the render thread tears it down.
    std::atomic<bool> tornDown{false};
    std::thread render([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        tornDown = true;
        context->setIsDoingNeatRender(false);
    });
    context->evaluateNeatStrokeRender();
    EXPECT_TRUE(tornDown);
    render.join();
    EXPECT_FALSE(context->isDoingNeatRender());

    // The request that waited still stands for the next render; a start while that one runs and nothing is
    // asked ends it.
    EXPECT_TRUE(context->mustDoNeatRender());
    context->setIsDoingNeatRender(true);
    ASSERT_TRUE(context->isDoingNeatRender());
    context->setIsDoingNeatRender(true);
    EXPECT_FALSE(context->isDoingNeatRender());
}

}  // namespace
}  // namespace Ombrix::Test
