/*
 * Drives the editing actions of the roto overlay on two squares, by mouse clicks, by button knobs
 * and by direct calls on the interact. An action takes its targets from the current selection,
 * changes the shapes and, where undo is checked, leaves a command in the gui's list. The tests
 * compare point positions, text dumps and selection sizes before and after. Selection is kept both
 * in the interact and in the roto context, and the two are expected to follow each other.
 */
#include "engine/knobs/types/KnobChoice.h"
#include "engine/roto/model/RotoContext.h"
#include "engine/roto/model/RotoLayer.h"
#include "tests/engine/roto/interact/RotoInteractTest.h"

namespace Ombrix::Test {
namespace {

class RotoEditing : public RotoInteractTest {
protected:
    // The base comes first because the squares are built in the context it provides. They span x 0
    // to 100 and x 200 to 300, so a position tells which shape it belongs to.
    void SetUp() override {
        RotoInteractTest::SetUp();
        a = square(context, 0, 0, 100);
        b = square(context, 200, 0, 100);
        useTool(eRotoToolSelectAll);
    }
    // The shapes are released before the base tears down, so that the fixture holds no item of a
    // context that is going away.
    void TearDown() override {
        a.reset();
        b.reset();
        RotoInteractTest::TearDown();
    }
    static RotoPointPair pairOf(const BezierPtr& s, int i) {
        return {s->getControlPointAtIndex(i), s->getFeatherPointAtIndex(i)};
    }
    std::vector<std::string> menu() const {
        std::vector<std::string> ids;
        for (const ChoiceOption& option : param<KnobChoice>("OmbrixOfxParamRightClickMenu")->getEntries_mt_safe())
            ids.push_back(option.id);
        return ids;
    }

    BezierPtr a, b;
};

TEST_F(RotoEditing, RightClicksFillTheMenuForAPointOrACurve) {
    // (0, 0) is a corner of the first square and brings up the actions for a point. (50, 0) lies
    // on the edge between two corners and brings up those for a curve.
    click(0, 0, ePenTypeRightButton);
    EXPECT_EQ(menu(), (std::vector<std::string>{"removeItemsAction", "SmoothItemsAction", "cuspItemsAction",
                                                "removeItemsFeatherAction", "nudgeLeftAction", "nudgeBottomAction",
                                                "nudgeRightAction", "nudgeTopAction"}));
    EXPECT_EQ(interact->getState(), eEventStateNone);
    click(50, 0, ePenTypeRightButton);
    EXPECT_EQ(menu(), (std::vector<std::string>{"selectAllAction", "removeItemsAction", "OpenCloseShapeTool",
                                                "SmoothItemsAction", "cuspItemsAction", "removeItemsFeatherAction",
                                                "lockShapesAction"}));
    // Two pencil clicks leave an open curve. Its menu offers neither the open/close entry nor the
    // removal of feathers.
    useTool(eRotoToolPencil);
    click(500, 500);
    click(600, 500);
    const BezierPtr open = interact->getBuiltBezier();
    ASSERT_TRUE(open && open->isOpenBezier());
    keyDown(eKeyEscape);
    useTool(eRotoToolSelectAll);
    click(550, 500, ePenTypeRightButton);
    EXPECT_EQ(menu(), (std::vector<std::string>{"selectAllAction", "removeItemsAction", "SmoothItemsAction",
                                                "cuspItemsAction", "lockShapesAction"}));
}

TEST_F(RotoEditing, RemovingTheFeatherOfTwoPointsOfOneShapeUndoesInOneStep) {
    // Pulls the four feather points off their control points, alternately left and right, so that
    // a removal is visible at every index.
    for (int i = 0; i < 4; ++i) a->moveFeatherByIndex(i, 0, i % 2 ? 5 : -5, -5);
    interact->setSelection({a}, {pairOf(a, 0), pairOf(a, 2)});
    const std::string before = snapshot();
    EXPECT_TRUE(interact->removeFeatherForSelectedCurve());
    // Points 0 and 2 were selected, yet the feather is gone from all four: the removal works on
    // the whole shape. It must therefore run once for the shape and push one command, or a single
    // undo would not restore it.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(positionOf(a->getFeatherPointAtIndex(i)), positionOf(a->getControlPointAtIndex(i))) << i;
    ASSERT_EQ(gui->commands.size(), 1u);
    gui->commands[0]->undo();
    EXPECT_EQ(snapshot(), before);
}

TEST_F(RotoEditing, SmoothingPrefersTheSelectedPointsOverTheSelectedShapes) {
    // The shape is selected along with its point 1. The point wins, so point 0 must stay as it
    // was.
    interact->setSelection({a}, {pairOf(a, 1)});
    const std::string untouched = dumpPoint(*a->getControlPointAtIndex(0));
    EXPECT_TRUE(interact->smoothSelectedCurve());
    EXPECT_EQ(dumpPoint(*a->getControlPointAtIndex(0)), untouched);
    EXPECT_NE(dumpPoint(*a->getControlPointAtIndex(1)), untouched);
    interact->clearSelection();
    EXPECT_FALSE(interact->smoothSelectedCurve());
    EXPECT_FALSE(interact->cuspSelectedCurve());
    EXPECT_FALSE(interact->removeFeatherForSelectedCurve());
    EXPECT_FALSE(interact->moveSelectedCpsWithKeyArrows(1, 0));
}

TEST_F(RotoEditing, NudgingMovesEveryPointOfTheSelectedShapesOncePerScreenPixel) {
    // One screen pixel is 2 units here, so a nudge to the right moves x by 2.
    viewport.pixelScale = 2.;
    // The first square is passed twice but kept once. Moved twice, its corner would end at x 4
    // instead of 2.
    interact->setSelection({a, b, a}, {});
    EXPECT_EQ(interact->getSelectedItems().size(), 2u);
    trigger("nudgeRightAction");
    EXPECT_EQ(positionOf(a->getControlPointAtIndex(0)), QPointF(2, 0));
    EXPECT_EQ(positionOf(b->getFeatherPointAtIndex(2)), QPointF(302, 100));
    // A script presses the button without a viewer: one unit per pixel.
    effect->setCurrentViewportForOverlays_public(nullptr);
    trigger("nudgeTopAction");
    EXPECT_EQ(positionOf(a->getControlPointAtIndex(0)), QPointF(2, 1));
}

TEST_F(RotoEditing, ANodeNoViewerHasSeenAnswersItsActionButtons) {
    // A script's node: no viewer, no settings panel, the selection made through the context.
    const NodePtr scripted = makeRoto(false);
    const BezierPtr shape = square(contextOf(scripted), 0, 0, 100);
    // Selecting through the context has to be enough for the buttons below, as nothing is set on
    // an interact here.
    contextOf(scripted)->select(shape, RotoItem::eSelectionReasonOther);
    const EffectInstancePtr scriptedEffect = scripted->getEffectInstance();
    scriptedEffect->getKnobByNameAndType<KnobButton>("SmoothItemsAction")->trigger();
    double x, y;
    // On a sharp corner the right tangent lies on the point itself, here (0, 0), so a tangent
    // anywhere else proves the smoothing.
    shape->getControlPointAtIndex(0)->getRightBezierPointAtTime(true, 0, ViewIdx(0), &x, &y);
    EXPECT_NE(QPointF(x, y), QPointF(0, 0)) << "the point was smoothed";
    scriptedEffect->getKnobByNameAndType<KnobButton>("nudgeRightAction")->trigger();
    EXPECT_EQ(positionOf(shape->getControlPointAtIndex(1)), QPointF(101, 0));
}

TEST_F(RotoEditing, LockingALayerDropsItsShapesAndUnlockingSelectsThem) {
    // The base layer holds both squares. Unlocking it selects the two of them, although just one
    // was selected before the lock.
    const RotoLayerPtr layer = baseOf(node);
    interact->setSelection({a}, {pairOf(a, 0)});
    layer->setLocked(true, false, RotoItem::eSelectionReasonOther);
    EXPECT_TRUE(interact->getSelectedItems().empty());
    EXPECT_TRUE(interact->getSelectedCps().empty());
    layer->setLocked(false, false, RotoItem::eSelectionReasonOther);
    EXPECT_EQ(interact->getSelectedItems().size(), 2u);
    EXPECT_EQ(context->getSelectedItems().size(), 2u);

    trigger("lockShapesAction");
    EXPECT_TRUE(a->isLockedRecursive() && b->isLockedRecursive());
    EXPECT_FALSE(interact->hasSelection());
}

TEST_F(RotoEditing, SelectAllTakesActiveItemsThenTheirPoints) {
    interact->clearSelection();
    // The first press takes the two shapes without points, the second their 2 * 4 = 8 points, and
    // a third changes nothing.
    trigger("selectAllAction");
    EXPECT_EQ(interact->getSelectedItems().size(), 2u);
    EXPECT_TRUE(interact->getSelectedCps().empty());
    trigger("selectAllAction");
    EXPECT_EQ(interact->getSelectedCps().size(), 8u);
    trigger("selectAllAction");
    EXPECT_EQ(interact->getSelectedCps().size(), 8u);
    trigger("removeItemsAction");
    EXPECT_TRUE(context->getCurvesByRenderOrder(false).empty());
    // The shape is still held by the fixture after its removal, so its points can be counted once
    // the undo has put it back.
    gui->commands.back()->undo();
    EXPECT_EQ(a->getControlPointsCount(), 4);
}

}  // namespace
}  // namespace Ombrix::Test
