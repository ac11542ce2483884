#include "gui/nodegraph/SwitchInputsCommand.h"

#include "engine/node/Node.h"
#include "gui/nodegraph/NodeGui.h"

namespace Ombrix {

namespace {

std::vector<NodeWPtr> inputsOf(const Node& node) {
    std::vector<NodeWPtr> inputs;
    for (int i = 0; i < node.getNInputs(); ++i) inputs.push_back(node.getRealGuiInput(i));
    return inputs;
}

/// Whether the switch may run again on inputs that hold `now`: the two inputs that it exchanged hold what it found
/// there (`expected` is `before` for a redo, `after` for an undo), whatever a script did with the node's other inputs.
/// A switch that exchanged nothing, as of two empty inputs, has nothing to do again.
bool maySwitchAgain(const std::vector<NodeWPtr>& now, const std::vector<NodeWPtr>& before,
                    const std::vector<NodeWPtr>& after, const std::vector<NodeWPtr>& expected) {
    if (now.size() != expected.size() || before.size() != after.size() || before.size() != expected.size()) {
        return false;
    }
    bool exchanged = false;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (before[i].lock() == after[i].lock()) continue;
        exchanged = true;
        if (now[i].lock() != expected[i].lock()) return false;
    }
    return exchanged;
}

}  // namespace

SwitchInputsCommand::SwitchInputsCommand(const NodesGuiList& nodes, QUndoCommand* parent) : QUndoCommand(parent) {
    for (const NodeGuiPtr& item : nodes) _nodes.push_back({item, {}, {}});
    setText(tr("Switch Inputs 1 and 2"));
}

void SwitchInputsCommand::swap(bool forward) {
    for (Switched& entry : _nodes) {
        const NodeGuiPtr item = entry.item.lock();
        const NodePtr node = item ? item->getNode() : nullptr;
        if (!node) continue;
        if (!_done) {
            entry.before = inputsOf(*node);
            item->onSwitchInputActionTriggered();
            entry.after = inputsOf(*node);
            continue;
        }
        // A node whose switched inputs a script rewired since the step is left as the script made it: switching it
        // again would move the script's source to the other input and lose the one it replaced.
        if (!maySwitchAgain(inputsOf(*node), entry.before, entry.after, forward ? entry.before : entry.after)) {
            continue;
        }
        item->onSwitchInputActionTriggered();
    }
    _done = true;
}

void SwitchInputsCommand::undo() {
    swap(false);
}

void SwitchInputsCommand::redo() {
    swap(true);
}

}  // namespace Ombrix
