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

std::vector<NodeWPtr> inputsOf(const Node& node) {
    std::vector<NodeWPtr> inputs;
    for (int i = 0; i < node.getNInputs(); ++i) inputs.push_back(node.getRealGuiInput(i));
    return inputs;
}

bool same(const std::vector<NodeWPtr>& a, const std::vector<NodeWPtr>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].lock() != b[i].lock()) return false;
    }
    return true;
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
    bool timelineChanged = false;
    // Judged before any node comes back, as the removal as a whole left them.
    NodesList untouched;
    for (const OutputLeft& left : _outputsLeft) {
        const NodePtr output = left.output.lock();
        if (output && same(inputsOf(*output), left.inputs)) untouched.push_back(output);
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
        if (item->isSettingsPanelVisible() && !node->areKeyframesVisibleOnTimeline()) {
            node->showKeyframesOnTimeline(false);
            timelineChanged = true;
        }
        redraw.add(*node);
        restored.push_back(item);
    }
    _ties.restore();
    _viewerSides.restore(false);
    // The time line is told once, whichever entries changed it.
    if (redraw.app() && timelineChanged) redraw.app()->addMultipleKeyframeIndicatorsAdded({}, true);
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
    bool timelineChanged = false;
    NodesList removed;
    for (const RemovedNode& entry : _nodes) {
        const NodeGuiPtr item = entry.nodeItem.lock();
        if (const NodePtr node = item ? item->getNode() : nullptr) removed.push_back(node);
    }
    _ties.record(removed);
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
        if (panelVisible || node->areKeyframesVisibleOnTimeline()) {
            timelineChanged = timelineChanged || node->areKeyframesVisibleOnTimeline();
            node->hideKeyframesFromTimeline(false);
        }
    }
    _outputsLeft.clear();
    for (const RemovedNode& entry : _nodes) {
        for (const NodeWPtr& weak : entry.outputsToRestore) {
            const NodePtr output = weak.lock();
            const bool known = std::any_of(_outputsLeft.begin(), _outputsLeft.end(),
                                           [&](const OutputLeft& left) { return left.output.lock() == output; });
            if (output && !known) _outputsLeft.push_back({output, inputsOf(*output)});
        }
    }
    if (redraw.app() && timelineChanged) redraw.app()->removeMultipleKeyframeIndicator({}, true);
    redraw.finish();
    if (_graph) {
        _graph->clearSelection();
        _graph->updateNavigator();
        if (_graph->scene()) _graph->scene()->update();
    }
    setText(tr("Remove node"));
}

}  // namespace Ombrix
