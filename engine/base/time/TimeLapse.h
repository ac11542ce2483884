#pragma once

#include <chrono>
#include <string>

namespace Ombrix {

/// A stopwatch, in seconds.
class TimeLapse {
public:
    /// The time since the last reset; then resets.
    double getTimeElapsedReset();
    void reset();
    double getTimeSinceCreation() const;

private:
    using Clock = std::chrono::steady_clock;

    Clock::time_point _constructed = Clock::now();
    Clock::time_point _previous = _constructed;
};

/// Prints a message and the scope's duration in seconds on standard output when the scope ends.
class TimeLapseReporter {
public:
    explicit TimeLapseReporter(std::string message);
    ~TimeLapseReporter();
    TimeLapseReporter(const TimeLapseReporter&) = delete;
    TimeLapseReporter& operator=(const TimeLapseReporter&) = delete;

private:
    const std::string _message;
    const TimeLapse _lapse;
};

}  // namespace Ombrix
