#include "gui/nodegraph/ConnectCommand.h"

#include "engine/app/AppInstance.h"
#include "engine/app/Dialogs.h"
#include "engine/group/NodeCollection.h"
#include "engine/node/Node.h"
#include "gui/nodegraph/Edge.h"
#include "gui/nodegraph/NodeGraph.h"
#include "gui/nodegraph/NodeGui.h"

namespace Ombrix {

namespace {

QString labelOf(const NodeGuiPtr& item) {
    const NodePtr node = item ? item->getNode() : nullptr;
    return node ? QString::fromStdString(node->getLabel()) : QString();
}

}  // namespace

ConnectCommand::ConnectCommand(NodeGraph* graph, const NodeGuiPtr& dest, int inputNb, const NodeGuiPtr& oldSrc,
                               const NodeGuiPtr& newSrc)
    : _graph(graph), _dest(dest), _inputNb(inputNb), _oldSrc(oldSrc), _newSrc(newSrc) {}

ConnectCommand* ConnectCommand::create(NodeGraph* graph, Edge* edge, const NodeGuiPtr& oldSrc,
                                       const NodeGuiPtr& newSrc) {
    if (!edge || edge->isOutputEdge()) return nullptr;
    const NodeGuiPtr dest = edge->getDest();
    if (!dest) return nullptr;
    auto* command = new ConnectCommand(graph, dest, edge->getInputNumber(), oldSrc, newSrc);
    const NodePtr destNode = dest->getNode();
    command->_viewerSides.record(destNode);
    const NodePtr newNode = newSrc ? newSrc->getNode() : nullptr;
    if (destNode && newNode && destNode->isEffectViewer()) {
        for (int i = 0; i < destNode->getNInputs(); ++i) {
            if (i != command->_inputNb && destNode->getRealGuiInput(i) == newNode) command->_viewerInputsLeft.push_back(i);
        }
    }
    // An edge dropped back on the node it comes from changes nothing, and leaves no step to undo.
    if (destNode && destNode->getRealGuiInput(command->_inputNb) == newNode && command->_viewerInputsLeft.empty()) {
        delete command;
        dest->refreshEdges();
        return nullptr;
    }
    command->leaveOtherViewerInputs(true);
    if (!command->apply(newSrc, oldSrc, false)) {
        command->leaveOtherViewerInputs(false);
        delete command;
        dest->refreshEdges();
        return nullptr;
    }
    command->_applied = true;
    command->_viewerSides.recordLeft();
    return command;
}

void ConnectCommand::leaveOtherViewerInputs(bool leave) {
    const NodeGuiPtr dest = _dest.lock();
    const NodeGuiPtr newSrc = _newSrc.lock();
    const NodePtr node = dest ? dest->getNode() : nullptr;
    const NodePtr source = newSrc ? newSrc->getNode() : nullptr;
    if (!node || !source || _viewerInputsLeft.empty()) return;
    for (const int i : _viewerInputsLeft) {
        if (leave) {
            if (node->getRealGuiInput(i) == source) node->disconnectInput(i);
        } else if (!node->getRealGuiInput(i)) {
            node->replaceInput(source, i);
        }
    }
    dest->refreshEdges();
}

bool ConnectCommand::apply(const NodeGuiPtr& source, const NodeGuiPtr& expected, bool keepOther) {
    const NodeGuiPtr dest = _dest.lock();
    const NodePtr node = dest ? dest->getNode() : nullptr;
    if (!node) return false;
    const NodePtr sourceNode = source ? source->getNode() : nullptr;
    const NodePtr current = node->getRealGuiInput(_inputNb);
    // An undo or redo changes the input only from what the step found or left there: another source, given to the
    // input since by a script, stays where it is.
    const NodePtr expectedNode = expected ? expected->getNode() : nullptr;
    if (keepOther && current && current != sourceNode && current != expectedNode) {
        dest->refreshEdges();
        return true;
    }
    bool done;
    if (sourceNode) {
        done = current == sourceNode || node->replaceInput(sourceNode, _inputNb);
    } else {
        done = !current || node->disconnectInput(_inputNb) != -1;
    }
    dest->refreshEdges();
    if (done) {
        if (const AppInstancePtr app = node->getApp()) app->triggerAutoSave();
    }
    return done;
}

void ConnectCommand::undo() {
    const NodeGuiPtr oldSrc = _oldSrc.lock();
    const NodeGuiPtr dest = _dest.lock();
    if (!dest || !dest->getNode()) {
        // A node that a script took away meanwhile has no connection to give back, and nothing to tell of.
        setLabelText();
        return;
    }
    // Judged before the connection comes back, as the step left them: a side chosen since stays.
    _viewerSides.judgeLeft();
    // The recorded connection comes back even where the checks would now refuse it (one loaded from a project).
    bool restored = apply(oldSrc, _newSrc.lock(), true);
    if (!restored && oldSrc && oldSrc->getNode()) {
        if (const NodePtr node = dest->getNode()) {
            if (node->getRealGuiInput(_inputNb)) node->disconnectInput(_inputNb);
            restored = NodeCollection::connectNodes(_inputNb, oldSrc->getNode(), node, true);
            dest->refreshEdges();
        }
    }
    if (restored) {
        leaveOtherViewerInputs(false);
        _viewerSides.restore(true);
    }
    if (!restored && oldSrc) {
        Dialogs::errorDialog(tr("Undo").toStdString(),
                             tr("The connection of %1 to %2 could not be restored.")
                                 .arg(labelOf(dest), labelOf(oldSrc))
                                 .toStdString());
    }
    setLabelText();
}

void ConnectCommand::redo() {
    const NodeGuiPtr newSrc = _newSrc.lock();
    if (!std::exchange(_applied, false)) {
        // The sides as the redo finds them, a choice made since the undo with them, are what the next undo gives back.
        _viewerSides.clear();
        if (const NodeGuiPtr dest = _dest.lock()) _viewerSides.record(dest->getNode());
        leaveOtherViewerInputs(true);
        if (!apply(newSrc, _oldSrc.lock(), true)) {
            leaveOtherViewerInputs(false);
            // The engine refused the connection (a script has made it close a loop since, say): the user learns that
            // the redo changed nothing.
            const NodeGuiPtr dest = _dest.lock();
            if (newSrc && newSrc->getNode() && dest && dest->getNode()) {
                Dialogs::errorDialog(tr("Redo").toStdString(), tr("The connection of %1 to %2 could not be made.")
                                                                   .arg(labelOf(dest), labelOf(newSrc))
                                                                   .toStdString());
            }
        }
        _viewerSides.recordLeft();
    }
    setLabelText();
}

void ConnectCommand::setLabelText() {
    const NodeGuiPtr newSrc = _newSrc.lock();
    setText(newSrc ? tr("Connect %1 to %2").arg(labelOf(_dest.lock()), labelOf(newSrc))
                   : tr("Disconnect %1").arg(labelOf(_dest.lock())));
}

}  // namespace Ombrix
