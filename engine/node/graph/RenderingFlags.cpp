#include "engine/node/graph/RenderingFlags.h"

#include <chrono>

namespace Ombrix {

void RenderingFlags::beginRender(bool mayWait, const std::function<bool()>& isAborted) {
    // An abort wakes nobody, and the edit being applied may be waiting for that very abort.
    constexpr std::chrono::milliseconds abortPollInterval(20);
    std::unique_lock lock(_mutex);
    while (mayWait && _dequeuing > 0 && !isAborted()) _dequeued.wait_for(lock, abortPollInterval);
    // Counted under the lock, so that an edit cannot start between the wait and the count.
    ++_renders;
    ++_allRenders;
}

bool RenderingFlags::endRender() {
    --_allRenders;
    if (--_renders != 0) return false;
    // Through the lock, so that a waiter between its look and its wait still hears it.
    { const std::lock_guard lock(_mutex); }
    _idle.notify_all();
    return true;
}

bool RenderingFlags::waitUntilIdle(std::chrono::milliseconds timeout) {
    std::unique_lock lock(_mutex);
    return _idle.wait_for(lock, timeout, [this] { return _renders == 0; });
}

void RenderingFlags::beginDequeue() {
    std::lock_guard lock(_mutex);
    ++_dequeuing;
}

void RenderingFlags::endDequeue() {
    std::lock_guard lock(_mutex);
    if (--_dequeuing == 0) _dequeued.notify_all();
}

}  // namespace Ombrix
