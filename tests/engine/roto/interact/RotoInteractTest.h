/*
 * Gives the roto interaction tests their fixture, a fake viewer and a GUI with an undo stack. Pen
 * and key helpers send events into the node's overlay entry points; the interaction edits the
 * model and pushes commands, which the GUI runs at once and keeps for the tests to undo and redo.
 * The checks read the model back as text or as point positions. Tests that need another kind of
 * node call makeNode() again, which renews everything except the viewport, the time and the event
 * clock.
 */
#pragma once

#include <cmath>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/effect/OverlaySupport.h"
#include "engine/knobs/types/KnobBool.h"
#include "engine/knobs/types/KnobButton.h"
#include "engine/node/UndoCommand.h"
#include "engine/roto/interact/RotoPaintInteract.h"
#include "engine/roto/model/BezierCP.h"
#include "engine/roto/model/RotoStrokeItem.h"
#include "tests/engine/roto/node/RotoNodeTest.h"
#include "tests/support/FakeNodeGui.h"
#include "tests/support/FakeViewport.h"

namespace Ombrix::Test {

/// The viewer of the interaction tests: 500 x 500 pixels showing (0, 0)-(500, 500).
inline FakeViewport rotoViewport() {
    FakeViewport viewport;
    viewport.width = viewport.height = 500.;
    // As many units as pixels, so one canvas unit is one pixel and the distances in the tests can
    // be read as either.
    viewport.rect = RectD(0, 0, 500, 500);
    return viewport;
}

/// A node GUI with the undo stack of a settings panel: a push runs the command and offers it to the one below.
class UndoNodeGui : public FakeNodeGui {
public:
    // Holds no current position: undo and redo are called on the entries directly and remove none.
    // A push after an undo therefore does not drop the undone entries, so tests must keep the
    // order themselves.
    std::vector<std::shared_ptr<UndoCommand>> commands;
    /// Called after each push, merged or not.
    std::function<void()> afterPush;

    void pushUndoCommand(const std::shared_ptr<UndoCommand>& command) override {
        // The command takes effect before it is offered for merging. An entry that absorbs it must
        // cover its change too, since the absorbed command is not kept.
        command->redo();
        if (commands.empty() || !commands.back()->mergeWith(command)) commands.push_back(command);
        if (afterPush) afterPush();
    }
};

/// A roto or roto-paint node with its viewer interaction, driven through the node's overlay entry points.
class RotoInteractTest : public RotoNodeTest {
protected:
    void SetUp() override {
        RotoNodeTest::SetUp();
        makeNode(false);
    }
    void TearDown() override {
        interact.reset();
        context.reset();
        // The pointer is null if no node was ever made. The interaction is detached while the
        // effect still exists, because the effect is a plain pointer into the node released below.
        if (effect) effect->setInteract(nullptr);
        effect = nullptr;
        node.reset();
        gui.reset();
        RotoNodeTest::TearDown();
    }

    // May be called several times in a test. The old effect is detached from its interaction
    // first, and the new GUI starts with an empty stack.
    void makeNode(bool paint) {
        if (effect) effect->setInteract(nullptr);
        node = makeRoto(paint);
        context = contextOf(node);
        // Tests that depend on keying turn it on themselves, after the node is made.
        context->setAutoKeyingEnabled(false);
        gui = std::make_shared<UndoNodeGui>();
        node->setNodeGuiPointer(gui);
        effect = dynamic_cast<RotoPaint*>(node->getEffectInstance().get());
        // The effect gets the address of the fixture's own viewport, which outlives the node.
        effect->setCurrentViewportForOverlays_public(&viewport);
        interact = std::dynamic_pointer_cast<RotoPaintInteract>(effect->getInteract());
        // A failed ASSERT leaves only this function, not the test that called it.
        ASSERT_TRUE(interact) << "the node makes its interaction";
    }

    void useTool(RotoToolEnum tool) {
        // Goes through the tool's button, and the check after it stops a test from going on
        // quietly with the tool it had before.
        interact->setCurrentTool(interact->toolButton(tool));
        ASSERT_EQ(interact->getSelectedTool(), tool);
    }
    // Gives null when there is no parameter of this name or when it is not of type K.
    template <typename K>
    std::shared_ptr<K> param(const std::string& name) const {
        return std::dynamic_pointer_cast<K>(effect->getKnobByName(name));
    }
    void setToggle(const std::string& name, bool on) const { param<KnobBoolBase>(name)->setValue(on); }

    // Returns whether the interaction used the event. The rising clock gives every pen event a
    // later timestamp than the one before, and only the press can choose a pen type and a
    // pressure.
    bool press(double x, double y, PenType pen = ePenTypeLeftButton, double pressure = 1.) {
        return effect->onOverlayPenDown_public(time, RenderScale(1.), ViewIdx(0), QPointF(), QPointF(x, y), pressure,
                                               ++clock, pen);
    }
    bool move(double x, double y) {
        return effect->onOverlayPenMotion_public(time, RenderScale(1.), ViewIdx(0), QPointF(), QPointF(x, y), 1.,
                                                 ++clock);
    }
    bool release(double x, double y) {
        return effect->onOverlayPenUp_public(time, RenderScale(1.), ViewIdx(0), QPointF(), QPointF(x, y), 1., ++clock);
    }
    bool click(double x, double y, PenType pen = ePenTypeLeftButton) {
        // The result of the press is the one that counts; that of the release is dropped.
        const bool used = press(x, y, pen);
        release(x, y);
        return used;
    }
    // Needs at least one position. The last one is sent twice, as a motion and as the release:
    // three positions give one press, two motions and one release.
    void drag(std::vector<QPointF> path) {
        press(path.front().x(), path.front().y());
        for (std::size_t i = 1; i < path.size(); ++i) move(path[i].x(), path[i].y());
        release(path.back().x(), path.back().y());
    }
    // The modifier argument stays empty even for Shift or Control, so the interaction has to
    // follow held keys from these events. A test must release what it pressed.
    bool keyDown(Key key) {
        return effect->onOverlayKeyDown_public(time, RenderScale(1.), ViewIdx(0), key, eKeyboardModifierNone);
    }
    bool keyUp(Key key) {
        return effect->onOverlayKeyUp_public(time, RenderScale(1.), ViewIdx(0), key, eKeyboardModifierNone);
    }
    void trigger(const std::string& button) { param<KnobButton>(button)->trigger(); }

    /// Every layer's items in order, and each shape's flags and each point's keys and values (both copies) at its
    /// keys and a few other times, and each stroke's sub-stroke count, rounded to 1e-6.
    std::string snapshot() const {
        std::string out;
        for (const RotoLayerPtr& layer : context->getLayers()) {
            out += "layer " + layer->getScriptName() + ":";
            for (const RotoItemPtr& item : layer->getItems()) out += " " + item->getScriptName();
            out += "\n";
            for (const RotoItemPtr& item : layer->getItems()) {
                // Only the number of sub-strokes is written, so a change to a stroke's colour or
                // life time does not show in a comparison.
                if (const auto stroke = std::dynamic_pointer_cast<RotoStrokeItem>(item)) {
                    out += stroke->getScriptName() + " strokes=" + std::to_string(stroke->getXControlPoints().size()) +
                           "\n";
                }
                const auto shape = std::dynamic_pointer_cast<Bezier>(item);
                if (!shape) continue;
                // A longer name would be cut to fit, not written past the end.
                char buf[160];
                std::snprintf(buf, sizeof buf, "%s finished=%d open=%d n=%d\n", shape->getScriptName().c_str(),
                              shape->isCurveFinished(), shape->isOpenBezier(), shape->getControlPointsCount());
                out += buf;
                // First the control points, then the feather points, in shape order; a swap of two
                // points changes the text.
                for (int feather = 0; feather < 2; ++feather)
                    for (const BezierCPPtr& p : feather ? shape->getFeatherPoints() : shape->getControlPoints())
                        out += dumpPoint(*p);
            }
        }
        return out;
    }
    static std::string dumpPoint(const BezierCP& p) {
        std::set<double> times;
        p.getKeyframeTimes(false, &times);
        // Counted before 0 and 5 are added, so the text shows the real number of keys. The set
        // sorts the times and drops duplicates, for instance when there is a key at 0.
        std::string out = " keys " + std::to_string(times.size());
        times.insert({0., 5.});
        for (double t : times) {
            for (int guiCopy = 0; guiCopy < 2; ++guiCopy) {
                double v[6];
                p.getPositionAtTime(guiCopy, t, ViewIdx(0), &v[0], &v[1]);
                p.getLeftBezierPointAtTime(guiCopy, t, ViewIdx(0), &v[2], &v[3]);
                p.getRightBezierPointAtTime(guiCopy, t, ViewIdx(0), &v[4], &v[5]);
                out += " |";
                for (double x : v) {
                    char buf[40];
                    // Adding 0. turns a negative zero into a plain one. Otherwise a value such as
                    // -0.0000001 would be written as -0.000000 and differ from 0.000000.
                    std::snprintf(buf, sizeof buf, " %.6f", std::round(x * 1e6) / 1e6 + 0.);
                    out += buf;
                }
            }
        }
        return out + "\n";
    }

    /// Runs each step through the viewer, then undoes every entry of the stack one at a time and redoes them,
    /// checking after each entry that the shapes are exactly as they were when it was made.
    void checkUndoRedo(const std::vector<std::function<void()>>& steps) {
        // states[i] is the scene before command i and states[i + 1] the scene after it, so the
        // stack must be empty when this starts.
        std::vector<std::string> states{snapshot()};
        gui->afterPush = [&] {
            // A push that made a new entry grows the list by one; a merged push keeps its size and
            // overwrites the last state. With three entries there are four states, and a merge
            // into the third replaces states[3].
            states.resize(gui->commands.size() + 1);
            states.back() = snapshot();
        };
        for (const auto& step : steps) step();
        // The callback refers to the local list of states, so it must not stay set after this
        // function returns.
        gui->afterPush = nullptr;
        const std::size_t n = gui->commands.size();
        // With an empty stack both loops would run zero times and the check would pass without
        // testing anything.
        ASSERT_GT(n, 0u);
        // The index is unsigned: it is compared with zero first and lowered afterwards, so the
        // body runs from n - 1 down to 0 without wrapping.
        for (std::size_t i = n; i-- > 0;) {
            gui->commands[i]->undo();
            ASSERT_EQ(snapshot(), states[i]) << "undo of \"" << gui->commands[i]->getLabel() << "\" (" << i << ")";
        }
        for (std::size_t i = 0; i < n; ++i) {
            gui->commands[i]->redo();
            ASSERT_EQ(snapshot(), states[i + 1]) << "redo of \"" << gui->commands[i]->getLabel() << "\" (" << i << ")";
        }
    }

    // Gives the last Bezier in render order, or null if there is none. It does not check that
    // there is just one, so it suits scenes with a single shape.
    BezierPtr onlyShape() const {
        BezierPtr found;
        for (const RotoDrawableItemPtr& item : context->getCurvesByRenderOrder(false))
            if (auto shape = std::dynamic_pointer_cast<Bezier>(item)) found = shape;
        return found;
    }
    // Reads the GUI copy of the point without the shape's transform: a point drawn at (1000, 950)
    // in a shape moved by (1000, 1000) comes out as (0, -50).
    static QPointF positionOf(const BezierCPPtr& p, double t = 0.) {
        double x, y;
        p->getPositionAtTime(true, t, ViewIdx(0), &x, &y);
        return {x, y};
    }

    FakeViewport viewport = rotoViewport();
    std::shared_ptr<UndoNodeGui> gui;
    NodePtr node;
    RotoContextPtr context;
    // Not owned: it points to the effect instance of the node and must be cleared or replaced
    // along with it.
    RotoPaint* effect = nullptr;
    std::shared_ptr<RotoPaintInteract> interact;
    // Sent with the pen and key events. Moving the application's timeline does not change it.
    double time = 0.;
    double clock = 0.;
};

}  // namespace Ombrix::Test
