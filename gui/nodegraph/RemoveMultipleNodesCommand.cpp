#include "gui/nodegraph/RemoveMultipleNodesCommand.h"

#include <QGraphicsScene>
#include <algorithm>

#include "engine/app/AppInstance.h"
#include "engine/node/InspectorNode.h"
#include "engine/node/Node.h"
#include "engine/output/OutputEffectInstance.h"
#include "engine/viewer/ViewerInstance.h"
#include "gui/nodegraph/GraphCommandRedraw.h"
#include "gui/nodegraph/NodeGraph.h"
#include "gui/nodegraph/NodeGui.h"

namespace Ombrix {

namespace {

/// Whether each of the inputs still holds the node that it held.
bool holdsStill(const Node& node, const std::vector<std::pair<int, NodeWPtr>>& inputs) {
    return std::all_of(inputs.begin(), inputs.end(), [&](const std::pair<int, NodeWPtr>& input) {
        return input.first < node.getNInputs() && node.getRealGuiInput(input.first) == input.second.lock();
    });
}

}  // namespace

RemoveMultipleNodesCommand::RemoveMultipleNodesCommand(NodeGraph* graph, const NodesGuiList& nodes,
                                                       QUndoCommand* parent)
    : QUndoCommand(parent), _graph(graph) {
    for (const NodeGuiPtr& item : nodes) {
        RemovedNode entry;
        entry.nodeItem = item;
        if (const NodePtr node = item ? item->getNode() : nullptr) {
            for (const NodeWPtr& weak : node->getGuiOutputs()) {
                const NodePtr output = weak.lock();
                if (!output) continue;
                const bool removedToo = std::any_of(nodes.begin(), nodes.end(), [&](const NodeGuiPtr& other) {
                    return other && other->getNode() == output;
                });
                if (!removedToo) entry.outputsToRestore.push_back(output);
            }
        }
        _nodes.push_back(std::move(entry));
    }
}

RemoveMultipleNodesCommand::~RemoveMultipleNodesCommand() {
    if (!_isRedone) return;
    for (const RemovedNode& entry : _nodes) {
        const NodeGuiPtr item = entry.nodeItem.lock();
        const NodePtr node = item ? item->getNode() : nullptr;
        if (node) node->destroyNode(false, false);
    }
}

void RemoveMultipleNodesCommand::undo() {
    GraphCommandRedraw redraw;
    NodesGuiList restored;
    // A clone or a link that a script tied since the removal stays as it is.
    _ties.forgetChangedSince();
    // Judged before any node comes back, as the removal as a whole left them.
    _viewerSides.judgeLeft();
    NodesList untouched;
    for (const OutputLeft& left : _outputsLeft) {
        const NodePtr output = left.output.lock();
        if (output && holdsStill(*output, left.inputs)) untouched.push_back(output);
    }
    for (const RemovedNode& entry : _nodes) {
        const NodeGuiPtr item = entry.nodeItem.lock();
        const NodePtr node = item ? item->getNode() : nullptr;
        if (!node) continue;
        NodesList outputs;
        for (const NodeWPtr& weak : entry.outputsToRestore) {
            const NodePtr output = weak.lock();
            if (output && std::find(untouched.begin(), untouched.end(), output) != untouched.end()) {
                outputs.push_back(output);
            }
        }
        node->activate(outputs, false, false);
        // Each parameter's widget puts back the marks of its keys and tells the time line.
        if (item->isSettingsPanelVisible() && !node->areKeyframesVisibleOnTimeline()) {
            node->showKeyframesOnTimeline(false);
        }
        redraw.add(*node);
        restored.push_back(item);
    }
    // The removal let go of them all: a tie found now was made since, and stays.
    _ties.restore();
    _viewerSides.restore(false);
    redraw.finish();
    _isRedone = false;
    if (_graph) {
        _graph->setSelection(restored);
        _graph->updateNavigator();
        if (_graph->scene()) _graph->scene()->update();
    }
    setText(tr("Remove node"));
}

void RemoveMultipleNodesCommand::redo() {
    _isRedone = true;
    GraphCommandRedraw redraw;
    const bool single = _nodes.size() == 1;
    NodesList removed;
    for (const RemovedNode& entry : _nodes) {
        const NodeGuiPtr item = entry.nodeItem.lock();
        if (const NodePtr node = item ? item->getNode() : nullptr) removed.push_back(node);
    }
    _ties.record(removed);
    // The nodes that take them now: a consumer that a script gave one of them since the last undo lets it go as
    // well, rather than read a node that is no longer in the graph.
    for (RemovedNode& entry : _nodes) {
        const NodeGuiPtr item = entry.nodeItem.lock();
        const NodePtr node = item ? item->getNode() : nullptr;
        if (!node) continue;
        entry.outputsToRestore.clear();
        for (const NodeWPtr& weak : node->getGuiOutputs()) {
            const NodePtr output = weak.lock();
            if (output && std::find(removed.begin(), removed.end(), output) == removed.end()) {
                entry.outputsToRestore.push_back(output);
            }
        }
    }
    // The inputs of the outputs that lead outside which the removed nodes feed, before they are let go.
    _outputsLeft.clear();
    for (const RemovedNode& entry : _nodes) {
        for (const NodeWPtr& weak : entry.outputsToRestore) {
            const NodePtr output = weak.lock();
            const bool known = std::any_of(_outputsLeft.begin(), _outputsLeft.end(),
                                           [&](const OutputLeft& left) { return left.output.lock() == output; });
            if (!output || known) continue;
            OutputLeft left{output, {}};
            for (int i = 0; i < output->getNInputs(); ++i) {
                if (std::find(removed.begin(), removed.end(), output->getRealGuiInput(i)) != removed.end()) {
                    left.inputs.push_back({i, NodeWPtr()});
                }
            }
            _outputsLeft.push_back(std::move(left));
        }
    }
    _viewerSides.clear();
    if (!removed.empty()) _viewerSides.record(removed.front()->getGroup());
    for (const RemovedNode& entry : _nodes) {
        const NodeGuiPtr item = entry.nodeItem.lock();
        const NodePtr node = item ? item->getNode() : nullptr;
        if (!node) continue;
        const std::list<NodeWPtr> outputsBefore(node->getGuiOutputs().begin(), node->getGuiOutputs().end());
        redraw.add(*node);
        NodesList outputs;
        for (const NodeWPtr& weak : entry.outputsToRestore) {
            if (const NodePtr output = weak.lock()) outputs.push_back(output);
        }
        // The panel is closed by the item, which remembers it for undo.
        const bool panelVisible = item->isSettingsPanelVisible();
        node->deactivate(outputs, false, single, true, false, true);
        if (single) {
            // A viewer that lost its input shows its first connected input instead, and renders it itself.
            for (const NodeWPtr& weak : outputsBefore) {
                const NodePtr output = weak.lock();
                auto* inspector = dynamic_cast<InspectorNode*>(output.get());
                if (!inspector || std::find(outputs.begin(), outputs.end(), output) == outputs.end()) continue;
                for (int i = 0; i < inspector->getNInputs(); ++i) {
                    if (!inspector->getRealGuiInput(i)) continue;
                    inspector->setActiveInputAndRefresh(i, true);
                    if (ViewerInstance* viewer = inspector->isEffectViewer()) redraw.forget(viewer);
                    break;
                }
            }
        }
        if (panelVisible || node->areKeyframesVisibleOnTimeline()) node->hideKeyframesFromTimeline(false);
    }
    for (OutputLeft& left : _outputsLeft) {
        const NodePtr output = left.output.lock();
        if (!output) continue;
        for (auto& [inputNb, source] : left.inputs) source = output->getRealGuiInput(inputNb);
    }
    _viewerSides.recordLeft();
    _ties.noteLeft();
    redraw.finish();
    if (_graph) {
        _graph->clearSelection();
        _graph->updateNavigator();
        if (_graph->scene()) _graph->scene()->update();
    }
    setText(tr("Remove node"));
}

}  // namespace Ombrix
