#pragma once

#include <QObject>
#include <atomic>
#include <functional>

#include "engine/base/time/SequenceTime.h"

namespace Ombrix {

class OutputEffectInstance;

enum TimelineChangeReasonEnum {
    eTimelineChangeReasonUserSeek,
    eTimelineChangeReasonPlaybackSeek,
    eTimelineChangeReasonCurveEditorSeek,
    eTimelineChangeReasonDopeSheetSeek,
    eTimelineChangeReasonOtherSeek,
};

/// The frame that a time line holds nearest `time`, truncated toward zero: beyond the frame numbers, the first or the
/// last of them. 0 for no number.
SequenceTime clampedFrame(double time);

/// A time of a view as a frame of the time lines that frame a range of it. Far out, the view's edges lie beyond any
/// frame number: they stop at a billion frames either side, so that the range still has a width that a frame number
/// holds.
SequenceTime timeLineRangeFrame(double time);

/// A project's current frame, 1 at first. Any thread may call it; signals are emitted on the calling thread.
class TimeLine : public QObject {
    Q_OBJECT

public:
    /// Told who used the time line last (null: nobody), before `frameChanged`. The project hands the caller's node
    /// to its application instance.
    using LastCallerObserver = std::function<void(OutputEffectInstance* caller)>;

    explicit TimeLine(LastCallerObserver lastCallerObserver = {});

    SequenceTime currentFrame() const { return _currentFrame; }

    void seekFrame(SequenceTime frame, bool updateLastCaller, OutputEffectInstance* caller,
                   TimelineChangeReasonEnum reason);

    /// Playback steps.
    void incrementCurrentFrame();
    void decrementCurrentFrame();

public Q_SLOTS:
    /// A seek by the user.
    void onFrameChanged(SequenceTime frame);

Q_SIGNALS:
    /// Before every seek but playback's, even one to the current frame.
    void frameAboutToChange();
    void frameChanged(SequenceTime frame, int reason);

private:
    const LastCallerObserver _lastCallerObserver;
    std::atomic<SequenceTime> _currentFrame{1};
};

}  // namespace Ombrix
