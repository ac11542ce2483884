/*
 * One lock guards both the per-channel counts and the notice time that all channels share.
 */
#include "engine/node/state/RenderNotifications.h"

namespace Ombrix {

bool RenderNotifications::begin(int channel, Clock::time_point now) {
    std::lock_guard lock(_mutex);
    int& open = _open[channel];
    // A channel with nothing open passes at once; otherwise a notice exactly one second after the
    // last is still refused.
    if (open > 0 && now - _lastNotice <= std::chrono::seconds(1)) return false;
    _lastNotice = now;
    ++open;
    return true;
}

void RenderNotifications::end(int channel) {
    std::lock_guard lock(_mutex);
    int& open = _open[channel];
    if (open > 0) --open;
}

int RenderNotifications::openCount(int channel) const {
    std::lock_guard lock(_mutex);
    const auto found = _open.find(channel);
    return found == _open.end() ? 0 : found->second;
}

}  // namespace Ombrix
