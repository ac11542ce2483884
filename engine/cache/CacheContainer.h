#pragma once

#include <functional>
#include <list>
#include <unordered_map>
#include <vector>

#include "engine/cache/CacheEntry.h"

namespace Ombrix {

using CacheEntries = std::vector<CacheEntryPtr>;
using CacheEntryTest = std::function<bool(const AbstractCacheEntryBase&)>;

/// Entries grouped by the hash of their key, with the groups in order of last use. It has no lock.
class CacheContainer {
public:
    bool empty() const { return _groups.empty(); }

    /// The entries of a hash, which become the most recently used; null when there is none.
    const CacheEntries* find(std::uint64_t hash);

    /// The entry's group becomes the most recently used.
    void insert(CacheEntryPtr entry);

    /// Takes out the least recently used entry that nobody else holds; null when there is none.
    CacheEntryPtr evictLRU();

    /// Move the entries that pass `test` to `taken`, and keep the order of the rest. True when there was one.
    bool extract(const CacheEntryTest& test, CacheEntries& taken);
    bool extract(std::uint64_t hash, const CacheEntryTest& test, CacheEntries& taken);

    /// From the least to the most recently used.
    void forEach(const std::function<void(const CacheEntryPtr&)>& visit) const;

private:
    struct Group {
        std::uint64_t hash;
        CacheEntries entries;
    };
    using GroupIterator = std::list<Group>::iterator;

    bool extractFrom(GroupIterator group, const CacheEntryTest& test, CacheEntries& taken);
    void eraseIfEmpty(GroupIterator group);

    std::list<Group> _groups;
    std::unordered_map<std::uint64_t, GroupIterator> _index;
};

}  // namespace Ombrix
