#include "gui/knobs/PythonTimeLimit.h"

#include "engine/python/Interpreter.h"

namespace Ombrix {

PythonTimeLimit::PythonTimeLimit(std::chrono::milliseconds limit) {
    _watcher = std::thread([this, limit] {
        std::unique_lock lock(_mutex);
        if (_wake.wait_for(lock, limit, [this] { return _done; })) return;
        // Under the lock, so that the guard cannot end between the test and the interrupt.
        _expired = true;
        Python::interruptMainThread();
    });
}

PythonTimeLimit::~PythonTimeLimit() {
    {
        const std::lock_guard lock(_mutex);
        _done = true;
    }
    _wake.notify_all();
    _watcher.join();
    if (_expired) Python::cancelInterrupt();
}

bool PythonTimeLimit::expired() const {
    const std::lock_guard lock(_mutex);
    return _expired;
}

}  // namespace Ombrix
