/*
 * Directs up to two scheduler threads, one for sequences and one for single frames, which are
 * created on demand and looked up under a mutex. Requests to render a range or to play go straight
 * to the sequence scheduler, while those for the current frame are queued to the engine's thread.
 * There `_autoRestart` decides between a single frame and a restart of playback. Stopping is a
 * request followed by a separate wait, and the main thread can leave both to a watcher that
 * reports back by signal.
 */
#include "engine/output/RenderEngine.h"

#include <algorithm>

#include "engine/base/threading/GenericWatcher.h"
#include "engine/base/threading/MainThread.h"
#include "engine/output/CurrentFrameScheduler.h"
#include "engine/output/DefaultScheduler.h"
#include "engine/python/PythonGILLocker.h"

namespace Ombrix {

namespace {

constexpr double kDefaultFPS = 24.;

class RenderEngineWatcher final : public GenericWatcher {
public:
    enum TaskEnum { eTaskAbort, eTaskQuit, eTaskQuitAllowingRestart };

    explicit RenderEngineWatcher(RenderEngine& engine) : _engine(engine) {}
    // Stops here rather than in the base class, because the watching thread calls the override
    // below and uses `_engine`.
    ~RenderEngineWatcher() override { stopWatching(); }

private:
    void handleBlockingTask(int taskID) override {
        if (taskID == eTaskAbort) {
            // Only asks for the abort, so the task can finish while threads still work. The quit
            // branch does wait.
            _engine.abortRenderingNoRestart();
        } else {
            _engine.quitEngine(taskID == eTaskQuitAllowingRestart);
            _engine.waitForEngineToQuit_not_main_thread();
        }
    }

    RenderEngine& _engine;
};

}  // namespace

RenderEngine::RenderEngine(const OutputEffectInstancePtr& output) : _output(output) {}

RenderEngine::~RenderEngine() {
    // While the engine is whole, since the threads call it to the last.
    quitEngine(false);
    // The blocking variant is needed: the other returns at once on the main thread, and the
    // schedulers would then be destroyed while they run.
    waitForEngineToQuit_enforce_blocking();
}

// The schedulers

std::unique_ptr<OutputSchedulerThread> RenderEngine::createScheduler(const OutputEffectInstancePtr& output) {
    return std::make_unique<DefaultScheduler>(this, output);
}

std::unique_ptr<CurrentFrameScheduler> RenderEngine::createCurrentFrameScheduler(
    const OutputEffectInstancePtr& /*output*/) {
    return nullptr;
}

// The pointer can be used after the lock is released, since a scheduler is not replaced once it is
// set.
OutputSchedulerThread* RenderEngine::scheduler() const {
    const std::lock_guard lock(_schedulersMutex);
    return _scheduler.get();
}

CurrentFrameScheduler* RenderEngine::currentFrameScheduler() const {
    const std::lock_guard lock(_schedulersMutex);
    return _currentFrameScheduler.get();
}

OutputSchedulerThread& RenderEngine::ensureScheduler() {
    // Held during creation so that two threads cannot both create one. An override of
    // createScheduler must therefore not call anything here that takes this mutex.
    const std::lock_guard lock(_schedulersMutex);
    if (!_scheduler) {
        _scheduler = createScheduler(getOutput());
        // The caller may be on any thread, and the scheduler object would otherwise belong to that
        // one.
        _scheduler->moveToThread(thread());
    }
    return *_scheduler;
}

// Returns a copy so that callers can wait on the threads without holding the mutex, which the
// accessors also take.
std::vector<GenericSchedulerThread*> RenderEngine::schedulers() const {
    const std::lock_guard lock(_schedulersMutex);
    std::vector<GenericSchedulerThread*> threads;
    if (_scheduler) threads.push_back(_scheduler.get());
    if (_currentFrameScheduler) threads.push_back(_currentFrameScheduler.get());
    return threads;
}

// Starting

void RenderEngine::renderFrameRange(RenderRequest request) {
    // Set before the request, so that a run that ends at once can still switch it off.
    _autoRestart = true;
    ensureScheduler().renderFrameRange(std::move(request));
}

void RenderEngine::renderFromCurrentFrame(bool enableRenderStats, const std::vector<ViewIdx>& views,
                                          RenderDirectionEnum direction) {
    _autoRestart = true;
    ensureScheduler().renderFromCurrentFrame(enableRenderStats, views, direction);
}

void RenderEngine::renderCurrentFrame(bool enableRenderStats, bool canAbort) {
    const CurrentFrameRequest request(enableRenderStats, canAbort);
    // Compares with the newest entry only: A, A leaves one request, but A, B, A leaves three.
    if (!_currentFrameRequests.empty() && _currentFrameRequests.back() == request) return;
    _currentFrameRequests.push_back(request);
    QMetaObject::invokeMethod(this, &RenderEngine::serveCurrentFrameRequests, Qt::QueuedConnection);
}

void RenderEngine::serveCurrentFrameRequests() {
    // The list is emptied before anything is served. The first queued call thus handles all that
    // wait and later ones find nothing, while a request made during serving goes into the new list
    // with a call of its own.
    for (const auto& [enableRenderStats, canAbort] : std::exchange(_currentFrameRequests, {})) {
        serveCurrentFrameRequest(enableRenderStats, canAbort);
    }
}

void RenderEngine::serveCurrentFrameRequest(bool enableRenderStats, bool canAbort) {
    const OutputEffectInstancePtr output = getOutput();
    if (!output) return;
    if (!currentFrameScheduler()) {
        std::unique_ptr<CurrentFrameScheduler> created = createCurrentFrameScheduler(output);
        if (!created) return;
        // Covers only the assignment and ends with this block, because currentFrameScheduler()
        // takes the same mutex below. No second creation can slip in, since requests are served on
        // the engine's thread alone.
        const std::lock_guard lock(_schedulersMutex);
        _currentFrameScheduler = std::move(created);
    }

    if (!_autoRestart) return currentFrameScheduler()->renderCurrentFrame(enableRenderStats, canAbort);

    OutputSchedulerThread& playback = ensureScheduler();
    RenderDirectionEnum direction = eRenderDirectionForward;
    std::vector<ViewIdx> views;
    // The last direction and views are read before the abort and handed to the new run, which
    // starts from the current frame. Aborting the runs directly leaves `_autoRestart` on.
    playback.getLastRunArgs(&direction, &views);
    playback.abortRuns();
    renderFromCurrentFrame(enableRenderStats, views, direction);
}

// Stopping

bool RenderEngine::abortRendering(bool keepOldestRender) {
    CurrentFrameScheduler* const single = currentFrameScheduler();
    OutputSchedulerThread* const sequence = scheduler();
    // Both results are computed before they are combined; a single `||` over the calls would skip
    // the second abort whenever the first succeeded.
    const bool abortedFrame = single && single->abortThreadedTask(keepOldestRender);
    const bool abortedRun = sequence && sequence->abortRuns();
    return abortedFrame || abortedRun;
}

bool RenderEngine::abortRenderingNoRestart(bool keepOldestRender) {
    // First, so that the run sees it as it ends; and always, for playback may be between an abort and its restart.
    _autoRestart = false;
    return abortRendering(keepOldestRender);
}

void RenderEngine::quitEngine(bool allowRestarts) {
    _autoRestart = false;
    for (GenericSchedulerThread* thread : schedulers()) thread->quitThread(allowRestarts);
}

void RenderEngine::waitForEngineToQuit_not_main_thread() {
    if (!isMainThread()) waitForEngineToQuit_enforce_blocking();
}

void RenderEngine::waitForEngineToQuit_enforce_blocking() {
    for (GenericSchedulerThread* thread : schedulers()) {
        // A scheduler thread may need the GIL to finish its work. If this thread kept it while
        // waiting, neither could go on.
        const PythonGILReleaser releaser;
        thread->waitForThreadToQuit_enforce_blocking();
    }
}

void RenderEngine::waitForEngineToQuit_main_thread(bool allowRestart) {
    watch(allowRestart ? RenderEngineWatcher::eTaskQuitAllowingRestart : RenderEngineWatcher::eTaskQuit);
}

void RenderEngine::waitForAbortToComplete_main_thread() {
    watch(RenderEngineWatcher::eTaskAbort);
}

void RenderEngine::watch(int task) {
    // The signal is connected only when the watcher is created, so one finished task emits one
    // signal. With `this` as context, the lambda runs on the engine's thread.
    if (!_watcher) {
        _watcher = std::make_unique<RenderEngineWatcher>(*this);
        connect(_watcher.get(), &GenericWatcher::taskFinished, this, [this](int finished) {
            Q_EMIT finished == RenderEngineWatcher::eTaskAbort ? engineAborted() : engineQuit();
        });
    }
    _watcher->scheduleBlockingTask(task);
}

// State

bool RenderEngine::isSequentialRenderBeingAborted() const {
    const OutputSchedulerThread* sequence = scheduler();
    return sequence && sequence->isAborting();
}

bool RenderEngine::isDoingSequentialRender() const {
    const OutputSchedulerThread* sequence = scheduler();
    return sequence && sequence->isWorking();
}

bool RenderEngine::hasThreadsAlive() const {
    const std::vector<GenericSchedulerThread*> threads = schedulers();
    return std::any_of(threads.begin(), threads.end(), [](const QThread* thread) { return thread->isRunning(); });
}

bool RenderEngine::hasThreadsWorking() const {
    const CurrentFrameScheduler* single = currentFrameScheduler();
    return isDoingSequentialRender() || (single && single->getThreadState() == eThreadStateActive);
}

void RenderEngine::setDesiredFPS(double fps) {
    // Creates the scheduler if need be, as the rate is kept there. The getter creates nothing and
    // answers 24 until one exists.
    ensureScheduler().setDesiredFPS(fps);
}

double RenderEngine::getDesiredFPS() const {
    const OutputSchedulerThread* sequence = scheduler();
    return sequence ? sequence->getDesiredFPS() : kDefaultFPS;
}

}  // namespace Ombrix
