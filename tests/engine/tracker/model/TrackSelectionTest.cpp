/*
 * Selects and deselects the tracks of one tracker and checks what is announced, which tracks end
 * up selected and in what order, and how the per-track parameters behave. Those parameters work
 * both ways: they show the values of the track selected last, and an edit of them goes to the
 * selected tracks. Several tests make sure that the first direction does not set off the second,
 * which would overwrite tracks merely by selecting them.
 */
#include <thread>

#include "engine/app/AppInstance.h"
#include "engine/base/time/TimeLine.h"
#include "engine/effect/EffectInstance.h"
#include "engine/node/Node.h"
#include "engine/knobs/core/KnobSignalSlotHandler.h"
#include "tests/engine/tracker/model/TrackerTest.h"

namespace Ombrix::Test {
namespace {

using testing::ElementsAre;
constexpr auto kPanel = TrackerContext::eTrackSelectionReasonPanel;
constexpr auto kInternal = TrackerContext::eTrackSelectionReasonInternal;

class TrackSelectionTest : public TrackerTest {
protected:
    void SetUp() override {
        TrackerTest::SetUp();
        context = contextOf(makeTracker());
        a = context->createMarker();
        b = context->createMarker();
        c = context->createMarker();
        // Attached after the tracks are made, so their creation leaves no lines ahead of those a
        // test expects.
        log = std::make_unique<ContextLog>(*context);
    }

    std::vector<std::string> filtered() const {
        std::vector<std::string> news;
        for (const std::string& line : log->lines()) {
            // With 0 as its start position, rfind can match only at the front of the line, which
            // makes this a prefix test. Other lines, such as "removed track1", are dropped.
            if (line.rfind("aboutToChange", 0) == 0 || line.rfind("changed", 0) == 0) news.push_back(line);
        }
        return news;
    }
    std::list<TrackMarkerPtr> selected() const {
        std::list<TrackMarkerPtr> tracks;
        context->getSelectedMarkers(&tracks);
        return tracks;
    }

    TrackerContextPtr context;
    TrackMarkerPtr a, b, c;
    // Declared after context and so destroyed before it, while the object it was built on is still
    // held.
    std::unique_ptr<ContextLog> log;
};

TEST_F(TrackSelectionTest, AnEditIsAnnouncedOnceWhenItsOutermostLevelEnds) {
    context->beginEditSelection(kInternal);
    context->beginEditSelection(kInternal);
    // Inside an open edit these calls announce nothing of their own: the log shows no line with
    // their reason 0, only the two from the begins.
    context->addTracksToSelection({a, b, c}, kPanel);
    context->removeTrackFromSelection(b, kPanel);
    context->endEditSelection(kInternal);
    EXPECT_THAT(filtered(), ElementsAre("aboutToChange 2", "aboutToChange 2"));
    // The closing announcement carries the reason given to this last end, 0, and not the 2 the
    // edit was begun with.
    context->endEditSelection(kPanel);
    EXPECT_THAT(filtered(), ElementsAre("aboutToChange 2", "aboutToChange 2", "changed 0"));
    EXPECT_THAT(selected(), ElementsAre(a, c));

    // An edit of its own; one that changes nothing announces only its start; an empty clear says nothing.
    log->clear();
    context->addTrackToSelection(a, kPanel);
    EXPECT_THAT(filtered(), ElementsAre("aboutToChange 0"));
    log->clear();
    // No edit is open here, so this end leaves no line and does not disturb the clear after it,
    // which still announces its start and its change. The second clear finds the selection empty.
    context->endEditSelection(kPanel);
    context->clearSelection(kPanel);
    context->clearSelection(kPanel);
    EXPECT_THAT(filtered(), ElementsAre("aboutToChange 0", "changed 0"));
}

TEST_F(TrackSelectionTest, RemovingASelectedTrackLeavesTheSelectionInAnInternalEdit) {
    context->addTrackToSelection(a, kPanel);
    log->clear();
    context->removeMarker(a);
    EXPECT_THAT(log->lines(), ElementsAre("removed track1", "aboutToChange 2", "changed 2"));
    EXPECT_TRUE(selected().empty());
    log->clear();
    // This track is not selected, so the edit starts but has nothing to change: "changed 2" is
    // missing, unlike for the first track.
    context->removeMarker(b);
    EXPECT_THAT(log->lines(), ElementsAre("removed track2", "aboutToChange 2"));
}

TEST_F(TrackSelectionTest, AListenerThatChangesTheSelectionCausesNoSecondAnnouncement) {
    QObject receiver;
    // Receiver and signal are in the same thread, so Qt calls the lambda directly: c is added
    // while the change made by adding a is still being announced.
    QObject::connect(context.get(), &TrackerContext::selectionChanged, &receiver,
                     [this](int) { context->addTrackToSelection(c, kInternal); });
    context->addTrackToSelection(a, kPanel);
    EXPECT_THAT(selected(), ElementsAre(a, c));
    EXPECT_EQ(log->linesOf("changed").size(), 1u);
}

TEST_F(TrackSelectionTest, SelectAllAddsTheTracksEnabledNowAndKeepsTheSelection) {
    // The frame has to be set before selectAll, which goes by whether a track is enabled at the
    // current time. Then b is left out, c stays because it was already selected, and a is added
    // behind it.
    app()->getTimeLine()->seekFrame(5, false, nullptr, eTimelineChangeReasonOtherSeek);
    c->setEnabledAtTime(5, false);
    context->addTrackToSelection(c, kPanel);
    b->setEnabledAtTime(5, false);
    context->selectAll(kInternal);
    EXPECT_THAT(selected(), ElementsAre(c, a));
}

TEST_F(TrackSelectionTest, SelectingShowsTheLastTrackAndNeverChangesATrack) {
    const KnobBoolPtr shownEnabled = context->params().perTrackEnabled();
    const KnobChoicePtr shownModel = context->params().perTrackMotionModel();
    bool dirty = false;
    QObject receiver;
    QObject::connect(shownEnabled->getSignalSlotHandler().get(), &KnobSignalSlotHandler::dirty, &receiver,
                     [&dirty](bool value) { dirty = value; });
    EXPECT_FALSE(shownEnabled->isEnabled(0));
    a->getMotionModelKnob()->setValue(5);  // Perspective, which the tracker's menu does not offer
    b->getMotionModelKnob()->setValue(2);
    b->getEnabledKnob()->setValue(false);

    // The last track of the list is the one shown, so the parameters take 2 and false from b. The
    // checks on a that follow prove that showing them did not write them to the other selected
    // track.
    context->addTracksToSelection({a, b}, kPanel);
    EXPECT_TRUE(shownEnabled->isEnabled(0));
    EXPECT_TRUE(dirty);
    EXPECT_EQ(shownModel->getValue(), 2);
    EXPECT_FALSE(shownEnabled->getValue());
    EXPECT_EQ(a->getMotionModelKnob()->getValue(), 5);
    EXPECT_TRUE(a->getEnabledKnob()->getValue());

    // With b gone, a is the last track and its 5 is shown, even though the menu has no such entry.
    // The deselected track keeps its own 2 and is not left as a slave.
    context->removeTrackFromSelection(b, kPanel);
    EXPECT_FALSE(dirty);
    EXPECT_EQ(shownModel->getValue(), 5);
    EXPECT_EQ(b->getMotionModelKnob()->getValue(), 2);
    EXPECT_FALSE(b->getEnabledKnob()->isSlave(0));

    context->clearSelection(kPanel);
    EXPECT_FALSE(shownEnabled->isEnabled(0));
    EXPECT_EQ(a->getMotionModelKnob()->getValue(), 5);
}

// A script, an undo or another thread changes a selected track itself: the per-track parameters show the track's new
// values at once (or, from another thread, once the main thread gets to them), and still pass their own edits on.
TEST_F(TrackSelectionTest, AChangeOfTheLastSelectedTrackItselfShowsInThePerTrackParameters) {
    const KnobBoolPtr shownEnabled = context->params().perTrackEnabled();
    const KnobChoicePtr shownModel = context->params().perTrackMotionModel();
    context->addTracksToSelection({a, b}, kPanel);

    b->getMotionModelKnob()->setValue(3);
    b->getEnabledKnob()->setValue(false);
    EXPECT_EQ(shownModel->getValue(), 3);
    EXPECT_FALSE(shownEnabled->getValue());
    c->getMotionModelKnob()->setValue(1);
    EXPECT_EQ(shownModel->getValue(), 3) << "an unselected track is not shown";

    std::thread([this] { b->getMotionModelKnob()->setValue(4); }).join();
    // The join only ensures that the track has its new value. The shown parameter is updated by
    // the main thread, so without this call it could still read 3.
    processEvents();
    EXPECT_EQ(shownModel->getValue(), 4);

    // The opposite direction: the edit reaches both selected tracks, while c keeps the 1 it was
    // given above.
    shownModel->setValue(2);
    EXPECT_EQ(a->getMotionModelKnob()->getValue(), 2);
    EXPECT_EQ(b->getMotionModelKnob()->getValue(), 2);
    EXPECT_EQ(c->getMotionModelKnob()->getValue(), 1);
}

TEST_F(TrackSelectionTest, SelectingInsideAChangeBracketChangesNoTrackEither) {
    b->getMotionModelKnob()->setValue(4);
    a->getEnabledKnob()->setValue(false);
    {
        // The inner braces end the bracket before the checks, so that whatever it held back has
        // happened by then. The last track, a, shows 0 and false; if these were passed on as an
        // edit, b would lose its 4 and be disabled.
        const ScopedChanges changes(context->getNode()->getEffectInstance().get());
        context->addTracksToSelection({b, a}, kPanel);
    }
    processEvents();
    EXPECT_EQ(b->getMotionModelKnob()->getValue(), 4);
    EXPECT_TRUE(b->getEnabledKnob()->getValue());
    EXPECT_EQ(a->getMotionModelKnob()->getValue(), 0);
}

TEST_F(TrackSelectionTest, AnEditOfTheSharedParametersGoesToExactlyTheSelectedTracks) {
    context->addTracksToSelection({a, c}, kPanel);
    context->beginEditSelection(kPanel);
    // Selected and deselected within one edit, b must come out as if it had never been touched,
    // and the shared edits below must miss it.
    context->addTrackToSelection(b, kPanel);
    context->removeTrackFromSelection(b, kPanel);
    context->endEditSelection(kPanel);

    context->params().perTrackMotionModel()->setValue(3);
    context->params().perTrackEnabled()->setValue(false);
    // The model 3 and the false go to a and c, while b keeps the 0 and true it was made with. The
    // track's name is printed on failure because all three go through the same two checks.
    for (const auto& [track, model, enabled] :
         {std::tuple{a, 3, false}, std::tuple{b, 0, true}, std::tuple{c, 3, false}}) {
        EXPECT_EQ(track->getMotionModelKnob()->getValue(), model) << track->getScriptName_mt_safe();
        EXPECT_EQ(track->getEnabledKnob()->getValue(), enabled) << track->getScriptName_mt_safe();
    }
}

}  // namespace
}  // namespace Ombrix::Test
