/*
 * Drives a DockablePanel the way a user or the host window would, by header clicks, typed values
 * and direct calls to its actions, then checks parameter values, the undo stack, signals and
 * window state. A test usually adds parameters to a holder, gives them starting values, builds the
 * panel with makePanel(), acts and checks. The holder, panel, window and bin layout belong to the
 * fixture and carry state from one step of a test to the next, so later checks build on earlier
 * ones. Events are processed before many checks so that queued work and layout have taken effect.
 * Two tests also switch holder.rendering on, which holds sets back until dequeueValuesSet()
 * applies them.
 */
#include <map>

#include <QScrollArea>
#include <QSignalSpy>
#include <QTabWidget>
#include <QUndoGroup>
#include <QUndoStack>

#include "engine/animation/Curve.h"
#include "engine/knobs/core/KnobFactory.h"
#include "gui/panes/FloatingWidget.h"
#include "gui/widgets/Button.h"
#include "tests/gui/panel/PanelFixture.h"

namespace Ombrix::Test {
namespace {

using HB = DockablePanel::HeaderButton;

// GoogleTest builds a new fixture object for each test, so no panel, holder or undo stack passes
// from one test to another.
class PanelEdit : public PanelFixture {
protected:
    /// Types a value into a field as the user does.
    static void type(LineEdit* field, const QString& text) {
        field->setFocus();
        // With the old text selected, the first key typed replaces it. Otherwise the new digits
        // would be inserted into the number already in the field.
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
        QApplication::processEvents();
    }
};

TEST_F(PanelEdit, UndoAndRedoRestoreEditsExactlyAndTheButtonsFollowTheStack) {
    auto gain = add<KnobDouble>("gain");
    gain->setValue(0.1);
    DockablePanel* p = makePanel();
    Button* undo = p->getHeaderButton(HB::Undo);
    Button* redo = p->getHeaderButton(HB::Redo);
    type(numberGui(gain)->fields[0], "0.7123456789");
    // The comparison is exact on purpose: the parameter must hold the double that the typed text
    // stands for, not one rounded to the digits the field displays.
    EXPECT_EQ(gain->getValue(), 0.7123456789);
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_FALSE(redo->isEnabled());

    QTest::mouseClick(undo, Qt::LeftButton);
    EXPECT_EQ(gain->getValue(), 0.1) << "exactly the old value";
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_TRUE(redo->isEnabled());
    QTest::mouseClick(redo, Qt::LeftButton);
    EXPECT_EQ(gain->getValue(), 0.7123456789);

    // Moved from outside the panel, by the window's Undo and Redo or by a step of the node's own, the stack still
    // sets the buttons.
    p->getUndoStack()->undo();
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_TRUE(redo->isEnabled());
    p->getUndoStack()->redo();
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_FALSE(redo->isEnabled());
    p->getUndoStack()->undo();
    // The typed step has just been undone, so gain is 0.1 and that step waits for a redo.
    // QUndoStack::push() discards undone steps and runs the new one, which leaves a single step
    // that sets 0.3: Undo is enabled, Redo is not.
    p->getUndoStack()->push(new SetNumberCommand(gain, 0, 0.3));
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_FALSE(redo->isEnabled());
    p->getUndoStack()->undo();
    // The undo before this one has already taken 0.3 back to 0.1 and reached the bottom of the
    // stack. QUndoStack::undo() does nothing there, so the value must still be 0.1.
    p->getUndoStack()->undo();
    ASSERT_EQ(gain->getValue(), 0.1);
    // Puts gain at 0.3 again, so that the Ctrl+Z below has a step to undo and its result, 0.1,
    // differs from the value before it.
    p->getUndoStack()->redo();

    // The window's Undo (Ctrl+Z) acts on the stack of the panel that has the focus, through the undo group.
    gui->getUndoGroup()->addStack(p->getUndoStack().get());
    QAction* undoAction = gui->getUndoGroup()->createUndoAction(gui.get());
    undoAction->setShortcut(QKeySequence::Undo);
    gui->addAction(undoAction);
    gui->activateWindow();
    // Without an active window the panel can't become the application's focus widget and the
    // shortcut would not fire, so the test stops here instead of failing later for an unrelated
    // reason.
    ASSERT_TRUE(QTest::qWaitForWindowActive(gui.get()));
    p->setFocusPolicy(Qt::StrongFocus);
    p->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), p);
    // Nothing in the test calls setActiveStack(): giving the panel the focus must be enough to
    // make its stack the active one.
    EXPECT_EQ(gui->getUndoGroup()->activeStack(), p->getUndoStack().get());
    EXPECT_TRUE(undoAction->isEnabled());
    QTest::keyClick(p, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(gain->getValue(), 0.1);
    gui->getUndoGroup()->removeStack(p->getUndoStack().get());
}

TEST_F(PanelEdit, ACommandThatRebuildsThePanelLeavesNoStepBehind) {
    add<KnobDouble>("gain");
    DockablePanel* p = makePanel();
    // Rebuilds the rows from inside redo(), which the undo stack calls while the command is still
    // being pushed. The panel therefore learns of the rebuild before the push has finished.
    struct Rebuild : QUndoCommand {
        explicit Rebuild(DockablePanel* panel) : panel(panel) {}
        void redo() override { panel->refreshGuiForKnobsChanges(false); }
        void undo() override {}
        DockablePanel* panel;
    };
    p->pushUndoCommand(new Rebuild(p));
    // The event loop runs before the count is read, so a step that is dropped by queued work is
    // gone by then too.
    QApplication::processEvents();
    EXPECT_EQ(p->getUndoStack()->count(), 0) << "the step no longer matches the rebuilt rows";
    EXPECT_FALSE(p->getHeaderButton(HB::Undo)->isEnabled());
    EXPECT_EQ(p->getLastUndoCommand(), nullptr);

    // Another edit in the same turn (the next of a plug-in's batch) stays a step, and the rebuilding one still goes.
    struct Edit : QUndoCommand {
        void redo() override {}
        void undo() override {}
    };
    p->pushUndoCommand(new Rebuild(p));
    // The pointer is kept for the check below: a count of 1 alone would not tell which of the two
    // commands survived.
    auto* edit = new Edit;
    p->pushUndoCommand(edit);
    QApplication::processEvents();
    ASSERT_EQ(p->getUndoStack()->count(), 1);
    EXPECT_EQ(p->getLastUndoCommand(), edit);
    EXPECT_TRUE(p->getHeaderButton(HB::Undo)->isEnabled());
}

TEST_F(PanelEdit, ADestroyedPanelIsForgottenByItsHolder) {
    add<KnobDouble>("gain");
    makePanel();
    EXPECT_EQ(holder.getPanelPointer(), static_cast<DockablePanelI*>(panel.get()));
    // The holder outlives the panel here. It keeps a plain pointer to it, so the panel's
    // destruction has to clear that pointer, or the recreateUserKnobs() call below would go
    // through a dangling one.
    panel.reset();
    EXPECT_EQ(holder.getPanelPointer(), nullptr);
    holder.recreateUserKnobs(true);  // reaches no panel
}

TEST_F(PanelEdit, WithoutAWindowAnEditStillHappens) {
    auto gain = add<KnobDouble>("gain");
    // The first, third and last arguments, null here, are where panels elsewhere in these tests
    // get the window, the bin's layout and the bin.
    panel = std::make_unique<TestPanel>(nullptr, &holder, nullptr, DockablePanel::eHeaderModeFull, false, nullptr,
                                        "Blur1", QString(), nullptr);
    panel->initializeKnobs();
    // The command must still run, giving 3.5, though no step is recorded for it.
    panel->pushUndoCommand(new SetNumberCommand(gain, 0, 3.5));
    EXPECT_EQ(gain->getValue(), 3.5);
    EXPECT_EQ(panel->getUndoStack()->count(), 0);
}

TEST_F(PanelEdit, OnlyAParameterThatCanBeUndoneAndRendersOnChangeKeepsItsEditsForUndo) {
    auto kept = add<KnobDouble>("kept");
    auto noUndo = add<KnobDouble>("noUndo");
    noUndo->setCanUndo(false);
    auto noRender = add<KnobDouble>("noRender");
    noRender->setEvaluateOnChange(false);
    DockablePanel* p = makePanel();
    // All cases share one panel and one stack, so each compares the count with the one just before
    // its edit: kept goes from 0 to 1, then noUndo and noRender both leave it at 1. The value 0.25
    // is exact in binary, so it can be compared with equality.
    const struct {
        KnobDoublePtr knob;
        int steps;
    } cases[] = {{kept, 1}, {noUndo, 0}, {noRender, 0}};
    for (const auto& c : cases) {
        const int before = p->getUndoStack()->count();
        type(numberGui(c.knob)->fields[0], "0.25");
        EXPECT_EQ(c.knob->getValue(), 0.25) << c.knob->getName() << ": the edit happens in every case";
        EXPECT_EQ(p->getUndoStack()->count(), before + c.steps) << c.knob->getName();
    }
}

TEST_F(PanelEdit, FloatingMovesThePanelToItsWindowAndClosingItDocksItClosed) {
    add<KnobDouble>("gain");
    DockablePanel* p = makePanel();
    gui->addVisibleDockablePanel(p);
    // The spy starts before the panel floats. The single closeChanged expected further down thus
    // also shows that floating emits none.
    QSignalSpy closes(p, &DockablePanel::closeChanged);

    QTest::mouseClick(p->getHeaderButton(HB::Float), Qt::LeftButton);
    auto* window = qobject_cast<FloatingWidget*>(p->getFloatingWindow());
    ASSERT_TRUE(window);
    EXPECT_TRUE(p->isFloating());
    EXPECT_EQ(window->getEmbeddedWidget(), p);
    EXPECT_TRUE(window->isVisible());
    // QLayout::indexOf() gives -1 for a widget the layout doesn't hold: the panel has left the bin
    // instead of being listed in both places.
    EXPECT_EQ(binLayout->indexOf(p), -1);

    // Closing the window must not destroy the panel it embeds. The panel goes back to the bin's
    // layout in the closed state, and the checks below go on using the same pointer.
    window->close();  // the window manager's close button
    QApplication::processEvents();
    EXPECT_FALSE(p->isFloating());
    EXPECT_EQ(binLayout->indexOf(p), 0) << "back at the top of the bin";
    EXPECT_TRUE(p->isClosed());
    EXPECT_FALSE(p->isVisible());
    EXPECT_EQ(closes.count(), 1);
    EXPECT_EQ(closes.at(0).at(0).toBool(), true);
    EXPECT_TRUE(gui->getVisiblePanels().empty());

    p->setClosed(false);
    EXPECT_TRUE(p->isVisible());
    EXPECT_EQ(gui->getVisiblePanels(), std::list<DockablePanel*>{p});

    // Floating a closed panel opens it in full.
    p->setClosed(true);
    p->floatPanel();
    EXPECT_FALSE(p->isClosed());
    EXPECT_EQ(gui->getVisiblePanels(), std::list<DockablePanel*>{p});
    // Closing through setClosed() must end the same way as closing the window: docked, closed and
    // off the window's list of visible panels.
    p->setClosed(true);
    EXPECT_FALSE(p->isFloating());
    EXPECT_TRUE(p->isClosed());
    EXPECT_TRUE(gui->getVisiblePanels().empty());
}

TEST_F(PanelEdit, AFloatingPanelsWindowGrowsToShowATallerPageWhole) {
    auto shortPage = KnobFactory::createKnob<KnobPage>(&holder, "Short", 1, true);
    auto tallPage = KnobFactory::createKnob<KnobPage>(&holder, "Tall", 1, true);
    shortPage->addKnob(add<KnobDouble>("gain"));
    // Twelve rows, row0 to row11, against the single row of the short page make the difference in
    // height plain.
    for (int i = 0; i < 12; ++i) tallPage->addKnob(add<KnobDouble>("row" + std::to_string(i)));
    DockablePanel* p = makePanel();
    gui->addVisibleDockablePanel(p);
    QTabWidget* tabs = p->getTabWidget();
    ASSERT_EQ(tabs->count(), 2);
    tabs->setCurrentIndex(0);
    p->floatPanel();
    auto* window = qobject_cast<FloatingWidget*>(p->getFloatingWindow());
    ASSERT_TRUE(window);
    QApplication::processEvents();
    // Read after the events have run, so that it is the height of the laid-out window and a fair
    // base for the comparison with the tall page.
    const int shortHeight = window->height();

    tabs->setCurrentIndex(1);
    QApplication::processEvents();
    EXPECT_GT(window->height(), shortHeight);
    // Growing at all is not enough: the window must be at least as high as the size it computes
    // for the panel's current hint. It may be higher, hence no equality.
    EXPECT_GE(window->height(), window->sizeFor(p->sizeHint()).height()) << "the tall page shows whole";

    // Back on the short page the window keeps the height it has.
    const int tallHeight = window->height();
    tabs->setCurrentIndex(0);
    QApplication::processEvents();
    EXPECT_EQ(window->height(), tallHeight);
}

TEST_F(PanelEdit, ClosingAFloatingPanelLeavesTheOpenPanelsOfAFullBinOpen) {
    add<KnobDouble>("gain");
    DockablePanel* p = makePanel();
    gui->addVisibleDockablePanel(p);
    p->floatPanel();
    // The bin holds as many open panels as it may; the floating one takes no place there.
    std::vector<std::unique_ptr<RecordingHolder>> holders;
    std::vector<std::unique_ptr<TestPanel>> docked;
    for (int i = 0; i < 10; ++i) {
        holders.push_back(std::make_unique<RecordingHolder>("Other" + std::to_string(i)));
        holders.back()->add<KnobDouble>("size");
        docked.push_back(std::make_unique<TestPanel>(gui.get(), holders.back().get(), binLayout,
                                                     DockablePanel::eHeaderModeFull, false, nullptr, "Other", "", bin));
        docked.back()->initializeKnobs();
        gui->addVisibleDockablePanel(docked.back().get());
    }
    // Ten docked panels and the floating one make 11. The check after it, that the first docked
    // panel is still open, shows that the floating panel did not use up a place in the bin.
    ASSERT_EQ(gui->getVisiblePanels().size(), 11u);
    ASSERT_FALSE(docked.front()->isClosed());

    // Closing docks the panel again, which brings an eleventh panel into a bin that already has
    // ten open. As it comes back closed, none of the ten may be closed to make room, and the
    // visible list drops from 11 to 10.
    QTest::mouseClick(p->getHeaderButton(HB::Close), Qt::LeftButton);
    EXPECT_FALSE(p->isFloating());
    EXPECT_TRUE(p->isClosed());
    EXPECT_FALSE(p->isVisible());
    EXPECT_EQ(gui->getVisiblePanels().size(), 10u);
    for (const auto& other : docked) EXPECT_FALSE(other->isClosed()) << "only the panel closed goes";
    docked.clear();
}

TEST_F(PanelEdit, MinimiseKeepsTheHeaderAndCloseTakesThePanelOutOfTheBin) {
    add<KnobDouble>("gain");
    DockablePanel* p = makePanel();
    gui->addVisibleDockablePanel(p);
    QSignalSpy minimized(p, &DockablePanel::minimized), maximized(p, &DockablePanel::maximized);
    QTest::mouseClick(p->getHeaderButton(HB::Minimize), Qt::LeftButton);
    EXPECT_TRUE(p->isMinimized());
    EXPECT_TRUE(p->getHeaderWidget()->isVisible());
    EXPECT_FALSE(p->getTabWidget()->isVisible());
    screenshot("panel_minimised");
    // The same button restores the panel. One click each way must emit minimized and maximized
    // once each.
    QTest::mouseClick(p->getHeaderButton(HB::Minimize), Qt::LeftButton);
    EXPECT_TRUE(p->getTabWidget()->isVisible());
    EXPECT_EQ(minimized.count(), 1);
    EXPECT_EQ(maximized.count(), 1);

    QSignalSpy closes(p, &DockablePanel::closeChanged);
    QTest::mouseClick(p->getHeaderButton(HB::Close), Qt::LeftButton);
    EXPECT_FALSE(p->isVisible());
    EXPECT_TRUE(gui->getVisiblePanels().empty());
    // The panel is already closed, so this call must not emit closeChanged again; the count stays
    // at the 1 from the button.
    p->setClosed(true);
    EXPECT_EQ(closes.count(), 1) << "a second close changes nothing";
}

TEST_F(PanelEdit, APressOnTheHeaderOrAPageSaysThePanelIsSelected) {
    add<KnobDouble>("gain");
    DockablePanel* p = makePanel();
    QWidget* header = p->getHeaderWidget();
    QWidget* page = p->getTabWidget()->currentWidget();
    ASSERT_TRUE(header && page);
    // A scroll area is covered by its viewport, so the search for a bare point and the press must
    // use the widget inside it.
    if (auto* scroller = qobject_cast<QScrollArea*>(page)) page = scroller->widget();
    // A point of each where none of its widgets lies.
    const auto bare = [](QWidget* w) {
        // Scans from the bottom right corner leftwards, then upwards; for a widget of 200 by 30 it
        // begins at (199, 29). childAt() returns null where no visible child lies. If children
        // cover everything the result is (-1, -1), which the ASSERT_GE below catches before a
        // press is sent there.
        for (int y = w->height() - 1; y >= 0; --y)
            for (int x = w->width() - 1; x >= 0; --x)
                if (!w->childAt(x, y)) return QPoint(x, y);
        return QPoint(-1, -1);
    };
    QSignalSpy selected(p, &DockablePanel::selected);
    for (QWidget* w : {header, page}) {
        const QPoint at = bare(w);
        ASSERT_GE(at.x(), 0);
        const int before = selected.count();
        QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, at);
        // Press and release together must give exactly one signal, so neither a missed press nor a
        // second signal on release passes.
        EXPECT_EQ(selected.count(), before + 1) << (w == header ? "the header" : "a page");
    }
}

TEST_F(PanelEdit, RestoreDefaultsResetsEveryValueAndOneUndoBringsThemBack) {
    auto a = add<KnobDouble>("a");
    auto b = add<KnobDouble>("b", 2);
    auto text = add<KnobString>("userTextArea");
    a->setValue(4.);
    // The last argument is the dimension: b has two, and its second gets 5. The reset and its undo
    // must reach past the first dimension.
    b->setValue(5., ViewSpec::all(), 1);
    text->setValue("notes");
    DockablePanel* p = makePanel();
    QTest::mouseClick(p->getHeaderButton(HB::RestoreDefaults), Qt::LeftButton);
    EXPECT_EQ(a->getValue(), a->getDefaultValue(0));
    EXPECT_EQ(b->getValue(1), b->getDefaultValue(1));
    // A string parameter is not exempt as such: in the next test one named "file" is emptied by
    // the same button.
    EXPECT_EQ(text->getValue(), "notes") << "the notes are never reset";
    EXPECT_EQ(numberGui(a)->fields[0]->text(), "0");
    // A single click brings back both a and b, so the whole reset has to be one undo step.
    QTest::mouseClick(p->getHeaderButton(HB::Undo), Qt::LeftButton);
    EXPECT_EQ(a->getValue(), 4.);
    EXPECT_EQ(b->getValue(1), 5.);
}

// A node may build its parameters again when the reset changes one (a reader left without its file): the reset
// stays one step all the same, and its undo gives the values back.
TEST_F(PanelEdit, RestoreDefaultsThatRebuildsTheRowsStaysAStepToUndo) {
    // Rebuilds the panel's rows whenever "file" changes, so the rebuild happens in the middle of a
    // reset or an undo that may still have other parameters to set. The panel pointer is tested
    // because "file" gets its first value before any panel exists.
    struct RebuildingHolder : RecordingHolder {
        bool onKnobValueChanged(KnobI* knob, ValueChangedReasonEnum reason, double time, ViewSpec view,
                                bool mainThread) override {
            if (knob && knob->getName() == "file" && getPanelPointer())
                getPanelPointer()->refreshGuiForKnobsChanges(false);
            return RecordingHolder::onKnobValueChanged(knob, reason, time, view, mainThread);
        }
    } rebuilding;
    const auto file = KnobFactory::createKnob<KnobString>(&rebuilding, "file", 1);
    const auto gain = KnobFactory::createKnob<KnobDouble>(&rebuilding, "gain", 1);
    file->setValue("plate.exr");
    gain->setValue(4.);
    DockablePanel* p = makePanel(DockablePanel::eHeaderModeFull, nullptr, &rebuilding);
    QTest::mouseClick(p->getHeaderButton(HB::RestoreDefaults), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(file->getValue(), "");
    EXPECT_EQ(gain->getValue(), gain->getDefaultValue(0));
    // A pushed command that rebuilds the rows is dropped from the stack in an earlier test; the
    // reset must be kept, or there would be no way back to "plate.exr" and 4.
    ASSERT_EQ(p->getUndoStack()->count(), 1);
    EXPECT_TRUE(p->getHeaderButton(HB::Undo)->isEnabled());
    QTest::mouseClick(p->getHeaderButton(HB::Undo), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(file->getValue(), "plate.exr");
    EXPECT_EQ(gain->getValue(), 4.);
    // The panel belongs to the fixture and would outlive this test's local holder, so it is
    // destroyed while the holder still exists.
    panel.reset();
}

// While a render holds sets back, the keys take the values that the panel shows, not those the render reads.
TEST_F(PanelEdit, KeysOnAllParametersDuringARenderTakeTheValuesShown) {
    auto a = add<KnobDouble>("a");
    auto count = add<KnobInt>("count");
    holder.frame = 7;
    DockablePanel* p = makePanel();
    holder.rendering = true;
    a->setValue(2.);
    count->setValue(3);
    // The sets of 2 and 3 are still held back at this point. Keys made from the values the render
    // reads would miss them and hold the earlier values at frame 7.
    p->setKeyOnAllParameters();
    holder.rendering = false;
    // The flag is cleared before the queue is applied, and the checks come after both, so they see
    // the keys the parameters end up with.
    holder.dequeueValuesSet();
    EXPECT_EQ(a->getKeyFramesCount(ViewSpec(0), 0), 1);
    EXPECT_EQ(a->getValueAtTime(7., 0), 2.);
    EXPECT_EQ(count->getValueAtTime(7., 0), 3);
}

// Undone during the render, keys set on all parameters give back what the panel showed at the frame: a key the user
// set there meanwhile stays, one the user removed meanwhile stays removed. Remove animation on all parameters takes
// the keys the panel shows, and its undo gives back those alone.
TEST_F(PanelEdit, KeysOnAllParametersAndTheirRemovalDuringARenderFollowTheKeysShown) {
    auto added = add<KnobDouble>("added");
    auto removed = add<KnobDouble>("removed");
    removed->setValueAtTime(7., 4.);
    removed->setValueAtTime(9., 6.);
    holder.frame = 7;
    DockablePanel* p = makePanel();
    holder.rendering = true;
    added->setValueAtTime(7., 5.);
    // removed had keys at 7 (value 4) and 9 (value 6). The panel now shows just the one at 9,
    // while added shows one at 7 with value 5.
    removed->deleteValueAtTime(eCurveChangeReasonFromCurveEditor, 7., ViewSpec::all(), 0, true);
    // Reads the curve the panel shows, not the one the render uses. Mapping time to value lets one
    // comparison catch a missing key, an extra key and a wrong value.
    const auto shownKeys = [](const KnobDoublePtr& knob) {
        std::map<double, double> keys;
        for (const KeyFrame& key : knob->getGuiCurve(ViewSpec(0), 0)->getKeyFrames_mt_safe())
            keys.emplace(key.getTime(), key.getValue());
        return keys;
    };
    const std::map<double, double> addedBefore = shownKeys(added), removedBefore = shownKeys(removed);

    p->setKeyOnAllParameters();
    // Both parameters were keyed at frame 7. Undo must put the key of value 5 back on added, but
    // leave removed without a key at 7: bringing back its old key of value 4 would revive what the
    // user deleted.
    p->onUndoClicked();
    EXPECT_EQ(shownKeys(added), addedBefore);
    EXPECT_EQ(shownKeys(removed), removedBefore);

    p->removeAnimationOnAllParameters();
    EXPECT_TRUE(shownKeys(added).empty());
    EXPECT_TRUE(shownKeys(removed).empty());
    // Gives back the key at 7 on added and the one at 9 on removed, and again no key at 7 on
    // removed.
    p->onUndoClicked();
    EXPECT_EQ(shownKeys(added), addedBefore);
    EXPECT_EQ(shownKeys(removed), removedBefore);

    holder.rendering = false;
    holder.dequeueValuesSet();
    // Once the queue has been applied, the parameters' own curves must agree with what the panel
    // showed: a single key each, 5 at frame 7 and 6 at frame 9.
    EXPECT_EQ(added->getKeyFramesCount(ViewSpec(0), 0), 1);
    EXPECT_EQ(added->getValueAtTime(7., 0), 5.);
    EXPECT_EQ(removed->getKeyFramesCount(ViewSpec(0), 0), 1);
    EXPECT_EQ(removed->getValueAtTime(9., 0), 6.);
}

TEST_F(PanelEdit, KeysOnAllParametersAndTheirRemovalAreEachOneUndoStep) {
    auto a = add<KnobDouble>("a");
    auto b = add<KnobDouble>("b", 2);
    a->setValue(2.);
    holder.frame = 7;
    DockablePanel* p = makePanel();
    p->setKeyOnAllParameters();
    EXPECT_EQ(a->getKeyFramesCount(ViewSpec(0), 0), 1);
    EXPECT_EQ(b->getKeyFramesCount(ViewSpec(0), 1), 1);
    double time = 0;
    ASSERT_TRUE(a->getKeyFrameTime(ViewSpec(0), 0, 0, &time));
    EXPECT_EQ(time, 7.);
    EXPECT_EQ(a->getValueAtTime(7., 0), 2.);
    // One undo has to clear the keys of both parameters, including the second dimension of b.
    p->onUndoClicked();
    EXPECT_EQ(a->getKeyFramesCount(ViewSpec(0), 0), 0);
    EXPECT_EQ(b->getKeyFramesCount(ViewSpec(0), 1), 0);

    // Puts the keys back first, so that the removal has something to remove. The undo after it
    // then takes back the removal alone, and the key of a returns.
    p->onRedoPressed();
    p->removeAnimationOnAllParameters();
    EXPECT_EQ(a->getKeyFramesCount(ViewSpec(0), 0), 0);
    p->onUndoClicked();
    EXPECT_EQ(a->getKeyFramesCount(ViewSpec(0), 0), 1);
}

TEST_F(PanelEdit, HideUnchangedHidesAndShowsTheUnmodifiedRows) {
    auto page = KnobFactory::createKnob<KnobPage>(&holder, "Controls", 1, true);
    auto changed = add<KnobDouble>("changed");
    auto untouched = add<KnobDouble>("untouched");
    auto secret = add<KnobDouble>("secret");
    auto startRender = add<KnobDouble>("startRender");
    // A group stays while one of its children is changed and shown; one with only unchanged children goes.
    auto kept = KnobFactory::createKnob<KnobGroup>(&holder, "Kept", 1, true);
    auto gone = KnobFactory::createKnob<KnobGroup>(&holder, "Gone", 1, true);
    auto keptChild = add<KnobDouble>("keptChild");
    auto goneChild = add<KnobDouble>("goneChild");
    for (const KnobIPtr& k : KnobsVec{changed, untouched, secret, startRender, kept, gone}) page->addKnob(k);
    kept->addKnob(keptChild);
    gone->addKnob(goneChild);
    kept->setValue(true);
    gone->setValue(true);
    changed->setValue(2.);
    keptChild->setValue(3.);
    // This one is unchanged as well as secret, so showing the unchanged rows again could wrongly
    // reveal it.
    secret->setSecret(true);
    DockablePanel* p = makePanel();
    // A holder that is no effect has no such button: run its action.
    p->onHideUnmodifiedButtonClicked(true);
    QApplication::processEvents();
    EXPECT_TRUE(numberGui(changed)->getFieldContainer()->isVisible());
    EXPECT_FALSE(numberGui(untouched)->getFieldContainer()->isVisible());
    EXPECT_TRUE(numberGui(startRender)->getFieldContainer()->isVisible()) << "never hidden";
    EXPECT_TRUE(p->getKnobGui(kept)->getFieldContainer()->isVisible());
    EXPECT_TRUE(numberGui(keptChild)->getFieldContainer()->isVisible());
    EXPECT_FALSE(p->getKnobGui(gone)->getFieldContainer()->isVisible());
    EXPECT_FALSE(numberGui(goneChild)->getFieldContainer()->isVisible());
    p->onHideUnmodifiedButtonClicked(false);
    QApplication::processEvents();
    EXPECT_TRUE(numberGui(untouched)->getFieldContainer()->isVisible());
    EXPECT_FALSE(numberGui(secret)->getFieldContainer()->isVisible()) << "hidden before, hidden after";

    // A parameter that its node hid meanwhile stays hidden when the others come back.
    p->onHideUnmodifiedButtonClicked(true);
    // The row is already hidden by the button when the parameter becomes secret. Showing the rows
    // again must go by the parameter's present state, not by a list of rows hidden earlier;
    // goneChild, which was not made secret, does return.
    untouched->setSecret(true);
    p->onHideUnmodifiedButtonClicked(false);
    QApplication::processEvents();
    EXPECT_FALSE(numberGui(untouched)->getFieldContainer()->isVisible());
    EXPECT_TRUE(numberGui(goneChild)->getFieldContainer()->isVisible());
}

}  // namespace
}  // namespace Ombrix::Test
