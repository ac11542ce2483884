#include "engine/node/graph/NodeHash.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <unordered_set>
#include <utility>

#include "engine/app/AppManager.h"
#include "engine/base/threading/MainThread.h"
#include "engine/cache/Hash64.h"
#include "engine/effect/EffectInstance.h"
#include "engine/node/InspectorNode.h"
#include "engine/node/NodeImplementation.h"
#include "engine/node/graph/GraphWalk.h"
#include "engine/node/graph/GroupRedirection.h"
#include "engine/project/Project.h"

namespace Ombrix {

namespace {

/// The paint node whose item this internal node renders, or null.
NodePtr paintOwnerOf(const Node& node) {
    const std::shared_ptr<PaintItemI> item = node.getAttachedPaintItemI();
    return item ? item->getOwnerNode() : nullptr;
}

/// The inputs whose hashes make up the node's, each with the number added to its hash. A viewer counts only the
/// inputs it shows.
std::vector<std::pair<NodePtr, int>> hashInputsOf(const Node& node) {
    std::vector<std::pair<NodePtr, int>> found;
    const auto* viewer = stateOf(node).kind == NodeKind::Viewer ? qobject_cast<const InspectorNode*>(&node) : nullptr;
    if (viewer) {
        int active[2];
        viewer->getActiveInputs(active[0], active[1]);
        for (const int inputNb : active) {
            if (NodePtr input = node.getInput(inputNb)) found.emplace_back(std::move(input), 0);
        }
        return found;
    }
    // Read under one lock: a merge node has dozens of inputs.
    const NodePtr parent = node.getParentMultiInstance();
    std::vector<NodePtr> inputs = stateOf(parent ? *parent : node).connections.inputs(ConnectionCopy::Render);
    const NodePtr paintOwner = paintOwnerOf(node);
    const int count = std::min(node.getNInputs(), static_cast<int>(inputs.size()));
    for (int i = 0; i < count; ++i) {
        // Adding the input number makes an exchange of two inputs count.
        NodePtr input = resolveInputRedirection(std::move(inputs[std::size_t(i)]), ConnectionCopy::Render);
        if (input && input != paintOwner) found.emplace_back(std::move(input), i);
    }
    return found;
}

/// A name that no other node of the project has. Internal nodes have no collection to make theirs unique.
std::string uniqueName(const Node& node) {
    NodePtr owner = node.getIOContainer();
    if (!owner) owner = paintOwnerOf(node);
    return owner ? uniqueName(*owner) + '.' + node.getFullyQualifiedName() : node.getFullyQualifiedName();
}

bool mayTouchCaches(const Node& node) {
    return !stateOf(node).isProjectClosing() && !stateOf(node).isLoadingProject();
}

void removeCacheEntriesOfOtherHashes(const Node& node, std::uint64_t hash) {
    if (!mayTouchCaches(node)) return;
    appPTR->removeAllImagesFromCacheWithMatchingIDAndDifferentKey(&node, hash);
    appPTR->removeAllImagesFromDiskCacheWithMatchingIDAndDifferentKey(&node, hash);
    if (node.isEffectViewer()) appPTR->removeAllTexturesFromCacheWithMatchingIDAndDifferentKey(&node, hash);
}

/// Returns the new age.
std::uint64_t advanceKnobsAge(Node& node) {
    std::atomic<std::uint64_t>& age = stateOf(node).knobsAge;
    const std::uint64_t newAge = ++age;
    if (newAge != std::numeric_limits<std::uint64_t>::max()) return newAge;
    // From here on, ages repeat those under which images may be cached.
    age = 0;
    appPTR->clearAllCaches();
    return 0;
}

bool computeHashFromInputs(Node& node, const std::vector<std::pair<NodePtr, int>>& inputs) {
    Node::Implementation& state = stateOf(node);
    const EffectInstancePtr effect = node.getEffectInstance();
    const ProjectPtr project = state.project();
    if (!effect || !project) return false;

    Hash64 hash;
    hash.append(node.getKnobsAge());
    for (const auto& [input, inputNb] : inputs) hash.append(input->getHashValue() + std::uint64_t(inputNb));
    Hash64_appendQString(&hash, QString::fromStdString(uniqueName(node)));
    hash.append(project->getProjectCreationTime());
    // The internal nodes of a shape or stroke start again at age 0 each time the project is opened, under names that
    // any opening gives again, and nothing of the item is in their hash: images made for them must serve no other
    // opening, in which the same names may draw other items or the same items edited since. Their images stay in
    // the memory cache, which no other process reads, so a number unique within this process is enough.
    if (paintOwnerOf(node)) hash.append(state.serial);
    hash.computeHash();
    if (state.hash.exchange(hash.value()) == hash.value()) return false;

    effect->onNodeHashChanged(hash.value());
    if (node.isNodeCreated()) removeCacheEntriesOfOtherHashes(node, hash.value());
    return true;
}

/// Recomputes `roots`, then whatever lies downstream of them or of `moved` and has an input whose hash moved. A
/// hash reads nothing else from the other nodes, so the rest keep theirs.
void rehashDownstream(const std::vector<NodePtr>& roots, std::unordered_set<const Node*> moved) {
    const std::unordered_set<NodePtr> isRoot(roots.begin(), roots.end());
    std::vector<NodePtr> starts = roots;
    for (const Node* node : moved) {
        for (NodePtr& dependent : imageReadersOf(sharedNode(*node))) starts.push_back(std::move(dependent));
    }
    const auto hasMovedInput = [&moved](const std::vector<std::pair<NodePtr, int>>& inputs) {
        return std::any_of(inputs.begin(), inputs.end(), [&moved](const auto& input) {
            return moved.count(input.first.get()) != 0;
        });
    };
    for (const NodePtr& node : dependencyOrder(starts, imageReadersOf)) {
        const std::vector<std::pair<NodePtr, int>> inputs = hashInputsOf(*node);
        if (!isRoot.count(node) && !hasMovedInput(inputs)) continue;
        if (computeHashFromInputs(*node, inputs)) moved.insert(node.get());
    }
}

/// What the open batches left to do. Main thread.
struct PendingRehash {
    int depth = 0;
    std::vector<NodeWPtr> roots;
    std::vector<NodeWPtr> moved;
    /// Nodes that renders may enter again once the hashes are new.
    std::vector<NodeWPtr> held;
};

PendingRehash& pendingRehash() {
    static PendingRehash pending;
    return pending;
}

bool isDeferring() {
    return isMainThread() && pendingRehash().depth > 0;
}

void defer(std::vector<NodeWPtr>& list, const NodePtr& node) {
    if (node) list.push_back(node);
}

std::vector<NodePtr> alive(const std::vector<NodeWPtr>& nodes) {
    std::vector<NodePtr> found;
    for (const NodeWPtr& node : nodes) {
        if (NodePtr locked = node.lock()) found.push_back(std::move(locked));
    }
    return found;
}

}  // namespace

std::uint64_t nextNodeSerial() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

RehashBatch_RAII::RehashBatch_RAII() : _open(isMainThread()) {
    if (_open) ++pendingRehash().depth;
}

RehashBatch_RAII::~RehashBatch_RAII() {
    if (!_open) return;
    PendingRehash& pending = pendingRehash();
    if (--pending.depth > 0) return;
    const std::vector<NodePtr> roots = alive(std::exchange(pending.roots, {}));
    const std::vector<NodePtr> moved = alive(std::exchange(pending.moved, {}));
    const std::vector<NodePtr> held = alive(std::exchange(pending.held, {}));
    if (!roots.empty() || !moved.empty()) {
        std::unordered_set<const Node*> movedSet;
        for (const NodePtr& node : moved) movedSet.insert(node.get());
        rehashDownstream(roots, std::move(movedSet));
    }
    for (const NodePtr& node : held) stateOf(*node).renderingFlags.endDequeue();
}

bool deferRehash(Node& node) {
    if (!isDeferring()) return false;
    defer(pendingRehash().roots, sharedNode(node));
    return true;
}

bool holdRendersUntilRehashed(Node& node) {
    const NodePtr self = isDeferring() ? sharedNode(node) : nullptr;
    if (!self) return false;
    stateOf(node).renderingFlags.beginDequeue();
    pendingRehash().held.push_back(self);
    return true;
}

bool computeHashInternal(Node& node) {
    return computeHashFromInputs(node, hashInputsOf(node));
}

void computeHashesFrom(const std::vector<NodePtr>& nodes) {
    if (!isMainThread()) {
        for (const NodePtr& node : nodes) node->computeHash();
        return;
    }
    if (isDeferring()) {
        for (const NodePtr& node : nodes) defer(pendingRehash().roots, node);
        return;
    }
    rehashDownstream(nodes, {});
}

void incrementKnobsAges(const NodesList& nodes) {
    for (const NodePtr& node : nodes) advanceKnobsAge(*node);
    computeHashesFrom({nodes.begin(), nodes.end()});
}

std::uint64_t Node::getHashValue() const {
    return _imp->hash;
}

std::uint64_t Node::getKnobsAge() const {
    return _imp->knobsAge;
}

void Node::incrementKnobsAge() {
    Q_EMIT knobsAgeChanged(advanceKnobsAge(*this));
    computeHash();
}

void Node::setKnobsAge(quint64 newAge) {
    if (_imp->knobsAge.exchange(newAge) == newAge && getHashValue() != 0) return;
    Q_EMIT knobsAgeChanged(newAge);
    computeHash();
}

void Node::computeHash() {
    if (!isMainThread()) {
        Q_EMIT mustComputeHashOnMainThread();
        return;
    }
    const NodePtr self = sharedNode(*this);
    if (!self || !computeHashInternal(*this)) return;
    if (isDeferring()) {
        defer(pendingRehash().moved, self);
    } else {
        rehashDownstream({}, {this});
    }
}

void Node::removeAllImagesFromCache(bool blocking) {
    if (mayTouchCaches(*this)) appPTR->removeAllCacheEntriesForHolder(this, blocking);
}

}  // namespace Ombrix
