#include "gui/nodegraph/DecloneMultipleNodesCommand.h"

#include "engine/app/AppInstance.h"
#include "engine/effect/EffectInstance.h"
#include "engine/knobs/core/KnobI.h"
#include "engine/node/Node.h"
#include "gui/nodegraph/NodeGui.h"

namespace Ombrix {

DecloneMultipleNodesCommand::DecloneMultipleNodesCommand(NodeGraph* /*graph*/, const NodesGuiList& nodes,
                                                         QUndoCommand* parent)
    : QUndoCommand(parent) {
    for (const NodeGuiPtr& item : nodes) {
        if (const NodePtr node = item->getNode()) _nodes.push_back({node, node->getMasterNode(), {}});
    }
    setText(tr("Declone node"));
}

void DecloneMultipleNodesCommand::undo() {
    for (const Declone& entry : _nodes) {
        const NodePtr node = entry.node.lock();
        const NodePtr master = entry.master.lock();
        if (node && master && node->getEffectInstance() && master->getEffectInstance()) {
            node->getEffectInstance()->slaveAllKnobs(master->getEffectInstance().get(), false);
            for (const OwnExpression& own : entry.expressions) {
                const KnobIPtr knob = own.knob.lock();
                if (!knob || knob->getExpression(own.dimension) == own.expression) continue;
                if (own.expression.empty()) {
                    knob->clearExpression(own.dimension, true);
                } else {
                    knob->setExpression(own.dimension, own.expression, own.hasRetVariable, false);
                }
            }
        }
    }
    triggerAutoSave();
}

void DecloneMultipleNodesCommand::triggerAutoSave() const {
    for (const Declone& entry : _nodes) {
        const NodePtr node = entry.node.lock();
        if (const AppInstancePtr app = node ? node->getApp() : nullptr) {
            app->triggerAutoSave();
            return;
        }
    }
}

void DecloneMultipleNodesCommand::redo() {
    for (Declone& entry : _nodes) {
        const NodePtr node = entry.node.lock();
        if (node && node->getEffectInstance() && node->getEffectInstance()->isSlave()) {
            entry.expressions.clear();
            for (const KnobIPtr& knob : node->getEffectInstance()->getKnobs_mt_safe()) {
                for (int d = 0; d < knob->getDimension(); ++d) {
                    entry.expressions.push_back(
                        {knob, d, knob->getExpression(d), knob->isExpressionUsingRetVariable(d)});
                }
            }
            node->getEffectInstance()->unslaveAllKnobs();
        }
    }
    triggerAutoSave();
}

}  // namespace Ombrix
