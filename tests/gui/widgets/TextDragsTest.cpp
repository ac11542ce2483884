#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>
#include <QtGlobal>
#include <algorithm>
#include <functional>
#include <memory>

#include "gui/knobs/KnobGuiString.h"
#include "gui/python/ScriptEditorTextEdits.h"
#include "tests/gui/support/GuiApp.h"
#include "tests/gui/support/TestApplication.h"

namespace Ombrix::Test {
namespace {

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
/// drag runs its own loop, start no drag over the live one, and none after it either, the button being up. For the
/// script input and output and a string parameter's text area.
TEST(TextDrags, ADragOfTheSelectionIsTheOnlyOneAndTheLast) {
    ensureApp();
    const int formerDistance = QApplication::startDragDistance();
    QApplication::setStartDragDistance(30);
    // Each editor is tried on its own: one that went on dragging would take the events of the next.
    const std::function<std::unique_ptr<QAbstractScrollArea>()> editors[] = {
        [] {
            auto input = std::make_unique<InputScriptTextEdit>(nullptr, nullptr);
            input->setPlainText(QStringLiteral("selected text to drag\nand more of it"));
            input->selectAll();
            return std::unique_ptr<QAbstractScrollArea>(std::move(input));
        },
        [] {
            auto output = std::make_unique<OutputScriptTextEdit>(nullptr);
            output->appendPlainText(QStringLiteral("selected text to drag"));
            output->selectAll();
            return std::unique_ptr<QAbstractScrollArea>(std::move(output));
        },
        [] {
            auto area = std::make_unique<AnimatingTextEdit>(KnobGuiPtr(), 0, nullptr);
            area->setPlainText(QStringLiteral("selected text to drag"));
            area->selectAll();
            return std::unique_ptr<QAbstractScrollArea>(std::move(area));
        },
    };
    for (const auto& make : editors) {
        const std::unique_ptr<QAbstractScrollArea> editor = make();
        SCOPED_TRACE(editor->metaObject()->className());
        // Each drag runs its own loop until it is cancelled; the drags that the editor made are its children.
        int ticks = 0;
        int liveTicks = 0;
        int mostDrags = 0;
        QTimer canceller;
        QObject::connect(&canceller, &QTimer::timeout, [&] {
            ++ticks;
            const int drags = editor->findChildren<QDrag*>().size();
            if (!drags) return;
            ++liveTicks;
            mostDrags = std::max(mostDrags, drags);
            QDrag::cancel();
        });
        canceller.start(250);
        editor->setGeometry(100, 100, 300, 200);
        editor->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
        QWidget* viewport = editor->viewport();
        // The pointer itself, which the edge scrolling follows, is far from the editor.
        QCursor::setPos(viewport->mapToGlobal(QPoint(600, 500)));
        const Warnings warnings;
        Warnings::seen().clear();
        // The events come as the window system gives them, to the window.
        QWindow* window = editor->windowHandle();
        const auto at = [&](int x, int y) { return viewport->mapTo(editor.get(), QPoint(x, y)); };
        QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, at(12, 10));
        // Out of the view but not yet a drag: the edge scrolling starts; the next move drags the selection.
        QTest::mouseMove(window, at(12, -10));
        QTest::mouseMove(window, at(90, -20));
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, at(90, -20));
        // A drag started after the release would still run at the canceller's next tick: two more ticks, with the
        // edge scrolling's own timer free to fire between them, show that none came.
        const int released = ticks;
        ASSERT_TRUE(GuiApp::waitFor([&] { return ticks >= released + 2; }));
        EXPECT_EQ(liveTicks, 1);
        EXPECT_EQ(mostDrags, 1);
        EXPECT_TRUE(Warnings::seen().filter(QStringLiteral("QDrag")).isEmpty())
            << Warnings::seen().join('\n').toStdString();
    }
    QApplication::setStartDragDistance(formerDistance);
}

}  // namespace
}  // namespace Ombrix::Test
