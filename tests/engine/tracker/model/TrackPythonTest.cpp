#include "engine/project/Project.h"
#include "tests/engine/tracker/model/TrackerTest.h"

namespace Ombrix::Test {
namespace {

using testing::HasSubstr;

TEST_F(TrackerTest, TracksAndTheirParametersAreAttributesOfTheTracker) {
    const TrackerContextPtr context = contextOf(makeTracker());
    const TrackMarkerPtr track = context->createMarker();
    EXPECT_EQ(evalPython("app.FlatTracker1.tracker.track1.getScriptName()"), "track1");
    EXPECT_EQ(evalPython("app.FlatTracker1.tracker.track1.centerPoint.getScriptName()"), "centerPoint");
    EXPECT_EQ(evalPython("app.FlatTracker1.tracker.track1.enabled.getScriptName()"), "enabled");

    ASSERT_TRUE(track->setScriptName("corner"));
    EXPECT_EQ(evalPython("hasattr(app.FlatTracker1.tracker, 'track1')"), "False");
    EXPECT_EQ(evalPython("app.FlatTracker1.tracker.corner.offset.getScriptName()"), "offset");
    context->removeMarker(track);
    EXPECT_EQ(evalPython("hasattr(app.FlatTracker1.tracker, 'corner')"), "False");
    context->insertMarker(track, 0);
    EXPECT_EQ(evalPython("app.FlatTracker1.tracker.corner.getScriptName()"), "corner");
}

TEST_F(TrackerTest, NoTrackNameBreaksTheAttributesOfTheOthers) {
    const TrackerContextPtr context = contextOf(makeTracker());
    const TrackMarkerPtr keyword = context->createMarker();
    ASSERT_TRUE(keyword->setScriptName("class"));
    EXPECT_EQ(evalPython("getattr(app.FlatTracker1.tracker, 'class').getScriptName()"), "class");

    const TrackMarkerPtr method = context->createMarker();
    ASSERT_TRUE(method->setScriptName("getTrackByName"));
    EXPECT_THAT(scriptEditorText(), HasSubstr("Could not make the track getTrackByName an attribute"));
    const TrackMarkerPtr after = context->createMarker();
    EXPECT_EQ(after->getScriptName_mt_safe(), "track1");
    EXPECT_EQ(evalPython("app.FlatTracker1.tracker.track1.errorValue.getScriptName()"), "errorValue");
    EXPECT_EQ(evalPython("app.FlatTracker1.tracker.getTrackByName('getTrackByName').getScriptName()"),
              "getTrackByName");
    context->removeMarker(method);
    EXPECT_EQ(evalPython("app.FlatTracker1.tracker.getTrackByName('track1').getScriptName()"), "track1");
}

/// A deleted tracker, kept for undo, gives its name to the next tracker. A script that still holds its tracks renames,
/// takes out and adds them: the attributes under that name stay the new tracker's, and the deleted one's tracks are
/// attributes again once it is back.
TEST_F(TrackerTest, TheTracksOfADeletedTrackerLeaveTheAttributesOfTheTrackerThatTookItsName) {
    const NodePtr gone = makeTracker();
    const TrackerContextPtr context = contextOf(gone);
    const TrackMarkerPtr renamed = context->createMarker();
    const TrackMarkerPtr removed = context->createMarker();
    gone->deactivate();
    const NodePtr taker = makeTracker();
    ASSERT_EQ(taker->getScriptName(), "FlatTracker1");
    contextOf(taker)->createMarker();
    contextOf(taker)->createMarker();

    ASSERT_TRUE(renamed->setScriptName("side"));
    context->removeMarker(removed);
    context->createMarker();
    EXPECT_EQ(evalPython("app.FlatTracker1.tracker.track1.getScriptName()"), "track1");
    EXPECT_EQ(evalPython("app.FlatTracker1.tracker.track2.getScriptName()"), "track2");
    EXPECT_EQ(evalPython("[hasattr(app.FlatTracker1.tracker, n) for n in ('side', 'track3')]"), "[False, False]");
    EXPECT_EQ(scriptEditorText().find("Could not"), std::string::npos) << scriptEditorText();

    gone->activate();
    const std::string tracker = "app." + gone->getScriptName() + ".tracker";
    ASSERT_NE(tracker, "app.FlatTracker1.tracker");
    EXPECT_EQ(evalPython(tracker + ".side.centerPoint.getScriptName()"), "centerPoint");
    EXPECT_EQ(evalPython("hasattr(" + tracker + ", 'track2')"), "False");
    EXPECT_EQ(evalPython("app.FlatTracker1.tracker.track2.getScriptName()"), "track2");
}

/// A tracker that a script makes in a deleted group may bear the name of a tracker of the group that took the deleted
/// one's name: its tracks leave that tracker's attributes alone, and are attributes of their own once the group is back.
TEST_F(TrackerTest, TheTracksOfATrackerInADeletedGroupLeaveTheAttributesOfTheGroupThatTookItsName) {
    const DeletedGroup gone = makeDeletedGroup();
    const NodePtr stray = createNode<FlatTrackerEffect>(gone.contents);
    const NodePtr held = createNode<FlatTrackerEffect>(gone.takerContents);
    ASSERT_EQ(held->getFullyQualifiedName(), "Group1." + stray->getScriptName());
    contextOf(held)->createMarker();
    contextOf(stray)->createMarker();
    contextOf(stray)->createMarker();
    EXPECT_EQ(evalPython("hasattr(app.Group1.FlatTracker1.tracker, 'track2')"), "False");
    EXPECT_EQ(scriptEditorText().find("Could not"), std::string::npos) << scriptEditorText();

    gone.node->activate();
    EXPECT_EQ(evalPython("app." + stray->getFullyQualifiedName() + ".tracker.track2.getScriptName()"), "track2");
}

TEST_F(TrackerTest, ATrackerIsMadeEvenWhenItsTrackerAttributeCannotBe) {
    // Scripts lose sight of the tracker's tracks, which is no reason to keep the node out of the graph.
    runPython("import OmbrixEngine\n"
              "savedGetter = OmbrixEngine.Effect.getTrackerContext\n"
              "OmbrixEngine.Effect.getTrackerContext = lambda self: 1 / 0");
    NodePtr node;
    try {
        node = makeTracker();
    } catch (const std::exception&) {
    }
    runPython("OmbrixEngine.Effect.getTrackerContext = savedGetter");
    ASSERT_TRUE(node);
    EXPECT_EQ(project()->getNodeByName(node->getScriptName()), node);
    EXPECT_TRUE(contextOf(node) && contextOf(node)->createMarker());
}

}  // namespace
}  // namespace Ombrix::Test
