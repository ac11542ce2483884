#include "engine/base/time/TimeLine.h"

namespace Ombrix {

TimeLine::TimeLine(LastCallerObserver lastCallerObserver) : _lastCallerObserver(std::move(lastCallerObserver)) {
    qRegisterMetaType<SequenceTime>("SequenceTime");
}

void TimeLine::seekFrame(SequenceTime frame, bool updateLastCaller, OutputEffectInstance* caller,
                         TimelineChangeReasonEnum reason) {
    if (reason != eTimelineChangeReasonPlaybackSeek) Q_EMIT frameAboutToChange();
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
