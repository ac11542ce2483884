#pragma once

#include <QObject>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "engine/EngineFwd.h"
#include "engine/base/threading/GenericSchedulerThread.h"

namespace Ombrix {

class TrackArgs;
class TrackerParamsProvider;

/// The thread "TrackScheduler" of one tracker: it runs one tracking run at a time, frame after frame, with the steps
/// of all tracks of a frame in parallel on the global thread pool; the waiting thread takes part, so more tracks than
/// cores cannot starve it. A run queued while another runs replaces any other waiting run. The run needs neither the
/// main thread nor the interpreter lock; its signals reach the main thread queued.
///
/// A run counts as going from the moment it is queued, so that a second press of a tracking button stops it even
/// before the thread has picked it up.
class TrackScheduler : public GenericSchedulerThread {
    Q_OBJECT

public:
    TrackScheduler(TrackerParamsProvider* provider, const NodeWPtr& node);
    ~TrackScheduler() override;

    /// Queues a run; it replaces the one still waiting, if any. Any thread.
    void track(const std::shared_ptr<TrackArgs>& args);
    /// Stops the going run and drops the waiting one. Does not wait. Any thread.
    void abortTracking();

    /// Blocks until no run is going or waiting, on any thread. Never call it from the run itself.
    void waitForRunToEnd() {
        std::unique_lock lock(_runMutex);
        _runEnded.wait(lock, [this] { return !_running && !_queued; });
    }
    /// Whether a run is going, or queued and not yet picked up. Any thread.
    bool isRunning_mt_safe() const {
        const std::lock_guard lock(_runMutex);
        return _running || _queued;
    }

    /// One track's step into one frame. Any thread.
    static bool trackStep(int trackIndex, const TrackArgs& args, int time);

    /// The frames that a run visits: start, start + step, ... before end. None for a step of 0. Also counts runs whose
    /// ends are the extremes of int.
    static int framesCount(int start, int end, int step);

Q_SIGNALS:
    void trackingStarted(int step);
    void trackingFinished();
    void trackingProgress(double progress);

private:
    /// At most every 200 ms while the timeline follows the run: the viewer shows its current frame again. Main
    /// thread; nothing when the viewer is gone.
    void doRenderCurrentFrameForViewer(const std::weak_ptr<ViewerInstance>& viewer);

protected:
    TaskQueueBehaviourEnum tasksQueueBehaviour() const override { return eTaskQueueBehaviourSkipToMostRecent; }
    ThreadStateEnum threadLoopOnce(const GenericThreadStartArgsPtr& inArgs) override;
    /// A quit drops the waiting run.
    void onQuitRequested(bool allowRestarts) override;

private:
    ThreadStateEnum runFrames(const TrackArgs& args, int* lastFrame);
    void endRun(const TrackArgs& args, int lastFrame);
    /// Whether `args` is the run still asked for; if so it is going from now on.
    bool beginRun(const GenericThreadStartArgsPtr& args);
    void endRunning();
    void dropQueuedRun();

    TrackerParamsProvider* const _provider;
    const NodeWPtr _node;
    mutable std::mutex _runMutex;
    std::condition_variable _runEnded;
    bool _running = false;
    /// The run asked for and not yet begun; a queued task that is not this one was dropped.
    GenericThreadStartArgsPtr _queued;
};

}  // namespace Ombrix

Q_DECLARE_METATYPE(std::weak_ptr<Ombrix::ViewerInstance>)
