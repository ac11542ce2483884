/*
 * Runs queued jobs one at a time on a single thread, with one mutex guarding the queue, the count
 * and the quit flag. post() adds a job, run() executes it unlocked, and the waiting functions
 * watch the count fall.
 */
#include "engine/cache/CacheWorker.h"

#include <pthread.h>

namespace Ombrix {

CacheWorker::~CacheWorker() {
    {
        const std::lock_guard lock(_mutex);
        _quitRequested = true;
    }
    _jobPosted.notify_one();
    if (_thread.joinable()) _thread.join();
}

void CacheWorker::post(std::function<void()> job) {
    const std::lock_guard lock(_mutex);
    if (!_thread.joinable()) _thread = std::thread(&CacheWorker::run, this);
    _jobs.push_back(std::move(job));
    // Counts the running job too, which has already left _jobs.
    ++_unfinished;
    _jobPosted.notify_one();
}

void CacheWorker::waitUntilIdleOr(const std::function<bool()>& isEnough) {
    std::unique_lock lock(_mutex);
    _jobDone.wait(lock, [&] { return _unfinished == 0 || isEnough(); });
}

void CacheWorker::waitUntilIdle() {
    waitUntilIdleOr([] { return false; });
}

void CacheWorker::run() {
    ::pthread_setname_np(::pthread_self(), _threadName.c_str());
    std::unique_lock lock(_mutex);
    while (true) {
        _jobPosted.wait(lock, [this] { return _quitRequested || !_jobs.empty(); });
        // Quitting takes effect only once the queue is empty, so the destructor drains it.
        if (_jobs.empty()) return;
        std::function<void()> job = std::move(_jobs.front());
        _jobs.pop_front();

        lock.unlock();
        job();
        // Destroys the job's captures while unlocked and before the job counts as done.
        job = nullptr;
        lock.lock();

        --_unfinished;
        _jobDone.notify_all();
    }
}

}  // namespace Ombrix
