#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "engine/knobs/types/KnobTypes.h"
#include "engine/tracker/interact/overlay/TrackerHandles.h"
#include "tests/engine/tracker/model/TrackerTest.h"

namespace Ombrix::Test {
namespace {

using H = TrackHandle;

/// A track whose offset lifts the tracked point 30 units above the centre, with a 20 x 20 pattern and an 80 x 50
/// search window around that point.
TrackGeometry sampleTrack() {
    return TrackGeometry::fromRelative({100, 50}, {0, 30}, {{{-10, 10}, {10, 10}, {10, -10}, {-10, -10}}}, {-40, -25},
                                       {40, 25});
}

/// A viewer whose widget pixels are twice as wide as they are high in canonical units.
constexpr Point kAnamorphicScale{2., 1.};

TEST(TrackerHandles, PlacesEveryHandleAndTickAroundTheTrackedPoint) {
    const TrackGeometry track = sampleTrack();
    const struct {
        H handle;
        Point position;
    } positions[] = {
        {H::Center, {100, 50}},
        {H::OffsetPoint, {100, 80}},
        {H::PatternTopLeft, {90, 90}},
        {H::PatternTopRight, {110, 90}},
        {H::PatternBottomRight, {110, 70}},
        {H::PatternBottomLeft, {90, 70}},
        {H::PatternTopEdge, {100, 90}},
        {H::PatternRightEdge, {110, 80}},
        {H::PatternBottomEdge, {100, 70}},
        {H::PatternLeftEdge, {90, 80}},
        {H::SearchTopLeft, {60, 105}},
        {H::SearchTopRight, {140, 105}},
        {H::SearchBottomRight, {140, 55}},
        {H::SearchBottomLeft, {60, 55}},
        {H::SearchTopEdge, {100, 105}},
        {H::SearchRightEdge, {140, 80}},
        {H::SearchBottomEdge, {100, 55}},
        {H::SearchLeftEdge, {60, 80}},
    };
    for (const auto& p : positions) {
        EXPECT_EQ(track.position(p.handle), p.position) << static_cast<int>(p.handle);
    }

    // Six widget pixels of 2 x 1 canonical units: every tick points out of its box, 12 across or 6 up and down.
    const Point size{kTrackTickLength * kAnamorphicScale.x, kTrackTickLength * kAnamorphicScale.y};
    const struct {
        H edge;
        Point end;
    } ticks[] = {
        {H::PatternLeftEdge, {78, 80}},    {H::PatternTopEdge, {100, 96}},   {H::PatternRightEdge, {122, 80}},
        {H::PatternBottomEdge, {100, 64}}, {H::SearchLeftEdge, {48, 80}},    {H::SearchTopEdge, {100, 111}},
        {H::SearchRightEdge, {152, 80}},   {H::SearchBottomEdge, {100, 49}},
    };
    for (const auto& t : ticks) {
        const Point end = track.tickEnd(t.edge, size);
        EXPECT_NEAR(end.x, t.end.x, 1e-12) << static_cast<int>(t.edge);
        EXPECT_NEAR(end.y, t.end.y, 1e-12) << static_cast<int>(t.edge);
    }

    // A side whose ends meet takes its direction from the first end and the mid-point; with nothing to go by the
    // tick collapses to the origin.
    const Point degenerate = midPointTickEnd({1, 1}, {1, 1}, {1, 1}, {2, 2});
    EXPECT_NEAR(degenerate.x, 1 - std::sqrt(2.), 1e-12);
    EXPECT_NEAR(degenerate.y, 1 + std::sqrt(2.), 1e-12);
    EXPECT_EQ(midPointTickEnd({2, 2}, {2, 2}, {1, 1}, {2, 2}), (Point{0, 0}));
}

TEST(TrackerHandles, HitsTheFirstHandleWithinSixWidgetPixelsOnEachAxis) {
    const TrackGeometry track = sampleTrack();
    // Six widget pixels are 12 canonical units across and 6 up and down on this viewer.
    const struct {
        Point pos;
        bool selected;
        std::optional<H> hit;
    } cases[] = {
        {{112, 56}, false, H::Center},             // both edges of the square included
        {{112.5, 50}, true, std::nullopt},         // just right of it
        {{100, 56.5}, false, std::nullopt},        // the vertical tolerance is the smaller one
        {{100, 56.5}, true, H::SearchBottomEdge},  // handles of the boxes live only on selected tracks
        {{100, 80}, false, H::OffsetPoint},
        {{90, 80}, true, H::OffsetPoint},  // the offset point comes before the pattern
        {{86, 80}, true, H::PatternLeftEdge},
        {{90, 90}, false, std::nullopt},
        {{101, 90}, true, H::PatternTopLeft},  // corners come before the mid-point between them
        {{104, 92}, true, H::PatternTopRight},
        {{60, 105}, true, H::SearchTopLeft},
        {{140, 80}, true, H::SearchRightEdge},
        {{100, 105}, true, H::SearchTopEdge},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hitTestTrackHandles(track, c.selected, c.pos, kAnamorphicScale), c.hit)
            << c.pos.x << ", " << c.pos.y << (c.selected ? " selected" : "");
    }

    // Without an offset the offset point is the centre and is not a handle of its own.
    const TrackGeometry plain =
        TrackGeometry::fromRelative({0, 0}, {0, 0}, {{{-5, 5}, {5, 5}, {5, -5}, {-5, -5}}}, {-9, -9}, {9, 9});
    EXPECT_FALSE(plain.isOffsetShown());
    EXPECT_EQ(hitTestTrackHandles(plain, true, {0, 0}, Point{1, 1}), H::Center);
}

TEST(TrackerHandles, NameTheHoverAndDragStatesOfTheInteraction) {
    const struct {
        H handle;
        int hover;
        int drag;
        int dragWithControl;
    } cases[] = {
        {H::Center, 1, 1, 2},
        {H::OffsetPoint, 1, 2, 2},
        {H::PatternTopLeft, 2, 3, 3},
        {H::PatternBottomRight, 5, 6, 6},
        {H::PatternLeftEdge, 9, 10, 10},
        {H::SearchTopLeft, 10, 11, 11},
        {H::SearchLeftEdge, 17, 18, 18},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hoverValueOfHandle(c.handle), c.hover) << c.hover;
        EXPECT_EQ(pointerStateOfHandle(c.handle, false), c.drag) << c.hover;
        EXPECT_EQ(pointerStateOfHandle(c.handle, true), c.dragWithControl) << c.hover;
        EXPECT_EQ(handleOfPointerState(c.drag), c.handle);
    }
    EXPECT_EQ(handleOfHoverValue(1), H::Center);
    EXPECT_EQ(handleOfPointerState(2), H::OffsetPoint);
    for (const int none : {0, 18, 19}) EXPECT_EQ(handleOfHoverValue(none), std::nullopt) << none;
    for (const int none : {0, 19, 20, 21}) EXPECT_EQ(handleOfPointerState(none), std::nullopt) << none;
}

class TrackerHandlesOfTrack : public TrackerTest {};

TEST_F(TrackerHandlesOfTrack, ReadsEachCornerFromItsOwnParameterAtTheTime) {
    const TrackerContextPtr context = contextOf(makeTracker());
    const TrackMarkerPtr track = context->createMarker();
    const auto set = [](const KnobDoublePtr& knob, double x, double y) {
        knob->setValues(x, y, ViewSpec::all(), eValueChangedReasonOmbrixInternalEdited);
    };
    track->getCenterKnob()->setValuesAtTime(3, 100, 50, ViewSpec::all(), eValueChangedReasonOmbrixInternalEdited);
    track->getCenterKnob()->setValuesAtTime(5, 200, 70, ViewSpec::all(), eValueChangedReasonOmbrixInternalEdited);
    set(track->getOffsetKnob(), 1, 2);
    set(track->getPatternTopLeftKnob(), -3, 4);
    set(track->getPatternTopRightKnob(), 5, 6);
    set(track->getPatternBtmRightKnob(), 7, -8);
    set(track->getPatternBtmLeftKnob(), -9, -10);
    set(track->getSearchWindowBottomLeftKnob(), -20, -30);
    set(track->getSearchWindowTopRightKnob(), 40, 50);

    const TrackGeometry g = TrackGeometry::ofTrack(*track, 5);
    EXPECT_EQ(g.center, (Point{200, 70}));
    EXPECT_EQ(g.offsetPoint, (Point{201, 72}));
    EXPECT_EQ(g.position(H::PatternTopLeft), (Point{198, 76}));
    EXPECT_EQ(g.position(H::PatternTopRight), (Point{206, 78}));
    EXPECT_EQ(g.position(H::PatternBottomRight), (Point{208, 64}));
    EXPECT_EQ(g.position(H::PatternBottomLeft), (Point{192, 62}));
    EXPECT_EQ(g.searchBottomLeft(), (Point{181, 42}));
    EXPECT_EQ(g.searchTopRight(), (Point{241, 122}));
    EXPECT_EQ(TrackGeometry::ofTrack(*track, 3).center, (Point{100, 50}));
}

}  // namespace
}  // namespace Ombrix::Test
