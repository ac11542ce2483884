#include "gui/app/KeyframeIndicators.h"

#include <algorithm>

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
    for (const int time : times) remove(time);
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
