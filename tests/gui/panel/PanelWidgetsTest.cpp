/*
 * Builds a real parameter panel over the fixture's holder, drives its widgets with simulated
 * clicks and keys, and compares the parameters behind the rows with what was entered. Tests add
 * their parameters to the holder first and only then call makeRealPanel(), which fills the panel
 * and hands back a plain pointer. Edits travel from a widget to its parameter and leave a step on
 * the panel's undo stack, which two of the tests walk back.
 */
#include <QUndoStack>
#include <functional>

#include "gui/widgets/SpinBox.h"

#include "gui/widgets/SmallWidgets.h"
#include "tests/gui/panel/PanelFixture.h"
#include "tests/gui/support/WaitScale.h"

namespace Ombrix::Test {
namespace {

class PanelWithWidgets : public PanelFixture {
protected:
    /// The panel with the program's own parameter widgets.
    DockablePanel* makeRealPanel() {
        real = std::make_unique<DockablePanel>(gui.get(), &holder, binLayout, DockablePanel::eHeaderModeFull, false,
                                               nullptr, "Grade1", QString(), bin);
        binLayout->insertWidget(0, real.get());
        real->initializeKnobs();
        real->show();
        QApplication::processEvents();
        return real.get();
    }
    // The panel was built on plain pointers to the gui and the holder, so it is destroyed before
    // the fixture takes down its own parts.
    void TearDown() override {
        real.reset();
        PanelFixture::TearDown();
    }
    // Sole owner of the panel; the pointer that makeRealPanel() returns dangles once this is
    // reset.
    std::unique_ptr<DockablePanel> real;
};

TEST_F(PanelWithWidgets, TheProgramsWidgetsFillTheRowsAndTheirEditsAreUndone) {
    auto gain = add<KnobDouble>("gain");
    gain->setDisplayMinimum(0., 0);
    gain->setDisplayMaximum(4., 0);
    add<KnobColor>("tint", 3);
    auto enable = add<KnobBool>("enable");
    auto mode = holder.add<KnobChoice>("mode");
    mode->populateChoices({ChoiceOption("fast", "Fast", ""), ChoiceOption("slow", "Slow", "")});
    add<KnobString>("note");
    DockablePanel* p = makeRealPanel();
    screenshot("panel_real_widgets");

    // Found by type alone, so the test counts on "enable" being the one boolean parameter; with a
    // second, the box could belong to another row.
    auto* box = p->findChild<AnimatedCheckBox*>();
    ASSERT_TRUE(box);
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_TRUE(enable->getValue());
    ASSERT_TRUE(p->getUndoStack()->canUndo());
    p->onUndoClicked();
    EXPECT_FALSE(enable->getValue());
    EXPECT_FALSE(box->isChecked());
}

TEST_F(PanelWithWidgets, TextTypedInAFieldIsKeptWhenThePanelFloatsDocksMinimisesOrCloses) {
    auto gain = add<KnobDouble>("gain");
    DockablePanel* p = makeRealPanel();
    gui->addVisibleDockablePanel(p);
    auto* field = p->findChild<SpinBox*>();
    ASSERT_TRUE(field);
    // The order matters: floatPanel() toggles, so the first call floats the panel and the second
    // docks it again. Escape comes last because the check after the loop reads the state it
    // leaves.
    const std::pair<const char*, std::function<void()>> moves[] = {
        {"float", [&] { p->floatPanel(); }},
        {"dock", [&] { p->floatPanel(); }},
        {"minimise", [&] { p->minimizeOrMaximize(true); }},
        {"close", [&] { p->closePanel(); }},
        // Escape in a field closes the panel as the close button does, and the typing goes in first.
        {"escape", [&] { QTest::keyClick(field, Qt::Key_Escape); }},
    };
    // Raised before use, so the rounds type 3, 4, 5, 6 and 7: a value left from the round before
    // can't pass the check.
    double typed = 2;
    for (const auto& [name, move] : moves) {
        SCOPED_TRACE(name);
        // Takes back what the last move did, since a minimised or closed panel's field could not
        // take the focus. Floating is left as it is, for "dock" to start from.
        p->minimizeOrMaximize(false);
        p->setClosed(false);
        // Asked for in each round, because floating and docking change the top-level window that
        // holds the field.
        QWidget* window = field->window();
        // Without a window manager the activation that the last move left on its way to the X server can come
        // after this one: the window is activated and the field focused until the field holds the keyboard.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            window->activateWindow();
            field->setFocus(Qt::TabFocusReason);
            QApplication::processEvents();
            return window->isActiveWindow() && field->hasFocus();
        }, scaledWait(5000)));
        typed += 1;
        // Selects the old text so that the digits replace it. No Return follows: the move itself
        // has to commit the number.
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, QString::number(typed));
        move();
        QApplication::processEvents();
        EXPECT_EQ(gain->getValue(), typed) << "the typed value is the parameter's";
    }
    EXPECT_TRUE(p->isClosed()) << "Escape closed the panel";
}

TEST_F(PanelWithWidgets, EditsMadeBeforeTheUserParametersAreRebuiltStillUndoAndRedo) {
    auto page = KnobFactory::createKnob<KnobPage>(&holder, "controls", 1, false);
    page->setAsUserKnob(true);
    page->setName("controls");
    auto gain = add<KnobDouble>("gain");
    gain->setAsUserKnob(true);
    page->addKnob(gain);
    DockablePanel* p = makeRealPanel();
    gui->registerNewUndoStack(p->getUndoStack().get());

    auto* field = p->findChild<SpinBox*>();
    ASSERT_TRUE(field);
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, "2.5");
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_EQ(gain->getValue(), 2.5);
    // A plug-in's batch of edits, as one step of its own.
    p->getKnobGui(gain)->onAppendParamEditChanged(eValueChangedReasonPluginEdited, QVariant(4.), ViewSpec::all(), 0,
                                                  0., true, false);
    ASSERT_EQ(gain->getValue(), 4.);
    p->setKeyOnAllParameters();
    ASSERT_EQ(gain->getKeyFramesCount(ViewSpec(0), 0), 1);

    // As after an edit in the user parameter dialog: every row of the user pages is made again.
    const KnobGuiWPtr before = p->getKnobGui(gain);
    p->recreateUserKnobs(true);
    QApplication::processEvents();
    ASSERT_TRUE(before.expired()) << "the old row is gone";

    QUndoStack* stack = p->getUndoStack().get();
    // Three steps are on the stack: 0 to 2.5 typed, 2.5 to 4 by the plug-in, then the key. They
    // come off in reverse, and must work although the row they were made through no longer exists.
    stack->undo();
    EXPECT_EQ(gain->getKeyFramesCount(ViewSpec(0), 0), 0) << "the key goes";
    stack->undo();
    EXPECT_EQ(gain->getValue(), 2.5) << "the plug-in's edit goes";
    stack->undo();
    EXPECT_EQ(gain->getValue(), 0.) << "the typed value goes";
    stack->redo();
    EXPECT_EQ(gain->getValue(), 2.5);
    stack->redo();
    EXPECT_EQ(gain->getValue(), 4.);
    stack->redo();
    EXPECT_EQ(gain->getKeyFramesCount(ViewSpec(0), 0), 1);
}

TEST_F(PanelWithWidgets, ParametersWithoutPageSkipAViewerToolBarPage) {
    auto toolbar = KnobFactory::createKnob<KnobPage>(&holder, "Toolbar", 1, true);
    toolbar->setAsToolBar(true);
    auto loose = add<KnobDouble>("loose");
    DockablePanel* p = makeRealPanel();
    // Two pages would give two tabs if the tool bar had one; the single tab is that of the page
    // that took "loose".
    ASSERT_EQ(p->getTabWidget()->count(), 1);
    EXPECT_NE(loose->getParentKnob(), toolbar);
    EXPECT_TRUE(p->getKnobGui(loose)->hasWidgetBeenCreated());
}

}  // namespace
}  // namespace Ombrix::Test
