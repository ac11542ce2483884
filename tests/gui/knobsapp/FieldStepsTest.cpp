// The arrows of a number field that step the digit at the cursor, as the program's preference has them.

#include <gmock/gmock.h>

#include <QApplication>
#include <QStringList>
#include <QTest>
#include <vector>

#include "engine/app/Settings.h"
#include "gui/app/GuiApplicationManager.h"
#include "gui/widgets/SpinBox.h"
#include "tests/gui/support/GuiApp.h"

namespace Ombrix::Test {
namespace {

QStringList warnings;

void keepWarnings(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type != QtDebugMsg && type != QtInfoMsg) warnings << text;
}

/// Each arrow changes the digit at the cursor, or the one next to it with Shift or Control, and selects the digit
/// that the next arrow changes. A cursor at the end with Shift has no digit after it: the field selects nothing, and
/// the toolkit is asked for no selection past the text.
TEST(FieldSteps, ArrowsStepTheDigitAtTheCursorAndSelectOnlyADigitThatIsThere) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp&) {
        ASSERT_TRUE(appPTR->getCurrentSettings()->useCursorPositionIncrements()) << "the default preference";
        struct Case {
            const char* text;
            int cursor;
            Qt::KeyboardModifiers modifiers;
            int key;
            const char* result;
            const char* selected;
        };
        const Case cases[] = {{"1.5", 3, Qt::ShiftModifier, Qt::Key_Up, "1.6", ""},
                              {"1.5", 3, Qt::NoModifier, Qt::Key_Up, "1.51", "1"},
                              {"1.5", 0, Qt::NoModifier, Qt::Key_Down, "0.5", "0"},
                              {"2.25", 4, Qt::ShiftModifier, Qt::Key_Down, "2.24", ""},
                              {"1.5", 1, Qt::ControlModifier, Qt::Key_Up, "1.51", "5"}};
        for (const Case& c : cases) {
            SpinBox box(nullptr, SpinBox::eSpinBoxTypeDouble);
            box.show();
            box.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
            box.setFocus();
            box.setText(QString::fromLatin1(c.text));
            box.setCursorPosition(c.cursor);
            warnings.clear();
            const QtMessageHandler previous = qInstallMessageHandler(keepWarnings);
            QTest::keyClick(&box, static_cast<Qt::Key>(c.key), c.modifiers);
            qInstallMessageHandler(previous);
            EXPECT_EQ(box.text().toStdString(), c.result) << c.text << " at " << c.cursor;
            EXPECT_EQ(box.selectedText().toStdString(), c.selected) << c.text << " at " << c.cursor;
            EXPECT_TRUE(warnings.isEmpty()) << c.text << ": " << warnings.join('\n').toStdString();
        }
    });
    EXPECT_EQ(status, 0);
}

/// A box that shows its value rounded (the viewer's gain) stands for the value it holds only while it shows the
/// rounded text of that value: a step that comes back to the same text is the stepped value.
TEST(FieldSteps, AStepBackToTheRoundedTextIsTheSteppedValue) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp&) {
        SpinBox box(nullptr, SpinBox::eSpinBoxTypeDouble);
        box.setShowsRoundedValues(true);
        box.show();
        box.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
        box.setFocus();
        box.setValue(1.23456);
        ASSERT_EQ(box.text().toStdString(), "1.23");
        EXPECT_EQ(box.value(), 1.23456);
        std::vector<double> reported;
        QObject::connect(&box, &SpinBox::valueChanged, [&](double v) { reported.push_back(v); });
        box.setCursorPosition(3);
        QTest::keyClick(&box, Qt::Key_Up);
        EXPECT_EQ(box.text().toStdString(), "1.24");
        QTest::keyClick(&box, Qt::Key_Down);
        EXPECT_EQ(box.text().toStdString(), "1.23");
        EXPECT_EQ(box.value(), 1.23);
        EXPECT_EQ(reported, (std::vector<double>{1.24, 1.23}));
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace Ombrix::Test
