/*
 * Checks how the node's own parameters stand in for those of the selected roto items. Selecting
 * loads an item's value into the node parameter, an edit of that parameter is written to the
 * selected items, and enabled states follow what is selected. The fixture builds a new node with
 * two squares for each test; the tests drive the context and then compare node parameters with
 * item parameters. Selecting adds to the current selection, so a test that wants another item
 * alone must clear it first.
 */
#include "engine/knobs/core/KnobSignalSlotHandler.h"
#include "engine/knobs/types/KnobDouble.h"
#include "engine/roto/model/RotoDrawableItem.h"
#include "tests/engine/roto/node/RotoNodeTest.h"

namespace Ombrix::Test {
namespace {

class RotoSelection : public RotoNodeTest {
protected:
    void SetUp() override {
        RotoNodeTest::SetUp();
        node = makeRoto();
        context = contextOf(node);
        a = square(context, 0, 0, 10);
        b = square(context, 20, 0, 10);
        // Each test starts with nothing selected and two distinct opacities, so the value of the
        // node parameter tells which item it shows.
        context->clearSelection(RotoItem::eSelectionReasonOther);
        a->getOpacityKnob()->setValue(0.25);
        b->getOpacityKnob()->setValue(0.75);
    }
    void TearDown() override {
        // The fixture lets go of its shapes, context and node before the base class tears down, so
        // it keeps none of them alive during that cleanup.
        a.reset();
        b.reset();
        context.reset();
        node.reset();
        RotoNodeTest::TearDown();
    }
    // The cast to a reference throws std::bad_cast if the parameter has another type, so no caller
    // has to test for null.
    KnobDouble& opacity() const { return dynamic_cast<KnobDouble&>(*nodeParam(node, "opacity")); }

    NodePtr node;
    RotoContextPtr context;
    BezierPtr a, b;
};

TEST_F(RotoSelection, SelectingShowsAValueAndChangesNone) {
    context->select(std::list<RotoItemPtr>{a, b}, RotoItem::eSelectionReasonOther);
    // Showing 0.75 in the node parameter must not pass for an edit, or a would become 0.75 too.
    EXPECT_DOUBLE_EQ(a->getOpacity(0), 0.25);
    EXPECT_DOUBLE_EQ(b->getOpacity(0), 0.75);
    // With two items selected, the last one in the list is shown: 0.75 from b. Once b is
    // deselected, the display falls back to a with 0.25.
    EXPECT_DOUBLE_EQ(opacity().getValue(), 0.75);
    context->deselect(b, RotoItem::eSelectionReasonOther);
    EXPECT_DOUBLE_EQ(opacity().getValue(), 0.25);
    EXPECT_DOUBLE_EQ(b->getOpacity(0), 0.75);
}

TEST_F(RotoSelection, AnEditOfTheNodeParameterGoesToTheSelectedItemsOnly) {
    const BezierPtr c = square(context, 40, 0, 5);
    // Keeps c out of the selection whatever its creation did, so that it can serve as the
    // untouched control.
    context->clearSelection(RotoItem::eSelectionReasonOther);
    c->getOpacityKnob()->setValue(0.5);
    context->select(std::list<RotoItemPtr>{a, b}, RotoItem::eSelectionReasonOther);
    opacity().setValue(0.1);
    EXPECT_DOUBLE_EQ(a->getOpacity(0), 0.1);
    EXPECT_DOUBLE_EQ(b->getOpacity(0), 0.1);
    EXPECT_DOUBLE_EQ(c->getOpacity(0), 0.5);
    // One dimension of a colour leaves the other dimensions of each item alone.
    const double own[] = {0.1, 0.2, 0.3};
    for (int i = 0; i < 3; ++i) a->getColorKnob()->setValue(own[i], ViewSpec::all(), i);
    // Only dimension 0 is written, so a goes from {0.1, 0.2, 0.3} to {0.9, 0.2, 0.3}. Writing all
    // three would replace 0.2 and 0.3 by what the node parameter shows.
    dynamic_cast<Knob<double>&>(*nodeParam(node, "color")).setValue(0.9, ViewSpec::all(), 0);
    double colour[3];
    a->getColor(0, colour);
    EXPECT_EQ(std::vector<double>(colour, colour + 3), (std::vector<double>{0.9, 0.2, 0.3}));
}

TEST_F(RotoSelection, AnExpressionGoesToTheSelectedItemsAndTheirOwnShowsAsTheirValuesDo) {
    context->select(a, RotoItem::eSelectionReasonOther);
    opacity().setExpression(0, "0.5", false, false);
    const KnobIPtr ownOfA = a->getKnobByName("opacity");
    // The item receives the expression text itself, not just its result 0.5.
    EXPECT_EQ(ownOfA->getExpression(0), "0.5");
    // Selecting B shows B's parameter, which has no expression; an edit then goes to B without one.
    context->clearSelection(RotoItem::eSelectionReasonOther);
    context->select(b, RotoItem::eSelectionReasonOther);
    EXPECT_EQ(opacity().getExpression(0), "");
    opacity().setValue(0.4);
    EXPECT_EQ(b->getKnobByName("opacity")->getExpression(0), "");
    EXPECT_DOUBLE_EQ(b->getOpacity(0), 0.4);
    // Cleared in the panel, the expression leaves A with the next change.
    context->clearSelection(RotoItem::eSelectionReasonOther);
    context->select(a, RotoItem::eSelectionReasonOther);
    EXPECT_EQ(opacity().getExpression(0), "0.5");
    opacity().clearExpression(0, true);
    opacity().setValue(0.3);
    EXPECT_EQ(ownOfA->getExpression(0), "");
    // Reading 0.3 and not 0.5 shows that the expression no longer decides the value.
    EXPECT_DOUBLE_EQ(a->getOpacity(0), 0.3);
}

TEST_F(RotoSelection, APlainSetOnASelectedItemCountsAndShows) {
    context->select(a, RotoItem::eSelectionReasonOther);
    const auto own = std::dynamic_pointer_cast<KnobDouble>(a->getKnobByName("opacity"));
    // This edit runs the other way: made on the item's own parameter, it must appear in the node
    // parameter, while the unselected b keeps 0.75.
    own->setValue(0.6);
    EXPECT_DOUBLE_EQ(a->getOpacity(0), 0.6);
    EXPECT_DOUBLE_EQ(opacity().getValue(), 0.6);
    EXPECT_DOUBLE_EQ(b->getOpacity(0), 0.75);
    // A second key at the same time, as scripts set it, counts too.
    a->setOpacity(0.3, 5);
    // The second call replaces the key at time 5; a result of 0.3 would mean that the first key
    // was kept.
    a->setOpacity(0.4, 5);
    EXPECT_DOUBLE_EQ(a->getOpacity(5), 0.4);
    EXPECT_DOUBLE_EQ(opacity().getValueAtTime(5), 0.4);
}

TEST_F(RotoSelection, EnabledAndMixedStatesFollowWhatStaysSelected) {
    auto enabled = [&](const char* name) { return nodeParam(node, name)->isEnabled(0); };
    // The mixed-values mark is a signal to the widgets.
    bool mixed = false;
    // Just the last emitted value is kept. It starts as false, so a check for false also holds
    // before the first signal.
    QObject::connect(opacity().getSignalSlotHandler().get(), &KnobSignalSlotHandler::dirty,
                     [&mixed](bool value) { mixed = value; });
    auto dirty = [&]() { return mixed; };

    context->select(a, RotoItem::eSelectionReasonOther);
    EXPECT_TRUE(enabled("feather"));
    EXPECT_FALSE(enabled("brushSize"));
    EXPECT_FALSE(enabled("cloneTranslate"));
    EXPECT_TRUE(enabled("translate"));
    EXPECT_FALSE(dirty());

    context->select(b, RotoItem::eSelectionReasonOther);
    // The opacities 0.25 and 0.75 differ, which raises the mark; with one item left there is
    // nothing to differ from.
    EXPECT_TRUE(dirty());
    // Deselecting one of two shapes keeps the other editable.
    context->deselect(b, RotoItem::eSelectionReasonOther);
    EXPECT_TRUE(enabled("opacity"));
    EXPECT_FALSE(dirty());

    // Locking the last selected shape leaves nothing to edit; unlocking brings it back.
    context->select(b, RotoItem::eSelectionReasonOther);
    b->setLocked(true, false, RotoItem::eSelectionReasonOther);
    // The locked b stops counting without being deselected, so a alone decides: opacity stays
    // editable and the mark goes away.
    EXPECT_TRUE(enabled("opacity"));
    EXPECT_FALSE(dirty());
    a->setLocked(true, false, RotoItem::eSelectionReasonOther);
    EXPECT_FALSE(enabled("opacity"));
    context->clearSelection(RotoItem::eSelectionReasonOther);
    EXPECT_FALSE(enabled("translate"));
}

// A dimension that a selected shape's own parameter takes from another parameter cannot be edited through the node's
// parameter, whose value would go under the link and show nowhere; the other dimensions and parameters can.
TEST_F(RotoSelection, TheNodeParameterOfALinkedDimensionIsReadOnly) {
    // The links need a source outside the shapes, so a user parameter is added to the node by
    // script.
    runPython("app1." + node->getScriptName() + ".createDoubleParam('gain', 'Gain')\n");
    const KnobIPtr gain = node->getKnobByName("gain");
    ASSERT_TRUE(gain);
    const auto enabled = [&](const char* name, int dimension) { return nodeParam(node, name)->isEnabled(dimension); };
    context->select(a, RotoItem::eSelectionReasonOther);
    ASSERT_TRUE(enabled("opacity", 0));
    // Opacity is linked in its dimension 0, but translate in dimension 1 alone, so that its
    // dimension 0 can be seen to stay editable.
    ASSERT_TRUE(a->getOpacityKnob()->slaveTo(0, gain, 0));
    ASSERT_TRUE(a->getTranslateKnob()->slaveTo(1, gain, 0));
    EXPECT_FALSE(enabled("opacity", 0)) << "made read-only as the link is made";
    EXPECT_TRUE(enabled("translate", 0));
    EXPECT_FALSE(enabled("translate", 1));
    EXPECT_TRUE(enabled("feather", 0));
    // B's own are free, but an edit for both would go under A's link too.
    context->select(b, RotoItem::eSelectionReasonOther);
    EXPECT_FALSE(enabled("opacity", 0));
    context->clearSelection(RotoItem::eSelectionReasonOther);
    context->select(b, RotoItem::eSelectionReasonOther);
    EXPECT_TRUE(enabled("opacity", 0));
    context->clearSelection(RotoItem::eSelectionReasonOther);
    context->select(a, RotoItem::eSelectionReasonOther);
    EXPECT_FALSE(enabled("translate", 1)) << "read-only again as the linked shape is selected";
    // The link is cut while a is still selected, so the enabled state has to follow without a new
    // selection.
    a->getTranslateKnob()->unSlave(1, false);
    EXPECT_TRUE(enabled("translate", 1)) << "editable again as the link is cut";
}

TEST_F(RotoSelection, ALayerAndItsChildrenCountOnce) {
    const RotoLayerPtr layer = context->addLayer();
    layer->addItem(a);
    context->clearSelection(RotoItem::eSelectionReasonOther);
    // Here a comes in three ways: twice by name and once as a child of the layer.
    context->select(std::list<RotoItemPtr>{a, layer, b, a}, RotoItem::eSelectionReasonOther);
    // The first mention of each item sets the order, and the repeated a is dropped. The curves
    // list has no layer in it, just the shapes, with a once.
    EXPECT_EQ(context->getSelectedItems(), (std::list<RotoItemPtr>{a, layer, b}));
    EXPECT_EQ(context->getSelectedCurves(), (std::list<RotoDrawableItemPtr>{a, b}));
    context->deselect(layer, RotoItem::eSelectionReasonOther);
    // Deselecting the layer takes its child a along, although a was also selected by name.
    EXPECT_EQ(context->getSelectedItems(), (std::list<RotoItemPtr>{b}));
}

TEST_F(RotoSelection, ResetCentrePutsItInTheMiddleOfTheSelectedShapes) {
    context->select(std::list<RotoItemPtr>{a, b}, RotoItem::eSelectionReasonOther);
    context->resetTransformCenter();
    const auto center = std::dynamic_pointer_cast<KnobDouble>(nodeParam(node, "center"));
    RectD box;
    // The expected middle comes from the region that the context reports for both shapes, not from
    // fixed numbers, so the test holds whatever margin that region includes.
    context->getItemsRegionOfDefinition({a, b}, 0, ViewIdx(0), &box);
    EXPECT_DOUBLE_EQ(center->getValue(0), (box.x1 + box.x2) / 2);
    EXPECT_DOUBLE_EQ(center->getValue(1), (box.y1 + box.y2) / 2);
    // The edit reaches both shapes; nothing else moved.
    EXPECT_DOUBLE_EQ(a->getCenterKnob()->getValue(0), center->getValue(0));
    EXPECT_DOUBLE_EQ(b->getOpacity(0), 0.75);
}

}  // namespace
}  // namespace Ombrix::Test
