#include <QApplication>
#include <QColorDialog>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>
#include <QWheelEvent>
#include <functional>

#include "engine/animation/Curve.h"
#include "engine/app/CreateNodeArgs.h"
#include "engine/knobs/core/KnobI.h"
#include "engine/node/Node.h"
#include "engine/project/Project.h"
#include "gui/knobs/KnobGuiBool.h"
#include "gui/knobs/KnobGuiButton.h"
#include "gui/knobs/KnobGuiChoice.h"
#include "gui/knobs/KnobGuiColor.h"
#include "gui/knobs/KnobGuiValue.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/SpinBox.h"
#include "tests/gui/knobs/KnobsFixture.h"
#include "tests/gui/support/GuiApp.h"
#include "tests/gui/support/WaitClock.h"

namespace Ombrix::Test {
namespace {

/// A click in the middle of `widget`. QTest hands each click to the widget itself, stamped a double-click interval
/// after the release before it, so that two clicks in a row never make a double click.
void clickCentre(QWidget* widget, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseClick(widget, button, Qt::NoModifier, widget->rect().center());
}

/// A way in which a script takes a dimension out of the user's hands, and gives it back.
struct Driven {
    const char* name;
    std::function<void()> drive, release;
};

/// The two of them for `dimension` of `knob`: the expression `expression`, and a link to dimension 0 of `master`.
std::vector<Driven> drivenWays(const KnobIPtr& knob, int dimension, const std::string& expression,
                               const KnobIPtr& master) {
    return {{"expression", [=] { knob->setExpression(dimension, expression, false, false); },
             [=] { knob->setExpression(dimension, "", false, false); }},
            {"link", [=] { ASSERT_TRUE(knob->slaveTo(dimension, master, 0, false)); },
             [=] { knob->unSlave(dimension, false); }}};
}

/// Shows `window` and waits until the X server has made it the active window. One that is only marked active in the
/// application loses that mark when the server's own focus event comes later, and the menu then open closes with it.
bool showActive(QWidget* window) {
    window->show();
    window->activateWindow();
    // Qt's wait in short steps, within a limit that leaves out the time in which the process was held up.
    return GuiApp::waitFor([&] { return QTest::qWaitForWindowActive(window, 100); }, 5000);
}

/// Clicks the box and chooses the item at `index` in the menu that opens, as a user picks one with the keys, after
/// `onOpen` has run with the menu open; `settle` then runs the events the choice left. A menu that has not opened
/// after a few seconds never will: whatever popup stands in its place is closed, so the click returns and the test
/// fails instead of waiting for ever. Whether the menu opened.
bool chooseInMenu(QWidget* combo, int index, const std::function<void()>& settle,
                  const std::function<void()>& onOpen = {}) {
    QTimer picker;
    const WaitClock waited;
    bool menuSeen = false;
    QObject::connect(&picker, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu && menu->isVisible()) {
            picker.stop();
            menuSeen = true;
            if (onOpen) onOpen();
            menu->setActiveAction(menu->actions().at(index));
            QTest::keyClick(menu, Qt::Key_Return);
        } else if (waited.elapsedMs() > 5000) {
            picker.stop();
            if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        }
    });
    picker.start(20);
    QTest::mouseClick(combo, Qt::LeftButton, Qt::NoModifier, combo->rect().center());
    settle();
    picker.stop();
    return menuSeen;
}

TEST_F(KnobsTest, CheckBoxAndItsLabelEachMakeOneUndoableEdit) {
    const KnobBoolPtr knob = effect()->check;
    const auto gui = container->add<KnobGuiBool>(knob);
    container->window->show();
    processEvents();
    Bool_CheckBox* box = gui->getCheckBox();
    // Labelled "g": tinted green.
    EXPECT_TRUE(box->usesCustomColor());
    EXPECT_EQ(box->customColor(), QColor::fromRgbF(0., 0.654707, 0.));

    clickCentre(box);
    EXPECT_TRUE(knob->getValue());
    EXPECT_EQ(container->stack.count(), 1);
    container->stack.undo();
    EXPECT_FALSE(knob->getValue());
    EXPECT_FALSE(box->isChecked());

    // A label click negates the value, whatever the label thought it was, also after a script set it.
    QLabel* label = container->labels[knob];
    clickCentre(label);
    EXPECT_TRUE(knob->getValue());
    knob->setValue(false);
    processEvents();
    clickCentre(label);
    EXPECT_TRUE(knob->getValue());
    clickCentre(label);
    EXPECT_FALSE(knob->getValue());
    // Edits of one check box in a row make one step, which goes back to before the first.
    container->stack.undo();
    EXPECT_FALSE(knob->getValue());
    EXPECT_FALSE(box->isChecked());

    // Driven by an expression: read-only, and neither click changes anything.
    const int steps = container->stack.count();
    knob->setExpression(0, "True", false, false);
    processEvents();
    EXPECT_EQ(box->getAnimation(), 3);
    EXPECT_TRUE(box->isReadOnly());
    clickCentre(box);
    clickCentre(label);
    EXPECT_EQ(container->stack.count(), steps);
    knob->setExpression(0, "", false, false);
    processEvents();
    EXPECT_FALSE(box->isReadOnly());
    EXPECT_EQ(box->getAnimation(), 0);
    // Freezing and unfreezing keeps an expression's box read-only.
    knob->setExpression(0, "True", false, false);
    processEvents();
    gui->onFrozenChanged(true);
    gui->onFrozenChanged(false);
    EXPECT_TRUE(box->isReadOnly());
}

TEST_F(KnobsTest, PlainButtonTriggersAndCheckableButtonToggles) {
    const auto press = container->add<KnobGuiButton>(effect()->button);
    const auto toggle = container->add<KnobGuiButton>(effect()->toggle);
    container->window->show();
    processEvents();
    EXPECT_EQ(press->getButton()->text(), "Press");
    EXPECT_EQ(container->labels[effect()->button], nullptr);
    clickCentre(press->getButton());
    EXPECT_EQ(container->stack.count(), 0);
    clickCentre(toggle->getButton());
    EXPECT_TRUE(effect()->toggle->getValue());
    EXPECT_EQ(container->stack.count(), 1);
    container->stack.undo();
    EXPECT_FALSE(effect()->toggle->getValue());
    EXPECT_FALSE(toggle->getButton()->isChecked());

    // A button is its own label: the help that a script gives it later shows on it.
    effect()->button->setHintToolTip("Starts the analysis");
    EXPECT_TRUE(press->getButton()->toolTip().contains("Starts the analysis"))
        << press->getButton()->toolTip().toStdString();

    EXPECT_EQ(KnobGuiButton::resolveIconPath("icons/run.png", "/plug/Resources"), "/plug/Resources/icons/run.png");
    EXPECT_EQ(KnobGuiButton::resolveIconPath("icons/run.png", "/plug/Resources/"), "/plug/Resources/icons/run.png");

    // A label shows as written: a lone "&" on a button would mark a shortcut letter and vanish.
    effect()->button->setLabel("Run & Stop");
    EXPECT_EQ(press->getButton()->text(), "Run && Stop");
    const auto again = container->add<KnobGuiButton>(effect()->button);
    EXPECT_EQ(again->getButton()->text(), "Run && Stop");
}

TEST_F(KnobsTest, IconButtonShowsItsIconAtItsOwnSize) {
    QTemporaryDir folder;
    const QString off = folder.filePath("off.png");
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(off));
    const KnobButtonPtr knob = effect()->toggle;
    knob->setIconLabel(off.toStdString(), false);
    knob->setIconLabel(folder.filePath("missing.png").toStdString(), true);
    const auto gui = container->add<KnobGuiButton>(knob);
    Button* button = gui->getButton();
    // Only the icon that loads is used; the button carries it alone, at the icon button's size.
    EXPECT_FALSE(button->icon().isNull());
    EXPECT_TRUE(button->text().isEmpty());
    EXPECT_EQ(button->size(), QSize(22, 22));
    EXPECT_EQ(button->iconSize(), QSize(18, 18));
    clickCentre(button);
    EXPECT_TRUE(knob->getValue());
    EXPECT_TRUE(button->isChecked());
    EXPECT_EQ(container->stack.count(), 1);
    // Read-only, it cannot be toggled.
    knob->setEnabled(0, false);
    processEvents();
    EXPECT_FALSE(button->isEnabled());
    clickCentre(button);
    EXPECT_TRUE(knob->getValue());
}

TEST_F(KnobsTest, ACheckableButtonUnderAnExpressionOrALinkTakesNoClick) {
    // A click would set a value under the expression or the link, which nothing shows and which comes back once it
    // goes, while the button would look pressed over a value that is not.
    const auto other = makeOtherEffect();
    ASSERT_TRUE(other);
    const KnobButtonPtr master = other->toggle;
    const KnobButtonPtr knob = effect()->toggle;
    const auto gui = container->add<KnobGuiButton>(knob);
    container->window->show();
    processEvents();
    Button* button = gui->getButton();
    for (const Driven& c : drivenWays(knob, 0, "True", master)) {
        SCOPED_TRACE(c.name);
        c.drive();
        processEvents();
        const bool shown = knob->getValue();
        for (const bool refreshed : {false, true}) {
            if (refreshed) gui->setEnabledSlot();  // as any change of the parameter's enabled state refreshes it
            EXPECT_FALSE(button->isEnabled()) << refreshed;
            clickCentre(button);
            EXPECT_EQ(container->stack.count(), 0) << refreshed;
            EXPECT_EQ(button->isChecked(), shown) << refreshed;
        }
        c.release();
        processEvents();
        EXPECT_TRUE(button->isEnabled()) << "a free toggle takes clicks again";
    }
    // A plain button triggers whatever its value: an expression does not turn it off.
    const auto press = container->add<KnobGuiButton>(effect()->button);
    effect()->button->setExpression(0, "True", false, false);
    processEvents();
    EXPECT_TRUE(press->getButton()->isEnabled());
}

TEST_F(KnobsTest, ButtonGreyedOutWithTheFocusHandsItToItsPanel) {
    // A field made before the panel comes first in the window's focus chain, as the properties bin's spin box does.
    auto* field = new QLineEdit(container->window.get());
    effect()->button->setAsRenderButton();
    const auto press = container->add<KnobGuiButton>(effect()->button);
    container->window->show();
    processEvents();
    Button* button = press->getButton();
    for (const bool panelTakesFocus : {true, false}) {
        container->window->setFocusPolicy(panelTakesFocus ? Qt::ClickFocus : Qt::NoFocus);
        button->setFocus(Qt::MouseFocusReason);
        ASSERT_EQ(container->window->focusWidget(), button);
        press->onFrozenChanged(true);  // a render starts
        EXPECT_FALSE(button->isEnabled());
        EXPECT_NE(container->window->focusWidget(), field) << panelTakesFocus;
        if (panelTakesFocus) {
            EXPECT_EQ(container->window->focusWidget(), container->window.get());
        }
        press->onFrozenChanged(false);
        EXPECT_TRUE(button->isEnabled());
    }
}

TEST_F(KnobsTest, MenuItemIndexIsTheOptionIndex) {
    const KnobChoicePtr knob = effect()->choice;
    knob->populateChoices({ChoiceOption("one", "One"), ChoiceOption("two", ""), ChoiceOption("", ""),
                           ChoiceOption("color", "uk.co.thefoundry.OfxImagePlaneColour.RGBA"),
                           ChoiceOption("four", "Four")});
    const auto gui = container->add<KnobGuiChoice>(knob);
    KnobComboBox* combo = gui->getComboBox();
    ASSERT_EQ(combo->count(), 5);
    EXPECT_EQ(combo->itemText(3), "Color.RGBA");
    for (int i = 0; i < 5; ++i) {
        combo->setCurrentIndex(i);
        EXPECT_EQ(knob->getValue(), i) << i;
        EXPECT_EQ(combo->activeIndex(), i);
    }
    // A value from the engine selects its item, with no command.
    knob->setValue(3);
    processEvents();
    EXPECT_EQ(combo->activeIndex(), 3);
    EXPECT_EQ(combo->getCurrentIndexText(), "Color.RGBA");
    EXPECT_EQ(container->stack.count(), 1);  // the choices merged into one step
}

// An option's label is text: an "&" in it is shown, in the menu and in the box, and marks no shortcut letter.
TEST_F(KnobsTest, MenuOptionsShowTheirAmpersands) {
    const KnobChoicePtr knob = effect()->choice;
    knob->populateChoices({ChoiceOption("bw", "Black & White"), ChoiceOption("rg", "R&G"), ChoiceOption("b", "B")});
    const auto gui = container->add<KnobGuiChoice>(knob);
    KnobComboBox* combo = gui->getComboBox();
    QStringList shown;
    for (QAction* action : combo->rootMenu()->actions()) shown << action->iconText();
    EXPECT_EQ(shown.join("|").toStdString(), "Black & White|R&G|B");
    // The item chosen is the option's own, also when its label holds one.
    combo->setCurrentIndex(1);
    EXPECT_EQ(knob->getActiveEntry().id, "rg");
    EXPECT_EQ(combo->activeIndex(), 1);
    // An option that left the menu shows in the box as it read.
    knob->populateChoices({ChoiceOption("b", "B")});
    processEvents();
    EXPECT_EQ(combo->activeIndex(), -1);
    EXPECT_EQ(combo->getCurrentIndexText().toStdString(), "R&G");
}

// A script that deletes the node while the menu of one of its choices is open: the option chosen then edits
// nothing, and the box shows the option still held.
TEST_F(KnobsTest, AChoiceMadeAfterItsNodeWasDeletedEditsNothing) {
    CreateNodeArgs args("test.KnobsEffect", app().getProject());
    const NodePtr otherNode = app().createNode(args);
    const auto other = std::dynamic_pointer_cast<KnobsEffect>(otherNode->getEffectInstance());
    ASSERT_TRUE(other);
    const KnobChoicePtr knob = other->choice;
    knob->populateChoices({ChoiceOption("one", "One"), ChoiceOption("two", "Two"), ChoiceOption("three", "Three")});
    const auto gui = container->add<KnobGuiChoice>(knob);
    KnobComboBox* combo = gui->getComboBox();
    ASSERT_TRUE(showActive(container->window.get()));
    processEvents();
    const int steps = container->stack.count();
    ASSERT_TRUE(chooseInMenu(combo, 2, [] { processEvents(); }, [&] { otherNode->deactivate(); }));
    EXPECT_EQ(knob->getValue(), 0);
    EXPECT_EQ(container->stack.count(), steps);
    EXPECT_EQ(combo->activeIndex(), 0);
    otherNode->activate();
}

TEST_F(KnobsTest, MenuChoiceKeepsTheFocusOnItsBox) {
    const KnobChoicePtr knob = effect()->choice;
    knob->populateChoices({ChoiceOption("one", "One"), ChoiceOption("two", "Two"), ChoiceOption("three", "Three")});
    const auto gui = container->add<KnobGuiChoice>(knob);
    KnobComboBox* combo = gui->getComboBox();
    // The field that follows the box in the focus chain, as the frame range follows the output format.
    auto* field = new QLineEdit(container->window.get());
    ASSERT_TRUE(showActive(container->window.get()));
    processEvents();
    for (const int chosen : {2, 1}) {
        ASSERT_TRUE(chooseInMenu(combo, chosen, [] { processEvents(); }))
            << "the box's menu never opened for the choice " << chosen;
        EXPECT_EQ(knob->getValue(), chosen);
        EXPECT_EQ(QApplication::focusWidget(), combo) << chosen;
        if (QWidget* focused = QApplication::focusWidget()) QTest::keyClicks(focused, "7");
        EXPECT_TRUE(field->text().isEmpty());
    }
}

TEST_F(KnobsTest, AWheelOverAMenuNotClickedSinceItHadTheFocusGoesOnToThePanel) {
    const KnobChoicePtr knob = effect()->choice;
    knob->populateChoices({ChoiceOption("one", "One"), ChoiceOption("two", "Two"), ChoiceOption("three", "Three")});
    knob->setValue(1);
    const auto gui = container->add<KnobGuiChoice>(knob);
    KnobComboBox* combo = gui->getComboBox();
    ASSERT_TRUE(showActive(container->window.get()));
    processEvents();
    combo->setFocus(Qt::OtherFocusReason);  // as the pointer passing over it gives
    processEvents();
    QWheelEvent e(QPointF(5, 5), combo->mapToGlobal(QPoint(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(combo, &e);
    EXPECT_FALSE(e.isAccepted()) << "left to the panel, which scrolls";
    EXPECT_EQ(knob->getValue(), 1);
    EXPECT_EQ(container->stack.count(), 0);
}

TEST_F(KnobsTest, LostActiveOptionShowsWithItsWarning) {
    const KnobChoicePtr knob = effect()->choice;
    knob->populateChoices({ChoiceOption("One", "One"), ChoiceOption("Two", "Two"), ChoiceOption("Three", "Three")});
    knob->setValue(1);
    const auto gui = container->add<KnobGuiChoice>(knob);
    KnobComboBox* combo = gui->getComboBox();
    EXPECT_EQ(combo->getCurrentIndexText(), "Two");
    knob->populateChoices({ChoiceOption("One", "One"), ChoiceOption("Three", "Three")});
    processEvents();
    EXPECT_EQ(combo->getCurrentIndexText(), "Two");
    EXPECT_EQ(combo->activeIndex(), -1);
    EXPECT_THAT(gui->getWarningValue(KnobGui::eKnobWarningMissingChoiceEntry).toStdString(),
                testing::HasSubstr("The value Two no longer exist in the menu."));
    EXPECT_TRUE(container->warnings[knob]->isVisibleTo(container->window.get()));
    screenshot("choice-lost-option");
    combo->setCurrentIndex(1);
    EXPECT_EQ(knob->getActiveEntry().id, "Three");
    EXPECT_TRUE(gui->getWarningValue(KnobGui::eKnobWarningMissingChoiceEntry).isEmpty());
    EXPECT_FALSE(container->warnings[knob]->isVisibleTo(container->window.get()));
    EXPECT_EQ(container->stack.count(), 1);
    EXPECT_EQ(container->stack.undoText().toStdString(), "Set value of " + knob->getLabel());
    // Undo gives back the lost option, with its warning, though the option chosen took its index.
    container->stack.undo();
    processEvents();
    EXPECT_EQ(knob->getActiveEntry().id, "Two");
    EXPECT_EQ(combo->getCurrentIndexText(), "Two");
    EXPECT_FALSE(gui->getWarningValue(KnobGui::eKnobWarningMissingChoiceEntry).isEmpty());
    container->stack.redo();
    processEvents();
    EXPECT_EQ(knob->getActiveEntry().id, "Three");
    EXPECT_EQ(knob->getValue(), 1);
    EXPECT_EQ(combo->getCurrentIndexText(), "Three");
}

// Undo and redo give back the options themselves, wherever a menu that changed in between holds them now.
TEST_F(KnobsTest, AChoiceUndoneAfterItsMenuChangedGivesBackTheOptionsAndNotTheirPlaces) {
    const KnobChoicePtr knob = effect()->choice;
    const ChoiceOption zero("Zero", "Zero"), one("One", "One"), two("Two", "Two"), three("Three", "Three");
    const struct {
        const char* name;
        std::vector<ChoiceOption> menuAfter;
        bool oneLost;
    } cases[] = {{"an option put first", {zero, one, two, three}, false},
                 {"the replaced option gone", {zero, two, three}, true}};
    for (const auto& c : cases) {
        knob->populateChoices({one, two, three});
        knob->setValue(0);
        const auto gui = container->add<KnobGuiChoice>(knob);
        KnobComboBox* combo = gui->getComboBox();
        combo->setCurrentIndex(2);
        ASSERT_EQ(knob->getActiveEntry().id, "Three") << c.name;
        knob->populateChoices(c.menuAfter);
        processEvents();
        ASSERT_EQ(knob->getActiveEntry().id, "Three") << c.name;

        container->stack.undo();
        processEvents();
        EXPECT_EQ(knob->getActiveEntry().id, "One") << c.name;
        EXPECT_EQ(combo->getCurrentIndexText(), "One") << c.name;
        EXPECT_EQ(gui->getWarningValue(KnobGui::eKnobWarningMissingChoiceEntry).isEmpty(), !c.oneLost) << c.name;
        if (!c.oneLost) {
            EXPECT_EQ(knob->getValue(), 1) << c.name;
        }

        container->stack.redo();
        processEvents();
        EXPECT_EQ(knob->getActiveEntry().id, "Three") << c.name;
        EXPECT_EQ(knob->getValue(), int(c.menuAfter.size()) - 1) << c.name;
        EXPECT_EQ(combo->getCurrentIndexText(), "Three") << c.name;
        EXPECT_TRUE(gui->getWarningValue(KnobGui::eKnobWarningMissingChoiceEntry).isEmpty()) << c.name;
        container->clear();
        container->stack.clear();
    }
}

// Redone over an option that a script chose after its undo, a choice is undone again down to that option.
TEST_F(KnobsTest, AChoiceRedoneOverAnOptionChosenSinceItsUndoIsUndoneToThatOption) {
    const KnobChoicePtr knob = effect()->choice;
    knob->populateChoices({ChoiceOption("One", "One"), ChoiceOption("Two", "Two"), ChoiceOption("Three", "Three")});
    knob->setValue(0);
    const auto gui = container->add<KnobGuiChoice>(knob);
    KnobComboBox* combo = gui->getComboBox();
    combo->setCurrentIndex(2);
    ASSERT_EQ(knob->getActiveEntry().id, "Three");
    container->stack.undo();
    ASSERT_EQ(knob->getActiveEntry().id, "One");
    knob->setValue(1);  // a script
    container->stack.redo();
    EXPECT_EQ(knob->getActiveEntry().id, "Three");
    container->stack.undo();
    processEvents();
    EXPECT_EQ(knob->getValue(), 1);
    EXPECT_EQ(knob->getActiveEntry().id, "Two");
    EXPECT_EQ(combo->getCurrentIndexText().toStdString(), "Two");
}

TEST_F(KnobsTest, ColourSwatchShowsTheDisplayColour) {
    const KnobColorPtr knob = effect()->colorRGBA;
    knob->setValues(0.18, 0.18, 0.18, 0.5, ViewSpec::all(), eValueChangedReasonPluginEdited);
    const auto gui = container->add<KnobGuiColor>(knob);
    processEvents();
    const QColor shown = gui->getColorLabel()->getCurrentColor();
    EXPECT_NEAR(shown.redF(), 0.4613, 0.005);
    EXPECT_NEAR(shown.alphaF(), 0.5, 0.005);
    knob->setValues(2., -1., 0.5, 1., ViewSpec::all(), eValueChangedReasonPluginEdited);
    processEvents();
    EXPECT_EQ(gui->getColorLabel()->getCurrentColor().red(), 255);
    EXPECT_EQ(gui->getColorLabel()->getCurrentColor().green(), 0);
    // The sRGB curve both ways, against its published points.
    EXPECT_NEAR(colorToDisplay(0.0031308f), 0.04045f, 1e-4);
    EXPECT_NEAR(colorToDisplay(1.f), 1.f, 1e-5);
    EXPECT_NEAR(colorFromDisplay(0.5f), 0.214041f, 1e-4);
    EXPECT_NEAR(colorFromDisplay(colorToDisplay(0.3f)), 0.3f, 1e-5);
}

TEST_F(KnobsTest, ColourWidgetOutlivesItsRowSafely) {
    // The widget may outlive its row, kept by whoever still holds it (an open expression dialog, say): the
    // parameter's changes then reach a widget whose swatch and dialog button were deleted with the row.
    const KnobColorPtr knob = effect()->colorRGB;
    const auto gui = container->add<KnobGuiColor>(knob);
    processEvents();
    gui->removeGui();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(gui->getColorLabel(), nullptr);
    knob->setEnabled(0, false);
    knob->setValues(0.5, 0.25, 0.125, ViewSpec::all(), eValueChangedReasonPluginEdited);
    processEvents();
    gui->updateGUI(0);
    knob->setEnabled(0, true);
}

TEST_F(KnobsTest, AnExpressionOnAnyChannelTurnsTheColourDialogAndPickerOff) {
    // The dialog and the viewers' picker set every channel: under an expression they would set a value unseen.
    const KnobColorPtr knob = effect()->colorRGB;
    knob->setValues(0.1, 0.2, 0.3, ViewSpec::all(), eValueChangedReasonPluginEdited);
    const auto gui = container->add<KnobGuiColor>(knob);
    processEvents();
    Button* dialogButton = nullptr;
    for (auto* b : gui->getColorLabel()->parentWidget()->findChildren<Button*>()) {
        if (b->toolTip().contains(QStringLiteral("dialog"), Qt::CaseInsensitive)) dialogButton = b;
    }
    ASSERT_TRUE(dialogButton);
    const auto on = [&] { return gui->getColorLabel()->isEnabled() && dialogButton->isEnabled(); };
    ASSERT_TRUE(on());
    for (const int channel : {0, 1, 2}) {
        knob->setExpression(channel, "0.9", false, false);
        processEvents();
        EXPECT_FALSE(on()) << channel;
        gui->setEnabledSlot();  // as any change of the parameter's enabled state refreshes it
        EXPECT_FALSE(on()) << channel << ", refreshed";
        knob->setExpression(channel, "", false, false);
        processEvents();
        EXPECT_TRUE(on()) << channel;
    }
}

TEST_F(KnobsTest, ALinkedChannelOrARenderTurnsTheColourDialogAndPickerOff) {
    // The dialog and the picker set every channel: a linked one keeps its master's value, and the colour set would
    // not be the colour chosen.
    const KnobColorPtr knob = effect()->colorRGB;
    const auto gui = container->add<KnobGuiColor>(knob);
    const auto gainGui = container->add<KnobGuiDouble>(effect()->gain);
    processEvents();
    ColorPickerLabel* swatch = gui->getColorLabel();
    ASSERT_TRUE(swatch->isEnabled());
    gainGui->copyLinkToClipboard(0);
    gui->pasteClipBoard(1);
    processEvents();
    ASSERT_TRUE(knob->isSlave(1));
    EXPECT_FALSE(swatch->isEnabled());
    container->stack.undo();
    processEvents();
    ASSERT_FALSE(knob->isSlave(1));
    EXPECT_TRUE(swatch->isEnabled());

    // While its node renders, the colour takes none from them, as its fields take no typing.
    gui->onFrozenChanged(true);
    EXPECT_FALSE(swatch->isEnabled());
    gui->onFrozenChanged(false);
    EXPECT_TRUE(swatch->isEnabled());
}

/// Runs the colour dialog of `gui` and does `work` with it once it shows.
void runDialog(KnobGuiColor& gui, const std::function<void(QColorDialog&)>& work) {
    QTimer::singleShot(0, [&] {
        QColorDialog* dialog = nullptr;
        ASSERT_TRUE(GuiApp::waitFor([&] { return (dialog = gui.getColorDialog()) && dialog->isVisible(); }));
        work(*dialog);
    });
    gui.showColorDialog();
}

TEST_F(KnobsTest, ColourDialogCommitsOnlyWhatWasPicked) {
    const KnobColorPtr knob = effect()->colorRGB;
    knob->setValues(2.5, -0.25, 0.123456, ViewSpec::all(), eValueChangedReasonPluginEdited);
    const auto gui = container->add<KnobGuiColor>(knob);
    container->window->show();
    processEvents();
    const auto values = [&] { return std::vector<double>{knob->getValue(0), knob->getValue(1), knob->getValue(2)}; };
    const std::vector<double> before = values();

    // Dragged through colours, then cancelled: as before, nothing to undo.
    runDialog(*gui, [&](QColorDialog& dialog) {
        dialog.setCurrentColor(Qt::red);
        dialog.setCurrentColor(Qt::blue);
        EXPECT_NEAR(knob->getValue(2), 1., 1e-6);  // the parameter follows live
        dialog.reject();
    });
    EXPECT_EQ(values(), before);
    EXPECT_EQ(container->stack.count(), 0);

    // OK on the colour it opened with: values above 1 and below 0 are kept, nothing to undo.
    runDialog(*gui, [&](QColorDialog& dialog) { dialog.accept(); });
    EXPECT_EQ(values(), before);
    EXPECT_EQ(container->stack.count(), 0);

    // OK after picking: one step, whose undo gives back the colour held before.
    runDialog(*gui, [&](QColorDialog& dialog) {
        dialog.setCurrentColor(QColor(255, 128, 0));
        dialog.accept();
    });
    EXPECT_NEAR(knob->getValue(0), 1., 1e-6);
    EXPECT_NEAR(knob->getValue(1), colorFromDisplay(128 / 255.f), 1e-4);
    EXPECT_NEAR(knob->getValue(2), 0., 1e-6);
    EXPECT_EQ(container->stack.count(), 1);
    const std::vector<double> firstPick = values();

    // A second pick is a step of its own: its undo gives back the first pick, not the colour before it.
    runDialog(*gui, [&](QColorDialog& dialog) {
        dialog.setCurrentColor(QColor(0, 64, 255));
        dialog.accept();
    });
    EXPECT_NEAR(knob->getValue(2), 1., 1e-6);
    EXPECT_EQ(container->stack.count(), 2);
    container->stack.undo();
    EXPECT_EQ(values(), firstPick);
    container->stack.undo();
    EXPECT_EQ(values(), before);

    // A colour that a script stored past the parameter's bounds comes back whole from a cancel and from an OK on
    // the colour it opened with.
    knob->setMinimumsAndMaximums({0., 0., 0.}, {1., 1., 1.});
    knob->setValues(2.5, -0.25, 0.5, ViewSpec::all(), eValueChangedReasonPluginEdited);
    const auto raw = [&] {
        return std::vector<double>{knob->getRawValue(0), knob->getRawValue(1), knob->getRawValue(2)};
    };
    const std::vector<double> stored = raw();
    ASSERT_EQ(stored, (std::vector<double>{2.5, -0.25, 0.5}));
    runDialog(*gui, [&](QColorDialog& dialog) {
        dialog.setCurrentColor(Qt::red);
        dialog.reject();
    });
    EXPECT_EQ(raw(), stored) << "cancelled";
    runDialog(*gui, [&](QColorDialog& dialog) { dialog.accept(); });
    EXPECT_EQ(raw(), stored) << "nothing picked";

    // A colour that a script sets while the dialog waits stays: the dialog gives back only what it set itself.
    // A script that sets one channel leaves the others to the dialog, which gives them back.
    const struct {
        const char* name;
        bool dragged, accepted, oneChannel;
    } cases[] = {{"dragged, then cancelled", true, false, false},
                 {"cancelled", false, false, false},
                 {"nothing picked", false, true, false},
                 {"dragged, one channel set, then cancelled", true, false, true},
                 {"one channel set, nothing picked", false, true, true}};
    for (const auto& c : cases) {
        const int steps = container->stack.count();
        runDialog(*gui, [&](QColorDialog& dialog) {
            if (c.dragged) dialog.setCurrentColor(Qt::red);
            if (c.oneChannel) {
                knob->setValue(0.1, ViewSpec::all(), 1, eValueChangedReasonPluginEdited, nullptr);
            } else {
                knob->setValues(0.1, 0.2, 0.3, ViewSpec::all(), eValueChangedReasonPluginEdited);
            }
            c.accepted ? dialog.accept() : dialog.reject();
        });
        EXPECT_EQ(raw(), c.oneChannel ? (std::vector<double>{0.5, 0.1, 0.5}) : (std::vector<double>{0.1, 0.2, 0.3}))
            << c.name;
        EXPECT_EQ(container->stack.count(), steps) << c.name;
        knob->setValues(0.5, 0.5, 0.5, ViewSpec::all(), eValueChangedReasonPluginEdited);
    }
    // OK on a colour picked before a script set its own, on two channels: the pick is set, and its undo gives back
    // the script's channels and the third as it stood before the dialog.
    runDialog(*gui, [&](QColorDialog& dialog) {
        dialog.setCurrentColor(Qt::red);
        knob->setValue(0.1, ViewSpec::all(), 0, eValueChangedReasonPluginEdited, nullptr);
        knob->setValue(0.2, ViewSpec::all(), 1, eValueChangedReasonPluginEdited, nullptr);
        dialog.accept();
    });
    EXPECT_EQ(raw(), (std::vector<double>{1., 0., 0.}));
    container->stack.undo();
    EXPECT_EQ(raw(), (std::vector<double>{0.1, 0.2, 0.5}));
}

// A script may link a channel or drive one by an expression while the dialog is open: the colour chosen would then
// go under the link or the expression, a step that changes nothing that shows. OK takes nothing, and what the dialog
// set under them goes.
TEST_F(KnobsTest, ColourDialogTakesNothingForAChannelLinkedOrDrivenMeanwhile) {
    const KnobColorPtr knob = effect()->colorRGB;
    knob->setValues(0.25, 0.5, 0.75, ViewSpec::all(), eValueChangedReasonPluginEdited);
    const auto gui = container->add<KnobGuiColor>(knob);
    container->window->show();
    processEvents();
    for (const Driven& c : drivenWays(knob, 1, "0.1", effect()->gain)) {
        SCOPED_TRACE(c.name);
        const int steps = container->stack.count();
        runDialog(*gui, [&](QColorDialog& dialog) {
            dialog.setCurrentColor(QColor(255, 128, 0));
            c.drive();
            dialog.accept();
        });
        EXPECT_EQ(container->stack.count(), steps);
        c.release();
        processEvents();
        // The channels that the script left alone hold again what they held before the dialog.
        EXPECT_EQ(knob->getRawValue(0), 0.25);
        EXPECT_EQ(knob->getRawValue(2), 0.75);
    }
    // A channel that a script keyed meanwhile keeps the script's key alone, though the dialog went on keying it; one
    // that a script set after the dialog's last colour keeps the script's value.
    for (const bool keyedMeanwhile : {true, false}) {
        for (const Driven& c : drivenWays(knob, 1, "0.1", effect()->gain)) {
            SCOPED_TRACE(std::string(keyedMeanwhile ? "keyed, then " : "set, then ") + c.name);
            runDialog(*gui, [&](QColorDialog& dialog) {
                dialog.setCurrentColor(Qt::red);
                if (keyedMeanwhile) {
                    knob->setValueAtTime(20., 0.9, ViewSpec::all(), 0);
                    dialog.setCurrentColor(QColor(255, 0, 128));
                } else {
                    knob->setValue(0.1, ViewSpec::all(), 0, eValueChangedReasonPluginEdited, nullptr);
                }
                c.drive();
                dialog.accept();
            });
            c.release();
            processEvents();
            std::vector<std::pair<double, double>> keys;
            for (const KeyFrame& k : knob->getCurve(ViewSpec(0), 0)->getKeyFrames_mt_safe()) {
                keys.emplace_back(k.getTime(), k.getValue());
            }
            using Keys = std::vector<std::pair<double, double>>;
            EXPECT_EQ(keys, (keyedMeanwhile ? Keys{{20., 0.9}} : Keys{}));
            if (!keyedMeanwhile) {
                EXPECT_EQ(knob->getRawValue(0), 0.1);
            }
            EXPECT_EQ(knob->getRawValue(1), 0.5);
            EXPECT_EQ(knob->getRawValue(2), 0.75);
            knob->removeAnimation(ViewSpec::all(), 0);
            knob->setValue(0.25, ViewSpec::all(), 0, eValueChangedReasonPluginEdited, nullptr);
        }
    }
}

// A script may key a channel of a colour that had no keys while the dialog waits: that channel keeps the script's
// keys alone, cancelled or accepted, whether or not the user drags on after it.
TEST_F(KnobsTest, ColourDialogLeavesNoKeyOnAChannelThatAScriptKeyedMeanwhile) {
    const KnobColorPtr knob = effect()->colorRGB;
    knob->setValues(0.25, 0.5, 0.75, ViewSpec::all(), eValueChangedReasonPluginEdited);
    setFrame(5);
    const auto gui = container->add<KnobGuiColor>(knob);
    container->window->show();
    processEvents();
    const auto channelKeys = [&](int d) {
        std::vector<std::pair<double, double>> held;
        if (const CurvePtr curve = knob->getCurve(ViewSpec(0), d)) {
            for (const KeyFrame& k : curve->getKeyFrames_mt_safe()) held.emplace_back(k.getTime(), k.getValue());
        }
        return held;
    };
    const std::vector<std::pair<double, double>> scriptKey{{20., 0.9}};
    for (const bool draggedAfter : {false, true}) {
        for (const bool accepted : {false, true}) {
            SCOPED_TRACE(std::string(draggedAfter ? "dragged after, " : "") + (accepted ? "accepted" : "cancelled"));
            const int steps = container->stack.index();
            runDialog(*gui, [&](QColorDialog& dialog) {
                dialog.setCurrentColor(Qt::red);
                knob->setValueAtTime(20., 0.9, ViewSpec::all(), 1);
                if (draggedAfter) dialog.setCurrentColor(QColor(255, 0, 128));
                accepted ? dialog.accept() : dialog.reject();
            });
            if (!accepted) EXPECT_EQ(container->stack.index(), steps);
            if (accepted) {
                EXPECT_EQ(container->stack.index(), steps + 1);
                EXPECT_EQ(knob->getRawValue(0), 1.);
                container->stack.undo();
            }
            EXPECT_EQ(knob->getRawValue(0), 0.25);
            EXPECT_EQ(knob->getRawValue(2), 0.75);
            EXPECT_EQ(channelKeys(0), (std::vector<std::pair<double, double>>{}));
            EXPECT_EQ(channelKeys(1), scriptKey);
            if (accepted) {
                container->stack.redo();
                EXPECT_EQ(knob->getRawValue(0), 1.);
                EXPECT_NEAR(knob->getValueAtTime(5., 1), 0., 1e-6);
                EXPECT_NEAR(knob->getValueAtTime(20., 1), 0.9, 1e-6);
                container->stack.undo();
                EXPECT_EQ(channelKeys(1), scriptKey);
            }
            knob->removeAnimation(ViewSpec::all(), 1);
            knob->setValue(0.5, ViewSpec::all(), 1, eValueChangedReasonPluginEdited, nullptr);
        }
    }
}

TEST_F(KnobsTest, ColourDialogOnAnAnimatedColourLeavesNoKeyBehind) {
    const KnobColorPtr knob = effect()->colorRGBA;
    for (int d = 0; d < 4; ++d) {
        knob->setValueAtTime(0., 0.2, ViewSpec::all(), d);
        knob->setValueAtTime(10., 0.6, ViewSpec::all(), d);
    }
    setFrame(5);
    const auto gui = container->add<KnobGuiColor>(knob);
    container->window->show();
    processEvents();
    const auto keys = [&] {
        std::vector<int> counts;
        for (int d = 0; d < 4; ++d) counts.push_back(knob->getKeyFramesCount(ViewSpec(0), d));
        return counts;
    };
    const std::vector<int> two(4, 2);

    // Between two keys, the live colours key the current frame; a cancel takes those keys away again.
    runDialog(*gui, [&](QColorDialog& dialog) {
        dialog.setCurrentColor(Qt::red);
        dialog.setCurrentColor(QColor(0, 0, 255, 128));
        dialog.reject();
    });
    EXPECT_EQ(keys(), two);
    EXPECT_NEAR(knob->getValueAtTime(5., 2), 0.4, 1e-6);
    EXPECT_EQ(container->stack.count(), 0);

    // OK keys the frame with the picked colour, alpha included, in one step whose undo leaves the two keys.
    runDialog(*gui, [&](QColorDialog& dialog) {
        dialog.setCurrentColor(Qt::red);
        dialog.setCurrentColor(QColor(0, 0, 255, 128));
        dialog.accept();
    });
    EXPECT_EQ(keys(), std::vector<int>(4, 3));
    EXPECT_NEAR(knob->getValueAtTime(5., 2), 1., 1e-6);
    EXPECT_NEAR(knob->getValueAtTime(5., 3), 128 / 255., 1e-3);
    EXPECT_EQ(container->stack.count(), 1);
    container->stack.undo();
    EXPECT_EQ(keys(), two);
    EXPECT_NEAR(knob->getValueAtTime(5., 0), 0.4, 1e-6);

    // The time line may move while the dialog waits (playback, a script): a cancel still takes the live keys away.
    runDialog(*gui, [&](QColorDialog& dialog) {
        dialog.setCurrentColor(Qt::red);
        setFrame(7);
        dialog.reject();
    });
    EXPECT_EQ(keys(), two);
    EXPECT_NEAR(knob->getValueAtTime(5., 0), 0.4, 1e-6);
    setFrame(5);

    // An expression that a script sets on a channel while the dialog waits stays, cancelled or accepted; the
    // dialog's live keys go.
    for (const bool accepted : {false, true}) {
        SCOPED_TRACE(accepted ? "accepted" : "cancelled");
        const int steps = container->stack.count();
        runDialog(*gui, [&](QColorDialog& dialog) {
            dialog.setCurrentColor(Qt::red);
            knob->setExpression(1, "0.1", false, false);
            accepted ? dialog.accept() : dialog.reject();
        });
        EXPECT_EQ(knob->getExpression(1), "0.1");
        EXPECT_EQ(keys(), two);
        EXPECT_EQ(container->stack.count(), steps);
        knob->setExpression(1, "", false, false);
        EXPECT_NEAR(knob->getValueAtTime(5., 0), 0.4, 1e-6);
    }

    // A key that a script sets on a channel while the dialog waits stays, at the dialog's frame or another, cancelled
    // or accepted; the dialog's live keys go, or give back the key they replaced, and the undo of a pick gives the
    // script's key back. A key at a frame the dialog never keyed stays also when the user goes on dragging after it.
    const struct {
        double dialogFrame, scriptFrame;
        std::vector<double> scriptChannelKeys;
        double heldBefore;  // at the dialog's frame
        bool draggedAfter;
    } keyedMeanwhile[] = {{5., 5., {0., 5., 10.}, 0.4, false},
                          {5., 20., {0., 10., 20.}, 0.4, false},
                          {10., 20., {0., 10., 20.}, 0.6, false},
                          {5., 20., {0., 10., 20.}, 0.4, true}};
    for (const auto& c : keyedMeanwhile) {
        setFrame(int(c.dialogFrame));
        for (const bool accepted : {false, true}) {
            SCOPED_TRACE(std::to_string(c.dialogFrame) + ", " + std::to_string(c.scriptFrame) +
                         (c.draggedAfter ? ", dragged after" : "") + (accepted ? ", accepted" : ", cancelled"));
            runDialog(*gui, [&](QColorDialog& dialog) {
                dialog.setCurrentColor(Qt::red);
                knob->setValueAtTime(c.scriptFrame, 0.9, ViewSpec::all(), 1);
                if (c.draggedAfter) dialog.setCurrentColor(QColor(255, 0, 128));
                accepted ? dialog.accept() : dialog.reject();
            });
            if (accepted) {
                EXPECT_NEAR(knob->getValueAtTime(c.dialogFrame, 1), 0., 1e-6);  // the pick
                container->stack.undo();
            }
            EXPECT_EQ(keys(), (std::vector<int>{2, 3, 2, 2}));
            EXPECT_NEAR(knob->getValueAtTime(c.dialogFrame, 0), c.heldBefore, 1e-6);
            std::vector<double> times;
            for (const KeyFrame& k : knob->getCurve(ViewSpec(0), 1)->getKeyFrames_mt_safe()) {
                times.push_back(k.getTime());
            }
            EXPECT_EQ(times, c.scriptChannelKeys);
            EXPECT_NEAR(knob->getValueAtTime(c.scriptFrame, 1), 0.9, 1e-6);
            if (c.scriptFrame != c.dialogFrame) EXPECT_NEAR(knob->getValueAtTime(10., 1), 0.6, 1e-6);
            if (accepted) {
                container->stack.redo();
                EXPECT_NEAR(knob->getValueAtTime(c.dialogFrame, 0), 1., 1e-6);
                EXPECT_NEAR(knob->getValueAtTime(c.dialogFrame, 1), 0., 1e-6);
                container->stack.undo();
            }
            knob->removeAnimation(ViewSpec::all(), 1);
            knob->setValueAtTime(0., 0.2, ViewSpec::all(), 1);
            knob->setValueAtTime(10., 0.6, ViewSpec::all(), 1);
        }
    }

    // A key whose interpolation or tangents a script changes while the dialog waits keeps them, cancelled or
    // accepted, and so does the undo of the pick.
    const struct {
        const char* name;
        std::function<void()> edit;
        KeyframeTypeEnum interpolation;
        double left, right;
    } reshaped[] = {{"interpolation",
                     [&] {
                         knob->setInterpolationAtTime(eCurveChangeReasonFromEngine, ViewSpec::all(), 1, 10.,
                                                      eKeyframeTypeConstant, nullptr);
                     },
                     eKeyframeTypeConstant, 0., 0.},
                    {"tangents",
                     [&] {
                         knob->moveDerivativesAtTime(eCurveChangeReasonFromEngine, ViewSpec::all(), 1, 10., 0.25,
                                                     -0.5);
                     },
                     eKeyframeTypeFree, 0.25, -0.5}};
    for (const auto& c : reshaped) {
        for (const bool accepted : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (accepted ? ", accepted" : ", cancelled"));
            runDialog(*gui, [&](QColorDialog& dialog) {
                dialog.setCurrentColor(Qt::red);
                c.edit();
                accepted ? dialog.accept() : dialog.reject();
            });
            for (const bool undone : {false, accepted}) {
                if (undone) container->stack.undo();
                KeyFrame key;
                ASSERT_TRUE(knob->getCurve(ViewSpec(0), 1)->getKeyFrameWithTime(10., &key));
                EXPECT_EQ(key.getInterpolation(), c.interpolation) << undone;
                if (c.interpolation == eKeyframeTypeFree) {
                    EXPECT_EQ(key.getLeftDerivative(), c.left) << undone;
                    EXPECT_EQ(key.getRightDerivative(), c.right) << undone;
                }
                EXPECT_EQ(keys(), accepted && !undone ? std::vector<int>(4, 3) : two) << undone;
            }
            knob->removeAnimation(ViewSpec::all(), 1);
            knob->setValueAtTime(0., 0.2, ViewSpec::all(), 1);
            knob->setValueAtTime(10., 0.6, ViewSpec::all(), 1);
        }
    }

    // A script that keys every channel at another frame leaves the dialog no channel of its own: a cancel still takes
    // the dialog's live keys away, and the script's keys stay.
    setFrame(5);
    runDialog(*gui, [&](QColorDialog& dialog) {
        dialog.setCurrentColor(Qt::red);
        for (int d = 0; d < 4; ++d) knob->setValueAtTime(20., 0.9, ViewSpec::all(), d);
        dialog.reject();
    });
    for (int d = 0; d < 4; ++d) {
        std::vector<std::pair<double, double>> held;
        for (const KeyFrame& k : knob->getCurve(ViewSpec(0), d)->getKeyFrames_mt_safe()) {
            held.emplace_back(k.getTime(), k.getValue());
        }
        EXPECT_EQ(held, (std::vector<std::pair<double, double>>{{0., 0.2}, {10., 0.6}, {20., 0.9}})) << d;
    }
}

}  // namespace
}  // namespace Ombrix::Test

namespace Ombrix::Test {
namespace {

TEST_F(KnobsTest, AppendedOptionsComeBeforeTheNewEntry) {
    const KnobChoicePtr knob = effect()->choice;
    knob->setHostCanAddOptions(true);
    knob->populateChoices({ChoiceOption("rgba", "RGBA")});
    const auto gui = container->add<KnobGuiChoice>(knob);
    KnobComboBox* combo = gui->getComboBox();
    knob->appendChoice(ChoiceOption("depth", "Depth"));
    knob->appendChoice(ChoiceOption("motion", "Motion"));
    processEvents();
    ASSERT_EQ(combo->count(), 4);
    EXPECT_EQ(combo->itemText(0), "RGBA");
    EXPECT_EQ(combo->itemText(1), "Depth");
    EXPECT_EQ(combo->itemText(2), "Motion");
    // The fourth is the "New" entry.
    combo->setCurrentIndex(2);
    EXPECT_EQ(knob->getActiveEntry().id, "motion");
}

TEST_F(KnobsTest, ColourFieldsTakeTheirChannelColoursWhenExpanded) {
    const KnobColorPtr knob = effect()->colorRGB;
    knob->setDisplayMinimumsAndMaximums({0., 0., 0.}, {1., 1., 1.});
    knob->setValues(0.2, 0.2, 0.2, ViewSpec::all(), eValueChangedReasonPluginEdited);
    const auto gui = container->add<KnobGuiColor>(knob);
    container->window->show();
    processEvents();
    ASSERT_TRUE(gui->getFoldButton());
    // Equal channels start folded.
    EXPECT_FALSE(gui->getAllDimensionsVisible());
    gui->foldAllDimensions();
    EXPECT_FALSE(knob->areAllDimensionsEnabled());
    gui->expandAllDimensions();
    EXPECT_TRUE(knob->areAllDimensionsEnabled());
    screenshot("colour-expanded");
}

// A row that opens with a field for each channel, its channels apart or no fold button to its row, draws each
// field's channel line from the start.
TEST_F(KnobsTest, ColourFieldsOpenedExpandedShowTheirChannelColours) {
    const KnobColorPtr knob = effect()->colorRGB;
    knob->setValues(0.9, 0.4, 0.1, ViewSpec::all(), eValueChangedReasonPluginEdited);
    for (const bool withRange : {false, true}) {
        SCOPED_TRACE(withRange ? "a fold button" : "no fold button");
        if (withRange) knob->setDisplayMinimumsAndMaximums({0., 0., 0.}, {1., 1., 1.});
        container->clear();
        const auto gui = container->add<KnobGuiColor>(knob);
        container->window->show();
        processEvents();
        ASSERT_TRUE(gui->getAllDimensionsVisible());
        ASSERT_EQ(bool(gui->getFoldButton()), withRange);
        const QColor lines[] = {QColor::fromRgbF(0.851643, 0.196936, 0.196936), QColor::fromRgbF(0., 0.654707, 0.),
                                QColor::fromRgbF(0.345293, 0.345293, 1.)};
        for (int d = 0; d < 3; ++d) {
            SpinBox* box = nullptr;
            gui->getSpinBox(d, &box);
            ASSERT_TRUE(box);
            const QImage image = box->grab().toImage();
            EXPECT_EQ(image.pixelColor(image.width() - 2, image.height() / 2).rgb(), lines[d].rgb()) << d;
        }
        EXPECT_TRUE(knob->areAllDimensionsEnabled());
    }
}

}  // namespace
}  // namespace Ombrix::Test
