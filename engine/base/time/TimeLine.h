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
