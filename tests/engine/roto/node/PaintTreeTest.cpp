#include "engine/knobs/types/KnobBool.h"
#include "engine/knobs/types/KnobChoice.h"
#include "engine/node/graph/NodeHash.h"
#include "engine/roto/model/RotoDrawableItem.h"
#include "tests/engine/roto/node/RotoNodeTest.h"

namespace Ombrix::Test {
namespace {

class RotoPaintTree : public RotoNodeTest {
protected:
    void SetUp() override {
        RotoNodeTest::SetUp();
        node = makeRoto();
        context = contextOf(node);
    }
    void TearDown() override {
        context.reset();
        node.reset();
        RotoNodeTest::TearDown();
    }
    RotoPaint& effect() const { return dynamic_cast<RotoPaint&>(*node->getEffectInstance()); }

    NodePtr node;
    RotoContextPtr context;
};

TEST_F(RotoPaintTree, TheItemListedFirstIsDrawnLastAndLayersThatAreOffAreLeftOut) {
    // The base layer lists P, Q, a layer holding R and S, then T. New shapes go first in their layer.
    const BezierPtr t = square(context, 0, 0, 1), s = square(context, 0, 0, 1), r = square(context, 0, 0, 1);
    const BezierPtr q = square(context, 0, 0, 1), p = square(context, 0, 0, 1);
    const RotoLayerPtr base = baseOf(node);
    const RotoLayerPtr sub = context->addLayer();
    for (const BezierPtr& shape : {p, q}) base->addItem(shape);
    base->addItem(sub);
    for (const BezierPtr& shape : {r, s}) sub->addItem(shape);
    base->addItem(t);
    ASSERT_EQ(base->getItems().size(), 4u);

    EXPECT_EQ(context->getCurvesByRenderOrder(false), (std::list<RotoDrawableItemPtr>{t, s, r, q, p}));
    sub->setGloballyActivated(false, false);
    EXPECT_EQ(context->getCurvesByRenderOrder(false), (std::list<RotoDrawableItemPtr>{t, q, p}));
}

TEST_F(RotoPaintTree, ItemsThatShareAnOperatorMeetInTheContextsMerge) {
    const NodePtr flat = createNode<FlatEffect>();
    ASSERT_TRUE(node->connectInput(flat, 0));
    const BezierPtr second = square(context, 0, 0, 10), first = square(context, 20, 0, 10);
    ASSERT_EQ(context->getCurvesByRenderOrder(false), (std::list<RotoDrawableItemPtr>{second, first}));

    const NodePtr merge = context->getRotoPaintBottomMergeNode();
    ASSERT_TRUE(merge);
    EXPECT_NE(merge, first->getMergeNode());
    EXPECT_EQ(merge->getInput(0), flat);
    EXPECT_EQ(merge->getInput(1), second->getEffectNode());
    EXPECT_EQ(merge->getInput(2), nullptr);
    EXPECT_EQ(merge->getInput(3), first->getEffectNode());
    const auto operation = std::dynamic_pointer_cast<KnobChoice>(merge->getKnobByName("operation"));
    EXPECT_EQ(operation->getValue(), first->getCompositingOperator());

    // A script that changes one operator breaks the rule: the items' own chain carries the result.
    runPython("app.Roto1.roto.getItemByName('" + first->getScriptName() +
              "').setCompositingOperator(OmbrixEngine.Ombrix.MergingFunctionEnum.eMergeMultiply)\n");
    EXPECT_EQ(context->getRotoPaintBottomMergeNode(), first->getMergeNode());
    for (int i = 0; i < merge->getNInputs(); ++i) EXPECT_EQ(merge->getInput(i), nullptr) << i;
    NodesList tree;
    context->getRotoPaintTreeNodes(&tree);
    EXPECT_EQ(std::count(tree.begin(), tree.end(), merge), 1);
}

TEST_F(RotoPaintTree, ItemsBeyondOneMergeNodeFillTheNextWhichTheFullOneFeeds) {
    const NodePtr flat = createNode<FlatEffect>();
    ASSERT_TRUE(node->connectInput(flat, 0));
    // Small squares on a grid, one per item: 62 fill a merge node of 64 inputs (0 takes what lies below, 2 the mask).
    std::vector<BezierPtr> shapes;
    auto addShapes = [&](int count) {
        for (int i = int(shapes.size()), end = i + count; i < end; ++i)
            shapes.push_back(square(context, 1 + 6 * (i % 10), 1 + 6 * (i / 10), 3));
    };
    // The effect nodes that feed `merge`, by input, and whether its other inputs are empty.
    auto itemsOn = [](const NodePtr& merge) {
        std::vector<NodePtr> items;
        for (int i = 1; i < merge->getNInputs(); ++i)
            if (i != 2 && merge->getInput(i)) items.push_back(merge->getInput(i));
        return items;
    };
    auto effectNodes = [&](std::size_t from, std::size_t to) {
        std::vector<NodePtr> nodes;
        const std::list<RotoDrawableItemPtr> order = context->getCurvesByRenderOrder(false);
        auto item = std::next(order.begin(), std::ptrdiff_t(from));
        for (std::size_t i = from; i < to; ++i, ++item) nodes.push_back((*item)->getEffectNode());
        return nodes;
    };

    addShapes(62);
    const NodePtr full = context->getRotoPaintBottomMergeNode();
    ASSERT_TRUE(full);
    ASSERT_EQ(full->getNInputs(), 64);
    EXPECT_EQ(full->getInput(0), flat);
    EXPECT_EQ(full->getInput(2), nullptr);
    EXPECT_EQ(itemsOn(full), effectNodes(0, 62));
    // A full merge node still feeds the next one, which takes no item: the items fit on the first, whose output is
    // the tree's.
    NodesList tree;
    context->getRotoPaintTreeNodes(&tree);
    const NodePtr end = tree.back();
    ASSERT_NE(end, full);
    ASSERT_EQ(end->getPluginID(), full->getPluginID());
    EXPECT_EQ(end->getInput(0), full);
    EXPECT_TRUE(itemsOn(end).empty());

    addShapes(8);
    ASSERT_EQ(context->getRotoPaintBottomMergeNode(), end);
    EXPECT_EQ(end->getInput(0), full);
    // Each new shape goes first in its layer, so the shapes come in the order they were made.
    EXPECT_EQ(full->getInput(1), shapes[0]->getEffectNode());
    EXPECT_EQ(end->getInput(1), shapes[62]->getEffectNode());
    EXPECT_EQ(itemsOn(full), effectNodes(0, 62));
    EXPECT_EQ(itemsOn(end), effectNodes(62, 70));

    // Without the opaque source below, the alpha shows what the chain of merge nodes composites.
    node->disconnectInput(0);
    ASSERT_EQ(context->getRotoPaintBottomMergeNode(), end);
    EXPECT_EQ(itemsOn(end), effectNodes(62, 70));
    const ImagePtr image = renderFrame(*node->getEffectInstance(), Frame({0, 0, 64, 48})).image();
    ASSERT_TRUE(image);
    for (const int i : {0, 7, 8, 61, 62, 69}) {
        const int x = 2 + 6 * (i % 10), y = 2 + 6 * (i / 10);
        EXPECT_NEAR(sampleAt(image, x, y, 3), 1.f, 1e-3f) << "shape " << i;
        EXPECT_NEAR(sampleAt(image, x + 3, y + 3, 3), 0.f, 1e-3f) << "beside shape " << i;
    }
}

TEST_F(RotoPaintTree, AnItemThatIsOffChangesNothingWhateverItsOperator) {
    ASSERT_TRUE(node->connectInput(createNode<FlatEffect>(), 0));
    // Both in the context's merge, then each through its own merge node.
    for (const MergingFunctionEnum onOperator : {eMergeMultiply, eMergeOver}) {
        SCOPED_TRACE(onOperator);
        const BezierPtr off = square(context, 30, 20, 10), on = square(context, 5, 5, 10);
        on->setCompositingOperator(onOperator);
        off->setCompositingOperator(eMergeMultiply);
        // Off for good: only a custom life time reads the flag.
        off->getLifeTimeKnob()->setValue(4);
        off->getActivatedKnob()->setValue(false);
        processEvents();
        ASSERT_EQ(context->isRotoPaintTreeConcatenatable(), onOperator == eMergeMultiply);
        const Frame frame({0, 0, 64, 48});
        const ImagePtr withOff = renderFrame(*node->getEffectInstance(), frame).image();
        ASSERT_TRUE(withOff);

        context->removeItem(off);
        processEvents();
        const ImagePtr without = renderFrame(*node->getEffectInstance(), frame).image();
        ASSERT_TRUE(without);
        int differences = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                for (int c = 0; c < 4; ++c) differences += sampleAt(withOff, x, y, c) != sampleAt(without, x, y, c);
        EXPECT_EQ(differences, 0);
        bool shows = false;
        for (int c = 0; c < 4; ++c) shows = shows || sampleAt(without, 10, 10, c) != sampleAt(without, 40, 40, c);
        // Over an opaque background, only the multiplied shape leaves a mark on the alpha that this node draws.
        if (onOperator == eMergeMultiply) {
            EXPECT_TRUE(shows) << "the active shape is drawn";
        }
        context->removeItem(on);
    }
}

TEST_F(RotoPaintTree, AShapeAtTheTopOfALongChainRehashesEverythingBelowItAndShows) {
    std::vector<BezierPtr> shapes;
    for (int i = 0; i < 12; ++i) shapes.push_back(square(context, 5. * i, 0, 4));
    const Frame frame({0, 0, 64, 48});
    EXPECT_NEAR(sampleAt(renderFrame(*node->getEffectInstance(), frame).image(), 26, 26, 3), 0.f, 1e-3f);

    // A layer listed last in the base layer is drawn first, under all the others. The second shape goes in as an
    // edit of several steps, whose hashes wait for its end.
    const BezierPtr first = square(context, 20, 20, 10), second = square(context, 40, 30, 10);
    const RotoLayerPtr layer = context->addLayer();
    for (const BezierPtr& added : {first, second}) {
        NodesList tree;
        context->getRotoPaintTreeNodes(&tree);
        std::map<NodePtr, std::uint64_t> before;
        for (const NodePtr& internal : tree) before[internal] = internal->getHashValue();
        if (added == first) {
            layer->addItem(added);
        } else {
            const RehashBatch_RAII edit;
            layer->addItem(added);
        }
        ASSERT_EQ(context->getCurvesByRenderOrder(false).front(), added);
        for (const BezierPtr& shape : shapes) {
            const NodePtr merge = shape->getMergeNode();
            const std::uint64_t hash = merge->getHashValue();
            EXPECT_NE(hash, before[merge]) << shape->getScriptName();
            merge->computeHash();
            EXPECT_EQ(merge->getHashValue(), hash) << shape->getScriptName() << " was hashed before its inputs";
        }
        const NodePtr bottom = context->getRotoPaintBottomMergeNode();
        EXPECT_NE(bottom->getHashValue(), before[bottom]);
    }

    const ImagePtr image = renderFrame(*node->getEffectInstance(), frame).image();
    for (const auto& [x, y] : {std::pair{26, 26}, {45, 35}, {2, 2}, {57, 2}}) {
        EXPECT_NEAR(sampleAt(image, x, y, 3), 1.f, 1e-3f) << x << ", " << y;
    }
}

TEST_F(RotoPaintTree, RegionsLeaveOutEmptyBoxes) {
    const BezierPtr shape = square(context, 10, 10, 10);
    context->makeBezier(-50, -50, "Bezier", 0, false);  // a single point draws nothing
    RectD rod;
    context->getMaskRegionOfDefinition(0, ViewIdx(0), &rod);
    EXPECT_TRUE(rod.x1 > 0 && rod.y1 > 0) << rod.x1 << ", " << rod.y1;
    EXPECT_TRUE(rod.x2 >= 20 && rod.y2 >= 20) << rod.x2 << ", " << rod.y2;

    // Without an input, the node's region is the items' alone, not stretched to the origin.
    RectD nodeRoD;
    EXPECT_EQ(effect().getRegionOfDefinition(0, 0, RenderScale(1.), ViewIdx(0), &nodeRoD), eStatusOK);
    EXPECT_EQ(nodeRoD.x1, rod.x1);
    EXPECT_EQ(nodeRoD.y2, rod.y2);
}

TEST_F(RotoPaintTree, InputsMaskAndIdentity) {
    EXPECT_EQ(effect().getInputLabel(0), "Bg");
    EXPECT_EQ(effect().getInputLabel(1), "Bg2");
    EXPECT_EQ(effect().getInputLabel(9), "Bg10");
    EXPECT_EQ(effect().getInputLabel(10), "Mask");

    double inputTime = 0;
    ViewIdx inputView;
    int inputNb = -1;
    const RectI window(0, 0, 64, 48);
    EXPECT_TRUE(effect().isIdentity(3, RenderScale(1.), window, ViewIdx(0), &inputTime, &inputView, &inputNb));
    EXPECT_EQ(inputNb, 0);

    // A shape alive at frame 5 only: the action's time decides, not the time line's.
    const BezierPtr shape = square(context, 0, 0, 10);
    shape->getLifeTimeKnob()->setValue(1);
    shape->getLifeTimeFrameKnob()->setValue(5);
    EXPECT_FALSE(effect().isIdentity(5, RenderScale(1.), window, ViewIdx(0), &inputTime, &inputView, &inputNb));
    EXPECT_TRUE(effect().isIdentity(6, RenderScale(1.), window, ViewIdx(0), &inputTime, &inputView, &inputNb));
    EXPECT_EQ(inputTime, 6);

    // The mask is asked for when it is connected and in use, and ignored when it is off.
    const NodePtr mask = createNode<FlatEffect>();
    ASSERT_TRUE(node->connectInput(mask, 10));
    EXPECT_EQ(effect().getFramesNeeded(5, ViewIdx(0)).count(10), 1u);
    const auto enabled = std::dynamic_pointer_cast<KnobBool>(node->getKnobByName("enableMask_Mask"));
    ASSERT_TRUE(enabled);
    enabled->setValue(false);
    EXPECT_EQ(effect().getFramesNeeded(5, ViewIdx(0)).count(10), 0u);
    EXPECT_FALSE(effect().isIdentity(5, RenderScale(1.), RectI(1000, 1000, 1010, 1010), ViewIdx(0), &inputTime,
                                     &inputView, &inputNb));
}

TEST_F(RotoPaintTree, AnyBrushSettingEndsTheMultiStroke) {
    const NodePtr paint = makeRoto(true);
    auto& effect = dynamic_cast<RotoPaint&>(*paint->getEffectInstance());
    const char* const settings[] = {"strokeColorButton",      "blendingModeButton", "opacitySpinbox",
                                    "pressureOpacityButton",  "sizeSpinbox",        "pressureSizeButton",
                                    "hardnessSpinbox",        "pressureHardnessButton", "buildUpButton",
                                    "effectSpinbox",          "timeOffsetSpinbox",  "timeOffsetSpinbox2",
                                    "sourceTypeChoice"};
    for (const char* name : settings) {
        const int before = effect.getMultiStrokeBreakCount();
        const KnobIPtr knob = paint->getKnobByName(name);
        ASSERT_TRUE(knob) << name;
        if (auto* number = dynamic_cast<Knob<double>*>(knob.get())) number->setValue(number->getValue() / 2 + 0.01);
        else if (auto* flag = dynamic_cast<Knob<bool>*>(knob.get())) flag->setValue(!flag->getValue());
        else if (auto* index = dynamic_cast<Knob<int>*>(knob.get())) index->setValue(index->getValue() + 1);
        EXPECT_GT(effect.getMultiStrokeBreakCount(), before) << name;
    }
    const int before = effect.getMultiStrokeBreakCount();
    dynamic_cast<Knob<bool>&>(*paint->getKnobByName("displayFeatherButton")).setValue(false);
    EXPECT_EQ(effect.getMultiStrokeBreakCount(), before);
}

}  // namespace
}  // namespace Ombrix::Test

namespace Ombrix::Test {
namespace {

TEST_F(RotoPaintTree, TheHitTestPrefersTheSelectionAndSeesTheDrawnShape) {
    const BezierPtr lower = square(context, 0, 0, 10), upper = square(context, 0, 0, 10);
    context->clearSelection(RotoItem::eSelectionReasonOther);
    int index = -1;
    double t = 0;
    bool feather = true;
    // Of two unselected shapes on the same spot, the first listed (the one drawn on top) is hit.
    EXPECT_EQ(context->isNearbyBezier(5, 0, 1, &index, &t, &feather), upper);
    EXPECT_FALSE(feather);
    context->select(lower, RotoItem::eSelectionReasonOther);
    EXPECT_EQ(context->isNearbyBezier(5, 0, 1, &index, &t, &feather), lower);
    lower->setLocked(true, false, RotoItem::eSelectionReasonOther);
    EXPECT_EQ(context->isNearbyBezier(5, 0, 1, &index, &t, &feather), upper);
    EXPECT_EQ(context->isNearbyBezier(5, 5, 1, &index, &t, &feather), nullptr);

    // A moved shape is hit where it is drawn, not where its points are.
    upper->getTranslateKnob()->setValue(100., ViewSpec::all(), 0);
    EXPECT_EQ(context->isNearbyBezier(5, 0, 1, &index, &t, &feather), nullptr);
    EXPECT_EQ(context->isNearbyBezier(105, 0, 1, &index, &t, &feather), upper);
}

}  // namespace
}  // namespace Ombrix::Test
