#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "engine/cache/CacheCharge.h"
#include "engine/cache/TilePool.h"

namespace Ombrix {

class CacheSignalEmitter;

/// The side of a cache that its entries see: its folder, its tiles and its counters. The entries share it with the
/// cache, so one that outlives its cache still has somewhere to give its bytes back. Any thread.
class CacheAPI {
public:
    CacheAPI();

    /// Canonical; empty when the cache has no folder, and its entries then get memory.
    std::string getCachePath() const;
    void setCachePath(std::string path);

    TilePool& tiles() { return _tiles; }
    bool isTileCache() const { return _tiles.tileBytes() != 0; }

    /// Blocks of memory, textures, and files that are open.
    std::uint64_t getRamBytes() const { return _ramBytes; }
    /// Closed files and tiles.
    std::uint64_t getDiskBytes() const { return _diskBytes; }
    std::size_t getOpenFileCount() const { return _openFiles; }

    /// At the cap, new entries get memory instead of a file.
    void setMaxOpenFiles(std::size_t count) { _maxOpenFiles = count; }
    bool isOpenFileCountCapped() const { return _openFiles >= _maxOpenFiles; }

    const std::shared_ptr<CacheSignalEmitter>& getSignalEmitter() const { return _emitter; }

    /// An entry was allocated, grew, moved between memory and disk, or was freed. Adjusts the counters and signals.
    void notifyEntryChanged(double time, const CacheCharge& before, const CacheCharge& after);

private:
    std::atomic<std::uint64_t>& counterFor(Residence residence);
    void signalMove(double time, Residence before, Residence after) const;

    mutable std::mutex _pathMutex;
    std::string _path;
    TilePool _tiles;
    std::atomic<std::uint64_t> _ramBytes{0};
    std::atomic<std::uint64_t> _diskBytes{0};
    std::atomic<std::size_t> _openFiles{0};
    std::atomic<std::size_t> _maxOpenFiles;
    const std::shared_ptr<CacheSignalEmitter> _emitter;
};

}  // namespace Ombrix
