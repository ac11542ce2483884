#pragma once

#include <QObject>
#include <QString>
#include <atomic>

namespace Ombrix {

enum PlayStateEnum {
    ePlayStateRunning,
    ePlayStatePause,
};

/// Paces playback and measures the frame rate reached. Any thread may call it, but only one may wait.
class Timer : public QObject {
    Q_OBJECT

public:
    /// The source of time, in seconds.
    class Clock {
    public:
        static Clock& steady();

        virtual ~Clock() = default;
        virtual double now() const = 0;
        virtual void sleep(double seconds) = 0;
    };

    explicit Timer(Clock& clock = Clock::steady());

    /// Sleeps long enough to hold the desired rate, making up for at most two frames of lateness.
    /// While paused it only restarts the clocks.
    void waitUntilNextFrameIsDue();

    /// 24 at first. A rate that is not a positive number is ignored.
    void setDesiredFrameRate(double fps);
    double getDesiredFrameRate() const { return _desiredFrameRate; }
    double getActualFrameRate() const { return _actualFrameRate; }

    /// A duration for people to read, such as "2 hours 30 minutes". A remaining time shows whole seconds.
    static QString printAsTime(double timeInSeconds, bool remainingTime);

    /// Playback runs or pauses. A run that starts after a pause restarts the clocks: its first frame is due at
    /// once and its rate is measured from there, not from the run before.
    void setPlayState(PlayStateEnum state);
    PlayStateEnum playState() const { return _playState; }

Q_SIGNALS:
    /// Every 1.5 seconds of playback, on the waiting thread.
    void fpsChanged(double actualfps, double desiredfps);

private:
    void countFrame(double now);
    void restartClocks();

    Clock& _clock;
    std::atomic<PlayStateEnum> _playState{ePlayStateRunning};
    std::atomic<double> _desiredFrameRate{24.};
    std::atomic<double> _actualFrameRate{0.};
    double _lastFrameTime;
    double _lateness = 0.;
    double _sampleStartTime;
    int _framesInSample = 0;
};

}  // namespace Ombrix
