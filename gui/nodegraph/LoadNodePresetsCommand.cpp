#include "gui/nodegraph/LoadNodePresetsCommand.h"

#include "engine/app/AppInstance.h"
#include "engine/effect/EffectInstance.h"
#include "engine/group/NodeCollection.h"
#include "engine/group/NodeGroup.h"
#include "engine/knobs/core/KnobI.h"
#include "engine/node/Node.h"
#include "engine/serialization/NodeSerialization.h"
#include "gui/nodegraph/NodeGui.h"

namespace Ombrix {

namespace {

/// Replaces the node's state by a record's: its values, then its links and expressions against the nodes around the
/// node. The node's own links and expressions go first, so that each state is given exactly.
void load(const NodePtr& node, const NodeSerialization& record) {
    for (const KnobIPtr& knob : node->getKnobs()) {
        for (int i = 0; i < knob->getDimension(); ++i) {
            if (knob->isSlave(i)) knob->unSlave(i, false);
            if (!knob->getExpression(i).empty()) knob->clearExpression(i, true);
        }
    }
    // A record lists only the parameters that differ from their defaults: the others go back to them, so that
    // loading a state gives exactly that state, and undo gives back values the presets changed from their defaults.
    for (const KnobIPtr& knob : node->getKnobs()) {
        if (knob->isContainer() || knob->isUserKnob() || !knob->getIsPersistent()) continue;
        for (int i = 0; i < knob->getDimension(); ++i) knob->resetToDefaultValueWithoutSecretNessAndEnabledNess(i);
    }
    node->loadKnobs(record);
    NodesList around;
    if (const NodeCollectionPtr group = node->getGroup()) group->getActiveNodes(&around);
    if (NodeGroup* inner = node->isEffectGroup()) inner->getActiveNodes(&around);
    node->restoreKnobsLinks(record, around, {});
    if (const EffectInstancePtr effect = node->getEffectInstance()) effect->incrHashAndEvaluate(true, true);
    if (const AppInstancePtr app = node->getApp()) app->triggerAutoSave();
}

}  // namespace

LoadNodePresetsCommand::LoadNodePresetsCommand(const NodeGuiPtr& node,
                                               const std::list<NodeSerializationPtr>& serializations,
                                               QUndoCommand* parent)
    : QUndoCommand(parent), _node(node), _newSerializations(serializations) {}

void LoadNodePresetsCommand::redo() {
    const NodeGuiPtr item = _node.lock();
    const NodePtr node = item ? item->getNode() : nullptr;
    setText(tr("Load presets"));
    if (!node || _newSerializations.empty() || !_newSerializations.front()) return;
    if (!_firstRedoCalled) _oldSerialization = std::make_shared<NodeSerialization>(node, false);
    load(node, *_newSerializations.front());
    _firstRedoCalled = true;
}

void LoadNodePresetsCommand::undo() {
    const NodeGuiPtr item = _node.lock();
    const NodePtr node = item ? item->getNode() : nullptr;
    setText(tr("Load presets"));
    if (!node || !_oldSerialization) return;
    // The captured state's links and expressions come back with its values.
    load(node, *_oldSerialization);
}

}  // namespace Ombrix
