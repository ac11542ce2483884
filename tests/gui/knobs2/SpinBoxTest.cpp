/*
 * Checks a numeric field from its arithmetic up to its behaviour in a window. The first tests call
 * the pure functions: number to text, a step of the digit at the cursor, and a step by a fixed
 * increment. The window tests then drive a real field with keys, wheel, drops and focus changes,
 * and count valueChanged to tell a commit from mere typing. A commit comes with Return or with
 * leaving the field after an edit; text that gives no number within the bounds leaves the last
 * value.
 */
#include <gmock/gmock.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeySequence>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <cfloat>
#include <cmath>
#include <vector>

#include "gui/widgets/SpinBox.h"
#include "gui/widgets/SpinBoxSteps.h"
#include "tests/gui/knobs2/WidgetFixture.h"

namespace Ombrix::Test {

TEST(SpinBoxFormat, KeepsOneTrailingZeroOfFixedNotationOnly) {
    struct Case {
        double value;
        bool integer;
        int decimals;
        const char* text;
    };
    // At most one trailing zero stays: 1.5 with 3 decimals gives 1.50, not 1.500. The decimals do
    // not cut digits, so 1.2345 with 2 stays whole. Exponent notation gets no added zero, and an
    // integer field truncates toward zero, -2.7 to -2.
    const Case cases[] = {{1.5, false, 3, "1.50"},    {2, false, 2, "2.0"},          {2, true, 2, "2"},
                          {1.2345, false, 2, "1.2345"}, {-2.7, true, 2, "-2"},        {0, false, 2, "0.0"},
                          {1.5e-100, false, 2, "1.5e-100"}, {1e+20, false, 2, "100000000000000000000.0"},
                          {1e+308, false, 2, "1e+308"}, {-DBL_MAX, false, 2, "-1.7976931348623157e+308"},
                          {1e+300, true, 0, "1e+300"}};
    for (const Case& c : cases) {
        EXPECT_EQ(formatSpinBoxValue(c.value, c.integer, c.decimals).toStdString(), c.text) << c.value;
    }
}

TEST(SpinBoxSteps, PositionalStepChangesTheDigitAtTheCursor) {
    struct Case {
        const char* text;
        int position;
        bool integer;
        int steps;
        int shift;
        const char* result;
        int selected;  // index of the character selected after the step
    };
    // The digit right of the cursor steps; before the point that is the first decimal (1.6), at
    // the end of a decimal text a new one (1.51), at the end of an integer the last. A shift of 1
    // multiplies by ten: the 1 of 15 stands for 10, so 100 is added. The selection follows its
    // digit when a new character pushes it right, as the minus of -0.5 does.
    const Case cases[] = {
        {"1.5", 0, false, 1, 0, "2.5", 0},  {"1.5", 1, false, 1, 0, "1.6", 2}, {"1.5", 3, false, 1, 0, "1.51", 3},
        {"15", 2, true, 1, 0, "16", 1},     {"15", 0, true, 1, 1, "115", 1},   {"0.5", 0, false, -1, 0, "-0.5", 1},
        {"-1.5", 1, false, 1, 0, "-0.5", 1}};
    for (const Case& c : cases) {
        const auto step = positionalStep(c.text, c.position, c.integer, c.steps, c.shift, -DBL_MAX, DBL_MAX);
        ASSERT_TRUE(step) << c.text;
        EXPECT_EQ(step->text.toStdString(), c.result) << c.text << " at " << c.position;
        EXPECT_EQ(step->cursor, c.selected) << c.text << " at " << c.position;
    }
    // Exponent notation has no step, nor has a text that is no number; 9 + 1 passes the maximum of
    // 9 and is refused, not limited to it as fixedStep does.
    EXPECT_FALSE(positionalStep("1e+20", 0, false, 1, 0, -DBL_MAX, DBL_MAX));
    EXPECT_FALSE(positionalStep("9", 0, true, 1, 0, 0, 9)) << "the bound refuses the step";
    EXPECT_FALSE(positionalStep("abc", 0, true, 1, 0, 0, 9));
}

TEST(SpinBoxSteps, APositionalStepIsExactOrNone) {
    // A double shows at most 16 significant digits: the cursor at the end of such a text stands on a 17th, which no
    // step can change. A 16-digit number steps its last digit by exactly one.
    const struct {
        const char* text;
        int position;
        int shift;
        const char* result;  // empty: no step
    } cases[] = {{"0.3333333333333333", 18, 0, ""},
                 {"3.333333333333333", 17, 0, ""},
                 {"3.333333333333333", 17, -1, ""},
                 {"0.123456789012345678", 20, -1, ""},
                 {"9.876543210987654", 16, 0, "9.876543210987655"},
                 {"0.123456789012345", 17, 0, "0.1234567890123451"}};
    // Positions count characters, the point included. In 9.876543210987654 position 16 is before
    // the last, 16th digit, so it steps to 5; 0.123456789012345 has 15 significant digits, as the
    // leading zero does not count, and still has room for a 16th.
    for (const auto& c : cases) {
        const auto step = positionalStep(c.text, c.position, false, 1, c.shift, -DBL_MAX, DBL_MAX);
        EXPECT_EQ(step ? step->text.toStdString() : std::string(), c.result) << c.text << " at " << c.position;
    }
}

TEST(SpinBoxSteps, FixedStepKeepsWhatAnIntegerCannotTakeYet) {
    int pending = 0;
    double value = 0;
    for (int notch = 1; notch <= 9; ++notch) {
        // 120 is one notch and a shift of -1 makes it a tenth of the increment, so nine notches
        // come to 0.9, which waits in pending until the tenth makes a whole 1.
        value = fixedStep(value, true, 1, 120, -1, &pending, INT_MIN, INT_MAX);
        EXPECT_EQ(value, 0) << notch;
    }
    value = fixedStep(value, true, 1, 120, -1, &pending, INT_MIN, INT_MAX);
    EXPECT_EQ(value, 1);
    // The count starts again after the whole step: one tenth waits now, so pending must be cleared
    // before the next check.
    EXPECT_EQ(fixedStep(value, true, 1, 120, -1, &pending, INT_MIN, INT_MAX), 1) << "the eleventh notch";
    pending = 0;
    EXPECT_EQ(fixedStep(5, false, 0.5, 120, 1, &pending, 0, 7), 7) << "limited to the maximum";
    EXPECT_EQ(pending, 0);
    for (int notch = 0; notch < 3; ++notch) {
        EXPECT_EQ(fixedStep(4, true, 0, 120, 0, &pending, 0, 9), 4) << "an integer field with no step stays";
        EXPECT_EQ(pending, 0) << "and keeps nothing to add later";
    }
}

// A notch adds its increment as a decimal number: 0.7 and 0.1 make 0.8, not the 0.7999999999999999 that binary
// arithmetic gives, which the field would show to its last digit.
TEST(SpinBoxSteps, AFixedStepOfADecimalIncrementIsExact) {
    struct Case {
        double from;
        double increment;
        int delta;
        int shift;
        double to;
    };
    // Delta over 120 gives the notches: 360 with shift 1 is three steps of 0.01 * 10, so 0.3 goes
    // to 0.6; -120 with shift -1 takes 0.01 from 1.0.
    const Case cases[] = {
        {0.7, 0.1, 120, 0, 0.8},          {1.1, 0.1, 120, 0, 1.2},     {0.9, 0.1, 120, 0, 1.0},
        {1.0, 0.1, -120, -1, 0.99},       {0.3, 0.01, 360, 1, 0.6},    {2.675, 0.001, 120, 0, 2.676},
        {0.1234567890123456, 0.1, 120, 0, 0.2234567890123456},  // the value's own digits are kept
        {0.5, 0.1, 60, 0, 0.55},                                  // half a notch of a fine wheel
    };
    for (const Case& c : cases) {
        int pending = 0;
        const double stepped = fixedStep(c.from, false, c.increment, c.delta, c.shift, &pending, -DBL_MAX, DBL_MAX);
        EXPECT_EQ(formatSpinBoxValue(stepped, false, 2).toStdString(), formatSpinBoxValue(c.to, false, 2).toStdString());
        EXPECT_EQ(pending, 0);
    }
}

class SpinBoxWindow : public WidgetFixture {};

TEST_F(SpinBoxWindow, ReturnCommitsTypedNumbersAndRefusesIncompleteText) {
    // A local with the window as parent: it is destroyed when the test body ends, before the
    // fixture, and takes itself off the parent's children, so Qt does not delete it again.
    SpinBox box(window(), SpinBox::eSpinBoxTypeDouble);
    showAndFocus(&box);
    box.setValue(4.);
    QSignalSpy changed(&box, &SpinBox::valueChanged);
    struct Case {
        const char* typed;
        bool emits;
        double value;
    };
    const Case cases[] = {{"2.5", true, 2.5}, {"-", false, 2.5}, {"1e", false, 2.5}, {".", false, 2.5},
                          {"abc", false, 2.5}, {"-3", true, -3}};
    // The cases run in order on one field: the refused texts are checked against the 2.5 that the
    // first one left. selectAll makes the typing replace what the previous case left in the field.
    for (const Case& c : cases) {
        changed.clear();
        box.selectAll();
        QTest::keyClicks(&box, c.typed);
        QTest::keyClick(&box, Qt::Key_Return);
        EXPECT_EQ(changed.count(), c.emits ? 1 : 0) << c.typed;
        EXPECT_EQ(box.value(), c.value) << c.typed;
    }
}

TEST_F(SpinBoxWindow, LeavingWithoutTypingReportsNothing) {
    SpinBox box(window(), SpinBox::eSpinBoxTypeInt);
    SpinBox other(window(), SpinBox::eSpinBoxTypeInt);
    other.move(0, 40);
    showAndFocus(&box);
    other.show();
    box.setValue(3);
    QSignalSpy changed(&box, &SpinBox::valueChanged);
    other.setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(changed.count(), 0);

    box.setFocus(Qt::TabFocusReason);
    // Tabbing in selects the whole text, so without End the 7 would replace the 3 instead of
    // making 37. The 52 further down relies on that replacement.
    QTest::keyClick(&box, Qt::Key_End);
    QTest::keyClicks(&box, "7");
    other.setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toDouble(), 37);

    // Keys that edit nothing after the typing do not make the field forget it.
    changed.clear();
    box.setFocus(Qt::TabFocusReason);
    QTest::keyClicks(&box, "52");
    QTest::keyClick(&box, Qt::Key_Left);
    QTest::keyClick(&box, Qt::Key_Shift);
    other.setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toDouble(), 52);
    EXPECT_EQ(box.text(), "52");
}

TEST_F(SpinBoxWindow, ADroppedFileLeavesTheNumber) {
    SpinBox box(window(), SpinBox::eSpinBoxTypeDouble);
    showAndFocus(&box);
    box.setValue(4.);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/tmp/1+1")});
    // The path holds digits and a plus, so a field taking it as text would change. The drop is
    // sent even after the refused entry, which checks the handling of the drop by itself.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&box, &enter);
    EXPECT_FALSE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&box, &drop);
    EXPECT_EQ(box.text(), "4.0");
}

TEST_F(SpinBoxWindow, ArrowsStepWithinTheBoundsAndTheWheelNeedsTheFocus) {
    SpinBox box(window(), SpinBox::eSpinBoxTypeInt);
    showAndFocus(&box);
    box.setMaximum(11);
    box.setValue(9);
    QSignalSpy changed(&box, &SpinBox::valueChanged);
    QTest::keyClick(&box, Qt::Key_Up);
    QTest::keyClick(&box, Qt::Key_Up);
    QTest::keyClick(&box, Qt::Key_Up);
    // 9 goes to 10 and 11, and the third press finds the maximum. Shift makes the step ten, so
    // Down then goes from 11 to 1.
    EXPECT_EQ(box.value(), 11);
    EXPECT_EQ(changed.count(), 2) << "no signal once at the maximum";
    QTest::keyClick(&box, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(box.value(), 1);

    box.clearFocus();
    QApplication::processEvents();
    changed.clear();
    wheel(&box, 120);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(box.hasFocus()) << "the wheel gives no focus";
}

// A read-only field (a linked parameter, the roto panel's keyframe number) takes the keys that an editable one takes,
// and hands on the others: a digit typed into it reaches no shortcut of the window behind it.
TEST_F(SpinBoxWindow, AReadOnlyFieldHandsOnOnlyTheKeysAnEditableOneHandsOn) {
    // The parent of the field: Qt passes a key event that the focused widget ignores on to its
    // parent, so reached lists the keys the field did not take. Modifiers are skipped because
    // QTest sends Shift or Control as key presses of their own, which would be counted too.
    struct KeyCatcher : QWidget {
        using QWidget::QWidget;
        void keyPressEvent(QKeyEvent* e) override {
            if (!isModifierKey(e->key())) reached.push_back(e->key());
        }
        static bool isModifierKey(int key) {
            return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta;
        }
        std::vector<int> reached;
    };
    KeyCatcher behind(window());
    behind.resize(200, 100);
    // Declared after behind, its parent, so it is destroyed first; the other way round, behind
    // would delete a child that is a local variable.
    SpinBox box(&behind, SpinBox::eSpinBoxTypeInt);
    QAction windowKey(window());  // a menu action of the window on a plain key
    windowKey.setShortcut(QKeySequence(Qt::Key_S));
    windowKey.setShortcutContext(Qt::WindowShortcut);
    window()->addAction(&windowKey);
    // Qt offers a key to the focused widget before it matches shortcuts, so a plain S fires the
    // action only if the field declines it. The count covers both rounds below.
    QSignalSpy fired(&windowKey, &QAction::triggered);
    behind.show();
    showAndFocus(&box);
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool handedOn;
    };
    const Case cases[] = {{Qt::Key_1, Qt::NoModifier, false},      {Qt::Key_S, Qt::NoModifier, false},
                          {Qt::Key_1, Qt::ShiftModifier, false},   {Qt::Key_Up, Qt::NoModifier, false},
                          {Qt::Key_Down, Qt::ShiftModifier, false}, {Qt::Key_Left, Qt::NoModifier, false},
                          {Qt::Key_Return, Qt::NoModifier, false}, {Qt::Key_Escape, Qt::NoModifier, true},
                          {Qt::Key_S, Qt::ControlModifier, true},  {Qt::Key_PageUp, Qt::NoModifier, true}};
    for (const bool readOnly : {false, true}) {
        box.setReadOnly(readOnly);
        box.setValue(5);
        QSignalSpy changed(&box, &SpinBox::valueChanged);
        for (const Case& c : cases) {
            behind.reached.clear();
            QTest::keyClick(&box, c.key, c.modifiers);
            EXPECT_EQ(behind.reached.size(), c.handedOn ? 1u : 0u)
                << QKeySequence(c.key | c.modifiers).toString().toStdString() << (readOnly ? " read-only" : "");
        }
        EXPECT_EQ(fired.count(), 0) << (readOnly ? "read-only" : "");
        if (readOnly) {
            EXPECT_EQ(box.text(), "5");
            EXPECT_EQ(changed.count(), 0);
        }
    }
}

// A field that a program set to no finite number shows "nan" or "inf", which the text reads back as: a step has no
// number to start from, and changes nothing (a wheel over it would otherwise set the largest number there is).
TEST_F(SpinBoxWindow, AFieldShowingNoFiniteNumberTakesNoStep) {
    SpinBox box(window(), SpinBox::eSpinBoxTypeDouble);
    showAndFocus(&box);
    QSignalSpy changed(&box, &SpinBox::valueChanged);
    // Texts are compared, as NaN equals nothing, not even itself. The spy outlives the loop, so
    // setValue must emit nothing either.
    for (const double shown : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        box.setValue(shown);
        const QString text = box.text();
        QTest::keyClick(&box, Qt::Key_Up);
        QTest::keyClick(&box, Qt::Key_Down, Qt::ShiftModifier);
        wheel(&box, 120);
        EXPECT_EQ(box.text(), text);
        EXPECT_EQ(changed.count(), 0) << text.toStdString();
    }
}

TEST_F(SpinBoxWindow, TabbingInSelectsTheWholeNumberFromItsStart) {
    SpinBox box(window(), SpinBox::eSpinBoxTypeDouble);
    SpinBox other(window(), SpinBox::eSpinBoxTypeDouble);
    other.move(0, 40);
    showAndFocus(&other);
    box.show();
    box.setValue(123456789.25);
    for (const Qt::FocusReason reason : {Qt::TabFocusReason, Qt::OtherFocusReason}) {
        other.setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        box.setFocus(reason);
        QApplication::processEvents();
        EXPECT_EQ(box.selectedText(), box.text()) << reason;
        // A cursor at 0 with everything selected means the selection runs backwards, which keeps
        // the leading digits of a long number in view.
        EXPECT_EQ(box.cursorPosition(), 0) << reason;
    }
}

TEST_F(SpinBoxWindow, AMiddleClickPasteTakesTheFocusAndIsCommittedAsTyping) {
    // The tests run on an X server of their own, which always offers a selection.
    ASSERT_TRUE(QApplication::clipboard()->supportsSelection());
    SpinBox box(window(), SpinBox::eSpinBoxTypeDouble);
    SpinBox other(window(), SpinBox::eSpinBoxTypeDouble);
    other.move(0, 40);
    showAndFocus(&other);
    box.show();
    box.setValue(4.);
    QApplication::clipboard()->setText("7", QClipboard::Selection);
    QSignalSpy changed(&box, &SpinBox::valueChanged);
    // Three pixels from the right edge is past the short text, so the paste goes after 4.0 and
    // gives 4.07. Had the click selected everything, as tabbing in does, the 7 would have replaced
    // it.
    QTest::mouseClick(&box, Qt::MiddleButton, Qt::NoModifier, QPoint(box.width() - 3, 5));
    QApplication::processEvents();
    EXPECT_TRUE(box.hasFocus()) << "a click of any button is the user's, not the wheel's";
    other.setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    ASSERT_EQ(changed.count(), 1) << "the pasted text is committed on leaving, as typed text is";
    EXPECT_EQ(box.text().toStdString(), "4.07");
}

TEST_F(SpinBoxWindow, AltDragStepsOnlyWhileTheButtonIsHeld) {
    SpinBox box(window(), SpinBox::eSpinBoxTypeInt);
    showAndFocus(&box);
    box.setMouseTracking(true);  // as a parameter's field has it
    const auto move = [&](int y, Qt::MouseButtons buttons) {
        QMouseEvent event(QEvent::MouseMove, QPointF(5, y), Qt::NoButton, buttons, Qt::AltModifier);
        QApplication::sendEvent(&box, &event);
    };
    QTest::mousePress(&box, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    move(45, Qt::LeftButton);  // 40 pixels, one step
    EXPECT_EQ(box.value(), 1) << "down raises the value";
    // The release went elsewhere (a dialog came up under the press): passing over with Alt held changes nothing.
    move(125, Qt::NoButton);
    // 80 pixels further down would be two more steps if the field went by Alt alone.
    EXPECT_EQ(box.value(), 1);
}

TEST_F(SpinBoxWindow, CustomValidatorGetsTheTextThatIsNoNumber) {
    // Gives a fraction on purpose: an integer field must make 2 of 2.7, where rounding would give
    // 3. Without a validator, letters are refused, as abc is above.
    struct Doubler : SpinBoxValidator {
        bool validateInput(const QString& text, double* value) const override {
            if (text != "two") return false;
            *value = 2.7;
            return true;
        }
    };
    SpinBox box(window(), SpinBox::eSpinBoxTypeInt);
    box.setValidator(new Doubler);
    showAndFocus(&box);
    QSignalSpy changed(&box, &SpinBox::valueChanged);
    box.selectAll();
    QTest::keyClicks(&box, "two");
    QTest::keyClick(&box, Qt::Key_Return);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(box.value(), 2) << "truncated for an integer box";
    EXPECT_EQ(box.text(), "2");
}

TEST_F(SpinBoxWindow, WhatTheCustomValidatorGivesKeepsToTheBounds) {
    struct Arithmetic : SpinBoxValidator {
        bool validateInput(const QString& text, double* value) const override {
            const QStringList factors = text.split('*');
            if (factors.size() != 2) return false;
            *value = factors[0].toDouble() * factors[1].toDouble();
            return true;
        }
    };
    SpinBox box(window(), SpinBox::eSpinBoxTypeInt);
    box.setMinimum(0);
    box.setMaximum(100);
    box.setValidator(new Arithmetic);
    showAndFocus(&box);
    box.setValue(4);
    QSignalSpy changed(&box, &SpinBox::valueChanged);
    struct Case {
        const char* typed;
        bool emits;
        double value;
    };
    // A result past either bound is refused as the same number typed would be, also one past what an int holds.
    const Case cases[] = {{"5*20", true, 100}, {"5*100", false, 100}, {"-1*3", false, 100},
                          {"99999*99999", false, 100}, {"3*3", true, 9}};
    // The first case lands on the maximum itself, which is allowed, and the refused ones must keep
    // that 100: 500 is above it, -3 below 0. 99999*99999 is 9999800001, past the 2147483647 of a
    // 32-bit int, so the bounds have to be checked before the conversion.
    for (const Case& c : cases) {
        changed.clear();
        box.selectAll();
        QTest::keyClicks(&box, c.typed);
        QTest::keyClick(&box, Qt::Key_Return);
        EXPECT_EQ(changed.count(), c.emits ? 1 : 0) << c.typed;
        EXPECT_EQ(box.value(), c.value) << c.typed;
    }
}

}  // namespace Ombrix::Test
