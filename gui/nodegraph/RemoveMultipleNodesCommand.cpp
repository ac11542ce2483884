#include "gui/nodegraph/RemoveMultipleNodesCommand.h"

#include <QGraphicsScene>
#include <algorithm>

#include "engine/app/AppInstance.h"
#include "engine/effect/EffectInstance.h"
#include "engine/group/NodeGroup.h"
#include "engine/knobs/core/KnobI.h"
#include "engine/node/InspectorNode.h"
#include "engine/node/Node.h"
#include "engine/output/OutputEffectInstance.h"
#include "engine/viewer/ViewerInstance.h"
#include "gui/nodegraph/GraphCommandRedraw.h"
#include "gui/nodegraph/NodeGraph.h"
#include "gui/nodegraph/NodeGui.h"

namespace Ombrix {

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

namespace {

/// The node and, for a group, the nodes inside it at any depth: removing a group removes them too.
void collectRemoved(const NodePtr& node, NodesList* out) {
    if (!node || std::find(out->begin(), out->end(), node) != out->end()) return;
    out->push_back(node);
    if (NodeGroup* group = node->isEffectGroup()) {
        for (const NodePtr& member : group->getNodes()) collectRemoved(member, out);
    }
}

}  // namespace

void RemoveMultipleNodesCommand::recordTies() {
    _brokenLinks.clear();
    _brokenClones.clear();
    NodesList removed;
    for (const RemovedNode& entry : _nodes) {
        const NodeGuiPtr item = entry.nodeItem.lock();
        collectRemoved(item ? item->getNode() : nullptr, &removed);
    }
    for (const NodePtr& node : removed) {
        const EffectInstancePtr effect = node->isActivated() ? node->getEffectInstance() : nullptr;
        if (!effect) continue;
        for (const KnobIPtr& knob : effect->getKnobs_mt_safe()) {
            KnobI::ListenerDimsMap listeners;
            knob->getListeners(listeners);
            for (const auto& [weakListener, dimensions] : listeners) {
                const KnobIPtr listener = weakListener.lock();
                auto* holder = listener ? dynamic_cast<EffectInstance*>(listener->getHolder()) : nullptr;
                const NodePtr owner = holder ? holder->getNode() : nullptr;
                if (!owner || owner == node) continue;
                if (owner->getMasterNode() == node) {
                    const bool known = std::any_of(_brokenClones.begin(), _brokenClones.end(),
                                                   [&](const BrokenClone& clone) { return clone.clone.lock() == owner; });
                    if (!known) _brokenClones.push_back({owner, node});
                    continue;
                }
                for (int d = 0; d < listener->getDimension(); ++d) {
                    const std::pair<int, KnobIPtr> master = listener->getMaster(d);
                    if (master.second == knob) _brokenLinks.push_back({listener, d, knob, master.first});
                }
            }
        }
    }
}

void RemoveMultipleNodesCommand::restoreTies() {
    for (const BrokenClone& entry : _brokenClones) {
        const NodePtr clone = entry.clone.lock();
        const NodePtr master = entry.master.lock();
        const EffectInstancePtr cloneEffect = clone && clone->isActivated() ? clone->getEffectInstance() : nullptr;
        const EffectInstancePtr masterEffect = master && master->isActivated() ? master->getEffectInstance() : nullptr;
        if (cloneEffect && masterEffect && !cloneEffect->isSlave()) cloneEffect->slaveAllKnobs(masterEffect.get(), false);
    }
    for (const BrokenLink& link : _brokenLinks) {
        const KnobIPtr slave = link.slave.lock();
        const KnobIPtr master = link.master.lock();
        if (slave && master && !slave->isSlave(link.dimension)) {
            slave->slaveTo(link.dimension, master, link.masterDimension);
        }
    }
}

void RemoveMultipleNodesCommand::undo() {
    GraphCommandRedraw redraw;
    NodesGuiList restored;
    bool timelineChanged = false;
    for (const RemovedNode& entry : _nodes) {
        const NodeGuiPtr item = entry.nodeItem.lock();
        const NodePtr node = item ? item->getNode() : nullptr;
        if (!node) continue;
        NodesList outputs;
        for (const NodeWPtr& weak : entry.outputsToRestore) {
            if (const NodePtr output = weak.lock()) outputs.push_back(output);
        }
        node->activate(outputs, false, false);
        if (item->isSettingsPanelVisible() && !node->areKeyframesVisibleOnTimeline()) {
            node->showKeyframesOnTimeline(false);
            timelineChanged = true;
        }
        redraw.add(*node);
        restored.push_back(item);
    }
    restoreTies();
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
    recordTies();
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
