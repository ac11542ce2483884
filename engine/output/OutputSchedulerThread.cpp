/*
 * Runs requests to render frames on the scheduler's thread and spreads the frames over a pool of
 * render threads. submit() wraps a request and its run in a Task; threadLoopOnce() takes it
 * through renderSequence(), which either pushes frames in any order or plays them in step with the
 * time line, and then endRun() joins the threads and tells the end. Render threads come in through
 * renderJob() and report frames and failures from there. The RenderRun links both sides: stopping
 * it makes the loops return. _runsMutex guards the list of open runs, the current run and the last
 * arguments.
 */
#include "engine/output/OutputSchedulerThread.h"

#include <algorithm>
#include <deque>

#include "engine/app/AppManager.h"
#include "engine/app/Settings.h"
#include "engine/output/OutputEffectInstance.h"
#include "engine/output/RenderEngine.h"
#include "engine/output/RenderWaits.h"
#include "engine/render/RenderStats.h"

namespace Ombrix {

namespace {

/// Per render thread, so that none waits for the scheduler and playback does not run far ahead of the display.
constexpr int kJobsPerThread = 2;

struct HandOver : GenericThreadExecOnMainThreadArgs {
    BufferedFrames frames;
};

bool isSequential(const EffectInstance& effect) {
    return effect.getSequentialPreference() != eSequentialPreferenceNotSequential;
}

// A thread setting of -1 means one render at a time, whatever else is chosen. Otherwise 0 parallel
// renders stands for the ideal thread count of the hardware, and the result is at least 1.
int wantedParallelRenders() {
    const Settings& preferences = *appPTR->getCurrentSettings();
    if (preferences.getNumberOfThreads() == -1) return 1;
    const int chosen = preferences.getNumberOfParallelRenders();
    return std::max(1, chosen == 0 ? appPTR->getHardwareIdealThreadCount() : chosen);
}

void throwOnFailure(StatusEnum status) {
    // A default reply passes as success. Anything else is thrown up to threadLoopOnce(), which
    // fails the run.
    if (status != eStatusOK && status != eStatusReplyDefault) throw std::runtime_error(kRenderFailedMessage);
}

SequenceRenderArgs sequenceArgs(const FrameSequence& frames, bool interactive, bool forUser) {
    SequenceRenderArgs args;
    args.first = frames.first;
    args.last = frames.last;
    args.step = frames.step;
    args.interactive = interactive;
    args.isSequentialRender = true;
    args.isRenderResponseToUserInteraction = forUser;
    return args;
}

}  // namespace

/// A request with its run. Whoever waits for it is told even when the task is dropped.
class OutputSchedulerThread::Task : public GenericThreadStartArgs {
public:
    explicit Task(RenderRequest asked) : request(std::move(asked)) {}

    ~Task() override {
        // Let go before the callback, so that the weak entry in _openRuns can expire and a
        // callback that asks does not find the dropped run still open.
        run.reset();
        announceEnd(eRenderOutcomeAborted, false);
    }

    void announceEnd(RenderOutcomeEnum outcome, bool hasRun) {
        // The callback is emptied as it is taken, so it is called once at most: after endRun() has
        // told the end, the destructor has nothing left to tell.
        if (const auto onEnded = std::exchange(request.onEnded, {})) onEnded(outcome, hasRun);
    }

    RenderRequest request;
    std::shared_ptr<RenderRun> run = std::make_shared<RenderRun>();
    /// The effect takes its frames one at a time, in order.
    bool isSequential = false;
};

OutputSchedulerThread::OutputSchedulerThread(RenderEngine* engine, const OutputEffectInstancePtr& output)
    : _engine(engine), _output(output) {
    setThreadName("Scheduler thread");
    connect(&_pacing, &Timer::fpsChanged, engine, &RenderEngine::fpsChanged, Qt::DirectConnection);
}

OutputSchedulerThread::~OutputSchedulerThread() = default;

// Requests

void OutputSchedulerThread::renderFrameRange(RenderRequest request) {
    // Playback begins at the time line's frame and not at the request's first, so the time line
    // has to move before the request is submitted.
    timelineGoTo(request.frames.start(request.direction).frame);
    submit(std::move(request));
}

void OutputSchedulerThread::renderFromCurrentFrame(bool enableRenderStats, const std::vector<ViewIdx>& views,
                                                   RenderDirectionEnum direction) {
    FrameSequence frames;
    getFrameRangeToRender(frames.first, frames.last);
    submit({frames, direction, views, enableRenderStats});
}

void OutputSchedulerThread::submit(RenderRequest request) {
    // count() divides by the step and next() moves by it, so 0 or less would break both.
    request.frames.step = std::max(request.frames.step, 1);
    const auto task = std::make_shared<Task>(std::move(request));
    {
        // The run is listed before the task is started, so that abortRuns() can stop it even while
        // it waits. Entries of tasks that were dropped are swept out here.
        const std::lock_guard lock(_runsMutex);
        _lastDirection = task->request.direction;
        _lastViews = task->request.views;
        _openRuns.remove_if([](const auto& run) { return run.expired(); });
        _openRuns.push_back(task->run);
    }
    startTask(task);
}

void OutputSchedulerThread::getLastRunArgs(RenderDirectionEnum* direction, std::vector<ViewIdx>* views) const {
    const std::lock_guard lock(_runsMutex);
    *direction = _lastDirection;
    *views = _lastViews;
}

// Returns owning pointers, so that callers can stop the runs after the mutex is released and
// without a run vanishing under them.
std::vector<std::shared_ptr<RenderRun>> OutputSchedulerThread::openRuns() const {
    const std::lock_guard lock(_runsMutex);
    std::vector<std::shared_ptr<RenderRun>> runs;
    for (const auto& run : _openRuns) {
        if (auto open = run.lock()) runs.push_back(std::move(open));
    }
    return runs;
}

std::shared_ptr<RenderRun> OutputSchedulerThread::currentRun() const {
    const std::lock_guard lock(_runsMutex);
    return _currentRun;
}

bool OutputSchedulerThread::abortRuns() {
    bool stoppedAny = false;
    // The |= calls stop() on each run; a short-circuiting || would skip the others after the first
    // success.
    for (const auto& run : openRuns()) stoppedAny |= run->stop(eRenderOutcomeAborted);

    // Under the lock, so that the threads cannot already be those of a later run.
    const std::lock_guard lock(_runsMutex);
    if (_currentRun && _currentRun->isStopped()) _threads.abortRenders();
    return stoppedAny;
}

bool OutputSchedulerThread::isWorking() const {
    return !openRuns().empty();
}

bool OutputSchedulerThread::isAborting() const {
    const auto run = currentRun();
    // renderSequence() also stops a run that has come to its end, and that is not an abort.
    return run && run->isStopped() && run->outcome() != eRenderOutcomeFinished;
}

bool OutputSchedulerThread::isRunStopped() const {
    const auto run = currentRun();
    return !run || run->isStopped();
}

int OutputSchedulerThread::getNActiveRenderThreads() const {
    const auto run = currentRun();
    return run ? run->activeJobs() : 0;
}

// A run

ThreadStateEnum OutputSchedulerThread::threadLoopOnce(const GenericThreadStartArgsPtr& args) {
    Task& task = static_cast<Task&>(*args);
    const OutputEffectInstancePtr output = getOutput();
    // Holding the output here keeps the effect alive for the whole run. If it is already gone, the
    // task ends without a run, and its destructor tells whoever waits.
    if (!output) return eThreadStateActive;
    // To the last callback and the hand-over to whoever waits.
    const RenderServiceScope serving(*_engine);
    {
        const std::lock_guard lock(_runsMutex);
        _currentRun = task.run;
    }

    try {
        _progress.start(output->getScriptName_mt_safe(), task.request.frames.count());
        aboutToStartRender();
        // A run stopped before it began starts nothing that anyone should show; its end is told all the same.
        if (!task.run->isStopped()) Q_EMIT _engine->renderStarted(task.request.direction == eRenderDirectionForward);
        renderSequence(task, *output->getEffectToRender());
    } catch (const std::exception& error) {
        // Both handlers swallow the exception, so endRun() follows however the run went and the
        // threads are joined in each case.
        notifyRenderFailure(error.what());
    } catch (...) {
        notifyRenderFailure("Unknown failure reason.");
    }
    endRun(task);
    return eThreadStateActive;
}

void OutputSchedulerThread::renderSequence(Task& task, EffectInstance& effect) {
    const FrameSequence frames = task.request.frames;
    if (frames.first > frames.last) {
        throw std::invalid_argument("First frame index in the sequence is greater than the last frame index.");
    }
    // Leaves before the effect's begin call, so no end call is owed.
    if (task.run->isStopped()) return;

    task.isSequential = isSequential(effect);
    if (task.isSequential) throwOnFailure(effect.beginSequenceRender_public(sequenceArgs(frames, false, true)));

    if (getSchedulingPolicy() == eSchedulingPolicyAnyOrder) {
        renderInAnyOrder(task);
    } else {
        play(task);
    }
    task.run->stop(eRenderOutcomeFinished);
    _threads.abortRenders();  // Those that rendered ahead.
    // No render may still be inside the effect when its end call comes. An abort makes the loops
    // above return to this point as well, so a sequence that was begun is also ended after an
    // abort.
    _threads.join();

    // A movie is only whole once this has succeeded.
    const bool hasGui = !appPTR->isBackground();
    if (task.isSequential) throwOnFailure(effect.endSequenceRender_public(sequenceArgs(frames, hasGui, hasGui)));
}

void OutputSchedulerThread::renderInAnyOrder(Task& task) {
    const FrameSequence& frames = task.request.frames;
    std::optional<FramePosition> position = frames.start(task.request.direction);
    for (; position; position = frames.next(ePlaybackModeOnce, *position)) {
        // With 4 threads, a frame is pushed once fewer than 8 jobs are open. The thread count is
        // worked out anew for each frame, so it follows the settings and the load of the machine.
        if (!task.run->waitForFewerJobsThan(kJobsPerThread * adjustNumberOfThreads(task))) return;
        task.run->push(*position);
    }
    // The last frames are only pushed so far; without this wait they would be aborted as the run
    // is closed.
    task.run->waitForFewerJobsThan(1);
}

// Keeps a queue of jobs whose front is the frame due now. Each turn fills the queue, waits for the
// front, hands it on and moves to the next position.
void OutputSchedulerThread::play(Task& task) {
    _pacing.setPlayState(ePlayStateRunning);
    FrameSequence frames = task.request.frames;
    std::deque<FrameJobPtr> ahead;
    std::optional<FramePosition> position = FramePosition{timelineGetTime(), task.request.direction};
    while (position) {
        // What was rendered ahead is void once the range or the mode has changed the course.
        if (!ahead.empty() && ahead.front()->position != *position) {
            task.run->dropWaitingJobs();
            ahead.clear();
        }
        // Limited by the length of the range: with 4 threads and 3 frames, 3 jobs wait and not 8,
        // so that a short loop is not rendered several times over in advance.
        const std::size_t lookAhead =
            std::min<std::int64_t>(kJobsPerThread * adjustNumberOfThreads(task), frames.count());
        if (ahead.empty()) ahead.push_back(task.run->push(*position));
        while (ahead.size() < lookAhead) {
            const auto next = frames.next(_engine->getPlaybackMode(), ahead.back()->position);
            if (!next) break;
            ahead.push_back(task.run->push(*next));
        }

        // Jobs may finish in any order, but only the front is waited for, which keeps the display
        // in sequence.
        if (!task.run->waitUntilFinished(*ahead.front())) return;
        _pacing.waitUntilNextFrameIsDue();
        // A stop may have come during the pacing wait, and its frame must not be shown.
        if (task.run->isStopped()) return;

        // The range and the mode are read again after each frame, so a change takes effect with
        // the next one; the check at the top of the loop then drops jobs that no longer fit.
        getFrameRangeToRender(frames.first, frames.last);
        const std::optional<FramePosition> next = frames.next(_engine->getPlaybackMode(), *position);
        handOn(*ahead.front(), next);
        ahead.pop_front();
        // A range of one frame, such as 5 to 5 in a loop, is followed by itself. It is shown once
        // and then held, not rendered over and over.
        if (next && next->frame == position->frame) return task.run->waitUntilStopped();
        position = next;
    }
}

void OutputSchedulerThread::handOn(FrameJob& job, const std::optional<FramePosition>& next) {
    const int time = job.position.frame;
    const auto handOver = std::make_shared<HandOver>();
    handOver->frames = std::move(job.results);
    requestExecutionOnMainThread(handOver);

    // Unless the user has moved the time line meanwhile.
    if (next && timelineGetTime() == time) timelineGoTo(next->frame);
    // A frame without results still counts towards progress, with an empty entry in place of the
    // first one. The frame is reported once, as its own last view.
    const BufferedFrame first = handOver->frames.empty() ? BufferedFrame() : handOver->frames.front();
    notifyFrameRendered(time, first.view, true, first.stats);
}

void OutputSchedulerThread::executeOnMainThread(const GenericThreadExecOnMainThreadArgsPtr& args) {
    processFrame(static_cast<const HandOver&>(*args).frames);
}

/// The render threads of other engines count against the machine's share too.
int OutputSchedulerThread::adjustNumberOfThreads(Task& task) {
    // The range is not empty here, as renderSequence() has refused that, so this is at least 1 and
    // a valid upper bound for the clamp below.
    const int wanted =
        task.isSequential ? 1 : std::min<std::int64_t>(wantedParallelRenders(), task.request.frames.count());
    const int others = appPTR->getNRunningThreads() - task.run->activeJobs();
    // With 8 wanted and 5 threads running, 2 of them for this run, 3 belong to others and 5
    // remain. One is granted even on a full machine, or the run would never advance.
    const int count = std::clamp(wantedParallelRenders() - others, 1, wanted);
    task.run->setConcurrency(count);
    // The threads keep a reference to the task, so they must be joined before it dies, which
    // endRun() does.
    _threads.growTo(count, *task.run, [this, &task](FrameJob& job) { renderJob(job, task.request); });
    return count;
}

void OutputSchedulerThread::renderJob(FrameJob& job, const RenderRequest& request) {
    const RenderServiceScope serving(*_engine);
    try {
        job.results = renderFrame(job.position.frame, request);
    } catch (const std::exception& error) {
        // What goes wrong in a run that is being stopped is no news.
        if (!isRunStopped()) notifyRenderFailure(std::string("Error while rendering: ") + error.what());
    } catch (...) {
        if (!isRunStopped()) notifyRenderFailure("Error while rendering: unknown error");
    }
}

void OutputSchedulerThread::endRun(Task& task) {
    _pacing.setPlayState(ePlayStatePause);
    // Joined before the outcome is read and onRenderStopped() is called, so that no render thread
    // reports a frame or a failure after them.
    _threads.join();
    const RenderOutcomeEnum outcome = task.run->outcome();
    if (outcome == eRenderOutcomeFinished) _engine->setPlaybackAutoRestartEnabled(false);
    // If playback is to restart by itself, the time line stays put, because the new run starts
    // from there.
    if (!_engine->isPlaybackAutoRestartEnabled()) timelineGoTo(getLastRenderedTime());

    onRenderStopped(outcome);
    {
        const std::lock_guard lock(_runsMutex);
        _currentRun.reset();
        _openRuns.remove_if([&](const auto& run) { return run.lock() == task.run; });
    }
    // Only once the run no longer counts: whoever hears of its end and asks finds the engine idle, unless another run
    // has been asked for meanwhile.
    Q_EMIT _engine->renderFinished(outcome == eRenderOutcomeFinished ? 0 : 1);
    // Told after the signal, since the callback may launch the next queued range: listeners hear
    // the end of this one before the next is asked for.
    task.announceEnd(outcome, true);
}

// From the render threads

void OutputSchedulerThread::notifyFrameRendered(int time, ViewIdx view, bool isLastView, const RenderStatsPtr& stats) {
    // Statistics are written for each view, but the signal and onFrameRendered() come once per
    // frame, with the last view. Without statistics the map is empty and no report is made.
    double wallTime = 0.;
    const RenderStatsMap nodeStats = stats ? stats->getStats(&wallTime) : RenderStatsMap();
    if (!nodeStats.empty()) getOutput()->reportStats(time, view, wallTime, nodeStats);

    const double progress = _progress.report(time, isLastView);
    if (!isLastView) return;
    Q_EMIT _engine->frameRendered(time, progress);
    onFrameRendered(time);
}

void OutputSchedulerThread::notifyRenderFailure(const std::string& message) {
    // Reported before the run is marked as failed: once it is stopped, renderJob() keeps quiet
    // about the errors of the other threads.
    handleRenderFailure(message);
    if (const auto run = currentRun()) run->fail();
    _threads.abortRenders();
    _engine->setPlaybackAutoRestartEnabled(false);
}

}  // namespace Ombrix
