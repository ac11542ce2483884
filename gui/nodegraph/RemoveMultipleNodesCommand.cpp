#include "gui/nodegraph/RemoveMultipleNodesCommand.h"

#include "engine/node/Node.h"
#include "gui/nodegraph/NodeGraph.h"
#include "gui/nodegraph/NodeGui.h"

namespace Ombrix {

RemoveMultipleNodesCommand::RemoveMultipleNodesCommand(NodeGraph* graph, const NodesGuiList& nodes,
                                                       QUndoCommand* parent)
    : QUndoCommand(parent), _graph(graph), _nodes(nodes.begin(), nodes.end()) {}

RemoveMultipleNodesCommand::~RemoveMultipleNodesCommand() {
    if (!_isRedone) return;
    for (const NodeGuiWPtr& weak : _nodes) {
        const NodeGuiPtr item = weak.lock();
        const NodePtr node = item ? item->getNode() : nullptr;
        if (node) node->destroyNode(false, false);
    }
}

void RemoveMultipleNodesCommand::undo() {
    _isRedone = false;
    NodesGuiList restored;
    for (auto it = _nodes.rbegin(); it != _nodes.rend(); ++it) {
        const NodeGuiPtr item = it->lock();
        const NodePtr node = item ? item->getNode() : nullptr;
        if (!node) continue;
        node->activate({}, true, true);
        restored.push_front(item);
    }
    if (_graph) {
        _graph->setSelection(restored);
        _graph->updateNavigator();
    }
    setText(tr("Remove node"));
}

void RemoveMultipleNodesCommand::redo() {
    _isRedone = true;
    for (const NodeGuiWPtr& weak : _nodes) {
        const NodeGuiPtr item = weak.lock();
        const NodePtr node = item ? item->getNode() : nullptr;
        if (node) node->deactivate({}, true, true, true, true, false);
    }
    if (_graph) {
        _graph->clearSelection();
        _graph->updateNavigator();
    }
    setText(tr("Remove node"));
}

}  // namespace Ombrix
