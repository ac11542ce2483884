/*
 * Turns a group node into a graph widget in one pass: it turns away unsuitable nodes, picks a
 * pane, builds a scene and a graph over the group's collection, then hands the graph to the
 * window, shown or hidden.
 */
#include "gui/nodegraph/GroupGraph.h"

#include <QGraphicsScene>
#include <QTimer>

#include "engine/app/AppInstance.h"
#include "engine/app/CreateNodeArgs.h"
#include "engine/group/NodeGroup.h"
#include "engine/node/Node.h"
#include "engine/serialization/NodeSerialization.h"
#include "engine/tracker/node/TrackerNode.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/nodegraph/NodeGraph.h"
#include "gui/panes/TabWidget.h"
#include "gui/window/Gui.h"

namespace Ombrix {

NodeGraph* createGroupGraph(Gui* gui, const NodePtr& node, const CreateNodeArgs& args) {
    const EffectInstancePtr effect = node ? node->getEffectInstance() : nullptr;
    // The cast of a null effect gives null, so the `!group` test below also guards the uses of
    // `effect` after it.
    auto* group = dynamic_cast<NodeGroup*>(effect.get());
    // The writer and the tracker are built on groups whose inside stays private.
    if (!gui || !group || effect->isWriter() || dynamic_cast<TrackerNode*>(effect.get()) || group->getNodeGraph()) {
        return nullptr;
    }
    // Stays null when no graph was last selected, which keeps the new graph hidden; a last graph
    // outside any pane falls back to the first pane.
    TabWidget* pane = nullptr;
    if (NodeGraph* last = gui->getLastSelectedGraph()) {
        pane = last->getParentPane();
        if (!pane) {
            const std::list<TabWidget*> panes = gui->getPanes_mt_safe();
            if (!panes.empty()) pane = panes.front();
        }
    }
    auto* scene = new QGraphicsScene(gui);
    scene->setItemIndexMethod(QGraphicsScene::NoIndex);
    // Shares ownership with `effect` while pointing at its NodeCollection base, so holding the
    // collection keeps the whole effect alive.
    const NodeCollectionPtr collection(effect, static_cast<NodeCollection*>(group));
    auto* graph = new NodeGraph(gui, collection, scene, gui);
    graph->setObjectName(QString::fromStdString(node->getLabel()));
    const GuiAppInstancePtr app = gui->getApp();
    const bool fromRecord = bool(args.getProperty<NodeSerializationPtr>(kCreateNodeArgsPropNodeSerialization));
    const bool shown = pane && !fromRecord && !(app && app->isCreatingPythonGroup());
    gui->addGroupGui(graph, shown ? pane : nullptr);
    if (shown) {
        // With `graph` as context, the delayed call is dropped if the graph is destroyed first.
        QTimer::singleShot(25, graph, &NodeGraph::centerOnAllNodes);
    } else {
        graph->hide();
    }
    return graph;
}

}  // namespace Ombrix
