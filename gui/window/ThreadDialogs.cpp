/*
 * Passes message box answers between threads through one map of records, guarded by one mutex. A
 * worker calls open, waitForTurn and waitForAnswer in that order, while the thread that shows the
 * box calls answer; a request served on the main thread goes through open, answer and take,
 * without waiting. Turns, answers and closing share one condition variable, so a waiter tests its
 * own condition again after each wake-up.
 */
#include "gui/window/ThreadDialogs.h"

namespace Ombrix {

quint64 DialogExchange::open() {
    std::unique_lock<std::mutex> guard(_lock);
    // Ids start at 1, which leaves 0 free to mean a refusal here and a free turn in _workerTurn.
    if (_closing) return 0;
    const quint64 id = _nextId++;
    _records[id] = Record{};
    return id;
}

bool DialogExchange::waitForTurn(quint64 id) {
    std::unique_lock<std::mutex> guard(_lock);
    while (!_closing && _workerTurn != 0) _changed.wait(guard);
    if (_closing) {
        _records.erase(id);
        return false;
    }
    _workerTurn = id;
    _records[id].isWorker = true;
    return true;
}

DialogExchange::Answer DialogExchange::waitForAnswer(quint64 id) {
    std::unique_lock<std::mutex> guard(_lock);
    auto it = _records.find(id);
    while (it != _records.end() && !it->second.done && !_closing) {
        _changed.wait(guard);
        // The wait released the lock, so the record may be gone and the old iterator invalid.
        it = _records.find(id);
    }
    Answer result;
    // An answer that arrived before closing still counts.
    if (it != _records.end() && it->second.done) {
        result = it->second.answer;
    } else {
        result.closing = true;
    }
    if (it != _records.end()) _records.erase(it);
    // Without this the turn stays taken, and the workers in waitForTurn sleep until the window
    // closes.
    if (_workerTurn == id) _workerTurn = 0;
    _changed.notify_all();
    return result;
}

DialogExchange::Answer DialogExchange::take(quint64 id) {
    std::unique_lock<std::mutex> guard(_lock);
    Answer result;
    const auto it = _records.find(id);
    if (it == _records.end() || !it->second.done) {
        result.closing = true;
    } else {
        result = it->second.answer;
    }
    if (it != _records.end()) _records.erase(it);
    return result;
}

bool DialogExchange::isPending(quint64 id) const {
    std::unique_lock<std::mutex> guard(_lock);
    const auto it = _records.find(id);
    return it != _records.end() && !it->second.done && !_closing;
}

void DialogExchange::answer(quint64 id, StandardButtonEnum button, bool stopAsking) {
    std::unique_lock<std::mutex> guard(_lock);
    const auto it = _records.find(id);
    if (it == _records.end()) return;
    it->second.answer.button = button;
    it->second.answer.stopAsking = stopAsking;
    it->second.done = true;
    _changed.notify_all();
}

void DialogExchange::setClosing(bool closing) {
    std::unique_lock<std::mutex> guard(_lock);
    _closing = closing;
    if (closing) _changed.notify_all();
}

bool DialogExchange::isClosing() const {
    std::unique_lock<std::mutex> guard(_lock);
    return _closing;
}

}  // namespace Ombrix
