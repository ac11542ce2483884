#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

namespace Ombrix {

class CacheBase;

/// Shrinks a cache while the machine is short of memory. Any thread.
class FreeMemoryGuard {
public:
    /// `readFreeBytes` is slow, so it is asked at most every 100 ms.
    explicit FreeMemoryGuard(std::function<std::uint64_t()> readFreeBytes) : _readFreeBytes(std::move(readFreeBytes)) {}

    void setReservedBytes(std::uint64_t bytes) { _reservedBytes = bytes; }

    /// Evicts from `cache`, least recently used first, until more than the reserve is free or all is in use.
    void checkCacheFreeMemoryIsGoodEnough(CacheBase& cache);

private:
    const std::function<std::uint64_t()> _readFreeBytes;
    std::atomic<std::uint64_t> _reservedBytes{0};
    std::mutex _mutex;
    std::optional<std::chrono::steady_clock::time_point> _lastReading;
    /// That reading, plus what was evicted since.
    std::uint64_t _freeBytes = 0;
};

}  // namespace Ombrix
