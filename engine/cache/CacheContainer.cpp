/*
 * Keeps a list of groups from the least to the most recently used, and an index from each hash to
 * its group. Lookups and insertions move a group to the back, while eviction searches from the
 * front. Whatever takes entries out also drops a group that has become empty, so a hash in the
 * index has at least one entry. Callers do the locking.
 */
#include "engine/cache/CacheContainer.h"

#include <algorithm>

namespace Ombrix {

const CacheEntries* CacheContainer::find(std::uint64_t hash) {
    const auto found = _index.find(hash);
    if (found == _index.end()) return nullptr;
    // splice() relinks the node without copying it, so the iterators in the index stay valid.
    _groups.splice(_groups.end(), _groups, found->second);
    return &found->second->entries;
}

void CacheContainer::insert(CacheEntryPtr entry) {
    const std::uint64_t hash = entry->getHashKey();
    if (!find(hash)) _index.emplace(hash, _groups.insert(_groups.end(), {hash, {}}));
    // Either find() or the insertion has just put the right group last.
    _groups.back().entries.push_back(std::move(entry));
}

CacheEntryPtr CacheContainer::evictLRU() {
    for (auto group = _groups.begin(); group != _groups.end(); ++group) {
        CacheEntries& entries = group->entries;
        // A count of 1 means that the container has the only reference. With counts of 2, 1 and 1
        // in a group, the second entry goes.
        const auto unused =
            std::find_if(entries.begin(), entries.end(), [](const auto& e) { return e.use_count() == 1; });
        if (unused == entries.end()) continue;
        CacheEntryPtr victim = std::move(*unused);
        entries.erase(unused);
        eraseIfEmpty(group);
        return victim;
    }
    return nullptr;
}

bool CacheContainer::extract(const CacheEntryTest& test, CacheEntries& taken) {
    bool any = false;
    // Steps on before the call, which may erase the group.
    for (auto group = _groups.begin(); group != _groups.end();) any |= extractFrom(group++, test, taken);
    return any;
}

bool CacheContainer::extract(std::uint64_t hash, const CacheEntryTest& test, CacheEntries& taken) {
    const auto found = _index.find(hash);
    return found != _index.end() && extractFrom(found->second, test, taken);
}

bool CacheContainer::extractFrom(GroupIterator group, const CacheEntryTest& test, CacheEntries& taken) {
    CacheEntries& entries = group->entries;
    const std::size_t takenBefore = taken.size();
    for (auto entry = entries.begin(); entry != entries.end();) {
        if (test(**entry)) {
            taken.push_back(std::move(*entry));
            entry = entries.erase(entry);
        } else {
            ++entry;
        }
    }
    eraseIfEmpty(group);
    return taken.size() > takenBefore;
}

void CacheContainer::eraseIfEmpty(GroupIterator group) {
    if (!group->entries.empty()) return;
    // The index goes first, because the hash is read from the node that the next line frees.
    _index.erase(group->hash);
    _groups.erase(group);
}

void CacheContainer::forEach(const std::function<void(const CacheEntryPtr&)>& visit) const {
    for (const Group& group : _groups) std::for_each(group.entries.begin(), group.entries.end(), visit);
}

}  // namespace Ombrix
