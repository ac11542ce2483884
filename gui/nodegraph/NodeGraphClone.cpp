// Clones: copies whose every parameter follows the node they were made from, and their undoing.

#include <QCoreApplication>

#include <climits>

#include "engine/app/AppInstance.h"
#include "engine/app/Dialogs.h"
#include "engine/base/time/TimeLine.h"
#include "engine/effect/EffectInstance.h"
#include "engine/node/Node.h"
#include "engine/project/Project.h"
#include "engine/serialization/NodeSerialization.h"
#include "gui/nodegraph/AddMultipleNodesCommand.h"
#include "gui/nodegraph/BackdropGui.h"
#include "gui/nodegraph/DecloneMultipleNodesCommand.h"
#include "gui/nodegraph/NodeGraphPrivate.h"
#include "gui/nodegraph/NodeGraphTextItem.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/panes/ProjectGuiSerialization.h"

namespace Ombrix {

// Copies the selected nodes together with those inside selected backdrops, and turns such copies
// back into independent nodes through an undo command. Cloning checks the whole working set first,
// then serializes and pastes node by node, and only then restores connections and parameter links,
// since both may refer to a node pasted later. The pasted items enter the history as one command.
// Both operations start from the current selection and only warn when it is empty.
void NodeGraph::cloneSelectedNodes() {
    cloneSelectedNodes(_imp->cursorInRoot());
}

// The checks and the creation are separate passes: a refusal at any node returns before the first
// paste, so the graph never keeps half a set of clones.
void NodeGraph::cloneSelectedNodes(const QPointF& pos) {
    const std::string title = QCoreApplication::translate("NodeGraph", "Clone").toStdString();
    if (_imp->selection.empty()) {
        Dialogs::warningDialog(
            title,
            QCoreApplication::translate("NodeGraph", "You must select at least a node to clone first.").toStdString());
        return;
    }
    // A copy, because the contents of backdrops are appended to it while the selection itself is
    // being walked.
    NodesGuiList working = _imp->selection;
    // The seeds are inverted so that the first box replaces all four. Boxes spanning x 0 to 80 and
    // 200 to 280 give left 0 and right 280, hence a centre at 140.
    double left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    for (const NodeGuiPtr& item : _imp->selection) {
        const NodePtr node = item->getNode();
        if (node && node->getMasterNode()) {
            Dialogs::errorDialog(
                title, QCoreApplication::translate("NodeGraph", "You cannot clone a node which is already a clone.")
                           .toStdString());
            return;
        }
        const QRectF box = item->mapToScene(item->boundingRect()).boundingRect();
        left = std::min(left, box.left());
        top = std::min(top, box.top());
        right = std::max(right, box.right());
        bottom = std::max(bottom, box.bottom());
        if (dynamic_cast<BackdropGui*>(item.get())) {
            for (const NodeGuiPtr& inside : getNodesWithinBackdrop(item)) {
                // A node may be selected along with its backdrop, or lie in two selected
                // backdrops; the search keeps it from being cloned twice.
                if (std::find(working.begin(), working.end(), inside) == working.end()) working.push_back(inside);
            }
        }
    }
    // Runs over the extended list, so nodes that came in through a backdrop are held to the same
    // rules as those selected directly.
    for (const NodeGuiPtr& item : working) {
        const NodePtr node = item->getNode();
        if (!node) continue;
        if (node->getEffectInstance() && node->getEffectInstance()->isSlave()) {
            Dialogs::errorDialog(
                title, QCoreApplication::translate("NodeGraph", "You cannot clone a node which is already a clone.")
                           .toStdString());
            return;
        }
        if (node->isEffectViewer()) {
            Dialogs::errorDialog(
                title,
                QCoreApplication::translate("NodeGraph", "Cloning a viewer is not a valid operation.").toStdString());
            return;
        }
        if (node->isMultiInstance()) {
            const QString text = QString("%1 cannot be cloned.").arg(QString::fromStdString(node->getLabel()));
            Dialogs::errorDialog(title,
                                 QCoreApplication::translate("NodeGraph", text.toUtf8().constData()).toStdString());
            return;
        }
    }
    // The box is in scene coordinates; the position is in the root's.
    const QRectF sources = _imp->root->mapFromScene(QRectF(QPointF(left, top), QPointF(right, bottom))).boundingRect();
    // One offset serves every node, which keeps their arrangement. With the sources centred at
    // (140, 20) and a chosen position of (500, 300), each clone is shifted by (360, 280).
    const QPointF offset = NodeGraphPrivate::besideSourcesIfCovering(sources, pos) - sources.center();
    // Goes from the script name of a source to that of its clone, and grows as the nodes are
    // pasted.
    std::map<std::string, std::string> mapping;
    std::list<std::pair<std::string, NodeGuiPtr>> newNodes;
    NodesGuiList clones;
    std::list<NodeSerializationPtr> records;
    std::list<std::pair<NodeSerializationPtr, NodePtr>> created;
    for (const NodeGuiPtr& item : working) {
        const NodePtr node = item->getNode();
        if (!node) continue;
        auto record = std::make_shared<NodeSerialization>(node, true);
        auto ui = std::make_shared<NodeGuiSerialization>();
        item->serialize(ui.get());
        const NodeGuiPtr clone = _imp->pasteNode(record, ui, offset, getGroup(), std::string(), true, &mapping);
        // A node that could not be pasted enters none of the lists, so the later passes meet only
        // records that have a clone.
        if (!clone) continue;
        newNodes.emplace_back(record->scriptName, clone);
        clones.push_back(clone);
        records.push_back(record);
        created.emplace_back(record, clone->getNode());
        mapping[record->scriptName] = clone->getNode()->getScriptName();
    }
    // Needs the full mapping: a connection from the first node to the last can be resolved only
    // once both clones exist.
    NodeGraphPrivate::restoreConnections(records, newNodes, mapping);
    const NodesList targets = NodeGraphPrivate::linkTargetsAround(getGroup());
    for (const auto& [record, node] : created) node->restoreKnobsLinks(*record, targets, mapping);
    // A clone takes its values from its master without an edit of its own, which is what would draw its preview: it
    // is asked for here, as for a pasted node, or the box shows the black placeholder until the next refresh.
    const AppInstancePtr app = getApp();
    // Without an application or a timeline, the previews are computed for frame 0.
    const TimeLinePtr timeline = app ? app->getTimeLine() : nullptr;
    const double time = timeline ? timeline->currentFrame() : 0;
    for (const NodeGuiPtr& clone : clones) clone->forceComputePreview(time);
    if (!clones.empty()) pushUndoCommand(new AddMultipleNodesCommand(this, clones));
}

void NodeGraph::decloneSelectedNodes() {
    if (_imp->selection.empty()) {
        Dialogs::warningDialog(
            QCoreApplication::translate("NodeGraph", "Declone").toStdString(),
            QCoreApplication::translate("NodeGraph", "You must select at least a node to declone first.")
                .toStdString());
        return;
    }
    NodesGuiList list;
    for (const NodeGuiPtr& item : _imp->selection) {
        if (dynamic_cast<BackdropGui*>(item.get())) {
            for (const NodeGuiPtr& inside : getNodesWithinBackdrop(item)) {
                if (std::find(list.begin(), list.end(), inside) == list.end()) list.push_back(inside);
            }
        }
        const NodePtr node = item->getNode();
        // The list is searched again because this item may already have been added as part of a
        // backdrop handled earlier in the loop.
        if (node && node->getEffectInstance() && node->getEffectInstance()->isSlave() &&
            std::find(list.begin(), list.end(), item) == list.end()) {
            list.push_back(item);
        }
    }
    // Nodes that follow no master have nothing to declone: no step that would undo nothing.
    if (!list.empty()) pushUndoCommand(new DecloneMultipleNodesCommand(this, list));
}

}  // namespace Ombrix
