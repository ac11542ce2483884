/*
 * Builds the panes of the main window and gathers the node items that some of them start from.
 * Most factories only construct a widget with the `Gui` as its parent, so Qt's parent ownership
 * deletes it with the window unless it is reparented or deleted sooner. The viewer factory does
 * more: it collects two lists of node items, from an existing viewer pane or else from a node
 * graph, before it constructs the tab. The properties bin forwards its mouse, leave and key events
 * to its `PanelWidget` side first and to `QWidget` afterwards.
 */
#include "gui/window/StandardPanes.h"

#include "gui/dialogs/ProgressPanel.h"

#include <QApplication>
#include <QCursor>
#include <QGraphicsScene>
#include <QUndoStack>
#include <set>
#include <string>

#include "engine/node/Node.h"
#include "engine/project/Project.h"
#include "engine/viewer/ViewerInstance.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/curves/CurveEditor.h"
#include "gui/dopesheet/DopeSheetEditor.h"
#include "gui/nodegraph/NodeGraph.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/panel/DockablePanel.h"
#include "gui/viewer/ViewerTab.h"
#include "gui/viewer/ViewerTabPrivate.h"
#include "gui/window/Gui.h"

namespace Ombrix {

PropertiesBinWrapper::PropertiesBinWrapper(Gui* gui, QWidget* parent) : QWidget(parent), PanelWidget(this, gui) {}

QUndoStack* PropertiesBinWrapper::getUndoStack() const {
    // The cursor is read on each call, so two calls can give different stacks without any change
    // of focus.
    RightClickableWidget* under = RightClickableWidget::isParentSettingsPanelRecursive(QApplication::widgetAt(QCursor::pos()));
    DockablePanel* panel = under ? under->getPanel() : nullptr;
    return panel ? panel->getUndoStack().get() : nullptr;
}

void PropertiesBinWrapper::mousePressEvent(QMouseEvent* e) {
    takeClickFocus();
    QWidget::mousePressEvent(e);
}

void PropertiesBinWrapper::leaveEvent(QEvent* e) {
    leaveEventBase();
    QWidget::leaveEvent(e);
}

void PropertiesBinWrapper::keyPressEvent(QKeyEvent* e) {
    handleUnCaughtKeyPressEvent(e);
    // `QWidget` ignores key presses by default, so the event goes on to the parent widget after
    // the handling above.
    QWidget::keyPressEvent(e);
}

void PropertiesBinWrapper::keyReleaseEvent(QKeyEvent* e) {
    handleUnCaughtKeyUpEvent(e);
    QWidget::keyReleaseEvent(e);
}

NodeGraph* createNodeGraphPane(Gui* gui, const NodeCollectionPtr& collection) {
    auto* scene = new QGraphicsScene(gui);
    // Without an index, moving items costs no index upkeep, but looking up items by position goes
    // through all of them.
    scene->setItemIndexMethod(QGraphicsScene::NoIndex);
    return new NodeGraph(gui, collection, scene, gui);
}

PanelWidget* createCurveEditorPane(Gui* gui) {
    const GuiAppInstancePtr app = gui->getApp();
    // The time line is asked for only once the app has a project; until then the editor is given a
    // null one.
    return new CurveEditor(gui, app && app->getProject() ? app->getTimeLine() : TimeLinePtr(), gui);
}

DopeSheetEditor* createDopeSheetPane(Gui* gui) {
    const GuiAppInstancePtr app = gui->getApp();
    return new DopeSheetEditor(gui, app && app->getProject() ? app->getTimeLine() : TimeLinePtr(), gui);
}

ScriptEditor* createScriptEditorPane(Gui* gui) {
    return new ScriptEditor(gui);
}

ProgressPanel* createProgressPane(Gui* gui) {
    return new ProgressPanel(gui, gui);
}

PropertiesBinWrapper* createPropertiesBinPane(Gui* gui) {
    return new PropertiesBinWrapper(gui, gui);
}

NodeGuiPtr createNodeGuiItem(NodeGraph* graph, const NodePtr& node, const CreateNodeArgs& args) {
    return graph->createNodeGUI(node, args);
}

NodesList selectedNodesOf(NodeGraph* graph) {
    NodesList nodes;
    if (!graph) return nodes;
    for (const NodeGuiPtr& item : graph->getSelectedNodes()) {
        // Null items and items without a node are skipped, so the result can be shorter than the
        // selection.
        if (NodePtr node = item ? item->getNode() : NodePtr()) nodes.push_back(node);
    }
    return nodes;
}

ViewerTab* createViewerPane(Gui* gui, ViewerInstance* viewer, TabWidget* /*where*/) {
    // A later pane shows the viewer tools of the nodes that the existing panes already have.
    // The first pane of all takes them from the graph that holds its viewer: every node, and the first node of
    // each plug-in whose settings panel is open as the one whose tools are shown; a closed panel's tools wait for
    // the panel to open, as in every other pane.
    std::list<NodeGuiPtr> withContext, active;
    const NodePtr viewerNode = viewer ? viewer->getNode() : NodePtr();
    const NodeCollectionPtr group = viewerNode ? viewerNode->getGroup() : NodeCollectionPtr();
    const std::list<ViewerTab*> panes = gui->getViewersList();
    if (!panes.empty()) {
        panes.front()->getNodesViewerInterface(&withContext, &active);
    } else if (group) {
        // A group whose graph is absent or of another type falls back to the main window's graph.
        auto* graph = dynamic_cast<NodeGraph*>(group->getNodeGraph());
        if (!graph) graph = gui->getNodeGraph();
        std::set<std::string> plugins;
        for (const NodeGuiPtr& item : graph ? graph->getAllActiveNodes() : NodesGuiList()) {
            const NodePtr node = item ? item->getNode() : NodePtr();
            if (!node) continue;
            withContext.push_back(item);
            // The order of the test matters: a closed panel doesn't claim its plug-in ID. With
            // items A (closed), B and C (both open) of one plug-in, all three enter `withContext`
            // but only B enters `active`.
            if (item->isSettingsPanelVisible() && plugins.insert(node->getPluginID()).second) active.push_back(item);
        }
    }
    return new ViewerTab(withContext, active, gui, viewer, gui);
}

}  // namespace Ombrix
