#include "engine/node/graph/NodeHash.h"

#include <limits>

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

void appendInputHashes(const Node& node, Hash64& hash) {
    const auto* viewer = stateOf(node).kind == NodeKind::Viewer ? qobject_cast<const InspectorNode*>(&node) : nullptr;
    if (viewer) {
        int active[2];
        viewer->getActiveInputs(active[0], active[1]);
        for (const int inputNb : active) {
            if (const NodePtr input = node.getInput(inputNb)) hash.append(input->getHashValue());
        }
        return;
    }
    const NodePtr paintOwner = paintOwnerOf(node);
    for (int i = 0, count = node.getNInputs(); i < count; ++i) {
        // Adding the input number makes an exchange of two inputs count.
        const NodePtr input = node.getInput(i);
        if (input && input != paintOwner) hash.append(input->getHashValue() + i);
    }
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

}  // namespace

bool computeHashInternal(Node& node) {
    Node::Implementation& state = stateOf(node);
    const EffectInstancePtr effect = node.getEffectInstance();
    const ProjectPtr project = state.project();
    if (!effect || !project) return false;

    Hash64 hash;
    hash.append(node.getKnobsAge());
    appendInputHashes(node, hash);
    Hash64_appendQString(&hash, QString::fromStdString(uniqueName(node)));
    hash.append(project->getProjectCreationTime());
    hash.computeHash();
    if (state.hash.exchange(hash.value()) == hash.value()) return false;

    effect->onNodeHashChanged(hash.value());
    if (node.isNodeCreated()) removeCacheEntriesOfOtherHashes(node, hash.value());
    return true;
}

void computeHashesFrom(const std::vector<NodePtr>& nodes) {
    if (!isMainThread()) {
        for (const NodePtr& node : nodes) node->computeHash();
        return;
    }
    for (const NodePtr& node : dependencyOrder(nodes, dependentsOf)) computeHashInternal(*node);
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
    if (self && computeHashInternal(*this)) computeHashesFrom(dependentsOf(self));
}

void Node::removeAllImagesFromCache(bool blocking) {
    if (mayTouchCaches(*this)) appPTR->removeAllCacheEntriesForHolder(this, blocking);
}

}  // namespace Ombrix
