/*
 * Exercises the small built-in nodes that pass images on, pick views, cache to disk or hold a
 * label, mostly by asking a node's effect what it would do. A test creates nodes, wires them to a
 * ramp source where pixels matter, sets knobs or the project's views, and compares the identity,
 * frame range, needed frames or image that the effect reports. The last two tests save the
 * project, restart the application and load it, so they find nodes again by script name instead of
 * keeping pointers across the restart.
 */
#include <gmock/gmock.h>

#include "engine/app/CreateNodeArgs.h"
#include "engine/group/NodeGroup.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/node/Node.h"
#include "engine/nodes/utility/Backdrop.h"
#include "engine/project/Project.h"
#include "tests/support/RenderTest.h"
#include "tests/support/TempDir.h"

namespace Ombrix::Test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// The numeric defaults are values that no test here expects, so an output the effect leaves
// unwritten fails the comparison: an unset input reads -2 and cannot pass for input 0.
struct Identity {
    bool isIdentity = false;
    double time = -1;
    int view = -1;
    int input = -2;
};

// The effect writes time and input straight into the answer, but the view goes through a local
// ViewIdx and is copied after the call, since Identity keeps it as a plain int.
Identity identityOf(const NodePtr& node, double time, int view) {
    Identity answer;
    ViewIdx inputView(-1);
    answer.isIdentity = node->getEffectInstance()->isIdentity(time, {1, 1}, {0, 0, 8, 8}, ViewIdx(view), &answer.time,
                                                              &inputView, &answer.input);
    answer.view = inputView;
    return answer;
}

// Throws instead of returning null, so callers can chain a call on the result, and a wrong name
// ends the test with that name in the message. EXPECT_TRUE around a KnobPage lookup therefore just
// states that the page exists.
template <typename K>
std::shared_ptr<K> param(const NodePtr& node, const std::string& name) {
    const auto knob = node->getEffectInstance()->getKnobByNameAndType<K>(name);
    if (!knob) throw std::invalid_argument("no parameter " + name);
    return knob;
}

class UtilityNodes : public RenderTest {};

TEST_F(UtilityNodes, PassThroughNodesAreIdentitiesOfTheirFirstInputWhateverTheirInputs) {
    struct Case {
        const char* pluginID;
        int inputs;
        std::string inputLabel;
        bool isOutput;
    };
    // Backdrop and Input have no inputs at all, yet the loop expects them to name input 0 as their
    // identity like the other two.
    const Case cases[] = {{kPluginIdDot, 1, "", false},
                          {kPluginIdBackdrop, 0, "", false},
                          {kPluginIdInput, 0, "", false},
                          {kPluginIdOutput, 1, "Source", true}};
    const NodePtr group = createNode(kPluginIdGroup);
    for (const Case& c : cases) {
        const NodePtr node = createNode(c.pluginID, effectOf<NodeGroup>(group));
        const EffectInstancePtr effect = node->getEffectInstance();
        EXPECT_EQ(effect->getNInputs(), c.inputs) << c.pluginID;
        // Nodes without inputs are skipped, because there is no input 0 whose label could be asked
        // for.
        if (c.inputs) { EXPECT_EQ(effect->getInputLabel(0), c.inputLabel) << c.pluginID; }
        EXPECT_EQ(effect->isOutput(), c.isOutput) << c.pluginID;
        EXPECT_EQ(node->getPlugin()->getGrouping(), QStringList{"Other"}) << c.pluginID;

        // Time 7 and view 1 differ from the defaults of Identity, so finding them in the answer
        // shows that the effect handed the request on unchanged.
        const Identity identity = identityOf(node, 7, 1);
        EXPECT_TRUE(identity.isIdentity) << c.pluginID;
        EXPECT_EQ(identity.input, 0) << c.pluginID;
        EXPECT_EQ(identity.time, 7) << c.pluginID;
        EXPECT_EQ(identity.view, 1) << c.pluginID;

        EffectInstancePtr transformed;
        // The matrix starts as a scaling by 2 so that a write to it can be noticed. The failing
        // call has to leave it alone, hence the 2 expected at (0, 0) below; an identity matrix
        // would have 1 there.
        Transform::Matrix3x3 matrix(2, 0, 0, 0, 2, 0, 0, 0, 2);
        EXPECT_EQ(effect->getTransform(7, {1, 1}, false, ViewIdx(0), &transformed, &matrix), eStatusFailed)
            << c.pluginID << ": nothing is connected";
        EXPECT_EQ(matrix(0, 0), 2) << c.pluginID;
    }
}

// With a source connected, the same getTransform() call that fails on an unconnected Dot succeeds:
// it names the source's effect as the one to transform and adds no transform of its own.
TEST_F(UtilityNodes, ADotHasNoParametersAndPassesTransformsOn) {
    const NodePtr dot = createNode(kPluginIdDot);
    EXPECT_THAT(dot->getEffectInstance()->getKnobs(), IsEmpty());

    const NodePtr source = createNode<RampEffect>();
    ASSERT_TRUE(dot->connectInput(source, 0));
    EffectInstancePtr transformed;
    // Starting from a scaling by 2 makes the identity check below meaningful, since the matrix is
    // an identity only if the Dot wrote it.
    Transform::Matrix3x3 matrix(2, 0, 0, 0, 2, 0, 0, 0, 2);
    ASSERT_EQ(dot->getEffectInstance()->getTransform(1, {1, 1}, false, ViewIdx(0), &transformed, &matrix), eStatusOK);
    EXPECT_EQ(transformed, source->getEffectInstance());
    EXPECT_TRUE(matrix.isIdentity());

    EXPECT_TRUE(hasPixels(renderFrame(*dot->getEffectInstance()).image(), {0, 0, 64, 48}, rampTimes(1)));
}

TEST_F(UtilityNodes, ABackdropAnnouncesEachNewLabelWholeAndRendersNothing) {
    const NodePtr node = createNode(kPluginIdBackdrop);
    const auto backdrop = effectOf<Backdrop>(node);
    const auto label = param<KnobString>(node, "Label");
    EXPECT_TRUE(param<KnobPage>(node, "Controls"));
    // Editing the label is not meant to cause an evaluation, and the label holds one text for all
    // frames.
    EXPECT_FALSE(label->getEvaluateOnChange());
    EXPECT_FALSE(label->isAnimationEnabled());

    std::vector<std::string> labels;
    // The lambda keeps a reference to the local vector, so the label must not change once this
    // test's locals are gone.
    QObject::connect(backdrop.get(), &Backdrop::labelChanged,
                     [&](const QString& text) { labels.push_back(text.toStdString()); });
    // Markup and a line break are included so that a signal carrying stripped text or just the
    // first line would fail. ElementsAre with one entry also requires exactly one signal for one
    // change.
    const std::string text = "<b>Plates</b>\nsecond line";
    label->setValue(text);
    EXPECT_THAT(labels, ElementsAre(text));
}

TEST_F(UtilityNodes, AGroupInputThatIsAMaskIsOptionalAndTheGroupFollows) {
    const NodePtr groupNode = createNode(kPluginIdGroup);
    const auto group = effectOf<NodeGroup>(groupNode);
    const NodePtr input = createNode(kPluginIdInput, group);
    std::vector<NodePtr> inputs;
    group->getInputs(&inputs, false);
    // The position is searched for instead of assumed to be 0, since a group can hold other Input
    // nodes. If the node is not found, the index equals the size of the list, and the assertion
    // below stops the test before the index is used.
    const int inputNb = std::find(inputs.begin(), inputs.end(), input) - inputs.begin();
    ASSERT_LT(inputNb, static_cast<int>(inputs.size()));
    const auto optional = param<KnobBool>(input, "optional"), mask = param<KnobBool>(input, "isMask");
    EXPECT_TRUE(param<KnobPage>(input, "controls"));

    // Optional on its own does not turn the input into a mask; the dependency runs from isMask to
    // optional.
    optional->setValue(true);
    EXPECT_TRUE(group->isInputOptional(inputNb));
    EXPECT_FALSE(group->isInputMask(inputNb));

    mask->setValue(true);
    EXPECT_TRUE(optional->getValue());
    EXPECT_TRUE(group->isInputMask(inputNb));

    mask->setValue(false);
    EXPECT_FALSE(optional->getValue()) << "unchecking the mask unchecks the option, though it was set by hand";
    EXPECT_FALSE(group->isInputOptional(inputNb));

    // Outside a group there is nobody to tell.
    const NodePtr loose = createNode(kPluginIdInput);
    param<KnobBool>(loose, "isMask")->setValue(true);
    // This knob was not touched before, so reading true proves that isMask switches it on. In the
    // group above it was already on when the mask was checked.
    EXPECT_TRUE(param<KnobBool>(loose, "optional")->getValue());
}

// The frameRange choice selects the source of the range: 0 takes it from the input, 1 from the
// project, 2 from the node's own firstFrame and LastFrame. The two knobs are shown just for choice
// 2.
TEST_F(UtilityNodes, ADiskCacheTakesItsRangeFromTheChosenSource) {
    const NodePtr cache = createNode(kPluginIdDiskCache);
    const EffectInstancePtr effect = cache->getEffectInstance();
    const auto range = param<KnobChoice>(cache, "frameRange");
    const auto first = param<KnobInt>(cache, "firstFrame"), last = param<KnobInt>(cache, "LastFrame");
    EXPECT_TRUE(param<KnobButton>(cache, "preRender"));
    EXPECT_TRUE(first->getIsSecret() && last->getIsSecret());
    // 5 to 25 differs from the node's own default of 1 to 100, so the checks below can tell the
    // project's range from the manual one.
    project()
        ->getKnobByNameAndType<KnobInt>("frameRange")
        ->setValues(5, 25, ViewSpec::all(), eValueChangedReasonUserEdited);

    // Both ends start at -3, so a call that sets nothing returns the pair (-3, -3). That is what
    // the first check expects while no input is connected.
    const auto frameRange = [&] {
        double from = -3, to = -3;
        effect->getFrameRange(&from, &to);
        return std::make_pair(from, to);
    };
    EXPECT_EQ(frameRange(), std::make_pair(-3., -3.)) << "nothing is connected";
    const NodePtr source = createNode<RampEffect>();
    ASSERT_TRUE(cache->connectInput(source, 0));
    double sourceFirst = 0, sourceLast = 0;
    // The expected range is read from the source itself, so the check does not depend on what
    // range a ramp has.
    source->getEffectInstance()->getFrameRange(&sourceFirst, &sourceLast);
    EXPECT_EQ(frameRange(), std::make_pair(sourceFirst, sourceLast));

    range->setValue(1);
    EXPECT_EQ(frameRange(), std::make_pair(5., 25.));
    EXPECT_TRUE(first->getIsSecret());

    // Manual mode reveals the two knobs, and their untouched values 1 and 100 become the range.
    // Setting LastFrame to 40 then moves just the end.
    range->setValue(2);
    EXPECT_FALSE(first->getIsSecret() || last->getIsSecret());
    EXPECT_EQ(frameRange(), std::make_pair(1., 100.));
    last->setValue(40);
    EXPECT_EQ(frameRange(), std::make_pair(1., 40.));

    range->setValue(0);
    EXPECT_TRUE(first->getIsSecret() && last->getIsSecret());
}

TEST_F(UtilityNodes, PreCachingRendersTheManualRangeFrameByFrame) {
    const NodePtr cache = createNode(kPluginIdDiskCache);
    RampEffect& source = add<RampEffect>();
    // With its cache off, the source has to render for each request, which lets renderCount()
    // stand for the number of frames asked for.
    source.cachesOutput = false;
    ASSERT_TRUE(cache->connectInput(source.getNode(), 0));
    param<KnobChoice>(cache, "frameRange")->setValue(2);
    // firstFrame keeps its default of 1, so the manual range is 1 to 3 and gives the three renders
    // expected below.
    param<KnobInt>(cache, "LastFrame")->setValue(3);

    // The count is read right after trigger(), so the test relies on the pre-render being finished
    // when the call returns.
    param<KnobButton>(cache, "preRender")->trigger();
    EXPECT_EQ(source.renderCount(), 3);
}

TEST_F(UtilityNodes, ADiskCacheWithoutInputFailsAndOtherwiseHoldsFloatImages) {
    const NodePtr cache = createNode(kPluginIdDiskCache);
    std::list<ImageBitDepthEnum> depths;
    cache->getEffectInstance()->addSupportedBitDepth(&depths);
    EXPECT_THAT(depths, ElementsAre(eImageBitDepthFloat));

    showsDialogs = true;  // Out of background mode, the node renders rather than passing its input on.
    // This comes before the source is connected; the same node then renders the ramp further down,
    // which ties the null image to the empty input.
    EXPECT_EQ(renderFrame(*cache->getEffectInstance()).image(), nullptr) << "not even a black image";

    const NodePtr source = createNode<RampEffect>();
    ASSERT_TRUE(cache->connectInput(source, 0));
    const Rendered rendered = renderFrame(*cache->getEffectInstance());
    ASSERT_EQ(rendered.result, eRenderRoIResultOk);
    EXPECT_TRUE(hasPixels(rendered.image(), {0, 0, 64, 48}, rampTimes(1)));
}

// A view's input number is the number of views minus 1 minus the view's index. With Left as view 0
// and Right as view 1, Left sits at input 1 and Right at input 0.
TEST_F(UtilityNodes, JoinViewsHasOneInputPerViewInReverseOrderAndKeepsThemByIndex) {
    CreateNodeArgs args(kPluginIdJoinViews, NodeCollectionPtr());
    args.setProperty(kCreateNodeArgsPropSilent, true);  // Not asking for stereo.
    const NodePtr join = app()->createNode(args);
    EXPECT_THAT(join->getInputLabels(), ElementsAre("Main"));
    EXPECT_EQ(identityOf(join, 3, 0).input, 0);

    project()->setupProjectForStereo();
    EXPECT_THAT(join->getInputLabels(), ElementsAre("Right", "Left"));
    const NodePtr left = createNode<RampEffect>(), right = createNode<RampEffect>();
    ASSERT_TRUE(join->connectInput(left, 1));
    ASSERT_TRUE(join->connectInput(right, 0));
    EXPECT_EQ(identityOf(join, 3, 0).input, 1);
    const Identity rightView = identityOf(join, 3, 1);
    EXPECT_EQ(rightView.input, 0);
    EXPECT_EQ(rightView.view, 1);
    EXPECT_TRUE(join->getEffectInstance()->isInputOptional(0));

    // Center becomes view 2 and takes input 0, so the connected nodes must each move up by one:
    // right from input 0 to 1, left from 1 to 2. The new input starts out empty.
    project()->createProjectViews({"center"});
    EXPECT_THAT(join->getInputLabels(), ElementsAre("Center", "Right", "Left"));
    EXPECT_EQ(join->getRealInput(0), nullptr);
    EXPECT_EQ(join->getRealInput(1), right);
    EXPECT_EQ(join->getRealInput(2), left);

    // Dropping the first view moves the others down, and the nodes go with the view index, not with the name.
    const auto views = project()->getKnobByNameAndType<KnobPath>("viewsList");
    // The node called left was on view 0, which is now Right at input 1; the node called right was
    // on view 1, now Center at input 0. The unconnected view 2 disappears.
    views->setValue(views->encodeToKnobTableFormatSingleCol({"Right", "Center"}));
    EXPECT_THAT(join->getInputLabels(), ElementsAre("Center", "Right"));
    EXPECT_EQ(join->getRealInput(0), right);
    EXPECT_EQ(join->getRealInput(1), left);
}

TEST_F(UtilityNodes, OneViewOutputsTheChosenViewForEveryViewAndKeepsItByName) {
    project()->setupProjectForStereo();
    const NodePtr one = createNode(kPluginIdOneView);
    const auto view = param<KnobChoice>(one, "view");
    EXPECT_TRUE(param<KnobPage>(one, "controls"));
    ASSERT_EQ(view->getNumEntries(), 2);
    EXPECT_EQ(view->getEntry(1).id, "Right");
    view->setValue(1);

    // Whichever view is asked for, the answer is the chosen view 1. Asking for view 0 is the
    // telling case, since a plain pass-through would give 0.
    for (int asked : {0, 1}) {
        const Identity identity = identityOf(one, 4, asked);
        EXPECT_EQ(identity.input, 0);
        EXPECT_EQ(identity.view, 1) << "view " << asked;
    }
    // The map goes from input to view to frame ranges. Input 0 has to list view 1 alone, with the
    // single frame 4, although view 0 was asked for.
    const NeededFramesMap frames = one->getEffectInstance()->getFramesNeeded(4, ViewIdx(0));
    ASSERT_EQ(frames.size(), 1u);
    ASSERT_EQ(frames.at(0).size(), 1u);
    const auto& [neededView, ranges] = *frames.at(0).begin();
    EXPECT_EQ(neededView, 1);
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_EQ(ranges.front().min, 4);
    EXPECT_EQ(ranges.front().max, 4);

    const auto views = project()->getKnobByNameAndType<KnobPath>("viewsList");
    // Right moves from index 1 to 2 when Center is put in front, and the choice has to follow the
    // name. Had it stayed at 1, it would now mean Left.
    views->setValue(views->encodeToKnobTableFormatSingleCol({"Center", "Left", "Right"}));
    EXPECT_EQ(view->getValue(), 2);
    EXPECT_EQ(view->getActiveEntry().id, "Right");

    views->setValue(views->encodeToKnobTableFormatSingleCol({"Center", "Left", "Droite"}));
    EXPECT_EQ(view->getValue(), 0) << "the view is gone";
}

TEST_F(UtilityNodes, OneViewTakesTheFirstViewWhenItsValueNamesNone) {
    project()->setupProjectForStereo();
    const NodePtr join = createNode(kPluginIdJoinViews);
    // The gains tell the views apart in the pixels: a result of 3 times the ramp comes from Right,
    // 2 times from Left.
    join->connectInput(addGain(add<RampEffect>(), 3.).getNode(), 0);  // Right
    join->connectInput(addGain(add<RampEffect>(), 2.).getNode(), 1);  // Left
    const NodePtr one = createNode(kPluginIdOneView);
    one->connectInput(join, 0);
    // With two views the valid values are 0 and 1, so these two lie just past either end.
    for (const int value : {2, -1}) {
        SCOPED_TRACE(value);
        param<KnobChoice>(one, "view")->setValue(value);
        EXPECT_EQ(identityOf(one, 4, 1).view, 0);
        EXPECT_EQ(one->getEffectInstance()->getFramesNeeded(4, ViewIdx(1)).at(0).begin()->first, 0);
        Frame frame;
        // Rendering view 1 would give 3 times the ramp if the node passed the request on. The
        // expected factor of 2 shows that it fell back to Left, the first view.
        frame.args.view = ViewIdx(1);
        EXPECT_TRUE(hasPixels(renderFrame(*one->getEffectInstance(), frame).image(), {0, 0, 64, 48}, rampTimes(2)));
    }
}

TEST_F(UtilityNodes, TheProjectKeepsTheirSettings) {
    const TempDir folder;
    {
        // The views are set up before OneView and JoinViews are created, so that entry 1 is Right
        // and the join has two inputs.
        project()->setupProjectForStereo();
        const NodePtr source = createNode<RampEffect>();
        const NodePtr dot = createNode(kPluginIdDot);
        dot->connectInput(source, 0);
        param<KnobString>(createNode(kPluginIdBackdrop), "Label")->setValue("Plates");
        const NodePtr cache = createNode(kPluginIdDiskCache);
        param<KnobChoice>(cache, "frameRange")->setValue(2);
        param<KnobInt>(cache, "LastFrame")->setValue(12);
        param<KnobChoice>(createNode(kPluginIdOneView), "view")->setValue(1);
        const NodePtr join = createNode(kPluginIdJoinViews);
        join->connectInput(dot, 0);
        const auto group = effectOf<NodeGroup>(createNode(kPluginIdGroup));
        // Just isMask is set here; the check after loading also expects optional, which the mask
        // switches on.
        param<KnobBool>(createNode(kPluginIdInput, group), "isMask")->setValue(true);
    }
    ASSERT_TRUE(project()->saveProject(folder.path().c_str(), "a.oxp"));

    restart({"--no-settings"});
    ASSERT_TRUE(project()->loadProject(folder.path().c_str(), "a.oxp"));
    // Throws on an unknown name, so a node that was not restored is reported by name instead of
    // being dereferenced as null.
    const auto node = [this](const char* name) {
        const NodePtr found = project()->getNodeByFullySpecifiedName(name);
        if (!found) throw std::invalid_argument(name);
        return found;
    };
    EXPECT_EQ(node("Dot1")->getInput(0), node("Ramp1"));
    EXPECT_EQ(param<KnobString>(node("Backdrop1"), "Label")->getValue(), "Plates");
    EXPECT_EQ(param<KnobInt>(node("DiskCache1"), "LastFrame")->getValue(), 12);
    // A visible LastFrame shows that the manual choice came back and that the visibility following
    // from it was applied on loading as well.
    EXPECT_FALSE(param<KnobInt>(node("DiskCache1"), "LastFrame")->getIsSecret());
    EXPECT_EQ(param<KnobChoice>(node("OneView1"), "view")->getActiveEntry().id, "Right");
    EXPECT_THAT(node("JoinViews1")->getInputLabels(), ElementsAre("Right", "Left"));
    EXPECT_EQ(node("JoinViews1")->getRealInput(0), node("Dot1"));
    const NodePtr input = node("Group1.Input2");
    EXPECT_TRUE(param<KnobBool>(input, "isMask")->getValue() && param<KnobBool>(input, "optional")->getValue());
}

// Does through Python what the test above does through knobs. The plugin identifiers and parameter
// names, with their mixed capitals, are what scripts depend on, so renaming one breaks this test.
TEST_F(UtilityNodes, ScriptsSetThemUpByTheirStoredNames) {
    const TempDir folder;
    runPython(R"(
backdrop = app.createNode('velkafx.built-in.BackDrop')
backdrop.getParam('Label').setValue('Plates')
cache = app.createNode('velkafx.built-in.DiskCache')
cache.getParam('frameRange').setValue(2)
cache.getParam('LastFrame').setValue(12)
group = app.createNode('velkafx.built-in.Group')
mask = app.createNode('velkafx.built-in.Input', -1, group)
mask.getParam('isMask').setValue(True)
dot = app.createNode('velkafx.built-in.Dot')
dot.connectInput(0, cache)
)");
    EXPECT_EQ(evalPython("mask.getParam('optional').getValue()"), "True");
    EXPECT_EQ(evalPython("len(dot.getParams())"), "0");
    ASSERT_TRUE(project()->saveProject(folder.path().c_str(), "a.oxp"));

    restart({"--no-settings"});
    ASSERT_TRUE(project()->loadProject(folder.path().c_str(), "a.oxp"));
    // After the restart the queries go through app and the saved script names, not through the
    // variables that the script assigned.
    EXPECT_EQ(evalPython("app.Backdrop1.getParam('Label').getValue()"), "Plates");
    EXPECT_EQ(evalPython("app.DiskCache1.LastFrame.getValue()"), "12");
    EXPECT_EQ(evalPython("app.Dot1.getInput(0).getScriptName()"), "DiskCache1");
    EXPECT_EQ(evalPython("app.Group1.getNode('Input2').getParam('optional').getValue()"), "True");
}

}  // namespace
}  // namespace Ombrix::Test
