#pragma once

#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/EngineFwd.h"
#include "engine/base/threading/GenericSchedulerThread.h"
#include "engine/base/time/Timer.h"
#include "engine/output/RenderProgress.h"
#include "engine/output/RenderRun.h"
#include "engine/output/RenderThreadPool.h"

namespace Ombrix {

enum SchedulingPolicyEnum {
    /// Each frame of the range once. A frame is done when its render thread says so.
    eSchedulingPolicyAnyOrder,
    /// Playback from the current frame, in the engine's mode. Frames render a little ahead, and are handed to
    /// processFrame() on the main thread, in order and at the desired rate.
    eSchedulingPolicyOrdered,
};

/// The thread that renders sequences of frames for one output effect, a run at a time, on render threads that last as
/// long as the run. Of several runs that wait, only the latest runs. Any thread may call it.
///
/// The destructor of the most derived class must begin with stopAndJoin().
class OutputSchedulerThread : public GenericSchedulerThread {
    Q_OBJECT

public:
    OutputSchedulerThread(RenderEngine* engine, const OutputEffectInstancePtr& output);
    ~OutputSchedulerThread() override;

    void renderFrameRange(RenderRequest request);
    /// Plays getFrameRangeToRender() from the current frame.
    void renderFromCurrentFrame(bool enableRenderStats, const std::vector<ViewIdx>& views,
                                RenderDirectionEnum direction);
    /// Of the last request.
    void getLastRunArgs(RenderDirectionEnum* direction, std::vector<ViewIdx>* views) const;

    /// Aborts every run that was asked for so far, begun or not, without waiting. False when there was none to stop.
    bool abortRuns();
    /// Whether a run has been asked for and has not ended.
    bool isWorking() const;
    bool isAborting() const;

    int getNRenderThreads() const { return _threads.size(); }
    int getNActiveRenderThreads() const;
    void setDesiredFPS(double fps) { _pacing.setDesiredFrameRate(fps); }
    double getDesiredFPS() const { return _pacing.getDesiredFrameRate(); }
    RenderEngine* getEngine() const { return _engine; }

    // For the render threads of the run in progress

    OutputEffectInstancePtr getOutput() const { return _output.lock(); }
    /// Reports the statistics and the progress of one view of a frame.
    void notifyFrameRendered(int time, ViewIdx view, bool isLastView, const RenderStatsPtr& stats);
    /// Reports the failure and ends the run as failed.
    void notifyRenderFailure(const std::string& message);
    /// Once this is true, a render that begins is not told to abort.
    bool isRunStopped() const;

protected:
    virtual SchedulingPolicyEnum getSchedulingPolicy() const = 0;
    /// On a render thread. An exception fails the run. Playback hands on what it returns, even when that is nothing.
    virtual BufferedFrames renderFrame(int time, const RenderRequest& request) = 0;
    /// On any of the run's threads.
    virtual void handleRenderFailure(const std::string& message) = 0;
    /// After the last view of a frame.
    virtual void onFrameRendered(int /*time*/) {}

    // On the scheduler's thread
    virtual void aboutToStartRender() {}
    virtual void onRenderStopped(RenderOutcomeEnum /*outcome*/) {}

    // For playback
    virtual void processFrame(const BufferedFrames& /*frames*/) {}
    /// Asked before each frame. Leaves the range alone when it does not change.
    virtual void getFrameRangeToRender(int& /*first*/, int& /*last*/) const {}
    virtual int timelineGetTime() const { return 0; }
    virtual void timelineGoTo(int /*time*/) {}
    /// Where the time line goes when playback ends.
    virtual int getLastRenderedTime() const { return timelineGetTime(); }

private:
    class Task;

    TaskQueueBehaviourEnum tasksQueueBehaviour() const final { return eTaskQueueBehaviourSkipToMostRecent; }
    ThreadStateEnum threadLoopOnce(const GenericThreadStartArgsPtr& args) final;
    void onAbortRequested(bool /*keepOldestRender*/) final { abortRuns(); }
    void executeOnMainThread(const GenericThreadExecOnMainThreadArgsPtr& args) final;

    void submit(RenderRequest request);
    std::vector<std::shared_ptr<RenderRun>> openRuns() const;
    std::shared_ptr<RenderRun> currentRun() const;

    void renderSequence(Task& task, EffectInstance& effect);
    void renderInAnyOrder(Task& task);
    void play(Task& task);
    void handOn(FrameJob& job, const std::optional<FramePosition>& next);
    int adjustNumberOfThreads(Task& task);
    void renderJob(FrameJob& job, const RenderRequest& request);
    void endRun(Task& task);

    RenderEngine* const _engine;
    const std::weak_ptr<OutputEffectInstance> _output;
    Timer _pacing;
    RenderProgress _progress;
    RenderThreadPool _threads;

    /// Guards the rest.
    mutable std::mutex _runsMutex;
    /// Asked for, and neither ended nor dropped.
    std::list<std::weak_ptr<RenderRun>> _openRuns;
    std::shared_ptr<RenderRun> _currentRun;
    RenderDirectionEnum _lastDirection = eRenderDirectionForward;
    std::vector<ViewIdx> _lastViews;
};

}  // namespace Ombrix
