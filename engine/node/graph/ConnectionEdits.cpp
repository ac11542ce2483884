#include "engine/node/graph/ConnectionEdits.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "engine/app/AppInstance.h"
#include "engine/base/geometry/RectD.h"
#include "engine/group/NodeGroup.h"
#include "engine/node/NodeImplementation.h"
#include "engine/node/graph/GraphWalk.h"
#include "engine/node/graph/GroupRedirection.h"
#include "engine/node/graph/NodeHash.h"
#include "engine/output/OutputEffectInstance.h"

namespace Ombrix {

namespace {

constexpr ConnectionCopy kBothCopies[] = {ConnectionCopy::Render, ConnectionCopy::Gui};

/// Nothing when the action fails. A failure that leaves the region empty does not count: a reader without a file
/// answers that way.
std::optional<RectD> regionOfDefinition(const Node& node, double time) {
    RectD region;
    const EffectInstancePtr effect = node.getEffectInstance();
    if (!effect) return std::nullopt;
    bool isProjectFormat = false;
    const StatusEnum status = effect->getRegionOfDefinition_public(node.getHashValue(), time, RenderScale(1.),
                                                                   ViewIdx(0), &region, &isProjectFormat);
    if (status == eStatusFailed && !region.isNull()) return std::nullopt;
    return region;
}

/// A single-resolution effect needs all its inputs to have one region, which starts at the origin.
ConnectInputStatusEnum checkSingleResolutionConnection(const Node& node, const Node& input) {
    const double time = stateOf(node).currentFrame();
    const std::optional<RectD> region = regionOfDefinition(input, time);
    if (!region) return eConnectInputStatusNotConnectable;
    if (region->x1 != 0 || region->y1 != 0) return eConnectInputStatusMultiResolutionUnsupported;
    for (int i = 0; i < node.getNInputs(); ++i) {
        const NodePtr other = node.getInput(i);
        if (!other) continue;
        const std::optional<RectD> otherRegion = regionOfDefinition(*other, time);
        if (!otherRegion) return eConnectInputStatusNotConnectable;
        if (*otherRegion != *region) return eConnectInputStatusMultiResolutionUnsupported;
    }
    return eConnectInputStatusOk;
}

ConnectInputStatusEnum compareWithConnectedStreams(const Node& node, const EffectInstance& effect,
                                                   const EffectInstance& input) {
    for (const NodePtr& connected : stateOf(node).connections.inputs(ConnectionCopy::Gui)) {
        const EffectInstancePtr other = connected ? connected->getEffectInstance() : nullptr;
        if (!other) continue;
        if (!effect.supportsMultipleClipPARs() && other->getAspectRatio(-1) != input.getAspectRatio(-1)) {
            return eConnectInputStatusDifferentPixelAspect;
        }
        if (std::abs(other->getFrameRate() - input.getFrameRate()) > 0.01) return eConnectInputStatusDifferentFrameRate;
    }
    return eConnectInputStatusOk;
}

/// The group's Input node for that input, or null.
NodePtr groupInputFor(const NodeGroup& group, int inputNb) {
    std::vector<NodePtr> groupInputs;
    group.getInputs(&groupInputs, false);
    return inputNb >= 0 && inputNb < static_cast<int>(groupInputs.size()) ? groupInputs[inputNb] : nullptr;
}

/// The nodes that read `node`'s image in either copy, across the boundaries that they or it mark, except into
/// `group`: that way lies what reads the group node, which the plain test sees.
std::vector<NodePtr> readersInEitherCopy(const NodePtr& node, const Node& group) {
    const NodeConnections& connections = stateOf(*node).connections;
    std::vector<NodePtr> readers;
    for (const ConnectionCopy copy : kBothCopies) {
        for (const NodePtr& reader : connections.outputs(copy)) {
            readers.push_back(reader);
            const NodeGroup* inner = reader->isEffectGroup();
            for (const int inputNb :
                 inner ? stateOf(*reader).connections.slotsHolding(copy, node) : std::vector<int>()) {
                readers.push_back(groupInputFor(*inner, inputNb));
            }
        }
    }
    if (const NodePtr container = containerFedBy(*node); container.get() != &group) readers.push_back(container);
    return readers;
}

/// Whether `input` is, or reads, the Input node that stands for input `inputNb` of the group `node`. Connected
/// there, that input would feed itself: no walk over the plain connections sees it, as the group node lies on no
/// path between them, but every look through the boundary would go round for ever.
bool feedsOwnGroupInput(const Node& node, const NodePtr& input, int inputNb) {
    const NodeGroup* group = node.isEffectGroup();
    const NodePtr standIn = group && input ? groupInputFor(*group, inputNb) : nullptr;
    if (!standIn) return false;
    // Down from the Input node, which usually meets no more than the inside of the group. A reader that was taken
    // out of the graph is in no output list, and only the walk up from `input` finds it.
    bool reads = false;
    bool hasHiddenReaders = false;
    walkDepthFirst<NodePtr>({standIn}, [&](const NodePtr& visited) {
        reads = reads || visited == input;
        hasHiddenReaders = hasHiddenReaders || stateOf(*visited).unlistedReaders > 0;
        return reads || hasHiddenReaders ? std::vector<NodePtr>() : readersInEitherCopy(visited, node);
    });
    if (hasHiddenReaders && !reads) input->isNodeUpstream(standIn.get(), &reads);
    return reads;
}

/// Whether the connection would close a loop, in the plain graph or through a group's boundary.
bool closesCycle(const Node& node, const NodePtr& input, int inputNb) {
    return !node.checkIfConnectingInputIsOk(input.get()) || feedsOwnGroupInput(node, input, inputNb);
}

void rehashAfterInputChange(Node& node) {
    if (stateOf(node).isCreatingNodeTree()) return;
    node.computeHash();
    if (const NodeGroup* group = node.isEffectGroup()) {
        NodesList readers;
        group->getInputsOutputs(&readers, false);
        incrementKnobsAges(readers);
    }
}

/// Ends `edit`, if any, once the hashes are new: the script callback may render.
void reactToInputChanges(Node& node, std::initializer_list<int> inputNbs, bool guiOnly, ConnectionEdit* edit) {
    for (const int inputNb : inputNbs) Q_EMIT node.inputChanged(inputNb);
    if (stateOf(node).isProjectClosing()) return;

    {
        const ScopedInputEdition edition(node);
        if (!guiOnly) {
            for (const int inputNb : inputNbs) node.onInputChanged(inputNb);
        }
        rehashAfterInputChange(node);
        if (edit) edit->done();
        for (const int inputNb : inputNbs) node.runInputChangedCallback(inputNb);
    }
    // The last render may have ended after the edit saw it and before the change was held back for it: that render
    // found nothing to apply, and no other may come to apply it.
    if (guiOnly && !node.isNodeRendering()) node.dequeueActions();
}

}  // namespace

bool acceptsInput(const Node& node, const NodePtr& input, int inputNb, bool checkGeometry) {
    const EffectInstancePtr effect = node.getEffectInstance();
    if (!effect || !stateOf(node).connections.hasInput(inputNb) || effect->isInputRotoBrush(inputNb)) return false;
    if (closesCycle(node, input, inputNb) || !input->getEffectInstance()) return false;
    return !checkGeometry || effect->supportsMultiResolution() ||
           checkSingleResolutionConnection(node, *input) == eConnectInputStatusOk;
}

ConnectionEdit::ConnectionEdit(Node& node) : _node(node) {
    // Closed before the look, so that a render is either counted by it or waits for the new hash.
    stateOf(node).renderingFlags.beginDequeue();
    _guiOnly = node.isNodeRendering();
    const EffectInstancePtr effect = node.getEffectInstance();
    if (effect && !stateOf(node).beingDestroyed) {
        // A writer's range stops at a change of its own inputs.
        if (auto* output = dynamic_cast<OutputEffectInstance*>(effect.get()); output && !node.isEffectViewer()) {
            output->setRenderStopReason(
                OutputEffectInstance::tr("Stopped: the writer's input changed while it rendered."));
        }
        effect->abortAnyEvaluation(true);
        abortGroupWriterRenders(node, true);
    }
}

void ConnectionEdit::done() {
    if (!std::exchange(_isOpen, false)) return;
    // Within a batch, the hashes below the node are new only when it closes.
    holdRendersUntilRehashed(_node);
    stateOf(_node).renderingFlags.endDequeue();
}

void storeInputInCopy(Node& node, ConnectionCopy copy, int inputNb, const NodePtr& input) {
    Node::Implementation& state = stateOf(node);
    const NodePtr previous = state.connections.setInput(copy, inputNb, input);
    if (previous == input) return;
    if (!state.listedByInputs) {
        if (previous) --stateOf(*previous).unlistedReaders;
        if (input) ++stateOf(*input).unlistedReaders;
        return;
    }
    if (previous) stateOf(*previous).connections.removeOutput(copy, node.weak_from_this());
    if (input) stateOf(*input).connections.addOutput(copy, node.weak_from_this());
    if (copy != ConnectionCopy::Gui) return;
    if (previous) Q_EMIT previous->outputsChanged();
    if (input) Q_EMIT input->outputsChanged();
}

void removeInputSlotInCopy(Node& node, ConnectionCopy copy, int inputNb) {
    const NodeConnections& connections = stateOf(node).connections;
    if (!connections.hasInput(inputNb)) return;
    const int count = connections.inputCount();
    for (int i = inputNb; i < count; ++i) storeInputInCopy(node, copy, i, connections.input(copy, i + 1));
    if (copy != ConnectionCopy::Gui) return;
    for (int i = inputNb; i < count; ++i) Q_EMIT node.inputChanged(i);
}

void storeInput(Node& node, int inputNb, const NodePtr& input, bool guiOnly) {
    if (!guiOnly) storeInputInCopy(node, ConnectionCopy::Render, inputNb, input);
    storeInputInCopy(node, ConnectionCopy::Gui, inputNb, input);
}

void changeInput(Node& node, int inputNb, const NodePtr& input, bool guiOnly) {
    storeInput(node, inputNb, input, guiOnly);
    if (!stateOf(node).beingDestroyed) reactToInputChanges(node, {inputNb}, guiOnly, nullptr);
}

void changeInput(Node& node, int inputNb, const NodePtr& input, ConnectionEdit& edit) {
    storeInput(node, inputNb, input, edit.guiOnly());
    if (!stateOf(node).beingDestroyed) reactToInputChanges(node, {inputNb}, edit.guiOnly(), &edit);
}

void setListedByInputs(Node& node, bool listed) {
    Node::Implementation& state = stateOf(node);
    if (std::exchange(state.listedByInputs, listed) == listed) return;
    for (const ConnectionCopy copy : kBothCopies) {
        for (const NodePtr& input : state.connections.inputs(copy)) {
            if (!input) continue;
            Node::Implementation& upstream = stateOf(*input);
            listed ? upstream.connections.addOutput(copy, node.weak_from_this())
                   : upstream.connections.removeOutput(copy, node.weak_from_this());
            upstream.unlistedReaders += listed ? -1 : 1;
            if (copy == ConnectionCopy::Gui) Q_EMIT input->outputsChanged();
        }
    }
}

ScopedInputEdition::ScopedInputEdition(Node& node) : _node(node), _exceptionsAtStart(std::uncaught_exceptions()) {
    _node.beginInputEdition();
}

ScopedInputEdition::~ScopedInputEdition() noexcept(false) {
    if (std::uncaught_exceptions() > _exceptionsAtStart) {
        --stateOf(_node).inputEdition.depth;
    } else {
        _node.endInputEdition(true);
    }
}

bool Node::checkIfConnectingInputIsOk(const Node* input) const {
    if (!input || input == this) return false;
    bool closesCycle = false;
    input->isNodeUpstream(this, &closesCycle);
    return !closesCycle;
}

ConnectInputStatusEnum Node::canConnectInput(const NodePtr& input, int inputNumber) const {
    if (input && input->canOthersConnectToThisNode() && getEffectInstance() && _imp->connections.hasInput(inputNumber) &&
        _imp->connections.input(ConnectionCopy::Gui, inputNumber)) {
        return eConnectInputStatusAlreadyConnected;
    }
    return canReplaceInput(input, inputNumber);
}

ConnectInputStatusEnum Node::canReplaceInput(const NodePtr& input, int inputNumber) const {
    const EffectInstancePtr effect = getEffectInstance();
    if (!effect || !input || !input->canOthersConnectToThisNode()) return eConnectInputStatusNotConnectable;
    if (!_imp->connections.hasInput(inputNumber)) return eConnectInputStatusIndexOutOfRange;
    if (const NodeGroup* group = input->isEffectGroup(); group && !group->getOutputNode(true)) {
        return eConnectInputStatusGroupWithoutOutput;
    }
    if (getParentMultiInstance() || input->getParentMultiInstance()) return eConnectInputStatusAlreadyConnected;
    if (closesCycle(*this, input, inputNumber)) return eConnectInputStatusCycle;
    if (effect->isInputRotoBrush(inputNumber)) return eConnectInputStatusIndexOutOfRange;
    if (!effect->supportsMultiResolution()) {
        const ConnectInputStatusEnum status = checkSingleResolutionConnection(*this, *input);
        if (status != eConnectInputStatusOk) return status;
    }
    return compareWithConnectedStreams(*this, *effect, *input->getEffectInstance());
}

bool Node::connectInput(const NodePtr& input, int inputNumber) {
    if (getRealGuiInput(inputNumber) || !acceptsInput(*this, input, inputNumber, !_imp->isLoadingProject())) {
        return false;
    }
    ConnectionEdit edit(*this);
    storeInput(*this, inputNumber, input, edit.guiOnly());
    if (const AppInstancePtr app = getApp()) app->recheckInvalidExpressions();
    reactToInputChanges(*this, {inputNumber}, edit.guiOnly(), &edit);
    return true;
}

bool Node::replaceInput(const NodePtr& input, int inputNumber) {
    if (!acceptsInput(*this, input, inputNumber, true)) return false;
    ConnectionEdit edit(*this);
    changeInput(*this, inputNumber, input, edit);
    return true;
}

int Node::disconnectInput(int inputNumber) {
    if (!_imp->connections.input(ConnectionCopy::Gui, inputNumber)) return -1;
    ConnectionEdit edit(*this);
    changeInput(*this, inputNumber, nullptr, edit);
    return _imp->beingDestroyed ? -1 : inputNumber;
}

int Node::disconnectInput(Node* input) {
    if (!input) return -1;
    const std::vector<int> slots = _imp->connections.slotsHolding(ConnectionCopy::Gui, input->weak_from_this());
    return slots.empty() ? -1 : disconnectInput(slots.front());
}

void Node::switchInput0And1() {
    const EffectInstancePtr effect = getEffectInstance();
    const int count = _imp->connections.inputCount();
    if (!effect || count < 2) return;
    std::vector<int> images;
    for (int i = 0; i < count; ++i) {
        if (!effect->isInputMask(i)) images.push_back(i);
    }
    if (images.empty()) return;
    const int a = images[0];
    const int lastOther = a == count - 1 ? count - 2 : count - 1;
    const int b = images.size() > 1 ? images[1] : lastOther;

    ConnectionEdit edit(*this);
    const NodePtr inputA = _imp->connections.input(ConnectionCopy::Gui, a);
    const NodePtr inputB = _imp->connections.input(ConnectionCopy::Gui, b);
    storeInput(*this, a, inputB, edit.guiOnly());
    storeInput(*this, b, inputA, edit.guiOnly());
    reactToInputChanges(*this, {a, b}, edit.guiOnly(), &edit);
}

}  // namespace Ombrix
