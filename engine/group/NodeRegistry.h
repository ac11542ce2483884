#pragma once

#include <mutex>
#include <string>
#include <unordered_map>

#include "engine/EngineFwd.h"

namespace Ombrix {

/// The nodes of one collection in their order, indexed by script name and by cache identifier so that building a
/// graph costs linear time. Any thread.
class NodeRegistry {
public:
    void add(const NodePtr& node);
    void remove(const Node* node);
    /// Reads the node's names and state again. Does nothing when it is not here.
    void reindex(const Node* node);
    void clear();

    bool empty() const;
    NodesList snapshot() const;

    /// A node other than `skip` that has the script name, or null: the activated one when there is one. A node held
    /// deactivated (deleted, or put in a group, kept for undo) does not hold its name, so an activated node may bear
    /// it as well.
    NodePtr findByName(const std::string& name, const Node* skip = nullptr) const;
    /// An activated node other than `skip` has the script name.
    bool isNameTaken(const std::string& name, const Node* skip = nullptr) const;
    bool hasCacheID(const std::string& cacheID) const;
    /// `base` followed by the first number, from 1, that makes a script name that no activated node but `skip` has.
    std::string firstFreeName(const std::string& base, const Node* skip);

private:
    using Index = std::unordered_multimap<std::string, const Node*>;
    struct Entry {
        NodesList::iterator position;
        std::string name;
        std::string cacheID;
    };

    // The caller holds the lock.
    NodePtr find(const std::string& name, const Node* skip) const;
    const Node* holder(const std::string& name, const Node* skip) const;
    void setKeys(const Node* node, Entry& entry, const std::string& name, const std::string& cacheID);

    mutable std::mutex _mutex;
    NodesList _nodes;
    std::unordered_map<const Node*, Entry> _entries;
    Index _byName;
    Index _byCacheID;
    /// Per base name, a number below which every name is taken.
    std::unordered_map<std::string, int> _searchStarts;
};

}  // namespace Ombrix
