/*
 * Counts running computations and waiting threads under one mutex; a Pass is granted only while
 * the gate is open and nobody waits.
 */
#include "engine/node/state/PreviewGate.h"

namespace Ombrix {

PreviewGate::Pass::Pass(PreviewGate& gate) : _gate(gate) {
    std::lock_guard lock(_gate._mutex);
    _granted = !_gate._closed && _gate._waiters == 0;
    if (_granted) ++_gate._computations;
}

PreviewGate::Pass::~Pass() {
    if (!_granted) return;
    std::lock_guard lock(_gate._mutex);
    --_gate._computations;
    _gate._idle.notify_all();
}

bool PreviewGate::isComputing() const {
    std::lock_guard lock(_mutex);
    return _computations > 0;
}

void PreviewGate::close() {
    std::lock_guard lock(_mutex);
    _closed = true;
}

void PreviewGate::waitForComputation(bool allowRestarts) {
    std::unique_lock lock(_mutex);
    _closed = !allowRestarts;
    // Counted before waiting, so new passes are refused meanwhile and the number of computations
    // can only fall.
    ++_waiters;
    _idle.wait(lock, [this] { return _computations == 0; });
    --_waiters;
}

}  // namespace Ombrix
