/*
 * Checks the parameters that a tracker context owns: their defaults, the internal Transform and
 * CornerPin nodes behind them, what a save and load brings back, and how edits and input changes
 * are answered. A test makes a tracker node, gets its context through contextOf and then reads or
 * sets knobs through the context's TrackerParams. Flat trackers serve where no internal nodes are
 * wanted; group trackers and the built-in tracker node bring them along. The internal nodes come
 * from a plug-in bundle, so the search path has to be in place while the base fixture sets itself
 * up.
 */
#include "engine/app/AppInstance.h"
#include "engine/app/CreateNodeArgs.h"
#include "engine/app/PluginIds.h"
#include "engine/base/time/TimeLine.h"
#include "engine/group/NodeCollection.h"
#include "engine/project/Project.h"
#include "engine/serialization/KnobSerialization.h"
#include "engine/serialization/NodeSerialization.h"
#include "tests/support/TempDir.h"
#include "tests/engine/tracker/model/TrackerTest.h"

namespace Ombrix::Test {
namespace {

using testing::ElementsAre;

/// A tracker with its internal nodes, and the bundle that they come from.
class TrackerParamsTest : public TrackerTest {
protected:
    // The variable is set only while the base SetUp runs. A restart later in a test therefore
    // starts without the bundle, which WithoutTheBundleNoTrackerIsMade relies on. A value set from
    // outside is gone afterwards too.
    void SetUp() override {
        qputenv("OFX_PLUGIN_PATH", OMBRIX_BUNDLES);
        TrackerTest::SetUp();
        qunsetenv("OFX_PLUGIN_PATH");
    }

    NodePtr makeGroupTracker() { return createNode<GroupTrackerEffect>(); }

    // Gives null both when the node has no parameter of that name and when it has one of another
    // type, so a test can also use it to show that a parameter is absent.
    template <typename K>
    static std::shared_ptr<K> internalKnob(const NodePtr& node, const std::string& name) {
        return std::dynamic_pointer_cast<K>(node->getKnobByName(name));
    }
};

TEST_F(TrackerParamsTest, ANewTrackerStartsWithItsDefaults) {
    const TrackerParams& p = contextOf(makeTracker())->params();
    EXPECT_EQ(p.transformType()->getValue(), eTrackerTransformNodeCornerPin);
    EXPECT_EQ(p.motionType()->getValue(), eTrackerMotionTypeNone);
    EXPECT_EQ(p.referenceFrame()->getValue(), 1);
    EXPECT_EQ(p.jitterPeriod()->getValue(), 10);
    for (int d = 0; d < 3; ++d) EXPECT_EQ(p.smooth()->getValue(d), 0);
    EXPECT_EQ(p.maxError()->getValue(), 0.25);
    EXPECT_EQ(p.maxIterations()->getValue(), 50);
    EXPECT_EQ(p.preBlurSigma()->getValue(), 0.9);
    EXPECT_EQ(p.defaultPatternSize()->getValue(), 21);
    EXPECT_EQ(p.defaultSearchSize()->getValue(), 71);
    // These switches start ticked. The name in the failure message tells which knob of the loop
    // was off.
    for (const KnobBoolPtr& on : {p.trackRed(), p.trackGreen(), p.trackBlue(), p.bruteForcePreTrack(),
                                  p.autoComputeTransform(), p.robustModel(), p.exportLink()}) {
        EXPECT_TRUE(on->getValue()) << on->getName();
    }
    EXPECT_FALSE(p.normalizeIntensities()->getValue());
    EXPECT_EQ(p.fittingErrorWarnAbove()->getValue(), 1.);
    EXPECT_EQ(p.fittingErrorWarning()->getValue(), "Incorrect model");
    // The misspelt names are what files and scripts know.
    EXPECT_EQ(p.bruteForcePreTrack()->getName(), "bruteForcePretTrack");
    EXPECT_EQ(p.autoComputeTransform()->getName(), "autoComputeransform");

    EXPECT_EQ(p.maxIterations()->getMaximum(), 150);
    EXPECT_EQ(p.maxError()->getMaximum(), 1.);
    EXPECT_EQ(p.preBlurSigma()->getMaximum(), 10.);
    EXPECT_EQ(p.defaultPatternSize()->getMinimum(), 1);
    EXPECT_TRUE(p.defaultPatternSize()->getIsSecret());
    EXPECT_TRUE(p.smoothCornerPin()->getIsSecret());
    // Both wait for something: the export button for a motion type other than None,
    // perTrackEnabled for a selected track. Other tests here see each of them enabled.
    EXPECT_FALSE(p.exportButton()->isEnabled(0));
    EXPECT_FALSE(p.perTrackEnabled()->isEnabled(0));
    // Without a group there are no internal nodes, and none of their parameters.
    EXPECT_FALSE(p.transformNode());
    EXPECT_FALSE(p.translate());
    EXPECT_FALSE(p.fromPoint(0));
}

// The chain is followed from the output upwards: Output reads Transform, Transform reads
// CornerPin, CornerPin reads Source. An image thus passes the corner pin first. After that, values
// are set on the tracker and read back on the internal nodes.
TEST_F(TrackerParamsTest, AGroupTrackerChainsItsInternalNodesAndShowsTheirParameters) {
    const NodePtr tracker = makeGroupTracker();
    const TrackerParams& p = contextOf(tracker)->params();
    // The tracker's effect is itself the collection that holds the internal nodes, hence the cast
    // of the effect and not of the node.
    const auto group = std::dynamic_pointer_cast<NodeCollection>(tracker->getEffectInstance());
    const NodePtr transform = p.transformNode();
    const NodePtr cornerPin = p.cornerPinNode();
    ASSERT_TRUE(transform && cornerPin);
    EXPECT_EQ(transform->getScriptName(), "GroupTracker1_Transform");
    EXPECT_EQ(cornerPin->getScriptName(), "GroupTracker1_CornerPin");
    const NodePtr output = group->getNodeByName("Output");
    ASSERT_TRUE(output);
    EXPECT_EQ(output->getRealInput(0), transform);
    EXPECT_EQ(transform->getRealInput(0), cornerPin);
    ASSERT_TRUE(cornerPin->getRealInput(0));
    EXPECT_EQ(cornerPin->getRealInput(0)->getScriptName(), "Source");
    // Both start disabled because the motion type is still None, so a new tracker passes its input
    // through unchanged.
    EXPECT_TRUE(transform->isNodeDisabled());
    EXPECT_TRUE(cornerPin->isNodeDisabled());

    // translate belongs to Transform alone: what is set on the tracker arrives there, and the
    // corner pin has no such parameter.
    p.translate()->setValue(12., ViewSpec::all(), 0);
    EXPECT_EQ(internalKnob<KnobDouble>(transform, "translate")->getValue(0), 12.);
    EXPECT_FALSE(internalKnob<KnobDouble>(cornerPin, "translate"));
    // One invert on the tracker drives both internal nodes, so the setting holds whichever of them
    // is active.
    p.invert()->setValue(true);
    EXPECT_TRUE(internalKnob<KnobBool>(transform, "invert")->getValue());
    EXPECT_TRUE(internalKnob<KnobBool>(cornerPin, "invert")->getValue());
    // Points count from 0 in the code and from 1 in the knob names: toPoint(2) is to3, and
    // dimension 1 is its y.
    p.toPoint(2)->setValue(5., ViewSpec::all(), 1);
    EXPECT_EQ(internalKnob<KnobDouble>(cornerPin, "to3")->getValue(1), 5.);

    EXPECT_EQ(p.fromGroup()->getName(), "pFrom");
    // The order matters as well as the names, since ElementsAre compares position by position: the
    // four points come first, then the button and the flag that go with them.
    std::vector<std::string> fromTab;
    for (const KnobIPtr& child : p.fromGroup()->getChildren()) fromTab.push_back(child->getName());
    EXPECT_THAT(fromTab, ElementsAre("from1", "from2", "from3", "from4", "setToInputRod", "fromPointsSet"));
}

// The rows run one after another on the same tracker, so each row also has to undo what the
// previous one switched on or showed.
TEST_F(TrackerParamsTest, TheTransformTypeAndMotionTypeDecideTheActiveNodeAndTheShownParameters) {
    const NodePtr tracker = makeGroupTracker();
    TrackerParams& p = contextOf(tracker)->params();
    // The two On fields say which internal node is enabled, the two Shown fields whose parameters
    // are visible. They are kept apart because they can differ: in the last row disableProcess
    // turns the corner pin off while its controls stay in view.
    const struct {
        int transformType;
        int motionType;
        bool disable;
        bool transformOn;
        bool cornerPinOn;
        bool transformShown;
        bool cornerPinShown;
        // Null where the motion type is None: the separator is hidden then, and its label is not
        // compared.
        const char* controls;
    } cases[] = {
        {eTrackerTransformNodeTransform, eTrackerMotionTypeNone, false, false, false, false, false, nullptr},
        {eTrackerTransformNodeTransform, eTrackerMotionTypeStabilize, false, true, false, true, false,
         "Transform Controls"},
        {eTrackerTransformNodeCornerPin, eTrackerMotionTypeMatchMove, false, false, true, false, true,
         "CornerPin Controls"},
        {eTrackerTransformNodeCornerPin, eTrackerMotionTypeMatchMove, true, false, false, false, true,
         "CornerPin Controls"},
    };
    for (const auto& c : cases) {
        p.disableProcess()->setValue(c.disable);
        p.motionType()->setValue(c.motionType);
        p.transformType()->setValue(c.transformType);
        // The expectations are read only after this call, so a row does not depend on which of the
        // three setters refreshes the knobs by itself.
        p.refreshVisibilityFromTransformType();
        const std::string what = std::to_string(c.transformType) + "/" + std::to_string(c.motionType);
        EXPECT_EQ(!p.transformNode()->isNodeDisabled(), c.transformOn) << what;
        EXPECT_EQ(!p.cornerPinNode()->isNodeDisabled(), c.cornerPinOn) << what;
        EXPECT_EQ(!p.translate()->getIsSecret(), c.transformShown) << what;
        EXPECT_EQ(!p.smooth()->getIsSecret(), c.transformShown) << what;
        EXPECT_EQ(!p.toGroup()->getIsSecret(), c.cornerPinShown) << what;
        EXPECT_EQ(!p.smoothCornerPin()->getIsSecret(), c.cornerPinShown) << what;
        // What belongs to neither node in particular follows the motion type alone. In the last
        // row this is true although both nodes are off.
        const bool any = c.motionType != eTrackerMotionTypeNone;
        EXPECT_EQ(!p.invert()->getIsSecret(), any) << what;
        EXPECT_EQ(p.exportButton()->isEnabled(0), any) << what;
        EXPECT_EQ(!p.transformControlsSeparator()->getIsSecret(), any) << what;
        if (c.controls) {
            EXPECT_EQ(p.transformControlsSeparator()->getLabel(), c.controls) << what;
        }
    }
}

TEST_F(TrackerParamsTest, TheInternalNodesAreMadeAgainRatherThanSaved) {
    const NodePtr tracker = makeGroupTracker();
    contextOf(tracker)->params().translate()->setValue(3., ViewSpec::all(), 0);
    TempDir folder;
    ASSERT_TRUE(project()->saveProject(folder.path().c_str(), "group.oxp"));
    ASSERT_TRUE(project()->loadProject(folder.path().c_str(), "group.oxp"));
    // The node is looked up by its script name after the load, because `tracker` is the one made
    // before it.
    const NodePtr loaded = project()->getNodeByName("GroupTracker1");
    ASSERT_TRUE(loaded);
    const auto group = std::dynamic_pointer_cast<NodeCollection>(loaded->getEffectInstance());
    // Exactly four members may be there. Internal nodes that were saved and then also made again
    // would show up here as extra ones. Sorting takes the order of getNodes out of the comparison.
    std::vector<std::string> members;
    for (const NodePtr& node : group->getNodes()) members.push_back(node->getScriptName());
    std::sort(members.begin(), members.end());
    EXPECT_THAT(members, ElementsAre("GroupTracker1_CornerPin", "GroupTracker1_Transform", "Output", "Source"));
    const TrackerParams& p = contextOf(loaded)->params();
    // The 3 has to be back in two places: on the tracker's own parameter and on the new Transform
    // node, which shows that the two are linked again.
    EXPECT_EQ(p.translate()->getValue(0), 3.);
    EXPECT_EQ(std::dynamic_pointer_cast<KnobDouble>(p.transformNode()->getKnobByName("translate"))->getValue(0), 3.);
}

TEST_F(TrackerParamsTest, TheSavedParametersDoNotDependOnWhichTracksAreSelected) {
    // The project keeps no selection of tracks: a file saved with one selected and opened again must save alike.
    const NodePtr tracker = makeTracker();
    const TrackerContextPtr context = contextOf(tracker);
    const TrackMarkerPtr track = context->createMarker();
    // Compares the names of the serialized knobs, not their values: it catches a knob that is
    // written or left out depending on the selection.
    const auto saved = [&] {
        std::vector<std::string> names;
        for (const KnobSerializationPtr& knob : NodeSerialization(tracker).knobs) names.push_back(knob->getName());
        return names;
    };
    // Clearing first gives a known starting point, whatever createMarker did to the selection.
    context->clearSelection(TrackerContext::eTrackSelectionReasonInternal);
    const std::vector<std::string> withNone = saved();
    context->addTrackToSelection(track, TrackerContext::eTrackSelectionReasonInternal);
    // Without this check the comparison below could pass for nothing, with a selection that never
    // reached the parameters.
    ASSERT_TRUE(context->params().perTrackEnabled()->isEnabled(0)) << "the selection shows in them";
    EXPECT_EQ(saved(), withNone);
}

TEST_F(TrackerParamsTest, WithoutTheBundleNoTrackerIsMade) {
    const std::string pluginID = registerEffect<GroupTrackerEffect>();
    stop();
    // SetUp has already taken OFX_PLUGIN_PATH out of the environment, so this start does not find
    // the bundle.
    ASSERT_TRUE(restart({"--no-settings"}));
    // The capture begins after the restart, so the text searched below holds only what the attempt
    // to make the node printed.
    testing::internal::CaptureStderr();
    CreateNodeArgs args(pluginID, {});
    EXPECT_FALSE(app()->createNode(args));
    // The user is told which bundle to install, under the name it ships with.
    EXPECT_NE(testing::internal::GetCapturedStderr().find("requires the Kelvo.ofx.bundle plug-in"), std::string::npos);
    // A refused creation must leave nothing behind either, so the project is searched through its
    // groups as well.
    NodesList nodes;
    project()->getNodes_recursive(nodes, false);
    EXPECT_TRUE(nodes.empty());
}

}  // namespace
}  // namespace Ombrix::Test

namespace Ombrix::Test {
namespace {

class TrackerChangesTest : public TrackerParamsTest {};

TEST_F(TrackerChangesTest, TheFromPointsTakeTheInputsRegionOnceByThemselvesAndOnRequest) {
    const NodePtr tracker = makeGroupTracker();
    const TrackerContextPtr context = contextOf(tracker);
    TrackerParams& p = context->params();
    // Reads the four points afresh on each call, as pairs of x and y, so that one expression can
    // check every step.
    const auto points = [&p] {
        std::vector<std::pair<double, double>> result;
        for (int i = 0; i < 4; ++i) result.emplace_back(p.fromPoint(i)->getValue(0), p.fromPoint(i)->getValue(1));
        return result;
    };
    Format format;
    project()->getProjectDefaultFormat(&format);
    // With nothing connected the region is the project's default format. The points go round it
    // from the origin: along x, to the opposite corner, then back to x = 0 at full height.
    context->setFromPointsToInputRod();
    const double w = format.width(), h = format.height();
    EXPECT_THAT(points(), ElementsAre(std::pair{0., 0.}, std::pair{w, 0.}, std::pair{w, h}, std::pair{0., h}));

    tracker->connectInput(createNode<FrameSourceEffect>(), 0);
    // The 5 is a deliberately wrong corner. Finding 0 there afterwards proves that the input
    // change wrote the points and that they were not simply left over from the call above.
    p.fromPoint(0)->setValue(5., ViewSpec::all(), 0);
    // GroupTrackerEffect overrides knobChanged alone, so the test reports the input change to the
    // context itself.
    context->inputChanged(0);
    EXPECT_THAT(points(), ElementsAre(std::pair{0., 0.}, std::pair{1920., 0.}, std::pair{1920., 1080.},
                                      std::pair{0., 1080.}));
    // This flag is what makes the automatic copy happen once: with it set, the second inputChanged
    // leaves the 5 alone. The direct call to setFromPointsToInputRod did not keep the first one
    // from writing.
    EXPECT_TRUE(p.fromPointsSet()->getValue());
    p.fromPoint(0)->setValue(5., ViewSpec::all(), 0);
    context->inputChanged(0);
    EXPECT_EQ(p.fromPoint(0)->getValue(0), 5.) << "only the first input change sets them";
    // The button works regardless of the flag and puts the corner back to 0.
    p.setToInputRod()->trigger();
    EXPECT_EQ(p.fromPoint(0)->getValue(0), 0.);
}

TEST_F(TrackerChangesTest, ChangesOfTheTransformParametersSolveOrMarkTheTransformOutOfDate) {
    const NodePtr tracker = makeGroupTracker();
    const TrackerContextPtr context = contextOf(tracker);
    TrackerParams& p = context->params();
    // False means that the context has no use for the change; GroupTrackerEffect then hands it on
    // to NodeGroup.
    EXPECT_FALSE(context->knobChanged(p.maxError().get(), eValueChangedReasonUserEdited, ViewSpec::all(), 1, true));

    // Frame 37 differs from the default reference frame 1, so the button must have taken it from
    // the timeline.
    app()->getTimeLine()->seekFrame(37, false, nullptr, eTimelineChangeReasonOtherSeek);
    p.setReferenceButton()->trigger();
    EXPECT_EQ(p.referenceFrame()->getValue(), 37);

    // With automatic solving off, an edit of smooth cannot start a solve. Instead
    // transformOutOfDate, hidden until then, appears.
    p.autoComputeTransform()->setValue(false);
    EXPECT_TRUE(p.transformOutOfDate()->getIsSecret());
    p.smooth()->setValue(3, ViewSpec::all(), 1);
    EXPECT_FALSE(p.transformOutOfDate()->getIsSecret());

    // Turning a track off in the panel asks for a solve too; without automatic solving that is a mark.
    p.setTransformOutOfDate(false);
    const TrackMarkerPtr track = context->createMarker();
    track->setEnabledFromGui(0, false);
    EXPECT_FALSE(track->isEnabled(37));
    EXPECT_FALSE(p.transformOutOfDate()->getIsSecret());
}

}  // namespace
}  // namespace Ombrix::Test

namespace Ombrix::Test {
namespace {

// Uses the built-in tracker node and calls nothing on the context by hand: connecting an input and
// setting knobs must be enough.
TEST_F(TrackerChangesTest, TheTrackerNodeTellsItsContextOfItsInputAndOfLoadedParameters) {
    const NodePtr tracker = createNode(kPluginIdTracker);
    tracker->connectInput(createNode<FrameSourceEffect>(), 0);
    TrackerParams& p = contextOf(tracker)->params();
    // Point 2 is the corner opposite the origin, the one point that carries both the width and the
    // height of the region.
    EXPECT_EQ(p.fromPoint(2)->getValue(0), 1920.);
    EXPECT_EQ(p.fromPoint(2)->getValue(1), 1080.);

    p.transformType()->setValue(eTrackerTransformNodeTransform);
    p.motionType()->setValue(eTrackerMotionTypeStabilize);
    EXPECT_FALSE(p.transformNode()->isNodeDisabled());
    TempDir folder;
    ASSERT_TRUE(project()->saveProject(folder.path().c_str(), "tracker.oxp"));
    ASSERT_TRUE(project()->loadProject(folder.path().c_str(), "tracker.oxp"));
    const NodePtr loaded = project()->getNodeByName(tracker->getScriptName());
    ASSERT_TRUE(loaded);
    const TrackerParams& q = contextOf(loaded)->params();
    // Nothing is edited after the load, so these states must follow from the loaded values alone:
    // Transform on, corner pin off, translate in view.
    EXPECT_FALSE(q.transformNode()->isNodeDisabled());
    EXPECT_TRUE(q.cornerPinNode()->isNodeDisabled());
    EXPECT_FALSE(q.translate()->getIsSecret());
}

}  // namespace
}  // namespace Ombrix::Test
