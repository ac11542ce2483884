#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <QtGlobal>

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
    };
    const Case cases[] = {
        {1, -1, true, "Group1.Blur1.size.get()"},          {1, 0, false, "Group1.Blur1.size.get()"},
        {3, 2, true, "Group1.Blur1.size.get()[2]"},        {3, -1, true, "Group1.Blur1.size.get()[dimension]"},
        {3, 0, false, "Group1.Blur1.size.get()[dimension]"}, {3, 0, true, "Group1.Blur1.size.get()[0]"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(knobReadExpression("Group1.Blur1", "size", c.dimensions, c.dragged, c.allVisible),
                  QString::fromLatin1(c.text));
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

/// The warnings that Qt prints while one lives.
class Warnings {
public:
    Warnings() { _former = qInstallMessageHandler(&Warnings::record); }
    ~Warnings() { qInstallMessageHandler(_former); }
    static QStringList& seen() {
        static QStringList messages;
        return messages;
    }

private:
    static void record(QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtWarningMsg) seen().push_back(message);
    }
    QtMessageHandler _former = nullptr;
};

/// A selection dragged out of an editor whose edge scrolling is running: the scrolling's moves, which come while the
/// drag runs its own loop, start no drag over the live one, and none after it either, the button being up.
TEST(ScriptEditors, ADragOfTheSelectionIsTheOnlyOneAndTheLast) {
    application();
    const int formerDistance = QApplication::startDragDistance();
    QApplication::setStartDragDistance(30);
    InputScriptTextEdit input(nullptr, nullptr);
    OutputScriptTextEdit output(nullptr);
    input.setPlainText(QStringLiteral("selected text to drag\nand more of it"));
    output.appendPlainText(QStringLiteral("selected text to drag"));
    QAbstractScrollArea* const editors[] = {&input, &output};
    // Each drag runs its own loop until it is cancelled; the drags that an editor made are its children.
    int liveTicks = 0;
    int mostDrags = 0;
    QTimer canceller;
    QObject::connect(&canceller, &QTimer::timeout, [&] {
        int drags = 0;
        for (QAbstractScrollArea* editor : editors) drags += editor->findChildren<QDrag*>().size();
        if (!drags) return;
        ++liveTicks;
        mostDrags = std::max(mostDrags, drags);
        QDrag::cancel();
    });
    canceller.start(250);
    for (QAbstractScrollArea* editor : editors) {
        SCOPED_TRACE(editor->metaObject()->className());
        QTextCursor all(editor == &input ? input.document() : output.document());
        all.select(QTextCursor::Document);
        if (editor == &input) {
            input.setTextCursor(all);
        } else {
            output.setTextCursor(all);
        }
        editor->setGeometry(100, 100, 300, 200);
        editor->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
        QWidget* viewport = editor->viewport();
        // The pointer itself, which the edge scrolling follows, is far from the editor.
        QCursor::setPos(viewport->mapToGlobal(QPoint(600, 500)));
        const Warnings warnings;
        Warnings::seen().clear();
        liveTicks = 0;
        mostDrags = 0;
        // The events come as the window system gives them, to the window.
        QWindow* window = editor->windowHandle();
        const auto at = [&](int x, int y) { return viewport->mapTo(editor, QPoint(x, y)); };
        QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, at(12, 10));
        // Out of the view but not yet a drag: the edge scrolling starts; the next move drags the selection.
        QTest::mouseMove(window, at(12, -10));
        QTest::mouseMove(window, at(90, -20));
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, at(90, -20));
        QTest::qWait(900);
        EXPECT_EQ(liveTicks, 1);
        EXPECT_EQ(mostDrags, 1);
        EXPECT_TRUE(Warnings::seen().filter(QStringLiteral("QDrag")).isEmpty())
            << Warnings::seen().join('\n').toStdString();
        editor->hide();
    }
    QApplication::setStartDragDistance(formerDistance);
}

}  // namespace
}  // namespace Ombrix::Test
