/*
 * Sends tracks through a project file, or through a hand-built record, and checks which names,
 * values, links and expressions come out. Save and load use one file in the fixture's temporary
 * folder, so a load reads what the last save, or a test's own rewrite of the text, left there.
 * After a load the tests look nodes and tracks up again by name, since the checks are about the
 * loaded objects and not the pointers taken before.
 */
#include <regex>

#include "engine/project/Project.h"
#include "engine/serialization/TrackerSerialization.h"
#include "tests/engine/tracker/model/TrackerTest.h"
#include "tests/support/TempDir.h"

namespace Ombrix::Test {
namespace {

using testing::ElementsAre;

class TrackRecordsTest : public TrackerTest {
protected:
    bool save() { return project()->saveProject(folder.path().c_str(), "tracks.oxp"); }
    bool load() { return project()->loadProject(folder.path().c_str(), "tracks.oxp"); }
    // Null when no node has the name, so that a caller's ASSERT_TRUE ends the test before anything
    // is dereferenced.
    TrackerContextPtr loadedTracker(const std::string& name = "FlatTracker1") {
        const NodePtr node = project()->getNodeByName(name);
        return node ? node->getTrackerContext() : nullptr;
    }

    // GoogleTest builds a new fixture object for each test, so a file written here passes from
    // save to load within one test and not on to the next.
    TempDir folder;
};

TEST_F(TrackRecordsTest, TracksComeBackWithTheirStateLinksAndExpressions) {
    const NodePtr source = createNode<FrameSourceEffect>();
    const NodePtr tracker = makeTracker(source);
    const TrackerContextPtr context = contextOf(tracker);
    const TrackMarkerPtr first = context->createMarker();
    const TrackMarkerPtr second = context->createMarker();
    first->setLabel("The corner");
    // The keys are set out of order. They are read back into a std::set, which sorts them, so the
    // check below expects 3 before 7.
    first->setUserKeyframe(7);
    first->setUserKeyframe(3);
    first->getMotionModelKnob()->setValue(5);
    first->setEnabledAtTime(11, true);
    first->setEnabledAtTime(12, false);
    // Writes dimension 1 only, ten times the time at each key: the loaded track must hold 3 keys
    // there and give 70 at time 7.
    for (double t : {3., 4., 7.}) first->getCenterKnob()->setValueAtTime(t, 10. * t, ViewSpec::all(), 1);
    // These two links form a chain across both kinds of owner: the offset of track1 follows the
    // node's amount, which itself follows the error of track2. The load has to restore a link from
    // a track to a node as well as one from a node to a track.
    first->getOffsetKnob()->slaveTo(0, effectOf<FrameSourceEffect>(source)->amount(), 0);
    effectOf<FrameSourceEffect>(source)->amount()->slaveTo(0, second->getErrorKnob(), 0);
    second->getSearchWindowTopRightKnob()->setExpression(1, "2 * 21", false, true);
    // How an older file links a selected track to the tracker's per-track parameters.
    second->getEnabledKnob()->slaveTo(0, context->params().perTrackEnabled(), 0);
    ASSERT_TRUE(save());

    ASSERT_TRUE(load());
    const TrackerContextPtr loaded = loadedTracker();
    ASSERT_TRUE(loaded);
    EXPECT_THAT(names(*loaded), ElementsAre("track1", "track2"));
    const TrackMarkerPtr a = loaded->getMarkerByName("track1");
    const TrackMarkerPtr b = loaded->getMarkerByName("track2");
    EXPECT_FALSE(a->isPatternMatching());
    EXPECT_EQ(a->getLabel(), "The corner");
    std::set<int> keys;
    a->getUserKeyframes(&keys);
    EXPECT_THAT(keys, ElementsAre(3, 7));
    EXPECT_EQ(a->getMotionModelKnob()->getValue(), 5);
    EXPECT_TRUE(a->isEnabled(11));
    EXPECT_FALSE(a->isEnabled(12));
    EXPECT_EQ(a->getCenterKnob()->getValueAtTime(7, 1), 70.);
    EXPECT_EQ(a->getCenterKnob()->getKeyFramesCount(ViewSpec::current(), 1), 3);

    const NodePtr loadedSource = project()->getNodeByName(source->getScriptName());
    ASSERT_TRUE(loadedSource);
    const KnobIPtr amount = loadedSource->getKnobByName("amount");
    EXPECT_EQ(a->getOffsetKnob()->getMaster(0).second, amount);
    EXPECT_EQ(amount->getMaster(0).second, b->getErrorKnob());
    EXPECT_EQ(b->getSearchWindowTopRightKnob()->getExpression(1), "2 * 21");
    EXPECT_EQ(b->getSearchWindowTopRightKnob()->getValue(1), 42.);
    // Unlike the other links, the one to the per-track parameter does not survive the round trip.
    // If it did, track2 would go on following a parameter that the tracker's tracks share.
    EXPECT_FALSE(b->getEnabledKnob()->isSlave(0));
}

TEST_F(TrackRecordsTest, LinksExpressionsAndScriptsFindATrackRenamedByTheLoad) {
    const NodePtr source = createNode<FrameSourceEffect>();
    const TrackerContextPtr context = contextOf(makeTracker(source));
    const TrackMarkerPtr first = context->createMarker();
    const TrackMarkerPtr second = context->createMarker();
    effectOf<FrameSourceEffect>(source)->amount()->slaveTo(0, second->getErrorKnob(), 0);
    second->getErrorKnob()->setValue(0.25);
    first->getCenterKnob()->setExpression(
        0, "app.FlatTracker1.tracker.getTrackByName('track2').getParam('errorValue').get() + 1", false, true);
    ASSERT_TRUE(save());
    // A file whose track name is no script name, as another program may write it, with the expression naming it so.
    const std::string path = folder.file("tracks.oxp");
    const std::string text = std::regex_replace(readFile(path), std::regex("track2"), "a b");
    // Guards the setup: if nothing was replaced, the file would still hold the old name and the
    // load would have nothing to rename.
    ASSERT_NE(text, readFile(path));
    folder.write("tracks.oxp", text);

    // The first pass loads "a b", which becomes "a_b", and ends with a save. The second loads that
    // save, where the track already bears its new name while the expression still says "a b": the
    // earlier name must therefore come through the save as well.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "renamed by the load" : "saved again under the new name, and loaded");
        ASSERT_TRUE(load());
        const TrackerContextPtr loaded = loadedTracker();
        ASSERT_TRUE(loaded);
        EXPECT_THAT(names(*loaded), ElementsAre("track1", "a_b"));
        const TrackMarkerPtr renamed = loaded->getMarkerByName("a_b");
        ASSERT_TRUE(renamed);
        const NodePtr loadedSource = project()->getNodeByName(source->getScriptName());
        ASSERT_TRUE(loadedSource);
        EXPECT_EQ(loadedSource->getKnobByName("amount")->getMaster(0).second, renamed->getErrorKnob());
        const KnobDoublePtr center = loaded->getMarkerByName("track1")->getCenterKnob();
        // The load leaves the expression's text as the file had it, so it is the lookup by name
        // that has to lead from "a b" to the renamed track.
        EXPECT_THAT(center->getExpression(0), testing::HasSubstr("getTrackByName('a b')"));
        // The file holds the value of the moment: only a change shows that the expression reads the track.
        renamed->getErrorKnob()->setValue(0.5 + pass);
        // The expression adds 1 to the error: 0.5 gives 1.5 in the first pass, 1.5 gives 2.5 in
        // the second.
        EXPECT_EQ(center->getValueAtTime(7, 0), 1.5 + pass);
        EXPECT_EQ(evalPython("app.FlatTracker1.tracker.getTrackByName('a b').getScriptName()"), "a_b");
        ASSERT_TRUE(save());
    }
}

TEST_F(TrackRecordsTest, TheRecordKeepsTheElementsOfTheFileFormat) {
    const TrackerContextPtr context = contextOf(makeTracker());
    context->createMarker()->setUserKeyframe(4);
    ASSERT_TRUE(save());
    const std::string text = readFile(folder.file("tracks.oxp"));
    // The elements must follow one another in this order with nothing but whitespace between them.
    const std::regex head(
        "<IsZururidER>0</IsZururidER>\\s*<Enabled>1</Enabled>\\s*<ScriptName>track1</ScriptName>\\s*"
        "<Label>track1</Label>\\s*<NbItems>11</NbItems>");
    const std::regex keys("<NbUserKeys>1</NbUserKeys>\\s*<UserKeys>4</UserKeys>");
    // Two searches rather than one pattern spanning the record: the library's matcher recurses once per character
    // of a ".*" and runs out of stack on a whole file.
    std::smatch found;
    ASSERT_TRUE(std::regex_search(text, found, head));
    // Starts where the first match ended, so the keys count only if they come after the head. The
    // match holds iterators into text, which must stay alive and unchanged until here.
    EXPECT_TRUE(std::regex_search(found.suffix().first, text.cend(), keys));
}

TEST_F(TrackRecordsTest, NamesFromAFileBecomeScriptNamesOfOneTrackEach) {
    const TrackerContextPtr context = contextOf(makeTracker());
    context->createMarker();
    TrackerContextSerialization record;
    for (const char* name : {"a b", "a_b", "", "1x", "track1"}) {
        TrackSerialization track;
        track.scriptName = name;
        // A repeated key and a descending one: the track must end up with just 2 and 5.
        track.userKeys = {5, 5, 2};
        record.tracks.push_back(track);
    }
    // Loading adds to the track1 already there, hence six names. "a b" would become "a_b", which
    // the record itself uses, so it gets "a_b1"; the empty name becomes "track", "1x" becomes
    // "p1x", and the record's "track1", already taken, becomes "track2".
    context->load(record);
    // "a_b" is the file's own name for the second track, which the first would otherwise take.
    EXPECT_THAT(names(*context), ElementsAre("track1", "a_b1", "a_b", "track", "p1x", "track2"));
    std::set<int> keys;
    context->getMarkerByName("p1x")->getUserKeyframes(&keys);
    EXPECT_THAT(keys, ElementsAre(2, 5));
    // Scripts of the file still name the tracks as it did.
    EXPECT_EQ(context->getMarkerByName("1x"), context->getMarkerByName("p1x"));
    std::vector<TrackMarkerPtr> tracks;
    context->getAllMarkers(&tracks);
    // Index 0 is the track made before the load, so the record's tracks start at 1. The file's
    // name "a b" leads to the track now called "a_b1", while "a_b" leads to the one that kept that
    // name.
    EXPECT_EQ(context->getMarkerByName("a b"), tracks.at(1));
    EXPECT_EQ(context->getMarkerByName("a_b"), tracks.at(2));
    // The empty name is the exception: a track was loaded under it, yet looking it up finds
    // nothing.
    EXPECT_FALSE(context->getMarkerByName(""));
}

}  // namespace
}  // namespace Ombrix::Test
