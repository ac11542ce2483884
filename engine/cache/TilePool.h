#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Ombrix {

class TileCacheFile;
class TilePool;

/// One tile of a part file, reserved until this object goes. It must not outlive its pool.
class Tile {
public:
    Tile(TilePool& pool, TileCacheFile& file, std::size_t offset) : _pool(pool), _file(file), _offset(offset) {}
    Tile(const Tile&) = delete;
    Tile& operator=(const Tile&) = delete;
    ~Tile();

    unsigned char* data() const;
    std::size_t size() const;
    std::size_t offset() const { return _offset; }
    const std::string& path() const;

    /// Records what an earlier run left in the tile, for verify().
    void expectChecksum(std::uint64_t checksum) {
        _checksum = checksum;
        _verified = false;
    }

    /// Whether the part file still covers the tile and, the first time, whether it holds what is expected.
    bool verify();

    /// Of what the tile holds; nothing when its bytes are lost. The bytes are read once, at the first call or at
    /// verify(), so the owner asks only once they are final. Under the owner's lock.
    std::optional<std::uint64_t> checksum();

private:
    TilePool& _pool;
    TileCacheFile& _file;
    const std::size_t _offset;
    std::optional<std::uint64_t> _checksum;
    bool _verified = true;
};

/// Hands out equal tiles of a few large, sparse part files. Any thread.
class TilePool {
public:
    static constexpr std::size_t kPartFileCapacity = 2'000'000'000;

    TilePool();
    ~TilePool();

    /// 0 until setTileBytes(). Part files of another tile size serve no new tile, and go with their last one.
    std::size_t tileBytes() const;
    void setTileBytes(std::size_t bytes);

    /// The lowest free tile of the part files in `directory`, with its disk space reserved.
    /// Throws std::runtime_error when the disk refuses, std::logic_error when there is no tile size.
    std::unique_ptr<Tile> allocTile(const std::string& directory);

    /// The tile that an earlier run left at `offset`. Throws std::runtime_error unless it is a whole, free tile.
    std::unique_ptr<Tile> claimTile(const std::string& directory, const std::string& fileName, std::size_t offset);

    /// Deletes the part files that hold no tile.
    void removeUnusedFiles();

private:
    friend class Tile;

    void freeTile(TileCacheFile& file, std::size_t offset);
    TileCacheFile& createPartFile(const std::string& directory);
    TileCacheFile& openPartFile(const std::string& directory, const std::string& path);
    TileCacheFile* findFile(const std::string& path) const;
    void removeFile(const TileCacheFile& file);
    void requireTileSize() const;

    mutable std::mutex _mutex;
    std::size_t _tileBytes = 0;
    std::vector<std::unique_ptr<TileCacheFile>> _files;
};

}  // namespace Ombrix
