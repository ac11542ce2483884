/*
 * Runs queued tasks one after another on a worker thread that starts on demand and can be aborted,
 * quit and restarted. startTask fills a queue, run repeats runNextTask (take, execute, finish),
 * and tryEndLoop decides whether the loop may stop. Requests change the flags under _mutex and
 * call the hooks after releasing it; _changed wakes both the worker and those who wait for it. A
 * task can hand work to the main thread, which serves it from its event loop or while it waits for
 * the worker to end.
 */
#include "engine/base/threading/GenericSchedulerThread.h"

#include <QScopeGuard>
#include <utility>

#include "engine/base/threading/GenericWatcher.h"
#include "engine/base/threading/HandOver.h"
#include "engine/base/threading/MainThread.h"
#include "engine/base/threading/TLSHolder.h"

namespace Ombrix {
namespace {

class GenericSchedulerThreadWatcher final : public GenericWatcher {
public:
    enum TaskEnum { eTaskAbort, eTaskQuit, eTaskQuitAllowingRestart };

    explicit GenericSchedulerThreadWatcher(GenericSchedulerThread& watched) : _watched(watched) {}
    // Stops here rather than leaving it to the base destructor, which runs when this class's
    // handleBlockingTask can no longer be called.
    ~GenericSchedulerThreadWatcher() override { stopWatching(); }

private:
    void handleBlockingTask(int taskID) override {
        if (taskID == eTaskAbort) {
            _watched.abortThreadedTask();
        } else {
            _watched.quitThread(taskID == eTaskQuitAllowingRestart);
            _watched.waitForThreadToQuit_not_main_thread();
        }
    }

    GenericSchedulerThread& _watched;
};

}  // namespace

GenericSchedulerThread::GenericSchedulerThread() : AbortableThread(this) {}

GenericSchedulerThread::~GenericSchedulerThread() {
    stopAndJoin();
}

void GenericSchedulerThread::stopAndJoin() {
    {
        const std::lock_guard lock(_mutex);
        // Cleared here because quitThread returns early, without looking at allowRestarts, when no
        // loop is alive or a quit is already pending.
        _mayStart = false;
    }
    quitThread(false);
    waitForThreadToQuit_enforce_blocking();
    _watcher.reset();
}

bool GenericSchedulerThread::startTask(const GenericThreadStartArgsPtr& inArgs) {
    const std::lock_guard lock(_mutex);
    if (!_mayStart || _mustQuit) return false;
    (_isAbortPending ? _tasksAfterAbort : _tasks).push_back(inArgs);
    _changed.notify_all();
    // The ending loop clears this flag in its last locked step, so run does not need _mutex again
    // while it is joined here with the lock held.
    if (!std::exchange(_isLoopAlive, true)) {
        wait();  // The previous loop has ended, but its thread may not have yet.
        start();
    }
    return true;
}

bool GenericSchedulerThread::abortThreadedTask(bool keepOldestRender) {
    {
        const std::lock_guard lock(_mutex);
        if (!_isLoopAlive) return false;
        const bool isResting = _state == eThreadStateIdle || _state == eThreadStateAborted;
        if (keepOldestRender && (isResting || _isAbortPending)) return false;
        // Not set while resting: startTask would then put new tasks into _tasksAfterAbort, and the
        // worker, which waits for _tasks, would not wake for them.
        if (!isResting) _isAbortPending = true;
    }
    onAbortRequested(keepOldestRender);
    return true;
}

bool GenericSchedulerThread::quitThread(bool allowRestarts) {
    // Declared outside the locked block, so that dropped arguments are destroyed after the unlock.
    Tasks dropped[2];
    bool mustAbort = false;
    {
        const std::lock_guard lock(_mutex);
        if (!_isLoopAlive) return false;
        if (_mustQuit.exchange(true)) return true;
        _mayStart = _mayStart && allowRestarts;
        mustAbort = _state == eThreadStateActive && !_isAbortPending.exchange(true);
        _tasks.swap(dropped[0]);
        _tasksAfterAbort.swap(dropped[1]);
        _changed.notify_all();
    }
    if (mustAbort) onAbortRequested(true);
    onQuitRequested(allowRestarts);
    return true;
}

ThreadStateEnum GenericSchedulerThread::resolveState() const {
    return _mustQuit ? eThreadStateStopped : _isAbortPending ? eThreadStateAborted : eThreadStateActive;
}

void GenericSchedulerThread::run() {
    // If the stack unwinds in mid-task, waiters still learn that the loop is over.
    auto whenKilled = qScopeGuard([this] {
        const std::lock_guard lock(_mutex);
        endLoopLocked();
    });
    while (runNextTask() != eThreadStateStopped || !tryEndLoop()) {
    }
    // tryEndLoop has already ended this loop. Running the guard as well would need _mutex, which a
    // startTask that is joining this thread holds.
    whenKilled.dismiss();
}

ThreadStateEnum GenericSchedulerThread::runNextTask() {
    const TaskQueueBehaviourEnum behaviour = tasksQueueBehaviour();
    auto task = waitForTask(behaviour);
    Q_EMIT stateChanged(eThreadStateActive);

    const ThreadStateEnum result = task ? threadLoopOnce(*task) : eThreadStateStopped;
    task.reset();
    AppTLS::cleanupTLSForThread();

    const ThreadStateEnum state = finishTask(result, behaviour);
    Q_EMIT stateChanged(state);
    return state;
}

/// Nothing when the thread must quit.
std::optional<GenericThreadStartArgsPtr> GenericSchedulerThread::waitForTask(TaskQueueBehaviourEnum behaviour) {
    // Declared before the lock, so it is destroyed after the unlock, as is dropped in finishTask.
    Tasks skipped;
    std::unique_lock lock(_mutex);
    _changed.wait(lock, [this] { return _mustQuit || !_tasks.empty(); });
    _state = eThreadStateActive;
    if (_mustQuit) return std::nullopt;

    if (behaviour == eTaskQueueBehaviourSkipToMostRecent) {
        _tasks.swap(skipped);
        return skipped.back();
    }
    GenericThreadStartArgsPtr oldest = std::move(_tasks.front());
    _tasks.pop_front();
    return oldest;
}

ThreadStateEnum GenericSchedulerThread::finishTask(ThreadStateEnum result, TaskQueueBehaviourEnum behaviour) {
    Tasks dropped;
    const std::lock_guard lock(_mutex);
    if (result == eThreadStateActive) result = resolveState();
    if (result == eThreadStateActive) result = eThreadStateIdle;
    // With B queued behind the running task, then an abort, then C, B is dropped here and
    // endAbortLocked moves C to _tasks to run next.
    if (result == eThreadStateAborted && behaviour == eTaskQueueBehaviourProcessInOrder) _tasks.swap(dropped);
    endAbortLocked();
    _state = result;
    return result;
}

void GenericSchedulerThread::endAbortLocked() {
    _tasks.insert(_tasks.end(), _tasksAfterAbort.begin(), _tasksAfterAbort.end());
    _tasksAfterAbort.clear();
    _isAbortPending = false;
}

/// A task that stops the thread by itself does not strand those that were accepted meanwhile.
bool GenericSchedulerThread::tryEndLoop() {
    const std::lock_guard lock(_mutex);
    endAbortLocked();
    // A quit empties both queues and startTask refuses tasks until the loop ends, so tasks found
    // here mean that no quit is pending.
    if (!_tasks.empty()) return false;
    endLoopLocked();
    return true;
}

void GenericSchedulerThread::endLoopLocked() {
    endAbortLocked();
    _state = eThreadStateStopped;
    _mustQuit = false;
    _isLoopAlive = false;
    ++_endedLoops;
    _changed.notify_all();
}

bool GenericSchedulerThread::waitForThreadToQuit_not_main_thread() {
    return !isMainThread() && waitForThreadToQuit_enforce_blocking();
}

bool GenericSchedulerThread::waitForThreadToQuit_enforce_blocking() {
    if (QThread::currentThread() == this || !waitForLoopToEnd()) return false;
    onWaitForThreadToQuit();
    return true;
}

bool GenericSchedulerThread::waitForLoopToEnd() {
    const bool servesRequests = isMainThread();
    std::unique_lock lock(_mutex);
    // A thread whose loop has ended may still be running its last steps, and its `finished` receivers.
    if (!_isLoopAlive && wait(0)) return false;

    // The counter shows an end that a quick restart hides: if it goes from 4 to 5, this wait is
    // over even though _isLoopAlive is true again.
    for (const unsigned loop = _endedLoops; _isLoopAlive && _endedLoops == loop;) {
        // While the main thread blocks here, its event loop cannot deliver the queued call, and a
        // task waiting for it would never end.
        if (servesRequests && _mainThreadRequest) {
            lock.unlock();
            serveMainThreadRequest();
            lock.lock();
        } else {
            _changed.wait(lock);
        }
    }
    // Whoever has started a new loop has already joined the old thread.
    if (!_isLoopAlive) wait();
    return true;
}

void GenericSchedulerThread::waitForThreadToQuitQueued_main_thread(bool allowRestart) {
    scheduleQueuedWait(allowRestart ? GenericSchedulerThreadWatcher::eTaskQuitAllowingRestart
                                    : GenericSchedulerThreadWatcher::eTaskQuit);
}

void GenericSchedulerThread::waitForAbortToCompleteQueued_main_thread() {
    scheduleQueuedWait(GenericSchedulerThreadWatcher::eTaskAbort);
}

void GenericSchedulerThread::scheduleQueuedWait(int taskID) {
    if (!_watcher) {
        _watcher = std::make_unique<GenericSchedulerThreadWatcher>(*this);
        connect(_watcher.get(), &GenericWatcher::taskFinished, this, [this](int finishedTask) {
            if (finishedTask == GenericSchedulerThreadWatcher::eTaskAbort) {
                Q_EMIT taskAborted();
            } else {
                Q_EMIT threadFinished();
            }
        });
    }
    _watcher->scheduleBlockingTask(taskID);
}

void GenericSchedulerThread::requestExecutionOnMainThread(const GenericThreadExecOnMainThreadArgsPtr& inArgs) {
    std::unique_lock lock(_mutex);
    _mainThreadRequest = inArgs;
    _isWaitingForMainThread = true;
    _changed.notify_all();
    QMetaObject::invokeMethod(this, handOver([this] { serveMainThreadRequest(); }), Qt::QueuedConnection);
    // Waits for the flag and not for an empty request, because the request is taken before its
    // work has run.
    _changed.wait(lock, [this] { return !_isWaitingForMainThread; });
}

void GenericSchedulerThread::serveMainThreadRequest() {
    std::unique_lock lock(_mutex);
    // Both the queued call and waitForLoopToEnd can come here; the exchange lets the first take
    // the request and makes the other return.
    const auto request = std::exchange(_mainThreadRequest, std::nullopt);
    if (!request) return;
    lock.unlock();

    // Releases the task even if executeOnMainThread throws.
    const auto releaseTask = qScopeGuard([&] {
        lock.lock();
        _isWaitingForMainThread = false;
        _changed.notify_all();
    });
    executeOnMainThread(*request);
}

}  // namespace Ombrix
