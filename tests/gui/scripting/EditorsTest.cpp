/*
 * Checks the script editors at two levels. Plain functions for the gutter width, the dropped
 * parameter expression and the choice of text to run are compared with tables of expected results.
 * The input and output widgets are built for real, given events, text or scroll positions, and
 * then judged by their text, signals, scroll bars and text layouts. The widget tests call
 * application() first, since Qt widgets cannot be constructed without a QApplication.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include "gui/python/ScriptEditor.h"
#include "gui/python/ScriptEditorTextEdits.h"

namespace Ombrix::Test {
namespace {

// Returns the running QApplication or creates one on the first call. The arguments are static
// because QApplication keeps referring to argc and argv for as long as it lives.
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
    // The width is the digit count times the advance, plus 3: 100 blocks at advance 6 give 3 * 6 +
    // 3 = 21. Zero blocks still reserve one digit.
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
    // A dragged index of -1 stands for the whole parameter. With several dimensions that reads
    // [dimension], and so does dragging index 0 while not all dimensions are visible. Outside an
    // expression the suffix is dropped, but an explicit index such as [2] stays. A single
    // dimension never gets a suffix.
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
    // The first line and its newline take offsets 0 to 5, so 6 to 14 spans the eight characters of
    // the call, end excluded.
    EXPECT_EQ(scriptToRun(text, true, 6, 14), QStringLiteral("print(a)"));
    // A selection flag with equal start and end counts as no selection, so the whole text runs.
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
            // The payload is empty, so acceptance rests on the format name alone.
            data.setData(QStringLiteral("KnobLink"), QByteArray());
        } else {
            data.setText(QStringLiteral("text"));
            data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.py"))});
        }
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // Drag and drop events of a scroll area arrive at its viewport, so they are sent there and
        // not to the editor itself.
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
    // Sixty lines overflow a view 120 pixels high, which gives the scroll bar a range to move in.
    for (int i = 0; i < 60; ++i) output.appendPlainText(QStringLiteral("line %1").arg(i));
    output.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&output));
    // Stops the test here if no signal came, because back() on an empty vector is undefined.
    ASSERT_FALSE(reports.empty());
    EXPECT_TRUE(reports.back());
    QScrollBar* bar = output.verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum());
    // One step short of the maximum must already count as having left the end.
    bar->setValue(bar->maximum() - 1);
    EXPECT_FALSE(reports.back());
    bar->setValue(bar->maximum());
    EXPECT_TRUE(reports.back());
    // Plain text stays what it is, tags and all.
    output.appendPlainText(QStringLiteral("<b>bold</b> & more"));
    EXPECT_TRUE(output.toPlainText().endsWith(QStringLiteral("<b>bold</b> & more")));
}

/// Both editors break lines between words only: prose wraps to the view, a word wider than the view stays whole on its
/// line and scrolls sideways (broken anywhere, a printed blob of a megabyte would take minutes to lay out).
TEST(ScriptEditors, LinesBreakBetweenWordsOnly) {
    application();
    const QString words = QStringLiteral("word ").repeated(100);
    const QString word(2000, QLatin1Char('x'));
    InputScriptTextEdit input(nullptr, nullptr);
    // The newline puts the prose in block 0 and the long word in block 1, the numbers the cases
    // below use.
    input.setPlainText(words + QLatin1Char('\n') + word);
    OutputScriptTextEdit output(nullptr);
    output.appendPlainText(words);
    output.appendPlainText(word);
    // Each append starts a new block, so the rich text copies land in blocks 2 and 3.
    output.append(QStringLiteral("<p>") + words + QStringLiteral("</p>"));
    output.append(QStringLiteral("<p>") + word + QStringLiteral("</p>"));
    for (QAbstractScrollArea* editor : std::initializer_list<QAbstractScrollArea*>{&input, &output}) {
        editor->resize(300, 200);
        editor->show();
    }
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&output));
    const auto lines = [](const QTextDocument* document, int block) {
        const QTextLayout* layout = document->findBlockByNumber(block).layout();
        // An invalid block has no layout; -1 then fails both line count checks below instead of
        // dereferencing null.
        return layout ? layout->lineCount() : -1;
    };
    struct Case {
        const char* what;
        QAbstractScrollArea* editor;
        const QTextDocument* document;
        int wordsBlock, wordBlock;
    };
    const Case cases[] = {{"input", &input, input.document(), 0, 1},
                          {"output", &output, output.document(), 0, 1},
                          {"output's rich text", &output, output.document(), 2, 3}};
    for (const Case& c : cases) {
        EXPECT_GT(lines(c.document, c.wordsBlock), 3) << c.what;
        EXPECT_EQ(lines(c.document, c.wordBlock), 1) << c.what;
        // A range above zero shows that the unbroken word reaches past the view and can be
        // scrolled to.
        EXPECT_GT(c.editor->horizontalScrollBar()->maximum(), 0) << c.what;
    }
}

}  // namespace
}  // namespace Ombrix::Test
