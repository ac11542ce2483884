// The undo steps of values typed into a node's panel, in the real window, when something else edits the same
// parameter between two of them.

#include <gmock/gmock.h>

#include <QTest>
#include <QUndoStack>
#include <functional>

#include "engine/animation/Curve.h"
#include "engine/app/CreateNodeArgs.h"
#include "engine/app/PluginIds.h"
#include "engine/knobs/value/Knob.h"
#include "engine/node/Node.h"
#include "engine/project/Project.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/knobs/KnobGuiValue.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/panel/DockablePanel.h"
#include "gui/widgets/SpinBox.h"
#include "tests/gui/support/GuiApp.h"

namespace Ombrix::Test {
namespace {

// Two values typed one after the other into one field are one step. When a script or another editor changed the
// parameter between them, the second starts from what that left: it is a step of its own, whose undo gives that
// back, and the undo of the first then gives back the value from before it.
TEST(ValueSteps, AValueTypedAfterAnotherEditOfTheParameterIsAStepOfItsOwn) {
    struct Case {
        const char* between;
        bool keyed;
        std::function<void(Knob<double>&)> edit;
    };
    const Case cases[] = {
        {"a value set by a script", false, [](Knob<double>& k) { k.setValue(5., ViewSpec::all(), 0); }},
        {"a key moved in another editor", true,
         [](Knob<double>& k) { k.moveValueAtTime(eCurveChangeReasonFromCurveEditor, 1, ViewSpec::all(), 0, 0, 3, nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.between);
        GuiApp program;
        const int status = program.run({}, [&](GuiApp& app) {
            const GuiAppInstancePtr instance = app.firstInstance();
            CreateNodeArgs args(kPluginIdOfxTransform, std::static_pointer_cast<NodeCollection>(instance->getProject()));
            args.setProperty<bool>(kCreateNodeArgsPropAddUndoRedoCommand, false);
            const NodePtr node = instance->createNode(args);
            ASSERT_TRUE(node);
            const auto item = std::dynamic_pointer_cast<NodeGui>(node->getNodeGui());
            item->setVisibleSettingsPanel(true);
            const auto rotate = std::dynamic_pointer_cast<Knob<double>>(node->getKnobByName("rotate"));
            const auto gui = std::dynamic_pointer_cast<KnobGuiValue>(rotate->getKnobGuiPointer());
            ASSERT_TRUE(rotate && gui);
            SpinBox* field = nullptr;
            gui->getSpinBox(0, &field);
            ASSERT_TRUE(field);
            if (c.keyed) rotate->setValueAtTime(1, 0., ViewSpec::all(), 0);  // the time line stands at frame 1
            const std::shared_ptr<QUndoStack> stack = item->getSettingsPanel()->getUndoStack();
            const int start = stack->index();
            const auto type = [&](const char* text) {
                field->setFocus();
                field->selectAll();
                QTest::keyClicks(field, text);
                QTest::keyClick(field, Qt::Key_Return);
            };
            type("2");
            ASSERT_EQ(rotate->getValue(0), 2.);
            c.edit(*rotate);
            const double between = rotate->getValue(0);
            ASSERT_NE(between, 2.);
            type("7");
            ASSERT_EQ(rotate->getValue(0), 7.);
            EXPECT_EQ(stack->index(), start + 2);
            stack->undo();
            EXPECT_EQ(rotate->getValue(0), between);
            stack->undo();
            EXPECT_EQ(rotate->getValue(0), 0.);
            EXPECT_EQ(stack->index(), start);
        });
        EXPECT_EQ(status, 0);
    }
}

}  // namespace
}  // namespace Ombrix::Test
