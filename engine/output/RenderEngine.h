#pragma once

#include <QObject>
#include <atomic>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/EngineFwd.h"
#include "engine/output/RenderRun.h"

namespace Ombrix {

class CurrentFrameScheduler;
class GenericSchedulerThread;
class GenericWatcher;
class OutputSchedulerThread;

/// The threads that render one output effect: a scheduler of sequences and, for a viewer, one of the current frame.
/// Each is created when it is first needed. The engine lives on the main thread; any thread may call it unless stated
/// otherwise, and its signals come from any thread.
class RenderEngine : public QObject {
    Q_OBJECT

public:
    explicit RenderEngine(const OutputEffectInstancePtr& output);
    /// Stops the threads and waits for them.
    ~RenderEngine() override;

    /// Null once it is gone.
    OutputEffectInstancePtr getOutput() const { return _output.lock(); }

    void renderFrameRange(RenderRequest request);
    /// Starts playback.
    void renderFromCurrentFrame(bool enableRenderStats, const std::vector<ViewIdx>& views,
                                RenderDirectionEnum direction);
    /// From the event loop, renders the current frame, or restarts playback there. Equal requests in a row count as
    /// one. Does nothing for an output that is no viewer. Main thread.
    void renderCurrentFrame(bool enableRenderStats, bool canAbort);

    /// These two return at once, and tell whether there was anything to abort.
    bool abortRenderingNoRestart(bool keepOldestRender = true);
    /// Playback resumes at the next request for the current frame.
    bool abortRenderingAutoRestart() { return abortRendering(true); }
    /// Asks the threads to end, and returns at once.
    void quitEngine(bool allowRestarts);

    /// Waits for the threads to end. The first does not wait on the main thread.
    void waitForEngineToQuit_not_main_thread();
    void waitForEngineToQuit_enforce_blocking();
    /// These two never block, since render threads may call them: they only say whether the work has ended. To free
    /// what a render uses, quit and wait for that.
    bool waitForAbortToComplete_not_main_thread() const { return !hasThreadsWorking(); }
    bool waitForAbortToComplete_enforce_blocking() const { return !hasThreadsWorking(); }
    /// Quits from another thread; engineQuit() follows. Main thread.
    void waitForEngineToQuit_main_thread(bool allowRestart);
    /// Aborts from another thread; engineAborted() follows the request. Main thread.
    void waitForAbortToComplete_main_thread();

    bool isSequentialRenderBeingAborted() const;
    bool isDoingSequentialRender() const;
    /// Whether a scheduler thread runs, even an idle one.
    bool hasThreadsAlive() const;
    bool hasThreadsWorking() const;

    double getDesiredFPS() const;
    PlaybackModeEnum getPlaybackMode() const { return _playbackMode; }
    /// On from the request of a run until it ends by itself, fails, or is aborted without restart.
    bool isPlaybackAutoRestartEnabled() const { return _autoRestart; }
    void setPlaybackAutoRestartEnabled(bool enabled) { _autoRestart = enabled; }

public Q_SLOTS:
    void abortRendering_non_blocking() { abortRenderingNoRestart(true); }
    void setPlaybackMode(int mode) { _playbackMode = static_cast<PlaybackModeEnum>(mode); }
    void setDesiredFPS(double fps);

Q_SIGNALS:
    void fpsChanged(double actualFps, double desiredFps);
    void frameRendered(int time, double progress);
    /// 0 when every frame was rendered; 1 when the run was aborted, failed or never began.
    void renderFinished(int retCode);
    void renderStarted(bool forward);
    void engineAborted();
    void engineQuit();
    /// Playback has ended, during which the parameters' widgets stood still.
    void refreshAllKnobs();

protected:
    virtual std::unique_ptr<OutputSchedulerThread> createScheduler(const OutputEffectInstancePtr& output);
    /// Null for an output that does not show the current frame.
    virtual std::unique_ptr<CurrentFrameScheduler> createCurrentFrameScheduler(const OutputEffectInstancePtr& output);
    /// Null until the first request for the current frame.
    CurrentFrameScheduler* currentFrameScheduler() const;

private:
    /// Whether to collect statistics, and whether the render may be aborted.
    using CurrentFrameRequest = std::pair<bool, bool>;

    OutputSchedulerThread* scheduler() const;
    OutputSchedulerThread& ensureScheduler();
    std::vector<GenericSchedulerThread*> schedulers() const;
    bool abortRendering(bool keepOldestRender);
    void serveCurrentFrameRequests();
    void serveCurrentFrameRequest(bool enableRenderStats, bool canAbort);
    void watch(int task);

    const std::weak_ptr<OutputEffectInstance> _output;
    std::atomic<PlaybackModeEnum> _playbackMode{ePlaybackModeLoop};
    std::atomic<bool> _autoRestart{false};
    std::vector<CurrentFrameRequest> _currentFrameRequests;

    /// Guards the two pointers, which are set once.
    mutable std::mutex _schedulersMutex;
    std::unique_ptr<OutputSchedulerThread> _scheduler;
    std::unique_ptr<CurrentFrameScheduler> _currentFrameScheduler;
    std::unique_ptr<GenericWatcher> _watcher;
};

}  // namespace Ombrix
