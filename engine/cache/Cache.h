#pragma once

#include <list>
#include <memory>
#include <vector>

#include "engine/cache/CacheBase.h"
#include "engine/cache/CacheDirectory.h"
#include "engine/cache/ImageLocker.h"

namespace Ombrix {

/// A cache of one kind of CacheEntryHelper, constructed from a key, parameters and the cache's CacheAPI. Any thread.
template <typename Entry>
class Cache final : public CacheBase {
public:
    using Key = typename Entry::Key;
    using Params = typename Entry::Params;
    using EntryPtr = std::shared_ptr<Entry>;

    struct SerializedEntry {
        Key key;
        Params params;
        BackingFileRecord bytes;
    };
    using TableOfContents = std::vector<SerializedEntry>;

    using CacheBase::CacheBase;

    /// Appends the entries of `key` that are in memory, or else the first one on disk. True when there was one.
    bool get(const Key& key, std::list<EntryPtr>* entries) {
        return lookUp(key.getHash(), hasKey(key), [entries](const CacheEntryPtr& entry) {
            entries->push_back(std::static_pointer_cast<Entry>(entry));
        });
    }

    /// True with an entry that has the key and matches the parameters. Otherwise false with a new entry, not yet
    /// allocated and locked through `locker` when that is not null, or with null when memory is short.
    bool getOrCreate(const Key& key, const std::shared_ptr<Params>& params, ImageLockerHelper<Entry>* locker,
                     EntryPtr* result) {
        // Each closure holds one reference, small enough for std::function to keep without allocating.
        const auto hasParams = [&params](const AbstractCacheEntryBase& entry) { return typed(entry).matches(*params); };
        const struct {
            const Key& key;
            const std::shared_ptr<Params>& params;
            ImageLockerHelper<Entry>* locker;
            const CacheAPIPtr& api;
        } request{key, params, locker, api()};
        const auto create = [&request] {
            auto entry = std::make_shared<Entry>(request.key, request.params, request.api);
            if (request.locker) request.locker->lock(entry);
            return entry;
        };
        CacheEntryPtr entry;
        const bool found = lookUpOrCreate(key.getHash(), hasKey(key), hasParams, create, &entry);
        *result = std::static_pointer_cast<Entry>(std::move(entry));
        return found;
    }

    /// Removes this very entry or, when the cache does not hold it, the first one that has its key.
    void removeEntry(const EntryPtr& entry) {
        if (entry) remove(*entry, hasKey(entry->getKey()));
    }

    /// Adds `newEntry`, which was made for this cache, and drops `oldEntry` if it is still there.
    void replaceEntry(const EntryPtr& oldEntry, const EntryPtr& newEntry) { replace(*oldEntry, newEntry); }

    /// Lists the complete entries on disk, whose files then outlive the cache. For the end of a run.
    TableOfContents save() {
        TableOfContents table;
        persistEntries([&](const AbstractCacheEntryBase& entry, const BackingFileRecord& bytes) {
            table.push_back({typed(entry).getKey(), *typed(entry).getParams(), bytes});
        });
        return table;
    }

    /// Lists the entries that are complete on disk at this moment, leaving the cache as it is. For a run that goes on.
    TableOfContents snapshot() {
        TableOfContents table;
        visitEntriesOnDisk([&](const AbstractCacheEntryBase& entry, const BackingFileRecord& bytes) {
            table.push_back({typed(entry).getKey(), *typed(entry).getParams(), bytes});
        });
        return table;
    }

    /// Brings back the entries whose records are sound, and deletes the files that none uses. For an empty cache.
    void restore(const TableOfContents& table) {
        std::set<std::string> usedFiles;
        for (const SerializedEntry& record : table) {
            restoreEntry(std::make_shared<Entry>(record.key, std::make_shared<Params>(record.params), api()),
                         record.bytes, usedFiles);
        }
        api()->tiles().removeUnusedFiles();
        removeCacheFilesExcept(api()->getCachePath(), api()->isTileCache(), usedFiles);
    }

private:
    static const Entry& typed(const AbstractCacheEntryBase& entry) { return static_cast<const Entry&>(entry); }

    static CacheEntryTest hasKey(const Key& key) {
        return [&key](const AbstractCacheEntryBase& entry) { return typed(entry).getKey() == key; };
    }
};

}  // namespace Ombrix
