#include "gui/nodegraph/SwitchInputsCommand.h"

#include "gui/nodegraph/NodeGui.h"

namespace Ombrix {

SwitchInputsCommand::SwitchInputsCommand(const NodesGuiList& nodes, QUndoCommand* parent)
    : QUndoCommand(parent), _nodes(nodes.begin(), nodes.end()) {
    setText(tr("Switch Inputs 1 and 2"));
}

void SwitchInputsCommand::swap() {
    for (const NodeGuiWPtr& weak : _nodes) {
        if (const NodeGuiPtr item = weak.lock()) item->onSwitchInputActionTriggered();
    }
}

void SwitchInputsCommand::undo() {
    swap();
}

void SwitchInputsCommand::redo() {
    swap();
}

}  // namespace Ombrix
