#pragma once

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QUndoStack>
#include <map>
#include <vector>

#include "engine/knobs/types/KnobTypes.h"
#include "engine/python/Interpreter.h"
#include "gui/knobs/KnobGui.h"
#include "gui/knobs/KnobGuiFactory.h"
#include "gui/panel/KnobGuiContainerI.h"
#include "gui/window/Gui.h"
#include "tests/gui/knobs2/WidgetFixture.h"
#include "tests/engine/knobs/expression/ScriptedNodes.h"

namespace Ombrix::Test {

/// A container of parameter rows in the test's window, with its own undo stack, as a node's panel would be.
class TestContainer : public KnobGuiContainerI {
public:
    explicit TestContainer(QWidget* widget, const GuiAppInstancePtr& app = GuiAppInstancePtr()) : window(app) {
        containerWidget = widget;
    }

    /// A main window that is never shown: with one, the container keeps the commands on its stack.
    Gui* getGui() const override { return const_cast<Gui*>(&window); }
    const QUndoCommand* getLastUndoCommand() const override {
        return stack.index() > 0 ? stack.command(stack.index() - 1) : nullptr;
    }
    void pushUndoCommand(QUndoCommand* command) override { stack.push(command); }
    KnobGuiPtr getKnobGui(const KnobIPtr& knob) const override {
        const auto found = widgets.find(knob);
        return found == widgets.end() ? KnobGuiPtr() : found->second;
    }
    int getItemsSpacingOnSameLine() const override { return 15; }

    Gui window;
    QUndoStack stack;
    std::map<KnobIPtr, KnobGuiPtr> widgets;
};

/// A holder with an application's time line, and a panel that shows its parameters one row each.
class PanelFixture : public WidgetFixture {
protected:
    static void SetUpTestSuite() {
        WidgetFixture::SetUpTestSuite();
        Python::startInterpreter();
        // As the program: a typed text that runs past its time is interrupted, which needs Python's handler.
        Python::enableInterrupts();
    }

    void SetUp() override {
        WidgetFixture::SetUpTestSuite();
        WidgetFixture::SetUp();
        window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
        container = std::make_unique<TestContainer>(window());
        form = new QFormLayout(window());
    }

    void TearDown() override {
        for (auto& [knob, gui] : container->widgets) gui->setGuiRemoved();
        // The rows go while the main window that their views registered with still exists, as in the program.
        for (QWidget* child : window()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete child;
        container.reset();
        WidgetFixture::TearDown();
    }

    /// Builds the row of a parameter, as the panel does.
    template <typename W = KnobGui>
    std::shared_ptr<W> row(const KnobIPtr& knob) {
        return place<W>(KnobGuiFactory::createGuiForKnob(knob, container.get()));
    }

    /// Builds the row of a widget made for a parameter of the holder, as the panel does.
    template <typename W = KnobGui>
    std::shared_ptr<W> place(const KnobGuiPtr& gui) {
        holder.declareKnobsToScripts();  // expressions reach the parameters
        if (!gui) return nullptr;
        const KnobIPtr knob = gui->getKnob();
        gui->initialize();
        auto* field = new QWidget(window());
        auto* layout = new QHBoxLayout(field);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* label = new QLabel(QString::fromStdString(knob->getLabel()), window());
        gui->createGUI(field, nullptr, label, nullptr, layout, true, 0, {});
        if (gui->shouldAddStretch()) layout->addStretch();
        form->addRow(label, field);
        gui->setEnabledSlot();
        gui->setSecret();
        gui->updateGuiInternal(-1);
        container->widgets[knob] = gui;
        QApplication::processEvents();
        return std::dynamic_pointer_cast<W>(gui);
    }

    QUndoStack& stack() { return container->stack; }

    ScriptedNodes nodes;
    RecordingHolder& holder = nodes.add("Node1");
    std::unique_ptr<TestContainer> container;
    QFormLayout* form = nullptr;
};

}  // namespace Ombrix::Test
