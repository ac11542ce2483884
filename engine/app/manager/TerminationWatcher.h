#pragma once

#include <csignal>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace Ombrix {

/// Turns SIGINT and SIGTERM into a request for an orderly end, and interrupts the main thread's Python code. A second
/// signal ends the process at once with status 1. One at a time; main thread.
class TerminationWatcher {
public:
    /// The event loop, if one runs, calls `onRequest`. Unless `graceSeconds` is 0, the process ends with status 1 that
    /// long after the request, whatever it is doing.
    TerminationWatcher(std::function<void()> onRequest, unsigned graceSeconds);
    ~TerminationWatcher();

    /// Any thread.
    static bool isRequested();
    /// Until a watcher exists, SIGINT and SIGTERM wait rather than end the process; the first watcher then receives
    /// them. First thing in `main`, before any thread starts.
    static void holdRequests();

private:
    std::unique_ptr<QSocketNotifier> _notifier;
    struct sigaction _previousInterrupt;
    struct sigaction _previousTerminate;
};

}  // namespace Ombrix
