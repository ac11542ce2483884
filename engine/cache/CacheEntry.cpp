/*
 * Holds the bytes of one cache entry in memory, in a texture, in a file of its own or in a tile,
 * and tells the cache what they count for. Allocating, closing, reopening and restoring change
 * EntryStorage under the entry's lock, and then call updateCharge() to refresh the data pointer
 * and report the new charge. A BackingFileRecord describes an entry on disk, so that
 * restoreFromBackingFile() can later attach another entry object to the same bytes.
 */
#include "engine/cache/CacheEntry.h"

#include <cstring>
#include <filesystem>
#include <shared_mutex>
#include <stdexcept>

#include "engine/cache/CacheAPI.h"
#include "engine/cache/CacheFiles.h"
#include "engine/cache/EntryFile.h"
#include "engine/cache/FloatTexture.h"
#include "engine/cache/RamBlock.h"

namespace Ombrix {

/// At most one of these is present.
struct EntryStorage {
    std::optional<RamBlock> memory;
    std::unique_ptr<EntryFile> file;
    std::unique_ptr<Tile> tile;
    std::unique_ptr<Texture> texture;

    // Null for a texture and for a closed file, whose bytes cannot be addressed.
    unsigned char* data() const {
        if (memory) return memory->data();
        if (file) return file->data();
        return tile ? tile->data() : nullptr;
    }

    std::string path() const {
        if (file) return file->path();
        return tile ? tile->path() : std::string();
    }

    CacheCharge charge(const RectI& bounds) const {
        if (memory) return {Residence::Memory, memory->size()};
        // The same file counts as memory or as disk depending only on whether its data is mapped
        // at the moment.
        if (file) return {file->data() ? Residence::OpenFile : Residence::ClosedFile, file->size()};
        if (tile) return {Residence::Tile, tile->size()};
        // The size is worked out from the bounds, as the texture is not asked for it.
        if (texture) return {Residence::Texture, CacheEntryStorageInfo{bounds, sizeof(float), 4}.sizeInBytes()};
        return {};
    }
};

namespace {

/// A regular file that is reached through no symbolic link.
bool isPlainFile(const std::string& path) {
    std::error_code error;
    // canonical() resolves every link in the path, so `path` must already be canonical to compare
    // equal. On an error it returns an empty path, which does not match either.
    return std::filesystem::canonical(path, error) == path && std::filesystem::is_regular_file(path, error);
}

}  // namespace

AbstractCacheEntryBase::AbstractCacheEntryBase(double time, CacheAPIPtr cache)
    : _time(time), _cache(std::move(cache)), _storage(std::make_unique<EntryStorage>()) {}

AbstractCacheEntryBase::~AbstractCacheEntryBase() {
    *_storage = {};
    // Gives back whatever was last charged, once the storage is gone.
    setCharge({});
}

Texture* AbstractCacheEntryBase::texture() const {
    return _storage->texture.get();
}

std::string AbstractCacheEntryBase::getFilePath() const {
    const std::shared_lock lock(_lock);
    return _storage->path();
}

// Call it with the lock held after each change of storage, or `_data` may point to freed bytes. An
// open file of 4096 bytes with 100 bytes beside it is charged as 4196, and an entry without
// storage as 0.
void AbstractCacheEntryBase::updateCharge() {
    _data = _storage->data();
    CacheCharge charge = _storage->charge(storageInfo().bounds);
    if (charge.residence != Residence::Nowhere) charge.bytes += bytesBesideStorage();
    setCharge(charge);
}

void AbstractCacheEntryBase::setCharge(const CacheCharge& charge) {
    // The old charge has to be passed on before the fields below are overwritten, since the cache
    // subtracts exactly that.
    if (_cache) _cache->notifyEntryChanged(_time, {_residence, _size}, charge);
    _size = charge.bytes;
    // Set last, because allocateMemory() and reopenBackingFile() look at the residence before they
    // take the lock.
    _residence = charge.residence;
}

void AbstractCacheEntryBase::allocateMemory() {
    if (_residence != Residence::Nowhere) return;
    const std::unique_lock lock(_lock);
    // Another thread may have allocated while this one waited for the lock.
    if (_residence != Residence::Nowhere || storageInfo().mode == eStorageModeNone) return;
    try {
        allocateByStorageMode();
        // Runs before the charge is taken, so that bytes it adds beside the storage are counted.
        onMemoryAllocated(false);
    } catch (...) {
        *_storage = {};
        // The charge has not changed yet, so the residence is still Nowhere and a later call tries
        // again.
        _allocationFailed = true;
        throw;
    }
    updateCharge();
}

void AbstractCacheEntryBase::allocateByStorageMode() {
    const CacheEntryStorageInfo& info = storageInfo();
    if (info.mode == eStorageModeTexture) {
        _storage->texture = makeFloatTexture(info.bounds, info.textureTarget);
    } else if (info.mode == eStorageModeMemory || (_cache && !allocateOnDisk(info.sizeInBytes()))) {
        _storage->memory.emplace(info.sizeInBytes());
    }
}

// False when the entry gets no place on disk, and the caller then uses memory. Only
// std::runtime_error is turned into false; std::bad_alloc goes on to allocateMemory().
bool AbstractCacheEntryBase::allocateOnDisk(std::size_t bytes) {
    const std::string directory = _cache->getCachePath();
    if (directory.empty() || bytes == 0) return false;
    try {
        if (_cache->isTileCache()) {
            auto tile = _cache->tiles().allocTile(directory);
            // An entry does not span tiles. With tiles of 1000 bytes, one of 800 fits, while one
            // of 1200 lets the tile go and ends up in memory.
            if (tile->size() >= bytes) _storage->tile = std::move(tile);
        } else if (!_cache->isOpenFileCountCapped()) {
            _storage->file = EntryFile::create(directory, getHashKey(), bytes);
        }
    } catch (const std::runtime_error&) {
        return false;
    }
    return _storage->tile || _storage->file;
}

// Neither locks nor updates the charge, which is left to the caller. An entry with a file of its
// own stays in it if it can; any other storage is replaced by memory.
void AbstractCacheEntryBase::replaceContents(RamBlock contents) {
    if (_storage->file) {
        try {
            _storage->file->grow(contents.size());
            // data() is read only after grow(), which may have moved the mapping.
            std::memcpy(_storage->file->data(), contents.data(), contents.size());
            return;
        } catch (const std::runtime_error&) {
            // The disk is full or gone: the entry goes on in memory.
        }
    }
    *_storage = {};
    _storage->memory = std::move(contents);
}

void AbstractCacheEntryBase::deallocate() {
    const std::unique_lock lock(_lock);
    // A closed file stays attached, so its entry now counts as disk and can be reopened. Any other
    // storage is dropped in the next line, a tile included.
    const bool flushed = !_storage->file || _storage->file->close();
    if (!_storage->file) *_storage = {};
    updateCharge();
    // Thrown last, so that the charge is right even when the flush failed.
    if (!flushed) throw std::runtime_error("Failed to flush RAM data to backing file.");
}

bool AbstractCacheEntryBase::reopenBackingFile() {
    if (!countsAsDisk(_residence)) return true;
    const std::unique_lock lock(_lock);
    // A tile counts as disk whether or not it is in use, so there is no new charge to report.
    if (_storage->tile) return _storage->tile->verify();
    if (_storage->file && !_storage->file->reopen()) return false;
    // Sets the data pointer again and moves the charge from disk to memory.
    updateCharge();
    return true;
}

std::optional<BackingFileRecord> AbstractCacheEntryBase::persistBackingFile() {
    return backingFileRecord(true);
}

std::optional<BackingFileRecord> AbstractCacheEntryBase::describeBackingFile() {
    return backingFileRecord(false);
}

std::optional<BackingFileRecord> AbstractCacheEntryBase::backingFileRecord(bool keepFile) {
    const std::unique_lock lock(_lock);
    // An entry whose file is still open has no record; deallocate() must close it first. Having a
    // disk residence also implies that `_cache` is set.
    if (!countsAsDisk(_residence) || !isComplete()) return std::nullopt;
    const std::string prefix = _cache->getCachePath() + '/', path = _storage->path();
    // The slash at the end matters: for the folder /a/b, the file /a/b/c/d becomes c/d, while
    // /a/bc/d is refused.
    if (path.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    const std::string fileName = path.substr(prefix.size());

    if (EntryFile* file = _storage->file.get()) {
        // Only persistBackingFile() asks for this; describeBackingFile() just reads.
        if (keepFile) file->keep();
        return BackingFileRecord{fileName, 0, file->size(), file->checksum()};
    }
    // The residence is on disk and there is no file, so there must be a tile.
    Tile& tile = *_storage->tile;
    const std::optional<std::uint64_t> checksum = tile.checksum();
    if (!checksum) return std::nullopt;
    // This is the size of the whole tile, not of the entry, and attachBackingFile() expects it so.
    return BackingFileRecord{fileName, tile.offset(), tile.size(), *checksum};
}

void AbstractCacheEntryBase::restoreFromBackingFile(const BackingFileRecord& record) {
    const std::unique_lock lock(_lock);
    attachBackingFile(record);
    // The hook needs the storage in place, and the charge is taken after it for the bytes it may
    // add.
    onMemoryAllocated(true);
    updateCharge();
}

// Checks the record against the entry, the cache and the disk before it attaches anything, and
// throws std::runtime_error on a mismatch.
void AbstractCacheEntryBase::attachBackingFile(const BackingFileRecord& record) {
    const std::size_t bytes = storageInfo().sizeInBytes();
    if (!_cache || storageInfo().mode != eStorageModeMappedFile || bytes == 0) {
        throw std::runtime_error("Cache restore, not an entry on disk: " + record.fileName);
    }
    const std::string directory = _cache->getCachePath(), path = directory + '/' + record.fileName;
    const bool tiled = _cache->isTileCache();
    if (!isPixelFileName(record.fileName, tiled) || !isPlainFile(path)) {
        throw std::runtime_error("Cache restore, no such file: " + path);
    }
    // A tile must have the cache's present tile size and may be larger than the entry: 800 bytes
    // fit a tile of 1000. A file must match exactly, so an entry of 800 bytes needs 800 in the
    // record and on disk.
    const bool fits = tiled ? record.size == _cache->tiles().tileBytes() && bytes <= record.size
                            : record.size == bytes && std::filesystem::file_size(path) == bytes;
    if (!fits) throw std::runtime_error("Cache restore, wrong size: " + path);

    if (tiled) {
        _storage->tile = _cache->tiles().claimTile(directory, record.fileName, record.dataOffset);
        _storage->tile->expectChecksum(record.checksum);
    } else {
        _storage->file = std::make_unique<EntryFile>(path, bytes, record.checksum);
    }
}

}  // namespace Ombrix
