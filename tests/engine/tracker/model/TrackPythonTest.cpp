#include "tests/engine/tracker/model/TrackerTest.h"

namespace Ombrix::Test {
namespace {

using testing::HasSubstr;

TEST_F(TrackerTest, TracksAndTheirParametersAreAttributesOfTheTracker) {
    const TrackerContextPtr context = contextOf(makeTracker());
    const TrackMarkerPtr track = context->createMarker();
    EXPECT_EQ(evalPython("app.FlatTracker1.tracker.track1.trackName"), "track1");
    EXPECT_EQ(evalPython("app.FlatTracker1.tracker.track1.centerPoint"), "('track1', 'centerPoint')");
    EXPECT_EQ(evalPython("app.FlatTracker1.tracker.track1.enabled"), "('track1', 'enabled')");

    ASSERT_TRUE(track->setScriptName("corner"));
    EXPECT_EQ(evalPython("hasattr(app.FlatTracker1.tracker, 'track1')"), "False");
    EXPECT_EQ(evalPython("app.FlatTracker1.tracker.corner.offset"), "('corner', 'offset')");
    context->removeMarker(track);
    EXPECT_EQ(evalPython("hasattr(app.FlatTracker1.tracker, 'corner')"), "False");
    context->insertMarker(track, 0);
    EXPECT_EQ(evalPython("app.FlatTracker1.tracker.corner.trackName"), "corner");
}

TEST_F(TrackerTest, NoTrackNameBreaksTheAttributesOfTheOthers) {
    const TrackerContextPtr context = contextOf(makeTracker());
    const TrackMarkerPtr keyword = context->createMarker();
    ASSERT_TRUE(keyword->setScriptName("class"));
    EXPECT_EQ(evalPython("getattr(app.FlatTracker1.tracker, 'class').trackName"), "class");

    const TrackMarkerPtr method = context->createMarker();
    ASSERT_TRUE(method->setScriptName("getTrackByName"));
    EXPECT_THAT(scriptEditorText(), HasSubstr("Could not make the track getTrackByName an attribute"));
    const TrackMarkerPtr after = context->createMarker();
    EXPECT_EQ(after->getScriptName_mt_safe(), "track1");
    EXPECT_EQ(evalPython("app.FlatTracker1.tracker.track1.errorValue"), "('track1', 'errorValue')");
    context->removeMarker(method);
    EXPECT_EQ(evalPython("app.FlatTracker1.tracker.getTrackByName('x').trackName"), "x");
}

}  // namespace
}  // namespace Ombrix::Test
