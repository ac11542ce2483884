// The node graph in the real windowed program: the user creates a node with Tab and takes it back with undo.

#include <gmock/gmock.h>

#include <QApplication>
#include <QCursor>
#include <QTest>
#include <QUndoStack>

#include "engine/node/Node.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/nodegraph/NodeCreationDialog.h"
#include "gui/nodegraph/NodeGraph.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/window/Gui.h"
#include "tests/gui/support/GuiApp.h"

namespace Ombrix::Test {
namespace {

TEST(GraphWindow, TabOverTheGraphCreatesTheTypedPluginAndUndoTakesItBack) {
    GuiApp program;
    const int status = program.run({}, [](GuiApp& app) {
        Gui* window = app.firstInstance()->getGui();
        ASSERT_NE(window, nullptr);
        auto* graph = window->findChild<NodeGraph*>();
        ASSERT_NE(graph, nullptr);
        ASSERT_TRUE(app.waitFor([&] { return graph->isVisible(); }));
        const std::size_t before = graph->getAllActiveNodes().size();
        const QPoint centre = graph->viewport()->rect().center();
        QCursor::setPos(graph->viewport()->mapToGlobal(centre));
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(graph, &enter);
        QTest::keyClick(graph, Qt::Key_Tab);
        auto* dialog = graph->findChild<NodeCreationDialog*>();
        ASSERT_NE(dialog, nullptr);
        QTest::keyClicks(dialog->getLineEdit(), "Blur  [Filter]");
        app.save(window->grab().toImage(), "program_creation_dialog");
        QTest::keyClick(dialog->getLineEdit(), Qt::Key_Return);
        ASSERT_TRUE(app.waitFor([&] { return graph->getAllActiveNodes().size() == before + 1; }));
        const NodeGuiPtr item = graph->getAllActiveNodes().back();
        EXPECT_EQ(item->getNode()->getPluginLabel(), "Blur");
        app.save(window->grab().toImage(), "program_graph");
        graph->getUndoStack()->undo();
        EXPECT_EQ(graph->getAllActiveNodes().size(), before);
        EXPECT_FALSE(item->getNode()->isActivated());
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace Ombrix::Test
