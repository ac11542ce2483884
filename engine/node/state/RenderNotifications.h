#pragma once

#include <chrono>
#include <map>
#include <mutex>

namespace Ombrix {

/// Throttles the notices that something started rendering: the first goes through, then one a second for as long as
/// any is open. The channels have their own counts and share the clock. Any thread.
class RenderNotifications {
public:
    using Clock = std::chrono::steady_clock;

    /// Returns whether the notice goes through; end() must then follow.
    bool begin(int channel, Clock::time_point now = Clock::now());
    void end(int channel);
    int openCount(int channel) const;

private:
    mutable std::mutex _mutex;
    std::map<int, int> _open;
    Clock::time_point _lastNotice;
};

}  // namespace Ombrix
