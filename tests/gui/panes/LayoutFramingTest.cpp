// After the workspace is rebuilt from the default layout or from a layout file, the node graph shows its nodes.

#include <gtest/gtest.h>

#include <QTest>

#include "engine/app/CreateNodeArgs.h"
#include "engine/node/Node.h"
#include "engine/project/Project.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/nodegraph/NodeGraph.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/panes/TabWidget.h"
#include "gui/window/Gui.h"
#include "tests/gui/support/GuiApp.h"
#include "tests/support/TempDir.h"

namespace Ombrix::Test {
namespace {

/// Whether every node of the graph lies inside the part of the scene that the graph shows.
bool showsEveryNode(NodeGraph* graph, Gui* window) {
    const QRectF shown = graph->mapToScene(graph->viewport()->rect()).boundingRect();
    for (const NodeGuiPtr& item : window->getVisibleNodes()) {
        if (!shown.contains(item->sceneBoundingRect())) return false;
    }
    return true;
}

TEST(LayoutFraming, TheGraphIsFramedOnItsNodesAfterTheDefaultLayoutAndALayoutImport) {
    const TempDir folder;
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* window = instance->getGui();
        NodeGraph* graph = window->getNodeGraph();
        for (const QPointF& at : {QPointF(1500, 900), QPointF(1900, 1200)}) {
            CreateNodeArgs args("velkafx.built-in.Dot", instance->getProject());
            args.setProperty<bool>(kCreateNodeArgsPropSettingsOpened, false);
            args.setProperty<bool>(kCreateNodeArgsPropAutoConnect, false);
            args.setProperty<double>(kCreateNodeArgsPropNodeInitialPosition, at.x(), 0);
            args.setProperty<double>(kCreateNodeArgsPropNodeInitialPosition, at.y(), 1);
            ASSERT_TRUE(instance->createNode(args));
        }
        // With nothing selected the graph frames all of its nodes.
        graph->clearSelection();
        const std::string layout = folder.file("saved.oxl");
        ASSERT_TRUE(window->writeLayoutFile(layout));

        struct Case {
            const char* what;
            std::function<void()> rebuild;
        };
        const Case cases[] = {
            {"Restore Default Layout", [&] { window->restoreDefaultLayout(); }},
            {"a layout import", [&] { ASSERT_TRUE(window->importLayoutFile(layout, true)); }},
        };
        for (const Case& c : cases) {
            // The user takes the view and looks elsewhere, far from the nodes. The press ends the framing that the
            // last rebuild still does at each resize while its panes settle.
            QTest::mouseClick(graph->viewport(), Qt::MiddleButton, {}, QPoint(5, 5));
            graph->centerOn(-20000, -20000);
            app.wait(50);
            ASSERT_FALSE(showsEveryNode(graph, window)) << c.what;
            c.rebuild();
            EXPECT_TRUE(app.waitFor([&] { return graph->isVisible() && showsEveryNode(graph, window); }, 3000))
                << c.what;
        }
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace Ombrix::Test
