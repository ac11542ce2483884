/*
 * Tasks go through a queue guarded by `_mutex` to the watcher's own thread, where `run` handles
 * one at a time. Scheduling starts the thread if needed; it then sleeps between tasks and ends
 * only when a stop is flagged.
 */
#include "engine/base/threading/GenericWatcher.h"

namespace Ombrix {

GenericWatcher::GenericWatcher() {
    // The signal spells this type without its namespace, and a queued connection may look it up by
    // that name.
    qRegisterMetaType<GenericWatcherCallerArgsPtr>("GenericWatcherCallerArgsPtr");
}

GenericWatcher::~GenericWatcher() {
    stopWatching();
}

void GenericWatcher::scheduleBlockingTask(int taskID, const GenericWatcherCallerArgsPtr& args) {
    const std::lock_guard lock(_mutex);
    if (_isStopping) return;
    _tasks.push_back({taskID, args});
    _changed.notify_one();
    if (!isRunning()) start();
}

void GenericWatcher::stopWatching() {
    setStopping(true);
    wait();
    setStopping(false);
}

void GenericWatcher::setStopping(bool isStopping) {
    // Declared before the lock, so the dropped tasks' arguments are released after the mutex is.
    std::deque<Task> dropped;
    const std::lock_guard lock(_mutex);
    _tasks.swap(dropped);
    _isStopping = isStopping;
    _changed.notify_one();
}

std::optional<GenericWatcher::Task> GenericWatcher::waitForTask() {
    std::unique_lock lock(_mutex);
    _changed.wait(lock, [this] { return _isStopping || !_tasks.empty(); });
    if (_isStopping) return std::nullopt;
    Task task = std::move(_tasks.front());
    _tasks.pop_front();
    return task;
}

void GenericWatcher::run() {
    while (const std::optional<Task> task = waitForTask()) {
        handleBlockingTask(task->id);
        Q_EMIT taskFinished(task->id, task->args);
    }
}

}  // namespace Ombrix
