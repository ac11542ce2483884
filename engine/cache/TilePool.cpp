/*
 * Cuts large sparse files, mapped into memory, into equal tiles, and lends each one as an object
 * that gives its place back when destroyed. A tile is either allocated at the lowest free offset
 * or claimed at an offset that an earlier run left; both routes end by marking it in its file's
 * bitmap. One mutex guards the file list, the bitmaps and the tile size, and the helpers that
 * find, create, open or remove files expect it to be held. Tiles keep plain references to their
 * file, so a file is dropped only when none of its tiles is in use.
 */
#include "engine/cache/TilePool.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "engine/base/system/FileDescriptor.h"
#include "engine/base/system/MemoryFile.h"
#include "engine/cache/CacheFiles.h"
#include "engine/cache/Checksum.h"

namespace Ombrix {

/// A mapped part file and which of its tiles are taken. The pool's mutex guards the latter.
class TileCacheFile {
public:
    TileCacheFile(std::string directory, const std::string& path, std::size_t tileBytes)
        : directory(std::move(directory)),
          path(path),
          tileBytes(tileBytes),
          _mapping(path, MemoryFile::eFileOpenModeOpenExisting),
          _descriptor(::open(path.c_str(), O_RDWR | O_CLOEXEC)),
          _inUse(std::min<std::size_t>(_mapping.size(), TilePool::kPartFileCapacity) / tileBytes) {}

    const std::string directory;
    const std::string path;
    const std::size_t tileBytes;

    unsigned char* at(std::size_t offset) const { return reinterpret_cast<unsigned char*>(_mapping.data()) + offset; }

    /// False once somebody has cut the file short: touching the tile would then raise SIGBUS.
    bool covers(std::size_t offset) const {
        // The size is asked afresh on each call, since the mapping does not follow a file that
        // shrinks. A failing fstat counts as lost.
        struct stat status;
        return ::fstat(_descriptor.get(), &status) == 0 &&
               offset + tileBytes <= static_cast<std::size_t>(status.st_size);
    }

    bool isUnused() const { return _usedCount == 0; }
    bool isFull() const { return _usedCount == _inUse.size(); }
    // The range is tested before the bitmap is indexed. With 1000-byte tiles in a 2500-byte file
    // there are two tiles: 1500 fails as misaligned, 2000 as out of range.
    bool isFreeTile(std::size_t offset) const {
        return offset % tileBytes == 0 && offset / tileBytes < _inUse.size() && !_inUse[offset / tileBytes];
    }

    // The file must not be full, because nothing else ends the loop. The tile is only found here;
    // take() marks it.
    std::size_t lowestFreeTile() {
        while (_inUse[_lowestMaybeFree]) ++_lowestMaybeFree;
        return _lowestMaybeFree * tileBytes;
    }

    void take(std::size_t offset) {
        _inUse[offset / tileBytes] = true;
        ++_usedCount;
    }

    /// The file is sparse, and writing to a hole on a full disk would raise SIGBUS.
    void reserveSpace(std::size_t offset) const {
        if (const int error =
                reserveFileSpace(_descriptor.get(), static_cast<off_t>(offset), static_cast<off_t>(tileBytes))) {
            throw std::system_error(error, std::generic_category(), path);
        }
    }

    // Moves the search start back if needed: with tiles 0 to 4 taken, releasing tile 2 makes it
    // the next one handed out.
    void release(std::size_t offset) {
        _inUse[offset / tileBytes] = false;
        --_usedCount;
        _lowestMaybeFree = std::min(_lowestMaybeFree, offset / tileBytes);
    }

private:
    // Must stay declared before `_inUse`, whose length is computed from the size of this mapping.
    const MemoryFile _mapping;
    const FileDescriptor _descriptor;
    std::vector<bool> _inUse;
    std::size_t _usedCount = 0;
    // No tile below this index is free.
    std::size_t _lowestMaybeFree = 0;
};

Tile::~Tile() {
    _pool.freeTile(_file, _offset);
}

unsigned char* Tile::data() const {
    return _file.at(_offset);
}

std::size_t Tile::size() const {
    return _file.tileBytes;
}

const std::string& Tile::path() const {
    return _file.path;
}

bool Tile::verify() {
    // Comes before any read of the bytes, which could raise SIGBUS. A mismatch below leaves
    // `_verified` false, so the next call reads the tile again.
    if (!_file.covers(_offset)) return false;
    if (!_verified && _checksum && checksumOf(data(), size()) != *_checksum) return false;
    _verified = true;
    return true;
}

std::optional<std::uint64_t> Tile::checksum() {
    if (!_file.covers(_offset)) return std::nullopt;
    if (!_checksum) _checksum = checksumOf(data(), size());
    return _checksum;
}

TilePool::TilePool() = default;

TilePool::~TilePool() = default;

std::size_t TilePool::tileBytes() const {
    const std::lock_guard lock(_mutex);
    return _tileBytes;
}

void TilePool::setTileBytes(std::size_t bytes) {
    if (bytes == 0 || bytes > kPartFileCapacity) throw std::invalid_argument("A tile must fit in a part file.");
    const std::lock_guard lock(_mutex);
    _tileBytes = bytes;
}

void TilePool::requireTileSize() const {
    if (_tileBytes == 0) throw std::logic_error("allocTile() but cache is not tiled!");
}

TileCacheFile* TilePool::findFile(const std::string& path) const {
    const auto found = std::find_if(_files.begin(), _files.end(), [&](const auto& file) { return file->path == path; });
    return found == _files.end() ? nullptr : found->get();
}

TileCacheFile& TilePool::createPartFile(const std::string& directory) {
    // Takes the lowest number that no open file of this directory uses.
    unsigned number = 0;
    while (findFile(directory + '/' + partFileName(number))) ++number;
    const std::string path = directory + '/' + partFileName(number);

    ::unlink(path.c_str());  // Whatever has this name belongs to no entry.
    try {
        const MemoryFile created(path, MemoryFile::eFileOpenModeCreateNew);
        // Whole tiles only: tiles of 300,000,000 bytes give six, a file of 1,800,000,000.
        std::filesystem::resize_file(path, kPartFileCapacity / _tileBytes * _tileBytes);
        return openPartFile(directory, path);
    } catch (...) {
        ::unlink(path.c_str());
        throw;
    }
}

TileCacheFile& TilePool::openPartFile(const std::string& directory, const std::string& path) {
    // Growing the vector moves the pointers, not the files, so references held by tiles stay
    // valid.
    return *_files.emplace_back(std::make_unique<TileCacheFile>(directory, path, _tileBytes));
}

std::unique_ptr<Tile> TilePool::allocTile(const std::string& directory) {
    const std::lock_guard lock(_mutex);
    requireTileSize();
    const auto open = std::find_if(_files.begin(), _files.end(), [&](const auto& file) {
        return file->tileBytes == _tileBytes && file->directory == directory && !file->isFull();
    });
    TileCacheFile& file = open != _files.end() ? **open : createPartFile(directory);
    const std::size_t offset = file.lowestFreeTile();
    // If this throws, the tile has not been marked and stays free.
    file.reserveSpace(offset);
    // Nothing may throw between here and the return: destroying the tile would lock the mutex a
    // second time.
    auto tile = std::make_unique<Tile>(*this, file, offset);
    file.take(offset);
    return tile;
}

std::unique_ptr<Tile> TilePool::claimTile(const std::string& directory, const std::string& fileName,
                                          std::size_t offset) {
    const std::lock_guard lock(_mutex);
    requireTileSize();
    const std::string path = directory + '/' + fileName;
    TileCacheFile* file = findFile(path);
    if (!file) file = &openPartFile(directory, path);
    if (file->tileBytes != _tileBytes || !file->isFreeTile(offset)) throw std::runtime_error("No such tile in " + path);
    auto tile = std::make_unique<Tile>(*this, *file, offset);
    file->take(offset);
    return tile;
}

void TilePool::freeTile(TileCacheFile& file, std::size_t offset) {
    const std::lock_guard lock(_mutex);
    file.release(offset);
    // An unused file of the current tile size is kept for later tiles.
    if (file.isUnused() && file.tileBytes != _tileBytes) removeFile(file);
}

void TilePool::removeUnusedFiles() {
    const std::lock_guard lock(_mutex);
    // Runs backwards because removeFile() erases from the vector, which shifts only the entries
    // already visited.
    for (std::size_t i = _files.size(); i-- > 0;) {
        if (_files[i]->isUnused()) removeFile(*_files[i]);
    }
}

void TilePool::removeFile(const TileCacheFile& file) {
    ::unlink(file.path.c_str());
    // This destroys `file`, so its path has to be used before.
    _files.erase(std::find_if(_files.begin(), _files.end(), [&](const auto& held) { return held.get() == &file; }));
}

}  // namespace Ombrix
