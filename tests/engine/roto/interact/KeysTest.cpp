/*
 * Sends keys and selection rectangles to the roto overlay and checks the resulting selection, box
 * mode, tool and undo steps. Modifier keys are remembered between events, so presses and releases
 * must be paired or cleared by a loss of focus. They also change what a rectangle does: replace
 * the selection, add to it or take points out. Changing the tool while a shape is being drawn
 * closes that shape, as an undo step of its own.
 */
#include "engine/roto/model/RotoContext.h"
#include "engine/roto/model/RotoLayer.h"
#include "tests/engine/roto/interact/RotoInteractTest.h"

namespace Ombrix::Test {
namespace {

class RotoKeys : public RotoInteractTest {
protected:
    void SetUp() override {
        RotoInteractTest::SetUp();
        a = square(context, 0, 0, 100);
        b = square(context, 200, 0, 100);
        useTool(eRotoToolSelectAll);
        node->setSettingsPanelVisible(true);
    }
    // Drops the shapes before the base releases the context they live in.
    void TearDown() override {
        a.reset();
        b.reset();
        RotoInteractTest::TearDown();
    }
    // Two points are the least that show the box, and Control has no effect on the mode without
    // one.
    void selectBothPointsOfA() { interact->setSelection({a}, {pairOf(a, 0), pairOf(a, 1)}); }
    static RotoPointPair pairOf(const BezierPtr& s, int i) {
        return {s->getControlPointAtIndex(i), s->getFeatherPointAtIndex(i)};
    }
    // The final true says that the mouse button has been released, which is when the selection is
    // applied.
    void rectangle(double x1, double y1, double x2, double y2) {
        effect->onInteractViewportSelectionUpdated(RectD(x1, y1, x2, y2), true);
    }
    /// Three points clicked with the Bezier tool: the shape being drawn, still open.
    BezierPtr drawOpenShape() {
        useTool(eRotoToolDrawBezier);
        click(500, 500);
        click(600, 500);
        click(600, 600);
        return interact->getBuiltBezier();
    }

    BezierPtr a, b;
};

TEST_F(RotoKeys, ControlAloneSwitchesTheBoxModeWhileHeld) {
    selectBothPointsOfA();
    ASSERT_TRUE(interact->isCpsBboxShown());
    EXPECT_TRUE(keyDown(eKeyControlLeft));
    // The press returns true because it changed the mode, and the release puts the first mode
    // back.
    EXPECT_EQ(interact->getTransformMode(), eSelectedCpsTransformModeRotateAndSkew);
    EXPECT_TRUE(keyUp(eKeyControlLeft));
    EXPECT_EQ(interact->getTransformMode(), eSelectedCpsTransformModeTranslateAndScale);

    // With Shift held the press does not switch, and so its release does not either.
    keyDown(eKeyShiftLeft);
    EXPECT_FALSE(keyDown(eKeyControlRight));
    keyUp(eKeyShiftLeft);
    EXPECT_FALSE(keyUp(eKeyControlRight));
    EXPECT_EQ(interact->getTransformMode(), eSelectedCpsTransformModeTranslateAndScale);

    // After Ctrl+A the release neither switches nor keeps the flag.
    keyDown(eKeyControlLeft);
    keyUp(eKeyControlLeft);
    interact->selectAll();
    EXPECT_FALSE(keyDown(eKeyControlLeft));
    EXPECT_FALSE(keyUp(eKeyControlLeft));
    EXPECT_EQ(interact->getTransformMode(), eSelectedCpsTransformModeTranslateAndScale);
    // The selection is the same as for the press before, which did nothing. So it was the flag
    // left by selectAll that blocked it, not a hidden box, and the release in between cleared that
    // flag.
    EXPECT_TRUE(keyDown(eKeyControlLeft));
    keyUp(eKeyControlLeft);

    // One selected point shows no box: Control changes nothing.
    interact->setSelection({a}, {pairOf(a, 0)});
    EXPECT_FALSE(keyDown(eKeyControlLeft));
    EXPECT_EQ(interact->getTransformMode(), eSelectedCpsTransformModeTranslateAndScale);
    keyUp(eKeyControlLeft);
}

TEST_F(RotoKeys, ModifierCountsNeverGoBelowZeroAndFocusLossClearsThem) {
    // A release without a press must leave the count at 0. At -1 the next press would bring it to
    // 0 and Shift would read as up.
    EXPECT_FALSE(keyUp(eKeyShiftLeft));
    keyDown(eKeyShiftLeft);
    EXPECT_TRUE(interact->isShiftDown());
    keyDown(eKeyShiftRight);
    keyUp(eKeyShiftLeft);
    // Two Shift keys went down and one came up, so the count is 1 and Shift is still held.
    EXPECT_TRUE(interact->isShiftDown());
    // The right Shift is still down at this point, and its release may go to another window.
    // Clearing the count keeps Shift from staying on for good.
    EXPECT_TRUE(effect->onOverlayFocusLost_public(time, RenderScale(1.), ViewIdx(0)));
    EXPECT_FALSE(interact->isShiftDown());
    keyDown(eKeyShiftLeft);
    keyUp(eKeyShiftLeft);
    EXPECT_FALSE(interact->isShiftDown());
    EXPECT_FALSE(effect->onOverlayKeyRepeat_public(time, RenderScale(1.), ViewIdx(0), eKeyShiftLeft, 0));
}

TEST_F(RotoKeys, EscapeClosesTheShapeBeingDrawn) {
    useTool(eRotoToolDrawBezier);
    // With no shape in progress Escape has nothing to close and is reported as unhandled.
    EXPECT_FALSE(keyDown(eKeyEscape));
    click(500, 500);
    click(600, 500);
    const BezierPtr shape = interact->getBuiltBezier();
    ASSERT_TRUE(shape);
    EXPECT_TRUE(keyDown(eKeyEscape));
    EXPECT_TRUE(shape->isCurveFinished());
    EXPECT_FALSE(interact->getBuiltBezier());
    EXPECT_EQ(interact->getSelectedTool(), eRotoToolSelectAll);
}

TEST_F(RotoKeys, AShapeThatAnotherToolClosesIsOpenAgainOnUndo) {
    const BezierPtr shape = drawOpenShape();
    ASSERT_TRUE(shape);
    // Counted after drawing, so the commands pushed by the clicks do not blur the single step
    // expected from the tool change.
    const std::size_t steps = gui->commands.size();
    useTool(eRotoToolDrawEllipse);
    EXPECT_TRUE(shape->isCurveFinished());
    ASSERT_EQ(gui->commands.size(), steps + 1) << "the closing is a step of its own";
    gui->commands.back()->undo();
    EXPECT_FALSE(shape->isCurveFinished());
    // The undo takes back the closing alone and leaves the three clicked points in place.
    EXPECT_EQ(shape->getControlPointsCount(), 3);
    gui->commands.back()->redo();
    EXPECT_TRUE(shape->isCurveFinished());
}

TEST_F(RotoKeys, AToolThatAStepPutsBackClosesNothingOfItsOwn) {
    // Undo of the closing leaves the shape open under the Ellipse tool; the user picks the Bezier tool again, then
    // redoes: the step puts the Ellipse tool back and closes the shape itself, with no step pushed from inside it.
    const BezierPtr shape = drawOpenShape();
    ASSERT_TRUE(shape);
    useTool(eRotoToolDrawEllipse);
    // Keeps the command itself, because the tool changes below must not alter which step is undone
    // and redone.
    const std::shared_ptr<UndoCommand> closing = gui->commands.back();
    closing->undo();
    ASSERT_FALSE(shape->isCurveFinished());
    useTool(eRotoToolDrawBezier);
    const std::size_t steps = gui->commands.size();
    closing->redo();
    EXPECT_EQ(gui->commands.size(), steps) << "no step pushed while one is redone";
    EXPECT_TRUE(shape->isCurveFinished());
    EXPECT_EQ(interact->getSelectedTool(), eRotoToolDrawEllipse);
    closing->undo();
    EXPECT_EQ(gui->commands.size(), steps) << "nor while one is undone";
    EXPECT_FALSE(shape->isCurveFinished());
}

TEST_F(RotoKeys, ARectanglePicksThePointsTheToolSelects) {
    // The rectangle also covers the feather points, which lie on the control points of a fresh
    // square. Counting them separately would give 4 instead of 2.
    rectangle(-10, -10, 110, 10);  // a's two bottom points
    EXPECT_EQ(interact->getSelectedCps().size(), 2u) << "each point once, with its feather point";
    EXPECT_EQ(interact->getSelectedItems(), (std::list<RotoDrawableItemPtr>{a}));

    useTool(eRotoToolSelectPoints);
    // While dragging, the rectangle already covers both squares but the old selection of 2 points
    // stays. The same rectangle with the button released gives 2 + 2 = 4.
    effect->onInteractViewportSelectionUpdated(RectD(-10, -10, 310, 10), false);
    EXPECT_EQ(interact->getSelectedCps().size(), 2u) << "nothing until the button is released";
    rectangle(-10, -10, 310, 10);
    EXPECT_EQ(interact->getSelectedCps().size(), 4u);
    for (const RotoPointPair& pair : interact->getSelectedCps()) EXPECT_FALSE(pair.first->isFeatherPoint());
    EXPECT_EQ(interact->getSelectedItems(), (std::list<RotoDrawableItemPtr>{a, b}));

    // Shift adds without repeating a shape; Shift and Ctrl take points out.
    keyDown(eKeyShiftLeft);
    // Adds the two top points of the first square to the four bottom ones, making 6. That square
    // was already selected, so the number of shapes stays at 2.
    rectangle(-10, 90, 110, 110);
    EXPECT_EQ(interact->getSelectedCps().size(), 6u);
    EXPECT_EQ(interact->getSelectedItems().size(), 2u);
    keyDown(eKeyControlLeft);
    // With both modifiers held, the two bottom points of the first square leave the selection: 6 -
    // 2 = 4.
    rectangle(-10, -10, 110, 10);
    EXPECT_EQ(interact->getSelectedCps().size(), 4u);
    keyUp(eKeyControlLeft);
    keyUp(eKeyShiftLeft);
}

TEST_F(RotoKeys, ARectanglePicksTheDrawnPointsOfATransformedShape) {
    // The translation moves where the square is drawn, from x 200 to x 1200, so the rectangle at
    // the old place finds nothing. The selection box is in drawn coordinates too.
    b->getTranslateKnob()->setValues(1000, 0, ViewSpec::all(), eValueChangedReasonUserEdited);
    rectangle(150, -10, 350, 110);
    EXPECT_FALSE(interact->hasSelection());
    rectangle(1150, -10, 1350, 10);
    EXPECT_EQ(interact->getSelectedItems(), (std::list<RotoDrawableItemPtr>{b}));
    EXPECT_EQ(interact->getSelectedCps().size(), 2u);
    EXPECT_DOUBLE_EQ(interact->getSelectedCpsBbox().left(), 1200);
}

TEST_F(RotoKeys, LockedShapesAndStickySelection) {
    b->setLocked(true, false, RotoItem::eSelectionReasonOther);
    // The rectangle covers both squares, but the locked one is skipped.
    rectangle(-10, -10, 310, 110);
    EXPECT_EQ(interact->getSelectedItems(), (std::list<RotoDrawableItemPtr>{a}));
    setToggle("stickySelectionEnabledButton", true);
    // An empty rectangle normally clears the selection. With the sticky toggle on, neither that
    // nor a clear request from the viewport does.
    rectangle(1000, 1000, 1100, 1100);
    EXPECT_EQ(interact->getSelectedItems().size(), 1u);
    effect->onInteractViewportSelectionCleared();
    EXPECT_TRUE(interact->hasSelection());
    setToggle("stickySelectionEnabledButton", false);
    rectangle(1000, 1000, 1100, 1100);
    EXPECT_FALSE(interact->hasSelection());
    // Clearing through the overlay has to reach the selection of the context as well.
    EXPECT_TRUE(context->getSelectedItems().empty());
}

}  // namespace
}  // namespace Ombrix::Test
