#include "engine/animation/Curve.h"
#include "engine/tracker/node/TrackerUndoCommands.h"
#include "tests/engine/tracker/interact/TrackerInteractTest.h"

namespace Ombrix::Test {
namespace {

using TrackerPointerTest = TrackerInteractTest;

TEST_F(TrackerPointerTest, APressOnACentreSelectsTheFirstTrackInOrderAndDragsItsCentre) {
    seek(7);
    // Two centres 2 canonical units (4 widget pixels) apart: both are under the pointer, the first track wins.
    const TrackMarkerPtr a = makeTrack({100, 100});
    const TrackMarkerPtr b = makeTrack({102, 100});
    const TrackMarkerPtr far = makeTrack({200, 200});
    select({far});

    EXPECT_TRUE(press({102, 100}));
    EXPECT_EQ(selectedNames(), std::vector<std::string>{a->getScriptName_mt_safe()});
    EXPECT_EQ(state().pointerState, eTrackerMouseStateDraggingCenter);
    EXPECT_TRUE(move({107, 96}));
    EXPECT_TRUE(release({107, 96}));
    EXPECT_EQ(state().pointerState, eTrackerMouseStateIdle);
    EXPECT_FALSE(state().draggedTrack);

    EXPECT_EQ(at(a->getCenterKnob(), 7), (Point{105, 96}));
    EXPECT_EQ(centerKeys(*a), std::vector<int>{7});
    EXPECT_EQ(a->getPatternTopLeftKnob()->getKeyFramesCount(ViewSpec::current(), 0), 1);  // the pattern is keyed
    EXPECT_TRUE(a->isUserKeyframe(7));  // createKeyOnMove is on by default
    EXPECT_EQ(at(b->getCenterKnob(), 7), (Point{102, 100}));

    // With Shift a press adds to the selection.
    keyDown(eKeyShiftLeft);
    press({200, 200});
    release({200, 200});
    keyUp(eKeyShiftLeft);
    EXPECT_EQ(selectedNames(), (std::vector<std::string>{a->getScriptName_mt_safe(), far->getScriptName_mt_safe()}));
}

TEST_F(TrackerPointerTest, ControlOnTheCentreDragsTheStaticOffsetAndTheOffsetPointDragsItToo) {
    const TrackMarkerPtr track = makeTrack({100, 100});
    keyDown(eKeyControlLeft);
    press({100, 100});
    EXPECT_EQ(state().pointerState, eTrackerMouseStateDraggingOffset);
    move({103, 104});
    release({103, 104});
    keyUp(eKeyControlLeft);
    EXPECT_EQ(at(track->getCenterKnob(), 1), (Point{100, 100}));
    EXPECT_EQ(at(track->getOffsetKnob(), 1), (Point{3, 4}));
    EXPECT_FALSE(track->getOffsetKnob()->hasAnimation());

    // The offset point is a handle of its own now.
    press({103, 104});
    EXPECT_EQ(state().pointerState, eTrackerMouseStateDraggingOffset);
    move({101, 104});
    release({101, 104});
    EXPECT_EQ(at(track->getOffsetKnob(), 1), (Point{1, 4}));
}

TEST_F(TrackerPointerTest, PatternAndSearchHandlesAreLiveOnSelectedTracksOnly) {
    const TrackMarkerPtr track = makeTrack({100, 100});
    const TrackMarkerPtr other = makeTrack({300, 300});
    select({other});
    // The pattern's top-left corner of an unselected track is not a handle: the press clears the selection.
    EXPECT_TRUE(press({90, 110}));
    release({90, 110});
    EXPECT_TRUE(selectedNames().empty());
    EXPECT_FALSE(press({90, 110}));  // nothing left to clear
    release({90, 110});

    select({track, other});
    press({90, 110});
    EXPECT_EQ(state().pointerState, eTrackerMouseStateDraggingPatternTopLeft);
    move({88, 113});
    release({88, 113});
    EXPECT_EQ(selectedNames().size(), 2u);  // a press on a selected track keeps the selection
    EXPECT_EQ(at(track->getPatternTopLeftKnob(), 1), (Point{-12, 13}));
    EXPECT_EQ(at(track->getPatternBtmRightKnob(), 1), (Point{12, -13}));
    EXPECT_EQ(at(track->getSearchWindowTopRightKnob(), 1), (Point{22, 23}));
    EXPECT_EQ(at(other->getPatternTopLeftKnob(), 1), (Point{-10, 10}));

    // With Control the search corner cannot go inside the pattern, and the corner drag stays inside the search window.
    keyDown(eKeyControlLeft);
    press({78, 77});  // search bottom-left: (-22, -23) from the centre
    EXPECT_EQ(state().pointerState, eTrackerMouseStateDraggingSearchBottomLeft);
    move({108, 107});
    release({108, 107});
    EXPECT_EQ(at(track->getSearchWindowBottomLeftKnob(), 1), (Point{-12, -13}));
    press({88, 113});
    move({60, 113});
    release({60, 113});
    keyUp(eKeyControlLeft);
    EXPECT_EQ(at(track->getPatternTopLeftKnob(), 1), (Point{-12, 13}));  // held at the search window's left edge
}

TEST_F(TrackerPointerTest, AnimatedPatternsAreKeyedAtTheFrameAndStaticOnesChangeInPlace) {
    const TrackMarkerPtr track = makeTrack({100, 100});
    track->getPatternTopRightKnob()->setValuesAtTime(3, 10, 10, ViewSpec::all(), eValueChangedReasonPluginEdited);
    select({track});
    seek(5);
    press({110, 100});  // the pattern's right mid-point
    EXPECT_EQ(state().pointerState, eTrackerMouseStateDraggingPatternRightEdge);
    move({112, 100});
    release({112, 100});
    EXPECT_EQ(at(track->getPatternTopRightKnob(), 5), (Point{12, 10}));
    EXPECT_EQ(at(track->getPatternTopRightKnob(), 3), (Point{10, 10}));  // a key at 5, the one at 3 stays
    EXPECT_FALSE(track->getPatternBtmRightKnob()->hasAnimation());
    EXPECT_EQ(at(track->getPatternBtmRightKnob(), 1), (Point{12, -10}));
    EXPECT_EQ(at(track->getPatternTopLeftKnob(), 1), (Point{-12, 10}));

    // With Control the search window's top-left corner moves its left and top edges, each stored on its own: a key
    // on the animated bottom-left corner, a value on the static top-right one.
    const KnobDoublePtr searchBottomLeft = track->getSearchWindowBottomLeftKnob();
    const KnobDoublePtr searchTopRight = track->getSearchWindowTopRightKnob();
    searchBottomLeft->setValuesAtTime(3, -22, -20, ViewSpec::all(), eValueChangedReasonPluginEdited);
    keyDown(eKeyControlLeft);
    press({78, 120});
    EXPECT_EQ(state().pointerState, eTrackerMouseStateDraggingSearchTopLeft);
    move({75, 124});
    release({75, 124});
    keyUp(eKeyControlLeft);
    EXPECT_EQ(at(searchBottomLeft, 5), (Point{-25, -20}));
    EXPECT_EQ(at(searchBottomLeft, 3), (Point{-22, -20}));
    EXPECT_EQ(at(searchTopRight, 5), (Point{22, 24}));
    EXPECT_FALSE(searchTopRight->hasAnimation());
}

/// Everything a drag may change on a track: each placement parameter's values at the frames around the drag and its
/// key times, and the user keyframes.
std::vector<double> placementOf(const TrackMarker& track) {
    std::vector<double> out;
    for (const KnobDoublePtr& knob :
         {track.getCenterKnob(), track.getOffsetKnob(), track.getPatternTopLeftKnob(), track.getPatternTopRightKnob(),
          track.getPatternBtmRightKnob(), track.getPatternBtmLeftKnob(), track.getSearchWindowBottomLeftKnob(),
          track.getSearchWindowTopRightKnob()}) {
        for (int dimension = 0; dimension < 2; ++dimension) {
            for (const double time : {3., 5., 8.}) out.push_back(knob->getValueAtTime(time, dimension));
            out.push_back(knob->getValue(dimension));
            for (const double time : knob->getCurve(ViewSpec::current(), dimension)->getKeyFrameTimes()) {
                out.push_back(time);
            }
            out.push_back(-1.);  // ends the keys of this dimension
        }
    }
    std::set<int> keys;
    track.getUserKeyframes(&keys);
    out.insert(out.end(), keys.begin(), keys.end());
    return out;
}

TEST_F(TrackerPointerTest, AddTrackModeCreatesATrackUnderThePointerAsOneUndoStep) {
    const auto gui = std::make_shared<UndoStackGui>();
    node->setNodeGuiPointer(gui);
    seek(4);
    const TrackMarkerPtr existing = makeTrack({100, 100});
    keyDown(eKeyControlLeft);
    EXPECT_TRUE(keyDown(eKeyAltLeft));
    EXPECT_TRUE(knob<KnobButton>("addTrack")->getValue());

    EXPECT_TRUE(press({150, 60}));
    release({150, 60});
    std::vector<TrackMarkerPtr> tracks;
    context->getAllMarkers(&tracks);
    ASSERT_EQ(tracks.size(), 2u);
    const TrackMarkerPtr created = tracks.back();
    EXPECT_EQ(at(created->getCenterKnob(), 4), (Point{150, 60}));
    EXPECT_TRUE(created->isUserKeyframe(4));
    EXPECT_EQ(selectedNames(), std::vector<std::string>{created->getScriptName_mt_safe()});
    ASSERT_EQ(gui->pushed.size(), 1u);

    // Over an existing centre the press drags that track, its offset as Control is held.
    press({100, 100});
    EXPECT_EQ(state().pointerState, eTrackerMouseStateDraggingOffset);
    EXPECT_EQ(state().draggedTrack, existing);
    release({100, 100});
    context->getAllMarkers(&tracks);
    EXPECT_EQ(tracks.size(), 2u);
    keyUp(eKeyAltLeft);
    keyUp(eKeyControlLeft);
    EXPECT_FALSE(state().addTrackModeActive);
    EXPECT_EQ(gui->pushed.size(), 1u);

    gui->pushed.front()->undo();
    EXPECT_EQ(context->getMarkerIndex(created), -1);
    gui->pushed.front()->redo();
    EXPECT_EQ(context->getMarkerIndex(created), 1);
    EXPECT_EQ(at(created->getCenterKnob(), 4), (Point{150, 60}));
    node->setNodeGuiPointer(nullptr);
}

TEST_F(TrackerPointerTest, EachDragOfATrackIsOneUndoStepThatTakesItBackExactly) {
    const auto gui = std::make_shared<UndoStackGui>();
    node->setNodeGuiPointer(gui);
    struct Case {
        const char* handle;
        bool control;
        Point from, to;
    };
    // A track at (100, 100) with a pattern of half-size 10 and a search window of half-size 20.
    const Case cases[] = {
        {"centre", false, {100, 100}, {106, 97}},
        {"offset", true, {100, 100}, {104, 103}},
        {"pattern edge", false, {110, 100}, {113, 100}},
        {"pattern corner", true, {90, 110}, {92, 113}},
        {"search corner", true, {80, 80}, {76, 77}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handle);
        gui->pushed.clear();
        const TrackMarkerPtr track = makeTrack({100, 100});
        // Animated already: a key at 3 and one at 8, the drag adds one at 5.
        track->getCenterKnob()->setValuesAtTime(3, 100, 100, ViewSpec::all(), eValueChangedReasonPluginEdited);
        track->getCenterKnob()->setValuesAtTime(8, 100, 100, ViewSpec::all(), eValueChangedReasonPluginEdited);
        track->setUserKeyframe(3);
        select({track});
        seek(5);
        const std::vector<double> before = placementOf(*track);

        if (c.control) keyDown(eKeyControlLeft);
        drag(c.from, c.to);
        if (c.control) keyUp(eKeyControlLeft);
        const std::vector<double> after = placementOf(*track);
        ASSERT_NE(after, before);
        ASSERT_EQ(gui->pushed.size(), 1u);

        gui->pushed.back()->undo();
        EXPECT_EQ(placementOf(*track), before);
        EXPECT_FALSE(track->isUserKeyframe(5));
        gui->pushed.back()->redo();
        EXPECT_EQ(placementOf(*track), after);
        context->removeMarker(track);
    }

    // Two drags are two steps, undone one after the other; a press and release without motion is none.
    gui->pushed.clear();
    seek(1);
    const TrackMarkerPtr track = makeTrack({100, 100});
    const std::vector<double> start = placementOf(*track);
    drag({100, 100}, {105, 100});
    const std::vector<double> middle = placementOf(*track);
    drag({105, 100}, {105, 108});
    press({105, 108});
    release({105, 108});
    ASSERT_EQ(gui->pushed.size(), 2u);
    EXPECT_EQ(at(track->getCenterKnob(), 1), (Point{105, 108}));
    gui->pushed[1]->undo();
    EXPECT_EQ(placementOf(*track), middle);
    gui->pushed[0]->undo();
    EXPECT_EQ(placementOf(*track), start);
    gui->pushed[0]->redo();
    gui->pushed[1]->redo();
    EXPECT_EQ(at(track->getCenterKnob(), 1), (Point{105, 108}));
    node->setNodeGuiPointer(nullptr);
}

TEST_F(TrackerPointerTest, EachNudgeFromTheKeysIsOneUndoStepOverEveryMovedTrack) {
    const auto gui = std::make_shared<UndoStackGui>();
    node->setNodeGuiPointer(gui);
    seek(5);
    const TrackMarkerPtr a = makeTrack({50, 50});
    const TrackMarkerPtr b = makeTrack({100, 50});
    const TrackMarkerPtr off = makeTrack({150, 50});
    off->getEnabledKnob()->setValue(false);
    // Animated already: a key at 3 and one at 8, the nudge adds one at 5.
    a->getCenterKnob()->setValuesAtTime(3, 50, 50, ViewSpec::all(), eValueChangedReasonPluginEdited);
    a->getCenterKnob()->setValuesAtTime(8, 50, 50, ViewSpec::all(), eValueChangedReasonPluginEdited);
    a->setUserKeyframe(3);
    select({a, b, off});
    magnifier->hasWindow = true;
    magnifier->window = RectD(0, 200, 100, 300);
    move({50, 250});

    const std::vector<double> aStart = placementOf(*a), bStart = placementOf(*b), offStart = placementOf(*off);
    ASSERT_TRUE(interact->nudgeSelectedTracks(1, 0));
    const std::vector<double> aMiddle = placementOf(*a), bMiddle = placementOf(*b);
    ASSERT_TRUE(interact->nudgeSelectedTracks(0, -1));
    ASSERT_EQ(gui->pushed.size(), 2u);
    EXPECT_EQ(at(a->getCenterKnob(), 5), (Point{51, 49}));
    EXPECT_EQ(at(b->getCenterKnob(), 5), (Point{101, 49}));
    const std::vector<double> aEnd = placementOf(*a), bEnd = placementOf(*b);

    gui->pushed[1]->undo();
    EXPECT_EQ(placementOf(*a), aMiddle);
    EXPECT_EQ(placementOf(*b), bMiddle);
    gui->pushed[0]->undo();
    EXPECT_EQ(placementOf(*a), aStart);
    EXPECT_EQ(placementOf(*b), bStart);
    EXPECT_FALSE(a->isUserKeyframe(5) || b->isUserKeyframe(5));
    EXPECT_EQ(placementOf(*off), offStart);
    gui->pushed[0]->redo();
    gui->pushed[1]->redo();
    EXPECT_EQ(placementOf(*a), aEnd);
    EXPECT_EQ(placementOf(*b), bEnd);

    // A nudge that moves nothing records nothing.
    select({off});
    EXPECT_FALSE(interact->nudgeSelectedTracks(0, 1));
    EXPECT_EQ(gui->pushed.size(), 2u);
    node->setNodeGuiPointer(nullptr);
}

TEST_F(TrackerPointerTest, TheMagnificationWindowResizesZoomsMovesTheTrackAndSeeksFromTheStrip) {
    const TrackMarkerPtr track = makeTrack({100, 100});
    select({track});
    // The selection made it the magnified track; its picture arrives.
    interact->state().magWindowVisible = true;
    magnifier->hasWindow = true;
    magnifier->window = RectD(0, 200, 100, 300);
    magnifier->strip = RectD(100, 200, 300, 300);
    magnifier->stripKey = 12;

    // Resizing: the size follows the pointer in widget pixels, and never falls below 10.
    const KnobIntPtr size = knob<KnobInt>("magWindowSize");
    press({100, 200});
    EXPECT_EQ(state().pointerState, eTrackerMouseStateResizingMagWindow);
    move({101, 201});
    EXPECT_EQ(size->getValue(), 202);
    move({-100, 201});
    EXPECT_EQ(size->getValue(), 10);
    release({-100, 201});

    // Zooming with Shift, around the track's point in the window ((50, 250) for a centred search window).
    keyDown(eKeyShiftLeft);
    press({60, 250});
    EXPECT_EQ(state().pointerState, eTrackerMouseStateScalingMagWindow);
    move({55, 250});
    EXPECT_DOUBLE_EQ(state().magWindowZoomX, 0.5);
    EXPECT_DOUBLE_EQ(state().magWindowZoomY, 0.5);
    EXPECT_TRUE(keyUp(eKeyShiftLeft));  // releasing Shift ends the zoom
    EXPECT_EQ(state().pointerState, eTrackerMouseStateIdle);
    release({55, 250});

    // A search window of no size puts the track's point at the window's corner instead of dividing by zero.
    for (const KnobDoublePtr& corner : {track->getSearchWindowBottomLeftKnob(), track->getSearchWindowTopRightKnob()}) {
        corner->setValues(0, 0, ViewSpec::all(), eValueChangedReasonPluginEdited);
    }
    keyDown(eKeyShiftLeft);
    press({40, 240});
    move({20, 220});
    keyUp(eKeyShiftLeft);
    release({20, 220});
    EXPECT_DOUBLE_EQ(state().magWindowZoomX, 0.25);  // from the corner (0, 200): half the distance
    for (const KnobDoublePtr& corner : {track->getSearchWindowBottomLeftKnob(), track->getSearchWindowTopRightKnob()}) {
        corner->setValues(corner == track->getSearchWindowTopRightKnob() ? 20 : -20,
                          corner == track->getSearchWindowTopRightKnob() ? 20 : -20, ViewSpec::all(),
                          eValueChangedReasonPluginEdited);
    }

    // Without Shift a drag inside moves the track by the pointer's movement times the zoom, 0.25 now.
    press({20, 220});
    EXPECT_EQ(state().pointerState, eTrackerMouseStateDraggingInMagWindow);
    move({24, 210});
    release({24, 210});
    EXPECT_EQ(at(track->getCenterKnob(), 1), (Point{101, 97.5}));

    EXPECT_TRUE(press({150, 250}));
    release({150, 250});
    EXPECT_EQ(viewer->getTimeline()->currentFrame(), 12);
}

TEST_F(TrackerPointerTest, HoveringTheMagnificationWindowAndItsStripSetsTheirCursors) {
    /// The node's GUI keeps the last cursor it was given.
    struct CursorGui : FakeNodeGui {
        int cursor = -1;
        void setCurrentCursor(CursorEnum c) override { cursor = static_cast<int>(c); }
    };
    const auto gui = std::make_shared<CursorGui>();
    node->setNodeGuiPointer(gui);
    select({makeTrack({400, 100})});
    interact->state().magWindowVisible = true;
    magnifier->hasWindow = true;
    magnifier->window = RectD(0, 200, 100, 300);
    magnifier->strip = RectD(100, 200, 300, 300);
    magnifier->stripKey = 12;

    // The default, pointing-hand, forward-diagonal and all-directions cursors.
    const struct {
        const char* what;
        Point pos;
        bool shown;
        int cursor;
    } cases[] = {
        {"the resize anchor", {100, 200}, true, 14}, {"inside the window", {50, 250}, true, 15},
        {"a thumbnail", {150, 250}, true, 9},        {"elsewhere", {400, 400}, true, 0},
        {"a hidden window", {50, 250}, false, 0},    {"a hidden strip", {150, 250}, false, 0},
    };
    for (const auto& c : cases) {
        interact->state().magWindowVisible = c.shown;
        gui->cursor = -1;
        EXPECT_EQ(move(c.pos), c.cursor != 0) << c.what;  // a redraw only over the window or the strip
        EXPECT_EQ(gui->cursor, c.cursor) << c.what;
    }

    // With Shift held inside the window the hover hints at the zoom.
    interact->state().magWindowVisible = true;
    keyDown(eKeyShiftLeft);
    move({50, 250});
    EXPECT_EQ(state().hoverHandle, eTrackerHoverMagWindowScaleHint);
    move({400, 400});
    EXPECT_EQ(state().hoverHandle, eTrackerHoverNone);
    keyUp(eKeyShiftLeft);
    node->setNodeGuiPointer(nullptr);
}

TEST_F(TrackerPointerTest, ADragEndsQuietlyWhenItsTrackGoesAndNothingIsHitWhileThePageIsHidden) {
    const TrackMarkerPtr track = makeTrack({100, 100});
    press({100, 100});
    context->removeMarker(track);
    EXPECT_FALSE(move({110, 110}));
    EXPECT_EQ(at(track->getCenterKnob(), 1), (Point{100, 100}));
    release({110, 110});

    const TrackMarkerPtr hidden = makeTrack({100, 100});
    context->getTrackingPageKnob()->setSecret(true);
    EXPECT_FALSE(press({100, 100}));
    EXPECT_EQ(state().pointerState, eTrackerMouseStateIdle);
    move({110, 110});
    EXPECT_EQ(state().hoverHandle, eTrackerHoverNone);
    release({110, 110});
    EXPECT_EQ(at(hidden->getCenterKnob(), 1), (Point{100, 100}));
    EXPECT_FALSE(keyDown(eKeyControlLeft) || keyDown(eKeyAltLeft));
    EXPECT_FALSE(state().addTrackModeActive);

    // The selection rectangle selects and clears nothing, but the keyframe strip still seeks.
    select({hidden});
    tracker->onInteractViewportSelectionUpdated(RectD(400, 400, 500, 500), true);
    tracker->onInteractViewportSelectionCleared();
    EXPECT_EQ(selectedNames(), std::vector<std::string>{hidden->getScriptName_mt_safe()});
    magnifier->strip = RectD(100, 200, 300, 300);
    magnifier->stripKey = 9;
    EXPECT_TRUE(press({150, 250}));
    release({150, 250});
    EXPECT_EQ(viewer->getTimeline()->currentFrame(), 9);
}

TEST_F(TrackerPointerTest, ThePointTestsCompareInWidgetPixelsWithTheEdgesIncluded) {
    const TrackMarkerPtr track = makeTrack({100, 100});  // at widget (200, 400)
    const struct {
        double x, y;
        bool near;
    } cases[] = {{206, 394, true}, {194, 406, true}, {206.5, 400, false}, {200, 393.5, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(interact->isNearbyPoint(track->getCenterKnob(), c.x, c.y, 6, now()), c.near) << c.x << " " << c.y;
    }
    EXPECT_TRUE(interact->isNearbyPoint(QPointF(100, 100), 200, 400, 0));
    tracker->setCurrentViewportForOverlays_public(nullptr);
    EXPECT_FALSE(interact->isNearbyPoint(track->getCenterKnob(), 200, 400, 6, now()));
}

TEST_F(TrackerPointerTest, HoveringNamesTheHandleUnderThePointer) {
    const TrackMarkerPtr track = makeTrack({100, 100});
    const struct {
        Point pos;
        TrackerHoverStateEnum want;
    } cases[] = {{{100, 100}, eTrackerHoverCenter},
                 {{90, 110}, eTrackerHoverNone},  // not selected yet
                 {{500, 500}, eTrackerHoverNone}};
    for (const auto& c : cases) {
        move(c.pos);
        EXPECT_EQ(state().hoverHandle, c.want) << c.pos.x << " " << c.pos.y;
    }
    select({track});
    move({120, 100});  // search right mid-point
    EXPECT_EQ(state().hoverHandle, eTrackerHoverSearchRightEdge);
    EXPECT_EQ(state().hoveredTrack, track);
}

}  // namespace
}  // namespace Ombrix::Test
