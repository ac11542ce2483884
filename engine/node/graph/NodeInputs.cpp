/*
 * Reads a node's inputs and walks the graph above it. Connections exist in two copies, Render and
 * Gui, and a method either picks one or, as the upstream search does, looks at both. Labels, hints
 * and visibility are kept apart from the connections, in the input descriptions, and
 * initializeInputs brings the two to the effect's current number of inputs. Several readers go to
 * the multi-instance parent when there is one, while others look at this node's own connections,
 * so check which kind you call.
 */
#include <algorithm>

#include "engine/effect/EffectInstance.h"
#include "engine/group/NodeGroup.h"
#include "engine/knobs/types/KnobChoice.h"
#include "engine/node/NodeImplementation.h"
#include "engine/node/graph/ConnectionEdits.h"
#include "engine/node/graph/GraphWalk.h"
#include "engine/node/graph/GroupRedirection.h"

namespace Ombrix {

namespace {

/// A multi-instance child has no connections but its parent's.
const NodeConnections& effectiveConnections(const Node& node) {
    // The reference points into the parent's state and outlives this local pointer, so it holds
    // only as long as something else owns the parent.
    const NodePtr parent = node.getParentMultiInstance();
    return stateOf(parent ? *parent : node).connections;
}

// Reads one input of the chosen copy. With `redirect`, the stored node is passed through
// resolveInputRedirection for that same copy; without it, the node comes back as it was connected.
NodePtr getInputInternal(const Node& node, ConnectionCopy copy, bool redirect, int inputNb) {
    if (const NodePtr parent = node.getParentMultiInstance()) return parent->getInput(inputNb);
    NodePtr input = stateOf(node).connections.input(copy, inputNb);
    return redirect ? resolveInputRedirection(std::move(input), copy) : input;
}

// A null `node` finds the first empty input: in {X, null, Y} it gives 1. A node connected twice
// gives the lower index, and one that is absent gives -1.
int firstIndexOf(const std::vector<NodePtr>& inputs, const Node* node) {
    const auto found =
        std::find_if(inputs.begin(), inputs.end(), [node](const NodePtr& input) { return input.get() == node; });
    return found == inputs.end() ? -1 : static_cast<int>(found - inputs.begin());
}

/// The nodes that the node's image comes from in either copy: its inputs, and across the boundary that it marks,
/// the group's Output node, the precomp's output or the group input that a group's Input node stands for.
std::vector<NodePtr> sourcesInEitherCopy(const NodePtr& node) {
    // Both copies are read because they may differ. Empty inputs come along as null and a node
    // connected in both comes twice, since nothing is filtered here.
    const Node::Implementation& state = stateOf(*node);
    std::vector<NodePtr> sources = state.connections.inputs(ConnectionCopy::Render);
    const std::vector<NodePtr> guiInputs = state.connections.inputs(ConnectionCopy::Gui);
    sources.insert(sources.end(), guiInputs.begin(), guiInputs.end());
    if (const NodeGroup* group = node->isEffectGroup()) {
        for (const bool gui : {false, true}) sources.push_back(group->getOutputNode(gui));
    } else if (state.kind == NodeKind::Precomp) {
        // The effect may not exist yet or any more; the precomp then adds no source beyond its
        // plain inputs.
        if (const EffectInstancePtr precomp = node->getEffectInstance()) {
            sources.push_back(precomp->getPrecompOutputNode());
        }
    } else if (const NodeGroupPtr group = state.kind == NodeKind::GroupInput ? state.enclosingGroup.lock() : nullptr) {
        std::vector<NodePtr> groupInputs;
        group->getInputs(&groupInputs, false);
        // The position among the group's inputs is also the input number on the group's node: the
        // Input node at index 1 stands for whatever is connected to input 1 of that node. When it
        // isn't listed, or the group has no node, nothing is added.
        const int inputNb = firstIndexOf(groupInputs, node.get());
        if (const NodePtr groupNode = inputNb == -1 ? nullptr : group->getNode()) {
            for (const ConnectionCopy copy : {ConnectionCopy::Render, ConnectionCopy::Gui}) {
                sources.push_back(stateOf(*groupNode).connections.input(copy, inputNb));
            }
        }
    }
    return sources;
}

// A null effect answers false, so callers may pass what getEffectInstance returned without a
// check.
bool isSequentialOnlyWriter(const EffectInstancePtr& effect) {
    return effect && effect->isWriter() && effect->getSequentialPreference() == eSequentialPreferenceOnlySequential;
}

}  // namespace

// Brings the stored inputs to the effect's count. Going from 4 inputs to 2 first empties inputs 2
// and 3 through storeInput, while their slots still exist, and only then shrinks the list. The
// signal comes last, so that its receivers find connections and descriptions already updated.
// Without an effect nothing changes and no signal goes out.
void Node::initializeInputs() {
    const EffectInstancePtr effect = getEffectInstance();
    if (!effect) return;
    const int count = effect->getNInputs();
    NodeConnections& connections = _imp->connections;
    for (int i = count; i < connections.inputCount(); ++i) storeInput(*this, i, nullptr, false);
    connections.resizeInputs(count);
    _imp->inputs.refresh(*effect);
    Q_EMIT inputsInitialized();
}

// Asks the effect rather than the stored connections, so the two counts can differ until
// initializeInputs has run.
int Node::getNInputs() const {
    const EffectInstancePtr effect = getEffectInstance();
    return effect ? effect->getNInputs() : 0;
}

NodePtr Node::getInput(int inputNb) const {
    return getInputInternal(*this, ConnectionCopy::Render, true, inputNb);
}

NodePtr Node::getGuiInput(int inputNb) const {
    return getInputInternal(*this, ConnectionCopy::Gui, true, inputNb);
}

NodePtr Node::getRealInput(int inputNb) const {
    return getInputInternal(*this, ConnectionCopy::Render, false, inputNb);
}

NodePtr Node::getRealGuiInput(int inputNb) const {
    return getInputInternal(*this, ConnectionCopy::Gui, false, inputNb);
}

// Hands out the list itself without a lock, so it can change under the reader. Use getInputs_copy
// where that may happen.
const std::vector<NodeWPtr>& Node::getInputs() const {
    return effectiveConnections(*this).inputsUnlocked(ConnectionCopy::Render);
}

const std::vector<NodeWPtr>& Node::getGuiInputs() const {
    return effectiveConnections(*this).inputsUnlocked(ConnectionCopy::Gui);
}

std::vector<NodeWPtr> Node::getInputs_copy() const {
    return effectiveConnections(*this).weakInputs(ConnectionCopy::Render);
}

// Looks at this node's own connections, even for a multi-instance child. A null `node` gives the
// first empty input, which hasAllInputsConnected relies on.
int Node::getInputIndex(const Node* node) const {
    return firstIndexOf(_imp->connections.inputs(ConnectionCopy::Render), node);
}

// Unlike getInputIndex, goes to the parent's connections for a multi-instance child, and answers
// -1 for null instead of finding an empty input.
int Node::inputIndex(const NodePtr& node) const {
    return node ? firstIndexOf(effectiveConnections(*this).inputs(ConnectionCopy::Render), node.get()) : -1;
}

bool Node::isInputConnected(int inputNb) const {
    return getInput(inputNb) != nullptr;
}

// Tests the stored connections without redirection, whereas isInputConnected asks whether the
// redirected input leads to a node.
bool Node::hasInputConnected() const {
    const std::vector<NodeWPtr> inputs = getInputs_copy();
    return std::any_of(inputs.begin(), inputs.end(), [](const NodeWPtr& input) { return !input.expired(); });
}

// The search for null fails only if no input is empty, so a node without inputs answers true.
bool Node::hasAllInputsConnected() const {
    return getInputIndex(nullptr) == -1;
}

// Answers false when there is no effect, as nothing can then tell which inputs are optional.
bool Node::hasMandatoryInputDisconnected() const {
    const EffectInstancePtr effect = getEffectInstance();
    const std::vector<NodePtr> inputs = _imp->connections.inputs(ConnectionCopy::Render);
    for (std::size_t i = 0; effect && i < inputs.size(); ++i) {
        if (!inputs[i] && !effect->isInputOptional(static_cast<int>(i))) return true;
    }
    return false;
}

std::string Node::getInputLabel(int inputNb) const {
    return _imp->inputs.label(inputNb);
}

// The knobs tied to the input follow its label: for "Matte", the mask's channel knob becomes
// "Matte" and the layer knob "Matte Layer". Either may be absent, and is then skipped.
void Node::setInputLabel(int inputNb, const std::string& label) {
    _imp->inputs.setLabel(inputNb, label);
    const HostParams& params = _imp->params;
    if (const auto mask = params.maskSelectors.find(inputNb); mask != params.maskSelectors.end()) {
        if (const KnobChoicePtr channel = mask->second.channel.lock()) channel->setLabel(label);
    }
    if (const KnobChoicePtr layer = getChannelSelectorKnob(inputNb)) layer->setLabel(label + " Layer");
    Q_EMIT inputEdgeLabelChanged(inputNb, QString::fromStdString(label));
}

std::string Node::getInputHint(int inputNb) const {
    return _imp->inputs.hint(inputNb);
}

void Node::setInputHint(int inputNb, const std::string& hint) {
    _imp->inputs.setHint(inputNb, hint);
}

bool Node::isInputVisible(int inputNb) const {
    return _imp->inputs.isVisible(inputNb);
}

// The signal goes out even when the visibility was already the same.
void Node::setInputVisible(int inputNb, bool visible) {
    _imp->inputs.setVisible(inputNb, visible);
    Q_EMIT inputVisibilityChanged(inputNb);
}

const std::vector<std::string>& Node::getInputLabels() const {
    return _imp->inputs.labelsUnlocked();
}

void Node::getInputNames(std::map<std::string, std::string>& inputNames) const {
    if (const NodePtr parent = getParentMultiInstance()) return parent->getInputNames(inputNames);
    // The GUI's copy: a save during a render must hold the connections that the user sees.
    const std::vector<NodePtr> inputs = _imp->connections.inputs(ConnectionCopy::Gui);
    // Connections and keys are read one after the other and may differ in length, hence the
    // smaller size as the bound. Empty inputs get no entry.
    const std::vector<std::string> keys = _imp->inputs.keys();
    for (std::size_t i = 0; i < std::min(inputs.size(), keys.size()); ++i) {
        if (inputs[i]) inputNames.emplace(keys[i], inputs[i]->getScriptName_mt_safe());
    }
}

// Searches the same keys that getInputNames writes, so a name from there leads back to its input
// number; -1 when there is none.
int Node::getInputNumberFromLabel(const std::string& label) const {
    const std::vector<std::string> keys = _imp->inputs.keys();
    const auto found = std::find(keys.begin(), keys.end(), label);
    return found == keys.end() ? -1 : static_cast<int>(found - keys.begin());
}

void Node::isNodeUpstream(const Node* node, bool* found) const {
    *found = false;
    // A node does not count as upstream of itself.
    if (!node || node == this) return;
    // A node that feeds nothing, as when a graph is built from its sources down, spares the walk. A deactivated
    // node that reads it is not in its output lists, and the output of a group or a precomp feeds what lies beyond
    // the boundary.
    const Node::Implementation& candidate = stateOf(*node);
    if (candidate.connections.outputs(ConnectionCopy::Render).empty() &&
        candidate.connections.outputs(ConnectionCopy::Gui).empty() && candidate.unlistedReaders == 0 &&
        !containerFedBy(*node)) {
        return;
    }
    // Once the node is found, no further sources are handed to the walk. Nodes already waiting may
    // still be visited, and the `||` keeps them from resetting the result.
    walkDepthFirst<NodePtr>({sharedNode(*this)}, [&](const NodePtr& visited) {
        *found = *found || visited.get() == node;
        return *found ? std::vector<NodePtr>() : sourcesInEitherCopy(visited);
    });
}

bool Node::hasSequentialOnlyNodeUpstream(std::string& nodeName) const {
    if (isSequentialOnlyWriter(getEffectInstance())) {
        nodeName = getScriptName_mt_safe();
        return true;
    }
    // Climbs only through inputs that are writers, and the first match in input order ends the
    // search. Each level replaces the name set below it, so the caller gets the name of its own
    // direct input.
    for (const NodePtr& input : _imp->connections.inputs(ConnectionCopy::Render)) {
        const EffectInstancePtr effect = input ? input->getEffectInstance() : nullptr;
        if (effect && effect->isWriter() && input->hasSequentialOnlyNodeUpstream(nodeName)) {
            nodeName = input->getScriptName_mt_safe();
            return true;
        }
    }
    return false;
}

// A node that has no effect can't be connected to either.
bool Node::canOthersConnectToThisNode() const {
    const EffectInstancePtr effect = getEffectInstance();
    return effect && _imp->kind != NodeKind::Backdrop && _imp->kind != NodeKind::GroupOutput &&
           _imp->kind != NodeKind::Viewer && !isSequentialOnlyWriter(effect);
}

// Applies to this node and to those reached through the Render inputs as connected. A node without
// an effect is passed through and does not stop the walk.
void Node::setKnobsFrozen(bool frozen) {
    walkDepthFirst<NodePtr>({sharedNode(*this)}, [frozen](const NodePtr& node) {
        if (const EffectInstancePtr effect = node->getEffectInstance()) effect->setKnobsFrozen(frozen);
        return stateOf(*node).connections.inputs(ConnectionCopy::Render);
    });
}

}  // namespace Ombrix
