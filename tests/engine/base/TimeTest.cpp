/*
 * Checks the order of a timeline's notifications, and a frame timer's pacing, measured rate and
 * duration texts. The timer tests pass in a clock whose sleep just moves its own time on, so
 * waiting takes no real time and gives repeatable results. Work on a frame is simulated by
 * advancing that clock before the timer is asked to wait.
 */
#include <gmock/gmock.h>

#include "engine/base/time/TimeLine.h"
#include "engine/base/time/Timer.h"

namespace Ombrix {
namespace {

using testing::ElementsAre;

TEST(TimeLine, AnnouncesSeeksAndSteps) {
    std::string log;
    TimeLine timeLine([&](OutputEffectInstance*) { log += "caller "; });
    QObject::connect(&timeLine, &TimeLine::frameAboutToChange, [&] { log += "about "; });
    QObject::connect(&timeLine, &TimeLine::frameChanged,
                     [&](int frame, int reason) { log += std::to_string(frame) + '/' + std::to_string(reason) + ' '; });

    // The seek to frame 1 puts no frame number in the log. The step back to 4 carries the same
    // reason, 1, as the playback seek to 5 and has no "about" before it, while the change to 9 is
    // announced and carries reason 0.
    timeLine.seekFrame(1, true, nullptr, eTimelineChangeReasonOtherSeek);
    timeLine.seekFrame(5, false, nullptr, eTimelineChangeReasonPlaybackSeek);
    timeLine.decrementCurrentFrame();
    timeLine.onFrameChanged(9);
    EXPECT_EQ(log, "about caller 5/1 4/1 about 9/0 ");
}

struct FakeClock : Timer::Clock {
    double now() const override { return time; }
    void sleep(double seconds) override { time += seconds; }

    double time = 0.;
};

TEST(Timer, MakesUpForAtMostTwoLateFrames) {
    FakeClock clock;
    Timer timer(clock);
    timer.setDesiredFrameRate(4.);
    // A rate of zero leaves the earlier one in force: the first frame below is still due after a
    // quarter of a second.
    timer.setDesiredFrameRate(0.);
    const auto showFrameAfter = [&](double work) {
        clock.time += work;
        timer.waitUntilNextFrameIsDue();
        return clock.time;
    };

    std::vector<double> times;
    // The second frame is due at .5 but ready at .625, so the third comes at .75 to catch up.
    // After the 10 seconds of work, two more frames return at once at 10.75, then the wait is .25
    // again. These fractions are exact in binary, so plain equality works.
    for (const double work : {.125, .375, 0., 10., 0., 0., 0.}) times.push_back(showFrameAfter(work));
    EXPECT_THAT(times, ElementsAre(.25, .625, .75, 10.75, 10.75, 10.75, 11.));

    timer.setPlayState(ePlayStatePause);
    // While paused the timer does not wait: 11 + 9 is 20. The pause does not count as lateness
    // either, so the next frame waits its full .25.
    EXPECT_EQ(showFrameAfter(9.), 20.);
    timer.setPlayState(ePlayStateRunning);
    EXPECT_EQ(showFrameAfter(0.), 20.25);
}

TEST(Timer, ReportsTheRateReached) {
    FakeClock clock;
    Timer timer(clock);
    std::vector<double> reports;
    QObject::connect(&timer, &Timer::fpsChanged, [&](double actual, double desired) { reports = {actual, desired}; });
    for (int frame = 0; frame < 5; ++frame, clock.time += .5) timer.waitUntilNextFrameIsDue();
    EXPECT_THAT(reports, ElementsAre(testing::DoubleNear(2., 1e-9), 24.));

    // A later run, after a minute without playback, reports its own rate rather than its frames over the minute.
    timer.setPlayState(ePlayStatePause);
    clock.time += 60.;
    timer.setPlayState(ePlayStateRunning);
    std::vector<double> rates;
    // Collecting the rates, instead of overwriting them as above, also makes a second report
    // within these five frames fail.
    QObject::connect(&timer, &Timer::fpsChanged, [&](double actual, double) { rates.push_back(actual); });
    for (int frame = 0; frame < 5; ++frame, clock.time += .5) timer.waitUntilNextFrameIsDue();
    EXPECT_THAT(rates, ElementsAre(testing::DoubleNear(2., 1e-9)));
}

TEST(Timer, PrintsDurations) {
    // Small units drop out as durations grow: 210 loses its 30 seconds, and 14460 the one minute
    // past 4 hours.
    const std::pair<double, const char*> cases[] = {{1, "1.00 second"},           {90, "1 minute 30.00 seconds"},
                                                    {210, "3 minutes"},           {3600, "1 hour 0.00 second"},
                                                    {9000, "2 hours 30 minutes"}, {14460, "4 hours"},
                                                    {90061, "1 day 1 hour"},      {259200, "3 days"}};
    for (const auto& [seconds, text] : cases) EXPECT_EQ(Timer::printAsTime(seconds, false).toStdString(), text);
    EXPECT_EQ(Timer::printAsTime(1.5, true).toStdString(), "1 seconds");
}

}  // namespace
}  // namespace Ombrix
