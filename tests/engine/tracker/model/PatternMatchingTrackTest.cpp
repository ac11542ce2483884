/*
 * Checks pattern-matching tracks end to end, by loading one from a saved record and comparing what
 * it finds with footage whose feature position is known for the frame. The fixture wires footage
 * to a tracker and loadTrack puts a track on the feature at frame 1. The tests then step that
 * track directly with trackMarker, or start a run through the context and poll for its keys. The
 * knobs of the track and those of its private node are linked, so several checks look at both
 * sides.
 */
#include <chrono>
#include <thread>

#include "engine/serialization/TrackerSerialization.h"
#include "tests/engine/tracker/model/TrackerTest.h"

namespace Ombrix::Test {
namespace {

/// Pattern-matching tracks, which come from files only, on footage whose feature moves by whole pixels.
class PatternMatchingTrackTest : public TrackerTest {
protected:
    // The plug-in path is in the environment just while the base fixture sets up, and is removed
    // again before the nodes are created.
    void SetUp() override {
        qputenv("OFX_PLUGIN_PATH", OMBRIX_BUNDLES);
        TrackerTest::SetUp();
        qunsetenv("OFX_PLUGIN_PATH");
        footage = createNode<FootageEffect>();
        effectOf<FootageEffect>(footage)->features = {feature};
        tracker = makeTracker(footage);
        context = contextOf(tracker);
    }

    // Goes through the context's load with a record flagged as pattern matching, then finds the
    // track by its saved name. The result is null if the loaded track is of another kind, so
    // callers assert it first. The centre is keyed at frame 1 in both dimensions, so that a step
    // from frame 1 starts on the feature.
    std::shared_ptr<TrackMarkerPM> loadTrack() {
        TrackerContextSerialization record;
        TrackSerialization saved;
        saved.isPatternMatching = true;
        saved.scriptName = "matched";
        record.tracks.push_back(saved);
        context->load(record);
        auto track = std::dynamic_pointer_cast<TrackMarkerPM>(context->getMarkerByName("matched"));
        if (track) {
            track->getCenterKnob()->setValueAtTime(1, feature.x(1), ViewSpec::all(), 0);
            track->getCenterKnob()->setValueAtTime(1, feature.y(1), ViewSpec::all(), 1);
        }
        return track;
    }

    const Feature feature{100., 90., 2., -1.};
    NodePtr footage, tracker;
    TrackerContextPtr context;
};

TEST_F(PatternMatchingTrackTest, ATrackFromAFileKeepsItsKindAndItsPrivateNodeFollowsTheTrackersInput) {
    const std::shared_ptr<TrackMarkerPM> track = loadTrack();
    ASSERT_TRUE(track);
    const NodePtr node = track->getPrivateNode();
    ASSERT_TRUE(node);
    EXPECT_FALSE(node->isPartOfProject());
    EXPECT_EQ(node->getRealInput(0), footage);
    // The tracker has no score of its own to lend the plug-in.
    EXPECT_FALSE(node->getKnobByName("score")->isSlave(0));
    EXPECT_EQ(node->getKnobByName("center")->getMaster(1).second, track->getCenterKnob());
    EXPECT_EQ(node->getKnobByName("patternBoxTopRight")->getMaster(0).second, track->getPatternTopRightKnob());

    const NodePtr other = createNode<FootageEffect>();
    tracker->disconnectInput(0);
    tracker->connectInput(other, 0);
    // The test reports the change of input itself, after the new connection is in place, since the
    // private node is to take over whatever the tracker is connected to at that moment.
    context->inputChanged(0);
    EXPECT_EQ(node->getRealInput(0), other);
    tracker->disconnectInput(0);
    context->inputChanged(0);
    EXPECT_EQ(node->getRealInput(0), nullptr);

    TrackSerialization saved;
    track->save(&saved);
    EXPECT_TRUE(saved.isPatternMatching);
}

TEST_F(PatternMatchingTrackTest, AStepCopiesTheMatchIntoTheTrackAndTheScorePerPixelIntoItsError) {
    const std::shared_ptr<TrackMarkerPM> track = loadTrack();
    ASSERT_TRUE(track);
    ASSERT_TRUE(track->trackMarker(true, 1, 2));
    EXPECT_NEAR(track->getCenterKnob()->getValueAtTime(2, 0), feature.x(2), 0.1);
    EXPECT_NEAR(track->getCenterKnob()->getValueAtTime(2, 1), feature.y(2), 0.1);
    // The score of the private node is a sum over the pattern, so the check divides it by 21 * 21
    // * 4 = 1764.
    const KnobDoublePtr correlation =
        std::dynamic_pointer_cast<KnobDouble>(track->getPrivateNode()->getKnobByName("correlation"));
    // A pattern of 21 x 21 pixels of an RGBA input.
    EXPECT_DOUBLE_EQ(track->getErrorKnob()->getValueAtTime(2, 0), correlation->getValueAtTime(2, 0) / (21. * 21. * 4.));
    // The private centre follows the track again.
    track->getCenterKnob()->setValueAtTime(3, 7., ViewSpec::all(), 0);
    EXPECT_EQ(track->getPrivateNode()->getKnobByName("center")->getMaster(0).second, track->getCenterKnob());

    // A pattern box without area still matches a pixel, but gives no error rather than an infinite one.
    for (int d = 0; d < 2; ++d) {
        // Moving the top right corner onto the bottom left one makes width and height zero, so the
        // divisor of the error would be 0.
        track->getPatternTopRightKnob()->setValue(track->getPatternBtmLeftKnob()->getValue(d), ViewSpec::all(), d);
    }
    EXPECT_TRUE(track->trackMarker(true, 2, 4));
    EXPECT_LT(track->getErrorKnob()->getKeyFrameIndex(ViewSpec::current(), 0, 4), 0);

    // A search window too small for the pattern matches nothing: the step fails and keys nothing.
    track->getPatternTopRightKnob()->setValue(10.5, ViewSpec::all(), 0);
    // The corner has to go back first: the box without area would still find a match in the small
    // window below, and the step would not fail.
    track->getPatternTopRightKnob()->setValue(10.5, ViewSpec::all(), 1);
    for (int d = 0; d < 2; ++d) {
        // From -1 to 1 the window is 2 units wide, far less than the 21 of the pattern.
        track->getSearchWindowBottomLeftKnob()->setValue(-1., ViewSpec::all(), d);
        track->getSearchWindowTopRightKnob()->setValue(1., ViewSpec::all(), d);
    }
    EXPECT_FALSE(track->trackMarker(true, 4, 5));
    EXPECT_LT(track->getCenterKnob()->getKeyFrameIndex(ViewSpec::current(), 0, 5), 0);
}

TEST_F(PatternMatchingTrackTest, ARunStepsPatternMatchingTracksThroughTheirPrivateNode) {
    const std::shared_ptr<TrackMarkerPM> track = loadTrack();
    ASSERT_TRUE(track);
    context->trackMarkers({track}, 1, 8, 1, nullptr);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Frame 1 is keyed already by loadTrack and the end frame 8 is not tracked, so frames 2 to 7
    // bring the count to 7. The deadline turns a stalled run into failed checks instead of a hang.
    while (track->getCenterKnob()->getKeyFramesCount(ViewSpec::current(), 0) < 7 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Ends the run before the values are read, as the loop above watched the keys of the x
    // dimension alone.
    context->abortTracking_blocking();
    for (int frame = 2; frame < 8; ++frame) {
        EXPECT_NEAR(track->getCenterKnob()->getValueAtTime(frame, 0), feature.x(frame), 0.1) << frame;
        EXPECT_NEAR(track->getCenterKnob()->getValueAtTime(frame, 1), feature.y(frame), 0.1) << frame;
    }
}

}  // namespace
}  // namespace Ombrix::Test
