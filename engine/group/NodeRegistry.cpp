/*
 * Holds a collection's nodes in the order they were added and finds them by script name or cache
 * ID. Each entry remembers the keys under which its node is indexed, so the node must be passed to
 * `reindex` whenever its name or cache ID changes or it is deactivated. Activation is read from
 * the node at each lookup. One mutex guards the list, the entries, both indexes and the remembered
 * search starts.
 */
#include "engine/group/NodeRegistry.h"

#include <algorithm>

#include "engine/node/Node.h"

namespace Ombrix {

namespace {

/// Moves `node` from the key that it has to `newKey`. The empty key is not indexed.
template <typename Index>
void rekey(Index& index, const Node* node, std::string& key, const std::string& newKey) {
    if (key == newKey) return;
    const auto [first, last] = index.equal_range(key);
    const auto found = std::find_if(first, last, [node](const auto& entry) { return entry.second == node; });
    // Several nodes can share a key, so only the entry of this node is erased and not the whole
    // range.
    if (found != last) index.erase(found);
    key = newKey;
    if (!key.empty()) index.emplace(key, node);
}

}  // namespace

void NodeRegistry::add(const NodePtr& node) {
    {
        const std::lock_guard lock(_mutex);
        const auto [entry, isNew] = _entries.try_emplace(node.get());
        // Adding a node twice keeps its first place. The stored list iterator stays valid while
        // other nodes come and go.
        if (isNew) entry->second.position = _nodes.insert(_nodes.end(), node);
    }
    // Called once the lock is released, as `reindex` takes it again. Until then the node is listed
    // but can't be found by name.
    reindex(node.get());
}

void NodeRegistry::remove(const Node* node) {
    NodesList removed;  // Outlives the lock: it may hold the last reference.
    const std::lock_guard lock(_mutex);
    const auto entry = _entries.find(node);
    if (entry == _entries.end()) return;
    // Empty keys aren't indexed, so this takes the node out of both indexes.
    setKeys(node, entry->second, {}, {});
    removed.splice(removed.end(), _nodes, entry->second.position);
    _entries.erase(entry);
}

void NodeRegistry::reindex(const Node* node) {
    const std::string name = node->getScriptName_mt_safe();
    const std::string cacheID = node->getCacheID();
    const std::lock_guard lock(_mutex);
    const auto entry = _entries.find(node);
    if (entry == _entries.end()) return;
    setKeys(node, entry->second, name, cacheID);
    // A deactivated node gives its name up.
    if (!node->isActivated()) _searchStarts.clear();
}

void NodeRegistry::setKeys(const Node* node, Entry& entry, const std::string& name, const std::string& cacheID) {
    // With Blur1 to Blur3 taken, the remembered start is 4. If Blur2 is renamed, the search must
    // begin at 1 again to find the gap.
    if (!entry.name.empty() && entry.name != name) _searchStarts.clear();
    rekey(_byName, node, entry.name, name);
    rekey(_byCacheID, node, entry.cacheID, cacheID);
}

void NodeRegistry::clear() {
    // If the nodes died under the lock, a destructor that called the registry would find the mutex
    // held.
    NodesList removed;  // Outlives the lock.
    const std::lock_guard lock(_mutex);
    removed.swap(_nodes);
    _entries.clear();
    _byName.clear();
    _byCacheID.clear();
    _searchStarts.clear();
}

bool NodeRegistry::empty() const {
    const std::lock_guard lock(_mutex);
    return _nodes.empty();
}

NodesList NodeRegistry::snapshot() const {
    const std::lock_guard lock(_mutex);
    return _nodes;
}

NodePtr NodeRegistry::findByName(const std::string& name, const Node* skip) const {
    const std::lock_guard lock(_mutex);
    return find(name, skip);
}

bool NodeRegistry::isNameTaken(const std::string& name, const Node* skip) const {
    const std::lock_guard lock(_mutex);
    return holder(name, skip) != nullptr;
}

// An activated node wins over a deactivated one of the same name, which is returned only when
// there is no other. The caller holds the lock.
NodePtr NodeRegistry::find(const std::string& name, const Node* skip) const {
    const Node* held = nullptr;
    for (auto [match, last] = _byName.equal_range(name); match != last; ++match) {
        if (match->second == skip) continue;
        if (match->second->isActivated()) return *_entries.at(match->second).position;
        if (!held) held = match->second;
    }
    return held ? *_entries.at(held).position : nullptr;
}

const Node* NodeRegistry::holder(const std::string& name, const Node* skip) const {
    for (auto [match, last] = _byName.equal_range(name); match != last; ++match) {
        if (match->second != skip && match->second->isActivated()) return match->second;
    }
    return nullptr;
}

bool NodeRegistry::hasCacheID(const std::string& cacheID) const {
    const std::lock_guard lock(_mutex);
    // The empty ID is never indexed and so is never found.
    return _byCacheID.count(cacheID) != 0;
}

std::string NodeRegistry::firstFreeName(const std::string& base, const Node* skip) {
    const std::lock_guard lock(_mutex);
    int fromOne = 1;  // The remembered start has passed over the name that `skip` holds.
    // A reference, so the loop below moves the remembered start along. With `skip` the count is
    // local: if others hold Blur1 and Blur3 and `skip` holds Blur2, the result is Blur2.
    int& number = skip ? fromOne : _searchStarts.try_emplace(base, 1).first->second;
    while (holder(base + std::to_string(number), skip)) ++number;
    // The name isn't reserved: until an activated node holds it, the next call returns the same
    // one.
    return base + std::to_string(number);
}

}  // namespace Ombrix
