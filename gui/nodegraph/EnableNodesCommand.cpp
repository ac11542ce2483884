#include "gui/nodegraph/EnableNodesCommand.h"

#include "engine/effect/EvaluationBatch.h"
#include "engine/knobs/types/KnobBool.h"
#include "engine/node/Node.h"
#include "gui/nodegraph/NodeGui.h"

namespace Ombrix {

EnableNodesCommand::EnableNodesCommand(const NodesGuiList& nodes, bool enable, QUndoCommand* parent)
    : QUndoCommand(parent), _enable(enable) {
    for (const NodeGuiPtr& item : nodes) {
        // The node's own switch, which undo gives back: a node outside its lifetime, or inside a disabled group,
        // reads as disabled with its switch off.
        const NodePtr node = item->getNode();
        const KnobBoolPtr knob = node ? node->getDisabledKnob() : nullptr;
        if (node) _nodes.emplace_back(node, knob && knob->getValue());
    }
}

void EnableNodesCommand::undo() {
    // What lies below the switched nodes is refreshed once, after the last switch.
    const EvaluationBatch_RAII batch;
    for (const auto& [weak, wasDisabled] : _nodes) {
        if (const NodePtr node = weak.lock()) node->setNodeDisabled(wasDisabled);
    }
    setText(_enable ? tr("Enable nodes") : tr("Disable nodes"));
}

void EnableNodesCommand::redo() {
    const EvaluationBatch_RAII batch;
    for (const auto& entry : _nodes) {
        if (const NodePtr node = entry.first.lock()) node->setNodeDisabled(!_enable);
    }
    setText(_enable ? tr("Enable nodes") : tr("Disable nodes"));
}

}  // namespace Ombrix
