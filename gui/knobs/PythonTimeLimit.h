#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace Ombrix {

/// How long Python that the user is typing may run before it is stopped: a text caught halfway through may loop.
constexpr std::chrono::milliseconds kTypedScriptTimeLimit{1000};

/// Interrupts the Python code that the main thread runs when it is still running `limit` after this guard was made:
/// the code then fails with KeyboardInterrupt. An interrupt that no code met is withdrawn when the guard goes, so
/// it never reaches later code. Make it on the main thread, around code that may not end.
class PythonTimeLimit {
public:
    explicit PythonTimeLimit(std::chrono::milliseconds limit);
    ~PythonTimeLimit();
    PythonTimeLimit(const PythonTimeLimit&) = delete;
    PythonTimeLimit& operator=(const PythonTimeLimit&) = delete;

    /// Whether the limit passed and the interrupt was sent.
    bool expired() const;

private:
    mutable std::mutex _mutex;
    std::condition_variable _wake;
    bool _done = false;
    bool _expired = false;
    std::thread _watcher;
};

}  // namespace Ombrix
