/*
 * Links the nodes of a collection to each other, cuts links, and fits a newly created node to the
 * selected one. A new link goes through `connectToFreeInput`, which asks the reading node before
 * it connects; a forced link to a slot in use goes through `insertBefore`, which restores the old
 * link when a step is refused. The other functions work out which nodes and which slot are meant
 * and then hand over to these two. Throughout, `input` is the upstream node and `output` the node
 * that reads it.
 */
#include <QDateTime>

#include "engine/app/AppManager.h"
#include "engine/group/CollectionText.h"
#include "engine/group/NodeCollection.h"
#include "engine/node/Node.h"
#include "engine/output/OutputEffectInstance.h"

namespace Ombrix {

namespace {

void warnAboutInputSizes(const Node& node) {
    const QString name = QString::fromStdString(node.getScriptName());
    LogEntry::LogEntryColor color;
    color.colorSet = node.getColor(&color.r, &color.g, &color.b);
    appPTR->writeToErrorLog_mt_safe(name, QDateTime::currentDateTime(),
                                    CollectionText::tr("Warning: %1 does not support inputs of different sizes but its "
                                                       "inputs produce different output size. Please check this.")
                                        .arg(name),
                                    false, color);
}

// A null `input` counts as success and changes nothing, so `disconnectNodes` can pass on a bridge
// that doesn't exist without testing for it.
bool connectToFreeInput(int inputNumber, const NodePtr& input, const NodePtr& output) {
    if (!input) return true;
    switch (output->canConnectInput(input, inputNumber)) {
        // Different sizes only earn a warning: the link is still attempted, as it is for a
        // different pixel aspect or frame rate.
        case eConnectInputStatusMultiResolutionUnsupported:
            warnAboutInputSizes(*output);
            [[fallthrough]];
        case eConnectInputStatusOk:
        case eConnectInputStatusDifferentPixelAspect:
        case eConnectInputStatusDifferentFrameRate:
            return output->connectInput(input, inputNumber);
        default:
            return false;
    }
}

/// Puts `input` between `output` and the node that feeds it, or changes nothing.
bool insertBefore(int inputNumber, const NodePtr& input, const NodePtr& output, const NodePtr& existing) {
    if (output->disconnectInput(inputNumber) < 0) return false;

    const bool takesExisting = input && input != existing && input->getNInputs() > 0;
    const int slot = takesExisting ? input->getPreferredInputForConnection() : -1;
    // With A feeding V and B to be inserted, this makes A feed B, and the next line makes B feed
    // V. A B without inputs can't take A over, so it replaces A in the slot.
    const bool rerouted = takesExisting && connectToFreeInput(slot, existing, input);
    // The two flags are also equal when there was nothing to reroute. They differ only when
    // `input` should have taken the old feed and was refused.
    if (rerouted == takesExisting && connectToFreeInput(inputNumber, input, output)) return true;

    if (rerouted) input->disconnectInput(slot);
    output->connectInput(existing, inputNumber);
    return false;
}

/// Connects `source` to the input that `target` prefers. With `force` that may be one in use. False when it has none
/// to offer.
bool connectToPreferredInput(const NodePtr& source, const NodePtr& target, bool force) {
    int slot = target->getPreferredInputForConnection();
    if (slot == -1 && force) slot = target->getPreferredInput();
    if (slot == -1) return false;
    NodeCollection::connectNodes(slot, source, target, force);
    return true;
}

void moveOutputs(const NodePtr& from, const NodePtr& to) {
    std::map<NodePtr, int> outputs;
    from->getOutputsConnectedToThisNode(&outputs);
    for (const auto& [downstream, inputNumber] : outputs) {
        if (!downstream->getParentMultiInstanceName().empty()) continue;
        NodeCollection::disconnectNodes(from, downstream);
        // A reader that refuses `to` goes back to `from` on the same input, so it isn't left
        // unconnected.
        if (!NodeCollection::connectNodes(inputNumber, to, downstream)) downstream->connectInput(from, inputNumber);
    }
}

}  // namespace

bool NodeCollection::connectNodes(int inputNumber, const NodePtr& input, const NodePtr& output, bool force) {
    const NodePtr existing = force ? output->getRealInput(inputNumber) : nullptr;
    return existing ? insertBefore(inputNumber, input, output, existing)
                    : connectToFreeInput(inputNumber, input, output);
}

bool NodeCollection::connectNodes(int inputNumber, const std::string& inputName, const NodePtr& output) const {
    const NodePtr input = getNodeByName(inputName);
    return input && connectNodes(inputNumber, input, output);
}

bool NodeCollection::disconnectNodes(const NodePtr& input, const NodePtr& output, bool autoReconnect) {
    const int inputNumber = output->inputIndex(input);
    if (inputNumber == -1) return false;

    // Looked up before the link is cut. With A feeding B and B feeding C, cutting B from C leaves
    // A feeding C in B's old slot. Unless `input` has exactly one input, there is no bridge.
    const NodePtr bridge = autoReconnect && input->getNInputs() == 1 ? input->getRealInput(0) : nullptr;
    if (output->disconnectInput(input.get()) < 0) return false;
    connectToFreeInput(inputNumber, bridge, output);
    return true;
}

bool NodeCollection::autoConnectNodes(const NodePtr& selected, const NodePtr& created) {
    if (selected->getNInputs() == 0 && created->getNInputs() == 0) return false;
    if (selected->isOutputNode() && created->isOutputNode()) return false;

    bool connected = false;
    if (selected->isOutputNode() || (!created->isOutputNode() && created->getNInputs() == 0)) {
        connected = connectToPreferredInput(created, selected, true);
    } else {
        // Has to come before `selected` is linked to `created`; afterwards `created` would itself
        // be among the outputs to move.
        if (!created->isOutputNode()) moveOutputs(selected, created);
        connected = connectToPreferredInput(selected, created, false);
    }

    std::list<OutputEffectInstance*> outputs;
    created->hasOutputNodesConnected(&outputs);
    for (OutputEffectInstance* output : outputs) {
        if (output->getNode()->isEffectViewer()) output->renderCurrentFrame(true);
    }
    return connected;
}

}  // namespace Ombrix
