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

bool same(const std::vector<NodeWPtr>& a, const std::vector<NodeWPtr>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].lock() != b[i].lock()) return false;
    }
    return true;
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
        // A node that a script rewired since the step is left as the script made it: switching it again would move
        // the script's source to the other input and lose the one it replaced.
        if (!same(inputsOf(*node), forward ? entry.before : entry.after)) continue;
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
