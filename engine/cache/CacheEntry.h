#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "engine/cache/CacheCharge.h"
#include "engine/cache/EntryLock.h"
#include "engine/cache/KeyHelper.h"
#include "engine/cache/NonKeyParams.h"

namespace Ombrix {

class CacheAPI;
class RamBlock;
struct EntryStorage;
class Texture;

using CacheAPIPtr = std::shared_ptr<CacheAPI>;

/// Where the bytes of an entry lie on disk, and what they were when they were left there.
struct BackingFileRecord {
    std::string fileName;          ///< Below the cache's folder.
    std::uint64_t dataOffset = 0;  ///< Of the tile in its part file; 0 for an entry's own file.
    std::uint64_t size = 0;        ///< Of the tile or of the file.
    std::uint64_t checksum = 0;
};

/// What a cache holds: a buffer in memory, in a mapped file, in a tile or in a texture, with its lock and its
/// share of the cache's counters. A file of its own is deleted with it, unless it was persisted. Any thread.
class AbstractCacheEntryBase {
public:
    AbstractCacheEntryBase(const AbstractCacheEntryBase&) = delete;
    AbstractCacheEntryBase& operator=(const AbstractCacheEntryBase&) = delete;
    virtual ~AbstractCacheEntryBase();

    virtual const KeyHelper& getKey() const = 0;
    std::uint64_t getHashKey() const { return getKey().getHash(); }
    double getTime() const { return _time; }

    /// Null for an entry that belongs to no cache.
    const CacheAPIPtr& getCacheAPI() const { return _cache; }

    /// Gives the entry its storage unless it has some; the contents are unspecified. A disk request that cannot
    /// be met gets memory. Throws std::bad_alloc, after which lookups no longer find the entry.
    void allocateMemory();
    bool hasAllocationFailed() const { return _allocationFailed; }

    /// Frees the storage. A file of the entry's own is only closed, and keeps the bytes.
    void deallocate();

    /// The bytes that the entry holds, in memory or on disk. Never waits.
    std::size_t getSize() const { return _size; }
    Residence getResidence() const { return _residence; }

    /// The start of the storage, or null when it is absent, closed or a texture. Hold the entry's lock.
    unsigned char* data() { return _data; }
    const unsigned char* data() const { return _data; }

    /// Empty unless the bytes are in a file.
    std::string getFilePath() const;

    /// Makes the bytes on disk addressable again. False when they are no longer what was left there.
    [[nodiscard]] bool reopenBackingFile();

    /// Lets the entry's file outlive it. Nothing unless the bytes are on disk and complete.
    std::optional<BackingFileRecord> persistBackingFile();
    /// The same record, for a table written while the cache runs on: the file still goes when the entry does.
    std::optional<BackingFileRecord> describeBackingFile();

    /// Attaches a new entry to bytes that an earlier run persisted. Throws std::runtime_error when they are not
    /// there or do not fit the entry.
    void restoreFromBackingFile(const BackingFileRecord& record);

protected:
    AbstractCacheEntryBase(double time, CacheAPIPtr cache);

    EntryLock& entryLock() const { return _lock; }

    /// Null unless the storage is a texture.
    Texture* texture() const;

    /// Makes `contents` the entry's bytes; an entry keeps its own file when that can grow. Under the write lock,
    /// followed by updateCharge().
    void replaceContents(RamBlock contents);

    /// Tells the cache what the entry holds now. Under the write lock.
    void updateCharge();

private:
    // Each is called under the write lock.
    virtual const CacheEntryStorageInfo& storageInfo() const = 0;
    virtual void onMemoryAllocated(bool /*restoredFromDisk*/) {}
    virtual std::size_t bytesBesideStorage() const { return 0; }
    virtual bool isComplete() const { return true; }

    void allocateByStorageMode();
    bool allocateOnDisk(std::size_t bytes);
    void attachBackingFile(const BackingFileRecord& record);
    std::optional<BackingFileRecord> backingFileRecord(bool keepFile);
    void setCharge(const CacheCharge& charge);

    const double _time;
    const CacheAPIPtr _cache;
    mutable EntryLock _lock;
    const std::unique_ptr<EntryStorage> _storage;
    unsigned char* _data = nullptr;
    std::atomic<Residence> _residence{Residence::Nowhere};
    std::atomic<std::size_t> _size{0};
    std::atomic<bool> _allocationFailed{false};
};

using CacheEntryPtr = std::shared_ptr<AbstractCacheEntryBase>;

/// An entry with its own copy of a key and of parameters.
template <typename KeyType, typename ParamsType>
class CacheEntryHelper : public AbstractCacheEntryBase {
public:
    using Key = KeyType;
    using Params = ParamsType;

    const Key& getKey() const final { return _key; }

    /// A copy of the parameters as they are now. Never waits for the entry's lock.
    std::shared_ptr<Params> getParams() const {
        const std::lock_guard lock(_paramsMutex);
        return std::make_shared<Params>(_params);
    }

    /// Whether the entry serves a request for `params`.
    bool matches(const Params& params) const {
        const std::lock_guard lock(_paramsMutex);
        return _params == params;
    }

    std::size_t getSizeInBytesFromParams() const {
        const std::lock_guard lock(_paramsMutex);
        return _params.getStorageInfo().sizeInBytes();
    }

protected:
    CacheEntryHelper(const Key& key, Params params, CacheAPIPtr cache)
        : AbstractCacheEntryBase(key.getTime(), std::move(cache)), _params(std::move(params)), _key(key) {}

    /// A change holds both the entry's write lock and the mutex; either one is enough to read.
    Params _params;
    mutable std::mutex _paramsMutex;

private:
    const CacheEntryStorageInfo& storageInfo() const final { return _params.getStorageInfo(); }

    const Key _key;
};

}  // namespace Ombrix
