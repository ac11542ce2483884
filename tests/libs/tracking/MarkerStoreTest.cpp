/*
 * Tests the marker store and the prediction of marker positions built on it. Markers are filed
 * under track, clip and frame, and queries append what they find, in key order, to a list the
 * caller owns. The filter tests drive a state by hand: it is initialised from one marker, stepped
 * to a frame, then corrected with a measured marker. The last tests run the same prediction
 * through the store, where the neighbouring markers of the wanted frame supply the start and the
 * corrections.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "libs/tracking/autotrack/Predict.h"
#include "libs/tracking/autotrack/Tracks.h"

namespace Ombrix::Test {
namespace {

using autotrack::Marker;
using autotrack::Tracks;

// Takes track, clip, frame, whereas GetMarker and RemoveMarker take clip, frame, track. The
// pattern is a square 5 to each side of the centre and the search area reaches 20, so tests can
// check that both move along with the centre.
Marker At(int track, int clip, int frame, float x = 0, float y = 0) {
    Marker m;
    m.track = track, m.clip = clip, m.frame = frame;
    m.centre = Eigen::Vector2f(x, y);
    m.pattern << x - 5, y - 5, x + 5, y - 5, x + 5, y + 5, x - 5, y + 5;
    m.searchArea.min = Eigen::Vector2f(x - 20, y - 20);
    m.searchArea.max = Eigen::Vector2f(x + 20, y + 20);
    return m;
}

std::vector<std::array<int, 3>> Keys(const std::vector<Marker>& markers) {
    std::vector<std::array<int, 3>> keys;
    for (const Marker& m : markers) keys.push_back({m.track, m.clip, m.frame});
    return keys;
}

TEST(Tracks, FilesOneMarkerPerTrackClipAndFrame) {
    Tracks tracks;
    Marker out = At(9, 9, 9, 7, 7);
    EXPECT_FALSE(tracks.GetMarker(0, 0, 0, &out));
    // A failed lookup must leave the caller's marker as it was.
    EXPECT_EQ(out.centre.x(), 7);

    tracks.AddMarker(At(1, 0, 5, 10, 10));
    tracks.AddMarker(At(1, 0, 5, 20, 30));
    ASSERT_TRUE(tracks.GetMarker(0, 5, 1, &out));
    // The second marker has the same three keys, so it replaces the first instead of being added
    // beside it.
    EXPECT_EQ(out.centre, Eigen::Vector2f(20, 30));

    // Frame 3 is filed before frame 1 so that the ordered results below cannot come from the order
    // of insertion.
    for (int frame : {3, 1}) tracks.AddMarker(At(1, 2, frame));
    tracks.AddMarker(At(1, 0, 2));
    tracks.AddMarker(At(4, 0, 5));
    tracks.AddMarker(At(0, 0, 5));
    // The entry already in the list shows that a query appends and does not clear; the caller
    // clears between queries.
    std::vector<Marker> list = {At(99, 0, 0)};
    tracks.GetMarkersForTrack(1, &list);
    EXPECT_THAT(Keys(list), testing::ElementsAre(std::array{99, 0, 0}, std::array{1, 0, 2}, std::array{1, 0, 5},
                                                 std::array{1, 2, 1}, std::array{1, 2, 3}));
    list.clear();
    tracks.GetMarkersInFrame(0, 5, &list);
    EXPECT_THAT(Keys(list), testing::ElementsAre(std::array{0, 0, 5}, std::array{1, 0, 5}, std::array{4, 0, 5}));
    list.clear();
    tracks.GetMarkersForTrackInClip(2, 1, &list);
    EXPECT_THAT(Keys(list), testing::ElementsAre(std::array{1, 2, 1}, std::array{1, 2, 3}));

    list.clear();
    tracks.GetMarkersForTracksInBothImages(0, 5, 2, 3, &list);
    // Tracks 0, 1 and 4 have a marker in clip 0, frame 5, but track 1 alone is also present in
    // clip 2, frame 3. Both of its markers are returned.
    EXPECT_THAT(Keys(list), testing::ElementsAre(std::array{1, 0, 5}, std::array{1, 2, 3}));
    list.clear();
    tracks.GetMarkersForTracksInBothImages(0, 5, 0, 5, &list);
    // When both images are the same, each marker is listed once, giving 3 and not 6.
    EXPECT_EQ(list.size(), 3u);
}

TEST(Tracks, CountsTracksAndKeysTheWayTheyWereFiled) {
    Tracks tracks;
    EXPECT_EQ(tracks.MaxClip(), 0);
    EXPECT_EQ(tracks.MaxFrame(0), 0);
    EXPECT_EQ(tracks.MaxTrack(), 0);

    tracks.AddMarker(At(-5, -3, -7));
    // The clip and frame maxima start from 0, so negative keys cannot lower them. The track
    // maximum is the largest key filed and can be negative.
    EXPECT_EQ(tracks.MaxClip(), 0);
    EXPECT_EQ(tracks.MaxFrame(-3), 0);
    EXPECT_EQ(tracks.MaxTrack(), -5);

    Tracks ten;
    for (int frame = 0; frame < 10; ++frame) ten.AddMarker(At(3, 1, frame));
    // Ten frames of one track in one clip count as 1.
    EXPECT_EQ(ten.NumMarkers(), 1);
    EXPECT_EQ(ten.MaxFrame(1), 9);
    EXPECT_EQ(ten.MaxClip(), 1);

    tracks.AddMarker(At(8, 4, 2));
    EXPECT_TRUE(tracks.RemoveMarker(4, 2, 8));
    EXPECT_FALSE(tracks.RemoveMarker(4, 2, 8));
    // Removing a single marker leaves the entries above it in place: track 8 and clip 4 are still
    // reported and still counted, until the whole track is removed below.
    EXPECT_EQ(tracks.MaxTrack(), 8);
    EXPECT_EQ(tracks.MaxClip(), 4);
    EXPECT_EQ(tracks.NumMarkers(), 2);
    tracks.RemoveMarkersForTrack(8);
    // Removing a track that was not filed changes nothing.
    tracks.RemoveMarkersForTrack(77);
    EXPECT_EQ(tracks.MaxTrack(), -5);
    EXPECT_EQ(tracks.NumMarkers(), 1);

    Tracks::MarkerMap emptied;
    // The contents are exchanged: the store takes the empty map and the caller's map receives the
    // ten markers, nested by track, clip and frame.
    ten.SetMarkers(&emptied);
    EXPECT_EQ(ten.NumMarkers(), 0);
    EXPECT_EQ(emptied.at(3).at(1).size(), 10u);
    const Tracks copy(emptied);
    EXPECT_EQ(copy.MaxFrame(1), 9);
}

TEST(KalmanFilterState, PredictsFromItsStartAndFollowsCorrections) {
    autotrack::KalmanFilterState state;
    state.Init(At(1, 0, 10, 100, 50), 1);

    Marker marker = At(1, 0, 99, 3, 3);
    // The target is the state's own frame, so no step is taken. The marker still gets the state's
    // position, shape and frame in place of its own values.
    EXPECT_TRUE(state.PredictForward(10, &marker));
    EXPECT_EQ(marker.centre, Eigen::Vector2f(100, 50));
    EXPECT_EQ(marker.pattern, At(1, 0, 10, 100, 50).pattern);
    EXPECT_EQ(marker.frame, 10);

    EXPECT_TRUE(state.PredictForward(11, &marker));
    EXPECT_EQ(marker.centre, Eigen::Vector2f(100, 50));
    state.Update(At(1, 0, 11, 102, 50));
    // One prediction step and one correction, worked out by hand on the x axis alone.
    EXPECT_NEAR(state.mean(0), 101.99966358, 1e-6);
    EXPECT_NEAR(state.mean(1), 0.12783852, 1e-6);
    EXPECT_TRUE(state.PredictForward(12, &marker));
    EXPECT_NEAR(marker.centre.x(), 102.48545, 1e-4);
    EXPECT_FLOAT_EQ(marker.centre.y(), 50);
    // The pattern keeps its shape and moves by the predicted shift from the last correction, so
    // the corner at 102 - 5 = 97 lands at 97.48545.
    EXPECT_NEAR(marker.pattern(0, 0), 102 - 5 + 0.48545, 1e-4);
    EXPECT_NEAR(marker.searchArea.max.x(), 102 + 20 + 0.48545, 1e-4);
    EXPECT_EQ(state.stateFrame, 12);
}

TEST(KalmanFilterState, RefusesTargetsItsStepNeverReaches) {
    // All cases start at frame 10. A step of 2 reaches 14 but jumps over 13, a negative step
    // cannot reach later frames, and a step of 0 reaches nothing but frame 10 itself.
    struct Case {
        int step, target;
        bool reachable;
    } cases[] = {{1, 13, true}, {2, 14, true},   {2, 13, false}, {1, 9, false},
                 {-1, 7, true}, {-2, 14, false}, {0, 11, false}, {0, 10, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "step " << c.step << " target " << c.target);
        autotrack::KalmanFilterState state;
        state.Init(At(1, 0, 10, 100, 50), c.step);
        // Kept for comparison, because a refused prediction must not have advanced the state part
        // of the way.
        const auto covariance = state.covariance;
        Marker marker = At(1, 0, 99, 3, 3);
        EXPECT_EQ(state.PredictForward(c.target, &marker), c.reachable);
        EXPECT_EQ(marker.frame, c.reachable ? c.target : 99);
        EXPECT_EQ(state.stateFrame, c.reachable ? c.target : 10);
        if (c.reachable) {
            // At rest the state does not move, however many steps it takes.
            EXPECT_EQ(marker.centre, Eigen::Vector2f(100, 50));
        } else {
            EXPECT_EQ(state.covariance, covariance);
        }
    }
}

// Builds track 1 of clip 0 at a constant y of 40, so whatever a prediction changes in y is its own
// doing.
Tracks Track(std::initializer_list<std::pair<int, float>> frameAndX) {
    Tracks tracks;
    for (const auto& [frame, x] : frameAndX) tracks.AddMarker(At(1, 0, frame, x, 40));
    return tracks;
}

TEST(PredictMarkerPosition, PredictsFromThreeOrMoreNeighboursOnOneSide) {
    Marker marker = At(1, 0, 10, -1, -1);
    EXPECT_FALSE(autotrack::PredictMarkerPosition(Track({{8, 16}, {9, 18}}), &marker));
    EXPECT_EQ(marker.centre.x(), -1);
    EXPECT_FALSE(autotrack::PredictMarkerPosition(Tracks(), &marker));
    // The marker filed at the wanted frame 10 does not count as a neighbour, which leaves two and
    // is too few.
    EXPECT_FALSE(autotrack::PredictMarkerPosition(Track({{8, 16}, {9, 18}, {10, 20}}), &marker));
    EXPECT_EQ(marker.centre.x(), -1);

    // A steady motion of 2 pixels a frame continues past the last marker.
    EXPECT_TRUE(autotrack::PredictMarkerPosition(Track({{7, 14}, {8, 16}, {9, 18}}), &marker));
    // The exact continuation would be x = 20. The bounds are loose because the filter is still
    // learning the speed after three markers.
    EXPECT_GT(marker.centre.x(), 18.5);
    EXPECT_LT(marker.centre.x(), 24);
    EXPECT_NEAR(marker.centre.y(), 40, 1e-4);
    EXPECT_FLOAT_EQ(marker.pattern(0, 0) - marker.centre.x(), -5);
    EXPECT_EQ(marker.frame, 10);

    // Backwards from later markers: the marker moves, but the answer is no.
    Marker before = At(1, 0, 10, -1, -1);
    EXPECT_FALSE(autotrack::PredictMarkerPosition(Track({{11, 22}, {12, 24}, {13, 26}}), &before));
    EXPECT_LT(before.centre.x(), 21.5);
    EXPECT_GT(before.centre.x(), 16);

    // A gap is bridged by steps without corrections.
    Marker afterGap = At(1, 0, 6, -1, -1);
    EXPECT_TRUE(autotrack::PredictMarkerPosition(Track({{1, 2}, {2, 4}, {5, 10}}), &afterGap));
    EXPECT_GT(afterGap.centre.x(), 10.5);
}

TEST(PredictMarkerPosition, ReadsOnlyTheTwentyOneNearestMarkers) {
    Tracks all, recent;
    for (int frame = 1; frame <= 40; ++frame) {
        // Frames 20 to 40 are the 21 nearest markers and follow 3 * frame. The older ones sit at
        // 1000, so reading even one of them would pull the two predictions apart.
        const float x = frame < 20 ? 1000.0f : 3.0f * frame;
        all.AddMarker(At(1, 0, frame, x, 40));
        if (frame >= 20) recent.AddMarker(At(1, 0, frame, x, 40));
    }
    Marker fromAll = At(1, 0, 41), fromRecent = At(1, 0, 41);
    ASSERT_TRUE(autotrack::PredictMarkerPosition(all, &fromAll));
    ASSERT_TRUE(autotrack::PredictMarkerPosition(recent, &fromRecent));
    EXPECT_EQ(fromAll.centre, fromRecent.centre);
    // Steady motion puts frame 41 at 3 * 41 = 123.
    EXPECT_NEAR(fromAll.centre.x(), 123, 1.0);
}

}  // namespace
}  // namespace Ombrix::Test
