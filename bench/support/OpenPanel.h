#pragma once

// A node of the top-level project shown in a node graph with its settings panel open, for the benchmarks that time
// work done through a node's panel.

#include <QApplication>
#include <QGraphicsScene>
#include <QWidget>
#include <memory>

#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/app/CreateNodeArgs.h"
#include "engine/node/Node.h"
#include "engine/project/Project.h"
#include "gui/nodegraph/NodeGraph.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/panel/DockablePanel.h"
#include "gui/window/Gui.h"

namespace Ombrix {

/// Makes a node of `pluginId` without undo and opens its settings panel; on leaving, closes the panel and clears
/// the project, so that the next run starts from an empty one.
struct OpenPanel {
    AppInstancePtr app = appPTR->getTopLevelInstance();
    std::unique_ptr<Gui> window = std::make_unique<Gui>(nullptr);
    QGraphicsScene scene;
    std::unique_ptr<NodeGraph> graph;
    NodePtr node;
    NodeGuiPtr item;
    DockablePanel* settings = nullptr;

    explicit OpenPanel(const char* pluginId)
        : graph(std::make_unique<NodeGraph>(window.get(), app->getProject(), &scene)) {
        CreateNodeArgs args(pluginId, app->getProject());
        args.setProperty<bool>(kCreateNodeArgsPropNoNodeGUI, true);
        args.setProperty<bool>(kCreateNodeArgsPropSilent, true);
        node = app->createNode(args);
        CreateNodeArgs itemArgs(pluginId);
        itemArgs.setProperty<bool>(kCreateNodeArgsPropAddUndoRedoCommand, false);
        itemArgs.setProperty<bool>(kCreateNodeArgsPropSettingsOpened, false);
        item = graph->createNodeGUI(node, itemArgs);
        item->ensurePanelCreated();
        settings = item->getSettingsPanel();
        settings->setClosed(false);
    }

    ~OpenPanel() {
        settings->setClosed(true);
        if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
        graph.reset();
        app->getProject()->clearNodesBlocking();
    }

    OpenPanel(const OpenPanel&) = delete;
    OpenPanel& operator=(const OpenPanel&) = delete;
};

}  // namespace Ombrix
