#include <gtest/gtest.h>

#include "engine/app/CreateNodeArgs.h"
#include "engine/group/NodeGroup.h"
#include "engine/node/Node.h"
#include "engine/project/Project.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/nodegraph/NodeGraph.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/window/Gui.h"
#include "tests/gui/support/GuiApp.h"

namespace Ombrix::Test {
namespace {

NodePtr create(const GuiAppInstancePtr& app, const std::string& id, const NodeCollectionPtr& where) {
    CreateNodeArgs args(id, where);
    args.setProperty<bool>(kCreateNodeArgsPropSettingsOpened, false);
    args.setProperty<bool>(kCreateNodeArgsPropAutoConnect, false);
    return app->createNode(args);
}

NodeGuiPtr itemOf(const NodePtr& node) {
    return node ? std::dynamic_pointer_cast<NodeGui>(node->getNodeGui()) : nullptr;
}

/// In the running program a group's inside is a graph of its own, whose nodes have items and panels, so that a
/// selection can be grouped and the group goes with its graph.
TEST(GroupGraph, AGroupsNodesGetTheirItemsInItsOwnGraphAndASelectionGroupsInTheWindow) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* window = instance->getGui();
        const auto project = std::static_pointer_cast<NodeCollection>(instance->getProject());

        const NodePtr group = create(instance, "velkafx.built-in.Group", project);
        ASSERT_TRUE(group && group->isEffectGroup());
        auto* inner = dynamic_cast<NodeGraph*>(group->isEffectGroup()->getNodeGraph());
        ASSERT_TRUE(inner) << "the group has its graph";
        EXPECT_NE(std::find(window->getGroupGraphs().begin(), window->getGroupGraphs().end(), inner),
                  window->getGroupGraphs().end());
        const NodesList insideNodes = group->isEffectGroup()->getNodes();
        ASSERT_FALSE(insideNodes.empty()) << "a new group holds its Input and Output nodes";
        for (const NodePtr& node : insideNodes) {
            const NodeGuiPtr item = itemOf(node);
            ASSERT_TRUE(item) << node->getScriptName();
            EXPECT_EQ(item->getDagGui(), inner) << node->getScriptName() << " is drawn in the group's graph";
            item->setVisibleSettingsPanel(true);
            EXPECT_TRUE(item->isSettingsPanelVisible() || !item->getSettingsPanel()) << node->getScriptName();
        }

        // Grouping a chain of the project's graph in the real window.
        const NodePtr a = create(instance, "velkafx.built-in.Dot", project);
        const NodePtr b = create(instance, "velkafx.built-in.Dot", project);
        ASSERT_TRUE(a && b);
        ASSERT_TRUE(b->connectInput(a, 0));
        NodeGraph* root = window->getNodeGraph();
        root->setSelection({itemOf(a), itemOf(b)});
        const std::size_t before = window->getGroupGraphs().size();
        root->createGroupFromSelection();
        ASSERT_FALSE(a->isActivated()) << "the chain went into a group";
        ASSERT_EQ(window->getGroupGraphs().size(), before + 1);
        NodeGraph* made = window->getGroupGraphs().back();
        NodePtr grouped;
        for (const NodeGuiPtr& item : root->getSelectedNodes()) grouped = item->getNode();
        ASSERT_TRUE(grouped && grouped->isEffectGroup());
        EXPECT_EQ(grouped->isEffectGroup()->getNodeGraph(), made);
        for (const NodePtr& node : grouped->isEffectGroup()->getNodes()) {
            EXPECT_TRUE(itemOf(node)) << node->getScriptName() << " has its item inside the group";
        }

        // The group goes: its graph goes with it.
        grouped->destroyNode(false, false);
        grouped.reset();
        EXPECT_EQ(window->getGroupGraphs().size(), before);
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace Ombrix::Test
