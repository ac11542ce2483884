#include "gui/knobs/PythonTimeLimit.h"

#include "engine/python/Interpreter.h"
#include "engine/python/PythonGILLocker.h"

namespace Ombrix {

PythonTimeLimit::PythonTimeLimit(std::chrono::milliseconds limit) {
    _watcher = std::thread([this, limit] {
        {
            std::unique_lock lock(_mutex);
            if (_wake.wait_for(lock, limit, [this] { return _done; })) return;
            // Under the lock, so that the guard cannot end between the test and the interrupt.
            _expired = true;
            Python::interruptMainThread();
        }
        // The interpreter notices an interrupt sent from another thread only once the main thread gives its lock up:
        // asking for the lock makes it do so at its next check, and it then meets the interrupt.
        const PythonGILLocker gil;
    });
}

PythonTimeLimit::~PythonTimeLimit() {
    {
        const std::lock_guard lock(_mutex);
        _done = true;
    }
    _wake.notify_all();
    {
        // The watcher may be waiting for the interpreter lock that this thread holds.
        const PythonGILReleaser release;
        _watcher.join();
    }
    if (_expired) Python::cancelInterrupt();
}

bool PythonTimeLimit::expired() const {
    const std::lock_guard lock(_mutex);
    return _expired;
}

}  // namespace Ombrix
