/*
 * Drives the selection, point and shape-drawing tools with clicks, drags and double clicks, and
 * checks the tool, the event state, the selection and the point positions that result. Tests pick
 * a tool first, then send pen events at canvas positions; the event state is read between press
 * and release, while the gesture is still running. Existing shapes come from square(), and drawn
 * ones from the tools themselves. Positions read from a point are those stored in the shape, while
 * clicks land where the shape is drawn, so the two differ once a shape is translated.
 */
#include <cmath>

#include "engine/knobs/types/KnobDouble.h"
#include "engine/roto/model/RotoContext.h"
#include "engine/roto/model/RotoLayer.h"
#include "tests/engine/roto/interact/RotoInteractTest.h"

namespace Ombrix::Test {
namespace {

using RotoPointer = RotoInteractTest;

TEST_F(RotoPointer, ANewNodeStartsWithItsInitialToolAndRole) {
    EXPECT_EQ(interact->getSelectedTool(), eRotoToolDrawBezier);
    EXPECT_EQ(interact->getSelectedRole(), eRotoRoleEditBezier);
    // Makes a new node in the same test, so the interaction, effect and context read below are no
    // longer those of the plain roto node.
    makeNode(true);
    EXPECT_EQ(interact->getSelectedTool(), eRotoToolPaintSolid);
    EXPECT_EQ(interact->getSelectedRole(), eRotoRolePaintBrush);
    // The shape settings hide while a painting role is current.
    EXPECT_TRUE(param<KnobI>("featherLinkEnabledButton")->getInViewerContextSecret());
    // The brush settings mirror the shape settings: visible while painting and hidden for the
    // selection role, as checked again after the tool change below.
    EXPECT_FALSE(param<KnobI>("sizeSpinbox")->getInViewerContextSecret());
    useTool(eRotoToolSelectAll);
    EXPECT_EQ(interact->getSelectedRole(), eRotoRoleSelection);
    EXPECT_FALSE(param<KnobI>("featherLinkEnabledButton")->getInViewerContextSecret());
    EXPECT_TRUE(param<KnobI>("sizeSpinbox")->getInViewerContextSecret());
    // One role is on; each role keeps the button of its last tool.
    EXPECT_FALSE(param<KnobBoolBase>("PaintBrushToolButton")->getValue());
    EXPECT_TRUE(param<KnobBoolBase>("SelectionToolButton")->getValue());
    EXPECT_TRUE(param<KnobBoolBase>("SelectAllTool")->getValue());
}

TEST_F(RotoPointer, ClicksDrawABezierThatTheFirstPointCloses) {
    useTool(eRotoToolDrawBezier);
    EXPECT_TRUE(click(0, 0));
    EXPECT_TRUE(click(100, 0));
    EXPECT_TRUE(click(100, 100));
    // Taken before the closing click, since the interaction lets go of the shape when it is
    // finished.
    const BezierPtr shape = interact->getBuiltBezier();
    ASSERT_TRUE(shape);
    // One point per click; the count is the same after closing, so the closing click must not add
    // a fourth.
    EXPECT_EQ(shape->getControlPointsCount(), 3);
    EXPECT_FALSE(shape->isCurveFinished());
    // Closing leaves the last pointer position where the previous click put it.
    EXPECT_TRUE(click(3, -2));
    EXPECT_TRUE(shape->isCurveFinished());
    EXPECT_FALSE(interact->getBuiltBezier());
    EXPECT_EQ(interact->getSelectedTool(), eRotoToolSelectAll);
    EXPECT_EQ(interact->getLastMousePos(), QPointF(100, 100));
    EXPECT_EQ(shape->getControlPointsCount(), 3);
}

TEST_F(RotoPointer, TheFirstPointOfATransformedShapeBeingDrawnIsHitWhereItIsDrawn) {
    useTool(eRotoToolDrawBezier);
    click(0, 0);
    click(100, 0);
    const BezierPtr shape = interact->getBuiltBezier();
    ASSERT_TRUE(shape);
    // Only the transform moves: the first point is still stored at (0, 0) but is drawn at (1000,
    // 0).
    shape->getTranslateKnob()->setValues(1000, 0, ViewSpec::all(), eValueChangedReasonUserEdited);
    click(0, 0);  // where the first point is stored, not drawn: a new point
    EXPECT_EQ(shape->getControlPointsCount(), 3);
    EXPECT_FALSE(shape->isCurveFinished());
    // About 3.6 units from (1000, 0), where the first point is drawn, so it closes the shape and
    // the count stays at three.
    click(1003, 2);
    EXPECT_TRUE(shape->isCurveFinished());
    EXPECT_EQ(shape->getControlPointsCount(), 3);
}

TEST_F(RotoPointer, AnotherDrawingToolFinishesTheShapeBeingDrawn) {
    useTool(eRotoToolDrawBezier);
    click(0, 0);
    click(100, 0);
    const BezierPtr shape = interact->getBuiltBezier();
    ASSERT_TRUE(shape);
    // Choosing another drawing tool is enough; no pen event is needed to finish the two-point
    // shape, and its selection goes too.
    useTool(eRotoToolDrawEllipse);
    EXPECT_TRUE(shape->isCurveFinished());
    EXPECT_FALSE(interact->hasSelection());
    // The next click of the Bezier tool forgets the finished shape and makes nothing.
    useTool(eRotoToolDrawBezier);
    // The click is reported as used even though it adds no shape, which is why the number of
    // curves is checked as well.
    EXPECT_TRUE(click(300, 300));
    EXPECT_FALSE(interact->getBuiltBezier());
    EXPECT_EQ(interact->getSelectedTool(), eRotoToolSelectAll);
    EXPECT_EQ(context->getCurvesByRenderOrder(false).size(), 1u);
}

TEST_F(RotoPointer, EllipseAndRectangleAreDraggedOutAndEvaluateOnPenUp) {
    useTool(eRotoToolDrawRectangle);
    drag({{10, 10}, {50, 30}, {110, 60}});
    const BezierPtr rectangle = onlyShape();
    // Guards the uses below, as onlyShape() gives null when nothing was drawn.
    ASSERT_TRUE(rectangle);
    EXPECT_EQ(rectangle->getControlPointsCount(), 4);
    EXPECT_EQ(interact->getSelectedTool(), eRotoToolSelectAll);
    // One undo entry for the whole drag; its box is the last one.
    ASSERT_EQ(gui->commands.size(), 1u);
    // Starts beyond any coordinate of the drag, so that the first point read replaces all four
    // limits.
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    for (const BezierCPPtr& p : rectangle->getControlPoints()) {
        const QPointF q = positionOf(p);
        minX = std::min(minX, q.x()), maxX = std::max(maxX, q.x());
        minY = std::min(minY, q.y()), maxY = std::max(maxY, q.y());
    }
    EXPECT_DOUBLE_EQ(minX, 10);
    EXPECT_DOUBLE_EQ(maxX, 110);
    // Checks the height alone, 60 - 10 = 50, and so does not fix where the rectangle lies
    // vertically.
    EXPECT_DOUBLE_EQ(std::abs(maxY - minY), 50);
    gui->commands[0]->undo();
    // The single undo has to remove the whole shape, not merely shrink it to the size it had at an
    // earlier motion.
    EXPECT_FALSE(onlyShape());
}

TEST_F(RotoPointer, APointIsPickedBeforeATangentAndDraggedThroughUndoableMoves) {
    const BezierPtr shape = square(context, 0, 0, 100);
    const BezierCPPtr cp = shape->getControlPointAtIndex(1);
    // A tangent handle 4 units from the point: a click between them takes the point.
    shape->setLeftBezierPoint(1, 0, 96, 0);
    shape->setRightBezierPoint(1, 0, 104, 0);
    useTool(eRotoToolSelectAll);
    interact->setSelection(shape, {cp, shape->getFeatherPointAtIndex(1)});
    // Two units from the point at (100, 0) and two from its right handle at (104, 0), so the
    // distance alone cannot decide.
    press(102, 0);
    EXPECT_EQ(interact->getState(), eEventStateDraggingControlPoint);
    move(112, 5);
    move(122, 10);
    release(122, 10);
    // The pointer went from (102, 0) to (122, 10), a shift of (20, 10). Applied to (100, 0) this
    // gives (120, 10): the point keeps its distance from the pointer and does not jump to it.
    EXPECT_EQ(positionOf(cp), QPointF(120, 10));
    EXPECT_EQ(interact->getState(), eEventStateNone);
    // A click on a tangent handle away from any point grabs it.
    shape->setRightBezierPoint(1, 0, 140, 10);
    // One unit from the handle and some 20 from the point now at (120, 10), so the point no longer
    // takes the click.
    press(140, 11);
    EXPECT_EQ(interact->getState(), eEventStateDraggingRightTangent);
    release(124, 10);
}

TEST_F(RotoPointer, ShiftClickTogglesAPointAndTheSelectShapesToolNeverDrags) {
    const BezierPtr shape = square(context, 0, 0, 100);
    useTool(eRotoToolSelectPoints);
    click(0, 0);
    keyDown(eKeyShiftLeft);
    click(100, 0);
    // The first click selected one point, and Shift adds the second instead of replacing it.
    EXPECT_EQ(interact->getSelectedCps().size(), 2u);
    EXPECT_TRUE(interact->isCpsBboxShown());
    // Shift-clicking a selected point unselects it but still drags it.
    press(100, 0);
    EXPECT_EQ(interact->getSelectedCps().size(), 1u);
    // The point has just left the selection, yet the drag state is set, so the state cannot be
    // derived from the selection.
    EXPECT_EQ(interact->getState(), eEventStateDraggingControlPoint);
    release(100, 0);
    keyUp(eKeyShiftLeft);

    useTool(eRotoToolSelectShapes);
    // The press lands on the bottom edge and is used to select the shape, but it starts no drag.
    EXPECT_TRUE(press(50, 0));
    EXPECT_EQ(interact->getState(), eEventStateNone);
    move(70, 20);
    release(70, 20);
    // The pointer moved by (20, 20) while pressed; the corner has to stay where it was.
    EXPECT_EQ(positionOf(shape->getControlPointAtIndex(0)), QPointF(0, 0));
    EXPECT_EQ(interact->getSelectedItems(), (std::list<RotoDrawableItemPtr>{shape}));
}

TEST_F(RotoPointer, DraggingACurveMovesTheWholeShapeAndDoubleClickSelectsItsPoints) {
    const BezierPtr shape = square(context, 0, 0, 100);
    useTool(eRotoToolSelectAll);
    // Pressed in the middle of the bottom edge and moved by (20, 5), which takes the corner (100,
    // 100) to (120, 105).
    drag({{50, 0}, {60, 0}, {70, 5}});
    EXPECT_EQ(positionOf(shape->getControlPointAtIndex(2)), QPointF(120, 105));
    // The bottom edge now runs at y = 5 from x = 20 to 120, so (70, 5) is a double click on the
    // curve.
    EXPECT_EQ(effect->onOverlayPenDoubleClicked_public(time, RenderScale(1.), ViewIdx(0), QPointF(), QPointF(70, 5)),
              true);
    EXPECT_EQ(interact->getSelectedCps().size(), 4u);
    const RotoSelectionBox& box = interact->getSelectedCpsBbox();
    EXPECT_DOUBLE_EQ(box.left(), 20);
    EXPECT_DOUBLE_EQ(box.right(), 120);
    // The y axis points up: top is the larger value, 105, and bottom the smaller, 5.
    EXPECT_DOUBLE_EQ(box.top(), 105);
    EXPECT_DOUBLE_EQ(box.bottom(), 5);
    useTool(eRotoToolAddPoints);
    // With the tool for adding points the same double click is left unused.
    EXPECT_FALSE(
        effect->onOverlayPenDoubleClicked_public(time, RenderScale(1.), ViewIdx(0), QPointF(), QPointF(70, 5)));
}

TEST_F(RotoPointer, TheBoxOfATransformedShapeIsWhereItsPointsAreDrawnAndScalesThere) {
    const BezierPtr shape = square(context, 0, 0, 100);
    shape->getTranslateKnob()->setValues(1000, 1000, ViewSpec::all(), eValueChangedReasonUserEdited);
    useTool(eRotoToolSelectAll);
    // A double click on the drawn bottom edge selects all four points, which is what gives the
    // interaction a box.
    ASSERT_TRUE(
        effect->onOverlayPenDoubleClicked_public(time, RenderScale(1.), ViewIdx(0), QPointF(), QPointF(1050, 1000)));
    const RotoSelectionBox& box = interact->getSelectedCpsBbox();
    EXPECT_EQ(std::vector<double>({box.left(), box.right(), box.bottom(), box.top()}),
              std::vector<double>({1000, 1100, 1000, 1100}));
    // The top handle dragged to twice its distance from the centre doubles the height about the drawn centre.
    press(1050, 1115);  // the handle's arrow
    EXPECT_EQ(interact->getState(), eEventStateDraggingBBoxMidTop);
    move(1050, 1180);
    release(1050, 1180);
    EXPECT_EQ(std::vector<double>({box.left(), box.right(), box.bottom(), box.top()}),
              std::vector<double>({1000, 1100, 950, 1150}));
    // The point is drawn at y = 950 but stored without the translation of 1000, hence -50. Its x
    // stays, as this handle scales the height alone.
    EXPECT_EQ(positionOf(shape->getControlPointAtIndex(0)), QPointF(0, -50));
}

TEST_F(RotoPointer, ASkewDragThroughTheCentreChangesNothing) {
    const BezierPtr shape = square(context, 0, 0, 100);
    useTool(eRotoToolSelectAll);
    // Selects all the points, so that the box and its arrows exist before Control changes their
    // mode.
    effect->onOverlayPenDoubleClicked_public(time, RenderScale(1.), ViewIdx(0), QPointF(), QPointF(50, 0));
    keyDown(eKeyControlLeft);
    ASSERT_EQ(interact->getTransformMode(), eSelectedCpsTransformModeRotateAndSkew);
    // Taken after the selection and before the press, so the comparison covers the skew drag and
    // nothing else.
    const std::string before = snapshot();
    press(115, 50);  // the arrow of the middle of the right edge
    ASSERT_EQ(interact->getState(), eEventStateDraggingBBoxMidRight);
    move(50, 60);  // straight above the centre: the skew would be infinite
    release(50, 60);
    keyUp(eKeyControlLeft);
    EXPECT_EQ(snapshot(), before);
    for (const BezierCPPtr& p : shape->getControlPoints()) {
        const QPointF q = positionOf(p);
        EXPECT_TRUE(std::isfinite(q.x()) && std::isfinite(q.y()));
    }
}

TEST_F(RotoPointer, EveryEditUndoesToTheExactShapesAndRedoesThem) {
    const double d = 50. / std::sqrt(2.);  // the ellipse's curve at 45 degrees from its centre (450, 450)
    // How far the ellipse's right point is from its upper tangent handle, about 27.6 units. A
    // later step uses it to press on that handle.
    const double handle = 50. * 0.551915024494;
    useTool(eRotoToolSelectAll);
    // The steps share one scene and count on the positions left by those before them, so moving or
    // dropping one shifts the targets of the rest.
    checkUndoRedo({
        [&] {
            useTool(eRotoToolDrawBezier);
            click(0, 0);
            click(200, 0);
            // Presses at the third point and pulls its tangents in the same gesture, so this point
            // is curved while the first segment stays straight.
            drag({{200, 200}, {220, 210}, {240, 230}});  // a point with its tangents dragged out
            click(0, 0);                                 // closes
        },
        [&] {
            useTool(eRotoToolDrawEllipse);
            // From (400, 400) to (500, 500): centre (450, 450) and radius 50, the values that d
            // and handle were worked out for.
            drag({{400, 400}, {450, 430}, {500, 500}});
        },
        [&] {
            // Moves the point by (30, -20) to (230, -20). The middle of the segment from (0, 0) is
            // then (115, -10), where the next step presses.
            drag({{200, 0}, {215, -10}, {230, -20}});
        },  // a point of the Bezier
        [&] {
            // Shifts the whole Bezier by (20, 20), which takes (0, 0) to (20, 20) and (230, -20)
            // to (250, 0). The steps that remove and smooth points click exactly there.
            drag({{115, -10}, {125, 0}, {135, 10}});
        },  // its straight first segment: the whole shape
        [&] {
            keyDown(eKeyControlLeft);
            keyDown(eKeyAltLeft);
            // About (485.4, 414.6), on the lower right of the curve; both keys are held by key
            // events, as the pen events carry no modifiers.
            click(450 + d, 450 - d);  // Ctrl+Alt on the ellipse's curve adds a point
            keyUp(eKeyAltLeft);
            keyUp(eKeyControlLeft);
        },
        [&] {
            useTool(eRotoToolRemovePoints);
            click(250, 0);
        },
        [&] {
            useTool(eRotoToolSmoothPoints);
            click(20, 20);
        },
        [&] {
            useTool(eRotoToolSelectAll);
            // About (414.6, 485.4), on the upper left of the curve and so well away from the point
            // that was just added.
            effect->onOverlayPenDoubleClicked_public(time, RenderScale(1.), ViewIdx(0), QPointF(),
                                                     QPointF(450 - d, 450 + d));
            // The later steps count on a shift of one unit each way: the ellipse's right point is
            // then looked for at (501, 451) instead of (500, 450).
            trigger("nudgeRightAction");
            trigger("nudgeTopAction");
        },
        [&] {
            // Pressed 14 units to the right of that point, along the bar that leads to its feather
            // point.
            drag({{515, 451}, {520, 451}, {525, 452}});
        },  // the feather bar of the ellipse's right point
        [&] {
            // Selects the point first; its tangent handle is then pressed at about (501, 478.6),
            // that is 451 plus 27.6.
            click(501, 451);
            drag({{501, 451 + handle}, {506, 456 + handle}, {511, 461 + handle}});  // its upper tangent handle
        },
        [&] {
            // The box of all the ellipse's points: its bottom-left arrow scales, and with Control held rotates.
            effect->onOverlayPenDoubleClicked_public(time, RenderScale(1.), ViewIdx(0), QPointF(),
                                                     QPointF(450 - d, 450 + d));
            const auto dragBottomLeft = [&](double dx, double dy) {
                // Read anew at each call, because the first transform changes the box and with it
                // the place of the arrow, 7.5 units outside the corner on both axes.
                const RotoSelectionBox box = interact->getSelectedCpsBbox();
                const QPointF arrow(box.left() - 7.5, box.bottom() - 7.5);
                press(arrow.x(), arrow.y());
                EXPECT_EQ(interact->getState(), eEventStateDraggingBBoxBtmLeft);
                move(arrow.x() + dx / 2, arrow.y() + dy / 2);
                move(arrow.x() + dx, arrow.y() + dy);
                release(arrow.x() + dx, arrow.y() + dy);
            };
            // Both transforms act on the same selected points, which is what allows the second to
            // merge into the entry of the first.
            dragBottomLeft(-40, -40);
            keyDown(eKeyControlLeft);
            dragBottomLeft(30, -60);
            keyUp(eKeyControlLeft);
        },
        [&] {
            useTool(eRotoToolDrawRectangle);
            drag({{-300, -300}, {-250, -280}, {-200, -200}});
        },
        [&] {
            useTool(eRotoToolSelectAll);
            click(450 - d, 450 + d);
            trigger("removeItemsAction");
        },
    });
    // Gathers the labels only to show them when the count is wrong, as a bare number would not
    // tell which step is missing.
    std::vector<std::string> texts;
    for (const auto& command : gui->commands) texts.push_back(command->getLabel());
    // Every step made an entry; the two nudges, and the two box transforms, of the same points merged.
    EXPECT_EQ(texts.size(), 16u) << ::testing::PrintToString(texts);
}

TEST_F(RotoPointer, TheAddPointsAndPencilToolsDragThePointTheyPick) {
    const BezierPtr shape = square(context, 0, 0, 100);
    useTool(eRotoToolSelectShapes);
    // Selects the shape beforehand: the next tool edits the selected shape.
    click(50, 0);
    useTool(eRotoToolAddPoints);
    // The press is right on the point (100, 100), so it drags that point by (20, 10) and adds
    // none; the count of five further down proves it.
    drag({{100, 100}, {110, 100}, {120, 110}});
    EXPECT_EQ(positionOf(shape->getControlPointAtIndex(2)), QPointF(120, 110));
    // A click on the curve of the selected shape adds a point there.
    click(50, 0);
    EXPECT_EQ(shape->getControlPointsCount(), 5);

    useTool(eRotoToolPencil);
    click(300, 300);
    click(400, 300);
    const BezierPtr open = interact->getBuiltBezier();
    ASSERT_TRUE(open && open->isOpenBezier());
    // The press hits the end of the line still being drawn. It must move that point by (20, 20)
    // instead of adding a third.
    drag({{400, 300}, {410, 300}, {420, 320}});
    EXPECT_EQ(positionOf(open->getControlPointAtIndex(1)), QPointF(420, 320));
}

TEST_F(RotoPointer, TheCuspToolWaitsForAutoKeyingAndTheSmoothToolDoesNot) {
    const BezierPtr shape = square(context, 0, 0, 100);
    // Reads the right tangent of the first point at each call, so the same lambda shows the state
    // after whichever tool ran last.
    const auto handle = [&] {
        double x, y;
        shape->getControlPointAtIndex(0)->getRightBezierPointAtTime(true, 0, ViewIdx(0), &x, &y);
        return QPointF(x, y);
    };
    useTool(eRotoToolCuspPoints);
    // The fixture switches auto-keying off, and then the cusp tool leaves the click unused and
    // pushes no command.
    EXPECT_FALSE(click(0, 0));
    EXPECT_TRUE(gui->commands.empty());
    useTool(eRotoToolSmoothPoints);
    EXPECT_TRUE(click(0, 0));
    // Smoothing has to pull the handle away from the point at (0, 0); a click that was merely
    // accepted would fail here.
    EXPECT_NE(handle(), QPointF(0, 0));
    context->setAutoKeyingEnabled(true);
    useTool(eRotoToolCuspPoints);
    EXPECT_TRUE(click(0, 0));
}

TEST_F(RotoPointer, AHiddenFeatherIsNeverGrabbed) {
    const BezierPtr shape = square(context, 0, 0, 100);
    // Takes the feather point from (100, 0) to (130, -30), away from its control point, so that
    // the two cannot be confused by a click.
    shape->moveFeatherByIndex(1, 0, 30, -30);
    shape->setRightBezierPoint(1, 0, 100, 40);  // the control point's handle, 40 above it
    useTool(eRotoToolSelectAll);
    interact->setSelection(shape, {shape->getFeatherPointAtIndex(1), shape->getControlPointAtIndex(1)});
    const QPointF feather = positionOf(shape->getFeatherPointAtIndex(1));
    setToggle("displayFeatherButton", false);
    // Neither the feather point nor its feather bar is picked; the click falls through to nothing.
    EXPECT_FALSE(press(feather.x() + 12, feather.y() - 12));
    EXPECT_EQ(interact->getState(), eEventStateNone);
    // Ends this gesture, so that the second press starts from no event state.
    release(feather.x() + 12, feather.y() - 12);
    setToggle("displayFeatherButton", true);
    EXPECT_TRUE(press(feather.x() + 12, feather.y() - 12));
    EXPECT_EQ(interact->getState(), eEventStateDraggingFeatherBar);
    release(feather.x() + 12, feather.y() - 12);
}

TEST_F(RotoPointer, LoadedParametersStartWithTheSelectAllTool) {
    const BezierPtr shape = square(context, 0, 0, 100);
    // Selected through the context, not by a click, so the interaction has to pick the selection
    // up from the model.
    context->select(shape, RotoItem::eSelectionReasonOther);
    // Stands in for loading a project by calling the node's hook directly on a node that already
    // has a shape.
    effect->onKnobsLoaded();
    EXPECT_EQ(interact->getSelectedTool(), eRotoToolSelectAll);
    EXPECT_EQ(interact->getSelectedRole(), eRotoRoleSelection);
    EXPECT_EQ(interact->getSelectedItems(), (std::list<RotoDrawableItemPtr>{shape}));
}

}  // namespace
}  // namespace Ombrix::Test
