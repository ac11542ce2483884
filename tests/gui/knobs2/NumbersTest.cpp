/*
 * Drives number fields in a parameter panel with simulated keys, mouse and wheel, and checks what
 * each edit leaves in the parameter, the field, the curve's keys and the undo stack. A test adds
 * knobs to a holder, builds their rows, takes a field or slider from a row and acts on it. The
 * holder's flags and frame stand for the surrounding program: the frame shown, a plug-in
 * interaction, a running render. Values that the tests set directly on a knob play a script's or a
 * file's part and push no undo step, so step counts measure the user's edits alone. Focus changes
 * and signals may act through the event loop, so events are processed before such results are
 * read.
 */
#include <gmock/gmock.h>

#include <functional>
#include <limits>

#include <QSignalSpy>
#include <QTest>
#include <QUndoStack>

#include "engine/animation/Curve.h"
#include "gui/curves/CurveWidget.h"
#include "gui/knobs/KnobGuiParametric.h"
#include "gui/knobs/KnobGuiValue.h"
#include "gui/knobs/KnobUndoCommand.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/ScaleSlider.h"
#include "tests/gui/knobs2/PanelFixture.h"
#include "tests/gui/support/GuiApp.h"
#include "tests/support/RecordingHolder.h"

namespace Ombrix::Test {

// Googletest makes a new fixture object for every test, so knob names such as "size" can be used
// again and a test that has made no edit yet finds an empty undo stack. What a test changes on the
// holder, such as its frame, does not carry over to the next test.
class Numbers : public PanelFixture {
protected:
    // The field comes back through an out parameter. The pointer starts null so that a dimension
    // that getSpinBox does not fill in gives null and not an indeterminate pointer. The row owns
    // the field: the pointer must not outlive it. In a folded row, dimension 0 is the field that
    // edits every dimension.
    SpinBox* field(const std::shared_ptr<KnobGuiValue>& gui, int dimension) {
        SpinBox* box = nullptr;
        gui->getSpinBox(dimension, &box);
        return box;
    }

    /// Types into a field as a user does, and presses Return.
    void type(SpinBox* box, const QString& text) {
        box->setFocus(Qt::TabFocusReason);
        // Without the selection the keys would be inserted into the text shown: typing 2*3 into a
        // field that shows 4 could give 42*3 or 2*34.
        box->selectAll();
        QTest::keyClicks(box, text);
        // Return commits while the focus stays in the field, so the field may go on showing an
        // expression's text after this call. Tests that need the commit made by losing the focus
        // use leave() or focus another field.
        QTest::keyClick(box, Qt::Key_Return);
    }

    void leave(SpinBox* box) {
        // Takes the focus away without giving it to another field, which commits any typing the
        // way a click elsewhere would. The events are then processed so that work queued by the
        // focus change is done before the caller checks anything.
        box->clearFocus();
        QApplication::processEvents();
    }

    /// As the project's settings or the preferences: no node holds its parameters, and no script reaches them.
    RecordingHolder unscripted{"Project"};
};

// Plain arithmetic is worked out once and stored as a number, while a leading = keeps the text as
// the dimension's expression. The first is one undo step. The second is two, one for the
// expression and one for the value, so it takes two undos to get back to the state before it.
TEST_F(Numbers, TypedArithmeticAndExpressionsAreValuesAndSteps) {
    const auto size = holder.add<KnobDouble>("size");
    size->setValue(4.);
    const auto gui = row<KnobGuiValue>(size);
    SpinBox* box = field(gui, 0);
    type(box, "2*3");
    EXPECT_EQ(size->getValue(), 6.);
    EXPECT_EQ(size->getExpression(0), "");
    EXPECT_EQ(stack().count(), 1);

    type(box, "=2*3");
    EXPECT_EQ(size->getExpression(0), "2*3");
    EXPECT_EQ(stack().count(), 3) << "the expression and the value are two steps";
    stack().undo();
    stack().undo();
    EXPECT_EQ(size->getExpression(0), "");
    EXPECT_EQ(size->getValue(), 6.);

    // This third undo takes back the first edit, 2*3, so the value goes from 6 to the 4 set before
    // any typing.
    stack().undo();
    EXPECT_EQ(size->getValue(), 4.) << "undo restores the value exactly";
    EXPECT_EQ(box->value(), 4.);
    // The stack stands at its bottom here, so this push discards the three undone steps. From now
    // on it holds just the two steps of =3*5.
    type(box, "=3*5");
    EXPECT_EQ(size->getValue(), 15.);
    stack().undo();
    stack().undo();
    EXPECT_EQ(size->getExpression(0), "");
    EXPECT_EQ(size->getValue(), 4.) << "the value from before the expression comes back";
    stack().redo();
    stack().redo();
    EXPECT_EQ(size->getExpression(0), "3*5");
    stack().undo();
    stack().undo();
    // The two undone steps still count, so this is 2 with the index at 0. One wrongly pushed step
    // would discard them and leave 1. A wrongly pushed pair would leave 2 again, which is why the
    // loop also checks the value and the expression.
    const int steps = stack().count();
    // The first three are beginnings of numbers that do not yet make one. The last two do
    // evaluate, but to results that are not finite: 1e308*10 overflows a double to infinity, and
    // the other is not a number. A refused text must leave the field at 4 as well as the
    // parameter.
    for (const char* incomplete : {"-", "1e", ".", "=1e308*10", "=float('nan')"}) {
        type(box, incomplete);
        EXPECT_EQ(box->value(), 4.) << incomplete;
        EXPECT_EQ(size->getValue(), 4.) << incomplete;
        EXPECT_EQ(size->getExpression(0), "") << incomplete;
    }
    EXPECT_EQ(stack().count(), steps);
}

// A text typed halfway may loop for ever: it is stopped after its time and sets nothing, and the field still works.
TEST_F(Numbers, ATypedTextThatRunsPastItsTimeIsStoppedAndSetsNothing) {
    const auto size = holder.add<KnobDouble>("size");
    size->setValue(4.);
    const auto gui = row<KnobGuiValue>(size);
    SpinBox* box = field(gui, 0);
    // iter(int, 1) calls int() until it returns 1, but int() returns 0 each time, and the filter
    // drops every 0, so next() waits for ever. The text is tried once as a value and once as an
    // expression, since each is run when committed.
    for (const char* looping : {"next(i for i in iter(int, 1) if i)", "=next(i for i in iter(int, 1) if i)"}) {
        type(box, looping);
        EXPECT_EQ(size->getValue(), 4.) << looping;
        EXPECT_EQ(size->getExpression(0), "") << looping;
        EXPECT_EQ(stack().count(), 0) << looping;
    }
    type(box, "2*3");
    EXPECT_EQ(size->getValue(), 6.) << "the interrupt is spent: the next text runs";
}

TEST_F(Numbers, AnEmptiedFieldSetsNothing) {
    const auto size = holder.add<KnobDouble>("size");
    // Between a key of 1 at frame 0 and a key of 3 at frame 10, frame 5 shows 2, a value that no
    // key holds. If an emptied field committed the value it shows, or zero, a third key would
    // appear at frame 5, and the key count below would tell.
    size->setKeyFrame(KeyFrame(0., 1.), ViewSpec::all(), 0, eValueChangedReasonUserEdited);
    size->setKeyFrame(KeyFrame(10., 3.), ViewSpec::all(), 0, eValueChangedReasonUserEdited);
    holder.frame = 5;
    const auto gui = row<KnobGuiValue>(size);
    gui->updateGUI(-1);
    SpinBox* box = field(gui, 0);
    // Return and loss of focus are separate ways to commit, so each blank text goes through both.
    // An equals sign with nothing after it counts as blank too: it must not clear or set an
    // expression.
    for (const bool byReturn : {true, false}) {
        for (const char* typed : {"", "=", "  ", "= "}) {
            SCOPED_TRACE(std::string(byReturn ? "Return after '" : "leaving after '") + typed + "'");
            box->setFocus(Qt::TabFocusReason);
            box->selectAll();
            // Delete removes the selected text before anything is typed, so the field really is
            // emptied and the typed characters are its whole content.
            QTest::keyClick(box, Qt::Key_Delete);
            QTest::keyClicks(box, typed);
            if (byReturn) {
                QTest::keyClick(box, Qt::Key_Return);
            } else {
                leave(box);
            }
            EXPECT_EQ(box->value(), 2.) << "the field shows its value again";
            EXPECT_EQ(size->getKeyFramesCount(ViewSpec(0), 0), 2) << "no key at this frame";
            EXPECT_EQ(stack().count(), 0);
        }
    }
}

// Results are compared with no tolerance, so a value passed through shortened display text would
// fail: 12345678 cut to six digits would come back as 12345700. Division is real division, 1/3
// giving 0.333... and not 0. An integer parameter drops the fraction towards zero, so -2.7 gives
// -2 and not -3.
TEST_F(Numbers, TypedArithmeticGivesItsExactResultForItsOwnField) {
    const auto size = holder.add<KnobDouble>("size");
    const auto count = holder.add<KnobInt>("count");
    const struct {
        KnobIPtr knob;
        const char* typed;
        double expected;
    } cases[] = {
        {size, "12345678*1", 12345678.}, {size, "1/3", 1. / 3.},   {size, "1e7+1", 1e7 + 1},
        {count, "2.7", 2.},              {count, "-2.7", -2.},     {count, "12345678+1", 12345679.},
    };
    // Each row is built once, before the cases run, so the cases of one knob share a field and
    // each starts from the value that the case before it left.
    const std::map<KnobIPtr, SpinBox*> fields = {{size, field(row<KnobGuiValue>(size), 0)},
                                                 {count, field(row<KnobGuiValue>(count), 0)}};
    for (const auto& c : cases) {
        type(fields.at(c.knob), c.typed);
        // Both knob types are read as double so that one comparison serves the whole table. An int
        // converts to double without loss.
        const double stored = c.knob == size ? size->getValue() : double(count->getValue());
        EXPECT_EQ(stored, c.expected) << c.typed;
    }

    // Each field runs the text for its own dimension.
    const auto offset = holder.add<KnobDouble>("offset", 3);
    // The values are now 1, 0 and 0. Since they differ the row opens expanded, which the test
    // needs: folded, one field would stand for all three dimensions and "dimension" could not be
    // checked for each.
    offset->setValue(1., ViewSpec::all(), 0);
    const auto gui = row<KnobGuiValue>(offset);
    ASSERT_TRUE(gui->getAllDimensionsVisible());
    // In a typed text "dimension" is the zero-based index of the field's own dimension: 2*10 gives
    // 20 in the third field and 1*10 gives 10 in the second.
    type(field(gui, 2), "dimension*10");
    EXPECT_EQ(offset->getValue(2), 20.);
    type(field(gui, 1), "=dimension*10");
    EXPECT_EQ(offset->getValue(1), 10.);
    offset->clearExpression(1, true);
    EXPECT_EQ(offset->getValue(1), 10.) << "the value under the expression is the one it gives there";
}

// An integer field holds what an int holds: a number past that range is refused, typed or worked out, rather than
// stored as the nearest end of the range; so is an expression that gives one. The ends themselves are taken.
TEST_F(Numbers, AnIntegerFieldRefusesANumberPastAnIntsRange) {
    const auto count = holder.add<KnobInt>("count");
    count->setValue(4);
    SpinBox* box = field(row<KnobGuiValue>(count), 0);
    // Each text gives a number just or far outside the range -2147483648 to 2147483647. 2**31 is
    // one past the top. In -2**31-1 the power binds before the minus, so it is one below the
    // bottom. 1e309 is past even a double's range. The last two go the same way as expressions,
    // which must not stay set either.
    for (const char* past : {"2147483648", "-2147483649", "3e9", "2**31", "-2**31-1", "1e309", "=2**31", "=-3e9"}) {
        type(box, past);
        EXPECT_EQ(count->getValue(), 4) << past;
        // The text itself is compared, so the field has to drop the refused number and show the
        // kept 4 again.
        EXPECT_EQ(box->text().toStdString(), "4") << past;
        EXPECT_EQ(count->getExpression(0), "") << past;
        EXPECT_EQ(stack().count(), 0) << past;
    }
    // The cases alternate between the two ends, so a text that was refused would leave the
    // opposite end in place and fail. 2**31-0.5 is 2147483647.5, above the largest int, yet it is
    // taken because dropping its fraction gives 2147483647.
    const struct {
        const char* typed;
        int expected;
    } ends[] = {
        {"2147483647", 2147483647}, {"-2147483648", -2147483648}, {"2**31-0.5", 2147483647}, {"-2**31", -2147483648}};
    for (const auto& end : ends) {
        type(box, end.typed);
        EXPECT_EQ(count->getValue(), end.expected) << end.typed;
    }
}

// Evaluating arithmetic does not need the parameter to be known to scripts, but an expression
// does. So 48/2+6 gives 30 and 1920//3, a floor division, gives 640, while =2*3 is refused and
// leaves 30 in both parameter and field.
TEST_F(Numbers, ArithmeticWorksForAParameterThatNoScriptReaches) {
    const auto rate = unscripted.add<KnobDouble>("rate");
    const auto count = unscripted.add<KnobInt>("count");
    rate->setValue(24.);
    SpinBox* rateBox = field(row<KnobGuiValue>(rate), 0);
    SpinBox* countBox = field(row<KnobGuiValue>(count), 0);
    type(rateBox, "48/2+6");
    EXPECT_EQ(rate->getValue(), 30.);
    type(countBox, "1920//3");
    EXPECT_EQ(count->getValue(), 640);
    const int steps = stack().count();
    type(rateBox, "=2*3");
    EXPECT_EQ(rate->getValue(), 30.) << "no expression is possible here: the text is refused";
    EXPECT_EQ(rate->getExpression(0), "");
    EXPECT_EQ(rateBox->value(), 30.);
    // An unknown name makes the evaluation fail, which is handled like any other refused text: no
    // value, no step.
    type(rateBox, "nosuchname+1");
    EXPECT_EQ(rate->getValue(), 30.);
    EXPECT_EQ(stack().count(), steps);
}

TEST_F(Numbers, VisitingAFieldChangesNothingEvenWithAnExpression) {
    const auto size = holder.add<KnobDouble>("size");
    size->setExpression(0, "1+1", false, false);
    // The key's value, 3, differs from the expression's result, 2. Had a visit committed what the
    // field stands for, the 2 would be written into the key or into a new one, and the checks made
    // after clearExpression would see it.
    size->setKeyFrame(KeyFrame(0., 3.), ViewSpec::all(), 0, eValueChangedReasonUserEdited);
    const auto gui = row<KnobGuiValue>(size);
    SpinBox* box = field(gui, 0);
    box->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(box->text(), "1+1") << "the field shows the expression while it has the focus";
    // Losing the focus is a commit point, so the field has to know that nothing was typed. The
    // text it shows, 1+1, is the expression and not a number that the user entered.
    leave(box);
    EXPECT_EQ(stack().count(), 0);
    EXPECT_EQ(size->getKeyFramesCount(ViewSpec(0), 0), 1) << "no key of the expression's value";

    // Return on the expression's text as shown, untouched, is no edit either.
    box->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    QTest::keyClick(box, Qt::Key_Return);
    leave(box);
    EXPECT_EQ(stack().count(), 0);
    // Reads go through the expression while there is one. It must be cleared before the key below
    // it can be checked.
    size->clearExpression(0, true);
    EXPECT_EQ(size->getValueAtTime(0., 0), 3.) << "the key under the expression is untouched";
    EXPECT_EQ(size->getKeyFramesCount(ViewSpec(0), 0), 1);

    const auto plain = holder.add<KnobDouble>("plain");
    // The same check for a parameter without keys: the stored 4 and the result 2 differ, so a
    // Return that stored the result would show once the expression is cleared.
    plain->setValue(4.);
    plain->setExpression(0, "1+1", false, false);
    SpinBox* plainBox = field(row<KnobGuiValue>(plain), 0);
    plainBox->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    QTest::keyClick(plainBox, Qt::Key_Return);
    leave(plainBox);
    EXPECT_EQ(stack().count(), 0);
    plain->clearExpression(0, true);
    EXPECT_EQ(plain->getValue(), 4.) << "the value under the expression is not its result";

    // Nor is Return in an animated field between its keys: it sets no key there.
    const auto moving = holder.add<KnobDouble>("moving");
    moving->setKeyFrame(KeyFrame(0., 0.), ViewSpec::all(), 0, eValueChangedReasonUserEdited);
    moving->setKeyFrame(KeyFrame(20., 1.), ViewSpec::all(), 0, eValueChangedReasonUserEdited);
    // At frame 7 the value is interpolated between the keys at 0 and 20. Committing the text shown
    // would fix that value, rounded or not, in a third key.
    holder.frame = 7;
    SpinBox* movingBox = field(row<KnobGuiValue>(moving), 0);
    movingBox->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    QTest::keyClick(movingBox, Qt::Key_Return);
    leave(movingBox);
    EXPECT_EQ(stack().count(), 0);
    EXPECT_EQ(moving->getKeyFramesCount(ViewSpec(0), 0), 2);
    // Shows that the checks above do not pass merely because the field is dead: a real edit at the
    // same frame, through the same field, takes the key count from 2 to 3.
    type(movingBox, "0.5");
    EXPECT_EQ(moving->getKeyFramesCount(ViewSpec(0), 0), 3) << "a typed value still sets its key";
}

// A field in focus shows its dimension's expression, and editing that text changes the expression
// even though no = is typed. The number under it must stay the one from before: with 4 stored, 4+1
// becomes 4+2 and then 4+2*3, and undoing everything and clearing the expression gives 4 again.
TEST_F(Numbers, TypingOverTheExpressionShownEditsTheExpression) {
    const auto size = holder.add<KnobDouble>("size", 2);
    size->setValue(4., ViewSpec::all(), 0);
    const auto gui = row<KnobGuiValue>(size);
    ASSERT_TRUE(gui->getAllDimensionsVisible());
    size->setExpression(0, "4+1", false, false);
    SpinBox* box = field(gui, 0);
    SpinBox* other = field(gui, 1);
    // Return, and leaving the field: each commits the edited text as the dimension's expression.
    const struct {
        const char* typed;
        bool byReturn;
        const char* expression;
    } cases[] = {{"2", true, "4+2"}, {"*3", false, "4+2*3"}};
    // The second case builds on the first. The field shows 4+1; Backspace takes off the 1 and
    // typing 2 gives 4+2, committed by Return. Then *3 is added at the end and committed by moving
    // to the other field, giving 4+2*3, which is 10.
    for (const auto& c : cases) {
        box->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        ASSERT_EQ(box->text().toStdString(), size->getExpression(0));
        // End drops the selection and puts the cursor after the last character. Without it the
        // keys could replace the whole expression instead of editing its end.
        QTest::keyClick(box, Qt::Key_End);
        if (c.byReturn) QTest::keyClick(box, Qt::Key_Backspace);
        QTest::keyClicks(box, c.typed);
        if (c.byReturn) {
            QTest::keyClick(box, Qt::Key_Return);
            EXPECT_EQ(box->text().toStdString(), c.expression) << "the field still shows the expression";
        }
        other->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        EXPECT_EQ(size->getExpression(0), c.expression) << c.typed;
        // These expressions do not depend on time, so the value now and the one at frame 0 must be
        // the same. A difference would mean that one of them still came from the old expression.
        EXPECT_EQ(size->getValue(0), size->getValueAtTime(0., 0));
    }
    EXPECT_EQ(size->getValue(0), 10.);
    EXPECT_EQ(box->value(), 10.);
    EXPECT_EQ(size->getExpression(1), "") << "the other dimension keeps its own value";

    // Typed back to what it was, the expression is no edit: no step, and no value under it.
    const int steps = stack().count();
    // Backspace and 3 turn 4+2*3 into 4+2* and back. The text has been touched but equals the
    // expression already set, so what decides is the comparison at commit and not whether keys
    // were pressed.
    box->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    QTest::keyClick(box, Qt::Key_End);
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClicks(box, "3");
    QTest::keyClick(box, Qt::Key_Return);
    other->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(stack().count(), steps);

    while (stack().canUndo()) stack().undo();
    // The 4+1 was set directly on the knob and is no step of the stack, so undoing every step
    // stops there.
    EXPECT_EQ(size->getExpression(0), "4+1");
    size->clearExpression(0, true);
    EXPECT_EQ(size->getValue(0), 4.) << "the value under the expression is the one from before";

    // The field the user is in shows the expression of now: a script's new one, and the same after a refresh.
    box->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    // Nothing has been typed since the field took the focus, so a new expression replaces its
    // text. Once something is typed, the text is kept instead, as
    // WhatTheUserTypesSurvivesAValueSetFromElsewhere checks for values.
    size->setExpression(0, "2+2", false, false);
    QApplication::processEvents();
    EXPECT_EQ(box->text().toStdString(), "2+2");
    gui->updateGUI(-1);
    EXPECT_EQ(box->text().toStdString(), "2+2");
    // Emptied and left, the field changes nothing either.
    const int before = stack().count();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Backspace);
    other->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(stack().count(), before);
    EXPECT_EQ(size->getExpression(0), "2+2");
}

// Arrow keys and the wheel change a number, and under an expression there is none to change: the
// field shows 5, the result, while 4 is stored. A step must neither replace the expression nor
// alter the hidden 4.
TEST_F(Numbers, StepsChangeNothingUnderAnExpression) {
    const auto size = holder.add<KnobDouble>("size", 2);
    size->setValue(4., ViewSpec::all(), 0);
    const auto gui = row<KnobGuiValue>(size);
    ASSERT_TRUE(gui->getAllDimensionsVisible());
    size->setExpression(0, "5", false, false);
    SpinBox* box = field(gui, 0);
    SpinBox* other = field(gui, 1);
    const int steps = stack().count();
    const struct {
        const char* how;
        std::function<void(SpinBox*)> step;
    } steppers[] = {
        {"Up", [](SpinBox* b) { QTest::keyClick(b, Qt::Key_Up); }},
        {"Down", [](SpinBox* b) { QTest::keyClick(b, Qt::Key_Down); }},
        {"wheel", [](SpinBox* b) {
             // The wheel acts on a field only after a click in it. Without the click this case
             // would pass because the wheel was ignored, whatever the expression.
             QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
             wheel(b, 120);
         }},
    };
    for (const auto& s : steppers) {
        box->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        ASSERT_EQ(box->text().toStdString(), "5");
        s.step(box);
        EXPECT_EQ(box->text().toStdString(), "5") << s.how;
        // Moving the focus away makes the field commit if the step left anything pending, so the
        // stack is checked after that and not right after the key.
        other->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        EXPECT_EQ(stack().count(), steps) << s.how;
        EXPECT_EQ(size->getExpression(0), "5") << s.how;
        // getValue would give the expression's 5. getRawValue reads the number stored under it.
        EXPECT_EQ(size->getRawValue(0), 4.) << s.how << ": no value set under the expression";
    }
    // The dimension without one still steps.
    QTest::keyClick(other, Qt::Key_Up);
    EXPECT_EQ(size->getValue(1), 1.);
    size->clearExpression(0, true);
    EXPECT_EQ(size->getValue(0), 4.);
}

TEST_F(Numbers, UndoingAPluginEditGivesBackTheValueUnderTheExpression) {
    const auto size = holder.add<KnobDouble>("size");
    const auto count = holder.add<KnobInt>("count");
    const auto gui = row<KnobGuiValue>(size);
    // The row is made for its effect alone and its pointer is not kept. A plug-in's edit reaches
    // the undo stack through the parameter's row, so count needs one as much as size does.
    row<KnobGuiValue>(count);
    // During an overlay drag each edit is a step of its own; in a plug-in's batch the edits are one step.
    for (const bool batch : {false, true}) {
        // Each round sets the stored values and the expressions afresh, because the round before
        // it ended by clearing the expressions. The stored 4 and 3 differ from the results 5 and
        // 7, so the checks can tell which of the two an undo restored.
        size->setValue(4., ViewSpec::all(), 0);
        count->setValue(3, ViewSpec::all(), 0);
        size->setExpression(0, "5", false, false);
        count->setExpression(0, "7", false, false);
        const int steps = stack().index();
        holder.interacting = !batch;
        if (batch) holder.setMultipleParamsEditLevel(KnobHolder::eMultipleParamsEditNewCommand);
        size->setValue(9., ViewSpec::all(), 0, eValueChangedReasonPluginEdited, nullptr);
        count->setValue(8, ViewSpec::all(), 0, eValueChangedReasonPluginEdited, nullptr);
        // The batch is closed before the stack is looked at. The same call is made in the round
        // without a batch, where the level has not been raised.
        holder.setMultipleParamsEditLevel(KnobHolder::eMultipleParamsEditNone);
        holder.interacting = false;
        // The index is compared and not the count, since steps undone in the first round may still
        // be on the stack. Without a batch the two edits give two steps; in a batch they give one
        // that holds both parameters' changes.
        ASSERT_EQ(stack().index(), steps + (batch ? 1 : 2)) << batch;
        while (stack().index() > steps) stack().undo();
        size->clearExpression(0, true);
        count->clearExpression(0, true);
        EXPECT_EQ(size->getValue(0), 4.) << batch;
        EXPECT_EQ(count->getValue(0), 3) << batch;
    }
}

TEST_F(Numbers, WhatTheUserTypesSurvivesAValueSetFromElsewhere) {
    const auto size = holder.add<KnobDouble>("size", 2);
    size->setValue(1., ViewSpec::all(), 0);
    const auto gui = row<KnobGuiValue>(size);
    SpinBox* box = field(gui, 0);
    box->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    // The keys follow the focus with no selectAll. The text checked below is exactly 12, so taking
    // the focus by Tab must have selected the old text for the typing to replace.
    QTest::keyClicks(box, "12");
    size->setValue(3., ViewSpec::all(), 0);  // a script, or a link's master
    size->setValue(5., ViewSpec::all(), 1);
    QApplication::processEvents();
    EXPECT_EQ(box->text().toStdString(), "12");
    EXPECT_EQ(field(gui, 1)->value(), 5.) << "a field without typing shows the new value";
    // The typed 12 wins over the 3 that was set while it was being typed, and the undo step
    // records that 3 as the value it replaced. Undo therefore gives 3 and not the 1 that the field
    // showed when the typing began.
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(size->getValue(0), 12.);
    stack().undo();
    EXPECT_EQ(size->getValue(0), 3.);
    EXPECT_EQ(box->value(), 3.);
    size->setValue(4., ViewSpec::all(), 0);
    EXPECT_EQ(box->value(), 4.) << "with nothing typed the field shows every new value";
    // Typing that is no number gives way, at Return, to the value set meanwhile, not to the one shown before it.
    for (const char* typed : {"abc", "="}) {
        const int steps = stack().count();
        QTest::keyClicks(box, typed);
        // Each round raises the value by one under the typing, first to 5 and then to 6. The field
        // can only show the right number if it reads the parameter again at Return.
        size->setValue(size->getValue(0) + 1., ViewSpec::all(), 0);
        QTest::keyClick(box, Qt::Key_Return);
        EXPECT_EQ(box->value(), size->getValue(0)) << typed;
        // The restored number is left selected, so the next keys replace it. The next round relies
        // on this, as it types without selecting first.
        EXPECT_EQ(box->selectedText(), box->text()) << typed;
        EXPECT_EQ(stack().count(), steps) << typed;
    }
    size->setValue(4., ViewSpec::all(), 0);

    // Made read-only under the typing, the field commits nothing, by Return or on leaving.
    const auto master = holder.add<KnobDouble>("master", 2);
    master->setValue(6., ViewSpec::all(), 0);
    const int steps = stack().count();
    field(gui, 1)->setFocus(Qt::TabFocusReason);
    // The disabled round comes first because the link made in the second is not taken off again.
    // Disabled, the parameter keeps its own 4; linked, it follows the master's 6. In neither case
    // may the 13 typed before the change be stored.
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "linked" : "disabled");
        box->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        QTest::keyClicks(box, "13");
        if (linked) {
            ASSERT_TRUE(size->slaveTo(0, master, 0));
            QTest::keyClick(box, Qt::Key_Return);
        } else {
            size->setEnabled(0, false);
            // The row is told of the change here by a direct call, so that the field is read-only
            // before the focus moves and the commit is tried.
            gui->setEnabledSlot();
        }
        field(gui, 1)->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        EXPECT_EQ(stack().count(), steps);
        EXPECT_EQ(size->getValue(0), linked ? 6. : 4.);
        EXPECT_EQ(box->value(), size->getValue(0));
        size->setEnabled(0, true);
        gui->setEnabledSlot();
    }
}

// The bounds are applied by the parameter and not by the text: 1000 is accepted as an edit and
// becomes 10, the maximum. The field must then read the parameter back, or it would go on showing
// 1000.
TEST_F(Numbers, AFieldShowsTheValueItsBoundsLeftTheParameter) {
    const auto size = holder.add<KnobDouble>("size");
    size->setMinimum(0.);
    size->setMaximum(10.);
    size->setValue(4.);
    const auto count = holder.add<KnobInt>("count", 3);
    // The second argument is the dimension, so only the middle one has a minimum. Typing -5 there
    // gives 0.
    count->setMinimum(0, 1);
    const auto sizeGui = row<KnobGuiValue>(size);
    const auto countGui = row<KnobGuiValue>(count);

    SpinBox* box = field(sizeGui, 0);
    type(box, "1000");
    EXPECT_EQ(size->getValue(), 10.);
    EXPECT_EQ(box->value(), 10.) << "the field shows what the parameter holds, not what it refused";
    QTest::keyClick(box, Qt::Key_Up);
    EXPECT_EQ(box->value(), 10.) << "a step past the bound stays at the bound";
    // One undo goes from 10 straight back to 4, so the Up pressed at the bound has not added an
    // undo step that changes nothing.
    stack().undo();
    EXPECT_EQ(box->value(), 4.);

    type(field(countGui, 1), "-5");
    EXPECT_EQ(count->getValue(1), 0);
    EXPECT_EQ(field(countGui, 1)->value(), 0.);
    EXPECT_EQ(field(countGui, 0)->value(), 0.);
}

// A script or a file may store a value past the bounds: the field shows it held to them, and an edit's undo gives
// back the stored value, not the one shown.
TEST_F(Numbers, UndoGivesBackAValueStoredPastTheBounds) {
    const auto size = holder.add<KnobDouble>("size");
    size->setMinimum(0.);
    size->setMaximum(10.);
    // The 15 stays stored although the maximum is 10. getRawValue gives the stored 15, while the
    // field shows 10. An undo step that took its old value from the field, or from a bounded read,
    // would put back 10 and lose the 15 for good.
    size->setValue(15.);
    const auto count = holder.add<KnobInt>("count");
    count->setMaximum(10);
    count->setValue(15);
    const auto sizeGui = row<KnobGuiValue>(size);
    const auto countGui = row<KnobGuiValue>(count);
    SpinBox* box = field(sizeGui, 0);
    EXPECT_EQ(box->value(), 10.);

    type(box, "3");
    ASSERT_EQ(size->getRawValue(0), 3.);
    stack().undo();
    EXPECT_EQ(size->getRawValue(0), 15.) << "a field's edit";
    EXPECT_EQ(box->value(), 10.);

    // The slider's edit, and a plug-in's edit relayed to the panel.
    ScaleSliderQWidget* slider = sizeGui->getSlider();
    ASSERT_TRUE(slider && slider->isVisible());
    const int steps = stack().index();
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, QPoint(int(slider->toPixel(3)), 5));
    // QTest::mouseMove takes no button, so the move is built by hand with the left button held,
    // which makes it a drag. The press lands on 3 and the move on 5, both inside the slider's
    // range.
    QMouseEvent move(QEvent::MouseMove, QPointF(slider->toPixel(5), 5), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(slider, &move);
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, QPoint(int(slider->toPixel(5)), 5));
    // How many steps a press and a drag make is not the point here, so the test undoes back to the
    // recorded index whatever the number.
    ASSERT_GT(stack().index(), steps);
    while (stack().index() > steps) stack().undo();
    EXPECT_EQ(size->getRawValue(0), 15.) << "the slider's edit";

    // While the holder is interacting, a plug-in's edit becomes an undo step. The flag is cleared
    // right after the one edit so that it does not touch what follows.
    holder.interacting = true;
    count->setValue(4, ViewSpec::all(), 0, eValueChangedReasonPluginEdited, nullptr);
    holder.interacting = false;
    ASSERT_EQ(count->getRawValue(0), 4);
    stack().undo();
    EXPECT_EQ(count->getRawValue(0), 15) << "a plug-in's edit";
    EXPECT_EQ(field(countGui, 0)->value(), 10.);
}

// Redone after its undo over a value that a script set meanwhile, an edit is undone again down to that value: a
// typed value, a plug-in's change and a paste.
TEST_F(Numbers, AnEditRedoneOverAValueSetSinceItsUndoIsUndoneToThatValue) {
    const auto size = holder.add<KnobDouble>("size");
    const auto source = holder.add<KnobDouble>("source");
    source->setValue(8.);
    const auto gui = row<KnobGuiValue>(size);
    // Each entry makes the same kind of change from 1, to 5 when typed or made by a plug-in, and
    // to the source's 8 when pasted or linked. The stack runs a command's redo as it is pushed and
    // owns it from then on.
    const std::vector<std::pair<const char*, std::function<void()>>> edits = {
        {"typed", [&] { type(field(gui, 0), "5"); }},
        {"plug-in",
         [&] {
             stack().push(new MultipleKnobEditsUndoCommand(gui, eValueChangedReasonPluginEdited, true, false,
                                                           QVariant(5.), 0, 0.));
         }},
        {"paste", [&] { stack().push(new PasteUndoCommand(gui, eKnobClipBoardTypeValue, -1, -1, source)); }},
        {"link",
         [&] {
             auto* link = new PasteUndoCommand(gui, eKnobClipBoardTypeLink, -1, -1, source);
             // The link is made before the command is pushed. If it cannot be made, the assertion
             // leaves the lambda and nothing is pushed.
             ASSERT_TRUE(link->applyBeforePush());
             stack().push(link);
         }},
    };
    for (const auto& [name, edit] : edits) {
        SCOPED_TRACE(name);
        size->setValue(1.);
        edit();
        const double edited = size->getValue();
        ASSERT_NE(edited, 1.);
        stack().undo();
        ASSERT_EQ(size->getValue(), 1.);
        size->setValue(3.);  // a script
        stack().redo();
        EXPECT_EQ(size->getValue(), edited);
        stack().undo();
        EXPECT_EQ(size->getValue(), 3.) << "what the redo replaced";
        EXPECT_EQ(field(gui, 0)->value(), 3.);

        // While a render holds the parameter's sets back, an undo and a redo, and again an undo, end where the first
        // undo did once the render is over.
        edit();
        holder.rendering = true;
        stack().undo();
        stack().redo();
        stack().undo();
        holder.rendering = false;
        // The held values are applied here, after the render flag is cleared, and only then does
        // the parameter show where the three moves ended.
        holder.dequeueValuesSet();
        EXPECT_EQ(size->getValue(), 3.) << "held back by a render";
    }
}

// Folded, one field stands for every dimension: a dimension that does not take the typed value (held to its own
// bound, or linked elsewhere) opens the row, so that no field shows a value the parameter does not hold.
TEST_F(Numbers, AFoldedRowOpensWhereADimensionKeepsItsOwnValue) {
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "linked" : "bounded");
        // Both rounds add to the same holder, so each has a name of its own.
        const auto scale = holder.add<KnobDouble>(linked ? "linkedScale" : "boundedScale", 2);
        scale->setDisplayMinimum(0., 0);
        scale->setDisplayMaximum(10., 0);
        scale->setCanAutoFoldDimensions(true);
        scale->setValue(1., ViewSpec::all(), 0);
        scale->setValue(1., ViewSpec::all(), 1);
        const auto gui = row<KnobGuiValue>(scale);
        ASSERT_FALSE(gui->getAllDimensionsVisible());
        if (linked) {
            const auto master = holder.add<KnobDouble>("master");
            // The master holds the same 1 as the dimension, so making the link changes no value.
            // If the row opens, the link alone has opened it.
            master->setValue(1.);
            ASSERT_TRUE(scale->slaveTo(1, master, 0, false));
        } else {
            // The bound of 5 does not touch the present value of 1, so the row stays folded until
            // 8 is typed. Then the first dimension takes 8 and the second is held to 5, and the
            // two differ.
            scale->setMaximum(5., 1);
        }
        // A linked dimension shows in its own field as the link is made: the folded field would give it the
        // expression typed there, which would drive it in the link's place.
        EXPECT_EQ(gui->getAllDimensionsVisible(), linked);
        const int steps = stack().index();
        type(field(gui, 0), "8");
        const double kept = linked ? 1. : 5.;
        EXPECT_EQ(scale->getValue(0), 8.);
        EXPECT_EQ(scale->getValue(1), kept);
        EXPECT_TRUE(gui->getAllDimensionsVisible());
        EXPECT_EQ(field(gui, 1)->value(), kept);
        // The edit writes to both dimensions and opens the row, yet it is one step.
        EXPECT_EQ(stack().index(), steps + 1);
        if (!linked) {
            // Folding gives the second dimension the first one's value, which it holds already past its bound: the
            // row opens again rather than show one value for two.
            QTest::mouseClick(gui->getFoldButton(), Qt::LeftButton);
            EXPECT_TRUE(gui->getAllDimensionsVisible());
            EXPECT_EQ(field(gui, 1)->value(), kept);
            EXPECT_EQ(stack().index(), steps + 1) << "nothing to set";
        }
        stack().undo();
        EXPECT_EQ(scale->getValue(0), 1.);
        if (linked) {
            EXPECT_TRUE(gui->getAllDimensionsVisible()) << "open while the link lasts";
            // Both dimensions hold 1 after the undo, so once the link is gone nothing keeps the
            // row open.
            scale->unSlave(1, false);
            QApplication::processEvents();
        }
        EXPECT_FALSE(gui->getAllDimensionsVisible()) << "equal again, the row folds";
    }
}

// The folded field edits every dimension: a dimension that its node disables shows in its own field, which cannot
// be edited, and the others can still be.
TEST_F(Numbers, AFoldedRowOpensWhileOnlySomeOfItsDimensionsAreDisabled) {
    const auto pos = holder.add<KnobDouble>("pos", 2);
    pos->setCanAutoFoldDimensions(true);
    pos->setDisplayMinimum(0., 0);
    pos->setDisplayMaximum(10., 0);
    const auto gui = row<KnobGuiValue>(pos);
    ASSERT_FALSE(gui->getAllDimensionsVisible());
    // Disabling the first dimension is tried as well as the second, because the folded row uses
    // the first one's field and could treat it differently.
    for (const int disabled : {1, 0}) {
        SCOPED_TRACE(disabled);
        pos->setEnabled(disabled, false);
        QApplication::processEvents();
        EXPECT_TRUE(gui->getAllDimensionsVisible());
        gui->updateGUI(-1);
        EXPECT_TRUE(gui->getAllDimensionsVisible()) << "a refresh does not fold it again";
        EXPECT_TRUE(field(gui, disabled)->isReadOnly());
        // The remaining field now edits its own dimension alone, giving values of 5 and 0. That is
        // why the row stays open after the dimension is enabled again, until the undo makes both
        // 0.
        type(field(gui, 1 - disabled), "5");
        EXPECT_EQ(pos->getValue(1 - disabled), 5.);
        EXPECT_EQ(pos->getValue(disabled), 0.) << "the disabled dimension keeps its value";
        pos->setEnabled(disabled, true);
        QApplication::processEvents();
        EXPECT_TRUE(gui->getAllDimensionsVisible()) << "enabled again, its values part";
        gui->updateGUI(-1);
        EXPECT_TRUE(gui->getAllDimensionsVisible()) << "enabled again, its values part, at a refresh";
        stack().undo();
        QApplication::processEvents();
        EXPECT_FALSE(gui->getAllDimensionsVisible()) << "equal again, the row folds";
    }
    // All of them disabled, the folded field edits none: the row folds again at its next refresh.
    pos->setEnabled(0, false);
    pos->setEnabled(1, false);
    QApplication::processEvents();
    gui->updateGUI(-1);
    EXPECT_FALSE(gui->getAllDimensionsVisible());
    EXPECT_TRUE(field(gui, 0)->isReadOnly());
}

// Consecutive steps in one field merge into one undo step while they do the same thing to the same
// place. A step that adds a key is different in kind: undoing it has to remove the key, so the
// edits after it may not merge into it.
TEST_F(Numbers, ARunOfStepsIsOneUndoStepAndAKeyItsOwn) {
    const auto size = holder.add<KnobDouble>("size");
    const auto gui = row<KnobGuiValue>(size);
    SpinBox* box = field(gui, 0);
    box->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 5; ++i) QTest::keyClick(box, Qt::Key_Up);
    EXPECT_EQ(size->getValue(), 5.);
    EXPECT_EQ(stack().count(), 1);
    stack().undo();
    EXPECT_EQ(size->getValue(), 0.);

    // Animated: an edit at a frame without key adds one, as a step of its own; undo takes it away.
    size->setKeyFrame(KeyFrame(0., 1.), ViewSpec::all(), 0, eValueChangedReasonUserEdited);
    holder.frame = 10;
    const int before = stack().index();
    QTest::keyClick(box, Qt::Key_Up);
    // The first Up adds the key at frame 10 and the second changes that key, which makes two
    // steps. At frame 20 another Up adds a third key. Three undos then take away the key at 20,
    // the change to the key at 10, and the key at 10 itself.
    QTest::keyClick(box, Qt::Key_Up);
    EXPECT_EQ(size->getKeyFramesCount(ViewSpec(0), 0), 2);
    EXPECT_EQ(stack().index(), before + 2) << "the step that added the key merges with nothing";
    holder.frame = 20;
    QTest::keyClick(box, Qt::Key_Up);
    EXPECT_EQ(size->getKeyFramesCount(ViewSpec(0), 0), 3);
    stack().undo();
    EXPECT_EQ(size->getKeyFramesCount(ViewSpec(0), 0), 2);
    stack().undo();
    stack().undo();
    EXPECT_EQ(size->getKeyFramesCount(ViewSpec(0), 0), 1) << "the key at 10 went with its step";
    KeyFrame first;
    ASSERT_TRUE(size->getCurve(ViewSpec(0), 0)->getKeyFrameWithTime(0., &first));
    // Counting keys is not enough: an undo that had written to the wrong frame could leave one key
    // with another value.
    EXPECT_EQ(first.getValue(), 1.);
}

// Both edits come from the same field one after the other, which would merge at a single frame.
// Merged across frames, one step would hold a single frame and old value, and undo could restore
// just one of the keys, 1 at frame 10 or 2 at frame 20.
TEST_F(Numbers, EditsOfAKeyAtTwoFramesUndoToBothKeys) {
    const auto size = holder.add<KnobDouble>("size");
    size->setKeyFrame(KeyFrame(10., 1.), ViewSpec::all(), 0, eValueChangedReasonUserEdited);
    size->setKeyFrame(KeyFrame(20., 2.), ViewSpec::all(), 0, eValueChangedReasonUserEdited);
    const auto gui = row<KnobGuiValue>(size);
    SpinBox* box = field(gui, 0);
    holder.frame = 10;
    type(box, "5");
    holder.frame = 20;
    type(box, "7");
    EXPECT_EQ(stack().count(), 2) << "edits at two frames do not merge";
    stack().undo();
    stack().undo();
    EXPECT_EQ(size->getValueAtTime(10., 0), 1.);
    EXPECT_EQ(size->getValueAtTime(20., 0), 2.);
}

TEST_F(Numbers, AnEditOfAKeyMadeElsewhereIsAStepOfItsOwn) {
    // The curve editor keeps its own history, and a script none: a key can come between two edits of a field.
    const auto size = holder.add<KnobDouble>("size");
    size->setValue(1.);
    const auto gui = row<KnobGuiValue>(size);
    SpinBox* box = field(gui, 0);
    holder.frame = 10;
    type(box, "5");
    // The first edit was made with no keys, so it set the plain value. This key has the same
    // value, 5, as the field shows, so the next edit cannot tell from the number that anything
    // happened. It has to see that a key now exists.
    size->setKeyFrame(KeyFrame(10., 5.), ViewSpec::all(), 0, eValueChangedReasonUserEdited);
    type(box, "7");
    EXPECT_EQ(stack().count(), 2) << "the edit of the key merges with no edit made before the key";
    stack().undo();
    EXPECT_EQ(size->getValueAtTime(10., 0), 5.) << "the key has its value from before the edit";
    EXPECT_EQ(size->getKeyFramesCount(ViewSpec(0), 0), 1);
    stack().redo();
    EXPECT_EQ(size->getValueAtTime(10., 0), 7.);

    // Undone, then redone over a key made meanwhile, at another frame shown: the redo keys the frame of the edit,
    // and undo gives that key its value back.
    const auto other = holder.add<KnobDouble>("other");
    other->setValue(1.);
    SpinBox* otherBox = field(row<KnobGuiValue>(other), 0);
    type(otherBox, "5");
    stack().undo();
    other->setKeyFrame(KeyFrame(10., 2.), ViewSpec::all(), 0, eValueChangedReasonUserEdited);
    // The edit was made at frame 10. A redo that used the frame shown would add a key at 20 and
    // leave the 2 at frame 10 alone; the key count of 1 rules that out.
    holder.frame = 20;
    stack().redo();
    EXPECT_EQ(other->getValueAtTime(10., 0), 5.);
    EXPECT_EQ(other->getKeyFramesCount(ViewSpec(0), 0), 1);
    stack().undo();
    EXPECT_EQ(other->getValueAtTime(10., 0), 2.);
    EXPECT_EQ(other->getKeyFramesCount(ViewSpec(0), 0), 1);
    // Back to the frame of the first edits, so that the plug-in's case starts as the typed one did
    // and moves to frame 20 just before its redo.
    holder.frame = 10;

    // The same for a plug-in's change.
    const auto third = holder.add<KnobDouble>("third");
    third->setValue(1.);
    const auto thirdGui = row<KnobGuiValue>(third);
    // The last argument is the time of the edit, 10, which the redo must go by after the frame
    // shown has moved to 20.
    stack().push(new MultipleKnobEditsUndoCommand(thirdGui, eValueChangedReasonPluginEdited, true, false,
                                                  QVariant(5.), 0, 10.));
    stack().undo();
    third->setKeyFrame(KeyFrame(10., 2.), ViewSpec::all(), 0, eValueChangedReasonUserEdited);
    holder.frame = 20;
    stack().redo();
    EXPECT_EQ(third->getValueAtTime(10., 0), 5.);
    EXPECT_EQ(third->getKeyFramesCount(ViewSpec(0), 0), 1);
    stack().undo();
    EXPECT_EQ(third->getValueAtTime(10., 0), 2.);
    EXPECT_EQ(third->getKeyFramesCount(ViewSpec(0), 0), 1);
}

TEST_F(Numbers, FoldingIsOneUndoableEditAndSliderDragsOneStep) {
    const auto scale = holder.add<KnobDouble>("scale", 2);
    scale->setDisplayMinimum(0., 0);
    scale->setDisplayMaximum(10., 0);
    scale->setValue(1., ViewSpec::all(), 0);
    scale->setValue(2., ViewSpec::all(), 1);
    const auto gui = row<KnobGuiValue>(scale);
    ASSERT_TRUE(gui->getFoldButton());
    EXPECT_TRUE(gui->getAllDimensionsVisible()) << "different values open expanded";
    // The row opens expanded because its values are 1 and 2. Folding has to make them equal, so it
    // gives the second dimension the first one's 1. That overwrites a value and is therefore an
    // undo step.
    gui->getFoldButton()->click();
    EXPECT_FALSE(gui->getAllDimensionsVisible());
    EXPECT_EQ(scale->getValue(1), 1.);
    stack().undo();
    EXPECT_EQ(scale->getValue(1), 2.) << "folding destroyed nothing";

    gui->getFoldButton()->click();
    ScaleSliderQWidget* slider = gui->getSlider();
    ASSERT_TRUE(slider && slider->isVisible());
    const int steps = stack().index();
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, QPoint(int(slider->toPixel(3)), 5));
    // The press at 3 and the three moves are separate changes of the value, but the stack may grow
    // by just one for the whole drag.
    for (double v : {4., 5., 6.}) {
        QMouseEvent move(QEvent::MouseMove, QPointF(slider->toPixel(v), 5), Qt::LeftButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(slider, &move);
    }
    EXPECT_TRUE(container->window.isDraftRenderEnabled()) << "the viewers render in draft while the slider moves";
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, QPoint(int(slider->toPixel(6)), 5));
    EXPECT_FALSE(container->window.isDraftRenderEnabled());
    EXPECT_EQ(stack().index(), steps + 1);
    // The pointer sits on whole pixels, so the value is near 6 and not exactly 6. The two
    // dimensions must still be exactly equal, since the folded slider sets both.
    EXPECT_NEAR(scale->getValue(0), 6., 0.1);
    EXPECT_EQ(scale->getValue(0), scale->getValue(1));
    screenshot("numbers-folded");
}

}  // namespace Ombrix::Test

namespace Ombrix::Test {

// On an animated parameter, folding keys only the dimensions whose value it changes: not the first, whose value the
// others take, nor one that holds that value already. Its undo takes those keys away again, in one step.
TEST_F(Numbers, FoldingKeysOnlyTheDimensionsItChanges) {
    const auto scale = holder.add<KnobDouble>("scale", 3);
    scale->setDisplayMinimum(0., 0);
    scale->setDisplayMaximum(10., 0);
    // The first two dimensions hold 1 at both keys and the third goes from 1 to 5, so at frame 5
    // the values are 1, 1 and 3. Folding has to change just the third, which gains a key of 1 at
    // that frame.
    for (int d = 0; d < 3; ++d) {
        scale->setKeyFrame(KeyFrame(0., 1.), ViewSpec::all(), d, eValueChangedReasonUserEdited);
        scale->setKeyFrame(KeyFrame(10., d == 2 ? 5. : 1.), ViewSpec::all(), d, eValueChangedReasonUserEdited);
    }
    holder.frame = 5;
    const auto gui = row<KnobGuiValue>(scale);
    ASSERT_TRUE(gui->getFoldButton() && gui->getAllDimensionsVisible());
    const auto keys = [&] {
        std::vector<int> counts;
        for (int d = 0; d < 3; ++d) counts.push_back(scale->getKeyFramesCount(ViewSpec(0), d));
        return counts;
    };
    // Reset here so that setting up the keys is not counted. However many dimensions a fold
    // changes, the holder may be evaluated once.
    holder.evaluations = 0;
    gui->getFoldButton()->click();
    EXPECT_EQ(scale->getValue(2), 1.);
    EXPECT_EQ(keys(), (std::vector<int>{2, 2, 3}));
    EXPECT_EQ(holder.evaluations, 1);
    EXPECT_EQ(stack().count(), 1);
    stack().undo();
    EXPECT_EQ(keys(), (std::vector<int>{2, 2, 2}));
    EXPECT_EQ(scale->getValue(2), 3.);

    // With two dimensions to change, still one step, which renders once.
    scale->setKeyFrame(KeyFrame(10., 7.), ViewSpec::all(), 1, eValueChangedReasonUserEdited);
    // The button toggles, so the row is expanded first to make sure that the click folds it.
    gui->expandAllDimensions();
    holder.evaluations = 0;
    gui->getFoldButton()->click();
    EXPECT_EQ(keys(), (std::vector<int>{2, 3, 3}));
    EXPECT_EQ(holder.evaluations, 1);
    // The index points past the last step done, so one less gives that step. Two changed
    // dimensions still read as a single change to the parameter.
    EXPECT_EQ(stack().text(stack().index() - 1), "Set value of scale");
    stack().undo();
    EXPECT_EQ(keys(), (std::vector<int>{2, 2, 2}));
    EXPECT_EQ(scale->getValue(1), 4.);
    stack().redo();
    EXPECT_EQ(scale->getValue(1), 1.);
    EXPECT_EQ(scale->getValue(2), 1.);
}

TEST_F(Numbers, TheWheelStepsAFieldOnlyAfterAClickInIt) {
    const auto size = holder.add<KnobDouble>("size");
    const auto gui = row<KnobGuiValue>(size);
    SpinBox* box = field(gui, 0);
    box->setFocus(Qt::OtherFocusReason);  // as the pointer passing over it gives
    QApplication::processEvents();
    wheel(box, 120);
    EXPECT_EQ(size->getValue(), 0.) << "the panel scrolls instead";
    // The focus alone did not let the wheel act. The click is what changes that, and the same
    // wheel movement then takes the value from 0 to 1.
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    wheel(box, 120);
    EXPECT_EQ(size->getValue(), 1.);
}

TEST_F(Numbers, ThePointerLeavingAFieldTakesItsFocusOnlyWhenNothingWasTypedThere) {
    const auto size = holder.add<KnobDouble>("size");
    const auto gui = row<KnobGuiValue>(size);
    SpinBox* box = field(gui, 0);
    // The event is sent by hand because no real pointer moves here. It lives on the stack and is
    // sent twice, which sendEvent allows since it does not take the event over. Within this test
    // the name hides the helper leave().
    QEvent leave(QEvent::Leave);
    box->setFocus(Qt::OtherFocusReason);  // as the pointer passing over it gives
    QApplication::processEvents();
    QTest::keyPress(box, Qt::Key_Control, Qt::ControlModifier);  // held to link: no typing
    QTest::keyRelease(box, Qt::Key_Control, Qt::NoModifier);
    QApplication::sendEvent(box, &leave);
    EXPECT_FALSE(box->hasFocus()) << "a pass of the pointer gives the focus back";
    box->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    box->selectAll();
    QTest::keyClicks(box, "4");
    QApplication::sendEvent(box, &leave);
    EXPECT_TRUE(box->hasFocus()) << "the field being typed in keeps the keyboard";
    // This 2 goes in after the 4 and the result is 42. Had the pointer's leaving committed or
    // selected the text, the 2 would have replaced the 4.
    QTest::keyClicks(box, "2");
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(size->getValue(), 42.);
    EXPECT_EQ(stack().count(), 1) << "one edit, not one per pass of the pointer";
}

TEST_F(Numbers, DraggingAControlPointIsOneUndoStep) {
    const auto curves = holder.add<KnobParametric>("curves");
    curves->addControlPoint(eValueChangedReasonUserEdited, 0, 0., 0.);
    curves->addControlPoint(eValueChangedReasonUserEdited, 0, 1., 1.);
    const auto gui = row<KnobGuiParametric>(curves);
    CurveWidget* view = gui->curveWidget();
    ASSERT_TRUE(view);
    window()->resize(700, 400);
    // Widget coordinates depend on the size and zoom of the view. Taken before the layout is done,
    // the start point could miss the control point and the press would drag nothing.
    GuiApp::settle();  // laid out and framed
    gui->onItemsSelectionChanged();
    const QPoint start = view->toWidgetCoordinates(1., 1.).toPoint();
    const QPoint end = view->toWidgetCoordinates(1., 0.5).toPoint();
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, start);
    // The pointer goes straight down from 1 to 0.5 in four equal parts, the last landing on the
    // end point. Several moves are needed to show that they merge into one step.
    for (int i = 1; i <= 4; ++i) {
        QMouseEvent move(QEvent::MouseMove, start + (end - start) * i / 4, Qt::LeftButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(view, &move);
    }
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, end);
    double key = 0, value = 0;
    // The arguments are the dimension and the point's index, so this reads the second point, the
    // one dragged. Its value is checked with a tolerance because pixels are whole, but its
    // position must be exactly 1.
    curves->getNthControlPoint(0, 1, &key, &value);
    EXPECT_NEAR(value, 0.5, 0.05);
    EXPECT_EQ(key, 1.);
    // The curve view has an undo stack of its own, apart from the panel's stack() that the other
    // tests use.
    QUndoStack* edits = view->getUndoStack();
    ASSERT_TRUE(edits);
    EXPECT_EQ(edits->index(), 1) << "the whole drag is one step";
    edits->undo();
    curves->getNthControlPoint(0, 1, &key, &value);
    EXPECT_EQ(value, 1.);
}

}  // namespace Ombrix::Test

namespace Ombrix::Test {

// The parameter stores x, y, width and height, and the other notation changes just what the last
// two fields show and take. With 10, 20, 30 and 40 stored, they show 40 and 60. Typing 25 as the
// right edge stores 25 - 10 = 15 as the width.
TEST_F(Numbers, ARectangleEditsItsRightAndTopAsWidthAndHeight) {
    const auto box = holder.add<KnobDouble>("box", 4);
    box->setAsRectangle();
    for (int i = 0; i < 4; ++i) box->setValue(10. * (i + 1), ViewSpec::all(), i);  // x 10, y 20, w 30, h 40
    const auto gui = row<KnobGuiValue>(box);
    EXPECT_FALSE(gui->getSlider() && gui->getSlider()->isVisible()) << "a rectangle has no slider";
    Label* label = nullptr;
    gui->getSpinBox(2, nullptr, &label);
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "w");
    Button* notation = nullptr;
    for (Button* button : window()->findChildren<Button*>()) {
        if (button->text() == "wh") notation = button;
    }
    ASSERT_TRUE(notation && notation->text() == "wh");
    notation->click();
    EXPECT_EQ(label->text(), "r");
    EXPECT_EQ(field(gui, 2)->value(), 40.) << "x + w";
    EXPECT_EQ(field(gui, 3)->value(), 60.) << "y + h";

    type(field(gui, 2), "25");
    EXPECT_EQ(box->getValue(2), 15.) << "the width from the right and x";
    EXPECT_EQ(box->getValue(0), 10.);
    // The stored width stays 15, so moving x to 0 moves the right edge to 15. The right field
    // therefore has to be refreshed when x changes, although its own dimension does not.
    type(field(gui, 0), "0");
    EXPECT_EQ(box->getValue(2), 15.) << "moving x keeps the width";
    EXPECT_EQ(field(gui, 2)->value(), 15.) << "and the right field follows it";
    stack().undo();
    EXPECT_EQ(box->getValue(0), 10.);
    EXPECT_EQ(field(gui, 2)->value(), 25.);
    // With x at 5 and the width at 15 the edge is 20. Below, y at 7 and the height at 40 give a
    // top of 47.
    box->setValue(5., ViewSpec::all(), 0);
    QApplication::processEvents();
    EXPECT_EQ(field(gui, 2)->value(), 20.) << "an x set from elsewhere moves the right edge shown";
    box->setValue(7., ViewSpec::all(), 1);
    QApplication::processEvents();
    EXPECT_EQ(field(gui, 3)->value(), 47.) << "and a y the top";
}

// A rectangle's right edge typed further from its x than its numbers reach gives it the widest width they hold: an
// integer one's is not wrapped round to a negative number, nor is a real one's an infinity.
TEST_F(Numbers, ARightEdgeTooFarFromXGivesARectangleItsWidestWidth) {
    const auto box = holder.add<KnobInt>("box", 4);
    box->setAsRectangle();
    box->setValue(-10, ViewSpec::all(), 0);
    box->setValue(20, ViewSpec::all(), 2);
    const auto gui = row<KnobGuiValue>(box);
    for (Button* button : window()->findChildren<Button*>()) {
        if (button->text() == "wh") button->click();
    }
    ASSERT_EQ(field(gui, 2)->value(), 10.) << "right/top notation";
    type(field(gui, 2), "2147483647");
    EXPECT_EQ(box->getValue(2), std::numeric_limits<int>::max());
    stack().undo();
    EXPECT_EQ(box->getValue(2), 20);

    const auto area = holder.add<KnobDouble>("area", 4);
    area->setAsRectangle();
    area->setValue(-1e308, ViewSpec::all(), 0);
    area->setValue(1e308, ViewSpec::all(), 1);
    area->setValue(20., ViewSpec::all(), 3);
    const auto areaGui = row<KnobGuiValue>(area);
    for (Button* button : window()->findChildren<Button*>()) {
        // The first rectangle's button is in the window too and has the same text. The right one
        // is found as the button whose parent also holds the new row's first field.
        if (button->text() == "wh" && button->isChecked() && button->parentWidget()->isAncestorOf(field(areaGui, 0)))
            button->click();
    }
    ASSERT_EQ(field(areaGui, 2)->value(), -1e308) << "right/top notation";
    type(field(areaGui, 2), "1e308");
    EXPECT_EQ(area->getRawValue(2), std::numeric_limits<double>::max());
    // The same limit at the other end: -1e308 - 1e308 would be minus infinity, so the height
    // becomes the lowest finite double.
    type(field(areaGui, 3), "-1e308");
    EXPECT_EQ(area->getRawValue(3), -std::numeric_limits<double>::max());
    stack().undo();
    stack().undo();
    EXPECT_EQ(area->getValue(2), 0.);
    EXPECT_EQ(area->getValue(3), 20.);
}

}  // namespace Ombrix::Test

namespace Ombrix::Test {

TEST_F(Numbers, TheSliderShowsForARangeItCanSpan) {
    // The format gives the sizes that spatial and normalised parameters are shown in, so the
    // ranges of 1920 and 960 checked below come from it.
    holder.formatSize = QSizeF(1920, 1080);
    const auto bounded = holder.add<KnobDouble>("bounded");
    bounded->setDisplayMinimum(0., 0);
    bounded->setDisplayMaximum(1., 0);
    const auto unbounded = holder.add<KnobDouble>("unbounded");
    const auto spatial = holder.add<KnobDouble>("spatial");
    spatial->setSpatial(true);
    const auto clamped = holder.add<KnobDouble>("clamped");
    clamped->setMinimum(0., 0);
    clamped->setMaximum(10., 0);
    clamped->setDisplayMinimum(0., 0);
    clamped->setDisplayMaximum(5., 0);
    // A row may have no slider at all, so the pointer is tested first. isVisible also needs the
    // parents to be on screen, so it tells what the user can see.
    const auto visible = [](const std::shared_ptr<KnobGuiValue>& gui) {
        return gui->getSlider() && gui->getSlider()->isVisible();
    };
    const auto boundedGui = row<KnobGuiValue>(bounded);
    const auto unboundedGui = row<KnobGuiValue>(unbounded);
    const auto spatialGui = row<KnobGuiValue>(spatial);
    const auto clampedGui = row<KnobGuiValue>(clamped);
    EXPECT_TRUE(visible(boundedGui));
    EXPECT_FALSE(visible(unboundedGui)) << "-100000..100000 is too wide";
    ASSERT_TRUE(visible(spatialGui));
    EXPECT_EQ(spatialGui->getSlider()->minimum(), -1920.);
    EXPECT_EQ(spatialGui->getSlider()->maximum(), 1920.);
    // A display range too wide for the slider falls back on the parameter's own bounds when they are narrow.
    clamped->setDisplayMaximum(1e6, 0);
    QApplication::processEvents();
    ASSERT_TRUE(visible(clampedGui));
    EXPECT_EQ(clampedGui->getSlider()->maximum(), 10.);
    bounded->setDisplayMaximum(1e6, 0);
    QApplication::processEvents();
    EXPECT_FALSE(visible(boundedGui)) << "nothing narrow to fall back on";
    bounded->setDisplayMaximum(2., 0);
    QApplication::processEvents();
    EXPECT_TRUE(visible(boundedGui)) << "a narrow range again";
    EXPECT_EQ(boundedGui->getSlider()->maximum(), 2.);
    // Showing the row again (its group unfolded, say) shows no slider for a range it cannot span.
    for (const auto& [displayMin, displayMax] : {std::pair(2., 2.), std::pair(2e5, 3e5)}) {
        bounded->setDisplayMinimum(displayMin, 0);
        bounded->setDisplayMaximum(displayMax, 0);
        QApplication::processEvents();
        EXPECT_FALSE(visible(boundedGui)) << displayMin << ".." << displayMax;
        boundedGui->hide();
        boundedGui->show();
        EXPECT_FALSE(visible(boundedGui)) << displayMin << ".." << displayMax << " once shown again";
    }

    // Bounds stored as fractions of the format are shown in pixels, and are narrow enough for the slider.
    const auto position = holder.add<KnobDouble>("position", 2);
    position->setCanAutoFoldDimensions(true);
    for (int i = 0; i < 2; ++i) {
        // The first dimension is normalised by the format's width and the second by its height.
        // Stored bounds of 0 and 1 therefore mean 0 to 1920 and 0 to 1080 in pixels, and a display
        // maximum of 0.5 means 960.
        position->setNormalizationPolicy(i, i == 0 ? eNormalizationPolicyX : eNormalizationPolicyY);
        position->setMinimum(0., i);
        position->setMaximum(1., i);
    }
    const auto positionGui = row<KnobGuiValue>(position);
    ASSERT_TRUE(positionGui->getFoldButton()) << "a slider to fold into";
    EXPECT_TRUE(visible(positionGui)) << "equal values open folded";
    EXPECT_EQ(positionGui->getSlider()->maximum(), 1920.);
    // The slider spans the first dimension's range: the second's, narrower in pixels, leaves it as it is.
    position->setDisplayMinimum(0., 1);
    position->setDisplayMaximum(1., 1);
    QApplication::processEvents();
    EXPECT_EQ(positionGui->getSlider()->maximum(), 1920.) << "not the height's 1080";
    position->setDisplayMinimum(0., 0);
    position->setDisplayMaximum(0.5, 0);
    QApplication::processEvents();
    EXPECT_EQ(positionGui->getSlider()->maximum(), 960.);
    // Folded again by its button, a row shows no slider for a range it cannot span.
    positionGui->getFoldButton()->click();
    ASSERT_FALSE(visible(positionGui)) << "expanded";
    // The range is emptied while the row is expanded and the slider hidden anyway. The test is
    // whether folding checks the range again before it would bring the slider back.
    position->setDisplayMinimum(0.5, 0);
    position->setDisplayMaximum(0.5, 0);
    QApplication::processEvents();
    positionGui->getFoldButton()->click();
    ASSERT_FALSE(positionGui->getAllDimensionsVisible());
    EXPECT_FALSE(visible(positionGui)) << "an empty range";
}

TEST_F(Numbers, ASecretParameterShowsNothingInTheRowItShares) {
    // Two parameters side by side: a secret one leaves the row on screen for the other, and none of its own editors.
    const auto level = holder.add<KnobDouble>("level");
    level->setDisplayMinimum(0., 0);
    level->setDisplayMaximum(1., 0);
    const auto offset = holder.add<KnobDouble>("offset", 2);
    offset->setCanAutoFoldDimensions(true);
    for (int i = 0; i < 2; ++i) {
        offset->setDisplayMinimum(0., i);
        offset->setDisplayMaximum(1., i);
    }
    std::vector<std::shared_ptr<KnobGuiValue>> guis;
    // Builds each row by hand so that two parameters share it. A companion is added for each knob,
    // and both get their editors in one widget and layout. Inside this loop the name "field" means
    // that widget and hides the helper of the same name.
    for (const KnobIPtr& knob : std::vector<KnobIPtr>{level, offset}) {
        const KnobIPtr other = holder.add<KnobDouble>(knob->getName() + "Beside");
        holder.declareKnobsToScripts();
        auto* field = new QWidget(window());
        auto* layout = new QHBoxLayout(field);
        auto* label = new QLabel(QString::fromStdString(knob->getName()), window());
        form->addRow(label, field);
        // The parameter under test goes first and takes the form's label. Its companion gets a
        // label inside the shared widget, and each is told of the other.
        for (const auto& [own, beside] : {std::pair(knob, other), std::pair(other, knob)}) {
            const KnobGuiPtr gui = KnobGuiFactory::createGuiForKnob(own, container.get());
            gui->initialize();
            gui->createGUI(field, nullptr, own == knob ? label : new QLabel(field), nullptr, layout, own == knob, 0,
                           {beside});
            gui->setEnabledSlot();
            gui->setSecret();
            gui->updateGuiInternal(-1);
            // The container keeps the row object alive once the loop's own pointer is gone.
            container->widgets[own] = gui;
            if (own == knob) guis.push_back(std::dynamic_pointer_cast<KnobGuiValue>(gui));
        }
    }
    const auto levelGui = guis[0], offsetGui = guis[1];
    ASSERT_TRUE(levelGui->getSlider() && offsetGui->getFoldButton());
    SpinBox* second = field(offsetGui, 1);
    // Covers the editors that a later update could bring back: both sliders and the second field
    // of the folding row.
    const auto shown = [&] {
        return levelGui->getSlider()->isVisible() || second->isVisible() || offsetGui->getSlider()->isVisible();
    };
    level->setSecret(true);
    offset->setSecret(true);
    QApplication::processEvents();
    ASSERT_FALSE(shown());
    // Each change would normally show something: a new range the slider, values of 0 and 0.5 the
    // second field, and equal values the folded slider again. While the parameters are secret,
    // none of these updates may do so.
    level->setDisplayMinimumsAndMaximums({0.}, {2.});
    offset->setValue(0.5, ViewSpec::all(), 1, eValueChangedReasonPluginEdited, nullptr);
    QApplication::processEvents();
    EXPECT_FALSE(shown()) << "a new range, or values that part";
    offset->setValue(0.5, ViewSpec::all(), 0, eValueChangedReasonPluginEdited, nullptr);
    QApplication::processEvents();
    EXPECT_FALSE(shown()) << "values that agree again";
    // The changes made while hidden must still have been taken in. The offset's values are now
    // both 0.5, so its row comes back folded, with its slider and without its second field.
    level->setSecret(false);
    offset->setSecret(false);
    QApplication::processEvents();
    EXPECT_TRUE(levelGui->getSlider()->isVisible());
    EXPECT_TRUE(offsetGui->getSlider()->isVisible()) << "folded";
    EXPECT_FALSE(second->isVisible());
}

}  // namespace Ombrix::Test

namespace Ombrix::Test {

TEST_F(Numbers, ASliderDragThatEndsWithoutItsReleaseLeavesNoDraftRendering) {
    const auto size = holder.add<KnobDouble>("size");
    size->setDisplayMinimum(0., 0);
    size->setDisplayMaximum(10., 0);
    const auto gui = row<KnobGuiValue>(size);
    ScaleSliderQWidget* slider = gui->getSlider();
    ASSERT_TRUE(slider && slider->isVisible());
    // Presses and moves but does not release, so each case below can end the drag in its own way.
    // The assertion makes sure that draft rendering is on, without which its absence later would
    // prove nothing.
    const auto drag = [&] {
        QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, QPoint(int(slider->toPixel(3)), 5));
        QMouseEvent move(QEvent::MouseMove, QPointF(slider->toPixel(4), 5), Qt::LeftButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(slider, &move);
        ASSERT_TRUE(container->window.isDraftRenderEnabled());
    };
    // The parameter turns read-only under the drag (a script, a link): the release still ends the draft.
    drag();
    size->setEnabled(0, false);
    gui->setEnabledSlot();
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, QPoint(int(slider->toPixel(4)), 5));
    EXPECT_FALSE(container->window.isDraftRenderEnabled());
    size->setEnabled(0, true);
    gui->setEnabledSlot();
    // The row is hidden under the drag (a script makes the parameter secret): the release goes elsewhere.
    drag();
    size->setSecret(true);
    gui->setSecret();
    ASSERT_FALSE(slider->isVisible());
    // Checked before the release is sent, because hiding the slider has to end the draft by
    // itself.
    EXPECT_FALSE(container->window.isDraftRenderEnabled());
    size->setSecret(false);
    gui->setSecret();
    // Ends the press that is still open, so that the next drag starts with the button up.
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, QPoint(int(slider->toPixel(4)), 5));
    // The row goes under the drag (its node deleted with a key): no release comes.
    drag();
    gui->removeGui();
    // Deletions put off with deleteLater are not run by a plain processEvents here, so they are
    // asked for by type. The slider may be gone after this and is not used again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(container->window.isDraftRenderEnabled()) << "the viewers would render in draft for good";
}

// A change that makes the panel's rows again (a script that adds a parameter for each one that a count asks for):
// the typed value lands, and the widget that typed it goes with its row once the edit is done.
TEST_F(Numbers, AnEditThatRebuildsThePanelLandsAndLeavesItsWidgetAlone) {
    const auto count = holder.add<KnobInt>("count");
    const auto size = holder.add<KnobDouble>("size", 2);
    size->setValue(1., ViewSpec::all(), 0);
    size->setValue(2., ViewSpec::all(), 1);
    for (const KnobIPtr& knob : {KnobIPtr(count), KnobIPtr(size)}) {
        SCOPED_TRACE(knob->getName());
        // A weak pointer, so that the test does not keep the row alive itself. Together with the
        // expired() check it shows that nothing holds the row once the edit is over.
        std::weak_ptr<KnobGuiValue> weak = row<KnobGuiValue>(knob);
        SpinBox* box = field(weak.lock(), 0);
        // The handler runs while the typed value is being set, in the middle of the field's own
        // commit. It takes the row apart as a panel does when it builds its rows again: the knob
        // lets go of the row, its widgets are removed and the container drops it.
        const QMetaObject::Connection rebuild =
            QObject::connect(knob->getSignalSlotHandler().get(), &KnobSignalSlotHandler::valueChanged, [&] {
                knob->setKnobGuiPointer(KnobGuiIPtr());
                if (const KnobGuiPtr gui = weak.lock()) gui->removeGui();
                container->widgets.erase(knob);
            });
        type(box, "7");
        // The handler refers to this round's local variables, so it must be disconnected before
        // they go out of scope.
        QObject::disconnect(rebuild);
        EXPECT_TRUE(weak.expired());
        // The cast is null for the integer parameter, which is then read through count itself.
        const auto typed = std::dynamic_pointer_cast<Knob<double>>(knob);
        EXPECT_EQ(typed ? typed->getValue(0) : double(count->getValue()), 7.);
        EXPECT_EQ(stack().count(), 1);
        // Empties the stack so that the next round can again expect exactly one step.
        stack().clear();
    }
}

// A dimension's name is its plug-in's or its project's text, shown as rich text: it names no file to read.
TEST_F(Numbers, DimensionNamesNameNoFileToRead) {
    const auto offset = holder.add<KnobDouble>("offset", 2);
    // This name is set before the row exists and the other one after it. So the image tag has to
    // be kept out both when the label is made and when it follows a change of name, while the
    // plain text after the tag stays.
    offset->setDimensionName(0, "<img src='/absent/picture.png'>u");
    const auto gui = row<KnobGuiValue>(offset);
    Label* first = nullptr;
    Label* second = nullptr;
    gui->getSpinBox(0, nullptr, &first);
    gui->getSpinBox(1, nullptr, &second);
    ASSERT_TRUE(first && second);
    EXPECT_THAT(first->text().toStdString(), testing::Not(testing::HasSubstr("picture")));
    EXPECT_THAT(first->text().toStdString(), testing::HasSubstr("u"));
    offset->setDimensionName(1, "<img src='/absent/other.png'>v");
    EXPECT_THAT(second->text().toStdString(), testing::Not(testing::HasSubstr("other")));
    EXPECT_THAT(second->text().toStdString(), testing::HasSubstr("v"));
}

}  // namespace Ombrix::Test
