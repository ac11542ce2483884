#include <gtest/gtest.h>

#include "engine/app/CreateNodeArgs.h"
#include "engine/group/NodeGroup.h"
#include "engine/node/Node.h"
#include "engine/project/Project.h"
#include "engine/python/Interpreter.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/nodegraph/NodeGraph.h"
#include "gui/panes/TabBar.h"
#include "gui/panes/TabWidget.h"
#include "gui/viewer/ViewerTab.h"
#include "gui/window/Gui.h"
#include "tests/gui/panes/QuietNodes.h"
#include "tests/gui/support/GuiApp.h"

namespace Ombrix::Test {
namespace {

int indexOf(TabWidget* pane, PanelWidget* panel) {
    for (int i = 0; i < pane->count(); ++i) {
        if (pane->tabAt(i) == panel) return i;
    }
    return -1;
}

/// A group whose graph would bear the tab name of a viewer inside another group ("Group1_Viewer1"), from its
/// creation or by a rename, has a graph tab of a name of its own, by which it is found; the viewer keeps its name.
TEST(GroupGraphTab, AGroupNamedLikeAnotherTabIsFoundByItsGraphsOwnName) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* window = instance->getGui();
        const auto project = std::static_pointer_cast<NodeCollection>(instance->getProject());
        const NodePtr holder = create(instance, "velkafx.built-in.Group", project);
        ASSERT_TRUE(holder && holder->isEffectGroup());
        for (const bool byRename : {false, true}) {
            const NodePtr viewer = create(instance, "velkafx.built-in.Viewer",
                                          std::dynamic_pointer_cast<NodeCollection>(holder->getEffectInstance()));
            ViewerTab* viewerPane = paneOf(window, viewer);
            ASSERT_TRUE(viewerPane);
            const std::string taken = viewerPane->getScriptName().toStdString();
            ASSERT_EQ(window->findExistingTab(taken), viewerPane);
            const NodePtr group = create(instance, "velkafx.built-in.Group", project, byRename ? std::string() : taken);
            ASSERT_TRUE(group && group->isEffectGroup());
            if (byRename) group->setScriptName(taken);
            ASSERT_EQ(group->getScriptName(), taken);
            auto* graph = dynamic_cast<NodeGraph*>(group->isEffectGroup()->getNodeGraph());
            ASSERT_TRUE(graph);
            const std::string name = graph->getScriptName().toStdString();
            EXPECT_NE(name, taken) << byRename;
            EXPECT_EQ(window->findExistingTab(name), graph) << byRename;
            EXPECT_EQ(window->findExistingTab(taken), viewerPane) << byRename;
        }
    });
    EXPECT_EQ(status, 0);
}

/// The graph of a group inside a group gives its tab name to a script's panel that asks for it, keeps a name of its
/// own through renames of the outer group, and takes its name back once the panel goes.
TEST(GroupGraphTab, AGraphThatGaveItsNameToAScriptPanelTakesItBackWhenThePanelGoes) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* window = instance->getGui();
        const auto project = std::static_pointer_cast<NodeCollection>(instance->getProject());
        const NodePtr outer = create(instance, "velkafx.built-in.Group", project, "Outer");
        ASSERT_TRUE(outer && outer->isEffectGroup());
        const NodePtr inner = create(instance, "velkafx.built-in.Group",
                                     std::dynamic_pointer_cast<NodeCollection>(outer->getEffectInstance()), "Inner");
        ASSERT_TRUE(inner && inner->isEffectGroup());
        auto* graph = dynamic_cast<NodeGraph*>(inner->isEffectGroup()->getNodeGraph());
        ASSERT_TRUE(graph);
        ASSERT_EQ(graph->getScriptName(), "Outer_Inner");
        const auto expectGraphNamed = [&](const std::string& name, const char* step) {
            EXPECT_EQ(graph->getScriptName().toStdString(), name) << step;
            EXPECT_EQ(window->findExistingTab(name), graph) << step;
        };

        ASSERT_TRUE(Python::runScript("import OmbrixGui\npanel = OmbrixGui.PyPanel('Outer_Inner', 'P', False, app1)\n")
                        .succeeded());
        PanelWidget* panel = window->findExistingTab("Outer_Inner");
        ASSERT_TRUE(panel && panel != graph);
        const std::string numbered = graph->getScriptName().toStdString();
        EXPECT_NE(numbered, "Outer_Inner");
        expectGraphNamed(numbered, "numbered");

        outer->setScriptName("Other");
        expectGraphNamed("Other_Inner", "outer group renamed");
        outer->setScriptName("Outer");
        expectGraphNamed(numbered, "outer group named back");
        EXPECT_EQ(window->findExistingTab("Outer_Inner"), panel);

        ASSERT_TRUE(Python::runScript("import shiboken2\nshiboken2.delete(panel)\ndel panel\n").succeeded());
        expectGraphNamed("Outer_Inner", "panel gone");
    });
    EXPECT_EQ(status, 0);
}

/// "New viewer" works in the graph used last. Closing the tab of a group's graph shows the graph around it, wherever that stands in the pane, and the nodes
/// that the user makes next go to a graph on screen, not into the closed one.
TEST(GroupGraphTab, ClosingAGroupsGraphShowsTheGraphAroundItAndNewNodesStayOnScreen) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* window = instance->getGui();
        const auto project = std::static_pointer_cast<NodeCollection>(instance->getProject());
        NodeGraph* root = window->getNodeGraph();
        TabWidget* pane = root->getParentPane();
        ASSERT_TRUE(pane);

        const NodePtr outer = create(instance, "velkafx.built-in.Group", project);
        ASSERT_TRUE(outer && outer->isEffectGroup());
        const auto outerCollection = std::dynamic_pointer_cast<NodeCollection>(outer->getEffectInstance());
        const NodePtr inner = create(instance, "velkafx.built-in.Group", outerCollection);
        ASSERT_TRUE(inner && inner->isEffectGroup());
        auto* outerGraph = dynamic_cast<NodeGraph*>(outer->isEffectGroup()->getNodeGraph());
        auto* innerGraph = dynamic_cast<NodeGraph*>(inner->isEffectGroup()->getNodeGraph());
        ASSERT_TRUE(outerGraph && innerGraph);

        // The inner group's graph stands left of the outer one's.
        TabWidget::moveTab(innerGraph, innerGraph, pane);
        TabWidget::moveTab(outerGraph, outerGraph, pane);
        ASSERT_EQ(indexOf(pane, innerGraph) + 1, indexOf(pane, outerGraph));
        ASSERT_GT(indexOf(pane, innerGraph), 0) << "another tab stands on its left";
        pane->makeCurrentTab(indexOf(pane, innerGraph));
        window->setLastSelectedGraph(innerGraph);

        ASSERT_TRUE(pane->closeTab(indexOf(pane, innerGraph)));
        EXPECT_EQ(pane->currentWidget(), outerGraph) << "the graph of the group that holds the closed one";
        EXPECT_NE(window->getLastSelectedGraph(), innerGraph) << "new nodes go to a graph on screen";

        // Now the project's graph stands right of the outer group's.
        TabWidget* other = pane->splitHorizontally(false);
        TabWidget::moveTab(root, root, other);
        TabWidget::moveTab(root, root, pane);
        ASSERT_EQ(indexOf(pane, outerGraph) + 1, indexOf(pane, root));
        pane->makeCurrentTab(indexOf(pane, outerGraph));
        ASSERT_TRUE(pane->closeTab(indexOf(pane, outerGraph)));
        EXPECT_EQ(pane->currentWidget(), root) << "the project's graph, on the right this time";

        // "New viewer" makes the viewer in the graph worked in last.
        window->setLastSelectedGraph(innerGraph);
        other->addNewViewer();
        int viewers = 0;
        for (const NodePtr& node : inner->isEffectGroup()->getNodes()) viewers += node->isEffectViewer() ? 1 : 0;
        EXPECT_EQ(viewers, 1);
    });
    EXPECT_EQ(status, 0);
}

/// A group's graph follows its group node: renaming the group renames the graph's tab, and a new script name is the
/// one under which the window finds the graph, with the names of the groups around it.
TEST(GroupGraphTab, RenamingAGroupRenamesItsGraphsTabAndTheNameTheWindowFindsItBy) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* window = instance->getGui();
        const auto project = std::static_pointer_cast<NodeCollection>(instance->getProject());
        TabWidget* pane = window->getNodeGraph()->getParentPane();
        ASSERT_TRUE(pane);
        const NodePtr outer = create(instance, "velkafx.built-in.Group", project);
        ASSERT_TRUE(outer && outer->isEffectGroup());
        const auto outerCollection = std::dynamic_pointer_cast<NodeCollection>(outer->getEffectInstance());
        const NodePtr inner = create(instance, "velkafx.built-in.Group", outerCollection);
        ASSERT_TRUE(inner && inner->isEffectGroup());
        auto* outerGraph = dynamic_cast<NodeGraph*>(outer->isEffectGroup()->getNodeGraph());
        auto* innerGraph = dynamic_cast<NodeGraph*>(inner->isEffectGroup()->getNodeGraph());
        ASSERT_TRUE(outerGraph && innerGraph);
        TabWidget::moveTab(outerGraph, outerGraph, pane);
        TabWidget::moveTab(innerGraph, innerGraph, pane);
        const auto tabText = [&](NodeGraph* graph) { return pane->getTabBar()->tabText(indexOf(pane, graph)); };

        outer->setLabel("Comp");
        EXPECT_EQ(tabText(outerGraph), QStringLiteral("Comp"));
        EXPECT_EQ(outerGraph->getLabel(), QStringLiteral("Comp"));
        const QString innerLabel = QStringLiteral("Comp/") + QString::fromStdString(inner->getLabel());
        EXPECT_EQ(tabText(innerGraph), innerLabel) << "a group inside shows the new name of the one around it";

        const std::string before = innerGraph->getScriptName().toStdString();
        ASSERT_EQ(window->findExistingTab(before), innerGraph);
        inner->setScriptName("Grain");
        EXPECT_EQ(innerGraph->getScriptName().toStdString(), outer->getScriptName() + "_Grain");
        EXPECT_EQ(window->findExistingTab(outer->getScriptName() + "_Grain"), innerGraph);
        EXPECT_EQ(window->findExistingTab(before), nullptr);
        outer->setScriptName("Shot");
        EXPECT_EQ(innerGraph->getScriptName(), QStringLiteral("Shot_Grain")) << "and its new script name";
        EXPECT_EQ(window->findExistingTab("Shot_Grain"), innerGraph);
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace Ombrix::Test
