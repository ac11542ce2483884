/*
 * Tests the undo commands that add and remove tracks, against a tracker node with a live context.
 * The fixture creates markers directly in the context and pushes commands through the node's
 * effect, which runs their first redo. After that the tests call undo and redo on the command
 * itself, and compare the marker names in order, the selected names and the "changed" lines of a
 * ContextLog. The tests hold the markers, so one can be followed by pointer after its name or
 * index changes.
 */
#include <set>

#include "engine/effect/EffectInstance.h"
#include "engine/tracker/node/TrackerUndoCommands.h"
#include "tests/engine/tracker/model/TrackerTest.h"

namespace Ombrix::Test {
namespace {

class TrackerUndoTest : public TrackerTest {
protected:
    void SetUp() override {
        TrackerTest::SetUp();
        tracker = makeTracker();
        context = contextOf(tracker);
    }

    // In an empty context the new markers are named track1, track2 and so on, so tracks[i] starts
    // at index i; the expected lists below count on that.
    std::vector<TrackMarkerPtr> makeTracks(int count) {
        std::vector<TrackMarkerPtr> tracks;
        for (int i = 0; i < count; ++i) tracks.push_back(context->createMarker());
        return tracks;
    }
    // Sorted, so that a comparison does not depend on the order in which the context lists its
    // selection.
    std::vector<std::string> selectedNames() const {
        std::list<TrackMarkerPtr> selected;
        context->getSelectedMarkers(&selected);
        std::vector<std::string> result;
        for (const TrackMarkerPtr& track : selected) result.push_back(track->getScriptName_mt_safe());
        std::sort(result.begin(), result.end());
        return result;
    }
    void push(const std::shared_ptr<UndoCommand>& command) { tracker->getEffectInstance()->pushUndoCommand(command); }

    NodePtr tracker;
    TrackerContextPtr context;
};

TEST_F(TrackerUndoTest, AddingATrackUndoesAndRedoesAtItsIndexSelectedAlone) {
    const auto tracks = makeTracks(3);
    context->addTrackToSelection(tracks[0], TrackerContext::eTrackSelectionReasonPanel);
    // The log starts after the selection above, so that only what the push causes is counted.
    ContextLog log(*context);
    const auto command = std::make_shared<AddTrackCommand>(tracks[2], context);
    EXPECT_EQ(command->getLabel(), "Add Track(s)");
    push(command);
    EXPECT_EQ(names(*context), (std::vector<std::string>{"track1", "track2", "track3"}));
    EXPECT_EQ(selectedNames(), std::vector<std::string>{"track3"});
    EXPECT_EQ(log.linesOf("changed").size(), 1u);
    EXPECT_TRUE(log.linesOf("inserted").empty());  // the first redo only selects

    command->undo();
    EXPECT_EQ(names(*context), (std::vector<std::string>{"track1", "track2"}));
    EXPECT_TRUE(selectedNames().empty());

    // While the track is away its name is given to another; on redo it comes back under a free one.
    const TrackMarkerPtr other = context->createMarker();
    // The redo below has a clash to resolve only if this name was really taken.
    ASSERT_EQ(other->getScriptName_mt_safe(), "track3");
    log.clear();
    command->redo();
    // The pointer finds the track back at index 2, which moves the marker made meanwhile on to
    // index 3.
    EXPECT_EQ(context->getMarkerIndex(tracks[2]), 2);
    EXPECT_EQ(names(*context), (std::vector<std::string>{"track1", "track2", "track4", "track3"}));
    EXPECT_EQ(selectedNames(), std::vector<std::string>{"track4"});
    EXPECT_EQ(log.linesOf("changed").size(), 1u);

    const auto second = std::make_shared<AddTrackCommand>(other, context);
    EXPECT_FALSE(command->mergeWith(second));
}

struct RemoveCase {
    const char* what;
    int trackCount;
    std::vector<int> removed;  ///< Indices, in the order given to the command.
    std::vector<std::string> namesAfter;
    std::vector<std::string> selectedAfter;
};

TEST_F(TrackerUndoTest, RemovingSelectsTheNextTrackThatStaysAndUndoRestoresEveryIndex) {
    // With 3, 1 and 2 removed of five, the track after 3 is index 4, so track5 is selected. With
    // 0, 1 and 4 removed, going on from 4 wraps to 0, skips 0 and 1, and stops at index 2, track3.
    // If none stays, nothing is selected.
    const std::vector<RemoveCase> cases = {
        {"last of three: the search wraps", 3, {2}, {"track1", "track2"}, {"track1"}},
        {"first", 3, {0}, {"track2", "track3"}, {"track2"}},
        {"the only track", 1, {0}, {}, {}},
        {"all of them", 4, {0, 1, 2, 3}, {}, {}},
        {"the next one goes too", 5, {3, 1, 2}, {"track1", "track5"}, {"track5"}},
        {"wrapping past removed ones", 5, {0, 1, 4}, {"track3", "track4"}, {"track3"}},
    };
    for (const RemoveCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new tracker for each case lets the names start at track1 again.
        tracker = makeTracker();
        context = contextOf(tracker);
        const auto tracks = makeTracks(c.trackCount);
        const std::vector<std::string> before = names(*context);
        std::list<TrackMarkerPtr> removed;
        std::vector<std::string> removedNames;
        for (int index : c.removed) {
            removed.push_back(tracks[index]);
            removedNames.push_back(tracks[index]->getScriptName_mt_safe());
        }
        // The list is compared with selectedNames(), which is sorted, while a case may give its
        // indices out of order, such as 3, 1, 2.
        std::sort(removedNames.begin(), removedNames.end());
        const auto command = std::make_shared<RemoveTracksCommand>(removed, context);
        EXPECT_EQ(command->getLabel(), "Remove Track(s)");
        EXPECT_EQ(names(*context), before);  // nothing goes before the push

        ContextLog log(*context);
        push(command);
        EXPECT_EQ(names(*context), c.namesAfter);
        EXPECT_EQ(selectedNames(), c.selectedAfter);
        // Nothing was selected before: only a selected follower is a change.
        EXPECT_EQ(log.linesOf("changed").size(), c.selectedAfter.empty() ? 0u : 1u);

        // The second round shows that the command can restore the tracks repeatedly, not just
        // once.
        for (int round = 0; round < 2; ++round) {
            log.clear();
            command->undo();
            EXPECT_EQ(names(*context), before);
            for (int i = 0; i < c.trackCount; ++i) EXPECT_EQ(context->getMarkerIndex(tracks[i]), i);
            EXPECT_EQ(selectedNames(), removedNames);
            EXPECT_EQ(log.linesOf("changed").size(), 1u);
            command->redo();
            EXPECT_EQ(names(*context), c.namesAfter);
            EXPECT_EQ(selectedNames(), c.selectedAfter);
        }
    }
}

TEST_F(TrackerUndoTest, UndoOfARemovalGivesATakenNameAFreeOne) {
    const auto tracks = makeTracks(2);
    const auto command = std::make_shared<RemoveTracksCommand>(std::list<TrackMarkerPtr>{tracks[0]}, context);
    push(command);
    tracks[1]->setScriptName("track1");
    ASSERT_EQ(names(*context), std::vector<std::string>{"track1"});
    command->undo();
    const std::vector<std::string> after = names(*context);
    // Stops before the two indexed reads below could run past the end.
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[1], "track1");
    EXPECT_NE(after[0], "track1");
    EXPECT_EQ(context->getMarkerByName(after[0]), tracks[0]);
}

TEST_F(TrackerUndoTest, CommandsDoNothingOnceTheTrackerIsGone) {
    const auto tracks = makeTracks(2);
    const auto add = std::make_shared<AddTrackCommand>(tracks[1], context);
    const auto remove = std::make_shared<RemoveTracksCommand>(std::list<TrackMarkerPtr>{tracks[0]}, context);
    push(add);
    push(remove);
    // The commands and the markers stay alive past this point, so the expiry checked below also
    // shows that neither keeps the context alive.
    const std::weak_ptr<TrackerContext> weak = context;
    context.reset();
    tracker->destroyNode(true, false);
    tracker.reset();
    processEvents();
    ASSERT_TRUE(weak.expired());
    remove->undo();
    add->undo();
    add->redo();
    remove->redo();
    EXPECT_EQ(remove->getLabel(), "Remove Track(s)");
}

}  // namespace
}  // namespace Ombrix::Test
