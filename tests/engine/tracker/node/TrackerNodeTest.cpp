/*
 * Checks what a tracker node offers as soon as it is created: its plugin description and
 * shortcuts, its parameters with their defaults and visibility, and the order of its viewer tool
 * bar. Each test makes its own node in the test project and reads it through the node, its effect
 * or its tracker context. The last two tests also save the project to a temporary folder and load
 * it again, to see which values come back and how a restored track is connected.
 */
#include <climits>
#include <list>

#include "engine/app/PluginIds.h"
#include "engine/app/plugins/Plugin.h"
#include "engine/project/Project.h"
#include "engine/serialization/TrackerSerialization.h"
#include "engine/tracker/node/TrackerNode.h"
#include "tests/engine/tracker/model/TrackerTest.h"
#include "tests/support/TempDir.h"

namespace Ombrix::Test {
namespace {

/// The tracker node itself, with the bundle of its internal nodes.
class TrackerNodeTest : public TrackerTest {
protected:
    void SetUp() override {
        // The tests create their nodes after the variable is gone again, so whatever the path
        // provides must be picked up during the base set-up.
        qputenv("OFX_PLUGIN_PATH", OMBRIX_BUNDLES);
        TrackerTest::SetUp();
        qunsetenv("OFX_PLUGIN_PATH");
    }

    // Throws std::bad_cast when the node's effect is no TrackerNode. The result is a plain
    // reference, so the caller keeps the NodePtr for as long as it uses it.
    static TrackerNode& trackerOf(const NodePtr& node) {
        return dynamic_cast<TrackerNode&>(*node->getEffectInstance());
    }
    template <typename K>
    static std::shared_ptr<K> knob(const NodePtr& node, const std::string& name) {
        // Null for an unknown name or another parameter type. Tests that dereference the result at
        // once count on both being right.
        return std::dynamic_pointer_cast<K>(node->getKnobByName(name));
    }
};

TEST_F(TrackerNodeTest, DescribesItsPluginAndAppendsToTheCallersLists) {
    const NodePtr node = createNode(kPluginIdTracker);
    const TrackerNode& tracker = trackerOf(node);
    // Compared with a literal instead of the constant used to create the node, so a change of the
    // constant's text is noticed here.
    EXPECT_EQ(tracker.getPluginID(), "velkafx.built-in.Tracker");
    EXPECT_EQ(tracker.getPluginLabel(), "Tracker");
    EXPECT_TRUE(tracker.isBuiltinTrackerNode());
    EXPECT_TRUE(tracker.hasOverlay());
    EXPECT_FALSE(tracker.isSubGraphUserVisible());
    EXPECT_EQ(tracker.renderThreadSafety(), eRenderSafetyFullySafeFrame);

    // The list starts with a foreign entry and is filled twice: an implementation that cleared or
    // replaced it would lose "Other" or the first "Transform".
    std::list<std::string> grouping{"Other"};
    tracker.getPluginGrouping(&grouping);
    tracker.getPluginGrouping(&grouping);
    EXPECT_EQ(grouping, (std::list<std::string>{"Other", "Transform", "Transform"}));

    EXPECT_TRUE(tracker.isPluginDescriptionInMarkdown());
    const std::string description = tracker.getPluginDescription();
    // Counts line breaks, so a line added to or dropped from the description fails here and the
    // number has to follow.
    EXPECT_EQ(std::count(description.begin(), description.end(), '\n'), 31);
    // Searching backwards from position 0 can only match at the very start, which makes this a
    // test for the prefix.
    EXPECT_EQ(description.rfind("Track one or more 2D point(s).\n\nGoal\n----\n\n", 0), 0u);
    EXPECT_EQ(description.back(), '.');

    std::list<PluginActionShortcut> shortcuts{{"mine", "Mine", 1, 0}};
    tracker.getPluginShortcuts(&shortcuts);
    // The caller's own entry and 25 from the node.
    ASSERT_EQ(shortcuts.size(), 26u);
    EXPECT_EQ(shortcuts.front().actionID, "mine");
    // The map gives access by action name and the vector keeps the sequence. Index 0 of the vector
    // is the caller's "mine", so index 1 is the first shortcut the node added.
    std::map<std::string, PluginActionShortcut> byId;
    std::vector<std::string> order;
    for (const PluginActionShortcut& s : shortcuts) {
        byId[s.actionID] = s;
        order.push_back(s.actionID);
    }
    EXPECT_EQ(order[1], "trackBW");
    EXPECT_EQ(order.back(), "nudgeLeftAction");
    // A sample of the shortcuts, with and without a key or a modifier; the others are covered only
    // by the total above.
    const struct {
        const char* id;
        const char* label;
        int key;
        int modifiers;
    } expected[] = {
        {"trackBW", "Track Backward", 0x5a, 0},
        {"stopTracking", "Stop Tracking", 0xff1b, 0},
        {"trackRange", "Track Range", 0, 0},
        {"trackAllKeys", "Track All Keyframes", 0x56, Qt::ControlModifier},
        {"trackCurrentKey", "Track Current Keyframe", 0x43, Qt::ControlModifier},
        {"selectAllMenuAction", "Select All", 0x41, Qt::ControlModifier},
        {"removeTracks", "Remove Track(s)", 0xff08, 0},
        {"nudgeBottomAction", "Nudge Bottom", 0xff54, 0},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.id);
        // Stops the test before the lookups below, since operator[] would insert an empty entry
        // for a missing action and hide the real cause.
        ASSERT_TRUE(byId.count(e.id));
        EXPECT_EQ(byId[e.id].actionLabel, e.label);
        EXPECT_EQ(byId[e.id].key, e.key);
        EXPECT_EQ(byId[e.id].modifiers, e.modifiers);
        // Every action drives the parameter of its name.
        EXPECT_TRUE(node->getKnobByName(e.id));
    }
}

TEST_F(TrackerNodeTest, MakesItsParametersWithTheirDefaults) {
    const NodePtr node = createNode(kPluginIdTracker);
    const TrackerContextPtr context = contextOf(node);

    // The names from the list below that start out checked; each of the others must start
    // unchecked.
    const std::set<std::string> checkedByDefault = {"refreshViewer", "createKeyOnMove"};
    for (const char* name : {"addTrack", "trackBW", "trackFW", "refreshViewer", "centerViewer", "createKeyOnMove",
                             "showError"}) {
        SCOPED_TRACE(name);
        const KnobButtonPtr button = knob<KnobButton>(node, name);
        ASSERT_TRUE(button);
        EXPECT_TRUE(button->getIsCheckable());
        EXPECT_EQ(button->getValue(), checkedByDefault.count(name) == 1);
        // A press of a tracking direction is no edit to take back: a redo would track again from another frame.
        const bool tracks = std::string(name) == "trackBW" || std::string(name) == "trackFW";
        EXPECT_EQ(button->getCanUndo(), !tracks);
    }
    EXPECT_FALSE(knob<KnobButton>(node, "trackNext")->getIsCheckable());
    // The context has to agree with the buttons before anyone presses them: refreshViewer starts
    // on and centerViewer off.
    EXPECT_TRUE(context->isUpdateViewerWhileTracking());
    EXPECT_FALSE(context->isCenterViewerOnTrack());

    // Of the node's own parameters only the magnification size shows in the panel.
    for (const char* name : {"addTrack", "stopTracking", "resetTrack", "OmbrixOfxParamRightClickMenu",
                             "selectAllMenuAction", "nudgeTopAction", "trackRangeDialog", "firstFrame", "okButton"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(node->getKnobByName(name));
        EXPECT_TRUE(node->getKnobByName(name)->getIsSecret());
        // Pressing or setting one of these must not by itself cause the node to be evaluated.
        EXPECT_FALSE(node->getKnobByName(name)->getEvaluateOnChange());
    }
    const KnobIntPtr mag = knob<KnobInt>(node, "magWindowSize");
    ASSERT_TRUE(mag);
    EXPECT_FALSE(mag->getIsSecret());
    EXPECT_EQ(mag->getValue(), 200);
    EXPECT_EQ(mag->getMinimum(), 10);
    EXPECT_EQ(mag->getMaximum(), 10000);

    EXPECT_TRUE(knob<KnobGroup>(node, "trackRangeDialog")->getIsDialog());
    // The group's value is the dialog's open state, so a new node starts with it closed.
    EXPECT_FALSE(knob<KnobGroup>(node, "trackRangeDialog")->getValue());
    for (const char* name : {"firstFrame", "lastFrame", "frameStep"}) {
        SCOPED_TRACE(name);
        // INT_MIN stands for a field not yet filled in, a value that trackRangeFromDialog refuses.
        // The fields are also not persistent, so a saved project does not bring old frames back.
        EXPECT_EQ(knob<KnobInt>(node, name)->getValue(), INT_MIN);
        EXPECT_FALSE(knob<KnobInt>(node, name)->getIsPersistent());
    }
    // A plain group's buttons are not the tracker's.
    EXPECT_FALSE(node->getKnobByName("exportAsPyPlug"));
    EXPECT_FALSE(node->getKnobByName("convertToGroup"));
}

// With the default motion type "None" no transform is made: a new tracker's panel hides all that would shape one,
// as a reopened one does, before any change of its parameters.
TEST_F(TrackerNodeTest, ANewTrackerShowsWhatItsMotionTypeNoneCallsFor) {
    const NodePtr node = createNode(kPluginIdTracker);
    const TrackerParams& p = contextOf(node)->params();
    // Everything below holds for this motion type only, so a different default stops the test here
    // instead of failing in every line that follows.
    ASSERT_EQ(p.motionType()->getValue(), eTrackerMotionTypeNone);
    // Both internal nodes exist from the start and are merely disabled. The check also protects
    // the dereferences further down.
    ASSERT_TRUE(p.transformNode() && p.cornerPinNode());
    for (const KnobIPtr& hidden : std::initializer_list<KnobIPtr>{
             p.smooth(), p.smoothCornerPin(), p.translate(), p.toGroup(), p.invert(), p.motionBlur(),
             p.transformControlsSeparator(), p.disableProcess()}) {
        EXPECT_TRUE(hidden->getIsSecret()) << hidden->getName();
    }
    EXPECT_FALSE(p.exportButton()->isEnabled(0));
    EXPECT_TRUE(p.transformNode()->isNodeDisabled());
    EXPECT_TRUE(p.cornerPinNode()->isNodeDisabled());
    // The options that choose the transform stay at hand.
    for (const KnobIPtr& shown : std::initializer_list<KnobIPtr>{p.motionType(), p.transformType(),
                                                                 p.referenceFrame(), p.jitterPeriod()}) {
        EXPECT_FALSE(shown->getIsSecret()) << shown->getName();
    }
}

TEST_F(TrackerNodeTest, LaysOutTheViewerToolBar) {
    const NodePtr node = createNode(kPluginIdTracker);
    // Parameter names with their item spacing, in tool bar order. The comparison is exact, so an
    // added, moved or differently spaced item needs its change here too.
    const std::vector<std::pair<std::string, int>> expected = {
        {"addTrack", 10},        {"trackBW", 0},           {"trackPrevious", 0},    {"trackNext", 0},
        {"trackFW", 10},         {"trackRange", 10},       {"trackAllKeys", 0},     {"trackCurrentKey", 10},
        {"setPatternKey", 0},    {"removePatternKey", 10}, {"clearAnimation", 0},   {"clearAnimationBw", 0},
        {"clearAnimationFw", 10}, {"refreshViewer", 0},    {"centerViewer", 10},    {"createKeyOnMove", 5},
        {"showError", 10},       {"resetTrackOffset", 0},  {"resetTrack", 10},      {"defPatternWinSize", 5},
        {"defSearchWinSize", 5}, {"defMotionModel", 5},
    };
    std::vector<std::pair<std::string, int>> toolBar;
    for (const KnobIPtr& item : node->getEffectInstance()->getViewerUIKnobs()) {
        toolBar.emplace_back(item->getName(), item->getInViewerContextItemSpacing());
    }
    EXPECT_EQ(toolBar, expected);
}

// The defaults of new tracks belong to the viewer's tool bar, never to the panel: a reset of the node's parameters,
// as its panel's restore-defaults button makes, leaves them hidden there.
TEST_F(TrackerNodeTest, TheToolBarsDefaultsStayOutOfThePanelThroughAReset) {
    const NodePtr node = createNode(kPluginIdTracker);
    for (const char* name : {"defPatternWinSize", "defSearchWinSize", "defMotionModel"}) {
        SCOPED_TRACE(name);
        const KnobIPtr knob = node->getKnobByName(name);
        ASSERT_TRUE(knob);
        EXPECT_TRUE(knob->getIsSecret());
        EXPECT_FALSE(knob->hasModificationsForSerialization()) << "a new node's has nothing for the project to keep";
        // A reset that also restores visibility keeps these hidden only if hidden is part of their
        // default state; hiding them on top of a visible default would bring them back into the
        // panel.
        knob->resetToDefaultValue(0);
        EXPECT_TRUE(knob->getIsSecret());
    }
}

TEST_F(TrackerNodeTest, TheRangeDialogStartsUnsetAfterAReload) {
    const NodePtr node = createNode(kPluginIdTracker);
    knob<KnobInt>(node, "firstFrame")->setValue(10);
    knob<KnobInt>(node, "frameStep")->setValue(2);
    // The counterpart to the dialog's fields: this one is expected to survive. Its 300 instead of
    // the default 200 shows that the values really went through the file, so the unset fields are
    // not just the sign of a load that restored nothing.
    knob<KnobInt>(node, "magWindowSize")->setValue(300);
    TempDir folder;
    ASSERT_TRUE(project()->saveProject(folder.path().c_str(), "tracker.oxp"));
    ASSERT_TRUE(project()->loadProject(folder.path().c_str(), "tracker.oxp"));
    // Looked up again by name, because the pointer from before the load need not be the node the
    // project holds now.
    const NodePtr loaded = project()->getNodeByName(node->getScriptName());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(knob<KnobInt>(loaded, "firstFrame")->getValue(), INT_MIN);
    EXPECT_EQ(knob<KnobInt>(loaded, "frameStep")->getValue(), INT_MIN);
    EXPECT_EQ(knob<KnobInt>(loaded, "magWindowSize")->getValue(), 300);
}

TEST_F(TrackerNodeTest, APatternMatchingTrackLoadedWithTheProjectReadsTheTrackersInput) {
    const NodePtr node = createNode(kPluginIdTracker);
    // Connected before saving, so that the loaded tracker has an input for the track to read.
    ASSERT_TRUE(node->connectInput(createNode<FrameSourceEffect>(), 0));
    // Building the track from a record allows pattern matching to be switched on directly, and
    // gives it a name by which it can be found after the reload.
    TrackerContextSerialization record;
    TrackSerialization saved;
    saved.isPatternMatching = true;
    saved.scriptName = "matched";
    record.tracks.push_back(saved);
    node->getTrackerContext()->load(record);
    TempDir folder;
    ASSERT_TRUE(project()->saveProject(folder.path().c_str(), "tracker.oxp"));
    ASSERT_TRUE(project()->loadProject(folder.path().c_str(), "tracker.oxp"));
    const NodePtr loaded = project()->getNodeByName(node->getScriptName());
    // The input must have been restored as well; otherwise the comparison at the end could succeed
    // with two null pointers.
    ASSERT_TRUE(loaded && loaded->getInput(0));
    const auto track =
        std::dynamic_pointer_cast<TrackMarkerPM>(loaded->getTrackerContext()->getMarkerByName("matched"));
    // The cast yields null if the track came back as another kind of marker, so this checks both
    // its type and that its private node was made.
    ASSERT_TRUE(track && track->getPrivateNode());
    // Both sides must be the very same node, not merely an equal one: the private node is wired
    // straight to the tracker's input.
    EXPECT_EQ(track->getPrivateNode()->getRealInput(0), loaded->getInput(0));
}

}  // namespace
}  // namespace Ombrix::Test
