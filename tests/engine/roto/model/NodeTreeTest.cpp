#include "engine/effect/EffectInstance.h"
#include "engine/knobs/types/KnobChoice.h"
#include "engine/project/Project.h"
#include "tests/engine/roto/model/RotoModelTest.h"

namespace Ombrix::Test {
namespace {

using NodeTreeTest = RotoModelTest;

std::string operationOf(const NodePtr& merge) {
    const auto choice = std::dynamic_pointer_cast<KnobChoice>(merge->getKnobByName("operation"));
    return choice ? choice->getEntry(choice->getValue()).id : std::string();
}

TEST_F(NodeTreeTest, AShapeRendersThroughARotoEffectAndAnOverMerge) {
    const BezierPtr shape = context->makeBezier(0, 0, "Bezier", 0, false);
    const NodePtr effect = shape->getEffectNode();
    const NodePtr merge = shape->getMergeNode();
    ASSERT_TRUE(effect && merge);
    EXPECT_EQ(effect->getPluginID(), "kelvo.openfx.RotoPlugin");
    EXPECT_EQ(merge->getPluginID(), "kelvo.openfx.MergePlugin");
    EXPECT_EQ(merge->getScriptName_mt_safe().rfind(rotoNode->getScriptName_mt_safe() + "_Bezier1_", 0), 0u);
    EXPECT_EQ(merge->getScriptName_mt_safe().substr(merge->getScriptName_mt_safe().size() - 5), "Merge");
    EXPECT_EQ(operationOf(merge), "over");
    EXPECT_EQ(merge->getInput(1), effect);
    EXPECT_FALSE(merge->getInput(2)) << "a shape brings its own mask";
    EXPECT_FALSE(effect->getInput(0));
    EXPECT_EQ(effect->getAttachedRotoItem(), shape);
    EXPECT_FALSE(shape->getTimeOffsetNode());
}

TEST_F(NodeTreeTest, AnItemsNodesRenderEachFrameOnItsOwn) {
    // The item may be animated although the nodes' own parameters are not: their renders depend on the time.
    const BezierPtr shape = staticSquare();
    for (const NodePtr& node : {shape->getEffectNode(), shape->getMergeNode()}) {
        EXPECT_TRUE(node->getEffectInstance()->isFrameVaryingOrAnimated_Recursive()) << node->getScriptName_mt_safe();
    }
}

TEST_F(NodeTreeTest, InternalNodesHoldTheirItemWeakly) {
    std::weak_ptr<Bezier> weak;
    NodePtr effect;
    {
        const BezierPtr shape = context->makeBezier(0, 0, "Bezier", 0, false);
        weak = shape;
        effect = shape->getEffectNode();
        context->removeItem(shape);
    }
    context->makeBezier(0, 0, "Other", 0, false);
    EXPECT_FALSE(weak.lock());
    EXPECT_FALSE(effect->getAttachedRotoItem());
}

TEST_F(NodeTreeTest, AShapesNodesLeaveTheGraphWithItAndComeBackWithIt) {
    const BezierPtr shape = context->makeBezier(0, 0, "Bezier", 0, false);
    const NodePtr effect = shape->getEffectNode(), merge = shape->getMergeNode();
    // The state that an undo keeps of the shape while it is in its layer.
    const auto kept = std::make_shared<Bezier>(context, shape->getScriptName(), base(), false);
    kept->clone(shape.get());

    context->removeItem(shape);
    EXPECT_FALSE(effect->isActivated());
    EXPECT_FALSE(merge->isActivated());
    EXPECT_FALSE(merge->getInput(1)) << "its inputs are let go";

    // Given back its state, which names its former layer, and put back there: whole again.
    shape->clone(kept.get());
    context->addItem(base(), 0, shape, RotoItem::eSelectionReasonOther);
    EXPECT_TRUE(effect->isActivated());
    EXPECT_TRUE(merge->isActivated());
    EXPECT_EQ(base()->getItems(), (RotoItems{shape}));
    EXPECT_EQ(merge->getInput(1), effect);

    // A removed layer keeps its children, and their nodes go and come back with it.
    const RotoLayerPtr layer = context->addLayer();
    const RotoLayerPtr inner = std::make_shared<RotoLayer>(context, "Inner", nullptr);
    layer->addItem(inner);
    inner->addItem(shape);
    context->removeItem(layer);
    EXPECT_FALSE(effect->isActivated());
    EXPECT_FALSE(merge->isActivated());
    context->addItem(base(), 0, layer, RotoItem::eSelectionReasonOther);
    EXPECT_TRUE(effect->isActivated());
    EXPECT_TRUE(merge->isActivated());
    EXPECT_EQ(merge->getInput(1), effect);
}

TEST_F(NodeTreeTest, TheTreesNodesFollowTheRotoNodeOutOfTheGraphAndBack) {
    const BezierPtr shape = context->makeBezier(0, 0, "Bezier", 0, false);
    NodesList tree;
    context->getRotoPaintTreeNodes(&tree);
    ASSERT_GT(tree.size(), 2u) << "the shape's nodes and the context's own merge";
    rotoNode->deactivate();
    for (const NodePtr& node : tree) EXPECT_FALSE(node->isActivated()) << node->getScriptName_mt_safe();
    rotoNode->activate();
    for (const NodePtr& node : tree) EXPECT_TRUE(node->isActivated()) << node->getScriptName_mt_safe();
    EXPECT_EQ(shape->getMergeNode()->getInput(1), shape->getEffectNode()) << "wired again";
}

TEST_F(NodeTreeTest, MergesChainInRenderOrderSkippingLayersThatAreOff) {
    const auto first = std::make_shared<Bezier>(context, "First", nullptr, false);
    const auto inner1 = std::make_shared<Bezier>(context, "Inner1", nullptr, false);
    const auto inner2 = std::make_shared<Bezier>(context, "Inner2", nullptr, false);
    const auto third = std::make_shared<Bezier>(context, "Third", nullptr, false);
    const auto sub = std::make_shared<RotoLayer>(context, "Sub", nullptr);
    for (const auto& shape : {first, inner1, inner2, third}) shape->createNodes(false);
    base()->addItem(first);
    base()->addItem(sub);
    sub->addItem(inner1);
    sub->addItem(inner2);
    base()->addItem(third);
    context->addLayer(sub);

    EXPECT_EQ(first->getMergeNode()->getInput(0), inner1->getMergeNode());
    EXPECT_EQ(inner1->getMergeNode()->getInput(0), inner2->getMergeNode());
    EXPECT_EQ(inner2->getMergeNode()->getInput(0), third->getMergeNode());
    EXPECT_EQ(third->getMergeNode()->getInput(0), rotoNode->getInput(0));
    // Items that share one operator are composited side by side by the context's own merge nodes, which the roto
    // node's tests cover; the chain above is wired all the same.

    sub->setGloballyActivated(false, false);
    EXPECT_EQ(first->getMergeNode()->getInput(0), third->getMergeNode());
    EXPECT_EQ(context->getCurvesByRenderOrder(), (std::list<RotoDrawableItemPtr>{third, first}));
}

TEST_F(NodeTreeTest, TheOperatorReachesTheMergeWhoeverChangesIt) {
    const BezierPtr shape = context->makeBezier(0, 0, "Bezier", 0, false);
    const KnobChoicePtr op = shape->getOperatorKnob();
    op->setValueFromID("plus", 0);
    processEvents();
    EXPECT_EQ(operationOf(shape->getMergeNode()), "plus");
}

TEST_F(NodeTreeTest, AnAnimatedOperatorReachesTheMergeAtEachFrame) {
    const BezierPtr keyed = context->makeBezier(0, 0, "Keyed", 0, false);
    const BezierPtr still = context->makeBezier(0, 0, "Still", 0, false);
    const KnobChoicePtr op = keyed->getOperatorKnob();
    // Both read "over" at frame 0: the keyed one alone turns to "plus" later.
    op->setValueAtTime(0, int(eMergeOver), ViewSpec::all(), 0);
    op->setValueAtTime(10, int(eMergePlus), ViewSpec::all(), 0);
    processEvents();
    const auto operation = std::dynamic_pointer_cast<KnobChoice>(keyed->getMergeNode()->getKnobByName("operation"));
    ASSERT_TRUE(operation);
    EXPECT_EQ(operation->getValueAtTime(0), int(eMergeOver));
    EXPECT_EQ(operation->getValueAtTime(10), int(eMergePlus));
    EXPECT_FALSE(context->isRotoPaintTreeConcatenatable()) << "no one operator serves both items at every frame";

    // Its keys gone, the item's one operator holds at every frame again.
    op->removeAnimation(ViewSpec::all(), 0);
    processEvents();
    EXPECT_FALSE(operation->hasAnimation());
    op->setValueFromID("multiply", 0);
    processEvents();
    EXPECT_EQ(operation->getValueAtTime(10), int(eMergeMultiply));
    EXPECT_EQ(operation->getValueAtTime(0), int(eMergeMultiply));
}

// An expression wins over keys, and gives its operator frame by frame; no merge of the context's own holds it. The
// frames that a project takes on later get the expression's operator too.
TEST_F(NodeTreeTest, AnOperatorThatAnExpressionGivesReachesTheMergeAtEachFrame) {
    const BezierPtr driven = context->makeBezier(0, 0, "Driven", 0, false);
    const BezierPtr still = context->makeBezier(0, 0, "Still", 0, false);
    const KnobChoicePtr op = driven->getOperatorKnob();
    double first = 0, last = 0;
    project()->getFrameRange(&first, &last);
    const std::string end = std::to_string(int(last));
    op->setExpression(0,
                      std::to_string(int(eMergeOver)) + " if frame < 5 else " + std::to_string(int(eMergePlus)) +
                          " if frame <= " + end + " else " + std::to_string(int(eMergeScreen)),
                      false, true);
    processEvents();
    const auto operation = std::dynamic_pointer_cast<KnobChoice>(driven->getMergeNode()->getKnobByName("operation"));
    ASSERT_TRUE(operation);
    const auto at = [&](double time) { return operation->getEntry(operation->getValueAtTime(time)).id; };
    EXPECT_EQ(at(first), "over");
    EXPECT_EQ(at(4), "over");
    EXPECT_EQ(at(5), "plus");
    EXPECT_EQ(at(last + 20), "plus") << "past the project's frames, the operator of its last frame";
    EXPECT_FALSE(context->isRotoPaintTreeConcatenatable()) << "no one operator serves both items at every frame";

    project()->unionFrameRangeWith(int(first), int(last) + 50);
    processEvents();
    EXPECT_EQ(at(last + 20), "screen");
    EXPECT_EQ(at(5), "plus");

    // Keys under the expression change nothing; the expression gone, they give the operator again.
    op->setValueAtTime(1, int(eMergeMultiply), ViewSpec::all(), 0);
    processEvents();
    EXPECT_EQ(at(5), "plus");
    op->setExpression(0, "", false, false);
    processEvents();
    EXPECT_EQ(at(5), "multiply");
    EXPECT_EQ(at(last + 20), "multiply");
}

// An expression also comes and goes with no value change: a link made from the panel gives the shapes one as it
// stands, and the panel's undo or a copy over the shape clears one after copying the value back. The merge and the
// paint tree follow each time.
TEST_F(NodeTreeTest, AnOperatorExpressionGivenOrClearedWithoutAValueChangeReachesTheMerge) {
    const BezierPtr driven = context->makeBezier(0, 0, "Driven", 0, false);
    const BezierPtr still = context->makeBezier(0, 0, "Still", 0, false);
    const KnobChoicePtr op = driven->getOperatorKnob();
    const auto operation = std::dynamic_pointer_cast<KnobChoice>(driven->getMergeNode()->getKnobByName("operation"));
    ASSERT_TRUE(operation);
    const auto at = [&](double time) { return operation->getEntry(operation->getValueAtTime(time)).id; };
    const auto ownChains = [&] {
        const NodePtr bottom = context->getRotoPaintBottomMergeNode();
        return bottom == driven->getMergeNode() || bottom == still->getMergeNode();
    };
    ASSERT_FALSE(ownChains()) << "two shapes over, one merge of the context's own";

    const std::string expression =
        std::to_string(int(eMergeOver)) + " if frame < 5 else " + std::to_string(int(eMergePlus));
    const struct {
        const char* how;
        std::function<void()> give;
    } ways[] = {{"given as it stands", [&] { op->setExpressionInternal(0, expression, false, true, false); }},
                {"set", [&] { op->setExpression(0, expression, false, true); }}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        way.give();
        processEvents();
        EXPECT_EQ(at(5), "plus");
        EXPECT_TRUE(ownChains());

        op->clearExpression(0, true);
        processEvents();
        EXPECT_EQ(at(5), "over") << "the keys of the expression went with it";
        EXPECT_FALSE(operation->isAnimated(0));
        EXPECT_FALSE(ownChains());
    }

    // An expression that fails at some frames turns invalid and valid again as the frames are read: that is no new
    // expression, and the merge is keyed once.
    op->setExpression(0, std::to_string(int(eMergePlus)) + " if frame % 2 else undefinedName", false, false);
    processEvents();
    EXPECT_EQ(at(5), "plus");
    op->clearExpression(0, true);
}

}  // namespace
}  // namespace Ombrix::Test
