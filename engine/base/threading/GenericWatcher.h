#pragma once

#include <QMetaType>
#include <QThread>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace Ombrix {

/// Whatever the caller of a watcher wants back when its task has finished.
class GenericWatcherCallerArgs {
public:
    virtual ~GenericWatcherCallerArgs() = default;
};

using GenericWatcherCallerArgsPtr = std::shared_ptr<GenericWatcherCallerArgs>;

/// A thread that does blocking waits, in order, for the main thread, which owns it and calls it.
/// A subclass's destructor must call `stopWatching`.
class GenericWatcher : public QThread {
    Q_OBJECT

public:
    GenericWatcher();
    ~GenericWatcher() override;

    void scheduleBlockingTask(int taskID, const GenericWatcherCallerArgsPtr& args = {});

    /// Drops the tasks that have not started, and returns when the thread has ended. It can be started again.
    void stopWatching();

Q_SIGNALS:
    /// From the watcher's thread.
    void taskFinished(int taskID, GenericWatcherCallerArgsPtr args);

protected:
    /// On the watcher's thread. The meaning of `taskID` is the subclass's.
    virtual void handleBlockingTask(int taskID) = 0;

private:
    struct Task {
        int id;
        GenericWatcherCallerArgsPtr args;
    };

    void run() final;
    std::optional<Task> waitForTask();
    void setStopping(bool isStopping);

    std::mutex _mutex;
    std::condition_variable _changed;
    std::deque<Task> _tasks;
    bool _isStopping = false;
};

}  // namespace Ombrix

Q_DECLARE_METATYPE(Ombrix::GenericWatcherCallerArgsPtr)
