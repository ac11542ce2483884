#include "gui/nodegraph/DecloneMultipleNodesCommand.h"

#include "engine/app/AppInstance.h"
#include "engine/effect/EffectInstance.h"
#include "engine/node/Node.h"
#include "gui/nodegraph/NodeGui.h"

namespace Ombrix {

DecloneMultipleNodesCommand::DecloneMultipleNodesCommand(NodeGraph* /*graph*/, const NodesGuiList& nodes,
                                                         QUndoCommand* parent)
    : QUndoCommand(parent) {
    for (const NodeGuiPtr& item : nodes) {
        if (const NodePtr node = item->getNode()) _nodes.emplace_back(node, node->getMasterNode());
    }
    setText(tr("Declone node"));
}

void DecloneMultipleNodesCommand::undo() {
    for (const auto& [weak, weakMaster] : _nodes) {
        const NodePtr node = weak.lock();
        const NodePtr master = weakMaster.lock();
        if (node && master && node->getEffectInstance() && master->getEffectInstance()) {
            node->getEffectInstance()->slaveAllKnobs(master->getEffectInstance().get(), false);
        }
    }
    triggerAutoSave();
}

void DecloneMultipleNodesCommand::triggerAutoSave() const {
    for (const auto& entry : _nodes) {
        const NodePtr node = entry.first.lock();
        if (const AppInstancePtr app = node ? node->getApp() : nullptr) {
            app->triggerAutoSave();
            return;
        }
    }
}

void DecloneMultipleNodesCommand::redo() {
    for (const auto& entry : _nodes) {
        const NodePtr node = entry.first.lock();
        if (node && node->getEffectInstance() && node->getEffectInstance()->isSlave()) {
            node->getEffectInstance()->unslaveAllKnobs();
        }
    }
    triggerAutoSave();
}

}  // namespace Ombrix
