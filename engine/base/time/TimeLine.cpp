/*
 * Holds the current frame in one atomic number and announces its moves through Qt signals. The
 * slot's user seeks go through `seekFrame`, while playback steps change the number directly and
 * emit `frameChanged` alone.
 */
#include "engine/base/time/TimeLine.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Ombrix {

SequenceTime clampedFrame(double time) {
    // `std::clamp` would let it through, and its conversion to an integer is undefined.
    if (std::isnan(time)) return 0;
    using Limits = std::numeric_limits<SequenceTime>;
    return SequenceTime(std::clamp(std::trunc(time), double(Limits::min()), double(Limits::max())));
}

SequenceTime timeLineRangeFrame(double time) {
    constexpr double kFarthest = 1e9;
    if (std::isnan(time)) return 0;
    return SequenceTime(std::clamp(std::trunc(time), -kFarthest, kFarthest));
}

TimeLine::TimeLine(LastCallerObserver lastCallerObserver) : _lastCallerObserver(std::move(lastCallerObserver)) {
    qRegisterMetaType<SequenceTime>("SequenceTime");
}

void TimeLine::seekFrame(SequenceTime frame, bool updateLastCaller, OutputEffectInstance* caller,
                         TimelineChangeReasonEnum reason) {
    if (reason != eTimelineChangeReasonPlaybackSeek) Q_EMIT frameAboutToChange();
    // The exchange returns the frame that it replaced: of two threads that seek from 5 to 8 at
    // once, only one sees a change and emits.
    const bool changed = _currentFrame.exchange(frame) != frame;
    if (updateLastCaller && _lastCallerObserver) _lastCallerObserver(caller);
    if (changed) Q_EMIT frameChanged(frame, reason);
}

void TimeLine::incrementCurrentFrame() {
    Q_EMIT frameChanged(++_currentFrame, eTimelineChangeReasonPlaybackSeek);
}

void TimeLine::decrementCurrentFrame() {
    Q_EMIT frameChanged(--_currentFrame, eTimelineChangeReasonPlaybackSeek);
}

void TimeLine::onFrameChanged(SequenceTime frame) {
    seekFrame(frame, false, nullptr, eTimelineChangeReasonUserSeek);
}

}  // namespace Ombrix
