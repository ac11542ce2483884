// The life of a node's item after it is made: leaving the graph when its node is deactivated and coming back with
// it, with its panel, its viewer tools and a group's graph where they were; and going for good when the node is
// destroyed.

#include <QDialog>
#include <QGraphicsScene>
#include <QVBoxLayout>
#include <utility>

#include "engine/effect/EffectInstance.h"
#include "engine/group/NodeGroup.h"
#include "engine/node/Node.h"
#include "engine/serialization/NodeSerialization.h"
#include "engine/viewer/ViewerInstance.h"
#include "gui/app/NodeClipBoard.h"
#include "gui/curves/CurveEditor.h"
#include "gui/nodegraph/Edge.h"
#include "gui/nodegraph/LinkArrow.h"
#include "gui/nodegraph/NodeGraph.h"
#include "gui/nodegraph/NodeGraphPrivate.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/overlays/HostOverlay.h"
#include "gui/panel/NodeSettingsPanel.h"
#include "gui/roto/MultiInstancePanel.h"
#include "gui/window/Gui.h"

namespace Ombrix {

void NodeGui::removeFromScene() {
    setParentItem(nullptr);
    if (scene()) scene()->removeItem(this);
    for (Edge* edge : _inputEdges) {
        if (!edge) continue;
        edge->setParentItem(nullptr);
        if (edge->scene()) edge->scene()->removeItem(edge);
    }
    if (_outputEdge) {
        _outputEdge->setParentItem(nullptr);
        if (_outputEdge->scene()) _outputEdge->scene()->removeItem(_outputEdge);
    }
    for (LinkArrow* arrow : _linkArrows) {
        arrow->setParentItem(nullptr);
        if (arrow->scene()) arrow->scene()->removeItem(arrow);
    }
}

void NodeGui::beginEditKnobs() {
    if (std::exchange(_beganEditKnobs, true)) return;
    if (const NodePtr node = getNode()) node->beginEditKnobs();
}

void NodeGui::destroyGui() {
    const NodeGuiPtr self = shared_from_this();
    // The dialog of a group parameter, which a script run while it waits may remove the node under, goes with it.
    if (QDialog* dialog = _groupKnobDialog.data()) dialog->reject();
    // Also as the window closes the project: the editor stays for the next one, and must not list this node.
    if (CurveEditor* editor = _graph ? curveEditorOf(_graph->getGui(), true) : nullptr) editor->removeNode(this);
    if (Gui* gui = _graph ? _graph->getGui() : nullptr) {
        gui->removeNodeGuiFromDopeSheetEditor(this);
        // Its viewer tools leave every pane for good.
        gui->removeNodeViewerInterface(self, true);
    }
    if (_graph) _graph->deleteNodePermanantly(self);
    if (const NodePtr node = getNode()) {
        // An instance leaves its parent's table for good: a row left behind would name a node that is gone.
        if (const NodePtr parent = node->getParentMultiInstanceName().empty() ? NodePtr()
                                                                               : node->getParentMultiInstance()) {
            const auto parentItem = std::dynamic_pointer_cast<NodeGui>(parent->getNodeGui());
            // The table lives in the parent's settings panel.
            if (parentItem && parentItem->_settingsPanel && parentItem->_multiInstancePanel) {
                const int row = parentItem->_multiInstancePanel->getNodeIndex(node);
                if (row >= 0) parentItem->_multiInstancePanel->removeRow(row);
            }
        }
        // The clipboard forgets the node: its node record and the GUI record beside it, at the same place, so that
        // the two lists stay in step whatever the names.
        NodeClipBoard& clipboard = applicationNodeClipBoard();
        auto record = clipboard.nodes.begin();
        auto ui = clipboard.nodesUI.begin();
        for (; record != clipboard.nodes.end(); ++record) {
            if (*record && (*record)->node == node) {
                clipboard.nodes.erase(record);
                if (ui != clipboard.nodesUI.end()) clipboard.nodesUI.erase(ui);
                break;
            }
            if (ui != clipboard.nodesUI.end()) ++ui;
        }
    }
    removeFromScene();
    for (Edge* edge : _inputEdges) disposeEdge(edge);
    _inputEdges.clear();
    disposeEdge(_outputEdge);
    _outputEdge = nullptr;
    clearLinkArrows();
    // A group's own graph goes with it.
    if (NodeGraph* inner = innerGraph()) {
        if (Gui* gui = _graph ? _graph->getGui() : nullptr) gui->removeGroupGui(inner, true);
    }
    // The node may go from inside an edit made in its own panel (a callback of the node that destroys it as a value
    // is entered, a box ticked): the panel then leaves the bin at once, and it and its widgets, which that edit is
    // still running in, are deleted once the edit is over. This item, whose history the panel shares, and the
    // instances' table, which lives in the panel, stay as long.
    if (DockablePanel* panel = std::exchange(_settingsPanel, nullptr); panel && panel->isRunningStep()) {
        panel->hide();
        if (Gui* gui = panel->getGui()) gui->removeVisibleDockablePanel(panel);
        QObject::connect(panel, &QObject::destroyed, [item = self, instances = _multiInstancePanel] {});
        panel->deleteLater();
    } else {
        delete panel;
    }
    _multiInstancePanel.reset();
    hide();
}

void NodeGui::endEditKnobs() {
    _editKnobsBeforeDeactivation = std::exchange(_beganEditKnobs, false);
    if (!_editKnobsBeforeDeactivation) return;
    if (const NodePtr node = getNode()) node->endEditKnobs();
}

namespace {

/// The layout of the bin that a docked panel goes to: the window's once it is built, else the one it was made for.
QVBoxLayout* binOf(Gui* gui, DockablePanel* panel) {
    QVBoxLayout* layout = gui ? gui->getPropertiesLayout() : nullptr;
    return layout ? layout : panel ? panel->getContainer() : nullptr;
}

/// The nearest open panel docked above (step -1) or below (step +1) the given one in its bin.
DockablePanel* openPanelBeside(Gui* gui, DockablePanel* panel, int step) {
    QVBoxLayout* layout = binOf(gui, panel);
    const int index = layout ? layout->indexOf(panel) : -1;
    if (index < 0) return nullptr;
    for (int i = index + step; i >= 0 && i < layout->count(); i += step) {
        QLayoutItem* item = layout->itemAt(i);
        auto* other = item ? dynamic_cast<DockablePanel*>(item->widget()) : nullptr;
        if (other && !other->isClosed() && !other->isFloating()) return other;
    }
    return nullptr;
}

/// Moves a docked panel just before (offset 0) or just after (offset 1) a neighbour that is still open in the
/// same bin; false when that neighbour is gone, closed or floating.
bool putPanelBeside(Gui* gui, DockablePanel* panel, DockablePanel* neighbour, int offset) {
    QVBoxLayout* layout = binOf(gui, panel);
    if (!layout || !neighbour || neighbour == panel || neighbour->isClosed() || neighbour->isFloating()) return false;
    if (layout->indexOf(panel) < 0 || layout->indexOf(neighbour) < 0) return false;
    layout->removeWidget(panel);
    layout->insertWidget(layout->indexOf(neighbour) + offset, panel);
    // Opening listed it as the first of the open panels; the list follows the bin, top first.
    if (gui) gui->moveVisiblePanelBeside(panel, neighbour, offset == 1);
    return true;
}

}  // namespace

void NodeGui::onDeactivated() {
    endEditKnobs();
    // An instance lives in its parent's table, never in the graph: it only leaves the editors.
    if (isMultiInstanceChild()) {
        if (CurveEditor* editor = _graph ? curveEditorOf(_graph->getGui()) : nullptr) editor->removeNode(this);
        if (Gui* gui = _graph ? _graph->getGui() : nullptr) gui->removeNodeGuiFromDopeSheetEditor(this);
        if (_graph) _graph->moveToTrash(this);
        return;
    }
    // A drag of its handles ends with it, writing no more: else, once the deletion is undone, the handle would go on
    // following the pointer with no button down.
    if (const std::shared_ptr<HostOverlay> overlay = _hostOverlay) {
        const NodePtr node = getNode();
        const EffectInstancePtr effect = node ? node->getEffectInstance() : nullptr;
        overlay->loseFocus(effect ? effect->getCurrentTime() : 0., RenderScale(1.), ViewIdx(0));
    }
    // The panel closes with its node, and opens again when the node comes back (undo of a deletion).
    _panelOpenBeforeHide = isSettingsPanelVisible();
    _panelWindowBeforeHide =
        _panelOpenBeforeHide && _settingsPanel->isFloating() ? _settingsPanel->window()->geometry() : QRect();
    if (_panelOpenBeforeHide) _settingsPanel->setClosed(true);
    if (CurveEditor* editor = _graph ? curveEditorOf(_graph->getGui()) : nullptr) editor->removeNode(this);
    // A viewer's pane leaves the workspace with its node and comes back with it.
    if (Gui* gui = _graph ? _graph->getGui() : nullptr) {
        const NodePtr node = getNode();
        if (ViewerInstance* viewer = node ? node->isEffectViewer() : nullptr) {
            gui->deactivateViewerTab(viewer);
        } else {
            gui->removeNodeViewerInterface(shared_from_this(), false);
        }
    }
    hide();
    for (Edge* edge : _inputEdges) {
        if (edge) edge->hide();
    }
    if (_outputEdge) _outputEdge->hide();
    for (auto& entry : _knobLinkArrows) entry.second.arrow->hide();
    if (_masterLinkArrow) _masterLinkArrow->hide();
    refreshLinkArrowsFromThisNode();
    // A removed group's graph leaves its pane; it comes back there with the group (undo of the deletion).
    if (NodeGraph* inner = innerGraph()) {
        _innerGraphPlaceBeforeHide = TabPlace::of(inner);
        if (Gui* gui = _graph ? _graph->getGui() : nullptr) gui->removeGroupGui(inner, false);
    }
    if (_graph) _graph->moveToTrash(this);
}

NodeGraph* NodeGui::innerGraph() const {
    const NodePtr node = getNode();
    NodeGroup* group = node ? node->isEffectGroup() : nullptr;
    auto* inner = group ? dynamic_cast<NodeGraph*>(group->getNodeGraph()) : nullptr;
    return inner != _graph ? inner : nullptr;
}

void NodeGui::onActivated() {
    if (_graph) _graph->restoreFromTrash(this);
    if (std::exchange(_editKnobsBeforeDeactivation, false)) beginEditKnobs();
    if (isMultiInstanceChild()) {
        listInEditorsWithParent();
        return;
    }
    show();
    if (_outputEdge) _outputEdge->show();
    refreshEdges();
    refreshEdgesVisility();
    onKnobsLinksChanged();
    // The nodes that it follows may have been renamed or resized while it was away.
    refreshLinkTips();
    refreshKnobLinks();
    // The arrows that went hidden with the node, its own and those that come from it, come back as the graph shows
    // links.
    setKnobLinksVisible(_graph && _graph->areKnobLinksVisible());
    refreshLinkArrowsFromThisNode();
    if (const NodePtr node = getNode()) onAllKnobsSlaved(node->getMasterNode() != nullptr);
    if (std::exchange(_panelOpenBeforeHide, false)) {
        const QRect floated = std::exchange(_panelWindowBeforeHide, QRect());
        // A closed panel stays hidden where it stood in the bin, and opening it puts it at the top: it goes back
        // among the open panels that are still around its place.
        Gui* gui = _graph ? _graph->getGui() : nullptr;
        DockablePanel* const above = floated.isEmpty() ? openPanelBeside(gui, _settingsPanel, -1) : nullptr;
        DockablePanel* const below = floated.isEmpty() ? openPanelBeside(gui, _settingsPanel, +1) : nullptr;
        setVisibleSettingsPanel(true);
        if (_settingsPanel && !floated.isEmpty() && !_settingsPanel->isFloating()) {
            if (QWidget* window = _settingsPanel->floatPanel()) window->setGeometry(floated);
        }
        if (_settingsPanel && !_settingsPanel->isFloating() &&
            (putPanelBeside(gui, _settingsPanel, above, 1) || putPanelBeside(gui, _settingsPanel, below, 0))) {
            // Opening scrolled the bin to its top, where the panel no longer is.
            if (gui) {
                gui->buildTabFocusOrderPropertiesBin();
                gui->scrollPropertiesBinTo(_settingsPanel);
            }
        }
    }
    if (Gui* gui = _graph ? _graph->getGui() : nullptr) {
        const NodePtr node = getNode();
        // The group's graph is known again by the name the group came back with, and goes back among the tabs of
        // the pane that showed it, when that pane is still there. The pane shows it only when it is the current tab
        // there: shown besides, it would lie over the tab that is.
        if (NodeGraph* inner = innerGraph()) {
            gui->addGroupGui(inner, nullptr);
            std::exchange(_innerGraphPlaceBeforeHide, TabPlace()).restore(inner, inner);
        }
        if (ViewerInstance* viewer = node ? node->isEffectViewer() : nullptr) {
            gui->activateViewerTab(viewer);
        } else if (isSettingsPanelVisible()) {
            gui->setNodeViewerInterface(shared_from_this());
        }
    }
    // A preview that was under way when the node went, or an edit made while it was away, drew nothing: the
    // preview shown is that of the node before.
    if (const NodePtr node = getNode()) updatePreviewImage(timelineFrameOf(*node));
}

}  // namespace Ombrix
