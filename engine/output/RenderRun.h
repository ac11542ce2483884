#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/EngineFwd.h"
#include "engine/base/geometry/ViewIdx.h"
#include "engine/output/FrameSequence.h"
#include "engine/output/RenderOutcome.h"

namespace Ombrix {

class BufferableObject;

/// What a run of a scheduler is asked to do.
struct RenderRequest {
    FrameSequence frames;
    RenderDirectionEnum direction = eRenderDirectionForward;
    std::vector<ViewIdx> views;
    bool enableRenderStats = false;
    /// Called exactly once, on any thread: when all else is over, or when the request is dropped before it runs.
    std::function<void(RenderOutcomeEnum outcome, bool hasRun)> onEnded = {};
};

/// Something that a render thread made, to be handed on in order.
struct BufferedFrame {
    ViewIdx view{0};
    double time = 0.;
    RenderStatsPtr stats;
    std::shared_ptr<BufferableObject> frame;
};
using BufferedFrames = std::list<BufferedFrame>;

/// One frame to render.
struct FrameJob {
    FramePosition position;
    /// Both are the render thread's until RenderRun has seen the job finish.
    BufferedFrames results = {};
    bool isFinished = false;
};
using FrameJobPtr = std::shared_ptr<FrameJob>;

/// Where a scheduler and its render threads meet during one run: the frames that wait, how many may render at once, and
/// whether the run has been stopped. Any thread. Every wait ends when the run is stopped.
class RenderRun {
public:
    /// Gives the run its outcome and drops the frames that wait. False when it had one already.
    bool stop(RenderOutcomeEnum outcome);
    /// Stops it as failed. That overrules "finished", since the last steps of a run can still fail, but not "aborted".
    void fail();
    bool isStopped() const;
    /// Meaningful once stopped.
    RenderOutcomeEnum outcome() const;

    // For the scheduler

    FrameJobPtr push(FramePosition position);
    void dropWaitingJobs();
    void setConcurrency(int jobs);
    /// The jobs being rendered.
    int activeJobs() const;
    /// Waits until fewer than `limit` jobs wait or are being rendered. Both answer false when the run is stopped.
    bool waitForFewerJobsThan(int limit);
    bool waitUntilFinished(const FrameJob& job);
    void waitUntilStopped();

    // For the render threads

    /// Waits for the oldest job and for a turn to render it. Null when the run is stopped.
    FrameJobPtr take();
    void finish(FrameJob& job);

private:
    template <typename Condition>
    bool waitFor(Condition condition);

    mutable std::mutex _mutex;
    std::condition_variable _changed;
    std::deque<FrameJobPtr> _waiting;
    int _active = 0;
    int _concurrency = 1;
    std::optional<RenderOutcomeEnum> _outcome;
};

}  // namespace Ombrix
