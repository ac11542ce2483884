#pragma once

#include <functional>

namespace Ombrix {

/// How many threads a parallel loop may use, the caller included: the global thread pool's maximum.
int parallelThreadCount();

/// Calls `body` for each index from 0 to `count` - 1, in no set order, on the caller and on threads of the global
/// pool: `maxThreads` threads at most, or `parallelThreadCount()` when it is 0. Returns when every call has ended.
///
/// - The caller never waits for a pool thread to become free, so loops may nest.
/// - Pool threads see the caller's abort information and inherited per-thread data as they were on entry.
/// - After a call throws, no further index is started, and the first exception is thrown here.
/// - The caller must not hold a lock that `body` takes, the Python interpreter's included.
void parallelFor(int count, const std::function<void(int index)>& body, int maxThreads = 0);

/// Queues `work` for a thread of the global pool and returns at once. What the caller wrote before is seen by `work`.
void startOnThreadPool(std::function<void()> work);

}  // namespace Ombrix
