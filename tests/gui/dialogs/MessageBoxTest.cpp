// The program's message box keeps its small size for short messages and grows with a long one, up to a part of
// the screen, beyond which the text scrolls.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>

#include "engine/app/Dialogs.h"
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

TEST(MessageBox, ALongInformationShowsOnceAndTheUserCanEnlargeIt) {
    GuiApp program;
    QString text;
    for (int i = 0; i < 60; ++i) text += QStringLiteral("Line %1 of a long report about the render.\n").arg(i);
    ASSERT_GE(text.size(), 1000);
    GuiApp* app = &program;
    bool seen = false;
    program.whenModal = [&](QWidget* shown) {
        auto* box = qobject_cast<ResizableMessageBox*>(shown);
        if (!box) return;
        seen = true;
        // The whole text, once, in a text area as wide as the box allows; not its first part again in a label.
        auto* edit = box->findChild<QTextEdit*>();
        ASSERT_NE(edit, nullptr);
        EXPECT_TRUE(edit->isVisible());
        EXPECT_TRUE(edit->toPlainText().contains("Line 59 of"));
        EXPECT_GT(edit->width(), box->width() / 2);
        for (QLabel* label : box->findChildren<QLabel*>()) {
            if (label->isVisible() && label->text().contains("Line 0")) {
                EXPECT_TRUE(edit->geometry().contains(label->geometry())) << "shown twice";
            }
        }
        app->save(box->grab().toImage(), "message_box_long_information");

        // Enlarged by the user, it stays so, and the text area grows with it.
        const QSize opened = box->size(), editOpened = edit->size();
        box->resize(opened + QSize(300, 200));
        app->waitFor([&] { return edit->width() > editOpened.width() && edit->height() > editOpened.height(); });
        app->settle();
        EXPECT_EQ(box->size(), opened + QSize(300, 200));
        EXPECT_GT(edit->width(), editOpened.width());
        EXPECT_GT(edit->height(), editOpened.height());
        box->close();
    };
    const int status = program.run({}, [&](GuiApp&) { Dialogs::informationDialog("Report", text.toStdString()); });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(seen);
}

}  // namespace
}  // namespace Ombrix::Test
