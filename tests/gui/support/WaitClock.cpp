#include "tests/gui/support/WaitClock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace Ombrix::Test {

namespace {

using Clock = std::chrono::steady_clock;

/// How long the watching thread sleeps at a time, and how much later than that it may wake on a busy machine before
/// the lateness counts as a hold of the whole process.
constexpr Clock::duration kStep = std::chrono::milliseconds(50);
constexpr Clock::duration kSlack = std::chrono::milliseconds(200);

std::int64_t msOf(Clock::duration duration) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
}

class HoldWatch {
public:
    HoldWatch() : _lastBeat(Clock::now()), _thread([this] { run(); }) {}

    ~HoldWatch() {
        _stop = true;
        _thread.join();
    }

    Clock::duration heldUp() {
        const std::lock_guard lock(_mutex);
        return _held + lateness(Clock::now());
    }

private:
    /// How much later than its step the thread is at `now`, when that is more than the slack; a hold that lasts
    /// still counts so up to now, however late the thread itself then wakes.
    Clock::duration lateness(Clock::time_point now) const {
        const Clock::duration late = now - _lastBeat - kStep;
        return late > kSlack ? late : Clock::duration::zero();
    }

    void run() {
        while (!_stop) {
            std::this_thread::sleep_for(kStep);
            const std::lock_guard lock(_mutex);
            const Clock::time_point now = Clock::now();
            _held += lateness(now);
            _lastBeat = now;
        }
    }

    std::mutex _mutex;
    Clock::time_point _lastBeat;
    Clock::duration _held{};
    std::atomic<bool> _stop{false};
    // Last: it starts once the rest is there.
    std::thread _thread;
};

HoldWatch& holdWatch() {
    static HoldWatch watch;
    return watch;
}

std::int64_t nowMs() {
    return msOf(Clock::now().time_since_epoch());
}

}  // namespace

WaitClock::WaitClock() : _startMs(nowMs()), _heldAtStartMs(heldUpMs()) {}

std::int64_t WaitClock::elapsedMs() const {
    const std::int64_t held = heldUpMs() - _heldAtStartMs;
    return std::max<std::int64_t>(0, nowMs() - _startMs - held);
}

std::int64_t WaitClock::heldUpMs() {
    return msOf(holdWatch().heldUp());
}

}  // namespace Ombrix::Test
