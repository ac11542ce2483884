#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace Ombrix {

/// Runs jobs in order on a thread that starts with the first one.
class CacheWorker {
public:
    explicit CacheWorker(std::string threadName) : _threadName(std::move(threadName)) {}

    /// Runs what is queued, then joins the thread.
    ~CacheWorker();

    /// The job must not throw. Any thread.
    void post(std::function<void()> job);

    /// Waits until no job is left or `isEnough`, which is asked after each job, holds. Not from a job.
    void waitUntilIdleOr(const std::function<bool()>& isEnough);
    void waitUntilIdle();

private:
    void run();

    const std::string _threadName;
    std::mutex _mutex;
    std::condition_variable _jobPosted;
    std::condition_variable _jobDone;
    std::deque<std::function<void()>> _jobs;
    std::size_t _unfinished = 0;
    bool _quitRequested = false;
    std::thread _thread;
};

}  // namespace Ombrix
