/*
 * Pins down the behaviour of tracks and their context without tracking any picture: naming, order,
 * default sizes, user keyframes, clearing, resetting, cloning and navigation. Most tests build a
 * tracker, create tracks through its context and read the knobs back. Where announcements matter,
 * a ContextLog attached to the context turns its signals into text lines, so their order and
 * arguments can be compared. It is attached after the set-up whose signals should stay out of the
 * log. Tests that depend on the current frame move the application's timeline first.
 */
#include <climits>
#include <set>

#include "engine/animation/Curve.h"
#include "engine/base/time/TimeLine.h"
#include "engine/app/AppInstance.h"
#include "tests/engine/tracker/model/TrackerTest.h"

namespace Ombrix::Test {
namespace {

using testing::ElementsAre;

// Reads one dimension in the current view and leaves the times as they are, fractions included,
// which the tests with a key at 3.7 rely on.
std::vector<double> keyTimes(const KnobDoublePtr& knob, int dimension) {
    std::vector<double> times;
    for (const KeyFrame& key : knob->getCurve(ViewSpec::current(), dimension)->getKeyFrames_mt_safe()) {
        times.push_back(key.getTime());
    }
    return times;
}

TEST_F(TrackerTest, NewTracksAreNamedInOrderCentredOnTheInputAndSizedByTheTrackerDefaults) {
    const NodePtr source = createNode<FrameSourceEffect>();
    const TrackerContextPtr context = contextOf(makeTracker(source));
    // Attached before the first track is created, so that both insertions are recorded with their
    // index.
    const ContextLog log(*context);

    const TrackMarkerPtr first = context->createMarker();
    // Set between the two creations, so the second track alone is made with these sizes. The knobs
    // hold full widths and the track stores half of them on either side of its centre: 20 gives
    // corners at 10 and 60 gives a search window reaching 30.
    context->getDefaultMarkerPatternWinSizeKnob()->setValue(20);
    context->getDefaultMarkerSearchWinSizeKnob()->setValue(60);
    const TrackMarkerPtr second = context->createMarker();

    EXPECT_EQ(first->getScriptName_mt_safe(), "track1");
    EXPECT_EQ(first->getLabel(), "track1");
    EXPECT_EQ(second->getScriptName_mt_safe(), "track2");
    EXPECT_THAT(log.linesOf("inserted"), ElementsAre("inserted track1 0", "inserted track2 1"));

    // The centre of a 1920 x 1080 picture, in canonical units.
    EXPECT_EQ(first->getCenterKnob()->getValue(0), 960.);
    EXPECT_EQ(first->getCenterKnob()->getValue(1), 540.);
    // The tracker's defaults at creation time decide, and later changes leave earlier tracks as they are.
    const struct {
        TrackMarkerPtr track;
        double pattern;
        double search;
    } sizes[] = {{first, 10.5, 35.5}, {second, 10., 30.}};
    // Corners are offsets from the track's centre with y pointing up, so the top left one of the
    // first track is (-10.5, 10.5).
    for (const auto& c : sizes) {
        EXPECT_EQ(c.track->getPatternTopLeftKnob()->getValue(0), -c.pattern);
        EXPECT_EQ(c.track->getPatternTopLeftKnob()->getValue(1), c.pattern);
        EXPECT_EQ(c.track->getPatternBtmRightKnob()->getValue(0), c.pattern);
        EXPECT_EQ(c.track->getPatternBtmRightKnob()->getValue(1), -c.pattern);
        EXPECT_EQ(c.track->getSearchWindowBottomLeftKnob()->getValue(1), -c.search);
        EXPECT_EQ(c.track->getSearchWindowTopRightKnob()->getValue(0), c.search);
    }
    // A track offers one motion model more than the tracker's default does, so an index taken from
    // a track's list need not exist in the other.
    EXPECT_EQ(first->getMotionModelKnob()->getNumEntries(), 6);
    EXPECT_EQ(first->getMotionModelKnob()->getEntries_mt_safe().back().id, "Perspective");
    EXPECT_EQ(context->getDefaultMotionModelKnob()->getNumEntries(), 5);
}

// With no input there is no picture to centre on, so a new track stays at 0 and resetCenter leaves
// the value 5 alone instead of moving it back to 0.
TEST_F(TrackerTest, ATrackWithoutInputKeepsItsCentre) {
    const TrackerContextPtr context = contextOf(makeTracker());
    const TrackMarkerPtr track = context->createMarker();
    EXPECT_EQ(track->getCenterKnob()->getValue(0), 0.);
    track->getCenterKnob()->setValue(5.);
    track->resetCenter();
    EXPECT_EQ(track->getCenterKnob()->getValue(0), 5.);
}

TEST_F(TrackerTest, NewNamesFillTheFirstGap) {
    const TrackerContextPtr context = contextOf(makeTracker());
    const TrackMarkerPtr a = context->createMarker();
    const TrackMarkerPtr b = context->createMarker();
    const TrackMarkerPtr c = context->createMarker();
    // Leaves track1 and track3, so number 2 is free.
    context->removeMarker(b);
    ASSERT_TRUE(a->setScriptName("track1x"));
    // The name track1x must not count as track1: names are compared whole, not by their beginning.
    // With track1 taken again, the next free number is 2, not 4.
    EXPECT_EQ(context->generateUniqueTrackName("track"), "track1");
    ASSERT_TRUE(a->setScriptName("track1"));
    EXPECT_EQ(context->createMarker()->getScriptName_mt_safe(), "track2");
    EXPECT_EQ(c->getScriptName_mt_safe(), "track3");
}

// The name is first turned into a valid identifier and then compared with the names in use. The
// return value tells whether the stored name changed, so a rejected name and the present one both
// give false.
TEST_F(TrackerTest, ScriptNamesAreCheckedInTheFormTheyAreStoredIn) {
    const TrackerContextPtr context = contextOf(makeTracker());
    const TrackMarkerPtr track = context->createMarker();
    const TrackMarkerPtr other = context->createMarker();
    // Takes the name that "a b" turns into, which makes that row a clash although the typed text
    // differs.
    ASSERT_TRUE(other->setScriptName("a_b"));

    const struct {
        std::string name;
        bool changes;
        std::string stored;
    } cases[] = {
        {"", false, "track1"},       {"track1", false, "track1"}, {"a b", false, "track1"},
        {"a_b", false, "track1"},    {"x y", true, "x_y"},        {"???", false, "x_y"},
        {"from", true, "pFrom"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(track->setScriptName(c.name), c.changes) << c.name;
        EXPECT_EQ(track->getScriptName_mt_safe(), c.stored) << c.name;
    }
    // The label is separate from the script name and stays as it was through the renames.
    EXPECT_EQ(track->getLabel(), "track1");
}

TEST_F(TrackerTest, PreviousAndNextTracksWrapOnlyWhenAsked) {
    const TrackerContextPtr context = contextOf(makeTracker());
    const TrackMarkerPtr a = context->createMarker();
    const TrackerContextPtr lonely = contextOf(makeTracker());
    const TrackMarkerPtr only = lonely->createMarker();
    // The two directions differ for a lone track: wrapping backwards arrives at the track itself,
    // while wrapping forwards gives null. Callers that loop must cope with both.
    EXPECT_EQ(lonely->getPrevMarker(only, true), only);
    EXPECT_EQ(lonely->getNextMarker(only, true), nullptr);

    const TrackMarkerPtr b = context->createMarker();
    const TrackMarkerPtr z = context->createMarker();
    // Belongs to the other context, so this one cannot find it. Without wrapping it has no
    // neighbours; with wrapping it gets the last track as previous and the first as next.
    const TrackMarkerPtr absent = lonely->createMarker();
    const struct {
        TrackMarkerPtr track;
        bool loop;
        TrackMarkerPtr previous;
        TrackMarkerPtr next;
    } cases[] = {
        {a, true, z, b}, {a, false, nullptr, b}, {z, true, b, a}, {z, false, b, nullptr}, {b, false, a, z},
        {absent, false, nullptr, nullptr}, {absent, true, z, a},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(context->getPrevMarker(c.track, c.loop), c.previous) << c.track->getScriptName_mt_safe() << c.loop;
        EXPECT_EQ(context->getNextMarker(c.track, c.loop), c.next) << c.track->getScriptName_mt_safe() << c.loop;
    }
}

TEST_F(TrackerTest, AReturningTrackGoesBackToItsPlaceUnderAFreeName) {
    const TrackerContextPtr context = contextOf(makeTracker());
    const TrackMarkerPtr first = context->createMarker();
    context->createMarker();
    context->createMarker();
    const ContextLog log(*context);

    // The local pointer keeps the track alive while it is out of the context, as an undo step
    // would need, and it still carries the name track1.
    context->removeMarker(first);
    EXPECT_EQ(context->getMarkerIndex(first), -1);
    // Takes the freed name, so the returning track is the one that has to be renamed.
    const TrackMarkerPtr newcomer = context->createMarker();
    ASSERT_EQ(newcomer->getScriptName_mt_safe(), "track1");
    context->insertMarker(first, 0);

    EXPECT_EQ(context->getMarkerIndex(first), 0);
    // Names track1 to track3 are in use when the old track returns, so it becomes track4, yet it
    // stands at index 0 again.
    EXPECT_THAT(names(*context), ElementsAre("track4", "track2", "track3", "track1"));
    EXPECT_EQ(context->getMarkerByName("track1"), newcomer);

    const TrackMarkerPtr last = context->createMarker();
    context->removeMarker(last);
    // An index past the end appends: with four tracks left, 10 puts the track at index 4. The
    // signal still carries the requested 10, so a listener cannot take that number as the real
    // position.
    context->insertMarker(last, 10);
    EXPECT_EQ(context->getMarkerIndex(last), 4);
    EXPECT_EQ(log.linesOf("inserted").back(), "inserted track5 10");
}

TEST_F(TrackerTest, TheReferenceFrameIsTheNearestUserKeyframeAndTheLaterOneAtEqualDistance) {
    const TrackMarkerPtr track = contextOf(makeTracker())->createMarker();
    // Without user keyframes the reference is the frame before in tracking direction, time minus
    // step: 7 - 3 = 4, and 7 + 1 = 8 when going backwards.
    const struct {
        int time;
        int step;
        int reference;
    } unkeyed[] = {{7, 1, 6}, {7, -1, 8}, {7, 3, 4}};
    for (const auto& c : unkeyed) EXPECT_EQ(track->getReferenceFrame(c.time, c.step), c.reference) << c.time;

    track->setUserKeyframe(10);
    track->setUserKeyframe(20);
    // Once there are keyframes the step no longer matters. From 14 the distances are 4 and 6, so
    // 10 wins; from 15 both are 5 and the later one, 20, is taken. A keyframe is its own
    // reference.
    const struct {
        int time;
        int step;
        int reference;
    } keyed[] = {{15, 1, 20}, {14, 1, 10}, {16, 1, 20}, {10, 1, 10}, {20, 1, 20}, {5, 1, 10}, {25, 1, 20},
                 {30, -1, 20}};
    for (const auto& c : keyed) EXPECT_EQ(track->getReferenceFrame(c.time, c.step), c.reference) << c.time;

    // The search excludes the given frame itself, and INT_MIN or INT_MAX stands for no keyframe on
    // that side. Callers must test for these before using the result as a frame.
    EXPECT_EQ(track->getPreviousKeyframe(20), 10);
    EXPECT_EQ(track->getPreviousKeyframe(10), INT_MIN);
    EXPECT_EQ(track->getNextKeyframe(10), 20);
    EXPECT_EQ(track->getNextKeyframe(20), INT_MAX);
}

TEST_F(TrackerTest, UserKeyframeChangesAreAnnouncedThroughTheContext) {
    const TrackerContextPtr context = contextOf(makeTracker());
    const TrackMarkerPtr track = context->createMarker();
    const ContextLog log(*context);

    // Setting the same frame twice is announced twice, whereas removing frame 13, which was not
    // set, is silent. Removing all is announced even though none is left by then.
    track->setUserKeyframe(12);
    track->setUserKeyframe(12);
    track->removeUserKeyframe(13);
    track->removeUserKeyframe(12);
    track->removeAllUserKeyframes();

    EXPECT_THAT(log.lines(), ElementsAre("keySet track1 12", "keySet track1 12", "keyRemoved track1 12",
                                         "allKeysRemoved track1"));
    // Starts with a foreign entry to show that getUserKeyframes replaces the content of the set
    // rather than adding to it.
    std::set<int> keys{99};
    track->getUserKeyframes(&keys);
    EXPECT_TRUE(keys.empty());
}

TEST_F(TrackerTest, ClearingRemovesTrackedKeysButThoseAtUserKeyframes) {
    const TrackerContextPtr context = contextOf(makeTracker());
    const struct {
        const char* what;
        // A pointer to the clearing method, so that both directions share one loop. The first
        // letter of the description decides which time is passed: 4 for before, 2 for after.
        void (TrackMarker::*clear)(int);
        std::vector<double> kept;
    } cases[] = {
        {"before 4", &TrackMarker::clearAnimationBeforeTime, {3, 3.7, 4, 5}},
        {"after 2", &TrackMarker::clearAnimationAfterTime, {1, 2, 3, 3.7}},
    };
    for (const auto& c : cases) {
        const TrackMarkerPtr track = context->createMarker();
        track->setUserKeyframe(3);
        const KnobDoublePtr center = track->getCenterKnob();
        // The time given to a clearing method is itself kept. Before 4, keys 1 and 2 go; after 2,
        // keys 4 and 5 go. The key at 3.7 survives both times because it truncates to frame 3, a
        // user keyframe.
        for (double t : {1., 2., 3., 3.7, 4., 5.}) center->setValueAtTime(t, t * 10., ViewSpec::all(), 0);
        // A key on the pattern inside the cleared range, which must stay: clearing does not touch
        // the pattern corners.
        track->getPatternTopLeftKnob()->setValueAtTime(1., 7., ViewSpec::all(), 0);
        ((*track).*c.clear)(c.what[0] == 'b' ? 4 : 2);
        EXPECT_EQ(keyTimes(center, 0), c.kept) << c.what;
        EXPECT_EQ(keyTimes(track->getPatternTopLeftKnob(), 0), std::vector<double>{1.}) << c.what;
    }

    const TrackMarkerPtr track = context->createMarker();
    track->setUserKeyframe(3);
    const KnobDoublePtr center = track->getCenterKnob();
    // Here no key lies exactly at 3, and the one at 3.7 is still protected by the user keyframe of
    // that frame.
    for (double t : {1., 2., 3.7}) center->setValueAtTime(t, t * 10., ViewSpec::all(), 0);
    track->clearAnimation();
    EXPECT_EQ(keyTimes(center, 0), std::vector<double>{3.7});

    // A dimension that loses every key keeps the value that it showed.
    const TrackMarkerPtr unkeyed = context->createMarker();
    // Puts the current frame between the two keys, so the value on show is an interpolated one
    // that must be read before clearing and compared afterwards.
    app()->getTimeLine()->seekFrame(2, false, nullptr, eTimelineChangeReasonOtherSeek);
    for (double t : {1., 3.}) unkeyed->getErrorKnob()->setValueAtTime(t, t, ViewSpec::all(), 0);
    const double shown = unkeyed->getErrorKnob()->getValue();
    unkeyed->clearAnimation();
    EXPECT_FALSE(unkeyed->getErrorKnob()->isAnimated(0));
    EXPECT_EQ(unkeyed->getErrorKnob()->getValue(), shown);
}

// Both dimensions of the centre and of the four pattern corners get a key with the value they
// already had. Offset, search window and error stay without animation, and the frame does not
// become a user keyframe.
TEST_F(TrackerTest, KeyingTheStartKeysCentreAndPatternOnly) {
    const TrackMarkerPtr track = contextOf(makeTracker())->createMarker();
    track->getCenterKnob()->setValue(100.);
    track->setKeyFrameOnCenterAndPatternAtTime(50);
    for (const KnobDoublePtr& keyed : {track->getCenterKnob(), track->getPatternBtmLeftKnob(),
                                       track->getPatternTopLeftKnob(), track->getPatternTopRightKnob(),
                                       track->getPatternBtmRightKnob()}) {
        for (int d = 0; d < 2; ++d) EXPECT_EQ(keyTimes(keyed, d), std::vector<double>{50.}) << keyed->getName();
    }
    for (const KnobDoublePtr& unkeyed : {track->getOffsetKnob(), track->getSearchWindowBottomLeftKnob(),
                                         track->getSearchWindowTopRightKnob(), track->getErrorKnob()}) {
        EXPECT_FALSE(unkeyed->isAnimated(0)) << unkeyed->getName();
    }
    EXPECT_EQ(track->getCenterKnob()->getValueAtTime(50, 0), 100.);
    EXPECT_EQ(track->getPatternTopLeftKnob()->getValueAtTime(50, 0), -10.5);
    EXPECT_FALSE(track->isUserKeyframe(50));
}

TEST_F(TrackerTest, ResettingATrackKeepsItsCentreAndForgetsTheRest) {
    const TrackMarkerPtr track = contextOf(makeTracker())->createMarker();
    // Halfway between the centre's keys at 4 and 6, whose values are 400 and 600, so the centre
    // shows 500. The reset drops the keys but has to leave the track at that place.
    app()->getTimeLine()->seekFrame(5, false, nullptr, eTimelineChangeReasonOtherSeek);
    for (double t : {4., 6.}) track->getCenterKnob()->setValueAtTime(t, t * 100., ViewSpec::all(), 0);
    track->getPatternTopLeftKnob()->setValue(-3.);
    track->getErrorKnob()->setValueAtTime(6., 0.5, ViewSpec::all(), 0);
    track->setEnabledAtTime(6., false);
    // The last of the six models, so that going back to index 0 is visible.
    track->getMotionModelKnob()->setValue(5);
    track->setUserKeyframe(4);

    track->resetTrack();

    EXPECT_FALSE(track->getCenterKnob()->isAnimated(0));
    EXPECT_EQ(track->getCenterKnob()->getValue(0), 500.);
    EXPECT_EQ(track->getPatternTopLeftKnob()->getValue(0), -10.5);
    EXPECT_EQ(track->getErrorKnob()->getValueAtTime(6., 0), 0.);
    EXPECT_TRUE(track->isEnabled(6.));
    EXPECT_EQ(track->getEnabledNessAnimationLevel(), eAnimationLevelNone);
    EXPECT_EQ(track->getMotionModelKnob()->getValue(), 0);
    // No user keyframe after frame 0 remains, so the one set at 4 is forgotten.
    EXPECT_EQ(track->getNextKeyframe(0), INT_MAX);
}

TEST_F(TrackerTest, ACloneTakesTheOtherTracksParametersAndUserKeyframesBetweenItsTwoSignals) {
    const TrackerContextPtr context = contextOf(makeTracker());
    // Comes from another tracker's context, so cloning does not depend on the two tracks sharing
    // one.
    const TrackMarkerPtr source = contextOf(makeTracker())->createMarker();
    const TrackMarkerPtr track = context->createMarker();
    for (double t : {3., 8.}) source->getCenterKnob()->setValueAtTime(t, t * 10., ViewSpec::all(), 0);
    source->getMotionModelKnob()->setValue(4);
    source->setUserKeyframe(3);
    source->setUserKeyframe(8);
    // A keyframe that the source lacks. It must be gone after the clone, as the keyframes are
    // replaced and not merged.
    track->setUserKeyframe(20);
    const std::string name = track->getScriptName_mt_safe();

    std::vector<std::string> seen;
    // Makes a slot that notes the number of user keyframes and the motion model at the moment of
    // the signal, which shows on which side of the change the signal is sent.
    const auto record = [&](const char* when) {
        return [&, when](const TrackMarkerPtr& t) {
            std::set<int> keys;
            t->getUserKeyframes(&keys);
            seen.push_back(std::string(when) + " " + std::to_string(keys.size()) + " " +
                           std::to_string(t->getMotionModelKnob()->getValue()));
        };
    };
    QObject::connect(context.get(), &TrackerContext::trackAboutToClone, record("before"));
    QObject::connect(context.get(), &TrackerContext::trackCloned, record("after"));

    track->clone(*source);

    // The first signal still sees the track's own single keyframe and model 0; the second sees the
    // two keyframes and model 4 of the source.
    EXPECT_THAT(seen, ElementsAre("before 1 0", "after 2 4"));
    EXPECT_EQ(keyTimes(track->getCenterKnob(), 0), (std::vector<double>{3., 8.}));
    EXPECT_EQ(track->getNextKeyframe(3), 8);
    EXPECT_EQ(track->getNextKeyframe(8), INT_MAX);
    EXPECT_EQ(track->getScriptName_mt_safe(), name);
}

TEST_F(TrackerTest, TrackingHoldsBackCentreAndErrorNewsUntilTheOutermostRunEnds) {
    const TrackerContextPtr context = contextOf(makeTracker());
    const TrackMarkerPtr track = context->createMarker();
    // Delivers what the creation of the track left in the queue, so that it cannot show up in the
    // log.
    processEvents();
    ContextLog log(*context);

    track->notifyTrackingStarted();
    // Starts nest: after two of them the first end below still leaves the track in tracking state,
    // and the held-back news must wait for the second.
    track->notifyTrackingStarted();
    for (double t : {10., 11., 12.7}) {
        track->getCenterKnob()->setValueAtTime(t, t, ViewSpec::all(), 0);
        track->getErrorKnob()->setValueAtTime(t, 0.1, ViewSpec::all(), 0);
    }
    track->getOffsetKnob()->setValue(1.);
    processEvents();
    track->notifyTrackingEnded();
    EXPECT_FALSE(log.linesOf("offset").empty()) << "offset changes are announced while tracking";
    for (const char* held : {"centerKey", "center ", "error", "centerKeys"}) EXPECT_TRUE(log.linesOf(held).empty());

    log.clear();
    track->notifyTrackingEnded();
    // The news comes out summed up: the error once, the centre once per dimension, and the three
    // keys in one line. These times are not truncated, unlike those announced one by one.
    EXPECT_THAT(log.lines(), ElementsAre("error track1", "center track1 0", "center track1 1",
                                         "centerKeys track1 10 11 12.7"));

    // Idle again: keys are announced one by one, truncated to frames.
    log.clear();
    // Truncation goes towards zero, so -0.5 is announced as frame 0 and not as -1.
    track->getCenterKnob()->setValueAtTime(-0.5, 1., ViewSpec::all(), 0);
    processEvents();
    EXPECT_EQ(log.linesOf("centerKey"), std::vector<std::string>{"centerKey track1 0"});

    // Times beyond the frames, as a script or a file may give, are announced at the nearest end.
    std::vector<int> removed;
    // Notes removals apart from the log, to compare the bare frame numbers with the limits of int.
    QObject::connect(context.get(), &TrackerContext::keyframeRemovedOnTrackCenter, context.get(),
                     [&](TrackMarkerPtr, int frame) { removed.push_back(frame); });
    log.clear();
    for (const double t : {1e10, -1e10}) track->getCenterKnob()->setValueAtTime(t, 1., ViewSpec::all(), 0);
    processEvents();
    EXPECT_THAT(log.linesOf("centerKey"), ElementsAre("centerKey track1 2147483647", "centerKey track1 -2147483648"));
    // A removal is held to the same limits as a setting, so a listener can pair the two by frame.
    for (const double t : {1e10, -1e10}) track->getCenterKnob()->deleteValueAtTime(eCurveChangeReasonFromEngine, t, ViewSpec::all(), 0, false);
    processEvents();
    EXPECT_THAT(removed, ElementsAre(INT_MAX, INT_MIN));

    // A key moved there, as the curve editor may, is announced gone from its frame and set at that end.
    log.clear();
    removed.clear();
    KeyFrame moved;
    // The key set at -0.5 earlier in this test is shifted by 1e10. A listener therefore hears of a
    // removal at frame 0, where the key was announced, and of a new key at the upper limit.
    ASSERT_TRUE(track->getCenterKnob()->moveValueAtTime(eCurveChangeReasonFromEngine, -0.5, ViewSpec::all(), 0, 1e10,
                                                        0., &moved));
    processEvents();
    EXPECT_THAT(removed, ElementsAre(0));
    EXPECT_THAT(log.linesOf("centerKey"), ElementsAre("centerKey track1 2147483647"));
}

TEST_F(TrackerTest, KeyframeNavigationVisitsTheSelectedTracksUserKeyframes) {
    const TrackerContextPtr context = contextOf(makeTracker());
    const TrackMarkerPtr a = context->createMarker();
    const TrackMarkerPtr b = context->createMarker();
    const TrackMarkerPtr unselected = context->createMarker();
    a->setUserKeyframe(10);
    a->setUserKeyframe(30);
    b->setUserKeyframe(25);
    // Nearer to 28 than the selected tracks' 25, so stopping there would show that the selection
    // was ignored.
    unselected->setUserKeyframe(27);
    const TimeLinePtr timeline = app()->getTimeLine();
    timeline->seekFrame(1, false, nullptr, eTimelineChangeReasonOtherSeek);

    // The search starts from the frame passed in, not from the timeline's current one, which is 1
    // here. With nothing selected the timeline does not move.
    context->goToPreviousKeyFrame(28);
    EXPECT_EQ(timeline->currentFrame(), 1) << "nothing is selected";
    context->addTracksToSelection({a, b}, TrackerContext::eTrackSelectionReasonPanel);
    context->goToPreviousKeyFrame(28);
    EXPECT_EQ(timeline->currentFrame(), 25);
    context->goToNextKeyFrame(28);
    EXPECT_EQ(timeline->currentFrame(), 30);
    // Frame 30 is the last keyframe of the selected tracks and the search excludes its start, so
    // the timeline stays where it is.
    context->goToNextKeyFrame(30);
    EXPECT_EQ(timeline->currentFrame(), 30);
}

}  // namespace
}  // namespace Ombrix::Test
