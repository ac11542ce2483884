#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "engine/cache/CacheAPI.h"
#include "engine/cache/CacheContainer.h"
#include "engine/cache/CacheWorker.h"

namespace Ombrix {

/// All of a Cache that does not depend on the type of its entries. Any thread.
///
/// Entries are in one of two portions, each in order of last use: in memory (blocks, textures and open files) or on
/// disk (closed files; every entry of a tiled cache). An entry that somebody else holds is never evicted or cleared.
/// Lock order: creation, containers, an entry, the tiles.
class CacheBase {
public:
    /// `ramFraction` of `maxTotalBytes` is for the memory portion, and the rest for the disk portion.
    CacheBase(std::uint64_t maxTotalBytes, double ramFraction);
    CacheBase(const CacheBase&) = delete;
    CacheBase& operator=(const CacheBase&) = delete;

    const CacheAPIPtr& api() const { return _api; }
    std::uint64_t getRamBytes() const { return _api->getRamBytes(); }
    std::uint64_t getDiskBytes() const { return _api->getDiskBytes(); }
    std::shared_ptr<CacheSignalEmitter> getSignalEmitter() const { return _api->getSignalEmitter(); }

    /// Leaves the memory portion's limit alone until setRamFraction().
    void setMaxTotalBytes(std::uint64_t bytes) { _maxTotalBytes = bytes; }
    void setRamFraction(double fraction);

    /// From now on entries on disk share part files. Clear the cache before changing the size.
    void setTiled(std::size_t tileBytes) { _api->tiles().setTileBytes(tileBytes); }

    /// Called before each creation, with the containers unlocked. Set it before the cache is shared.
    void setBeforeCreation(std::function<void()> hook) { _beforeCreation = std::move(hook); }

    /// Evicts one entry from memory and frees it at once. Its size, or nothing when all are in use.
    std::optional<std::size_t> releaseLRUInMemoryEntry();

    void clear();
    void clearDiskPortion();
    /// Entries that have a file of their own move to the disk portion.
    void clearInMemoryPortion(bool emitSignal = true);

    /// Only the memory portion is touched when both have the hash.
    void removeEntriesWithHash(std::uint64_t hash);
    void removeAllEntriesForHolder(const CacheEntryHolder* holder, bool blocking);
    /// In the background, removes the holder's entries that were made for another node hash.
    void removeStaleEntriesForHolder(const CacheEntryHolder* holder, std::uint64_t nodeHash);

    /// Adds the sizes of the holder's entries to the two sums.
    void addMemoryStatsForCacheEntryHolder(const CacheEntryHolder* holder, std::size_t* ram, std::size_t* disk) const;

    /// Returns once the removals asked for so far are done and their entries released.
    void waitForPendingRemovals();

protected:
    ~CacheBase() = default;

    /// Hands `take` each entry of `hash` that passes `hasKey`, with its bytes addressable. `take` runs under the
    /// containers' lock, and must neither wait nor call the cache. True when there was one.
    bool lookUp(std::uint64_t hash, const CacheEntryTest& hasKey, const std::function<void(const CacheEntryPtr&)>& take);

    /// Sets `result` to one of those that also passes `hasParams`, and returns true; or else to what `create`
    /// makes once there is room, null if it throws std::bad_alloc.
    bool lookUpOrCreate(std::uint64_t hash, const CacheEntryTest& hasKey, const CacheEntryTest& hasParams,
                        const std::function<CacheEntryPtr()>& create, CacheEntryPtr* result);

    void remove(const AbstractCacheEntryBase& entry, const CacheEntryTest& hasKey);
    void replace(const AbstractCacheEntryBase& oldEntry, CacheEntryPtr newEntry);

    /// Moves what it can to disk, then visits the entries that a later run can use, least recently used first.
    void persistEntries(const std::function<void(const AbstractCacheEntryBase&, const BackingFileRecord&)>& visit);
    /// Visits the entries that are complete on disk now, and changes nothing. Renders may go on meanwhile.
    void visitEntriesOnDisk(const std::function<void(const AbstractCacheEntryBase&, const BackingFileRecord&)>& visit);

    /// Puts an entry back on the bytes of `record`, unless the record is unsound or `usedFiles` shows that
    /// another entry has them. Adds the file to that set.
    void restoreEntry(CacheEntryPtr entry, const BackingFileRecord& record, std::set<std::string>& usedFiles);

private:
    /// What leaves the memory portion while the containers are locked, dealt with by settle() once they are not.
    struct Evicted {
        CacheEntries leaving;  ///< Leave the cache.
        CacheEntries closing;  ///< Their own files are closed, then they join the disk portion.
        std::uint64_t removals = 0;  ///< The count of removals when they left.
    };

    // These need the container mutex.
    CacheEntryPtr findOnDisk(std::uint64_t hash, const CacheEntryTest& hasKey);
    bool evictLRUInMemoryEntry(Evicted& evicted);
    void shrinkMemoryPortion(double limit, Evicted& evicted);
    bool extract(std::uint64_t hash, const CacheEntryTest& test, CacheEntries& leaving);
    CacheContainer& portionForNewEntries();

    /// Needs the container mutex to be free: closing a file reads all its bytes.
    void settle(Evicted evicted);
    bool evictOneFromMemory();

    void makeRoom();
    void emptyPortion(CacheContainer& portion);
    void removeHolderEntries(const std::string& cacheId, std::optional<std::uint64_t> nodeHashToKeep);
    void handToDeleter(CacheEntries entries);
    std::uint64_t diskBudget() const;

    const CacheAPIPtr _api;
    std::atomic<std::uint64_t> _maxTotalBytes;
    std::atomic<std::uint64_t> _maxRamBytes{0};
    /// The part of getRamBytes() that the deleter is about to free.
    std::atomic<std::uint64_t> _ramBytesBeingDeleted{0};
    std::function<void()> _beforeCreation;

    std::mutex _creationMutex;
    mutable std::mutex _containerMutex;
    CacheContainer _inMemoryPortion;
    CacheContainer _diskPortion;
    /// Of the removals and clears so far. Entries that were out of both portions meanwhile do not come back.
    std::uint64_t _removals = 0;

    // Last, and in this order: the cleaner feeds the deleter, and both end before the rest goes.
    CacheWorker _deleter{"CacheDeleter"};
    CacheWorker _cleaner{"CacheCleaner"};
};

}  // namespace Ombrix
