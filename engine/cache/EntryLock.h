#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

namespace Ombrix {

/// A read-write lock for std::unique_lock and std::shared_lock. A reader may read again, and the writer may read
/// or write again; a reader must not ask to write. Any thread may release what another took.
class EntryLock {
public:
    void lock();
    void unlock();
    void lock_shared();
    void unlock_shared();

private:
    bool isWrittenByCaller() const { return _writeDepth > 0 && _writer == std::this_thread::get_id(); }

    std::mutex _mutex;
    std::condition_variable _released;
    std::thread::id _writer;
    int _writeDepth = 0;
    int _readers = 0;
};

}  // namespace Ombrix
