/*
 * Solves a tracker's transform from tracks whose motion is known in advance and compares the
 * written parameters with numbers worked out by hand. The fixture builds a tracker over a source;
 * keyedTrack supplies centre curves, solveTransformParams turns them into transform or corner pin
 * curves, and at and keyed read those back. Motion is measured from the reference frame, which is
 * 1 unless a test changes it. Later tests swap in another solve state to run solves in the
 * background, and check that replaced, cancelled and concurrent solves give back what they took.
 * The last tests export the result to separate nodes.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <future>
#include <thread>

#include "engine/app/AppInstance.h"
#include "engine/app/PluginIds.h"
#include "engine/node/Node.h"
#include "engine/project/Project.h"
#include "engine/tracker/export/TrackDataExport.h"
#include "engine/python/PythonGILLocker.h"
#include "engine/tracker/solve/TrackSolveState.h"
#include "tests/engine/tracker/model/TrackerTest.h"

namespace Ombrix::Test {
namespace {

constexpr double kPi = 3.14159265358979323846;

/// A tracker with its internal Transform and CornerPin nodes, over a 1920 x 1080 source.
class Solving : public EngineTest {
protected:
    void SetUp() override {
        // The plugin path is set just around the base set-up, so that the engine starts with it
        // and the variable does not stay behind for later tests in the same process.
        qputenv("OFX_PLUGIN_PATH", OMBRIX_BUNDLES);
        EngineTest::SetUp();
        qunsetenv("OFX_PLUGIN_PATH");
        node = createNode<GroupTrackerEffect>();
        ASSERT_TRUE(node->connectInput(createNode<FrameSourceEffect>(), 0));
        context = node->getTrackerContext();
        ASSERT_TRUE(context);
        // The tests use these parameters without checking them again, so a missing internal node
        // has to stop the test here.
        ASSERT_TRUE(params().translate() && params().toPoint(0));
        params().referenceFrame()->setValue(1);
        params().transformType()->setValue(eTrackerTransformNodeTransform);
    }

    TrackerParams& params() const { return context->params(); }

    /// A track keyed at frames 1 to `last` with `at(t)` as its centre.
    template <typename Path>
    TrackMarkerPtr keyedTrack(int last, const Path& at) {
        const TrackMarkerPtr track = context->createMarker();
        for (int t = 1; t <= last; ++t) {
            const Point p = at(t);
            track->getCenterKnob()->setValueAtTime(t, p.x, ViewSpec::all(), 0);
            track->getCenterKnob()->setValueAtTime(t, p.y, ViewSpec::all(), 1);
        }
        return track;
    }

    // Turns and scales `p` about `about`, then shifts it. With `about` (960, 540), 90 degrees,
    // scale 1 and no shift, (1160, 540) has dx = 200 and dy = 0 and lands on (960, 740): positive
    // angles turn x towards y.
    static Point rotated(Point p, Point about, double degrees, double scale, Point shift) {
        const double a = degrees * kPi / 180., dx = p.x - about.x, dy = p.y - about.y;
        return {about.x + scale * (std::cos(a) * dx - std::sin(a) * dy) + shift.x,
                about.y + scale * (std::sin(a) * dx + std::cos(a) * dy) + shift.y};
    }

    static double at(const KnobDoublePtr& knob, double t, int d = 0) { return knob->getValueAtTime(t, d); }
    // Tells a frame that has its own key from one where `at` merely reads a value off the rest of
    // the curve, which is how the tests recognise frames the solve skipped.
    static bool keyed(const KnobDoublePtr& knob, double t, int d = 0) {
        return knob->getKeyFrameIndex(ViewSpec::current(), d, t) >= 0;
    }

    NodePtr node;
    TrackerContextPtr context;
};

TEST_F(Solving, StabilisesTwoTracksWithRotationsUnwrappedAcrossTheHalfTurn) {
    // Two features turning about (960, 540) by 25 degrees a frame, scaling by 1 % a frame and drifting: frame 9 has
    // turned by 200 degrees, which atan2 reads as -160.
    const Point about{960., 540.};
    const auto path = [&](Point start) {
        // The inner lambda copies `start`, because it is called after the outer call that owns
        // that parameter has returned.
        return [=](int t) { return rotated(start, about, 25. * (t - 1), 1. + 0.01 * (t - 1), {3. * (t - 1), -2. * (t - 1)}); };
    };
    keyedTrack(9, path({760., 540.}));
    keyedTrack(9, path({1160., 540.}));
    params().motionType()->setValue(eTrackerMotionTypeStabilize);
    context->solveTransformParams();

    // Stabilising keeps the values of the forward motion and sets the invert flag, so the
    // rotations and drifts expected below have the sign of the features' own motion.
    EXPECT_TRUE(params().invert()->getValue());
    // The expected centre is the mean of the two tracks at the reference frame, (760 + 1160) / 2 =
    // 960 and 540. It is also the point they turn about, so the translation holds the drift alone;
    // with another centre, part of the rotation would show up in it.
    EXPECT_NEAR(at(params().center(), 1, 0), 960., 1e-9);
    EXPECT_NEAR(at(params().center(), 1, 1), 540., 1e-9);
    EXPECT_NEAR(at(params().rotate(), 1), 0., 1e-9);
    EXPECT_NEAR(at(params().scale(), 1), 1., 1e-9);
    for (int t = 2; t <= 9; ++t) {
        EXPECT_NEAR(at(params().rotate(), t), 25. * (t - 1), 1e-6) << t;
        EXPECT_NEAR(at(params().scale(), t, 0), 1. + 0.01 * (t - 1), 1e-9) << t;
        EXPECT_NEAR(at(params().scale(), t, 1), 1. + 0.01 * (t - 1), 1e-9) << t;
        EXPECT_NEAR(at(params().translate(), t, 0), 3. * (t - 1), 1e-6) << t;
        EXPECT_NEAR(at(params().translate(), t, 1), -2. * (t - 1), 1e-6) << t;
        // Two points that turn, scale and shift together are matched exactly by a similarity, so
        // no residual is left.
        EXPECT_NEAR(at(params().fittingError(), t), 0., 1e-6) << t;
    }
    // Smoothing three frames of rotation averages neighbours that are continuous: 175, 200 and (at the end) 187.5.
    params().smooth()->setValue(3, ViewSpec::all(), 1);
    context->solveTransformParams();
    // Here the wrap would show: with frame 9 read as -160, the mean at frame 8 would be (150 + 175
    // - 160) / 3 = 55. At frame 9 the window has no right neighbour, which leaves (175 + 200) / 2.
    EXPECT_NEAR(at(params().rotate(), 8), 175., 1e-6);
    EXPECT_NEAR(at(params().rotate(), 9), 187.5, 1e-6);
}

TEST_F(Solving, OneTrackGivesTranslationsOnlyAndMotionNoneResets) {
    keyedTrack(5, [](int t) { return Point{500. + 4. * t, 300. - t}; });
    params().motionType()->setValue(eTrackerMotionTypeMatchMove);
    context->solveTransformParams();
    EXPECT_FALSE(params().invert()->getValue());
    // The track goes from (504, 299) at the reference frame to (520, 295) at frame 5.
    EXPECT_NEAR(at(params().translate(), 5, 0), 16., 1e-9);
    EXPECT_NEAR(at(params().translate(), 5, 1), -4., 1e-9);
    // A single point says nothing about rotation or scale, so these curves get no keys at all, not
    // keys with neutral values.
    EXPECT_FALSE(keyed(params().rotate(), 5));
    EXPECT_FALSE(keyed(params().scale(), 5));
    EXPECT_EQ(at(params().fittingError(), 5), 0.);

    params().motionType()->setValue(eTrackerMotionTypeNone);
    // Solving without a motion type removes the keys of the solve before, and the translation
    // falls back to 0.
    context->solveTransformParams();
    EXPECT_FALSE(keyed(params().translate(), 5));
    EXPECT_EQ(at(params().translate(), 5, 0), 0.);
}

TEST_F(Solving, RemovingJitterMovesEachFrameToItsNeighboursMeanAndAddingItDoublesTheShake) {
    // A feature that jumps 3 pixels right at frame 3 only. A period of 3 averages each frame with its two neighbours
    // (1 at frames 2 to 4); removing the jitter moves by mean - position, adding it by position - mean.
    keyedTrack(5, [](int t) { return Point{t == 3 ? 503. : 500., 300.}; });
    params().jitterPeriod()->setValue(3);
    struct Case {
        TrackerMotionTypeEnum motion;
        double shift[5];
    };
    // At frame 2 the mean is (500 + 500 + 503) / 3 = 501, so removing the jitter moves by 501 -
    // 500 = 1; at frame 3 it moves by 501 - 503 = -2. Frames 1 and 5 have no neighbour that jumps
    // and stay put. Adding the jitter flips each sign.
    const Case cases[] = {{eTrackerMotionTypeRemoveJitter, {0., 1., -2., 1., 0.}},
                          {eTrackerMotionTypeAddJitter, {0., -1., 2., -1., 0.}}};
    for (const Case& c : cases) {
        params().motionType()->setValue(c.motion);
        context->solveTransformParams();
        // The direction is already in the sign of the translations, so the invert flag stays off
        // in both modes; setting it as well would swap them.
        EXPECT_FALSE(params().invert()->getValue()) << c.motion;
        for (int t = 1; t <= 5; ++t) {
            EXPECT_NEAR(at(params().translate(), t, 0), c.shift[t - 1], 1e-9) << c.motion << " at " << t;
            EXPECT_NEAR(at(params().translate(), t, 1), 0., 1e-9) << c.motion << " at " << t;
        }
    }
}

TEST_F(Solving, CarriesTheCornersByTheTracksAndSkipsDegenerateFrames) {
    // Four tracks under a known projective map of the frame.
    const Transform::Matrix3x3 h(1.05, 0.02, 30., -0.01, 0.98, -12., 1e-5, 2e-5, 1.);
    const auto mapped = [&](Point p, int t) {
        // Frame 1 is the reference, so the points stay in place there and the map from it to the
        // later frames is `h` itself.
        if (t == 1) return p;
        const Transform::Point3D q = Transform::matApply(h, {p.x, p.y, 1.});
        // The matrix works on homogeneous points, so the result has to be divided by its third
        // coordinate to be a position in the frame.
        return Point{q.x / q.z, q.y / q.z};
    };
    const Point corners[] = {{300., 200.}, {1600., 250.}, {1500., 900.}, {350., 850.}};
    for (const Point& c : corners) keyedTrack(3, [&](int t) { return mapped(c, t); });
    const Point from[] = {{0., 0.}, {1920., 0.}, {1920., 1080.}, {0., 1080.}};
    for (int k = 0; k < 4; ++k) params().fromPoint(k)->setValues(from[k].x, from[k].y, ViewSpec::all(), eValueChangedReasonUserEdited);
    params().motionType()->setValue(eTrackerMotionTypeMatchMove);
    params().transformType()->setValue(eTrackerTransformNodeCornerPin);
    params().robustModel()->setValue(false);
    // Four point pairs give eight equations for the eight unknowns of a projective map, so the fit
    // can recover `h` and carry the corners of the frame, which lie outside the area the tracks
    // span.
    context->solveTransformParams();
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(at(params().toPoint(k), 1, 0), from[k].x, 1e-6) << k;
        const Point expected = mapped(from[k], 2);
        EXPECT_NEAR(at(params().toPoint(k), 2, 0), expected.x, 1e-3) << k;
        EXPECT_NEAR(at(params().toPoint(k), 2, 1), expected.y, 1e-3) << k;
    }

    // Three tracks on one line at frame 2 fix no affine map there, even where rounding leaves them a sliver apart:
    // frame 2 gets no key, frame 3 does.
    std::vector<TrackMarkerPtr> tracks;
    context->getAllMarkers(&tracks);
    context->removeMarker(tracks[3]);
    // The points are 1, 2 and 3 times (100.1, 200.3), on one line in decimal but not exactly so
    // once rounded to doubles. A test for an area of exactly zero could therefore let them
    // through.
    const Point onALine[] = {{100.1, 200.3}, {200.2, 400.6}, {300.3, 600.9}};
    for (int i = 0; i < 3; ++i) {
        tracks[i]->getCenterKnob()->setValueAtTime(2, onALine[i].x, ViewSpec::all(), 0);
        tracks[i]->getCenterKnob()->setValueAtTime(2, onALine[i].y, ViewSpec::all(), 1);
    }
    // Frame 2 was keyed by the solve above, so its missing key also shows that a new solve clears
    // the keys of the last one.
    context->solveTransformParams();
    for (int k = 0; k < 4; ++k) {
        EXPECT_FALSE(keyed(params().toPoint(k), 2)) << k;
        EXPECT_TRUE(keyed(params().toPoint(k), 3)) << k;
    }

    // Two tracks that coincide at frame 2 fix no similarity there either.
    context->removeMarker(tracks[2]);
    // Copying the first track's own values makes the distance between the two exactly zero, which
    // leaves both angle and scale undetermined.
    tracks[1]->getCenterKnob()->setValueAtTime(2, at(tracks[0]->getCenterKnob(), 2, 0), ViewSpec::all(), 0);
    tracks[1]->getCenterKnob()->setValueAtTime(2, at(tracks[0]->getCenterKnob(), 2, 1), ViewSpec::all(), 1);
    context->solveTransformParams();
    for (int k = 0; k < 4; ++k) {
        EXPECT_FALSE(keyed(params().toPoint(k), 2)) << k;
        EXPECT_TRUE(keyed(params().toPoint(k), 3)) << k;
        // Guards against a division by that zero distance spreading from frame 2 into the frame
        // after it.
        EXPECT_TRUE(std::isfinite(at(params().toPoint(k), 3)));
    }
}

TEST_F(Solving, SmoothingTheCornerPinAveragesTheCarriedCornersThenEachCurveAgain) {
    // One track moving 3 pixels right a frame carries every corner by 0, 3 and 6. A smoothing of 3 averages one
    // solved frame on each side twice: 1.5, 3, 4.5, then 2.25, 3, 3.75.
    keyedTrack(3, [](int t) { return Point{500. + 3. * (t - 1), 300.}; });
    const Point from[] = {{0., 0.}, {1920., 0.}, {1920., 1080.}, {0., 1080.}};
    for (int k = 0; k < 4; ++k) {
        params().fromPoint(k)->setValues(from[k].x, from[k].y, ViewSpec::all(), eValueChangedReasonUserEdited);
    }
    params().motionType()->setValue(eTrackerMotionTypeMatchMove);
    params().transformType()->setValue(eTrackerTransformNodeCornerPin);
    struct Case {
        int smooth;
        double shift[3];
    };
    // The first pass gives (0 + 3) / 2 = 1.5, (0 + 3 + 6) / 3 = 3 and (3 + 6) / 2 = 4.5; the
    // second gives (1.5 + 3) / 2 = 2.25, 3 and (3 + 4.5) / 2 = 3.75. A smoothing of 1 averages a
    // frame with itself and changes nothing.
    for (const Case& c : {Case{1, {0., 3., 6.}}, Case{3, {2.25, 3., 3.75}}}) {
        params().smoothCornerPin()->setValue(c.smooth);
        context->solveTransformParams();
        for (int k = 0; k < 4; ++k) {
            for (int t = 1; t <= 3; ++t) {
                const std::string where = std::to_string(c.smooth) + " " + std::to_string(k) + " " + std::to_string(t);
                EXPECT_NEAR(at(params().toPoint(k), t, 0), from[k].x + c.shift[t - 1], 1e-6) << where;
                EXPECT_NEAR(at(params().toPoint(k), t, 1), from[k].y, 1e-6) << where;
            }
        }
    }
}

TEST_F(Solving, AReplacedSolveGivesBackItsBracketProgressAndParameters) {
    keyedTrack(20, [](int t) { return Point{500. + t, 300.}; });
    keyedTrack(20, [](int t) { return Point{900. + t, 320. + 0.5 * t}; });
    params().motionType()->setValue(eTrackerMotionTypeStabilize);
    // As with a GUI: the fits end on the pool and the results are written on the main thread.
    context->solveState() = std::make_shared<TrackSolveState>(context, true);
    const EffectInstancePtr effect = node->getEffectInstance();
    context->solveTransformParams();
    // A background solve holds back evaluation and disables the solver's parameters from its start
    // until its results are written.
    EXPECT_TRUE(effect->isEvaluationBlocked());
    EXPECT_FALSE(params().motionType()->isEnabled(0));
    // This starts while the first solve may still be running. The first must then release its own
    // hold on evaluation and parameters, or the effect would stay blocked after the second has
    // finished.
    context->solveTransformParams();
    context->solveState()->waitForSolve();
    EXPECT_FALSE(context->solveState()->isSolving());
    EXPECT_FALSE(effect->isEvaluationBlocked());
    EXPECT_TRUE(params().motionType()->isEnabled(0));
    // Both tracks move 1 pixel right a frame, which makes 19 from frame 1 to frame 20. In y they
    // differ, so the solve also has some rotation and scale to find.
    EXPECT_NEAR(at(params().translate(), 20, 0), 19., 1e-6);
}

/// An application whose progress entries the user may cancel: once `cancel` is set, each report answers stop.
class CancellingApp : public AppInstance {
public:
    using AppInstance::AppInstance;
    void progressStart(const NodePtr&, const std::string&, const std::string&, bool canCancel) override {
        ++starts;
        cancellable = canCancel;
    }
    // Counts the reports that were answered with stop, which lets a test wait until the solve has
    // really been told of the cancel.
    bool progressUpdate(const NodePtr&, double) override {
        if (cancel) ++refused;
        return !cancel;
    }
    void progressEnd(const NodePtr&) override { ++ends; }

    // Atomic, so that progress calls made on another thread can be counted while the test reads
    // the values.
    std::atomic<bool> cancel{false}, cancellable{false};
    std::atomic<int> starts{0}, ends{0}, refused{0};
};

class CancelledSolving : public Solving {
protected:
    AppInstancePtr makeInstance(int appID) override { return std::make_shared<CancellingApp>(appID); }
    // The cast is unchecked and relies on makeInstance above creating this type of application.
    CancellingApp& instance() const { return static_cast<CancellingApp&>(*app()); }
};

TEST_F(CancelledSolving, ACancelStopsTheFitsAndGivesBackTheTransformAsItWasMarkedOutOfDate) {
    // The tracks' enabled state goes through an expression that counts its calls and, past a limit, holds the fits
    // until the test has seen the user's cancel reach the solve.
    runPython("import threading\n"
              "calls, limit, released = [0], [0], threading.Event()\n"
              "def gate():\n"
              "    calls[0] += 1\n"
              "    if calls[0] > limit[0]: released.wait(30)\n"
              "    return True\n");
    std::vector<TrackMarkerPtr> tracks;
    for (const double dy : {0., 200.}) {
        tracks.push_back(keyedTrack(400, [dy](int t) { return Point{500. + 2. * t, 300. + dy + t}; }));
    }
    // Passing 1LL << 40, about 1.1e12, puts the limit out of reach, so gate() just counts. The
    // event is cleared because the wait before left it set, and a set event would let gate()
    // through at once.
    const auto gateFrom = [&](long long callsLimit) {
        runPython("calls[0] = 0\nreleased.clear()\nlimit[0] = " + std::to_string(callsLimit));
        // Set again, so that no result of an earlier solve is kept.
        for (const TrackMarkerPtr& track : tracks) track->getEnabledKnob()->setExpression(0, "gate()", false, true);
    };
    const auto calls = [] { return std::stoll(evalPython("calls[0]")); };
    // Takes the values at the last frame together with the key counts, so that a curve that lost
    // or gained keys is noticed even if its value there is unchanged. The invert flag goes in
    // last, where the test reads it with back().
    const auto state = [this] {
        std::vector<double> values;
        for (const KnobDoublePtr& knob : {params().translate(), params().rotate(), params().scale(), params().center(),
                                          params().toPoint(0), params().toPoint(3), params().fittingError()}) {
            for (int d = 0; d < knob->getDimension(); ++d) {
                values.push_back(at(knob, 400, d));
                values.push_back(knob->getKeyFramesCount(ViewSpec::current(), d));
            }
        }
        values.push_back(params().invert()->getValue());
        return values;
    };
    // Events have to be processed while waiting, as the results are written on this thread. The
    // held fits are let go once the count of refused reports has risen above `refused`, so no fit
    // can slip past before the cancel is known. The release after the loop frees them also when
    // the deadline ran out.
    const auto waitForTheSolve = [&](int refused) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (context->solveState()->isSolving() && std::chrono::steady_clock::now() < deadline) {
            processEvents();
            if (instance().refused > refused) runPython("released.set()");
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        runPython("released.set()");
        return !context->solveState()->isSolving();
    };
    for (const int type : {eTrackerTransformNodeTransform, eTrackerTransformNodeCornerPin}) {
        SCOPED_TRACE(type == eTrackerTransformNodeTransform ? "transform" : "corner pin");
        instance().cancel = false;
        // With `false` the solve is complete when solveTransformParams returns, so the calls
        // counted right after it are those of a whole solve.
        context->solveState() = std::make_shared<TrackSolveState>(context, false);
        gateFrom(1LL << 40);
        params().autoComputeTransform()->setValue(true);
        params().transformType()->setValue(type);
        params().motionType()->setValue(eTrackerMotionTypeStabilize);
        // Changing the parameters above may have solved already, so the count starts again from
        // zero for the one solve that is measured.
        gateFrom(1LL << 40);
        context->solveTransformParams();
        const long long wholeSolve = calls();
        const std::vector<double> before = state();
        ASSERT_EQ(before.back(), 1.) << "stabilising inverts";

        // As with a GUI, where the user cancels the progress entry.
        params().autoComputeTransform()->setValue(false);
        // With automatic computing off, this change does not solve by itself and `before` still
        // holds when the first background solve starts. A solve that ran to its end would turn the
        // invert flag off for match-move, so a result written despite the cancel would show in
        // state().
        params().motionType()->setValue(eTrackerMotionTypeMatchMove);
        context->solveState() = std::make_shared<TrackSolveState>(context, true);
        instance().cancel = true;
        const int starts = instance().starts;

        // A solve replaced by another before it wrote anything: the other gives back what was there before both.
        gateFrom(1LL << 40);
        context->solveTransformParams();
        // Started while the first may have changed parameters but not finished, so what it
        // restores must be the state from before the first one, not what it found itself.
        context->solveTransformParams();
        ASSERT_TRUE(waitForTheSolve(instance().refused));
        EXPECT_EQ(state(), before);

        // The fits held a quarter of the way, past the first reports, until the cancel is answered.
        gateFrom(wholeSolve / 4);
        context->solveTransformParams();
        EXPECT_TRUE(instance().cancellable);
        ASSERT_TRUE(waitForTheSolve(instance().refused));
        const long long cancelled = calls();
        // The count is read before this, while the expressions are still in place; from here on,
        // reading a track's enabled state no longer runs gate().
        for (const TrackMarkerPtr& track : tracks) track->getEnabledKnob()->clearExpression(0, true);

        // The room between a quarter and a half is for fits that had already begun when the cancel
        // arrived.
        EXPECT_LT(cancelled, wholeSolve / 2) << "the frames not begun at the cancel are not fitted";
        EXPECT_EQ(state(), before);
        // The marker is visible again: the old transform is back, but it no longer matches the
        // motion type now set.
        EXPECT_FALSE(params().transformOutOfDate()->getIsSecret());
        // Two starts for the replaced pair and one for the held solve. Ends matching starts shows
        // that the replaced solve closed its progress entry too.
        EXPECT_EQ(instance().starts, starts + 3);
        EXPECT_EQ(instance().ends, instance().starts);
        EXPECT_FALSE(node->getEffectInstance()->isEvaluationBlocked());
        EXPECT_TRUE(params().motionType()->isEnabled(0));
    }
}

TEST_F(Solving, ASolveStartedByAScriptDuringAnotherLetsTheOtherEvaluateExpressions) {
    // The end of a run solves on the tracker's thread while a script, holding the interpreter lock, changes a solver
    // parameter and so solves too. The first solve reads the tracks' enabled state through an expression, which needs
    // the interpreter lock.
    runPython("import threading, time\nfitting = threading.Event()");
    params().motionType()->setValue(eTrackerMotionTypeMatchMove);
    for (const double dy : {0., 200.}) {
        const TrackMarkerPtr track = keyedTrack(40, [dy](int t) { return Point{500. + 2. * t, 300. + dy}; });
        // Event.set() and time.sleep() both return None, so the `or` chain runs them in turn and
        // yields True: the track stays enabled. The pause stretches the first solve so that the
        // second can start in the middle of it.
        track->getEnabledKnob()->setExpression(0, "fitting.set() or time.sleep(0.005) or True", false, true);
    }
    // Setting the expressions ran them once, and the change of motion solved already.
    runPython("fitting.clear()");
    std::future<void> first = std::async(std::launch::async, [this] { context->solveTransformParams(); });
    while (evalPython("fitting.is_set()") != "True") std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // This thread keeps the interpreter lock for the whole call, as a script would. If it waited
    // for the first solve without letting go of the lock, that solve could not evaluate its
    // expressions and neither would end.
    std::future<void> second = std::async(std::launch::async, [this] {
        const PythonGILLocker script;
        context->solveTransformParams();
    });
    for (std::future<void>* solve : {&first, &second}) {
        if (solve->wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            ADD_FAILURE() << "the solves are stuck";
            // The destructor of a future from std::async waits for its thread, so leaving the test
            // normally with stuck solves would hang the whole run.
            std::abort();
        }
        solve->get();
    }
    // 2 pixels a frame over the 39 frames from frame 1 to frame 40.
    EXPECT_NEAR(at(params().translate(), 40, 0), 78., 1e-6);
    EXPECT_FALSE(node->getEffectInstance()->isEvaluationBlocked());
}

TEST_F(Solving, ExportWithoutAMotionTypeMakesNothing) {
    keyedTrack(3, [](int t) { return Point{500. + t, 300.}; });
    NodesList before;
    project()->getNodes_recursive(before, false);
    params().motionType()->setValue(eTrackerMotionTypeNone);
    context->exportTrackDataFromExportOptions();
    NodesList after;
    project()->getNodes_recursive(after, false);
    EXPECT_EQ(after.size(), before.size());
    // The same call adds one node once there is a motion type, so the equal counts above come from
    // the missing type and not from an export that never works.
    params().motionType()->setValue(eTrackerMotionTypeMatchMove);
    context->exportTrackDataFromExportOptions();
    after.clear();
    project()->getNodes_recursive(after, false);
    EXPECT_EQ(after.size(), before.size() + 1);
}

TEST_F(Solving, AnExportedTransformFollowsLaterSolvesOnlyThroughLinks) {
    const TrackMarkerPtr track = keyedTrack(3, [](int t) { return Point{500. + 4. * t, 300.}; });
    params().motionType()->setValue(eTrackerMotionTypeMatchMove);
    context->solveTransformParams();
    const double solved = at(params().translate(), 3, 0);
    ASSERT_NEAR(solved, 8., 1e-9);
    // Edited after the solve, so that the export has a centre of its own to take over, which the
    // last checks look for.
    params().center()->setValues(700., 400., ViewSpec::all(), eValueChangedReasonUserEdited);

    params().exportLink()->setValue(true);
    const NodePtr linked = exportTrackDataFromExportOptions(*context);
    params().exportLink()->setValue(false);
    const NodePtr copied = exportTrackDataFromExportOptions(*context);
    ASSERT_TRUE(linked && copied);
    EXPECT_NE(linked, copied);
    for (const NodePtr& exported : {linked, copied}) {
        EXPECT_EQ(exported->getPluginID(), kPluginIdOfxTransform);
        EXPECT_FALSE(exported->getInput(0));
        EXPECT_EQ(exported->getGroup(), node->getGroup());
    }
    const auto knob = [](const NodePtr& n, const char* name) {
        return std::dynamic_pointer_cast<KnobDouble>(n->getKnobByName(name));
    };

    // The feature moves twice as fast: the tracker solves again, and only the linked node sees it.
    for (int t = 1; t <= 3; ++t) track->getCenterKnob()->setValueAtTime(t, 500. + 8. * t, ViewSpec::all(), 0);
    context->solveTransformParams();
    // The centre is changed after the solve as well. Both exports keep (700, 400), so even a
    // linked export takes the centre as a copy.
    params().center()->setValues(10., 20., ViewSpec::all(), eValueChangedReasonUserEdited);
    // The centre now goes from 508 to 524, twice the 8 pixels solved before. The copied node keeps
    // the earlier curve, including its key values between the ends: 4 at frame 2.
    EXPECT_NEAR(at(knob(linked, "translate"), 3, 0), 16., 1e-9);
    EXPECT_NEAR(at(knob(copied, "translate"), 3, 0), solved, 1e-9);
    EXPECT_NEAR(at(knob(copied, "translate"), 2, 0), 4., 1e-9);
    for (const NodePtr& exported : {linked, copied}) {
        EXPECT_EQ(at(knob(exported, "center"), 3, 0), 700.);
        EXPECT_EQ(at(knob(exported, "center"), 3, 1), 400.);
    }
}

TEST_F(Solving, AnExportedCornerPinTakesTheSourcePointsOfTheReferenceFrameAsConstants) {
    keyedTrack(3, [](int t) { return Point{500. + t, 300.}; });
    params().motionType()->setValue(eTrackerMotionTypeMatchMove);
    params().transformType()->setValue(eTrackerTransformNodeCornerPin);
    params().referenceFrame()->setValue(2);
    for (int k = 0; k < 4; ++k) {
        for (int t = 1; t <= 3; ++t) {
            // The source points differ at each frame, so the exported constant reveals which frame
            // it was taken from: for the last corner x is 301, 302 and 303.
            params().fromPoint(k)->setValueAtTime(t, 100. * k + t, ViewSpec::all(), 0);
            params().fromPoint(k)->setValueAtTime(t, 50. * k - t, ViewSpec::all(), 1);
        }
        params().toPoint(k)->setValueAtTime(1, 7. * k, ViewSpec::all(), 0);
        params().toPoint(k)->setValueAtTime(3, 9. * k, ViewSpec::all(), 0);
    }
    params().exportLink()->setValue(true);
    const NodePtr exported = exportTrackDataFromExportOptions(*context);
    ASSERT_TRUE(exported);
    EXPECT_EQ(exported->getPluginID(), kPluginIdOfxCornerPin);
    for (int k = 0; k < 4; ++k) {
        // The exported parameters are numbered from 1, the tracker's points from 0.
        const std::string number = std::to_string(k + 1);
        const auto from = std::dynamic_pointer_cast<KnobDouble>(exported->getKnobByName("from" + number));
        const auto to = std::dynamic_pointer_cast<KnobDouble>(exported->getKnobByName("to" + number));
        ASSERT_TRUE(from && to) << number;
        EXPECT_FALSE(from->isAnimated(0)) << number;
        // Read at frames 1 and 3, on both sides of the reference frame. For the last corner both
        // must give (302, 148), the values of frame 2.
        for (double t : {1., 3.}) {
            EXPECT_EQ(at(from, t, 0), 100. * k + 2.) << number;
            EXPECT_EQ(at(from, t, 1), 50. * k - 2.) << number;
        }
        // Changed after the export: the destination points are linked, so the new value, 34 for
        // the last corner, has to arrive in the exported node.
        params().toPoint(k)->setValueAtTime(3, 11. * k + 1., ViewSpec::all(), 0);
        EXPECT_EQ(at(to, 3, 0), 11. * k + 1.) << number;
    }
}

}  // namespace
}  // namespace Ombrix::Test
