/*
 * Evicts cache entries while the estimate of free memory is not above the reserve.
 */
#include "engine/cache/FreeMemoryGuard.h"

#include "engine/cache/CacheBase.h"
#include "engine/cache/RamBlock.h"

namespace Ombrix {

void FreeMemoryGuard::checkCacheFreeMemoryIsGoodEnough(CacheBase& cache) {
    const std::lock_guard lock(_mutex);
    const auto now = std::chrono::steady_clock::now();
    if (!_lastReading || now - *_lastReading >= std::chrono::milliseconds(100)) {
        _freeBytes = _readFreeBytes();
        _lastReading = now;
    }
    if (_freeBytes > _reservedBytes) return;

    while (_freeBytes <= _reservedBytes) {
        const std::optional<std::size_t> freed = cache.releaseLRUInMemoryEntry();
        if (!freed) break;
        // Keeps the estimate current between readings: with 80 free and 100 reserved, evicting 30
        // gives 110 and ends the loop.
        _freeBytes += *freed;
    }
    RamBlock::releaseSpareBlocks();
}

}  // namespace Ombrix
