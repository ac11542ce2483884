/*
 * Lets tests run roto commands without a viewer and check that undo and redo restore the context
 * exactly. Test steps push commands on a small stack, while the fake interaction keeps the
 * selection, the tool and the shape being drawn for them. The fixture turns the context into text
 * after each step, then walks the stack down, up and down again, comparing the text at every
 * entry. The interaction's own state, such as its selection, is not part of that text.
 */
#pragma once

#include <cmath>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/effect/EffectInstance.h"
#include "engine/knobs/types/KnobButton.h"
#include "engine/roto/undo/RotoUndoInteractI.h"
#include "tests/engine/roto/model/RotoModelTest.h"

namespace Ombrix::Test {

/// The viewer interaction as the commands see it: a selection, a tool bar of buttons and the shape being drawn.
class FakeInteract : public RotoUndoInteractI {
public:
    // A button's index in tools is its RotoToolEnum value, so the count of 16 must stay above
    // every tool value used as an index; the vector accesses are not range checked.
    FakeInteract(const RotoContextPtr& context, EffectInstance* holder) : context(context) {
        for (int i = 0; i < 16; ++i)
            tools.push_back(KnobFactory::createKnob<KnobButton>(holder, "tool" + std::to_string(i)));
        selectedTool = tools[eRotoToolSelectAll];
    }

    RotoContextPtr getContext() const override { return context; }
    void getSelection(std::list<RotoDrawableItemPtr>* c, RotoPointPairs* p) const override {
        *c = curves;
        *p = points;
    }
    // Null items and pairs with a missing half are dropped, so getSelection hands back complete
    // entries only.
    void setSelection(const std::list<RotoDrawableItemPtr>& c, const RotoPointPairs& p) override {
        curves.clear();
        points.clear();
        for (const auto& item : c)
            if (item) curves.push_back(item);
        for (const auto& pair : p)
            if (pair.first && pair.second) points.push_back(pair);
    }
    // Replaces the whole selection by at most one shape and one pair. A null shape with an empty
    // pair therefore clears it.
    void setSelection(const BezierPtr& shape, const RotoPointPair& pair) override {
        curves.clear();
        points.clear();
        if (shape) curves.push_back(shape);
        if (pair.first && pair.second) points.push_back(pair);
    }
    KnobButtonPtr getSelectedToolButton() const override { return selectedTool; }
    KnobButtonPtr getBezierToolButton() const override { return tools[eRotoToolDrawBezier]; }
    // Maps a button back to its index in tools. When the button is null or unknown, *tool is left
    // untouched, so callers must look at the result first.
    bool getToolForAction(const KnobButtonPtr& button, RotoToolEnum* tool) const override {
        for (std::size_t i = 0; i < tools.size(); ++i) {
            if (button && tools[i] == button) {
                *tool = static_cast<RotoToolEnum>(i);
                return true;
            }
        }
        return false;
    }
    void setCurrentTool(const KnobButtonPtr& button) override {
        if (button) selectedTool = button;
    }
    void computeSelectedCpsBBOX() override {}
    void redrawOverlays() override {}
    void evaluate(bool) override { ++evaluations; }
    void autoSaveAndRedraw() override {}
    void setBuiltBezier(const BezierPtr& shape) override { built = shape; }
    BezierPtr getBezierBeingBuild() const override { return built; }
    void removeCurve(const RotoDrawableItemPtr& item) override {
        // Drops the shape being drawn along with the item, or getBezierBeingBuild would go on
        // returning a shape that was taken out of the context.
        if (item == built) built.reset();
        context->removeItem(item, RotoItem::eSelectionReasonOther);
    }

    RotoContextPtr context;
    std::vector<KnobButtonPtr> tools;
    KnobButtonPtr selectedTool;
    BezierPtr built;
    std::list<RotoDrawableItemPtr> curves;
    RotoPointPairs points;
    int evaluations = 0;
};

/// An undo stack as the settings panel keeps one: a push runs the command and offers it to the one below.
struct TestUndoStack {
    std::vector<std::shared_ptr<UndoCommand>> commands;

    /// True when the command merged into the previous one.
    bool push(const std::shared_ptr<UndoCommand>& command) {
        // The command runs before the merge is tried, so mergeWith must only take over its data
        // and not apply it again. After a merge the older entry alone has to undo and redo both
        // changes.
        command->redo();
        if (!commands.empty() && commands.back()->mergeWith(command)) return true;
        commands.push_back(command);
        return false;
    }
};

class RotoUndoTest : public RotoModelTest {
protected:
    void SetUp() override {
        // The base class has to run first: the context and rotoNode used below come from it.
        RotoModelTest::SetUp();
        interact = std::make_shared<FakeInteract>(context, rotoNode->getEffectInstance().get());
    }
    void TearDown() override {
        // The interaction holds pointers to the context and to knobs made for the roto node's
        // effect, so it goes before the base class takes those down.
        interact.reset();
        RotoModelTest::TearDown();
    }

    /// Everything undo must give back: each layer's items in order, and for every shape its flags and each point's
    /// keys and values (both copies) at its keys and a few other times, rounded to 1e-6.
    std::string snapshot() const {
        std::string out;
        char buf[160];
        for (const RotoLayerPtr& layer : context->getLayers()) {
            out += "layer " + layer->getScriptName() + ":";
            for (const RotoItemPtr& item : layer->getItems()) out += " " + item->getScriptName();
            out += "\n";
            for (const RotoItemPtr& item : layer->getItems()) {
                // Items that are not Bezier shapes are compared by name and order only.
                const auto shape = std::dynamic_pointer_cast<Bezier>(item);
                if (!shape) continue;
                std::snprintf(buf, sizeof buf, "%s finished=%d open=%d n=%d\n", shape->getScriptName().c_str(),
                              shape->isCurveFinished(), shape->isOpenBezier(), shape->getControlPointsCount());
                out += buf;
                for (int feather = 0; feather < 2; ++feather) {
                    for (const BezierCPPtr& p : feather ? shape->getFeatherPoints() : shape->getControlPoints()) {
                        out += dumpPoint(*p);
                    }
                }
            }
        }
        return out;
    }

    // Samples a point at its keys and at 0, 5 and 10, so a point without keys is still compared
    // and a change between keys can show up. Keys 0 and 3 give the times 0, 3, 5 and 10; with two
    // copies and six coordinates each, that is 48 numbers.
    static std::string dumpPoint(const BezierCP& p) {
        std::set<double> keys;
        p.getKeyframeTimes(false, &keys);
        std::string out = " keys";
        for (double k : keys) out += " " + fixed(k);
        std::set<double> times = keys;
        times.insert({0., 5., 10.});
        for (double t : times) {
            for (int gui = 0; gui < 2; ++gui) {
                double v[6];
                p.getPositionAtTime(gui, t, ViewIdx(0), &v[0], &v[1]);
                p.getLeftBezierPointAtTime(gui, t, ViewIdx(0), &v[2], &v[3]);
                p.getRightBezierPointAtTime(gui, t, ViewIdx(0), &v[4], &v[5]);
                out += " |";
                for (double x : v) out += " " + fixed(x);
            }
        }
        return out + "\n";
    }

    static std::string fixed(double v) {
        char buf[40];
        // Adding 0. turns a negative zero into a positive one: -1e-7 rounds to -0, which would
        // otherwise print as -0.000000 and differ from 0.000000.
        std::snprintf(buf, sizeof buf, "%.6f", std::round(v * 1e6) / 1e6 + 0.);
        return buf;
    }

    // The pair refers to one index on both outlines; featherFirst puts the feather point in front.
    RotoPointPair pair(const BezierPtr& shape, int index, bool featherFirst = false) const {
        const BezierCPPtr cp = shape->getControlPointAtIndex(index);
        const BezierCPPtr fp = shape->getFeatherPointAtIndex(index);
        return featherFirst ? RotoPointPair{fp, cp} : RotoPointPair{cp, fp};
    }

    /// Pushes each step, then undoes everything one entry at a time and redoes it again, checking after every
    /// entry that the context is exactly as it was at that point.
    void checkUndoRedo(const std::vector<std::function<void(TestUndoStack&)>>& steps, const std::string& label) {
        TestUndoStack stack;
        // states[i] is the text before entry i and states[i + 1] the text after it.
        std::vector<std::string> states{snapshot()};
        for (const auto& step : steps) {
            const std::size_t before = stack.commands.size();
            step(stack);
            // A merge leaves the stack size alone, so the last state is overwritten. With three
            // steps of which the second merges, states ends as start, after step 2, after step 3,
            // for two entries. A step may add at most one entry, because a state skipped in
            // between would stay an empty string.
            states.resize(stack.commands.size() + 1);
            if (stack.commands.size() >= before) states.back() = snapshot();
        }
        const std::size_t n = stack.commands.size();
        for (std::size_t i = n; i-- > 0;) {
            stack.commands[i]->undo();
            ASSERT_EQ(snapshot(), states[i])
                << label << ": undo of entry " << i << " \"" << stack.commands[i]->getLabel() << "\"";
        }
        for (std::size_t i = 0; i < n; ++i) {
            stack.commands[i]->redo();
            ASSERT_EQ(snapshot(), states[i + 1])
                << label << ": redo of entry " << i << " \"" << stack.commands[i]->getLabel() << "\"";
        }
        // Back to the start, so that the next sequence begins from the same shapes.
        for (std::size_t i = n; i-- > 0;) stack.commands[i]->undo();
        // Undoing again after the redo pass shows that redo left each command able to undo once
        // more.
        ASSERT_EQ(snapshot(), states[0]) << label << ": second undo of everything";
    }

    std::shared_ptr<FakeInteract> interact;
};

}  // namespace Ombrix::Test
