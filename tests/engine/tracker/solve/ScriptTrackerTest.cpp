/*
 * Checks the scripting side of the tracker twice over: from C++ through the wrapper objects, and
 * from Python code run in the engine's interpreter. The fixture feeds a tracker node with a
 * footage node; the tests then create tracks, remove some behind the wrappers' backs and look at
 * what the wrappers answer. Names defined by one runPython call stay available to later calls in
 * the same test, and evalPython brings results back as text.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/scripting/Effect.h"
#include "engine/scripting/Param.h"
#include "engine/scripting/Tracker.h"
#include "tests/engine/tracker/model/TrackerTest.h"
#include "tests/engine/tracker/solve/Footage.h"

namespace Ombrix::Test {
namespace {

class ScriptTracker : public EngineTest {
protected:
    // The footage is named after the tracker, so "Tracker" comes with "TrackerFootage", the name a
    // Python test looks up as a node without a tracker.
    NodePtr makeTracker(const std::string& name) {
        const NodePtr node = createNode<FlatTrackerEffect>();
        node->setScriptName(name);
        const NodePtr footage = createNode<MovingBlobs>();
        footage->setScriptName(name + "Footage");
        EXPECT_TRUE(node->connectInput(footage, 0));
        return node;
    }
};

TEST_F(ScriptTracker, HandlesAnswerEmptyOnceTheirTrackOrTrackerIsGone) {
    NodePtr node = makeTracker("Tracker");
    // The caller owns the wrapper it gets back, hence the unique_ptr here and around each
    // temporary below.
    std::unique_ptr<Scripting::Tracker> tracker(Scripting::Effect(node).getTrackerContext());
    ASSERT_TRUE(tracker);
    EXPECT_EQ(std::unique_ptr<Scripting::Tracker>(Scripting::Effect(createNode<GainEffect>()).getTrackerContext()),
              nullptr);

    std::unique_ptr<Scripting::Track> track(tracker->createTrack());
    ASSERT_TRUE(track);
    const QString name = track->getScriptName();
    EXPECT_FALSE(name.isEmpty());
    std::unique_ptr<Scripting::Param> centre(track->getParam("centerPoint"));
    EXPECT_TRUE(centre);
    // Two tracks already in the list stay first.
    std::list<Scripting::Track*> all{new Scripting::Track(nullptr), new Scripting::Track(nullptr)};
    tracker->getAllTracks(&all);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all.back()->getScriptName(), name);
    // The list holds raw pointers, so the test deletes both the two entries it made and the one
    // that was appended. That one is a second wrapper for the same track, which is why names are
    // compared and not addresses.
    for (Scripting::Track* t : all) delete t;

    // The track leaves the tracker and nothing else holds it.
    TrackMarkerPtr marker = track->getInternalMarker();
    node->getTrackerContext()->removeMarker(marker);
    // While this local pointer lives, so does the marker, and the wrapper could still answer.
    marker.reset();
    EXPECT_TRUE(track->getScriptName().isEmpty());
    EXPECT_EQ(std::unique_ptr<Scripting::Param>(track->getParam("centerPoint")), nullptr);
    EXPECT_TRUE(track->getParams().empty());
    // These two calls have no result to compare; the test only needs them to return on a track
    // that is gone.
    track->setScriptName("renamed");
    track->reset();

    // The tracker goes with its node.
    node->destroyNode(true, false);
    node.reset();
    EXPECT_EQ(std::unique_ptr<Scripting::Track>(tracker->createTrack()), nullptr);
    EXPECT_EQ(std::unique_ptr<Scripting::Track>(tracker->getTrackByName(name)), nullptr);
    std::list<Scripting::Track*> none;
    tracker->getAllTracks(&none);
    tracker->getSelectedTracks(&none);
    EXPECT_TRUE(none.empty());
    tracker->startTracking({}, 1, 5, true);
    tracker->stopTracking();
}

TEST_F(ScriptTracker, ScriptsListFindTrackAndStopTracks) {
    makeTracker("Tracker");
    // Tracking runs in the background, so the script polls up to 60 seconds for the key at frame
    // 7, then waits 0.3 seconds more to give an unwanted key at frame 6 time to show up.
    runPython(
        "import time\n"
        "node = app.getNode('Tracker')\n"
        "assert app.getNode('TrackerFootage').getTrackerContext() is None\n"
        "tracker = node.getTrackerContext()\n"
        "assert tracker.getAllTracks() == []\n"
        "a, b = tracker.createTrack(), tracker.createTrack()\n"
        "assert a.getScriptName() != b.getScriptName()\n"
        "assert tracker.getTrackByName(a.getScriptName()).getScriptName() == a.getScriptName()\n"
        "assert tracker.getTrackByName('nothing') is None\n"
        "assert [t.getScriptName() for t in tracker.getAllTracks()] == [a.getScriptName(), b.getScriptName()]\n"
        "assert [p.getScriptName() for p in a.getParams()] == "
        "[a.getParam(p.getScriptName()).getScriptName() for p in a.getParams()]\n"
        "a.setScriptName(b.getScriptName())\n"
        "assert a.getScriptName() != b.getScriptName()\n"
        "try:\n"
        "    tracker.startTracking(a, 1, 10, True)\n"
        "    raise AssertionError('a single track was taken for a list')\n"
        "except TypeError as error:\n"
        "    assert 'OmbrixEngine.Tracker.startTracking(list, int, int, bool)' in str(error), str(error)\n"
        "centre = a.getParam('centerPoint')\n"
        "centre.setValueAtTime(80 + 0.37 * 9, 10, 0)\n"
        "centre.setValueAtTime(70 - 0.21 * 9 + 1.5 * 0.0, 10, 1)\n"
        // Backward from 10, frame 7 the last: the step is -1 and the end is left out.
        "tracker.startTracking([a], 10, 6, False)\n"
        "deadline = time.time() + 60\n"
        "while centre.getKeyIndex(7, 0) < 0 and time.time() < deadline:\n"
        "    time.sleep(0.02)\n"
        "assert centre.getKeyIndex(7, 0) >= 0\n"
        "time.sleep(0.3)\n"
        "assert centre.getKeyIndex(6, 0) < 0\n"
        "tracker.stopTracking()\n"
        "result = 'ok'\n");
    // The script assigns this name in its last line, so "ok" shows that no assertion before it
    // ended the run.
    EXPECT_EQ(evalPython("result"), "ok");
}

TEST_F(ScriptTracker, AListWithNoneIsRefusedAndAGoneTrackIsLeftOut) {
    const NodePtr node = makeTracker("Tracker");
    runPython(
        "tracker = app.getNode('Tracker').getTrackerContext()\n"
        "kept, gone = tracker.createTrack(), tracker.createTrack()\n");
    const TrackerContextPtr context = node->getTrackerContext();
    // The marker is removed from C++ while the Python name still refers to its wrapper.
    context->removeMarker(context->getMarkerByName(evalPython("gone.getScriptName()")));
    runPython(
        "refused = False\n"
        "try:\n"
        "    tracker.startTracking([kept, None], 5, 8, True)\n"
        "except TypeError:\n"
        "    refused = True\n"
        "centre = kept.getParam('centerPoint')\n"
        "tracker.startTracking([gone], 5, 8, True)\n"
        "tracker.stopTracking()\n");
    EXPECT_EQ(evalPython("refused"), "True");
    // No keys on the kept track shows that the refused call did not start with the valid part of
    // its list.
    EXPECT_EQ(evalPython("(gone.getScriptName(), gone.getParams(), centre.getNumKeys(0))"), "('', [], 0)");
    EXPECT_EQ(evalPython("[t.getScriptName() for t in tracker.getAllTracks()] == [kept.getScriptName()]"), "True");
}

}  // namespace
}  // namespace Ombrix::Test
