/*
 * Cuts clones loose from their masters as one undoable step and ties them back on undo. The
 * constructor only records weak node and master pairs; redo does the cutting, and the undo stack
 * runs it once when the command is pushed. What redo saves lets undo restore the clone's own
 * expressions and find the parameters edited since. Both directions check the present link first,
 * because it can change between them.
 */
#include "gui/nodegraph/DecloneMultipleNodesCommand.h"

#include <utility>

#include "engine/app/AppInstance.h"
#include "engine/effect/EffectInstance.h"
#include "engine/knobs/core/KnobI.h"
#include "engine/node/Node.h"
#include "gui/knobs/KnobSnapshot.h"
#include "gui/nodegraph/NodeGui.h"

namespace Ombrix {

DecloneMultipleNodesCommand::DecloneMultipleNodesCommand(NodeGraph* /*graph*/, const NodesGuiList& nodes,
                                                         QUndoCommand* parent)
    : QUndoCommand(parent) {
    for (const NodeGuiPtr& item : nodes) {
        // A node that is no clone is recorded too; redo passes over it because its effect is not a
        // slave.
        if (const NodePtr node = item->getNode()) _nodes.push_back({node, node->getMasterNode(), {}});
    }
    setText(tr("Declone node"));
}

void DecloneMultipleNodesCommand::undo() {
    for (Declone& entry : _nodes) {
        const NodePtr node = entry.node.lock();
        const NodePtr master = entry.master.lock();
        // Cleared even when the node or its master is gone, so an undo acts only on what the
        // latest redo cut.
        if (!std::exchange(entry.decloned, false)) continue;
        // A node that a script made a clone again meanwhile stays the clone it now is.
        if (node && master && node->getEffectInstance() && master->getEffectInstance() &&
            !node->getEffectInstance()->isSlave()) {
            const EffectInstancePtr effect = node->getEffectInstance();
            // Following the master again hides what the node was given since the declone: it is kept for the redo.
            entry.ownStates.clear();
            for (const OwnState& left : std::exchange(entry.left, {})) {
                const KnobIPtr knob = left.knob.lock();
                // The probe starts from the state that redo left; a change reported against the
                // live parameter means it was edited since.
                const KnobIPtr probe = knob ? createDetachedCopyOfKnob(left.copy) : nullptr;
                if (probe && probe->cloneAndCheckIfChanged(knob.get())) {
                    entry.ownStates.push_back({knob, createDetachedCopyOfKnob(knob)});
                }
            }
            // Must follow the copies above, which need the clone's own values, and precede the
            // isSlave tests below, which need the new links.
            effect->slaveAllKnobs(master->getEffectInstance().get(), false);
            // A parameter that does not follow the master keeps its state anyway, and any edit made to it later.
            std::vector<OwnState> hidden;
            for (OwnState& own : entry.ownStates) {
                const KnobIPtr knob = own.knob.lock();
                for (int d = 0; knob && d < knob->getDimension(); ++d) {
                    if (!knob->isSlave(d)) continue;
                    // One following dimension is enough. The entry is moved from here, so without
                    // the break a second one would push an emptied entry.
                    hidden.push_back(std::move(own));
                    break;
                }
            }
            entry.ownStates = std::move(hidden);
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
    // The first node still alive with an application makes the request and ends the loop, so
    // several nodes cause one request.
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
        const EffectInstancePtr effect = node ? node->getEffectInstance() : nullptr;
        // Only a clone of the master it had: one that a script cut loose, or tied to another node, stays as it is.
        if (!effect || !effect->isSlave() || node->getMasterNode() != entry.master.lock()) {
            entry.ownStates.clear();
            continue;
        }
        // Read before the link is cut, since cutting it replaces the clone's own expressions.
        entry.expressions.clear();
        for (const KnobIPtr& knob : effect->getKnobs_mt_safe()) {
            for (int d = 0; d < knob->getDimension(); ++d) {
                entry.expressions.push_back({knob, d, knob->getExpression(d), knob->isExpressionUsingRetVariable(d)});
            }
        }
        effect->unslaveAllKnobs();
        entry.decloned = true;
        // Copied before ownStates is put back: the values restored below then still differ from
        // these copies at the next undo, which keeps them for another redo.
        entry.left.clear();
        for (const KnobIPtr& knob : effect->getKnobs_mt_safe()) {
            if (KnobIPtr copy = createDetachedCopyOfKnob(knob)) entry.left.push_back({knob, std::move(copy)});
        }
        for (const OwnState& own : std::exchange(entry.ownStates, {})) {
            if (const KnobIPtr knob = own.knob.lock()) knob->cloneAndUpdateGui(own.copy.get());
        }
    }
    triggerAutoSave();
}

}  // namespace Ombrix
