#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace Ombrix {

/// A read-write lock for std::unique_lock and std::shared_lock. A reader may read again, and the writer may read
/// or write again; a reader must not ask to write. Any thread may release what another took.
///
/// A writer that waits keeps new readers out, so that a stream of readers cannot starve it. A thread that already
/// reads is let in at once, since the writer waits for it. Any other reader waits for the writer's turn at most
/// kWriterTurn, so that a reader which hands its work to another thread and waits for it cannot lock up.
class EntryLock {
public:
    static constexpr std::chrono::milliseconds kWriterTurn{500};

    void lock();
    void unlock();
    void lock_shared();
    void unlock_shared();

private:
    bool isWrittenByCaller() const { return _writeDepth > 0 && _writer == std::this_thread::get_id(); }
    /// The caller's entry in _readerThreads, or null.
    std::pair<std::thread::id, int>* callerAsReader();

    std::mutex _mutex;
    std::condition_variable _released;
    std::thread::id _writer;
    int _writeDepth = 0;
    int _waitingWriters = 0;
    int _readers = 0;
    /// The read locks taken by each thread. A lock released by another thread than the one that took it stays
    /// counted for its taker until every reader is gone, which can only let that thread in ahead of a writer.
    std::vector<std::pair<std::thread::id, int>> _readerThreads;
};

}  // namespace Ombrix
