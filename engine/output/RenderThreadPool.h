#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/output/RenderRun.h"

namespace Ombrix {

class RenderThreadTask;

/// The render threads of a scheduler. Each renders whole frames, one after another, until the run is stopped.
class RenderThreadPool {
public:
    /// Reports its own failures: it must not throw.
    using RenderJob = std::function<void(FrameJob& job)>;

    RenderThreadPool();
    ~RenderThreadPool();

    /// Starts threads for `run` until there are `count`. For the scheduler's thread.
    void growTo(int count, RenderRun& run, const RenderJob& renderJob);
    /// Waits for the threads of a stopped run, and deletes them. For the scheduler's thread.
    void join();

    /// Marks as aborted whatever each thread is rendering. Any thread.
    void abortRenders() const;
    int size() const;

private:
    mutable std::mutex _mutex;
    std::vector<std::unique_ptr<RenderThreadTask>> _threads;
};

}  // namespace Ombrix
