/*
 * Runs the tracker over synthetic footage and compares the keys it leaves with the true paths of
 * the features. trackMarkers hands the work to a thread of its own; waitForRun then serves the
 * main thread's events until the end of the run has been logged, and trackError measures the
 * result. Other tests cancel a run, lose a feature, ask for nothing, or take nodes away while the
 * run is going. The end of a range is not visited: from 1 to 51 in steps of 1, the keys are on
 * frames 1 to 50.
 */
#include <QCoreApplication>
#include <QThread>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "engine/app/AppInstance.h"
#include "engine/app/PluginIds.h"
#include "engine/base/time/TimeLine.h"
#include "engine/effect/OverlaySupport.h"
#include "engine/project/Project.h"
#include "engine/python/PythonGILLocker.h"
#include "engine/tracker/run/TrackArgs.h"
#include "engine/tracker/run/TrackScheduler.h"
#include "engine/viewer/ViewerInstance.h"
#include "tests/engine/tracker/model/TrackerTest.h"
#include "tests/support/FakeViewport.h"
#include "tests/support/TempDir.h"

namespace Ombrix::Test {
namespace {

class TrackingRunTest : public TrackerTest {
protected:
    // Derived fixtures call this first and may then put another tracker in place; tracker, context
    // and log have to be replaced together.
    void SetUp() override {
        TrackerTest::SetUp();
        footage = createNode<FootageEffect>();
        // The features drift towards each other but stay apart and inside the 320 x 240 image for
        // the short runs: at frame 50 they are at (162.5, 127.5) and (190, 105).
        effectOf<FootageEffect>(footage)->features = {{100., 90., 1.25, 0.75}, {220., 160., -0.6, -1.1}};
        tracker = makeTracker(footage);
        context = contextOf(tracker);
        log = std::make_unique<ContextLog>(*context);
    }

    FootageEffect& footageEffect() const { return *effectOf<FootageEffect>(footage); }

    /// A track on the feature, placed at `frame`.
    TrackMarkerPtr trackOn(const Feature& feature, int frame) {
        // The centre is set as a plain value, not as a key. Keys found on the track later
        // therefore come from a run, which is how the tests tell a tracked track from an untouched
        // one.
        const TrackMarkerPtr track = context->createMarker();
        track->getCenterKnob()->setValue(feature.x(frame), ViewSpec::all(), 0);
        track->getCenterKnob()->setValue(feature.y(frame), ViewSpec::all(), 1);
        return track;
    }

    /// Waits for the run that was started, serving the main thread meanwhile.
    void waitForRun() {
        // The limit only keeps a hang from lasting forever. Reaching it raises no failure here, so
        // the caller's own expectations have to show that the run fell short.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (std::chrono::steady_clock::now() < deadline) {
            processEvents();
            // Both conditions are needed: the run can be over while its signal still waits for the
            // main thread. A finished line left from an earlier run would count too, so the log
            // has to be cleared between two runs.
            if (!context->isCurrentlyTracking() && !log->linesOf("finished").empty()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // After the deadline a run may still be going; it is stopped so that no test carries on
        // beside it. The events served next deliver what was still waiting.
        context->abortTracking_blocking();
        processEvents();
    }

    /// The largest distance of the track's centre keys from the feature, and the frames keyed.
    static std::pair<double, std::vector<int>> trackError(const TrackMarker& track, const Feature& feature) {
        // The set is sorted, so the frames come out ascending even for a backward run.
        std::set<double> keys;
        track.getCenterKeyframes(&keys);
        // Stays 0 for a track without keys, so a small error means something only together with
        // the list of frames.
        double worst = 0.;
        std::vector<int> frames;
        for (double t : keys) {
            frames.push_back(static_cast<int>(t));
            worst = std::max(worst, std::hypot(track.getCenterKnob()->getValueAtTime(t, 0) - feature.x(t),
                                               track.getCenterKnob()->getValueAtTime(t, 1) - feature.y(t)));
        }
        return {worst, frames};
    }

    // Both ends are included, and the result is empty when first is greater than last.
    static std::vector<int> range(int first, int last) {
        std::vector<int> frames;
        for (int f = first; f <= last; ++f) frames.push_back(f);
        return frames;
    }

    NodePtr footage, tracker;
    TrackerContextPtr context;
    std::unique_ptr<ContextLog> log;
};

TEST_F(TrackingRunTest, SeveralTracksFollowTheirFeaturesForwardAndBackward) {
    const std::vector<Feature> features = footageEffect().features;
    const TrackMarkerPtr a = trackOn(features[0], 1);
    const TrackMarkerPtr b = trackOn(features[1], 1);
    context->trackMarkers({a, b}, 1, 51, 1, nullptr);
    waitForRun();
    for (const auto& [track, feature] : {std::pair{a, features[0]}, std::pair{b, features[1]}}) {
        const auto [error, frames] = trackError(*track, feature);
        EXPECT_EQ(frames, range(1, 50)) << track->getScriptName_mt_safe();
        EXPECT_LT(error, 0.1) << track->getScriptName_mt_safe();
        // The test set no user keyframe; the run marks the frame it starts from as one.
        EXPECT_TRUE(track->isUserKeyframe(1));
    }
    EXPECT_EQ(log->linesOf("started"), std::vector<std::string>{"started 1"});
    // A run links no track to the tracker's per-track parameters: an edit there reaches only selected tracks.
    context->params().perTrackEnabled()->setValue(false);
    EXPECT_FALSE(a->getEnabledKnob()->isSlave(0));
    EXPECT_TRUE(a->isEnabled(10));

    const TrackMarkerPtr back = trackOn(features[0], 60);
    // The finished line of the first run would otherwise let waitForRun return before the signals
    // of this one have arrived.
    log->clear();
    // Going backward the end is left out in the same way: from 60 towards 10, the last frame
    // visited is 11.
    context->trackMarkers({back}, 60, 10, -1, nullptr);
    waitForRun();
    const auto [error, frames] = trackError(*back, features[0]);
    EXPECT_EQ(frames, range(11, 60));
    EXPECT_LT(error, 0.1);
}

TEST_F(TrackingRunTest, TheKeysOfARunLeaveChangesToSave) {
    // Tracked again from a frame that is keyed already: the run's thread writes every key it changes.
    const TrackMarkerPtr track = trackOn(footageEffect().features[0], 1);
    // The key on frame 1 is made before the save, so that the file already contains it and the run
    // meets a keyed frame.
    track->setUserKeyframe(1);
    track->setKeyFrameOnCenterAndPatternAtTime(1);
    TempDir folder;
    ASSERT_TRUE(project()->saveProject(folder.path().c_str(), "run.oxp"));
    // The project must count as saved here, or the false at the end would say nothing about the
    // run.
    ASSERT_TRUE(project()->isSaveUpToDate());
    context->trackMarkers({track}, 1, 11, 1, nullptr);
    waitForRun();
    std::set<double> keys;
    track->getCenterKeyframes(&keys);
    // Frames 1 to 10, with the frame that was keyed beforehand counted once.
    ASSERT_EQ(keys.size(), 10u);
    EXPECT_FALSE(project()->isSaveUpToDate());
}

TEST_F(TrackingRunTest, TheTimelineFollowsTheRunAndAViewerMayGoAwayMeanwhile) {
    const std::vector<Feature> features = footageEffect().features;
    const NodePtr viewerNode = createNode(kPluginIdViewer);
    viewerNode->connectInput(tracker, 0);
    FakeViewport viewport;
    viewport.viewer = dynamic_cast<ViewerInstance*>(viewerNode->getEffectInstance().get());
    ASSERT_TRUE(viewport.viewer);
    // With this on, the timeline moves along with the run, which the last expectation reads.
    context->setUpdateViewer(true);
    context->setCenterOnTrack(true);
    const TrackMarkerPtr track = trackOn(features[0], 1);
    context->trackMarkers({track, trackOn(features[1], 1)}, 1, 31, 1, &viewport);
    // A short pause lets the run get under way before the viewer goes. The expectations hold
    // however the timing falls.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    viewerNode->destroyNode(true, false);
    waitForRun();
    // The viewer's end may not cost a single frame, and the timeline stops on the last frame
    // visited, 30, not on the range's end, 31.
    EXPECT_EQ(trackError(*track, features[0]).second, range(1, 30));
    EXPECT_EQ(app()->getTimeLine()->currentFrame(), 30);
}

TEST_F(TrackingRunTest, ARunNeedsNeitherTheMainThreadNorTheInterpreter) {
    const Feature feature = footageEffect().features[0];
    const TrackMarkerPtr track = trackOn(feature, 1);
    context->params().motionType()->setValue(eTrackerMotionTypeStabilize);
    context->trackMarkers({track}, 1, 11, 1, nullptr);
    {
        // As a script that waits for the run: the main thread serves no events and holds the interpreter, while
        // the run tracks and then solves.
        const PythonGILLocker gil;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // The index is negative while frame 10, the last of the range, has no key. The loop waits
        // for that key and for the run to be over, and on purpose calls no processEvents: a run
        // that needed the main thread would sit here until the deadline.
        while ((track->getCenterKnob()->getKeyFrameIndex(ViewSpec::current(), 0, 10) < 0 ||
                context->isCurrentlyTracking()) &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_FALSE(context->isCurrentlyTracking());
    }
    context->abortTracking_blocking();
    EXPECT_EQ(trackError(*track, feature).second, range(1, 10));
}

TEST_F(TrackingRunTest, OnlyTheSelectedTracksEnabledNowAreTracked) {
    const std::vector<Feature> features = footageEffect().features;
    // Whether a track is enabled is judged at the timeline's frame, so the timeline is put on
    // frame 1, where one of the tracks is turned off below.
    app()->getTimeLine()->seekFrame(1, false, nullptr, eTimelineChangeReasonOtherSeek);
    const TrackMarkerPtr selected = trackOn(features[0], 1);
    const TrackMarkerPtr disabled = trackOn(features[1], 1);
    const TrackMarkerPtr unselected = trackOn(features[1], 1);
    disabled->setEnabledAtTime(1, false);
    context->addTracksToSelection({selected, disabled}, TrackerContext::eTrackSelectionReasonPanel);
    context->trackSelectedMarkers(1, 4, 1, nullptr);
    waitForRun();
    EXPECT_EQ(trackError(*selected, features[0]).second, range(1, 3));
    // Not even the start frame is keyed: these two tracks took no part in the run.
    EXPECT_TRUE(trackError(*disabled, features[1]).second.empty());
    EXPECT_TRUE(trackError(*unselected, features[1]).second.empty());
}

/// An application whose progress panel the user cancels at the first report.
class CancellingApp : public AppInstance {
public:
    using AppInstance::AppInstance;
    void progressStart(const NodePtr&, const std::string& message, const std::string&, bool canCancel) override {
        started = message + (canCancel ? " (can cancel)" : "");
    }
    // Returning false is the user's cancel, so the run gets this answer the first time it reports
    // progress.
    bool progressUpdate(const NodePtr&, double) override { return false; }
    void progressEnd(const NodePtr&) override { ended = true; }

    std::string started;
    bool ended = false;
};

class CancelledRunTest : public TrackingRunTest {
protected:
    // The fixture gets its application from here, which is why the test may cast app() to
    // CancellingApp.
    AppInstancePtr makeInstance(int appID) override { return std::make_shared<CancellingApp>(appID); }
};

TEST_F(CancelledRunTest, CancellingTheProgressStopsTheRunAndKeepsItsKeys) {
    const std::vector<Feature> features = footageEffect().features;
    const TrackMarkerPtr track = trackOn(features[0], 1);
    context->trackMarkers({track, trackOn(features[1], 1)}, 1, 5000, 1, nullptr);
    waitForRun();
    const auto& instance = static_cast<const CancellingApp&>(*app());
    EXPECT_EQ(instance.started, "Tracking... (can cancel)");
    EXPECT_TRUE(instance.ended);
    const std::vector<int> frames = trackError(*track, features[0]).second;
    // More than one key shows that the run got going, fewer than 100 that the cancel ended it and
    // not the edge of the image: from x = 100 at 1.25 pixels a frame, the centre reaches 320 only
    // after 176 frames.
    EXPECT_GT(frames.size(), 1u);
    EXPECT_LT(frames.size(), 100u) << "the feature stays in the frame for about 170 frames";
    // The keys that remain have no gaps, from the first frame to the last one reached.
    EXPECT_EQ(frames, range(1, frames.back()));
}

/// An application with a window, whose progress panels must be opened on the main thread.
class WindowApp : public AppInstance {
public:
    using AppInstance::AppInstance;
    // May be called from the run's thread as well as the main one, so the list is locked and the
    // calling thread is noted on the spot.
    void progressStart(const NodePtr&, const std::string& message, const std::string&, bool) override {
        const std::lock_guard lock(mutex);
        starts.push_back({message, QThread::currentThread() == QCoreApplication::instance()->thread()});
    }

    std::mutex mutex;
    std::vector<std::pair<std::string, bool>> starts;  ///< Each message, and whether it came on the main thread.
};

/// A run with a window, over a tracker with its internal Transform.
class WindowRunTest : public TrackingRunTest {
protected:
    void SetUp() override {
        // Needed while the base SetUp runs, so that the bundle is known by the time the group
        // tracker below asks for its internal nodes.
        qputenv("OFX_PLUGIN_PATH", OMBRIX_BUNDLES);
        TrackingRunTest::SetUp();
        qunsetenv("OFX_PLUGIN_PATH");
        showsDialogs = true;
        // Takes the place of the flat tracker from the base fixture, which has no Transform to
        // solve for. The log has to follow to the new context, or waitForRun would listen to the
        // old one.
        tracker = createNode<GroupTrackerEffect>();
        ASSERT_TRUE(tracker->connectInput(footage, 0));
        context = contextOf(tracker);
        log = std::make_unique<ContextLog>(*context);
    }
    AppInstancePtr makeInstance(int appID) override { return std::make_shared<WindowApp>(appID); }
};

TEST_F(WindowRunTest, WithAWindowTheEndOfARunSolvesOnTheMainThread) {
    const Feature feature = footageEffect().features[0];
    const TrackMarkerPtr track = trackOn(feature, 1);
    context->params().transformType()->setValue(eTrackerTransformNodeTransform);
    context->params().motionType()->setValue(eTrackerMotionTypeMatchMove);
    context->trackMarkers({track}, 1, 6, 1, nullptr);
    waitForRun();
    const KnobDoublePtr translate = context->params().translate();
    ASSERT_TRUE(translate);
    // The solve may finish after the run has, so a second wait follows. It serves events because
    // the solve needs the main thread, and ends at five keys, one for each of the frames 1 to 5.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (translate->getKeyFramesCount(ViewSpec::current(), 0) < 5 && std::chrono::steady_clock::now() < deadline) {
        processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The reference frame is 1 by default, so the translation at frame 5 is the way travelled
    // since then: 4 frames at 1.25 pixels, which makes 5.
    EXPECT_NEAR(translate->getValueAtTime(5, 0), feature.x(5) - feature.x(1), 0.1);
    auto& window = static_cast<WindowApp&>(*app());
    const std::lock_guard lock(window.mutex);
    std::vector<std::pair<std::string, bool>> solves;
    // The panel of the tracking itself is in the list as well; only messages that begin with
    // Solving are of interest.
    for (const auto& start : window.starts) {
        if (start.first.find("Solving") == 0) solves.push_back(start);
    }
    // With an empty list the loop below would check nothing and pass.
    ASSERT_FALSE(solves.empty());
    for (const auto& [message, onMainThread] : solves) EXPECT_TRUE(onMainThread) << message;
}

TEST_F(TrackingRunTest, ALostFeatureStopsItsOwnTrackOnly) {
    // Has to come before the features are copied and the run starts, so that the footage and the
    // expected path agree.
    footageEffect().features[1].lastFrame = 20;
    context->params().autoKeyEnabled()->setValue(true);
    const std::vector<Feature> features = footageEffect().features;
    const TrackMarkerPtr kept = trackOn(features[0], 1);
    const TrackMarkerPtr lost = trackOn(features[1], 1);
    context->trackMarkers({kept, lost}, 1, 31, 1, nullptr);
    waitForRun();

    EXPECT_EQ(trackError(*kept, features[0]).second, range(1, 30));
    EXPECT_LT(trackError(*kept, features[0]).first, 0.1);
    const std::vector<int> lostFrames = trackError(*lost, features[1]).second;
    ASSERT_FALSE(lostFrames.empty());
    // Frame 21 is the first one without the feature. A key there is accepted, a later one is not.
    EXPECT_LE(lostFrames.back(), 21);
    // The enabled state varies over time: the lost track is still on at frame 5, before the loss,
    // and off at 30, while the other one stays on.
    EXPECT_TRUE(lost->isEnabled(5));
    EXPECT_FALSE(lost->isEnabled(30));
    EXPECT_TRUE(kept->isEnabled(30));
}

TEST_F(TrackingRunTest, NothingIsTrackedWithoutTracksInputOrRange) {
    const Feature feature = footageEffect().features[0];
    const TrackMarkerPtr track = trackOn(feature, 1);
    const TrackerContextPtr unconnected = contextOf(makeTracker());
    const TrackMarkerPtr alone = unconnected->createMarker();
    const ContextLog unconnectedLog(*unconnected);

    // Four requests with nothing to do: no tracks, no input, the whole range of int, and a step of
    // 0.
    context->trackMarkers({}, 1, 10, 1, nullptr);
    unconnected->trackMarkers({alone}, 1, 10, 1, nullptr);
    context->trackMarkers({track}, INT_MIN, INT_MAX, 1, nullptr);
    context->trackMarkers({track}, 1, 10, 0, nullptr);
    // Three, because the request on the unconnected tracker goes to its own log. No events are
    // served in between, so the signal must have come on this thread before trackMarkers returned:
    // a caller that waits for the end gets it even when no run starts.
    EXPECT_EQ(log->linesOf("finished").size(), 3u);
    EXPECT_EQ(unconnectedLog.linesOf("finished").size(), 1u);
    EXPECT_FALSE(track->getCenterKnob()->isAnimated(0));
    EXPECT_FALSE(context->isCurrentlyTracking());

    // A range that runs against the step visits no frame, and the timeline goes where the run would have started.
    context->setUpdateViewer(true);
    context->trackMarkers({track}, 5, 1, 1, nullptr);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // No events are served in this loop either: the timeline has to move without help from the
    // main thread.
    while (app()->getTimeLine()->currentFrame() != 4 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    context->abortTracking_blocking();
    // One step before the start: 5 - 1 = 4. The start frame still gets its key, as the next line
    // shows, though nothing is tracked from it.
    EXPECT_EQ(app()->getTimeLine()->currentFrame(), 4);
    EXPECT_EQ(trackError(*track, feature).second, std::vector<int>{5});
}

TEST_F(TrackingRunTest, StoppingOrRemovingTracksAndTheNodeDuringARunEndsIt) {
    const std::vector<Feature> features = footageEffect().features;
    const TrackMarkerPtr a = trackOn(features[0], 1);
    const TrackMarkerPtr b = trackOn(features[1], 1);
    // The range is far longer than the test lasts, so the run cannot reach its end before it is
    // disturbed.
    context->trackMarkers({a, b}, 1, 100000, 1, nullptr);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!context->isCurrentlyTracking() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Time for a few frames, so that the removal hits a run that already has keys.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The run holds this track as well, so removing it must not upset the work on the other one.
    context->removeMarker(b);
    context->abortTracking_blocking();
    EXPECT_FALSE(context->isCurrentlyTracking());
    std::set<double> keys;
    a->getCenterKeyframes(&keys);
    EXPECT_GT(keys.size(), 1u);
    EXPECT_LT(keys.size(), 100000u);

    context->trackMarkers({a}, 200, 100000, 1, nullptr);
    while (!context->isCurrentlyTracking() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Watches the context without keeping it alive. The fixture's pointer, the log and the node go
    // next, after which only the run could still hold on to it.
    const std::weak_ptr<TrackerContext> weak = context;
    context.reset();
    log.reset();
    tracker->destroyNode(true, false);
    tracker.reset();
    processEvents();
    // The tracks a and b are still held here, so neither a track nor the interrupted run may own
    // the context.
    EXPECT_TRUE(weak.expired());
}

/// Holds the tracker's thread each time it has taken a task from its queue, before the task begins.
class PickUpGate {
public:
    // The direct connection is essential: the slot then runs on the scheduler's own thread and the
    // wait stops exactly that one. A queued slot would run on the thread of _receiver and block
    // the test instead.
    explicit PickUpGate(GenericSchedulerThread& thread) {
        QObject::connect(
            &thread, &GenericSchedulerThread::stateChanged, &_receiver,
            [this](int state) {
                if (state != eThreadStateActive) return;
                std::unique_lock lock(_mutex);
                _held = true;
                _changed.notify_all();
                // The flag is never set back to false, so after open() later tasks pass without
                // stopping, as does a task picked up only after it.
                _changed.wait(lock, [this] { return _open; });
            },
            Qt::DirectConnection);
    }
    // Lets go a thread that is still waiting when a test ends early on a failed assertion.
    ~PickUpGate() { open(); }

    /// Watchdog: false when the thread never arrived.
    bool waitUntilHeld() {
        // Checking the flag under the lock means that an arrival before this call is not missed.
        std::unique_lock lock(_mutex);
        return _changed.wait_for(lock, std::chrono::seconds(30), [this] { return _held; });
    }
    void open() {
        const std::lock_guard lock(_mutex);
        _open = true;
        _changed.notify_all();
    }

private:
    QObject _receiver;
    std::mutex _mutex;
    std::condition_variable _changed;
    bool _held = false;
    bool _open = false;
};

TEST_F(TrackingRunTest, ARunIsGoingFromItsRequestAndAStopBeforeItBeginsDropsIt) {
    // The scheduler is driven directly here, with no node and no context, so the test decides
    // exactly when the thread goes on.
    TrackerParamsProvider provider;
    provider.setUpdateViewer(true);
    // The timeline is the evidence: it stays on 1 if the run never began and moves to 5 if it did.
    const auto timeline = std::make_shared<TimeLine>();
    timeline->seekFrame(1, false, nullptr, eTimelineChangeReasonOtherSeek);
    // A run without tracks visits frame 5 only, and then shows its last frame.
    const auto run = [&] {
        return std::make_shared<TrackArgs>(5, 6, 1, timeline, nullptr, nullptr, nullptr,
                                           std::vector<TrackMarkerAndOptionsPtr>{}, 100., 100., false);
    };
    TrackScheduler scheduler(&provider, NodeWPtr());
    PickUpGate gate(scheduler);

    scheduler.track(run());
    ASSERT_TRUE(gate.waitUntilHeld());
    // The thread is stopped before the task begins, so true here means that a run counts from its
    // request and not from its first frame.
    EXPECT_TRUE(scheduler.isRunning_mt_safe()) << "a second press would start another run";
    // Has to return without waiting for the thread, which cannot move until the gate is opened
    // below.
    scheduler.abortTracking();
    EXPECT_FALSE(scheduler.isRunning_mt_safe());
    gate.open();
    // Only when the thread has ended is it certain that the dropped run will not start after all;
    // read earlier, a 1 could simply mean not yet.
    scheduler.quitThread(true);
    scheduler.waitForThreadToQuit_enforce_blocking();
    EXPECT_EQ(timeline->currentFrame(), 1) << "the stopped run never began";

    // Left alone, a run goes to its end (it may be over before anything here could look at it).
    scheduler.track(run());
    scheduler.waitForRunToEnd();
    EXPECT_FALSE(scheduler.isRunning_mt_safe());
    EXPECT_EQ(timeline->currentFrame(), 5);
    // The thread still tells the gate of its state after the run: it stops before the gate goes.
    scheduler.quitThread(false);
    scheduler.waitForThreadToQuit_enforce_blocking();
}

}  // namespace
}  // namespace Ombrix::Test
