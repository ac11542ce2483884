#include "gui/nodegraph/AddMultipleNodesCommand.h"

#include "engine/node/Node.h"
#include "gui/nodegraph/NodeGraph.h"
#include "gui/nodegraph/NodeGui.h"

namespace Ombrix {

AddMultipleNodesCommand::AddMultipleNodesCommand(NodeGraph* graph, const NodesGuiList& nodes, QUndoCommand* parent)
    : QUndoCommand(parent), _graph(graph), _nodes(nodes.begin(), nodes.end()) {}

AddMultipleNodesCommand::~AddMultipleNodesCommand() {
    if (!_isUndone) return;
    for (const NodeGuiWPtr& weak : _nodes) {
        const NodeGuiPtr item = weak.lock();
        const NodePtr node = item ? item->getNode() : nullptr;
        if (node) node->destroyNode(false, false);
    }
}

void AddMultipleNodesCommand::undo() {
    _isUndone = true;
    for (auto it = _nodes.rbegin(); it != _nodes.rend(); ++it) {
        const NodeGuiPtr item = it->lock();
        const NodePtr node = item ? item->getNode() : nullptr;
        if (node) node->deactivate({}, true, true, true, true, false);
    }
    if (_graph) _graph->clearSelection();
    setText(tr("Add node"));
}

void AddMultipleNodesCommand::redo() {
    _isUndone = false;
    setText(tr("Add node"));
    if (!_firstRedoCalled) {
        _firstRedoCalled = true;
        return;
    }
    for (const NodeGuiWPtr& weak : _nodes) {
        const NodeGuiPtr item = weak.lock();
        const NodePtr node = item ? item->getNode() : nullptr;
        if (node) node->activate({}, true, true);
    }
}

}  // namespace Ombrix
