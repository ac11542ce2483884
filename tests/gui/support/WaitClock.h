#pragma once

#include <cstdint>

namespace Ombrix::Test {

/// Measures a wait in the time that this process was let run. A machine that runs short of memory holds up every
/// process on it at once, at times for minutes; in time in which the process could not run at all, nothing that a
/// test waits for could have come, and a wait that counted it would fail a sound test. A thread of its own, which
/// only sleeps in short steps, sees such time: it wakes late when the process is held up as a whole, not when the
/// main thread is busy or blocked, whose waits still count in full.
class WaitClock {
public:
    /// Starts now.
    WaitClock();

    /// Milliseconds since the start, less those in which the process was held up.
    std::int64_t elapsedMs() const;

    /// Milliseconds for which the process has been held up since the first clock started, including a hold that
    /// lasts still. Any thread.
    static std::int64_t heldUpMs();

private:
    std::int64_t _startMs;
    std::int64_t _heldAtStartMs;
};

}  // namespace Ombrix::Test
