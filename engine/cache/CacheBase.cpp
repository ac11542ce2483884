/*
 * Keeps entries in a memory portion and a disk portion, and moves them between the two as limits
 * and look-ups demand. Evictions from memory first collect entries under the container lock;
 * `settle` then closes those with open files and puts them in the disk portion, and hands the rest
 * to the deleter, which drops the reference. On that way an entry is in neither portion, so
 * `_removals` counts removals and clears, and lets `settle` notice one that came in between.
 * Creations run one at a time under a lock of their own, taken before the container's.
 */
#include "engine/cache/CacheBase.h"

#include <algorithm>
#include <utility>

#include "engine/base/math/Saturate.h"
#include "engine/cache/CacheSignalEmitter.h"

namespace Ombrix {
namespace {

/// A creation first brings a portion down to this share of its limit.
constexpr double kOccupancyBeforeCreation = 0.9;

// What memory the entry's end would give back: nothing for one that is counted as disk.
std::size_t ramBytesOf(const AbstractCacheEntryBase& entry) {
    return countsAsDisk(entry.getResidence()) ? 0 : entry.getSize();
}

// Compares addresses, not keys. The test holds a reference, so the entry must outlive it.
CacheEntryTest isSameObjectAs(const AbstractCacheEntryBase& entry) {
    return [&entry](const AbstractCacheEntryBase& other) { return &other == &entry; };
}

// Remembers its first match and refuses everything after it. The state lives in the returned test,
// so each removal needs a new one.
CacheEntryTest onlyFirst(CacheEntryTest test) {
    return [test = std::move(test), found = false](const AbstractCacheEntryBase& entry) mutable {
        return !found && (found = test(entry));
    };
}

}  // namespace

CacheBase::CacheBase(std::uint64_t maxTotalBytes, double ramFraction)
    : _api(std::make_shared<CacheAPI>()), _maxTotalBytes(maxTotalBytes) {
    setRamFraction(ramFraction);
}

void CacheBase::setRamFraction(double fraction) {
    const std::uint64_t total = _maxTotalBytes;
    // The whole budget is taken without a detour through double, which cannot hold every 64-bit
    // number: the largest would round up beyond the type's range. With a total of 1000, a fraction
    // of 0.75 leaves 750 for memory and 250 for `diskBudget`.
    _maxRamBytes = fraction >= 1. ? total : static_cast<std::uint64_t>(total * fraction);
}

std::uint64_t CacheBase::diskBudget() const {
    const std::uint64_t total = _maxTotalBytes;
    // The minimum keeps the unsigned difference from wrapping when the memory limit exceeds the
    // total.
    return total - std::min<std::uint64_t>(total, _maxRamBytes);
}

// Tiles count as disk from the start, so a tile cache has no use for the step from memory to disk.
CacheContainer& CacheBase::portionForNewEntries() {
    return _api->isTileCache() ? _diskPortion : _inMemoryPortion;
}

bool CacheBase::lookUp(std::uint64_t hash, const CacheEntryTest& hasKey,
                       const std::function<void(const CacheEntryPtr&)>& take) {
    // A hit allocates nothing: lookups are on every render's path.
    bool found = false;
    // Runs under the container lock, and so does the caller's `take`.
    const auto give = [&](const CacheEntryPtr& entry) {
        found = true;
        _api->getSignalEmitter()->post(&CacheSignalEmitter::addedEntry, saturateToInt(entry->getTime()));
        take(entry);
    };
    Evicted evicted;
    CacheEntryPtr onDisk;
    {
        const std::lock_guard lock(_containerMutex);
        // Entries whose allocation failed are dropped before the search, so that they are not
        // handed out as hits.
        portionForNewEntries().extract(hash, &AbstractCacheEntryBase::hasAllocationFailed, evicted.leaving);
        if (const CacheEntries* entries = _inMemoryPortion.find(hash)) {
            for (const CacheEntryPtr& entry : *entries) {
                if (hasKey(*entry)) give(entry);
            }
        } else {
            onDisk = findOnDisk(hash, hasKey);
        }
    }
    if (onDisk) {
        // Unlocked, since this reads the whole file. The entry stays in the disk portion meanwhile, so that other
        // threads find it and wait for its lock; and nothing evicts it, since it is held here.
        const bool reopened = onDisk->reopenBackingFile();
        // Declared before the lock and so destroyed after it: the entries in it end with the
        // container lock released.
        CacheEntries lost;
        const std::lock_guard lock(_containerMutex);
        if (!reopened) {
            // Destroyed here and now, so that a file made in its place can take its name.
            _diskPortion.extract(hash, isSameObjectAs(*onDisk), lost);
            lost.push_back(std::move(onDisk));
        } else {
            // Another thread may have moved or removed the entry during the read. Only the thread
            // that still finds it in the disk portion moves it, so it is never inserted twice; the
            // caller gets it in either case. In a tile cache it stays where it is.
            if (!_api->isTileCache() && _diskPortion.extract(hash, isSameObjectAs(*onDisk), lost)) {
                _inMemoryPortion.insert(onDisk);
                shrinkMemoryPortion(static_cast<double>(_maxRamBytes), evicted);
            }
            give(onDisk);
        }
    }
    settle(std::move(evicted));
    return found;
}

// Needs the container lock. The returned reference keeps the entry alive once the lock is
// released.
CacheEntryPtr CacheBase::findOnDisk(std::uint64_t hash, const CacheEntryTest& hasKey) {
    const CacheEntries* entries = _diskPortion.find(hash);
    if (!entries) return nullptr;
    const auto match = std::find_if(entries->begin(), entries->end(), [&](const auto& e) { return hasKey(*e); });
    return match == entries->end() ? nullptr : *match;
}

bool CacheBase::lookUpOrCreate(std::uint64_t hash, const CacheEntryTest& hasKey, const CacheEntryTest& hasParams,
                               const std::function<CacheEntryPtr()>& create, CacheEntryPtr* result) {
    // Held from the look-up to the insertion: a second thread that asks for the same entry waits
    // here, then finds the first one's instead of creating a duplicate.
    const std::lock_guard creationLock(_creationMutex);
    result->reset();
    // A key may have several entries with different parameters; the first that matches wins.
    lookUp(hash, hasKey, [&](const CacheEntryPtr& entry) {
        if (!*result && hasParams(*entry)) *result = entry;
    });
    if (*result) return true;

    makeRoom();
    try {
        *result = create();
    } catch (const std::bad_alloc&) {
        result->reset();
        return false;
    }
    const std::lock_guard lock(_containerMutex);
    portionForNewEntries().insert(*result);
    return false;
}

// Runs before the new entry exists, under the creation lock but without the container lock. First
// it lowers the number of open files, then the bytes, and last it may wait for memory to come
// back.
void CacheBase::makeRoom() {
    if (_beforeCreation) _beforeCreation();

    // The count of open files falls only as they are closed, one by one.
    while (_api->isOpenFileCountCapped() && evictOneFromMemory()) {
    }
    Evicted evicted;
    {
        const std::lock_guard lock(_containerMutex);
        shrinkMemoryPortion(kOccupancyBeforeCreation * _maxRamBytes, evicted);
        if (_api->isTileCache()) {
            // Tiles that fell back to memory are in the disk portion too, and must not grow without limit.
            const double limit = kOccupancyBeforeCreation * diskBudget();
            // The evicted entry is a temporary, destroyed before the next test, so the counters
            // fall at once unless someone else holds it. An empty portion ends the loop in any
            // case.
            while (getDiskBytes() + getRamBytes() >= limit && _diskPortion.evictLRU()) {
            }
        }
    }
    settle(std::move(evicted));
    // Evicted entries take up memory until the deleter reaches them. The wait holds the creator
    // back while memory is at the total limit and deletions are still pending.
    _deleter.waitUntilIdleOr([this] { return _maxTotalBytes == 0 || getRamBytes() < _maxTotalBytes; });
}

// Needs the container lock. Evicted entries still count in `getRamBytes`, so their bytes are
// subtracted here, or far too many would go. With a limit of 900, 1000 in memory and 60 being
// deleted, 940 remain; evicting an entry of 50 leaves 890, and the loop stops.
void CacheBase::shrinkMemoryPortion(double limit, Evicted& evicted) {
    double leavingBytes = 0.;
    std::size_t countedLeaving = 0, countedClosing = 0;
    do {
        // The two indices persist across rounds, so each entry is counted once, including those
        // that the caller had collected before.
        for (; countedLeaving < evicted.leaving.size(); ++countedLeaving) {
            leavingBytes += ramBytesOf(*evicted.leaving[countedLeaving]);
        }
        for (; countedClosing < evicted.closing.size(); ++countedClosing) {
            leavingBytes += ramBytesOf(*evicted.closing[countedClosing]);
        }
        const double aboutToGo = leavingBytes + _ramBytesBeingDeleted;
        // Computed in double, so that a sum larger than the counter, which other threads change
        // meanwhile, gives a negative number and does not wrap.
        if (getRamBytes() - aboutToGo <= limit) return;
    } while (evictLRUInMemoryEntry(evicted));
}

// Needs the container lock. An entry with an open file is to be closed and kept on disk; any other
// is to be deleted. The removal count is noted under the same lock, for `settle` to compare.
bool CacheBase::evictLRUInMemoryEntry(Evicted& evicted) {
    CacheEntryPtr victim = _inMemoryPortion.evictLRU();
    if (!victim) return false;
    evicted.removals = _removals;
    (victim->getResidence() == Residence::OpenFile ? evicted.closing : evicted.leaving).push_back(std::move(victim));
    return true;
}

// Takes the container lock itself, so callers release theirs first. Files are closed before it is
// taken, and other threads can use the portions meanwhile.
void CacheBase::settle(Evicted evicted) {
    for (CacheEntryPtr& entry : evicted.closing) {
        try {
            entry->deallocate();
        } catch (const std::runtime_error&) {
            // Its bytes may not have reached the disk.
            evicted.leaving.push_back(std::move(entry));
        }
    }
    // Entries that failed to close were moved away and left null pointers behind. The lock is
    // taken only if something else remains.
    if (std::any_of(evicted.closing.begin(), evicted.closing.end(), [](const auto& entry) { return entry; })) {
        const std::lock_guard lock(_containerMutex);
        for (CacheEntryPtr& entry : evicted.closing) {
            if (!entry) continue;
            if (_removals != evicted.removals) {
                // A removal or a clear may have been meant for it.
                evicted.leaving.push_back(std::move(entry));
                continue;
            }
            // Makes room within the disk budget, oldest entries first, before the closed one goes
            // in.
            while (getDiskBytes() >= diskBudget() && _diskPortion.evictLRU()) {
            }
            _diskPortion.insert(std::move(entry));
        }
    }
    handToDeleter(std::move(evicted.leaving));
}

// False only when the memory portion is empty, which ends the loop in `makeRoom`.
bool CacheBase::evictOneFromMemory() {
    Evicted evicted;
    {
        const std::lock_guard lock(_containerMutex);
        if (!evictLRUInMemoryEntry(evicted)) return false;
    }
    settle(std::move(evicted));
    return true;
}

// Null when there was nothing to evict, and 0 when the victim had an open file, which is closed
// and not deleted.
std::optional<std::size_t> CacheBase::releaseLRUInMemoryEntry() {
    Evicted evicted;
    {
        const std::lock_guard lock(_containerMutex);
        if (!evictLRUInMemoryEntry(evicted)) return std::nullopt;
    }
    const std::size_t freed = evicted.leaving.empty() ? 0 : evicted.leaving.front()->getSize();
    // Kept from `settle`, which would pass it to the deleter: this way it is released on this
    // thread before the function returns.
    CacheEntries leaving = std::move(evicted.leaving);
    evicted.leaving.clear();
    settle(std::move(evicted));
    return freed;
}

void CacheBase::handToDeleter(CacheEntries entries) {
    for (CacheEntryPtr& entry : entries) {
        // Taken once and captured, so that exactly the amount added here is subtracted later, even
        // if the entry's residence changes in between.
        const std::size_t bytes = ramBytesOf(*entry);
        _ramBytesBeingDeleted += bytes;
        // The entry goes before its bytes leave the pending sum. For a moment both counts lack
        // them, which makes `shrinkMemoryPortion` evict too little rather than too much.
        _deleter.post([this, bytes, entry = std::move(entry)]() mutable {
            entry.reset();
            _ramBytesBeingDeleted -= bytes;
        });
    }
}

void CacheBase::waitForPendingRemovals() {
    // The cleaner comes first, because its removals post new work to the deleter.
    _cleaner.waitUntilIdle();
    _deleter.waitUntilIdle();
}

// The order of declarations matters: the lock is released first, then the entries are destroyed,
// and the silence ends last. Their own signals are thus suppressed, and the caller posts a single
// one.
void CacheBase::emptyPortion(CacheContainer& portion) {
    const CacheSignalEmitter::Silence silence(*_api->getSignalEmitter());
    CacheEntries leaving;
    const std::lock_guard lock(_containerMutex);
    ++_removals;
    while (CacheEntryPtr entry = portion.evictLRU()) leaving.push_back(std::move(entry));
}

void CacheBase::clear() {
    // Entries that still wait for deletion go first, so that their tiles do not keep files in use
    // when the unused ones are removed below.
    _deleter.waitUntilIdle();
    clearDiskPortion();
    emptyPortion(_inMemoryPortion);
    _api->tiles().removeUnusedFiles();
    _api->getSignalEmitter()->post(&CacheSignalEmitter::clearedInMemoryPortion);
}

void CacheBase::clearDiskPortion() {
    emptyPortion(_diskPortion);
    _api->getSignalEmitter()->post(&CacheSignalEmitter::clearedDiskPortion);
}

void CacheBase::clearInMemoryPortion(bool emitSignal) {
    {
        const CacheSignalEmitter::Silence silence(*_api->getSignalEmitter());
        Evicted evicted;
        {
            const std::lock_guard lock(_containerMutex);
            // Unlike `emptyPortion`, this does not raise `_removals`: entries with open files are
            // meant to live on in the disk portion.
            while (evictLRUInMemoryEntry(evicted)) {
            }
        }
        settle(std::move(evicted));
    }
    if (emitSignal) _api->getSignalEmitter()->post(&CacheSignalEmitter::clearedInMemoryPortion);
}

// Needs the container lock. The disk portion is searched only when memory yielded nothing.
bool CacheBase::extract(std::uint64_t hash, const CacheEntryTest& test, CacheEntries& leaving) {
    return _inMemoryPortion.extract(hash, test, leaving) || _diskPortion.extract(hash, test, leaving);
}

void CacheBase::remove(const AbstractCacheEntryBase& entry, const CacheEntryTest& hasKey) {
    CacheEntries leaving;
    {
        const std::lock_guard lock(_containerMutex);
        // Raised even if nothing is found below, since the entry may be on its way to disk and in
        // neither portion; `settle` then drops it.
        ++_removals;
        const std::uint64_t hash = entry.getHashKey();
        if (!extract(hash, isSameObjectAs(entry), leaving)) extract(hash, onlyFirst(hasKey), leaving);
    }
    handToDeleter(std::move(leaving));
}

void CacheBase::replace(const AbstractCacheEntryBase& oldEntry, CacheEntryPtr newEntry) {
    // Outlives the lock, so the old entry is released after the portions are free again.
    CacheEntries leaving;
    const std::lock_guard lock(_containerMutex);
    extract(oldEntry.getHashKey(), isSameObjectAs(oldEntry), leaving);
    portionForNewEntries().insert(std::move(newEntry));
}

void CacheBase::removeEntriesWithHash(std::uint64_t hash) {
    CacheEntries leaving;
    {
        const std::lock_guard lock(_containerMutex);
        ++_removals;
        extract(
            hash, [](const AbstractCacheEntryBase&) { return true; }, leaving);
    }
    handToDeleter(std::move(leaving));
}

void CacheBase::removeHolderEntries(const std::string& cacheId, std::optional<std::uint64_t> nodeHashToKeep) {
    const CacheEntryTest isStale = [&](const AbstractCacheEntryBase& entry) {
        // An empty optional differs from every version, so all of the holder's entries match. With
        // 7 to keep, an entry of version 5 goes and one of version 7 stays.
        return entry.getKey().getTreeVersion() != nodeHashToKeep && entry.getKey().getCacheHolderID() == cacheId;
    };
    CacheEntries leaving;
    {
        const std::lock_guard lock(_containerMutex);
        ++_removals;
        _inMemoryPortion.extract(isStale, leaving);
        _diskPortion.extract(isStale, leaving);
    }
    handToDeleter(std::move(leaving));
}

void CacheBase::removeAllEntriesForHolder(const CacheEntryHolder* holder, bool blocking) {
    // The identifier is copied, because the holder may be gone by the time the cleaner runs this.
    const auto removal = [this, cacheId = holder->getCacheID()] { removeHolderEntries(cacheId, std::nullopt); };
    if (blocking) {
        removal();
    } else {
        _cleaner.post(removal);
    }
}

void CacheBase::removeStaleEntriesForHolder(const CacheEntryHolder* holder, std::uint64_t nodeHash) {
    {
        // Loading a project changes every hash many times, while there is still nothing to remove.
        const std::lock_guard lock(_containerMutex);
        if (_inMemoryPortion.empty() && _diskPortion.empty()) return;
    }
    _cleaner.post([this, cacheId = holder->getCacheID(), nodeHash] { removeHolderEntries(cacheId, nodeHash); });
}

// Adds to the two sums without resetting them, so one call per cache can build a total.
void CacheBase::addMemoryStatsForCacheEntryHolder(const CacheEntryHolder* holder, std::size_t* ram,
                                                  std::size_t* disk) const {
    const std::string cacheId = holder->getCacheID();
    const auto count = [&](const CacheEntryPtr& entry) {
        if (entry->getKey().getCacheHolderID() != cacheId) return;
        *(countsAsDisk(entry->getResidence()) ? disk : ram) += entry->getSize();
    };
    const std::lock_guard lock(_containerMutex);
    _inMemoryPortion.forEach(count);
    _diskPortion.forEach(count);
}

void CacheBase::persistEntries(
    const std::function<void(const AbstractCacheEntryBase&, const BackingFileRecord&)>& visit) {
    // Pending removals must finish first, or entries already given up could be saved. Emptying
    // memory then closes the open files, which brings their entries into the disk portion for the
    // visit.
    waitForPendingRemovals();
    clearInMemoryPortion(false);
    const std::lock_guard lock(_containerMutex);
    _diskPortion.forEach([&](const CacheEntryPtr& entry) {
        if (const auto record = entry->persistBackingFile()) visit(*entry, *record);
    });
}

void CacheBase::visitEntriesOnDisk(
    const std::function<void(const AbstractCacheEntryBase&, const BackingFileRecord&)>& visit) {
    // A render may hold an entry's lock while it waits for the container's, so the two are never held together.
    CacheEntries entries;
    {
        const std::lock_guard lock(_containerMutex);
        _diskPortion.forEach([&](const CacheEntryPtr& entry) { entries.push_back(entry); });
    }
    // The list holds references, so an entry evicted meanwhile stays valid until its visit is
    // over.
    for (const CacheEntryPtr& entry : entries) {
        if (const auto record = entry->describeBackingFile()) visit(*entry, *record);
    }
}

void CacheBase::restoreEntry(CacheEntryPtr entry, const BackingFileRecord& record, std::set<std::string>& usedFiles) {
    // Such an entry would be evicted at once, and a lookup would first read all of it.
    if (record.size > _maxTotalBytes) return;
    // Outside a tile cache a file belongs to one entry, so a second record with the same name is
    // refused. Tiles of many entries may share a file.
    if (!_api->isTileCache() && usedFiles.count(record.fileName) > 0) return;
    try {
        entry->restoreFromBackingFile(record);
    } catch (const std::runtime_error&) {
        return;  // Its frame will be a miss.
    }
    // Noted only after success: `restore` deletes the files not listed here, including those of
    // refused records.
    usedFiles.insert(record.fileName);
    const std::lock_guard lock(_containerMutex);
    _diskPortion.insert(std::move(entry));
}

}  // namespace Ombrix
