#include <functional>
#include <future>

#include "engine/app/AppInstance.h"
#include "engine/base/threading/AbortableRenderInfo.h"
#include "engine/base/time/TimeLine.h"
#include "engine/knobs/types/KnobChoice.h"
#include "engine/knobs/types/KnobDouble.h"
#include "engine/knobs/types/KnobInt.h"
#include "engine/render/ParallelRenderArgs.h"
#include "engine/roto/model/RotoStrokeItem.h"
#include "engine/serialization/RotoSerialization.h"
#include "tests/engine/roto/model/RotoModelTest.h"

namespace Ombrix::Test {
namespace {

using StrokeNodesTest = RotoModelTest;

template <typename K>
std::shared_ptr<K> knob(const NodePtr& node, const std::string& name) {
    return std::dynamic_pointer_cast<K>(node->getKnobByName(name));
}

TEST_F(StrokeNodesTest, ACloneReadsThroughTheTimeNodeOfItsModeWithTheOffsetAndItsAnimation) {
    const RotoStrokeItemPtr clone = context->makeStroke(eRotoStrokeTypeClone, "Clone", false);
    const NodePtr effect = clone->getEffectNode();
    ASSERT_TRUE(effect && clone->getTimeOffsetNode() && clone->getFrameHoldNode());
    EXPECT_EQ(effect->getPluginID(), "kelvo.openfx.TransformPlugin");
    EXPECT_EQ(effect->getInput(0), clone->getTimeOffsetNode());
    EXPECT_EQ(clone->getMergeNode()->getInput(2), rotoNode) << "the merge takes the stroke's mask";

    clone->getTimeOffsetKnob()->setValueAtTime(1, 4, ViewSpec::all(), 0);
    clone->getTimeOffsetKnob()->setValueAtTime(9, 8, ViewSpec::all(), 0);
    processEvents();
    EXPECT_EQ(knob<KnobInt>(clone->getTimeOffsetNode(), "timeOffset")->getValueAtTime(9), 8);

    // Switching the mode moves the source to the frame hold, which gets the offset too, animation included.
    clone->getTimeOffsetModeKnob()->setValue(1, ViewSpec::all(), 0);
    processEvents();
    EXPECT_EQ(effect->getInput(0), clone->getFrameHoldNode());
    const auto firstFrame = knob<KnobInt>(clone->getFrameHoldNode(), "firstFrame");
    EXPECT_EQ(firstFrame->getValueAtTime(1), 4);
    EXPECT_EQ(firstFrame->getValueAtTime(9), 8);
}

TEST_F(StrokeNodesTest, BrushesWireTheirMergeByKind) {
    const RotoStrokeItemPtr eraser = context->makeStroke(eRotoStrokeTypeEraser, "Eraser", false);
    EXPECT_EQ(eraser->getMergeNode()->getInput(1), eraser->getEffectNode())
        << "with nothing connected to the node, the eraser paints its constant";
    const RotoStrokeItemPtr dodge = context->makeStroke(eRotoStrokeTypeDodge, "Dodge", false);
    EXPECT_FALSE(dodge->getEffectNode());
    EXPECT_EQ(dodge->getMergeNode()->getInput(0), eraser->getMergeNode());
    EXPECT_EQ(dodge->getMergeNode()->getInput(1), eraser->getMergeNode());
    const auto operation = knob<KnobChoice>(dodge->getMergeNode(), "operation");
    EXPECT_EQ(operation->getEntry(operation->getValue()).id, "color-dodge");
    // A sharpen stroke, which no effect makes, passes what lies below it through.
    const RotoStrokeItemPtr sharpen = context->makeStroke(eRotoStrokeTypeSharpen, "Sharpen", false);
    EXPECT_EQ(sharpen->getMergeNode()->getInput(0), dodge->getMergeNode());
    EXPECT_EQ(sharpen->getMergeNode()->getInput(1), dodge->getMergeNode());
}

TEST_F(StrokeNodesTest, ABlursSizeFollowsItsStrengthInBothDimensions) {
    const RotoStrokeItemPtr blur = context->makeStroke(eRotoStrokeTypeBlur, "Blur", false);
    const auto size = knob<KnobDouble>(blur->getEffectNode(), "size");
    ASSERT_TRUE(size);
    EXPECT_EQ(size->getValue(1), 15.);
    blur->getBrushEffectKnob()->setValue(40., ViewSpec::all(), 0);
    processEvents();
    EXPECT_EQ(size->getValue(0), 40.);
    EXPECT_EQ(size->getValue(1), 40.);

    // A loaded blur gives its blur node the saved strength in both dimensions as well.
    blur->getBrushEffectKnob()->setValue(25., ViewSpec::all(), 0);
    RotoStrokeItemSerialization record;
    blur->save(&record);
    const auto loaded = std::make_shared<RotoStrokeItem>(eRotoStrokeTypeBlur, context, "Loaded", nullptr);
    loaded->createNodes(false);
    loaded->load(record);
    const auto loadedSize = knob<KnobDouble>(loaded->getEffectNode(), "size");
    ASSERT_TRUE(loadedSize);
    EXPECT_EQ(loadedSize->getValue(0), 25.);
    EXPECT_EQ(loadedSize->getValue(1), 25.);
}

// An expression comes and goes with no value change too (a link made from the panel, the panel's undo): each frame may
// read another value all the same, and what the stroke's nodes rendered before is not reused.
TEST_F(StrokeNodesTest, AnExpressionGivenOrClearedWithoutAValueChangeIsANewPictureForTheStrokesNodes) {
    const RotoStrokeItemPtr clone = context->makeStroke(eRotoStrokeTypeClone, "Clone", false);
    const RotoStrokeItemPtr blur = context->makeStroke(eRotoStrokeTypeBlur, "Blur", false);
    processEvents();
    const std::pair<KnobIPtr, NodePtr> cases[] = {
        {clone->getTimeOffsetKnob(), clone->getTimeOffsetNode()},
        {blur->getBrushEffectKnob(), blur->getEffectNode()},
        {clone->getKnobByName("opacity"), clone->getMergeNode()},
    };
    for (const auto& [own, node] : cases) {
        ASSERT_TRUE(own && node);
        SCOPED_TRACE(own->getName());
        std::uint64_t age = node->getKnobsAge();
        own->setExpressionInternal(0, "frame", false, true, false);
        processEvents();
        EXPECT_GT(node->getKnobsAge(), age) << "given";
        age = node->getKnobsAge();
        own->clearExpression(0, true);
        processEvents();
        EXPECT_GT(node->getKnobsAge(), age) << "cleared";
    }
}

// An expression runs on the stroke, where its names mean something: the stroke's nodes read the stroke's parameter at
// each frame while the expression is there, whatever text it holds, in a copy of the stroke too, and once the stroke
// comes back from its removal. Without it they hold the stroke's own value again.
TEST_F(StrokeNodesTest, TheNodesFollowAnExpressionOfTheStrokeAtEachFrame) {
    const RotoStrokeItemPtr clone = context->makeStroke(eRotoStrokeTypeClone, "Clone", false);
    const RotoStrokeItemPtr blur = context->makeStroke(eRotoStrokeTypeBlur, "Blur", false);
    processEvents();
    const struct {
        RotoStrokeItemPtr stroke;
        std::function<KnobIPtr(const RotoStrokeItem&)> own;
        std::function<KnobIPtr(const RotoStrokeItem&)> node;
        int dimension;
    } cases[] = {
        {blur, [](const RotoStrokeItem& s) { return s.getBrushEffectKnob(); },
         [](const RotoStrokeItem& s) { return s.getEffectNode()->getKnobByName("size"); }, 1},
        {clone, [](const RotoStrokeItem& s) { return s.getTimeOffsetKnob(); },
         [](const RotoStrokeItem& s) { return s.getTimeOffsetNode()->getKnobByName("timeOffset"); }, 0},
    };
    const auto at = [](const KnobIPtr& knob, int dimension, double time) {
        if (const auto whole = std::dynamic_pointer_cast<KnobInt>(knob)) {
            return double(whole->getValueAtTime(time, dimension));
        }
        return std::dynamic_pointer_cast<KnobDouble>(knob)->getValueAtTime(time, dimension);
    };
    const auto now = [](const KnobIPtr& knob, int dimension) {
        if (const auto whole = std::dynamic_pointer_cast<KnobInt>(knob)) return double(whole->getValue(dimension));
        return std::dynamic_pointer_cast<KnobDouble>(knob)->getValue(dimension);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.own(*c.stroke)->getName());
        const KnobIPtr own = c.own(*c.stroke), node = c.node(*c.stroke);
        own->setExpression(0, "frame * 2", false, true);
        processEvents();
        EXPECT_EQ(at(node, c.dimension, 3), 6);
        EXPECT_EQ(at(node, c.dimension, 7), 14);
        own->setExpression(0, "frame * 3", false, true);
        processEvents();
        EXPECT_EQ(at(node, c.dimension, 7), 21) << "a new text";
        // Read without a time, as a plug-in may, at the frame the node stands at.
        rotoNode->getApp()->getTimeLine()->seekFrame(5, false, nullptr, eTimelineChangeReasonOtherSeek);
        EXPECT_EQ(now(node, c.dimension), 15) << "at the time line's frame";
        // On a render's thread, at the frame rendered there, whatever the time line shows.
        const auto renderingSeven = [&] {
            const auto abort = std::make_shared<AbortableRenderInfo>(true, 1);
            const ParallelRenderArgsSetter frame(7, ViewIdx(0), false, true, abort, rotoNode, 0, nullptr, nullptr,
                                                 false, false, nullptr);
            return now(node, c.dimension);
        };
        EXPECT_EQ(std::async(std::launch::async, renderingSeven).get(), 21) << "at the frame rendered";

        const RotoDrawableItemPtr copy = c.stroke->makeCopy(base());
        context->addItem(base(), 0, copy, RotoItem::eSelectionReasonOther);
        processEvents();
        const auto& copied = static_cast<const RotoStrokeItem&>(*copy);
        EXPECT_EQ(at(c.node(copied), c.dimension, 7), 21) << "the copy";
        EXPECT_EQ(c.node(copied)->getMaster(c.dimension).second, c.own(copied)) << "the copy reads its own parameter";

        // Taken out and put back, by an undo, which ties the links of others again, or by a script, which does not.
        for (const bool relinked : {true, false}) {
            const RotoContext::FollowerLinks links = RotoContext::unlinkFollowersOf({c.stroke});
            context->removeItem(c.stroke);
            context->addItem(base(), 0, c.stroke, RotoItem::eSelectionReasonOther);
            if (relinked) RotoContext::relinkFollowers(links);
            processEvents();
            EXPECT_EQ(at(node, c.dimension, 7), 21) << "back from its removal, relinked: " << relinked;
        }

        own->setExpression(0, "", false, false);
        processEvents();
        EXPECT_FALSE(node->getMaster(c.dimension).second);
        EXPECT_FALSE(node->hasExpression(c.dimension));
        if (const auto whole = std::dynamic_pointer_cast<KnobInt>(own)) whole->setValue(5);
        if (const auto number = std::dynamic_pointer_cast<KnobDouble>(own)) number->setValue(5.);
        processEvents();
        EXPECT_EQ(at(node, c.dimension, 7), 5) << "the stroke's own value, without the expression";
    }

    // The frame hold that the absolute mode reads through takes the offset over; the time offset reads it no more.
    clone->getTimeOffsetKnob()->setExpression(0, "frame * 2", false, true);
    clone->getTimeOffsetModeKnob()->setValue(1, ViewSpec::all(), 0);
    processEvents();
    EXPECT_EQ(at(clone->getFrameHoldNode()->getKnobByName("firstFrame"), 0, 7), 14);
    EXPECT_FALSE(clone->getTimeOffsetNode()->getKnobByName("timeOffset")->getMaster(0).second);
}

TEST_F(StrokeNodesTest, AStrokeLetGoOfOnAnotherThreadLeavesTheGraphOnTheMainThread) {
    auto stroke = std::make_shared<RotoStrokeItem>(eRotoStrokeTypeSolid, context, "Brush", nullptr);
    stroke->createNodes(true);
    const NodePtr merge = stroke->getMergeNode();
    // A layer that goes with its context, while a render holds it last.
    auto layer = std::make_shared<RotoLayer>(context, "Layer", nullptr);
    layer->insertItem(stroke, 0);
    stroke.reset();
    ASSERT_TRUE(merge->isActivated());

    std::async(std::launch::async, [held = std::move(layer)]() mutable { held.reset(); }).get();
    EXPECT_TRUE(merge->isActivated()) << "its nodes were taken out of the graph on the render's thread";
    processEvents();
    EXPECT_FALSE(merge->isActivated());
}

}  // namespace
}  // namespace Ombrix::Test
