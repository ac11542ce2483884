// Selection of node items, deletion with its link warning, and the enable toggle.

#include <QCoreApplication>
#include <algorithm>
#include <memory>

#include "engine/app/AppInstance.h"
#include "engine/app/CreateNodeArgs.h"
#include "engine/app/Dialogs.h"
#include "engine/app/PluginIds.h"
#include "engine/effect/EffectInstance.h"
#include "engine/group/NodeCollection.h"
#include "engine/group/NodeGroup.h"
#include "engine/group/export/KnobLinkExport.h"
#include "engine/knobs/core/KnobI.h"
#include "engine/knobs/types/KnobBool.h"
#include "engine/knobs/types/KnobSeparator.h"
#include "engine/node/InspectorNode.h"
#include "engine/node/Node.h"
#include "engine/roto/model/RotoContext.h"
#include "engine/viewer/ViewerInstance.h"
#include "gui/nodegraph/BackdropGui.h"
#include "gui/nodegraph/ConnectCommand.h"
#include "gui/nodegraph/Edge.h"
#include "gui/nodegraph/EnableNodesCommand.h"
#include "gui/nodegraph/NodeGraphPrivate.h"
#include "gui/nodegraph/NodeGraphTextItem.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/nodegraph/NodeTies.h"
#include "gui/nodegraph/RearrangeNodesCommand.h"
#include "gui/nodegraph/RemoveMultipleNodesCommand.h"
#include "gui/viewer/ViewerGL.h"
#include "gui/viewer/ViewerTab.h"
#include "gui/window/Gui.h"

namespace Ombrix {

namespace {

bool contains(const NodesGuiList& list, const NodeGuiPtr& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

/// Appends to `list`, while it grows, the nodes inside every backdrop it holds.
void addBackdropContents(const NodeGraph& graph, NodesGuiList& list) {
    for (auto it = list.begin(); it != list.end(); ++it) {
        for (const NodeGuiPtr& inside : graph.getNodesWithinBackdrop(*it)) {
            if (!contains(list, inside)) list.push_back(inside);
        }
    }
}

/// The viewer pane of the main window whose display is the viewer node's; null when none.
ViewerTab* paneOfViewer(const Gui& gui, const NodePtr& viewer) {
    auto* instance = viewer ? viewer->isEffectViewer() : nullptr;
    OpenGLViewerI* display = instance ? instance->getUiContext() : nullptr;
    if (!display) return nullptr;
    for (ViewerTab* pane : gui.getViewersList()) {
        if (pane && static_cast<OpenGLViewerI*>(pane->getViewer()) == display) return pane;
    }
    return nullptr;
}

/// The viewer node that a pane shows; null when it is gone.
NodePtr viewerNodeOf(ViewerTab* pane) {
    ViewerInstance* instance = pane ? pane->getInternalNode() : nullptr;
    return instance ? instance->getNode() : nullptr;
}

/// Whether the pane shows a viewer of the collection that the user can see: a removed viewer keeps its hidden pane
/// for undo, but is none of the graph's viewers any more.
bool showsLiveViewerOf(ViewerTab* pane, const NodeCollectionPtr& group) {
    const NodePtr node = viewerNodeOf(pane);
    return node && node->isActivated() && node->getGroup() == group;
}

}  // namespace

void NodeGraph::selectNode(const NodeGuiPtr& node, bool addToSelection) {
    if (!node || !node->isVisible()) return;
    const bool selected = contains(_imp->selection, node);
    if (!(selected && addToSelection)) {
        if (!addToSelection) clearSelection();
        if (!contains(_imp->selection, node)) _imp->selection.push_back(node);
    }
    node->setUserSelected(true);
    const NodePtr engineNode = node->getNode();
    if (Gui* gui = getGui(); gui && engineNode && engineNode->isEffectViewer()) {
        // The viewer pane that shows this viewer node becomes the one the graph's viewer keys act on.
        if (ViewerTab* pane = paneOfViewer(*gui, engineNode)) _imp->lastSelectedViewer = pane;
    }
    if (_imp->magnifiedNode && contains(_imp->selection, _imp->magnifiedNode)) _imp->endMagnification();
}

void NodeGraphPrivate::endMagnification() {
    if (!magnifying) return;
    magnifying = false;
    if (magnifiedNode) magnifiedNode->setScale_ombrix(magnifiedNodeOriginalScale);
}

void NodeGraph::deselectNode(const NodeGuiPtr& node) {
    if (!node) return;
    {
        const std::lock_guard lock(_imp->nodesMutex);
        _imp->selection.remove(node);
    }
    node->setUserSelected(false);
    if (node == _imp->magnifiedNode && _imp->magnifying) {
        _imp->magnifying = false;
        node->setScale_ombrix(_imp->magnifiedNodeOriginalScale);
    }
}

void NodeGraph::clearSelection() {
    NodesGuiList previous;
    {
        const std::lock_guard lock(_imp->nodesMutex);
        previous.swap(_imp->selection);
    }
    for (const NodeGuiPtr& item : previous) item->setUserSelected(false);
}

void NodeGraph::setSelection(const NodesGuiList& nodes) {
    clearSelection();
    for (const NodeGuiPtr& item : nodes) selectNode(item, true);
}

void NodeGraphPrivate::resetSelection() {
    for (const NodeGuiPtr& item : selection) item->setUserSelected(false);
    selection.clear();
}

void NodeGraph::selectAllNodes(bool onlyInVisiblePortion) {
    _imp->resetSelection();
    const QRectF visible = visibleSceneRect();
    for (const NodeGuiPtr& item : getAllActiveNodes_mt_safe()) {
        if (!item->isNodeActivated()) continue;
        if (!item->isVisible()) continue;
        if (onlyInVisiblePortion && !item->mapToScene(item->boundingRect()).boundingRect().intersects(visible)) {
            continue;
        }
        _imp->selection.push_back(item);
        item->setUserSelected(true);
    }
}

void NodeGraph::deselect() {
    clearSelection();
    _imp->endMagnification();
}

void NodeGraphPrivate::editSelectionFromSelectionRectangle(bool addToSelection) {
    if (!addToSelection) resetSelection();
    for (const NodeGuiPtr& item : publicInterface->getAllActiveNodes_mt_safe()) {
        // What the graph does not show (the tracks of a multi-instance node) is not the user's to take.
        if (!item->isVisible()) continue;
        const QRectF box = item->mapToScene(item->boundingRect()).boundingRect();
        if (selectionRect.contains(box) && !contains(selection, item)) {
            selection.push_back(item);
            item->setUserSelected(true);
        }
    }
}

NodesGuiList NodeGraph::getNodesWithinBackdrop(const NodeGuiPtr& backdrop) const {
    NodesGuiList result;
    if (!dynamic_cast<BackdropGui*>(backdrop.get())) return result;
    const QRectF area = backdrop->mapToScene(backdrop->boundingRect()).boundingRect();
    for (const NodeGuiPtr& item : getAllActiveNodes_mt_safe()) {
        // A hidden item (a track of a multi-instance node) goes with its own node, not with the frame it lies under.
        if (!item->isVisible()) continue;
        if (area.contains(item->mapToScene(item->boundingRect()).boundingRect())) result.push_back(item);
    }
    return result;
}

bool NodeGraphPrivate::confirmLinksBreak(const NodesGuiList& list, bool excuseRemoved) const {
    std::set<const Node*> removed;
    for (const NodeGuiPtr& item : list) {
        if (const NodePtr node = item->getNode()) removed.insert(node.get());
    }
    for (const NodeGuiPtr& item : list) {
        const NodePtr node = item->getNode();
        if (!node) continue;
        NodeGroup* examinedGroup = node->isEffectGroup();
        // Whether a listener's node goes with this removal: it lies, at any depth, inside the examined group or, when
        // the others removed are excused, it is one of them or lies inside one.
        const auto goesToo = [&](NodePtr listenerNode) {
            while (listenerNode) {
                if (excuseRemoved && removed.count(listenerNode.get())) return true;
                auto* enclosing = dynamic_cast<NodeGroup*>(listenerNode->getGroup().get());
                if (!enclosing) return false;
                if (enclosing == examinedGroup) return true;
                listenerNode = enclosing->getNode();
            }
            return false;
        };
        // A node deleted from this graph, itself or with a group around it, comes back only by an undo that follows
        // the one bringing back the node examined: the link it holds breaks with nothing. One deleted from the graph
        // of a group inside may come back alone, and is asked about, as is an instance that its panel took away.
        const auto deletedFromThisGraph = [&](NodePtr listenerNode) {
            while (listenerNode) {
                if (!listenerNode->isActivated() && listenerNode->getGroup() == node->getGroup() &&
                    listenerNode->getParentMultiInstanceName().empty()) {
                    return true;
                }
                auto* enclosing = dynamic_cast<NodeGroup*>(listenerNode->getGroup().get());
                listenerNode = enclosing ? enclosing->getNode() : nullptr;
            }
            return false;
        };
        // What follows its roto shapes' parameters, in every layer, loses them with it too, and so does what follows
        // the parameters of a tracker's tracks, or of the nodes inside a group at any depth, which go with it.
        KnobsVec knobs;
        const auto addKnobsOf = [&](const NodePtr& owner, const auto& self) -> void {
            const KnobsVec own = owner->getKnobs();
            knobs.insert(knobs.end(), own.begin(), own.end());
            if (const RotoContextPtr shapes = owner->getRotoContext()) {
                const KnobsVec items = shapes->getItemsKnobs();
                knobs.insert(knobs.end(), items.begin(), items.end());
            }
            NodesList tracks;
            owner->getChildrenMultiInstance(&tracks);
            for (const NodePtr& track : tracks) {
                if (track->isActivated()) self(track, self);
            }
            if (NodeGroup* inner = owner->isEffectGroup()) {
                NodesList members;
                inner->getActiveNodes(&members);
                for (const NodePtr& member : members) {
                    if (member->getParentMultiInstanceName().empty()) self(member, self);
                }
            }
        };
        addKnobsOf(node, addKnobsOf);
        for (const KnobIPtr& knob : knobs) {
            // A clone follows the pages and separators too; the warning names a parameter, which holds a value.
            if (knob->isContainer() || dynamic_cast<const KnobSeparator*>(knob.get())) continue;
            KnobI::ListenerDimsMap listeners;
            knob->getListeners(listeners);
            for (const auto& entry : listeners) {
                const KnobIPtr listener = entry.first.lock();
                if (!listener) continue;
                // A roto shape's parameter speaks for its roto node, and a track for its tracker, with which it goes
                // and comes back; one that its panel took away alone may come back alone.
                NodePtr listenerNode = nodeOwningKnob(listener);
                if (!listenerNode) continue;
                if (const NodePtr tracker = listenerNode->getParentMultiInstance();
                    tracker && (listenerNode->isActivated() || !tracker->isActivated())) {
                    listenerNode = tracker;
                }
                if (excuseRemoved && !listenerNode->getGroup()) continue;
                if (listenerNode == node) continue;
                if (goesToo(listenerNode) || deletedFromThisGraph(listenerNode)) continue;
                const std::string text =
                    QCoreApplication::translate(
                        "NodeGraph",
                        "%1 is linked to %2 through a link or expression. Deleting %3 may break this link.\n"
                        "Continue anyway?")
                        .arg(QString::fromStdString(qualifiedNameOfKnob(*listener)),
                             QString::fromStdString(qualifiedNameOfKnob(*knob)),
                             QString::fromStdString(node->getFullyQualifiedName()))
                        .toStdString();
                const StandardButtonEnum answer = Dialogs::questionDialog(
                    QCoreApplication::translate("NodeGraph", "Delete").toStdString(), text, false,
                    eStandardButtonYes | eStandardButtonNo, eStandardButtonNoButton);
                return answer != eStandardButtonNo;
            }
        }
    }
    return true;
}

void NodeGraph::deleteSelection() {
    if (_imp->selection.empty()) return;
    NodesGuiList toRemove = _imp->selection;
    addBackdropContents(*this, toRemove);
    if (!_imp->confirmLinksBreak(toRemove, true)) return;
    for (const NodeGuiPtr& item : toRemove) item->setUserSelected(false);
    pushUndoCommand(new RemoveMultipleNodesCommand(this, toRemove));
    _imp->selection.clear();
}

void NodeGraph::removeNode(const NodeGuiPtr& node) {
    if (!node || !_imp->confirmLinksBreak({node}, false)) return;
    node->setUserSelected(false);
    pushUndoCommand(new RemoveMultipleNodesCommand(this, {node}));
}

ViewerTab* NodeGraph::getLastSelectedViewer() const {
    return _imp->lastSelectedViewer;
}

void NodeGraph::setLastSelectedViewer(ViewerTab* tab) {
    _imp->lastSelectedViewer = tab;
}

void NodeGraph::connectCurrentViewerToSelection(int inputNB, bool isASide) {
    const NodeCollectionPtr group = getGroup();
    const AppInstancePtr app = getApp();
    if (!group || !app) return;
    // The viewer chosen last, when it belongs to this graph; else the first pane whose viewer does; else a new one.
    ViewerTab* pane = _imp->lastSelectedViewer;
    Gui* gui = getGui();
    if (pane) {
        const NodePtr node = viewerNodeOf(pane);
        const NodeCollectionPtr collection = node ? node->getGroup() : nullptr;
        if (!gui || !collection || collection->getNodeGraph() != static_cast<NodeGraphI*>(this) ||
            !node->isActivated()) {
            pane = nullptr;
        }
    }
    if (!pane && gui) {
        for (ViewerTab* candidate : gui->getViewersList()) {
            if (showsLiveViewerOf(candidate, group)) {
                pane = candidate;
                break;
            }
        }
    }
    NodePtr viewer;
    if (pane) {
        viewer = viewerNodeOf(pane);
        if (!viewer) return;
    } else {
        const NodeGuiPtr chosen = _imp->selection.size() == 1 ? _imp->selection.front() : nullptr;
        CreateNodeArgs args(kPluginIdViewer, group);
        viewer = app->createNode(args);
        if (!viewer) return;
        // The new viewer is placed below the chosen node and fed by it on its first input, and becomes the
        // selection. The key of another input still feeds the chosen node to the input it stands for, and to that
        // one only; the key of the first input has nothing left to do, and the new viewer stays the selection.
        if (inputNB != 0 && chosen && chosen->isVisible() && viewer->isActivated()) {
            const NodePtr chosenNode = chosen->getNode();
            for (int i = 0; chosenNode && i < viewer->getNInputs(); ++i) {
                if (i != inputNB && viewer->getInput(i) == chosenNode) viewer->disconnectInput(i);
            }
            selectNode(chosen, false);
        }
    }
    if (!viewer->isActivated()) return;
    const auto viewerItem = std::dynamic_pointer_cast<NodeGui>(viewer->getNodeGui());
    if (!viewerItem) return;
    auto* inspector = dynamic_cast<InspectorNode*>(viewer.get());
    if (!viewerItem->getIsSelected() && _imp->selection.size() == 1) {
        const NodeGuiPtr selected = _imp->selection.front();
        const NodePtr selectedNode = selected->getNode();
        Edge* edge = viewerItem->getInputArrow(inputNB);
        if (edge && selectedNode && viewer->getRealGuiInput(inputNB) == selectedNode) {
            // Already on that input: the key shows it, on the side asked for, and leaves no empty step to undo.
            if (inspector) inspector->setActiveInputAndRefresh(inputNB, isASide);
            viewerItem->refreshEdges();
            return;
        }
        if (selectedNode && selectedNode->canOthersConnectToThisNode() && edge) {
            ConnectCommand* command = ConnectCommand::create(this, edge, edge->getSource(), selected);
            if (command) pushUndoCommand(command);
        }
        return;
    }
    if (inspector) inspector->setActiveInputAndRefresh(inputNB, isASide);
    viewerItem->refreshEdges();
}

void NodeGraphPrivate::getNodeSet(const NodesGuiList& list, std::set<NodeGuiPtr>& out) const {
    for (const NodeGuiPtr& item : list) {
        if (out.count(item)) continue;
        out.insert(item);
        if (dynamic_cast<BackdropGui*>(item.get())) getNodeSet(publicInterface->getNodesWithinBackdrop(item), out);
    }
}

void NodeGraph::toggleSelectedNodesEnabled() {
    _imp->toggleSelectedNodesEnabled();
}

void NodeGraphPrivate::toggleSelectedNodesEnabled() {
    std::set<NodeGuiPtr> set;
    getNodeSet(selection, set);
    NodesGuiList all, disabled;
    for (const NodeGuiPtr& item : set) {
        const NodePtr node = item->getNode();
        const KnobBoolPtr knob = node ? node->getDisabledKnob() : nullptr;
        if (!knob) continue;
        all.push_back(item);
        if (knob->getValue()) disabled.push_back(item);
    }
    // Nothing to switch is no step.
    if (all.empty()) return;
    if (disabled.size() == all.size()) {
        publicInterface->pushUndoCommand(new EnableNodesCommand(all, true));
    } else if (!disabled.empty()) {
        publicInterface->pushUndoCommand(new EnableNodesCommand(disabled, true));
    } else {
        publicInterface->pushUndoCommand(new EnableNodesCommand(all, false));
    }
}

bool NodeGraphPrivate::rearrangeSelectedNodes() {
    if (selection.empty()) return false;
    // Nodes already laid out, or with nothing to line up (one node, nodes not connected), leave no step to undo; the
    // key is theirs all the same.
    auto command = std::make_unique<RearrangeNodesCommand>(selection);
    if (command->movesAnything()) publicInterface->pushUndoCommand(command.release());
    return true;
}

}  // namespace Ombrix
