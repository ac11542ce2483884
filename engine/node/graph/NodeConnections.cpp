/*
 * Stores a node's neighbours as weak pointers, in one copy for renders and one for the node graph,
 * behind a single mutex. Readers get copies of the lists, so they can call the neighbours after
 * the lock is released. Each call changes this node's side alone: whoever sets an input must also
 * update the output lists of the old and new neighbour. Both copies keep the same number of slots,
 * which inputCount() and pendingInputs() rely on.
 */
#include "engine/node/graph/NodeConnections.h"

#include <algorithm>
#include <utility>

namespace Ombrix {

namespace {

// Compares ownership instead of locked pointers, so a node that has already expired still matches
// its own entries. Two empty pointers match too, but an expired one does not match an empty one.
bool isSameNode(const NodeWPtr& a, const NodeWPtr& b) {
    return !a.owner_before(b) && !b.owner_before(a);
}

}  // namespace

int NodeConnections::inputCount() const {
    std::lock_guard lock(_mutex);
    return static_cast<int>(side(ConnectionCopy::Render).inputs.size());
}

NodePtr NodeConnections::input(ConnectionCopy copy, int inputNb) const {
    std::lock_guard lock(_mutex);
    const std::vector<NodeWPtr>& slots = side(copy).inputs;
    return static_cast<std::size_t>(inputNb) < slots.size() ? slots[inputNb].lock() : nullptr;
}

std::vector<NodePtr> NodeConnections::inputs(ConnectionCopy copy) const {
    std::vector<NodePtr> nodes;
    std::lock_guard lock(_mutex);
    nodes.reserve(side(copy).inputs.size());
    for (const NodeWPtr& slot : side(copy).inputs) nodes.push_back(slot.lock());
    return nodes;
}

std::vector<NodeWPtr> NodeConnections::weakInputs(ConnectionCopy copy) const {
    std::lock_guard lock(_mutex);
    return side(copy).inputs;
}

std::vector<int> NodeConnections::slotsHolding(ConnectionCopy copy, const NodeWPtr& node) const {
    std::vector<int> found;
    std::lock_guard lock(_mutex);
    const std::vector<NodeWPtr>& slots = side(copy).inputs;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (isSameNode(slots[i], node)) found.push_back(static_cast<int>(i));
    }
    return found;
}

std::vector<int> NodeConnections::pendingInputs() const {
    std::vector<int> pending;
    std::lock_guard lock(_mutex);
    const std::vector<NodeWPtr>& render = side(ConnectionCopy::Render).inputs;
    const std::vector<NodeWPtr>& gui = side(ConnectionCopy::Gui).inputs;
    for (std::size_t i = 0; i < render.size(); ++i) {
        // An expired slot and an empty one both read as null, yet isSameNode() tells them apart.
        // With A, expired, C for renders and A, empty, D in the graph, only slot 2 is pending.
        const bool bothEmpty = render[i].expired() && gui[i].expired();
        if (!bothEmpty && !isSameNode(render[i], gui[i])) pending.push_back(static_cast<int>(i));
    }
    return pending;
}

NodePtr NodeConnections::setInput(ConnectionCopy copy, int inputNb, const NodePtr& node) {
    std::lock_guard lock(_mutex);
    // at() throws std::out_of_range for a slot that does not exist. The result is null if the slot
    // was empty or its node has expired.
    return std::exchange(side(copy).inputs.at(inputNb), node).lock();
}

void NodeConnections::resizeInputs(int count) {
    std::lock_guard lock(_mutex);
    // New slots start empty. Slots cut off are dropped without a word to the nodes they held,
    // whose output lists stay as they are.
    for (Side& each : _sides) each.inputs.resize(count);
}

std::vector<NodePtr> NodeConnections::outputs(ConnectionCopy copy) const {
    std::vector<NodePtr> nodes;
    std::lock_guard lock(_mutex);
    nodes.reserve(side(copy).outputs.size());
    for (const NodeWPtr& entry : side(copy).outputs) {
        if (NodePtr node = entry.lock()) nodes.push_back(std::move(node));
    }
    return nodes;
}

NodesWList NodeConnections::weakOutputs(ConnectionCopy copy) const {
    std::lock_guard lock(_mutex);
    return side(copy).outputs;
}

void NodeConnections::addOutput(ConnectionCopy copy, const NodeWPtr& node) {
    std::lock_guard lock(_mutex);
    side(copy).outputs.push_back(node);
}

void NodeConnections::removeOutput(ConnectionCopy copy, const NodeWPtr& node) {
    std::lock_guard lock(_mutex);
    NodesWList& entries = side(copy).outputs;
    const auto found =
        std::find_if(entries.begin(), entries.end(), [&](const NodeWPtr& entry) { return isSameNode(entry, node); });
    // Only the oldest match goes, as a node has one entry for each connection: removing X from X,
    // Y, X leaves Y, X. Without a match nothing happens.
    if (found != entries.end()) entries.erase(found);
}

}  // namespace Ombrix
