// The program's message box keeps its small size for short messages and grows with a long one, up to a part of
// the screen, beyond which the text scrolls.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

#include "gui/widgets/MessageBox.h"
#include "tests/gui/support/GuiApp.h"

namespace Ombrix::Test {
namespace {

TEST(MessageBox, SizeFollowsTheTextBetweenItsSmallSizeAndTheScreenBound) {
    const struct {
        int text, rest;
        QSize maximum, expected;
    } cases[] = {
        {20, 80, {1000, 800}, {400, 150}},    // short: the small size
        {500, 80, {1000, 800}, {400, 580}},   // grows to its text
        {2000, 80, {1000, 800}, {400, 800}},  // bounded; the text scrolls
        {20, 80, {300, 100}, {300, 100}},     // a screen smaller than the small size
    };
    for (const auto& c : cases) EXPECT_EQ(messageBoxSize(c.text, c.rest, c.maximum), c.expected) << c.text;
}

TEST(MessageBox, ALongMessageIsShownWholeOrScrolls) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        MessageBox shortBox("Title", "Save the project?", MessageBox::eMessageBoxTypeQuestion,
                            eStandardButtonYes | eStandardButtonNo, eStandardButtonYes);
        shortBox.setCheckBox(new QCheckBox("Do Not Show This Again", &shortBox));
        shortBox.show();
        app.waitFor([&] { return shortBox.isVisible(); });
        QApplication::processEvents();
        EXPECT_EQ(shortBox.size(), QSize(400, 150));

        // Some ten wrapped lines: the box is taller, and the whole text, the check box and the buttons show.
        QString paragraph;
        for (int i = 0; i < 28; ++i) paragraph += QStringLiteral("The render of frame %1 failed. ").arg(i);
        ASSERT_LT(paragraph.size(), 1000);
        MessageBox tall("Title", paragraph, MessageBox::eMessageBoxTypeError, eStandardButtonOk, eStandardButtonOk);
        auto* check = new QCheckBox("Do Not Show This Again", &tall);
        tall.setCheckBox(check);
        tall.show();
        app.waitFor([&] { return tall.isVisible(); });
        QApplication::processEvents();
        EXPECT_EQ(tall.width(), 400);
        EXPECT_GT(tall.height(), 150);
        auto* label = qobject_cast<QLabel*>(tall.textWidget());
        ASSERT_NE(label, nullptr);
        auto* area = tall.findChild<QScrollArea*>();
        ASSERT_NE(area, nullptr);
        EXPECT_EQ(area->verticalScrollBar()->maximum(), 0) << "the whole text fits";
        EXPECT_GE(check->geometry().top(), area->geometry().bottom());
        EXPECT_LE(check->geometry().bottom(), tall.contentsRect().bottom());
        app.save(tall.grab().toImage(), "message_box_tall");

        // Hundreds of lines: the box stops at two thirds of the screen, and the text scrolls.
        QString lines;
        for (int i = 0; i < 180; ++i) lines += QStringLiteral("x<br>");
        ASSERT_LT(lines.size(), 1000);
        MessageBox huge("Title", lines, MessageBox::eMessageBoxTypeWarning, eStandardButtonOk, eStandardButtonOk);
        huge.show();
        app.waitFor([&] { return huge.isVisible(); });
        QApplication::processEvents();
        const int screenHeight = (huge.screen() ? huge.screen() : QGuiApplication::primaryScreen())
                                     ->availableGeometry()
                                     .height();
        EXPECT_EQ(huge.height(), screenHeight * 2 / 3);
        EXPECT_GT(huge.findChild<QScrollArea*>()->verticalScrollBar()->maximum(), 0);
        app.save(huge.grab().toImage(), "message_box_scrolls");
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace Ombrix::Test
