#include "engine/cache/EntryLock.h"

namespace Ombrix {

void EntryLock::lock() {
    std::unique_lock lock(_mutex);
    _released.wait(lock, [this] { return isWrittenByCaller() || (_writeDepth == 0 && _readers == 0); });
    _writer = std::this_thread::get_id();
    ++_writeDepth;
}

void EntryLock::unlock() {
    const std::lock_guard lock(_mutex);
    if (--_writeDepth == 0) _released.notify_all();
}

// Readers do not queue behind a waiting writer: that is what lets a reader read again.
void EntryLock::lock_shared() {
    std::unique_lock lock(_mutex);
    _released.wait(lock, [this] { return _writeDepth == 0 || isWrittenByCaller(); });
    ++_readers;
}

void EntryLock::unlock_shared() {
    const std::lock_guard lock(_mutex);
    if (--_readers == 0) _released.notify_all();
}

}  // namespace Ombrix
