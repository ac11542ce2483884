#include <gtest/gtest.h>

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>

#include "gui/python/ScriptEditor.h"
#include "gui/python/ScriptEditorTextEdits.h"

namespace Ombrix::Test {
namespace {

QApplication& application() {
    static int argc = 1;
    static char name[] = "test_gui_scripting";
    static char* argv[] = {name, nullptr};
    static QApplication* app = qApp ? static_cast<QApplication*>(qApp) : new QApplication(argc, argv);
    return *app;
}

TEST(ScriptEditors, GutterWidthGrowsWithTheDigitsOfTheLineCount) {
    struct Case {
        int blocks, advance, width;
    };
    const Case cases[] = {{0, 7, 10}, {1, 7, 10}, {9, 7, 10}, {10, 7, 17}, {99, 7, 17}, {100, 6, 21}, {12345, 5, 28}};
    for (const Case& c : cases) EXPECT_EQ(lineNumberAreaWidth(c.blocks, c.advance), c.width) << c.blocks;
}

TEST(ScriptEditors, ADroppedParameterReadsItsValueWithTheDimensionItCameFrom) {
    struct Case {
        int dimensions, dragged;
        bool allVisible;
        const char* text;
        // Outside an expression, where no `dimension` names the one being computed.
        const char* outside;
    };
    const Case cases[] = {
        {1, -1, true, "Group1.Blur1.size.get()", "Group1.Blur1.size.get()"},
        {1, 0, false, "Group1.Blur1.size.get()", "Group1.Blur1.size.get()"},
        {3, 2, true, "Group1.Blur1.size.get()[2]", "Group1.Blur1.size.get()[2]"},
        {3, -1, true, "Group1.Blur1.size.get()[dimension]", "Group1.Blur1.size.get()"},
        {3, 0, false, "Group1.Blur1.size.get()[dimension]", "Group1.Blur1.size.get()"},
        {3, 0, true, "Group1.Blur1.size.get()[0]", "Group1.Blur1.size.get()[0]"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(knobReadExpression("Group1.Blur1", "size", c.dimensions, c.dragged, c.allVisible).toStdString(),
                  c.text);
        EXPECT_EQ(knobReadExpression("Group1.Blur1", "size", c.dimensions, c.dragged, c.allVisible, false).toStdString(),
                  c.outside);
    }
}

TEST(ScriptEditors, OnlyTheSelectionRunsUnlessItIsEmpty) {
    const QString text = QStringLiteral("a = 1\nprint(a)");
    EXPECT_EQ(scriptToRun(text, false, 0, 0), text);
    EXPECT_EQ(scriptToRun(text, true, 6, 14), QStringLiteral("print(a)"));
    EXPECT_EQ(scriptToRun(text, true, 3, 3), text);
}

TEST(ScriptEditors, TheInputTakesOnlyParameterLinks) {
    application();
    InputScriptTextEdit input(nullptr, nullptr);
    input.setAcceptDrops(true);
    input.resize(300, 200);
    input.show();
    for (const bool knobLink : {false, true}) {
        QMimeData data;
        if (knobLink) {
            data.setData(QStringLiteral("KnobLink"), QByteArray());
        } else {
            data.setText(QStringLiteral("text"));
            data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.py"))});
        }
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(input.viewport(), &enter);
        EXPECT_EQ(enter.isAccepted(), knobLink);
        // No parameter is being dragged: a link drop inserts nothing either.
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(input.viewport(), &drop);
        EXPECT_TRUE(input.toPlainText().isEmpty());
    }
}

TEST(ScriptEditors, TheOutputSaysWhetherItShowsItsEnd) {
    application();
    OutputScriptTextEdit output(nullptr);
    output.resize(300, 120);
    std::vector<bool> reports;
    QObject::connect(&output, &OutputScriptTextEdit::userScrollChanged, [&](bool atBottom) { reports.push_back(atBottom); });
    for (int i = 0; i < 60; ++i) output.appendPlainText(QStringLiteral("line %1").arg(i));
    output.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&output));
    ASSERT_FALSE(reports.empty());
    EXPECT_TRUE(reports.back());
    QScrollBar* bar = output.verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum());
    bar->setValue(bar->maximum() - 1);
    EXPECT_FALSE(reports.back());
    bar->setValue(bar->maximum());
    EXPECT_TRUE(reports.back());
    // Plain text stays what it is, tags and all.
    output.appendPlainText(QStringLiteral("<b>bold</b> & more"));
    EXPECT_TRUE(output.toPlainText().endsWith(QStringLiteral("<b>bold</b> & more")));
}

}  // namespace
}  // namespace Ombrix::Test
