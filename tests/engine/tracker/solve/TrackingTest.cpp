/*
 * Two kinds of check share this fixture. The first two tests call LibraryBridge directly and
 * compare its conversions and options with values worked out by hand. The others run a
 * FlatTrackerEffect over MovingBlobs, whose offsetX and offsetY say where a feature must be at a
 * frame, or measure the image area a marker needs. A run is started with trackMarkers and has to
 * be awaited with waitForRun before its keyframes are read.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "engine/image/Image.h"
#include "engine/tracker/run/MarkerImage.h"
#include "engine/tracker/run/TrackerLibraryBridge.h"
#include "libs/tracking/autotrack/Marker.h"
#include "libs/tracking/region/TrackRegionOptions.h"
#include "tests/engine/tracker/model/TrackerTest.h"
#include "tests/engine/tracker/solve/Footage.h"

namespace Ombrix::Test {
namespace {

class Tracking : public EngineTest {
protected:
    // A null input leaves the tracker unconnected, which the marker image test uses to get a track
    // without footage.
    NodePtr makeTracker(const NodePtr& input) {
        const NodePtr node = createNode<FlatTrackerEffect>();
        if (input) { EXPECT_TRUE(node->connectInput(input, 0)); }
        return node;
    }

    // Keys the centre at one frame, x in dimension 0 and y in dimension 1. It does not call
    // setUserKeyframe, so a test that needs a user keyframe must do that itself.
    static TrackMarkerPtr trackAt(const TrackerContextPtr& context, double x, double y, int frame) {
        const TrackMarkerPtr track = context->createMarker();
        track->getCenterKnob()->setValueAtTime(frame, x, ViewSpec::all(), 0);
        track->getCenterKnob()->setValueAtTime(frame, y, ViewSpec::all(), 1);
        return track;
    }

    /// Waits until every track has a centre keyframe at `frame` and the run is over.
    static bool waitForRun(const TrackerContext& context, const std::vector<TrackMarkerPtr>& tracks, int frame) {
        // The limit turns a run that never ends into a failed assertion instead of a test that
        // hangs.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        const auto keyed = [&] {
            for (const TrackMarkerPtr& t : tracks) {
                // A negative index means that there is no keyframe at that frame. Only dimension 0
                // is looked at.
                if (t->getCenterKnob()->getKeyFrameIndex(ViewSpec::current(), 0, frame) < 0) return false;
            }
            return true;
        };
        // Both conditions are needed: the last keyframe may exist while the context still reports
        // tracking, and the end of tracking alone does not tell whether the frame was reached.
        while (std::chrono::steady_clock::now() < deadline && (!keyed() || context.isCurrentlyTracking())) {
            // Delivers the events queued for this thread, which would stay pending if it only
            // slept.
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Both conditions are evaluated again, so leaving the loop through the deadline gives
        // false unless the run finished at the last moment.
        return keyed() && !context.isCurrentlyTracking();
    }
};

TEST_F(Tracking, ConvertsTracksToLibraryMarkersAndBackWithTheHalfPixelAndTheAspectRatio) {
    const TrackerContextPtr context = makeTracker(createNode<MovingBlobs>())->getTrackerContext();
    const TrackMarkerPtr track = context->createMarker();
    // The pattern corners are relative to the centre: with the centre at (100, 50), the bottom
    // left corner at (-10, -10) stands at (90, 40).
    track->getCenterKnob()->setValues(100., 50., ViewSpec::all(), eValueChangedReasonUserEdited);
    track->getOffsetKnob()->setValues(0., 0., ViewSpec::all(), eValueChangedReasonUserEdited);
    track->getPatternBtmLeftKnob()->setValues(-10., -10., ViewSpec::all(), eValueChangedReasonUserEdited);
    track->getPatternBtmRightKnob()->setValues(10., -10., ViewSpec::all(), eValueChangedReasonUserEdited);
    track->getPatternTopRightKnob()->setValues(10., 10., ViewSpec::all(), eValueChangedReasonUserEdited);
    track->getPatternTopLeftKnob()->setValues(-10., 10., ViewSpec::all(), eValueChangedReasonUserEdited);
    for (const double par : {1., 2.}) {
        SCOPED_TRACE(par);
        autotrack::Marker marker;
        LibraryBridge::trackToLibraryMarker(true, {true, false, true}, *track, 3, 7, 1, par, &marker);
        // Only x is divided by the aspect ratio, then half a pixel is taken off. At 2 the centre
        // becomes 100 / 2 - 0.5 = 49.5 and the left edge 90 / 2 - 0.5 = 44.5, while y stays at 50
        // - 0.5 = 49.5 for both ratios.
        EXPECT_FLOAT_EQ(marker.centre.x(), float(100. / par - 0.5));
        EXPECT_FLOAT_EQ(marker.centre.y(), 49.5f);
        EXPECT_FLOAT_EQ(marker.pattern(0, 0), float(90. / par - 0.5));
        EXPECT_FLOAT_EQ(marker.pattern(0, 1), 39.5f);
        // Row 2 of the pattern is the top right corner and row 0 above is the bottom left one;
        // column 0 holds x and column 1 holds y.
        EXPECT_FLOAT_EQ(marker.pattern(2, 0), float(110. / par - 0.5));
        EXPECT_FLOAT_EQ(marker.pattern(2, 1), 59.5f);
        EXPECT_EQ(marker.frame, 7);
        EXPECT_EQ(marker.track, 3);
        // The channels passed were {true, false, true}, so only the bit of the one switched off is
        // set.
        EXPECT_EQ(marker.disabledChannelBits, autotrack::Marker::eChannelGreen);
        // Writing back must undo both steps in reverse order: (49.5 + 0.5) * 2 = 100. The corners
        // become relative to the centre again, so 10 is expected and not 110.
        ASSERT_TRUE(LibraryBridge::setKnobKeyframesFromMarker(marker, nullptr, par, *track));
        EXPECT_NEAR(track->getCenterKnob()->getValueAtTime(7, 0), 100., 1e-4);
        EXPECT_NEAR(track->getCenterKnob()->getValueAtTime(7, 1), 50., 1e-4);
        EXPECT_NEAR(track->getPatternTopRightKnob()->getValueAtTime(7, 0), 10., 1e-4);
        EXPECT_NEAR(track->getPatternBtmLeftKnob()->getValueAtTime(7, 1), -10., 1e-4);
        EXPECT_EQ(track->getErrorKnob()->getValueAtTime(7), 0.);
    }
    // A lost match is not keyed.
    autotrack::Marker lost;
    // The marker is filled from a valid track first, so that the NaN set in its centre is the one
    // reason left for refusing it.
    LibraryBridge::trackToLibraryMarker(true, {true, true, true}, *track, 0, 9, 1, 1., &lost);
    lost.centre.x() = std::nanf("");
    EXPECT_FALSE(LibraryBridge::setKnobKeyframesFromMarker(lost, nullptr, 1., *track));
    EXPECT_LT(track->getCenterKnob()->getKeyFrameIndex(ViewSpec::current(), 0, 9), 0);
}

TEST_F(Tracking, PicksThePastFramesAndTheOptionsOfARun) {
    std::set<double> centre;
    for (int f = 1; f <= 40; ++f) centre.insert(f);
    const std::set<int> user{5, 10, 30};
    std::vector<int> forward, backward;
    for (int f = 1; f <= 20; ++f) forward.push_back(f);
    for (int f = 39; f >= 20; --f) backward.push_back(f);  // in the run's direction, start last
    // Both lists hold 20 frames including the start. Going backward from 20 that ends at 39, so
    // frame 40 is left out although it has a centre keyframe.
    EXPECT_EQ(LibraryBridge::pastFramesForRun(user, centre, 20, 1), forward);
    EXPECT_EQ(LibraryBridge::pastFramesForRun(user, centre, 20, -1), backward);
    // Without keyframes the start frame is still returned. A step of 0 has no direction and gives
    // an empty list.
    EXPECT_EQ(LibraryBridge::pastFramesForRun({}, {}, 7, 1), std::vector<int>{7});
    EXPECT_TRUE(LibraryBridge::pastFramesForRun(user, centre, 20, 0).empty());
    // With a step of 2 the filter replays only the frames on the run's grid.
    EXPECT_EQ(LibraryBridge::filterReplayFrames({13, 14, 15, 16, 17, 18, 19, 20}, 20, 2),
              (std::vector<int>{14, 16, 18, 20}));
    // The grid is counted from the start frame: with a step of -3 only 20 and 20 + 3 = 23 remain.
    EXPECT_EQ(LibraryBridge::filterReplayFrames({23, 22, 21, 20}, 20, -3), (std::vector<int>{23, 20}));

    LibraryBridge::Settings settings;
    settings.maxError = 0.3;
    settings.maxIterations = 12;
    tracking::TrackRegionOptions options;
    LibraryBridge::beginOptions(settings, &options);
    // The threshold is the complement of the permitted error: 1 - 0.3 = 0.7.
    EXPECT_DOUBLE_EQ(options.correlationThreshold, 0.7);
    EXPECT_EQ(options.iterationLimit, 12);
    EXPECT_FALSE(options.esmEnabled);
    // Indices 0 and 5 select the model of the same number, while 6 and -1 lie outside and both
    // give 4. The options object is reused, so a call must overwrite the model left by the one
    // before.
    for (const auto& [index, mode] : {std::pair{0, 0}, {5, 5}, {6, 4}, {-1, 4}}) {
        LibraryBridge::endOptionsForTrack(index, &options);
        EXPECT_EQ(int(options.motionModel), mode) << index;
    }
}

TEST_F(Tracking, FollowsKnownMotionForwardAndBackwardWithSeveralTracks) {
    const NodePtr footage = createNode<MovingBlobs>();
    const auto& blobs = effectOf<MovingBlobs>(footage);
    const TrackerContextPtr context = makeTracker(footage)->getTrackerContext();
    // Positions without motion; adding the offsets of a frame gives the place of the feature at
    // that frame.
    const double features[][2] = {{80., 70.}, {150., 110.}, {120., 60.}};
    for (const int direction : {1, -1}) {
        SCOPED_TRACE(direction);
        // The end passed to trackMarkers lies one step beyond the last frame awaited here: 1 + 50
        // = 51 against 50 going forward, 51 - 50 = 1 against 2 going backward.
        const int start = direction > 0 ? 1 : 51, last = direction > 0 ? 50 : 2;
        // New tracks for each direction, so the backward run cannot find keyframes that the
        // forward run left.
        std::vector<TrackMarkerPtr> tracks;
        for (const auto& f : features) {
            tracks.push_back(trackAt(context, f[0] + MovingBlobs::offsetX(start), f[1] + MovingBlobs::offsetY(start),
                                     start));
        }
        context->trackMarkers(std::list<TrackMarkerPtr>(tracks.begin(), tracks.end()), start, start + 50 * direction,
                              direction, nullptr);
        ASSERT_TRUE(waitForRun(*context, tracks, last));
        // The largest distance in x or y over the tracks and frames, so one limit of a tenth of a
        // pixel covers the whole run.
        double worst = 0.;
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            for (int t = start; t != last + direction; t += direction) {
                const KnobDoublePtr centre = tracks[i]->getCenterKnob();
                worst = std::max({worst,
                                  std::abs(centre->getValueAtTime(t, 0) - (features[i][0] + MovingBlobs::offsetX(t))),
                                  std::abs(centre->getValueAtTime(t, 1) - (features[i][1] + MovingBlobs::offsetY(t)))});
            }
        }
        EXPECT_LT(worst, 0.1);
        EXPECT_TRUE(blobs);
    }
}

TEST_F(Tracking, AUserKeyframeInsideARunKeepsItsPlaceAndBecomesTheReference) {
    const NodePtr footage = createNode<MovingBlobs>();
    const TrackerContextPtr context = makeTracker(footage)->getTrackerContext();
    const double fx = 150., fy = 110.;
    const TrackMarkerPtr track = trackAt(context, fx + MovingBlobs::offsetX(1), fy + MovingBlobs::offsetY(1), 1);
    // The user placed the track at frame 4, a tenth of a pixel off the feature.
    const double userX = fx + MovingBlobs::offsetX(4) + 0.1, userY = fy + MovingBlobs::offsetY(4);
    track->getCenterKnob()->setValueAtTime(4, userX, ViewSpec::all(), 0);
    track->getCenterKnob()->setValueAtTime(4, userY, ViewSpec::all(), 1);
    track->setUserKeyframe(1);
    track->setUserKeyframe(4);
    // A planted error, so that the zero expected at frame 4 shows that the run wrote there.
    track->getErrorKnob()->setValueAtTime(4, 0.5, ViewSpec::all(), 0);
    context->trackMarkers({track}, 1, 8, 1, nullptr);
    ASSERT_TRUE(waitForRun(*context, {track}, 7));
    // Kept, to the single precision of the library's markers.
    EXPECT_NEAR(track->getCenterKnob()->getValueAtTime(4, 0), userX, 1e-4);
    EXPECT_NEAR(track->getCenterKnob()->getValueAtTime(4, 1), userY, 1e-4);
    EXPECT_EQ(track->getErrorKnob()->getValueAtTime(4), 0.);
    // Frames 2 and 3 come before the user's placement and still follow the pattern of frame 1,
    // without the shift of 0.1.
    for (const int t : {2, 3}) {
        EXPECT_NEAR(track->getCenterKnob()->getValueAtTime(t, 0), fx + MovingBlobs::offsetX(t), 0.05) << t;
    }
    // The frames after 4 follow the user's placement.
    for (const int t : {6, 7}) {
        // The tolerance is half of the 0.1 shift, so a track that still followed frame 1 would
        // land outside it.
        EXPECT_NEAR(track->getCenterKnob()->getValueAtTime(t, 0), fx + MovingBlobs::offsetX(t) + 0.1, 0.05) << t;
    }
}

TEST_F(Tracking, MarkerImagesCoverTheSearchWindowInPixelsOfTheInput) {
    const NodePtr footage = createNode<MovingBlobs>();
    const TrackerContextPtr context = makeTracker(footage)->getTrackerContext();
    const TrackMarkerPtr track = context->createMarker();
    track->getCenterKnob()->setValues(100., 50., ViewSpec::all(), eValueChangedReasonUserEdited);
    track->getOffsetKnob()->setValues(2., -1., ViewSpec::all(), eValueChangedReasonUserEdited);
    track->getSearchWindowBottomLeftKnob()->setValues(-20., -20., ViewSpec::all(), eValueChangedReasonUserEdited);
    track->getSearchWindowTopRightKnob()->setValues(20., 20., ViewSpec::all(), eValueChangedReasonUserEdited);
    const RectI roi = getMarkerImageRoI(*track, 1);
    // The window is placed around centre plus offset, (102, 49): x runs from 102 - 20 = 82 to 122
    // and y from 49 - 20 = 29 to 69.
    EXPECT_EQ(roi, RectI(82, 29, 122, 69));
    const auto [image, rect] = getMarkerImage(*track, 1, roi);
    ASSERT_TRUE(image);
    EXPECT_EQ(rect, roi);
    // The image may be larger than the region asked for, so only containment is required.
    EXPECT_TRUE(image->getBounds().contains(roi));

    auto& blobs = *effectOf<MovingBlobs>(footage);
    blobs.preferMetadata = [](NodeMetadata& metadata) {
        metadata.setIsFrameVarying(true);
        metadata.setPixelAspectRatio(-1, 2.);
    };
    blobs.refreshMetadata_public(true);
    // An aspect ratio of 2 halves the columns, 82 / 2 = 41 and 122 / 2 = 61, and leaves the rows
    // as they were.
    EXPECT_EQ(getMarkerImageRoI(*track, 1), RectI(41, 29, 61, 69));

    const TrackMarkerPtr lonely = makeTracker(nullptr)->getTrackerContext()->createMarker();
    // Without an input the region is empty, and getMarkerImage returns no image together with the
    // very rectangle it was given.
    EXPECT_EQ(getMarkerImageRoI(*lonely, 1), RectI());
    const auto [none, same] = getMarkerImage(*lonely, 1, RectI(1, 2, 3, 4));
    EXPECT_FALSE(none);
    EXPECT_EQ(same, RectI(1, 2, 3, 4));
}

}  // namespace
}  // namespace Ombrix::Test
