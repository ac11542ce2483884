/*
 * Implements a recursive read-write lock with one mutex, one condition variable and a few
 * counters. Writers wait for the counters to reach zero; readers consult _readerThreads to learn
 * whether they already hold a read lock and may pass a waiting writer.
 */
#include "engine/cache/EntryLock.h"

#include <algorithm>

namespace Ombrix {

std::pair<std::thread::id, int>* EntryLock::callerAsReader() {
    const auto caller = std::find_if(_readerThreads.begin(), _readerThreads.end(),
                                     [id = std::this_thread::get_id()](const auto& reader) { return reader.first == id; });
    return caller == _readerThreads.end() ? nullptr : &*caller;
}

void EntryLock::lock() {
    std::unique_lock lock(_mutex);
    ++_waitingWriters;
    // A caller that already writes passes at once and only deepens _writeDepth.
    _released.wait(lock, [this] { return isWrittenByCaller() || (_writeDepth == 0 && _readers == 0); });
    --_waitingWriters;
    _writer = std::this_thread::get_id();
    ++_writeDepth;
}

void EntryLock::unlock() {
    const std::lock_guard lock(_mutex);
    if (--_writeDepth == 0) _released.notify_all();
}

void EntryLock::lock_shared() {
    std::unique_lock lock(_mutex);
    if (!isWrittenByCaller()) {
        // A thread that reads already goes ahead of a waiting writer, but never of one that holds the lock.
        if (!callerAsReader()) {
            const auto turnEnds = std::chrono::steady_clock::now() + kWriterTurn;
            // The result is ignored on purpose: after the timeout a reader stops yielding to
            // waiting writers, and the next wait heeds only one that holds the lock.
            _released.wait_until(lock, turnEnds, [this] { return _writeDepth == 0 && _waitingWriters == 0; });
        }
        _released.wait(lock, [this] { return _writeDepth == 0; });
    }
    if (auto* const caller = callerAsReader()) {
        ++caller->second;
    } else {
        _readerThreads.emplace_back(std::this_thread::get_id(), 1);
    }
    ++_readers;
}

void EntryLock::unlock_shared() {
    const std::lock_guard lock(_mutex);
    // At zero the last element overwrites the caller's, as the order does not matter.
    if (auto* const caller = callerAsReader(); caller && --caller->second == 0) {
        *caller = _readerThreads.back();
        _readerThreads.pop_back();
    }
    if (--_readers == 0) {
        _readerThreads.clear();
        _released.notify_all();
    }
}

}  // namespace Ombrix
