/*
 * Holds playback to a desired rate by sleeping out the rest of each frame's period, and carries
 * the error of one wait into the next. The same clock readings feed the samples from which the
 * rate reached is computed and signalled. Separately, it turns durations into translated text.
 */
#include "engine/base/time/Timer.h"

#include <QCoreApplication>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "engine/base/math/Saturate.h"

namespace Ombrix {
namespace {

constexpr double kSampleSeconds = 1.5;

class SteadyClock final : public Timer::Clock {
public:
    double now() const override { return Seconds(std::chrono::steady_clock::now().time_since_epoch()).count(); }
    void sleep(double seconds) override { std::this_thread::sleep_for(Seconds(seconds)); }

private:
    using Seconds = std::chrono::duration<double>;
};

struct TimeUnit {
    double seconds;
    const char* singular;
    const char* plural;
};

// Largest first, since `printAsTime` takes whole units off the rest in this order. The macros only
// mark the texts for translation; `unitText` looks them up when they are needed.
constexpr TimeUnit kLargeUnits[] = {
    {86400., QT_TRANSLATE_NOOP("Timer", "%1 day"), QT_TRANSLATE_NOOP("Timer", "%1 days")},
    {3600., QT_TRANSLATE_NOOP("Timer", "%1 hour"), QT_TRANSLATE_NOOP("Timer", "%1 hours")},
    {60., QT_TRANSLATE_NOOP("Timer", "%1 minute"), QT_TRANSLATE_NOOP("Timer", "%1 minutes")},
};
constexpr TimeUnit kSecond = {1., QT_TRANSLATE_NOOP("Timer", "%1 second"), QT_TRANSLATE_NOOP("Timer", "%1 seconds")};

QString unitText(const TimeUnit& unit, double amount) {
    return QCoreApplication::translate("Timer", amount > 1. ? unit.plural : unit.singular);
}

}  // namespace

Timer::Clock& Timer::Clock::steady() {
    static SteadyClock clock;
    return clock;
}

Timer::Timer(Clock& clock) : _clock(clock), _lastFrameTime(clock.now()), _sampleStartTime(_lastFrameTime) {}

void Timer::restartClocks() {
    _lastFrameTime = _sampleStartTime = _clock.now();
    _lateness = 0.;
    _framesInSample = 0;
}

void Timer::setPlayState(PlayStateEnum state) {
    if (_playState.exchange(state) != state && state == ePlayStateRunning) restartClocks();
}

void Timer::waitUntilNextFrameIsDue() {
    if (_playState != ePlayStateRunning) {
        restartClocks();
        return;
    }

    const double period = 1. / _desiredFrameRate;
    // At 25 frames per second the period is 0.04 s. After 0.03 s of work and with 0.005 s of
    // lateness, it sleeps 0.005 s; if the frame then ends 0.035 s after the last one, the lateness
    // is back to 0.
    const double wait = period - (_clock.now() - _lastFrameTime) - _lateness;
    if (wait > 0.) _clock.sleep(wait);

    const double now = _clock.now();
    _lateness = std::clamp(now - _lastFrameTime - period + _lateness, -2. * period, 2. * period);
    _lastFrameTime = now;
    countFrame(now);
}

void Timer::countFrame(double now) {
    const double sampleLength = now - _sampleStartTime;
    if (sampleLength > kSampleSeconds) {
        _actualFrameRate = _framesInSample / sampleLength;
        _framesInSample = 0;
        Q_EMIT fpsChanged(_actualFrameRate, _desiredFrameRate);
    }
    // The frame that closes a sample also opens the next, so the count equals the periods that
    // have passed: 38 frames in 1.52 s give 25 per second.
    if (_framesInSample++ == 0) _sampleStartTime = now;
}

void Timer::setDesiredFrameRate(double fps) {
    if (fps > 0. && std::isfinite(fps)) _desiredFrameRate = fps;
}

// 100 seconds give "1 minute 40.00 seconds", or "1 minute 40 seconds" as a remaining time; 200
// seconds stop at "3 minutes".
QString Timer::printAsTime(double timeInSeconds, bool remainingTime) {
    QStringList parts;
    double rest = timeInSeconds;
    for (const TimeUnit& unit : kLargeUnits) {
        if (rest >= unit.seconds) {
            const double amount = std::floor(rest / unit.seconds);
            parts << unitText(unit, amount).arg(amount);
            rest -= amount * unit.seconds;
            // From three of a unit upward, smaller units are noise.
            if (timeInSeconds >= 3. * unit.seconds) return parts.join(' ');
        }
    }
    parts << unitText(kSecond, rest)
                 .arg(remainingTime ? QString::number(saturateToInt(rest)) : QString::number(rest, 'f', 2));
    return parts.join(' ');
}

}  // namespace Ombrix
