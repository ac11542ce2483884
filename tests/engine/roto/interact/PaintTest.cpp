/*
 * Drives the brush tools of a roto-paint node with pen and key events, then checks the strokes in
 * the node's base layer, the undo entries and the inputs of viewers. The fixture swaps the plain
 * roto node of its base class for a paint node, so a test begins with an empty stack and the solid
 * brush. A call to paint() is a whole press, drag and release; strokes() reads the result back
 * with the newest item first. Undo and redo are called straight on stack entries, so a test has to
 * take them newest first when undoing.
 */
#include "engine/app/AppInstance.h"
#include "engine/base/time/TimeLine.h"
#include "engine/knobs/types/KnobChoice.h"
#include "engine/knobs/types/KnobColor.h"
#include "engine/knobs/types/KnobDouble.h"
#include "engine/knobs/types/KnobInt.h"
#include "engine/roto/model/RotoContext.h"
#include "engine/roto/model/RotoLayer.h"
#include "engine/roto/model/RotoStrokeItem.h"
#include "tests/engine/roto/interact/RotoInteractTest.h"

namespace Ombrix::Test {
namespace {

class RotoPaintStrokes : public RotoInteractTest {
protected:
    void SetUp() override {
        RotoInteractTest::SetUp();
        // The base SetUp has already made a plain roto node; this replaces node, context, GUI and
        // interaction together, so nothing fetched before this call may be used afterwards.
        makeNode(true);
    }
    // Looks at the direct items of the base layer and skips whatever is not a stroke. A newer
    // stroke goes in front, so front() is the latest item and back() the oldest.
    std::list<RotoStrokeItemPtr> strokes() const {
        std::list<RotoStrokeItemPtr> out;
        for (const RotoItemPtr& item : baseOf(node)->getItems())
            if (auto stroke = std::dynamic_pointer_cast<RotoStrokeItem>(item)) out.push_back(stroke);
        return out;
    }
    // A level start and a small rise: paint(10, 40) presses at (10, 40), moves over (20, 40) and
    // (30, 45) to (40, 45), and releases there.
    void paint(double x, double y) { drag({{x, y}, {x + 10, y}, {x + 20, y + 5}, {x + 30, y + 5}}); }
    // The name must belong to a double parameter, since param() gives null for a wrong name or
    // type and the result is used at once.
    double value(const std::string& name) const { return param<KnobDouble>(name)->getValue(); }
};

TEST_F(RotoPaintStrokes, WithoutMultiStrokeEachStrokeIsAnItemFirstInItsLayer) {
    setToggle("multiStrokeEnabledButton", false);
    // The item exists before any pen event. Holding its pointer lets the test show that this same
    // object, not a copy, later lands in the layer.
    const RotoStrokeItemPtr prepared = interact->getStrokeBeingPainted();
    ASSERT_TRUE(prepared);
    EXPECT_FALSE(prepared->getParentLayer()) << "a prepared item is in no layer";
    EXPECT_FALSE(prepared->getMergeNode()->isDuringPaintStrokeCreation()) << "preparing is not painting";
    // Press, move and release are sent one by one because the painting flag can only be seen
    // between pen-down and pen-up.
    press(10, 10);
    move(20, 10);
    EXPECT_TRUE(prepared->getMergeNode()->isDuringPaintStrokeCreation());
    release(20, 10);
    ASSERT_EQ(strokes().size(), 1u);
    EXPECT_EQ(strokes().front(), prepared);
    EXPECT_EQ(prepared->getXControlPoints().size(), 1u);
    // The painted stroke is finished and the next one is a fresh, empty item.
    EXPECT_FALSE(prepared->getMergeNode()->isDuringPaintStrokeCreation());
    // On release the interaction already holds another item for the next stroke, so the finished
    // one can no longer be extended through it.
    EXPECT_NE(interact->getStrokeBeingPainted(), prepared);
    EXPECT_TRUE(interact->getStrokeBeingPainted()->isEmpty());
    paint(10, 40);
    ASSERT_EQ(strokes().size(), 2u);
    EXPECT_NE(strokes().front(), prepared) << "the newer stroke goes first";
    EXPECT_EQ(gui->commands.size(), 2u);
    // Undo leaves the entry in the vector, which is why back() still names the same command for
    // the redo below.
    gui->commands.back()->undo();
    EXPECT_EQ(strokes(), (std::list<RotoStrokeItemPtr>{prepared}));
    gui->commands.back()->redo();
    EXPECT_EQ(strokes().size(), 2u);
}

// Painting goes on in the same item while the brush is unchanged: the first two calls give one
// item with two sub-strokes, and the colour change makes the third call start a second item.
TEST_F(RotoPaintStrokes, MultiStrokeAddsSubStrokesUntilABrushSettingChanges) {
    setToggle("multiStrokeEnabledButton", true);
    paint(10, 10);
    paint(10, 40);
    ASSERT_EQ(strokes().size(), 1u);
    EXPECT_EQ(strokes().front()->getXControlPoints().size(), 2u);
    param<KnobColor>("strokeColorButton")->setValue(0.5, ViewSpec::all(), 0);
    paint(10, 70);
    ASSERT_EQ(strokes().size(), 2u);
    // Undo peels the sub-strokes off one by one.
    const RotoStrokeItemPtr first = strokes().back();
    // Three paints left three entries. The last one takes the second item away, and the one before
    // it takes the second sub-stroke, which leaves the first item with one.
    gui->commands.back()->undo();
    gui->commands[gui->commands.size() - 2]->undo();
    EXPECT_EQ(strokes(), (std::list<RotoStrokeItemPtr>{first}));
    EXPECT_EQ(first->getXControlPoints().size(), 1u);
}

TEST_F(RotoPaintStrokes, ASubStrokeUndoneGivesTheItemBackItsTransformCentre) {
    setToggle("multiStrokeEnabledButton", true);
    paint(10, 10);
    ASSERT_EQ(strokes().size(), 1u);
    const RotoStrokeItemPtr item = strokes().front();
    // Reads both dimensions as a pair, so that the centre can be compared as a whole and exactly:
    // undo has to bring back the very same doubles.
    const auto centre = [&] {
        const KnobDoublePtr c = item->getCenterKnob();
        return std::make_pair(c->getValue(0), c->getValue(1));
    };
    const auto alone = centre();
    // Painted far from the first sub-stroke, which lies around (10, 10) to (40, 15), so that the
    // common middle has to move.
    paint(200, 300);
    ASSERT_EQ(item->getXControlPoints().size(), 2u);
    const auto both = centre();
    // Without this the undo check would pass even if the centre had never followed the second
    // sub-stroke.
    ASSERT_NE(both, alone) << "the item turns about the middle of both sub-strokes";
    gui->commands.back()->undo();
    EXPECT_EQ(centre(), alone);
    gui->commands.back()->redo();
    EXPECT_EQ(centre(), both);
}

TEST_F(RotoPaintStrokes, SwitchingMultiStrokeOffStartsANewItemThatUndoesAlone) {
    setToggle("multiStrokeEnabledButton", true);
    paint(10, 10);
    // Kept now because strokes().front() names the newer item once the next stroke is painted.
    const RotoStrokeItemPtr first = strokes().front();
    setToggle("multiStrokeEnabledButton", false);
    paint(10, 40);
    ASSERT_EQ(strokes().size(), 2u);
    // The second stroke must not have been added to the earlier item, whose sub-stroke count
    // therefore stays at one both before and after the undo.
    EXPECT_EQ(first->getXControlPoints().size(), 1u);
    gui->commands.back()->undo();
    EXPECT_EQ(strokes(), (std::list<RotoStrokeItemPtr>{first}));
    EXPECT_EQ(first->getXControlPoints().size(), 1u);
}

TEST_F(RotoPaintStrokes, AStrokeLivesAtTheFrameItsSubStrokeWasPaintedAt) {
    setToggle("multiStrokeEnabledButton", true);
    // The pen events of the fixture still carry time 0. The expected 12 can thus only come from
    // the timeline, and the check that frame 0 is inactive catches a stroke that took the event's
    // time.
    app()->getTimeLine()->seekFrame(12, false, nullptr, eTimelineChangeReasonOtherSeek);
    paint(10, 10);
    const RotoStrokeItemPtr stroke = strokes().front();
    EXPECT_EQ(stroke->getLifeTimeFrameKnob()->getValue(), 12);
    EXPECT_TRUE(stroke->isActivated(12));
    EXPECT_FALSE(stroke->isActivated(0));
    // The next sub-stroke, or the new item a new frame starts, lives at its own frame.
    app()->getTimeLine()->seekFrame(15, false, nullptr, eTimelineChangeReasonOtherSeek);
    paint(10, 40);
    // front() is right whether the stroke joined the existing item or started a new one, as a new
    // item goes first.
    EXPECT_EQ(strokes().front()->getLifeTimeFrameKnob()->getValue(), 15);
}

TEST_F(RotoPaintStrokes, StrokesUndoAndRedoInAnyMix) {
    setToggle("multiStrokeEnabledButton", true);
    // The helper compares the layer items and sub-stroke counts around each entry, so new items
    // and added sub-strokes are both covered by the one walk down and up the stack.
    checkUndoRedo({
        [&] { paint(10, 10); },
        [&] { paint(10, 40); },  // a second sub-stroke of the same item
        [&] {
            useTool(eRotoToolEraser);
            paint(50, 50);
        },
        [&] {
            // With multi-stroke off, the two blur strokes cannot share an item, so this step alone
            // adds two entries.
            setToggle("multiStrokeEnabledButton", false);
            useTool(eRotoToolBlur);
            paint(80, 10);
            paint(80, 40);
        },
    });
    // One entry for each of the first three steps and two for the last. The helper would accept
    // merged entries, so the count is checked apart.
    EXPECT_EQ(gui->commands.size(), 5u);
}

TEST_F(RotoPaintStrokes, ShiftDragsTheBrushSizeAndCtrlShiftTheOpacity) {
    param<KnobDouble>("sizeSpinbox")->setValue(3.);
    keyDown(eKeyShiftLeft);
    // The first motion already brings 3 down to the limit, and the later ones must hold it there
    // instead of going to zero or below.
    drag({{0, 0}, {-2, -2}, {-4, -4}, {-6, -6}});
    EXPECT_DOUBLE_EQ(value("sizeSpinbox"), 1.) << "never below 1";
    drag({{0, 0}, {1.234, 0}});
    // The starting size is the 1 left by the previous drag. Half of 1.234 is 0.617, and 1.617 to
    // two decimals is 1.62.
    EXPECT_DOUBLE_EQ(value("sizeSpinbox"), 1.62);
    // Shift is still held, so from here on the same drag changes the opacity.
    keyDown(eKeyControlLeft);
    param<KnobDouble>("opacitySpinbox")->setValue(0.9);
    drag({{0, 0}, {1, 1}, {2, 2}, {3, 3}});
    // Opacity does not follow the distance: three motions of (1, 1) raise 0.9 by the 0.1 that is
    // left, while the single motion of (-5, -5) below takes off only 0.05. That fits a fixed step
    // per motion, held at 1.
    EXPECT_DOUBLE_EQ(value("opacitySpinbox"), 1.);
    drag({{0, 0}, {-5, -5}});
    EXPECT_DOUBLE_EQ(value("opacitySpinbox"), 0.95);
    keyUp(eKeyControlLeft);
    keyUp(eKeyShiftLeft);
    EXPECT_TRUE(strokes().empty()) << "dragging the brush paints nothing";
}

TEST_F(RotoPaintStrokes, TheTabletEraserPaintsOneEraserStrokeThenGivesTheToolBack) {
    setToggle("multiStrokeEnabledButton", false);
    // Only the press carries the pen type; the move and release that follow say nothing of it. The
    // interaction has to remember by itself that the tool was borrowed.
    press(10, 10, ePenTypeEraser);
    EXPECT_EQ(interact->getSelectedTool(), eRotoToolEraser);
    move(20, 10);
    release(20, 10);
    // The tool that comes back is the one the paint node started with, as the test selects none.
    EXPECT_EQ(interact->getSelectedTool(), eRotoToolPaintSolid);
    ASSERT_EQ(strokes().size(), 1u);
    EXPECT_EQ(strokes().front()->getBrushType(), eRotoStrokeTypeEraser);
}

TEST_F(RotoPaintStrokes, ToolsSetTheBlendingModeAndTheCloneOffsetGoesAgainstTheDrag) {
    const struct {
        RotoToolEnum tool;
        MergingFunctionEnum blending;
    } cases[] = {{eRotoToolReveal, eMergeCopy},
                 {eRotoToolPaintSolid, eMergeOver},
                 {eRotoToolBurn, eMergeColorBurn},
                 {eRotoToolDodge, eMergeColorDodge},
                 {eRotoToolClone, eMergeCopy}};
    // The order matters at the end: clone is the last case and stays selected for the checks after
    // the loop.
    for (const auto& c : cases) {
        useTool(c.tool);
        EXPECT_EQ(param<KnobChoice>("blendingModeButton")->getValue(), int(c.blending)) << c.tool;
    }
    EXPECT_EQ(param<KnobChoice>("sourceTypeChoice")->getValue(), 1);
    keyDown(eKeyControlLeft);
    // The offset is the start minus the end of the drag, (0, 0) - (10, 3) = (-10, -3); the bend at
    // (4, 0) shows that the motions add up.
    drag({{0, 0}, {4, 0}, {10, 3}});
    keyUp(eKeyControlLeft);
    EXPECT_EQ(interact->getCloneOffset(), std::make_pair(-10., -3.));
    paint(100, 100);
    const RotoStrokeItemPtr clone = strokes().front();
    EXPECT_EQ(clone->getBrushType(), eRotoStrokeTypeClone);
    // The stroke's translate has the opposite sign of the interaction's offset, so (-10, -3)
    // becomes (10, 3).
    EXPECT_DOUBLE_EQ(clone->getBrushCloneTranslateKnob()->getValue(0), 10.);
    EXPECT_DOUBLE_EQ(clone->getBrushCloneTranslateKnob()->getValue(1), 3.);
}

TEST_F(RotoPaintStrokes, ACloneStrokeReadsTheSourceFrameItsOffsetModeNames) {
    useTool(eRotoToolClone);
    const struct {
        int mode;  // 0 relative, 1 absolute
        int offset;
        const char* node;
        const char* knob;
    } cases[] = {{0, -3, "timeOffset", "timeOffset"}, {1, 7, "frameHold", "firstFrame"}};
    for (const auto& c : cases) {
        // Mode and offset are set before painting, because the test reads them back from a node
        // that belongs to the painted stroke.
        param<KnobChoice>("timeOffsetSpinbox2")->setValue(c.mode);
        param<KnobInt>("timeOffsetSpinbox")->setValue(c.offset);
        paint(10, 10);
        const RotoStrokeItemPtr clone = strokes().front();
        // The mode decides which node holds the number: a relative -3 sits in the time offset
        // node, an absolute 7 is the first frame of the frame hold node.
        const NodePtr target =
            std::string(c.node) == "frameHold" ? clone->getFrameHoldNode() : clone->getTimeOffsetNode();
        ASSERT_TRUE(target) << c.node;
        const auto knob = target->getEffectInstance()->getKnobByNameAndType<KnobInt>(c.knob);
        ASSERT_TRUE(knob) << c.knob;
        EXPECT_EQ(knob->getValue(), c.offset) << c.node;
    }
}

TEST_F(RotoPaintStrokes, PaintingConnectsTheViewersToTheNodeDirectly) {
    const NodePtr direct = createNode(kPluginIdViewer);
    direct->connectInput(node, 0);
    const NodePtr dotA = createNode(kPluginIdDot), dotB = createNode(kPluginIdDot);
    dotA->connectInput(node, 0);
    dotB->connectInput(node, 0);
    const NodePtr through = createNode(kPluginIdViewer);
    // Both inputs reach the node, each through its own dot. After painting the node is expected on
    // input 0 alone, with input 1 left empty.
    through->connectInput(dotA, 0);
    through->connectInput(dotB, 1);
    // A viewer whose first input comes from thirty stacked diamonds of other nodes, 2^30 paths that never reach
    // the node, and whose second input sees the node through a dot.
    NodePtr top = createNode(kPluginIdDot);
    // Each round puts two dots on the current top and joins them in a merge, which doubles the
    // paths for three nodes. A search that does not remember visited nodes would walk over a
    // billion paths here.
    for (int i = 0; i < 30; ++i) {
        const NodePtr left = createNode(kPluginIdDot), right = createNode(kPluginIdDot);
        const NodePtr merge = createNode(kPluginIdOfxMerge);
        left->connectInput(top, 0);
        right->connectInput(top, 0);
        merge->connectInput(left, 0);
        merge->connectInput(right, 1);
        top = merge;
    }
    const NodePtr dotC = createNode(kPluginIdDot);
    dotC->connectInput(node, 0);
    const NodePtr far = createNode(kPluginIdViewer);
    // This input does not lead to the node and must stay as it is, while the second input, reached
    // through the dot, is moved.
    far->connectInput(top, 0);
    far->connectInput(dotC, 1);
    const std::size_t steps = gui->commands.size();
    paint(10, 10);
    // The same connections are expected after painting, after redo and after undoing a second
    // stroke; the argument tells a failure which of them it was.
    const auto expectPainted = [&](const char* when) {
        EXPECT_EQ(direct->getInput(0), node) << when;
        EXPECT_EQ(through->getInput(0), node) << when;
        EXPECT_FALSE(through->getInput(1)) << when;
        EXPECT_EQ(far->getInput(0), top) << when;
        EXPECT_EQ(far->getInput(1), node) << when;
    };
    expectPainted("painted");
    // The stroke is one step, whose undo gives the viewers back what they showed, and whose redo moves them again.
    ASSERT_EQ(gui->commands.size(), steps + 1);
    gui->commands.back()->undo();
    EXPECT_TRUE(strokes().empty());
    EXPECT_EQ(direct->getInput(0), node);
    EXPECT_EQ(through->getInput(0), dotA);
    EXPECT_EQ(through->getInput(1), dotB);
    EXPECT_EQ(far->getInput(0), top);
    EXPECT_EQ(far->getInput(1), dotC);
    gui->commands.back()->redo();
    expectPainted("redone");
    // A second stroke, with every viewer already on the node, changes no connection: its undo leaves them so.
    paint(40, 40);
    gui->commands.back()->undo();
    expectPainted("second stroke undone");
}

TEST_F(RotoPaintStrokes, ANewFrameEndsTheMultiStrokeOfABrushButNotOfThePencil) {
    setToggle("multiStrokeEnabledButton", true);
    paint(10, 10);
    // Calls the node's time-change hook directly, without moving the timeline.
    effect->refreshExtraStateAfterTimeChanged(false, 5.);
    paint(10, 40);
    EXPECT_EQ(strokes().size(), 2u);
    useTool(eRotoToolPencil);
    // Counted after the tool change, so that a break caused by switching tools is not blamed on
    // the new frame.
    const int breaks = effect->getMultiStrokeBreakCount();
    effect->refreshExtraStateAfterTimeChanged(false, 7.);
    EXPECT_EQ(effect->getMultiStrokeBreakCount(), breaks);
}

}  // namespace
}  // namespace Ombrix::Test
