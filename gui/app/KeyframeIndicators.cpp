#include "gui/app/KeyframeIndicators.h"

#include <algorithm>
#include <unordered_map>

namespace Ombrix {

bool KeyframeIndicators::removeAll() {
    const bool hadFrames = !_frames.empty();
    _frames.clear();
    return hadFrames;
}

bool KeyframeIndicators::add(int time) {
    _frames.push_back(time);
    return true;
}

bool KeyframeIndicators::add(const std::list<int>& times, bool emitSignal) {
    _frames.insert(_frames.end(), times.begin(), times.end());
    return !times.empty() && emitSignal;
}

bool KeyframeIndicators::remove(int time) {
    const auto found = std::find(_frames.begin(), _frames.end(), time);
    if (found == _frames.end()) return false;
    _frames.erase(found);
    return true;
}

bool KeyframeIndicators::remove(const std::list<int>& times, bool emitSignal) {
    // Each time given takes out one mark of that time, the first one left: one walk over the marks for all of them,
    // where a search per time would make the removal of a long curve's marks quadratic.
    std::unordered_map<int, int> toRemove;
    for (const int time : times) ++toRemove[time];
    for (auto it = _frames.begin(); it != _frames.end() && !toRemove.empty();) {
        const auto wanted = toRemove.find(*it);
        if (wanted == toRemove.end()) {
            ++it;
            continue;
        }
        it = _frames.erase(it);
        if (--wanted->second == 0) toRemove.erase(wanted);
    }
    return !times.empty() && emitSignal;
}

std::optional<int> KeyframeIndicators::previous(int current) {
    _frames.sort();
    const auto bound = std::lower_bound(_frames.begin(), _frames.end(), current);
    if (bound == _frames.begin()) return std::nullopt;
    return *std::prev(bound);
}

std::optional<int> KeyframeIndicators::next(int current) {
    _frames.sort();
    const auto bound = std::upper_bound(_frames.begin(), _frames.end(), current);
    if (bound == _frames.end()) return std::nullopt;
    return *bound;
}

}  // namespace Ombrix
