/*
 * Checks the tracker's modifier keys, its nudging and its selection rectangle. Key events pass
 * through the fixture to the overlay handlers, and add-track mode is read both from the interact's
 * state and from the "addTrack" button, which have to agree. Nudges are called on the interact
 * directly and depend on the last pointer motion, while rectangles go straight to the tracker's
 * viewport callbacks.
 */
#include "tests/engine/tracker/interact/TrackerInteractTest.h"

namespace Ombrix::Test {
namespace {

using TrackerKeysTest = TrackerInteractTest;

TEST_F(TrackerKeysTest, ControlWithAltTurnsAddTrackModeOnUntilEitherIsReleased) {
    struct Step {
        bool down;
        Key key;
        // What the handler must return for this event; `mode` is the state expected right after
        // it.
        bool used;
        bool mode;
    };
    const struct {
        const char* what;
        std::vector<Step> steps;
    } cases[] = {
        {"Control then Alt, Control up",
         {{true, eKeyControlLeft, false, false},
          {true, eKeyAltLeft, true, true},
          {false, eKeyControlLeft, true, false}}},
        {"Alt then right Control, Alt up",
         {{true, eKeyAltRight, false, false},
          {true, eKeyControlRight, true, true},
          {false, eKeyAltRight, true, false}}},
        {"Shift held first",
         {{true, eKeyShiftLeft, false, false},
          {true, eKeyControlLeft, false, false},
          {true, eKeyAltLeft, false, false},
          {false, eKeyAltLeft, false, false}}},
        {"a release with nothing held", {{false, eKeyControlLeft, false, false}, {true, eKeyAltLeft, false, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const Step& s : c.steps) {
            EXPECT_EQ(s.down ? keyDown(s.key) : keyUp(s.key), s.used) << std::hex << s.key;
            EXPECT_EQ(state().addTrackModeActive, s.mode) << std::hex << s.key;
            EXPECT_EQ(knob<KnobButton>("addTrack")->getValue(), s.mode) << std::hex << s.key;
        }
        // The cases share one fixture and some end with keys still held, such as Alt in the first;
        // dropping them here keeps them out of the next case.
        focusLost();
    }
}

TEST_F(TrackerKeysTest, LosingFocusForgetsHeldKeysAndEndsOnlyAModeTheKeysStarted) {
    // Shift goes down first, which keeps Control with Alt from starting the mode. Both Control
    // keys are held, so taking off just one key per modifier would leave a count behind.
    keyDown(eKeyShiftLeft);
    keyDown(eKeyControlLeft);
    keyDown(eKeyAltLeft);
    keyDown(eKeyControlRight);
    EXPECT_TRUE(focusLost());
    EXPECT_EQ(state().shiftKeyCount + state().controlKeyCount + state().altKeyCount, 0);

    // The window manager kept the releases of Control+Alt: the mode they started ends with the focus.
    keyDown(eKeyControlLeft);
    keyDown(eKeyAltLeft);
    ASSERT_TRUE(state().addTrackModeActive);
    focusLost();
    EXPECT_FALSE(state().addTrackModeActive);
    EXPECT_FALSE(knob<KnobButton>("addTrack")->getValue());

    // The button's mode stays.
    const KnobButtonPtr addTrack = knob<KnobButton>("addTrack");
    // A click is imitated in two steps: the value is set, then knobChanged is called with the
    // user-edited reason. No key is held, so the focus loss has no key-started mode to end.
    addTrack->setValue(true);
    tracker->knobChanged(addTrack.get(), eValueChangedReasonUserEdited, ViewSpec::current(), 0., true);
    ASSERT_TRUE(state().addTrackModeActive);
    focusLost();
    EXPECT_TRUE(state().addTrackModeActive);
}

TEST_F(TrackerKeysTest, NudgingMovesEnabledSelectedTracksOnlyWithThePointerOverTheMagnifiedPattern) {
    seek(3);
    const TrackMarkerPtr a = makeTrack({50, 50});
    const TrackMarkerPtr b = makeTrack({100, 50});
    const TrackMarkerPtr off = makeTrack({150, 50});
    off->getEnabledKnob()->setValue(false);
    select({a, b, off});
    magnifier->hasWindow = true;
    magnifier->window = RectD(0, 200, 100, 300);

    // A nudge takes no position of its own, so this motion decides the result: (500, 500) lies
    // outside the window, (50, 250) inside it.
    move({500, 500});
    EXPECT_FALSE(interact->nudgeSelectedTracks(1, 0));
    move({50, 250});
    EXPECT_TRUE(interact->nudgeSelectedTracks(0, -1));
    EXPECT_EQ(at(a->getCenterKnob(), 3), (Point{50, 49}));
    EXPECT_EQ(at(b->getCenterKnob(), 3), (Point{100, 49}));
    EXPECT_EQ(at(off->getCenterKnob(), 3), (Point{150, 50}));
    EXPECT_TRUE(a->isUserKeyframe(3) && b->isUserKeyframe(3));
    EXPECT_FALSE(off->isUserKeyframe(3));
    // The nudge keys the pattern along with the centre, once, at frame 3.
    EXPECT_EQ(a->getPatternTopLeftKnob()->getKeyFramesCount(ViewSpec::current(), 0), 1);

    // The pointer is still over the window, so the refusal comes from having no enabled track
    // selected.
    select({off});
    EXPECT_FALSE(interact->nudgeSelectedTracks(0, 1));
}

TEST_F(TrackerKeysTest, TheSelectionRectangleSelectsTheEnabledCentresInsideIt) {
    const TrackMarkerPtr a = makeTrack({50, 50});
    const TrackMarkerPtr edge = makeTrack({100, 60});
    const TrackMarkerPtr outside = makeTrack({150, 50});
    const TrackMarkerPtr off = makeTrack({60, 55});
    off->getEnabledKnob()->setValue(false);
    tracker->onInteractViewportSelectionUpdated(RectD(40, 40, 100, 60), false);
    EXPECT_TRUE(selectedNames().empty());  // only on release
    tracker->onInteractViewportSelectionUpdated(RectD(40, 40, 100, 60), true);
    // The centre (100, 60) lies exactly on the rectangle's corner and counts as inside. The one at
    // (60, 55) is inside too but disabled, so it is left out.
    EXPECT_EQ(selectedNames(), (std::vector<std::string>{a->getScriptName_mt_safe(), edge->getScriptName_mt_safe()}));
    tracker->onInteractViewportSelectionUpdated(RectD(400, 400, 500, 500), true);
    EXPECT_TRUE(selectedNames().empty());
    // The rectangle before this emptied the selection, so a track is selected again to give the
    // clear something to remove.
    select({outside});
    tracker->onInteractViewportSelectionCleared();
    EXPECT_TRUE(selectedNames().empty());
}

}  // namespace
}  // namespace Ombrix::Test
