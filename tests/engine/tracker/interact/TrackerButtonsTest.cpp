/*
 * Presses the tracker node's buttons and checks the runs, centre keys, user keyframes, selection,
 * magnifier calls and undo steps that follow. A test usually makes tracks, selects them, seeks to
 * a frame and presses; the button works on the selection and time in force at that moment. Where a
 * run is expected, the test waits for its end before reading keys, and pending events are
 * processed before their effects are checked. The fake viewer widget supplies the frame range, the
 * log lists the context's signals, and an undo stack set on the node collects the pushed commands
 * for the test to undo and redo by hand.
 */
#include "tests/engine/tracker/interact/TrackerInteractTest.h"

namespace Ombrix::Test {
namespace {

using TrackerButtonsTest = TrackerInteractTest;

/// Presses a button of the node as a user does.
#define PRESS(name) \
    tracker->knobChanged(node->getKnobByName(name).get(), eValueChangedReasonUserEdited, ViewSpec::current(), 0., true)

TEST_F(TrackerButtonsTest, TheRangeButtonFillsUnsetValuesFromTheViewerAndTogglesTheDialog) {
    widget->answer([](FakeViewerWidget::Answers& a) {
        a.first = 3;
        a.last = 42;
    });
    const KnobGroupPtr dialog = knob<KnobGroup>("trackRangeDialog");
    // Set before the dialog opens, so 30 counts as the user's value and the viewer's 42 must not
    // replace it. The first frame is still unset and takes the viewer's 3.
    knob<KnobInt>("lastFrame")->setValue(30);
    PRESS("trackRange");
    EXPECT_TRUE(dialog->getValue());
    EXPECT_EQ(knob<KnobInt>("firstFrame")->getValue(), 3);
    EXPECT_EQ(knob<KnobInt>("lastFrame")->getValue(), 30);  // the user's value stays
    EXPECT_EQ(knob<KnobInt>("frameStep")->getValue(), 1);
    // The second press closes the dialog. It must not fill values again, or this 5 would go back
    // to 3.
    knob<KnobInt>("firstFrame")->setValue(5);
    PRESS("trackRange");
    EXPECT_FALSE(dialog->getValue());
    EXPECT_EQ(knob<KnobInt>("firstFrame")->getValue(), 5);

    // Without a viewer drawing the node there is no range to take.
    tracker->setCurrentViewportForOverlays_public(nullptr);
    // The dialog is closed at this point, so a press that merely toggled it would open it.
    PRESS("trackRange");
    EXPECT_FALSE(dialog->getValue());
}

TEST_F(TrackerButtonsTest, TrackingTheCurrentKeyframeSegmentRunsBetweenTheKeysAroundTheTime) {
    // The footage knows where each feature lies on any frame, which gives the keys their positions
    // and the tracked result its reference.
    const std::vector<Feature> features = effectOf<FootageEffect>(footage)->features;
    std::list<TrackMarkerPtr> tracks;
    for (const Feature& feature : features) {
        const TrackMarkerPtr track = makeTrack({0, 0});
        for (int key : {10, 20}) {
            track->getCenterKnob()->setValuesAtTime(key, feature.x(key), feature.y(key), ViewSpec::all(),
                                                    eValueChangedReasonPluginEdited);
            // The centre key puts the track on its feature at this frame; the user keyframe marks
            // the frame as an end of a segment.
            track->setUserKeyframe(key);
        }
        tracks.push_back(track);
    }
    select(tracks);
    const TrackMarkerPtr track = tracks.front();
    // The cases share their tracks, so their order matters: the first two must leave the keys at
    // 10 and 20 alone before the last one fills in 11 to 19.
    const struct {
        int time;
        bool runs;
        std::vector<int> keyed;  ///< The centre keys after the run.
    } cases[] = {
        {25, false, {10, 20}},  // after the last keyframe: nothing
        {5, true, {10, 20}},    // (10, 11): the reference frame only
        {15, true, {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        log->clear();
        seek(c.time);
        PRESS("trackCurrentKey");
        // Only a press that starts a run has an end to wait for.
        if (c.runs) waitForRun();
        processEvents();
        // An empty log is as much a result as a line in it: at time 25 no run may start at all.
        EXPECT_EQ(log->linesOf("started"), c.runs ? std::vector<std::string>{"started 1"} : std::vector<std::string>{});
        EXPECT_EQ(centerKeys(*track), c.keyed);
    }
    // Frame 15 was not keyed by hand, so its position comes from the tracking; it has to lie
    // within a tenth of a pixel of the feature in each direction.
    EXPECT_NEAR(at(track->getCenterKnob(), 15).x, features[0].x(15), 0.1);
    EXPECT_NEAR(at(track->getCenterKnob(), 15).y, features[0].y(15), 0.1);
}

TEST_F(TrackerButtonsTest, ForwardTracksToTheViewersLastFrameAndTheTogglesShowTheRun) {
    widget->answer([](FakeViewerWidget::Answers& a) {
        a.first = 1;
        a.last = 8;
    });
    const Feature feature = effectOf<FootageEffect>(footage)->features[1];
    seek(4);
    const TrackMarkerPtr track = makeTrack({feature.x(4), feature.y(4)});
    select({track});
    // The toggle is unchecked again once the run is over, so its state has to be sampled while the
    // start is announced.
    bool checkedWhileRunning = false;
    // Declared after the flag, so it is destroyed first and the connection ends before the
    // variable that the lambda refers to.
    QObject receiver;
    QObject::connect(context.get(), &TrackerContext::trackingStarted, &receiver,
                     [&](int) { checkedWhileRunning = knob<KnobButton>("trackFW")->getValue(); });
    PRESS("trackFW");
    waitForRun();
    // The viewer's last frame, 8, is tracked too, and its first frame, 1, plays no part: the run
    // begins at the current time.
    EXPECT_EQ(centerKeys(*track), (std::vector<int>{4, 5, 6, 7, 8}));
    EXPECT_TRUE(checkedWhileRunning);
    EXPECT_FALSE(knob<KnobButton>("trackFW")->getValue());
    EXPECT_FALSE(state().trackingInProgress);

    // Backward while a run goes on stops it and starts nothing.
    log->clear();
    // From 60 back to 1 there are 59 frames to track, which leaves time for the second press to
    // come while the run goes on.
    seek(60);
    widget->answer([](FakeViewerWidget::Answers& a) { a.first = 1; });
    PRESS("trackBW");
    // The run must have started before the second press, or that press would not find one to stop.
    // The deadline keeps this loop from waiting forever if no start is logged.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (log->linesOf("started").empty() && std::chrono::steady_clock::now() < deadline) processEvents();
    PRESS("trackBW");
    waitForRun();
    // A single line shows that the second press started no further run.
    EXPECT_EQ(log->linesOf("started"), std::vector<std::string>{"started -1"});
    EXPECT_FALSE(knob<KnobButton>("trackBW")->getValue());
    EXPECT_LT(centerKeys(*track).size(), 4u + 59u);
}

TEST_F(TrackerButtonsTest, NextAndPreviousTrackOneFrameAndAllKeyframesTheSpanOfTheSelectedTracksKeys) {
    const std::vector<Feature> features = effectOf<FootageEffect>(footage)->features;
    std::vector<TrackMarkerPtr> tracks;
    for (const Feature& feature : features) {
        const TrackMarkerPtr track = makeTrack({0, 0});
        track->getCenterKnob()->setValuesAtTime(10, feature.x(10), feature.y(10), ViewSpec::all(),
                                                eValueChangedReasonPluginEdited);
        track->setUserKeyframe(10);
        tracks.push_back(track);
    }
    // Only the last track has a user keyframe at 13. The first track is still expected to reach
    // 13, which shows that the span covers the keys of the whole selection: 10 from all of them,
    // 13 from this one.
    tracks.back()->setUserKeyframe(13);
    select({tracks.begin(), tracks.end()});
    // Written anew at each start, so every case compares the value of its own run.
    bool backwardChecked = false;
    QObject receiver;
    QObject::connect(context.get(), &TrackerContext::trackingStarted, &receiver,
                     [&](int) { backwardChecked = knob<KnobButton>("trackBW")->getValue(); });
    // The keys of one case stay for the next: 11 comes from the first press, 9 from the second,
    // and the third adds 12 and 13.
    const struct {
        const char* button;
        std::string started;
        std::vector<int> keyed;  ///< The first track's centre keys after the run.
        bool backward;
    } cases[] = {
        {"trackNext", "started 1", {10, 11}, false},
        {"trackPrevious", "started -1", {9, 10, 11}, true},
        // From the first keyframe of either track to the last, that one included.
        {"trackAllKeys", "started 1", {9, 10, 11, 12, 13}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        log->clear();
        seek(10);  // the viewer follows each run
        PRESS(c.button);
        waitForRun();
        EXPECT_EQ(log->linesOf("started"), std::vector<std::string>{c.started});
        EXPECT_EQ(backwardChecked, c.backward);
        EXPECT_EQ(centerKeys(*tracks.front()), c.keyed);
    }
    EXPECT_NEAR(at(tracks.front()->getCenterKnob(), 13).x, features[0].x(13), 0.1);
    EXPECT_FALSE(knob<KnobButton>("trackBW")->getValue());
}

TEST_F(TrackerButtonsTest, AForwardPressOnTheLastFrameLeavesTheToggleUnchecked) {
    // One track over one frame: the run announces neither start nor end.
    widget->answer([](FakeViewerWidget::Answers& a) { a.last = 8; });
    seek(8);
    select({makeTrack({100, 90})});
    // With no end announced, nothing later would uncheck the toggle, so the press has to do it
    // before it returns. For the same reason there is no run to wait for here.
    const KnobButtonPtr forward = knob<KnobButton>("trackFW");
    forward->setValue(true);  // as the press checks it
    PRESS("trackFW");
    EXPECT_FALSE(forward->getValue());
}

TEST_F(TrackerButtonsTest, KeyframeAndResetButtonsActOnEverySelectedTrack) {
    seek(6);
    const TrackMarkerPtr a = makeTrack({50, 50});
    const TrackMarkerPtr b = makeTrack({100, 50});
    const TrackMarkerPtr c = makeTrack({150, 50});
    // Stands on the same frame as the others but outside the selection, so it shows whether a
    // button reaches too far.
    const TrackMarkerPtr unselected = makeTrack({200, 50});
    select({a, b, c});
    // Making and selecting the tracks may have called the magnifier already; the counts below are
    // meant for the press alone.
    magnifier->calls.clear();
    PRESS("setPatternKey");
    processEvents();
    for (const TrackMarkerPtr& t : {a, b, c}) EXPECT_TRUE(t->isUserKeyframe(6)) << t->getScriptName_mt_safe();
    EXPECT_FALSE(unselected->isUserKeyframe(6));
    // One thumbnail for each selected track, and below, one dropped for each when its key is
    // removed.
    EXPECT_EQ(magnifier->count("thumbnail"), 3u);
    PRESS("removePatternKey");
    processEvents();
    EXPECT_FALSE(a->isUserKeyframe(6));
    EXPECT_EQ(magnifier->count("drop"), 3u);

    a->getOffsetKnob()->setValues(4, 5, ViewSpec::all(), eValueChangedReasonPluginEdited);
    PRESS("resetTrackOffset");
    EXPECT_EQ(at(a->getOffsetKnob(), 6), (Point{0, 0}));

    // A reset deselects the tracks while it runs, and selects them again.
    log->clear();
    PRESS("resetTrack");
    // One line for the deselection and one for the selection that brings the three tracks back.
    EXPECT_EQ(log->linesOf("changed").size(), 2u);
    EXPECT_EQ(selectedNames().size(), 3u);
}

TEST_F(TrackerButtonsTest, EachClickOfAPatternKeyButtonIsOneUndoStepOverTheSelectedTracks) {
    const auto gui = std::make_shared<UndoStackGui>();
    node->setNodeGuiPointer(gui);
    const TrackMarkerPtr a = makeTrack({50, 50});
    const TrackMarkerPtr b = makeTrack({100, 50});
    // Only `a` has a key at 2. Removing at that frame therefore changes one of the two selected
    // tracks, and with `b` alone it changes none.
    a->setUserKeyframe(2);
    select({a, b});
    seek(6);
    PRESS("setPatternKey");
    // Two tracks get a key, yet one command is pushed: the step belongs to the click, not to the
    // track.
    ASSERT_EQ(gui->pushed.size(), 1u);
    seek(2);
    PRESS("removePatternKey");
    ASSERT_EQ(gui->pushed.size(), 2u);
    EXPECT_FALSE(a->isUserKeyframe(2));
    // A click that changes no key is no step: b has no key at 2.
    select({b});
    PRESS("removePatternKey");
    EXPECT_EQ(gui->pushed.size(), 2u);

    // Commands are undone from the last to the first, as a stack would do it, since each one
    // expects the state that it left behind.
    gui->pushed[1]->undo();
    EXPECT_TRUE(a->isUserKeyframe(2));
    gui->pushed[0]->undo();
    for (const TrackMarkerPtr& t : {a, b}) EXPECT_FALSE(t->isUserKeyframe(6)) << t->getScriptName_mt_safe();
    // Undoing the first click takes away what it set at 6 and leaves the key at 2, which was there
    // before.
    EXPECT_TRUE(a->isUserKeyframe(2));
    // Redone in their first order, the steps end where the clicks did: 6 set on both tracks, 2
    // gone from `a`.
    gui->pushed[0]->redo();
    gui->pushed[1]->redo();
    std::set<int> keysOfA, keysOfB;
    a->getUserKeyframes(&keysOfA);
    b->getUserKeyframes(&keysOfB);
    EXPECT_EQ(keysOfA, std::set<int>{6});
    EXPECT_EQ(keysOfB, std::set<int>{6});
    node->setNodeGuiPointer(nullptr);
}

TEST_F(TrackerButtonsTest, ClearingAnimationBeforeAndAfterTheTimeKeepsTheOtherSideAndEachClickIsOneUndoStep) {
    const auto gui = std::make_shared<UndoStackGui>();
    node->setNodeGuiPointer(gui);
    const TrackMarkerPtr track = makeTrack({50, 50});
    for (int frame : {2, 5, 8}) {
        // The x value carries the frame, 52 at frame 2, so the undo can be checked for the right
        // position and not just for a key.
        track->getCenterKnob()->setValuesAtTime(frame, 50 + frame, 50, ViewSpec::all(),
                                                eValueChangedReasonPluginEdited);
    }
    // The error has a key of its own at 8, after the current time, so the forward clearing has to
    // remove it together with the centre's.
    track->getErrorKnob()->setValueAtTime(8, 0.25, ViewSpec::all(), 0);
    select({track});
    seek(5);
    PRESS("clearAnimationBw");
    // The key at the current time survives both directions: backward takes 2, forward takes 8, and
    // 5 remains.
    EXPECT_EQ(centerKeys(*track), (std::vector<int>{5, 8}));
    PRESS("clearAnimationFw");
    EXPECT_EQ(centerKeys(*track), std::vector<int>{5});
    EXPECT_EQ(track->getErrorKnob()->getKeyFramesCount(ViewSpec::current(), 0), 0);

    // Clearing it all touches the selected tracks only.
    const TrackMarkerPtr other = makeTrack({80, 50});
    other->getCenterKnob()->setValuesAtTime(2, 80, 52, ViewSpec::all(), eValueChangedReasonPluginEdited);
    PRESS("clearAnimation");
    EXPECT_TRUE(centerKeys(*track).empty());
    EXPECT_EQ(centerKeys(*other), std::vector<int>{2});
    track->getOffsetKnob()->setValues(4, 5, ViewSpec::all(), eValueChangedReasonPluginEdited);
    PRESS("resetTrackOffset");
    EXPECT_EQ(at(track->getOffsetKnob(), 5), (Point{0, 0}));
    PRESS("clearAnimation");  // nothing left to clear: no step
    // Four of the five clicks changed something: backward, forward, offset and the first full
    // clearing. In the order of the clicks, index 2 is the full clearing and index 3 the offset.
    ASSERT_EQ(gui->pushed.size(), 4u);

    // Undone one after the other, the clicks give back what each took.
    gui->pushed[3]->undo();
    EXPECT_EQ(at(track->getOffsetKnob(), 5), (Point{4, 5}));
    gui->pushed[2]->undo();
    // The full clearing had only the key at 5 left to take, so that is all its undo returns; 8 and
    // 2 come back with the two steps before it.
    EXPECT_EQ(centerKeys(*track), std::vector<int>{5});
    gui->pushed[1]->undo();
    gui->pushed[0]->undo();
    EXPECT_EQ(centerKeys(*track), (std::vector<int>{2, 5, 8}));
    EXPECT_EQ(at(track->getCenterKnob(), 2), (Point{52, 50}));
    EXPECT_EQ(track->getErrorKnob()->getKeyFramesCount(ViewSpec::current(), 0), 1) << "the error keeps its key";
    EXPECT_EQ(centerKeys(*other), std::vector<int>{2});
    // Only the first step is redone, so 2 goes and 8 stays.
    gui->pushed[0]->redo();
    EXPECT_EQ(centerKeys(*track), (std::vector<int>{5, 8}));

    // A reset of the track is one step too, which gives back its keys and its user keyframes.
    track->setUserKeyframe(5);
    PRESS("resetTrack");
    // The list still holds the steps that were undone, so the reset is the fifth entry, at index
    // 4.
    ASSERT_EQ(gui->pushed.size(), 5u);
    EXPECT_TRUE(centerKeys(*track).empty());
    EXPECT_FALSE(track->isUserKeyframe(5));
    // The reset selects the track again when it is done, and its undo below must leave the same
    // selection.
    EXPECT_EQ(selectedNames(), std::vector<std::string>{track->getScriptName_mt_safe()});
    gui->pushed[4]->undo();
    EXPECT_EQ(centerKeys(*track), (std::vector<int>{5, 8}));
    EXPECT_TRUE(track->isUserKeyframe(5));
    EXPECT_EQ(selectedNames(), std::vector<std::string>{track->getScriptName_mt_safe()});
    node->setNodeGuiPointer(nullptr);
}

TEST_F(TrackerButtonsTest, TheViewerTogglesReachTheContext) {
    // The two toggles get opposite values in each round, so a button that reached the wrong
    // setting would show; two rounds try both values of each.
    for (const bool on : {false, true}) {
        // The press only announces a change. The value has to be set before it, as the handler
        // takes the new state from the button.
        knob<KnobButton>("refreshViewer")->setValue(on);
        PRESS("refreshViewer");
        EXPECT_EQ(context->isUpdateViewerWhileTracking(), on);
        knob<KnobButton>("centerViewer")->setValue(!on);
        PRESS("centerViewer");
        EXPECT_EQ(context->isCenterViewerOnTrack(), !on);
    }
}

TEST_F(TrackerButtonsTest, TheMagnifiedTrackFollowsASingleSelection) {
    const TrackMarkerPtr a = makeTrack({50, 50});
    const TrackMarkerPtr b = makeTrack({100, 50});
    a->setUserKeyframe(3);
    a->setUserKeyframe(9);
    // Deals with what making the tracks and keys left pending, so that the cleared list records
    // the selection alone.
    processEvents();
    magnifier->calls.clear();
    select({a});
    processEvents();
    EXPECT_EQ(state().magnifiedTrack.lock(), a);
    // One refresh of the magnified picture, then one thumbnail for each user keyframe, in the
    // order of the frames.
    EXPECT_EQ(magnifier->calls, (std::vector<std::string>{"refresh", "thumbnail " + a->getScriptName_mt_safe() + " 3",
                                                          "thumbnail " + a->getScriptName_mt_safe() + " 9"}));
    interact->state().magWindowVisible = true;  // its picture arrived
    select({a, b});
    processEvents();
    // With two tracks selected there is no single one to magnify, so the window is hidden.
    EXPECT_FALSE(state().magWindowVisible);
    magnifier->calls.clear();
    select({a});
    processEvents();
    EXPECT_TRUE(state().magWindowVisible);
    EXPECT_TRUE(magnifier->calls.empty());  // shown again without a new render

    // After a project load the thumbnails of the selected tracks are made again.
    node->s_refreshPreviewsAfterProjectLoadRequested();
    processEvents();
    // One for each user keyframe of `a`, the only selected track: 3 and 9. The list was empty
    // before the signal.
    EXPECT_EQ(magnifier->count("thumbnail"), 2u);
}

}  // namespace
}  // namespace Ombrix::Test
