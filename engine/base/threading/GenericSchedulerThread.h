#pragma once

#include <QThread>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include "engine/base/threading/AbortableThread.h"

namespace Ombrix {

class GenericWatcher;

/// The arguments of one task.
class GenericThreadStartArgs {
public:
    virtual ~GenericThreadStartArgs() = default;
};

/// The arguments of work that a task hands to the main thread.
class GenericThreadExecOnMainThreadArgs {
public:
    virtual ~GenericThreadExecOnMainThreadArgs() = default;
};

using GenericThreadStartArgsPtr = std::shared_ptr<GenericThreadStartArgs>;
using GenericThreadExecOnMainThreadArgsPtr = std::shared_ptr<GenericThreadExecOnMainThreadArgs>;

enum ThreadStateEnum {
    eThreadStateStopped,
    eThreadStateIdle,
    eThreadStateAborted,
    eThreadStateActive,
};

enum TaskQueueBehaviourEnum {
    /// Oldest first. A task that ends as aborted takes those queued before the abort with it.
    eTaskQueueBehaviourProcessInOrder,
    eTaskQueueBehaviourSkipToMostRecent,
};

/// A long-lived worker that runs one task at a time. An accepted task is dropped only by the queue's behaviour or by
/// a quit. The object lives on the main thread; any thread may call it. Hooks are called with no lock held.
///
/// The destructor of the most derived class must begin with `stopAndJoin`.
class GenericSchedulerThread : public QThread, public AbortableThread {
    Q_OBJECT

public:
    GenericSchedulerThread();
    ~GenericSchedulerThread() override;

    /// Starts the thread if need be. False during a quit, and after one that did not allow restarts.
    bool startTask(const GenericThreadStartArgsPtr& inArgs);

    /// Aborts the running task, drops the queued ones and ends the thread. False when it is not running.
    bool quitThread(bool allowRestarts);

    ThreadStateEnum getThreadState() const { return _state; }
    bool mustQuitThread() const { return _mustQuit; }
    bool isBeingAborted() const { return _isAbortPending; }

    // These wait for the thread to end, and say whether they had to. The first never waits on the main thread. The
    // second does, and meanwhile serves the task's `requestExecutionOnMainThread`.
    bool waitForThreadToQuit_not_main_thread();
    bool waitForThreadToQuit_enforce_blocking();

    // These never block, since render threads call them: they only say whether the thread is not running. To free
    // what a task uses, quit and wait for that.
    bool waitForAbortToComplete_not_main_thread() const { return !isRunning(); }
    bool waitForAbortToComplete_enforce_blocking() const { return !isRunning(); }

    /// Quits without blocking; `threadFinished` follows. Main thread.
    void waitForThreadToQuitQueued_main_thread(bool allowRestart);
    /// Aborts without blocking; `taskAborted` follows the request. Main thread.
    void waitForAbortToCompleteQueued_main_thread();

public Q_SLOTS:
    /// Asks the running task to stop, and says whether the subclass was told. With `keepOldestRender` it is not told
    /// while the thread is idle or an abort is already pending.
    bool abortThreadedTask(bool keepOldestRender = true);

Q_SIGNALS:
    /// A `ThreadStateEnum`, from the worker.
    void stateChanged(int state);
    void taskAborted();
    void threadFinished();

protected:
    virtual TaskQueueBehaviourEnum tasksQueueBehaviour() const = 0;

    /// Runs one task on the worker, and reports its own failures: it must not throw. `eThreadStateActive` lets
    /// `resolveState` decide; `eThreadStateStopped` ends the thread.
    virtual ThreadStateEnum threadLoopOnce(const GenericThreadStartArgsPtr& inArgs) = 0;

    // On the requesting thread.
    virtual void onAbortRequested(bool /*keepOldestRender*/) {}
    virtual void onQuitRequested(bool /*allowRestarts*/) {}
    virtual void onWaitForThreadToQuit() {}

    virtual void executeOnMainThread(const GenericThreadExecOnMainThreadArgsPtr& /*inArgs*/) {}

    /// From a task: returns when `executeOnMainThread` has run.
    void requestExecutionOnMainThread(const GenericThreadExecOnMainThreadArgsPtr& inArgs);

    /// Stopped when a quit is pending, else aborted when an abort is, else active.
    ThreadStateEnum resolveState() const;

    /// Quits for good and returns when the thread has ended.
    void stopAndJoin();

private:
    using Tasks = std::deque<GenericThreadStartArgsPtr>;

    void run() final;
    ThreadStateEnum runNextTask();
    std::optional<GenericThreadStartArgsPtr> waitForTask(TaskQueueBehaviourEnum behaviour);
    ThreadStateEnum finishTask(ThreadStateEnum result, TaskQueueBehaviourEnum behaviour);
    bool tryEndLoop();
    void endLoopLocked();
    void endAbortLocked();
    bool waitForLoopToEnd();
    void serveMainThreadRequest();
    void scheduleQueuedWait(int taskID);

    // One lock guards every change. The atomics can be polled without it.
    std::mutex _mutex;
    std::condition_variable _changed;
    std::atomic<ThreadStateEnum> _state{eThreadStateStopped};
    std::atomic<bool> _mustQuit{false};
    std::atomic<bool> _isAbortPending{false};
    bool _mayStart = true;
    /// From the decision to start the thread until the loop's last step.
    bool _isLoopAlive = false;
    unsigned _endedLoops = 0;
    Tasks _tasks;
    Tasks _tasksAfterAbort;
    std::optional<GenericThreadExecOnMainThreadArgsPtr> _mainThreadRequest;
    bool _isWaitingForMainThread = false;

    std::unique_ptr<GenericWatcher> _watcher;
};

}  // namespace Ombrix
