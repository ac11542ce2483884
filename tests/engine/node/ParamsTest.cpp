/*
 * Checks how node parameters follow connections, menus, files and keys, what a saved record brings
 * back, and what documentation a node generates. The three suites are aliases of one fixture, so
 * they share its setup and differ in name alone. Each test builds a small graph, changes it
 * through parameters or connections, and compares what the node then reports. The restore tests go
 * either through a `NodeSerialization` of one node or through saving and loading the whole
 * project; a load replaces the graph, so nodes must then be looked up again by name.
 */
#include "engine/base/geometry/Format.h"
#include "engine/base/time/TimeLine.h"
#include "engine/serialization/KnobSerialization.h"
#include "tests/engine/node/NodeTest.h"
#include "tests/support/TempDir.h"

namespace Ombrix::Test {
namespace {

using testing::AllOf;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

using NodeParams = NodeTest;
using NodeRestore = NodeTest;
using NodeDocumentation = NodeTest;

// Input 1 is the mask. Its switch, its channel menu and its connection act on each other, and the
// mask counts as enabled only while they agree.
TEST_F(NodeParams, AMaskFollowsItsConnectionAndItsChannelChoice) {
    const NodePtr node = make(maskedSpec());
    const auto enabled = param<KnobBool>(node, "enableMask_Mask");
    const auto channel = param<KnobChoice>(node, "maskChannel_Mask");
    node->connectInput(makeSource(), 1);
    EXPECT_TRUE(node->isMaskEnabled(1));
    ImagePlaneDesc plane;
    // Alpha is the fourth channel of RGBA, hence index 3. RGB has no alpha to read, which gives
    // -1.
    EXPECT_EQ(node->getMaskChannel(1, {ImagePlaneDesc::getRGBAComponents()}, &plane), 3);
    EXPECT_EQ(node->getMaskChannel(1, {ImagePlaneDesc::getRGBComponents()}, &plane), -1);

    // The first entry means no channel: it must clear the switch and also grey it out, and any
    // real channel must undo both.
    channel->setValue(0);
    EXPECT_FALSE(enabled->getValue() || enabled->isEnabled(0));
    channel->setValue(1);
    EXPECT_TRUE(enabled->getValue() && enabled->isEnabled(0));
    // The switch was just turned on again, so it is the missing connection that disables the mask
    // here.
    node->disconnectInput(1);
    EXPECT_FALSE(node->isMaskEnabled(1));
}

// The mask's default is the colour plane's alpha. A source that offers its alpha alone fills the menu with "None"
// and that channel: the default is that alpha too, and stays it as the menu grows and shrinks again, so that the same
// graph masks the same way whatever it was before.
TEST_F(NodeParams, AMaskLeftAtItsDefaultReadsTheAlphaOfWhicheverMenuItsSourceGives) {
    const NodePtr node = make(maskedSpec());
    const auto channel = param<KnobChoice>(node, "maskChannel_Mask");
    const ImagePlaneDesc& alpha = ImagePlaneDesc::getAlphaComponents();
    const ImagePlaneDesc& rgba = ImagePlaneDesc::getRGBAComponents();
    // The menu goes from two entries to five and back to two, so the default has to survive both
    // directions.
    for (const ImagePlaneDesc* offered : {&alpha, &rgba, &alpha}) {
        // Nothing is connected to this node, so the menu is filled by hand in the shape that a
        // source would give it.
        std::vector<ChoiceOption> menu{ChoiceOption("None")};
        for (int i = 0; i < offered->getNumComponents(); ++i) menu.push_back(offered->getChannelOption(i));
        channel->populateChoices(menu);
        SCOPED_TRACE(offered->getNumComponents());
        EXPECT_EQ(channel->getActiveEntry().id, rgba.getChannelOption(3).id);
        ImagePlaneDesc plane;
        // The alpha is the last channel of either plane: 1 - 1 = 0 for alpha alone and 4 - 1 = 3
        // for RGBA.
        EXPECT_EQ(node->getMaskChannel(1, {*offered}, &plane), offered->getNumComponents() - 1);
    }
    // Set back to its default from another choice, with the short menu up, it reads that alpha again.
    channel->setValue(0);
    // Makes sure the menu has really left its default; otherwise the reset below would have
    // nothing to undo.
    ASSERT_EQ(channel->getActiveEntry().id, "None");
    channel->resetToDefaultValue(0);
    EXPECT_EQ(channel->getActiveEntry().id, rgba.getChannelOption(3).id) << "a reset keeps the other choice";
    ImagePlaneDesc plane;
    EXPECT_EQ(node->getMaskChannel(1, {alpha}, &plane), 0);
}

TEST_F(NodeParams, AUserPlaneIsSelectedAndNamesTheChannelBoxes) {
    const NodePtr node = make(maskedSpec());
    node->connectInput(makeSource(), 0);
    const ImagePlaneDesc uv("uv", "UV", "", {"U", "V"});
    ASSERT_TRUE(node->addUserComponents(uv));
    // A plane is accepted once per node, and a node made from the default spec refuses it
    // altogether.
    EXPECT_FALSE(node->addUserComponents(uv));
    EXPECT_FALSE(make()->addUserComponents(uv));

    ImagePlaneDesc selected;
    bool all = true;
    std::bitset<4> channels;
    // Index -1 asks about the output rather than an input. Nothing here sets the output menu, so
    // the answer shows that adding the plane also selected it.
    EXPECT_TRUE(node->getSelectedLayer(-1, {ImagePlaneDesc::getRGBAComponents(), uv}, &channels, &all, &selected));
    EXPECT_EQ(selected, uv);
    // The bit of the third channel is set too, although the plane has two channels and the box for
    // B is hidden.
    EXPECT_EQ(channels, 0b0111);
    // The plane's channels take the boxes in order: V is the second, so it labels the G box, and B
    // has nothing left to name.
    EXPECT_EQ(node->getKnobByName("OmbrixOfxParamProcessG")->getLabel(), "V");
    EXPECT_TRUE(node->getKnobByName("OmbrixOfxParamProcessB")->getIsSecret());

    // Processing all layers leaves no single layer to choose, so both layer menus are hidden once
    // it is on.
    EXPECT_FALSE(node->getKnobByName("Source_channels")->getIsSecret());
    node->getProcessAllLayersKnob()->setValue(true);
    for (const char* name : {"Source_channels", "channels"})
        EXPECT_TRUE(node->getKnobByName(name)->getIsSecret()) << name;
}

// A menu is filled again only when what it lists may have moved: each such change must still reach it.
TEST_F(NodeParams, LayerMenusFollowEachChangeOfWhatTheirSourcesOffer) {
    // `below` reads `above`, and `other` is a second branch from the same source. A plane added to
    // `above` therefore reaches `below` but not `other`, which the replacement step relies on.
    const NodePtr source = makeSource(), above = make(maskedSpec()), other = make(maskedSpec()),
                  below = make(maskedSpec());
    chain({source, above, below});
    chain({source, other});
    const auto lists = [&](const char* menu, const std::string& id) {
        const std::vector<ChoiceOption> entries = param<KnobChoice>(below, menu)->getEntries_mt_safe();
        return std::any_of(entries.begin(), entries.end(), [&](const ChoiceOption& entry) { return entry.id == id; });
    };
    // The steps run in order on one graph, and each builds on the last: "uv" appears in the first,
    // leaves the input's menu in the fourth and returns through the mask in the fifth. Reordering
    // them changes what each one proves.
    struct Step {
        const char* what;
        std::function<void()> run;
        const char* menu;
        std::string id;
        bool listed;
    };
    const ImagePlaneDesc uv("uv", "UV", "", {"U", "V"}), depth("depth", "Depth", "", {"Z"});
    const Step steps[] = {
        {"a plane added above", [&] { above->addUserComponents(uv); }, "Source_channels", "uv", true},
        {"a plane added to the node itself", [&] { below->addUserComponents(depth); }, "Source_channels", "depth",
         true},
        {"a layer added to the project, at the next refresh",
         [&] {
             // The project's new layer is not expected in the menu at once; disabling the node
             // afterwards brings the refresh that picks it up.
             project()->addProjectDefaultLayer(ImagePlaneDesc("ST", "ST", "", {"S", "T"}));
             below->setNodeDisabled(true);
         },
         "channels", "ST", true},
        {"the input replaced by one that offers another plane",
         [&] {
             // `other` gets a plane of its own, so the new input offers something different while
             // lacking "uv".
             other->addUserComponents(ImagePlaneDesc("mv", "MV", "", {"X", "Y"}));
             below->replaceInput(other, 0);
         },
         "Source_channels", "uv", false},
        {"the mask fed by the node with the plane", [&] { below->connectInput(above, 1); }, "maskChannel_Mask", "uv.U",
         true},
    };
    for (const Step& step : steps) {
        step.run();
        EXPECT_EQ(lists(step.menu, step.id), step.listed) << step.what;
    }
}

TEST_F(NodeParams, ALifetimeDisablesANodeAndMakesItVaryEvenInAGroup) {
    const Group group = makeGroup();
    // The inner node is the one examined in both passes; the lifetime is set first on the node
    // itself, then on the group around it.
    const NodePtr inner = make({}, group.contents);
    for (const NodePtr& owner : {inner, group.node}) {
        SCOPED_TRACE(owner->getScriptName());
        // In the second pass this also shows that switching off the inner node's lifetime made it
        // constant again.
        EXPECT_FALSE(probe(inner).isFrameVaryingOrAnimated_Recursive());
        param<KnobInt>(owner, "nodeLifeTime")->setValues(10, 20, ViewSpec::all(), eValueChangedReasonUserEdited);
        param<KnobBool>(owner, "enableNodeLifeTime")->setValue(true);
        EXPECT_TRUE(probe(inner).isFrameVaryingOrAnimated_Recursive());
        // Both ends of the range belong to the lifetime: with 10 to 20 the node works at 10 and
        // 20, and is disabled at 9 and 21.
        for (const int frame : {9, 10, 20, 21}) {
            app()->getTimeLine()->seekFrame(frame, false, nullptr, eTimelineChangeReasonOtherSeek);
            EXPECT_EQ(inner->isNodeDisabled(), frame == 9 || frame == 21) << frame;
        }
        // The inner node's own lifetime must be off before the group's turn, or it would hide
        // whether the group's has any effect.
        param<KnobBool>(owner, "enableNodeLifeTime")->setValue(false);
    }
}

TEST_F(NodeParams, AFormatChoiceFillsInTheSizeAndTheRatio) {
    ProbeSpec spec;
    // The node recognises these three parameters by their names, so the names must stay exactly as
    // they are.
    spec.addParams = [](ProbeEffect& effect, const KnobPagePtr&) {
        effect.createChoiceKnob("OmbrixParamFormatChoice", "Format", false);
        effect.createIntKnob("OmbrixParamFormatSize", "Size", 2, false);
        effect.createDoubleKnob("OmbrixParamFormatPar", "Ratio", 1, false);
    };
    const NodePtr node = make(spec);
    // The format is added after the node was made, so the existing menu has to pick it up. It is
    // expected as the last entry, which the next lines choose.
    project()->setOrAddProjectFormat(Format(0, 0, 123, 45, "odd", 2.));
    const auto choice = param<KnobChoice>(node, "OmbrixParamFormatChoice");
    choice->setValue(choice->getNumEntries() - 1);

    const auto size = param<KnobInt>(node, "OmbrixParamFormatSize");
    // The chosen format supplies the size, so the field for typing it is hidden, yet it still
    // holds 123 by 45.
    EXPECT_TRUE(size->getIsSecret());
    EXPECT_EQ(std::pair(size->getValue(0), size->getValue(1)), std::pair(123, 45));
    EXPECT_EQ(param<KnobDouble>(node, "OmbrixParamFormatPar")->getValue(), 2.);
}

TEST_F(NodeParams, AReaderTakesItsRangeFromTheFilesAndItsViewsFromThePlugin) {
    const TempDir folder;
    // The "a" sequence has gaps and the "b" pattern matches a single file, which are the two cases
    // compared below.
    for (const char* name : {"a.10.exr", "a.12.exr", "a.20.exr", "b.7.exr"}) folder.write(name);
    ProbeSpec spec{"Reader", {}};
    spec.reader = true;
    spec.addParams = [](ProbeEffect& effect, const KnobPagePtr&) {
        effect.createFileKnob("filename", "File", false);
        effect.createIntKnob("originalFrameRange", "Range", 2, false);
        effect.createStringKnob("availableViews", "Views", false);
    };
    const NodePtr node = make(spec);
    const auto range = param<KnobInt>(node, "originalFrameRange");
    // The range runs from the first file to the last whatever is missing between: 10, 12 and 20
    // give 10 to 20. A lone file counts as a still, so frame 7 gives 1 to 1 and not 7 to 7.
    for (const auto& [pattern, first, last] : {std::tuple("a.#.exr", 10, 20), std::tuple("b.#.exr", 1, 1)}) {
        param<KnobFile>(node, "filename")->setValue(folder.file(pattern));
        EXPECT_EQ(std::pair(range->getValue(0), range->getValue(1)), std::pair(first, last)) << pattern;
    }

    // The trailing comma yields a third, empty name. The node reports all three as written, while
    // the project matches "MAIN" to its existing "Main" regardless of case, adds "left" and takes
    // no empty view.
    param<KnobString>(node, "availableViews")->setValue("MAIN,left,");
    EXPECT_THAT(node->getCreatedViews(), ElementsAre("MAIN", "left", ""));
    EXPECT_THAT(project()->getProjectViewNames(), ElementsAre("Main", testing::StrCaseEq("left")));
}

TEST_F(NodeParams, AWriterShowsItsFileNameAndLeavesTheViewsToThePattern) {
    ProbeSpec spec;
    spec.writer = true;
    spec.addParams = [](ProbeEffect& effect, const KnobPagePtr&) {
        effect.createOuptutFileKnob("filename", "File", false)->setSequenceOutput();
        effect.createStringKnob("OmbrixOfxParamStringSublabelName", "Sublabel", false);
        effect.createChoiceKnob("viewsSelector", "Views", false);
    };
    const NodePtr node = make(spec);
    // Without %V in the pattern the selector has to say which views to write. With it the file
    // name itself tells the views apart, so the selector is hidden.
    node->setOutputFilesForWriter("/v/out.#.exr");
    EXPECT_FALSE(node->getKnobByName("viewsSelector")->getIsSecret());
    node->setOutputFilesForWriter("/v/out_%V.#.exr");
    EXPECT_TRUE(node->getKnobByName("viewsSelector")->getIsSecret());
    // The label shows the file name without its folder, with the pattern's placeholders left
    // unexpanded.
    EXPECT_EQ(node->getNodeExtraLabel(), "<Ombrix>(out_%V.#.exr)</Ombrix>");
    // The label is rich text, and a file name is not: its ampersands and angle brackets stay text.
    node->setOutputFilesForWriter("/v/R&D_<v2>.#.exr");
    EXPECT_EQ(node->getNodeExtraLabel(), "<Ombrix>(R&amp;D_&lt;v2&gt;.#.exr)</Ombrix>");
}

// A source without a frame range of its own shows it unbounded, not as the int limits it reports.
TEST_F(NodeParams, TheInfoPageDescribesConnectedInputsAndTheOutput) {
    const NodePtr node = make(mergeSpec());
    // Input 0 stays unconnected, so the page must start at B, the input on index 1. The fractional
    // width shows that the bounds are not rounded.
    node->connectInput(makeSource(RectD(0, 0, 12.5, 8)), 1);
    param<KnobButton>(node, "refreshButton")->trigger();
    EXPECT_THAT(
        param<KnobString>(node, "nodeInfos")->getValue(),
        AllOf(StartsWith("<b><font color=\"orange\">B:</font></b><br /><b>Layers:</b> <font color=#c8c8c8> Color.RGBA"),
              HasSubstr("left = 0 bottom = 0 right = 12.5 top = 8"), HasSubstr(">24fps<"), HasSubstr(">Output:<"),
              HasSubstr("0 byte(s)"), HasSubstr(">Fully safe frame<"),
              HasSubstr("Frame range:</b> <font color=#c8c8c8>-inf - inf<")));
    // An index with nothing connected, or one below zero, gives an empty text. Joining the two
    // checks both at once.
    EXPECT_EQ(node->makeInfoForInput(3) + node->makeInfoForInput(-2), "");
}

TEST_F(NodeParams, ALinkIsListedUntilTheLastOneToItsNodeGoes) {
    const NodePtr master = make(), node = make();
    const auto range = param<KnobInt>(node, "nodeLifeTime");
    // Counts the entries of the link list. Two dimensions linked to the same node make a single
    // entry, so the count does not follow the number of linked dimensions.
    const auto linkCount = [&] {
        std::list<Node::KnobLink> links;
        node->getKnobsLinks(links);
        return links.size();
    };
    for (const int d : {0, 1}) range->slaveTo(d, master->getKnobByName("nodeLifeTime"), d);
    EXPECT_EQ(linkCount(), 1u);
    // Dimension 1 is still linked, so the entry has to stay; dropping it at the first unlink would
    // lose a live link.
    range->unSlave(0, true);
    EXPECT_EQ(linkCount(), 1u);
    range->unSlave(1, true);
    EXPECT_EQ(linkCount(), 0u);
}

TEST_F(NodeParams, ACloneFollowsItsMasterUntilThatIsRemoved) {
    const NodePtr master = make(), clone = make();
    probe(clone).slaveAllKnobs(&probe(master), false);
    // The record refers to the master by its script name; the master was made first, hence
    // "Probe1".
    EXPECT_EQ(NodeSerialization(clone).masterNodeName, "Probe1");
    // Taken after the link is made, so the difference checked below can come only from the
    // master's new value.
    const std::uint64_t hash = clone->getHashValue();
    probe(master).gain->setValue(4.);
    EXPECT_NE(clone->getHashValue(), hash);

    // Removing the master frees the clone, which keeps the last value it followed, 4, instead of
    // falling back to its own earlier one.
    master->deactivate();
    EXPECT_FALSE(clone->getMasterNode());
    EXPECT_EQ(probe(clone).gain->getValue(), 4.);
}

// The answer is kept between refreshes: each way a parameter of the node comes to have keys, or stops, must show.
TEST_F(NodeParams, SaysWhetherAParameterHasKeysWhicheverWayTheyComeOrGo) {
    const NodePtr node = make(), master = make();
    const KnobDoublePtr gain = probe(node).gain, masterGain = probe(master).gain;
    // Created after the node itself, so a later key on it shows whether added parameters are
    // counted too.
    const KnobDoublePtr extra = KnobFactory::createKnob<KnobDouble>(&probe(node), "extra");
    EXPECT_FALSE(node->hasAnimatedKnob());
    // Each step starts from the state left by the one before, so the answer changes back and forth
    // and a stale one shows up.
    struct Step {
        const char* what;
        std::function<void()> run;
        bool animated;
    };
    const Step steps[] = {
        {"a key set", [&] { gain->setValueAtTime(1., 2.); }, true},
        {"its one key removed",
         [&] {
             // The master gets its key before any link exists. It must not count for this node
             // yet, and it is what the next step's link brings in.
             masterGain->setValueAtTime(1., 2.);
             gain->removeAnimation(ViewSpec::all(), 0);
         },
         false},
        {"a link to a parameter with keys", [&] { gain->slaveTo(0, masterGain, 0); }, true},
        {"the master's keys removed", [&] { masterGain->removeAnimation(ViewSpec::all(), 0); }, false},
        {"a key on the master again", [&] { masterGain->setValueAtTime(3., 2.); }, true},
        {"the link undone, keeping the keys it showed", [&] { gain->unSlave(0, false); }, true},
        {"those keys removed", [&] { gain->removeAnimation(ViewSpec::all(), 0); }, false},
        {"a key on a parameter added later", [&] { extra->setValueAtTime(1., 2.); }, true},
        {"that parameter deleted", [&] { probe(node).deleteKnob(extra.get(), false); }, false},
    };
    for (const Step& step : steps) {
        step.run();
        EXPECT_EQ(node->hasAnimatedKnob(), step.animated) << step.what;
    }
    // Removing the keys that the node kept after unlinking must not touch the master's own.
    EXPECT_TRUE(master->hasAnimatedKnob());
}

TEST_F(NodeParams, CachesWhatSeveralNodesReadOrWhatNeverChanges) {
    const NodePtr source = makeSource(), dot = makeBuiltin(kPluginIdDot);
    // The first argument tells whether the output varies over time; this asks the same question as
    // the direct calls, but for a varying output.
    const auto cachesAnimation = [&] { return source->shouldCacheOutput(true, 1, ViewIdx(0), 1); };
    // Nothing reads the source yet, so even a constant output is not worth keeping.
    EXPECT_FALSE(source->shouldCacheOutput(false, 1, ViewIdx(0), 1));

    const Group group = makeGroup();
    // The group passes its input through an inner node to its output, so the source is really read
    // inside the group, past the dot.
    chain({group.input, make({}, group.contents), group.output});
    chain({source, dot, group.node});
    // One reader is enough to cache a constant output. A varying one needs a second reader or the
    // node's own setting.
    EXPECT_TRUE(source->shouldCacheOutput(false, 1, ViewIdx(0), 1));
    EXPECT_FALSE(cachesAnimation());
    param<KnobBool>(source, "forceCaching")->setValue(true);
    EXPECT_TRUE(cachesAnimation());
    param<KnobBool>(source, "forceCaching")->setValue(false);
    // The second reader hangs on the dot, not on the source: the dot is looked through, so the
    // source now has two readers.
    make()->connectInput(dot, 0);
    EXPECT_TRUE(cachesAnimation());
}

TEST_F(NodeRestore, BringsBackValuesNamesLinksAndTheUsersParameters) {
    const NodePtr master = make(), original = make(maskedSpec());
    ProbeEffect& effect = probe(original);
    original->setLabel("Hero");
    effect.gain->setValueAtTime(5, 7.);
    // These parameters are the user's own: the copy has to rebuild them, with their nesting and
    // state, from the record alone.
    const KnobPagePtr page = effect.createPageKnob("mine", "Mine");
    const KnobGroupPtr box = effect.createGroupKnob("box", "Box");
    const KnobIntPtr count = effect.createIntKnob("count", "Count", 2);
    const KnobChoicePtr mode = effect.createChoiceKnob("mode", "Mode");
    const KnobDoublePtr linked = effect.createDoubleKnob("linked", "Linked", 1);
    page->addKnob(box);
    box->addKnob(count);
    page->addKnob(mode);
    page->addKnob(linked);
    box->setSecret(true);
    count->setMaximum(9);
    // Value and enabled state are changed on dimension 1 only, so the copy shows whether
    // dimensions are kept apart.
    count->setValue(4, ViewSpec::all(), 1);
    count->setSecret(true);
    count->setEnabled(1, false);
    mode->populateChoices({ChoiceOption("soft"), ChoiceOption("hard")});
    mode->setValue(1);
    linked->slaveTo(0, probe(master).gain, 0);
    // "missing" names no page and is dropped on restoring. Pages left out of this list follow at
    // the end, so "controls" and "Info" come after "Node".
    original->setPagesOrder({"mine", "missing", "Node"});

    const auto record = std::make_shared<NodeSerialization>(original);
    const NodePtr copy = restore(record);
    // Links are restored in a second step, because the node a link points to has to exist and be
    // found among those given here.
    copy->restoreKnobsLinks(*record, project()->getNodes(), {});

    // The original still holds the name "Probe2", so the copy gets a suffix. Its cache ID must be
    // its own as well.
    EXPECT_EQ(copy->getScriptName(), "Probe2_2");
    EXPECT_EQ(copy->getLabel(), "Hero");
    EXPECT_NE(copy->getCacheID(), original->getCacheID());
    EXPECT_THAT(copy->getPagesOrder(), ElementsAre("mine", "Node", "controls", "Info"));
    EXPECT_TRUE(probe(copy).gain->isAnimated(0));
    const auto countCopy = param<KnobInt>(copy, "count");
    EXPECT_EQ(countCopy->getParentKnob(), copy->getKnobByName("box"));
    EXPECT_EQ(countCopy->getValue(1), 4);
    EXPECT_EQ(countCopy->getMaximum(1), 9);
    EXPECT_TRUE(countCopy->getIsSecret() && countCopy->getParentKnob()->getIsSecret());
    EXPECT_TRUE(countCopy->isEnabled(0) && !countCopy->isEnabled(1));
    // Compared by ID rather than index, so the user's menu entries must have come back together
    // with the choice.
    EXPECT_EQ(param<KnobChoice>(copy, "mode")->getActiveEntry().id, "hard");
    EXPECT_EQ(copy->getKnobByName("linked")->getMaster(0).second, probe(master).gain);
}

/// A clone whose input is not connected keeps the layer it was made with, although its menu no longer offers it.
TEST_F(NodeRestore, AnUnconnectedClonesLayerComesBackFromTheFileAndItStaysAClone) {
    const NodePtr master = make(maskedSpec());
    master->connectInput(makeSource(), 0);
    // The restored node has no input connected, while the value it brings along is the master's
    // layer.
    const NodePtr clone = restore(std::make_shared<NodeSerialization>(master));
    probe(clone).slaveAllKnobs(&probe(master), false);
    const std::string cloneName = clone->getScriptName();
    // Looks the node up by name on each call, since the one from before the load is no longer part
    // of the project. The last item, the master's name, shows whether it is still a clone.
    const auto layer = [&] {
        const NodePtr node = project()->getNodeByFullySpecifiedName(cloneName);
        const auto choice = param<KnobChoice>(node, "Source_channels");
        const NodePtr follows = node->getMasterNode();
        return std::make_tuple(choice->getActiveEntry().id, choice->getValue(), choice->isActiveEntryPresentInEntries(),
                               follows ? follows->getScriptName() : std::string());
    };
    const auto before = layer();
    ASSERT_EQ(std::get<0>(before), ImagePlaneDesc::getRGBAComponents().getPlaneID());
    // If the menu did offer the layer, the reload would prove nothing about an option that is
    // gone.
    ASSERT_FALSE(std::get<2>(before)) << "the unconnected clone's menu lacks the layer";

    const TempDir folder;
    ASSERT_TRUE(project()->saveProject(folder.path().c_str(), "a.oxp"));
    ASSERT_TRUE(project()->loadProject(folder.path().c_str(), "a.oxp"));
    EXPECT_EQ(layer(), before);
}

/// A layer menu whose input no longer offers its option stands on that option by name, whatever index its value
/// keeps; a reload must not trade it for the option at that index, and it comes back once the input offers it again.
TEST_F(NodeRestore, AMenuComesBackOnTheOptionItsInputNoLongerOffers) {
    const ImagePlaneDesc uv("uv", "UV", "", {"U", "V"}), depth("depth", "Depth", "", {"Z"}),
        motion("mv", "MV", "", {"X", "Y"});
    // Makes a connected node whose output offers the given planes besides those of its source.
    const auto offering = [&](const std::vector<ImagePlaneDesc>& planes) {
        const NodePtr node = make(maskedSpec());
        node->connectInput(makeSource(), 0);
        for (const ImagePlaneDesc& plane : planes) node->addUserComponents(plane);
        return node;
    };
    // Declared before the cases because their edits capture these variables by reference; each
    // pass fills them anew before the edit runs.
    NodePtr withUV, withDepthAndUV, withMotion;
    // `id` is the option the menu must stand on, and `value` the index it keeps although that
    // option is not listed.
    struct Case {
        const char* what;
        std::function<void(const NodePtr&)> edit;
        std::string id;
        int value;
    };
    const Case cases[] = {
        {"its input cut, standing at the default place", [&](const NodePtr& node) { node->disconnectInput(0); },
         ImagePlaneDesc::getRGBAComponents().getPlaneID(), 1},
        {"moved by one input, then gone in another that has an option where it was",
         [&](const NodePtr& node) {
             param<KnobChoice>(node, "Source_channels")->setValueFromID("uv");
             node->replaceInput(withDepthAndUV, 0);
             node->replaceInput(withMotion, 0);
         },
         "uv", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each load replaces the graph.
        withUV = offering({uv});
        withDepthAndUV = offering({depth, uv});
        withMotion = offering({motion});
        const NodePtr node = make(maskedSpec());
        node->connectInput(withUV, 0);
        c.edit(node);
        // Names survive a load and pointers into the old graph do not, so both nodes are
        // remembered by name.
        const std::string name = node->getScriptName(), feeder = withUV->getScriptName();
        // Runs the same checks before and after the load, and returns the node it found so that
        // the caller continues with the current one.
        const auto expectOnGoneOption = [&] {
            const NodePtr now = project()->getNodeByFullySpecifiedName(name);
            const auto menu = param<KnobChoice>(now, "Source_channels");
            EXPECT_EQ(menu->getActiveEntry().id, c.id);
            EXPECT_FALSE(menu->isActiveEntryPresentInEntries());
            EXPECT_EQ(menu->getValue(), c.value);
            PlaneList offered;
            now->getEffectInstance()->getAvailableLayers(0, ViewIdx(0), 0, &offered);
            ImagePlaneDesc read;
            // An option that is gone must read no plane at all, rather than the plane that happens
            // to sit at the kept index.
            now->getSelectedLayer(0, offered, nullptr, nullptr, &read);
            EXPECT_EQ(read.getPlaneID(), ImagePlaneDesc::getNoneComponents().getPlaneID());
            return now;
        };
        expectOnGoneOption();

        const TempDir folder;
        ASSERT_TRUE(project()->saveProject(folder.path().c_str(), "a.oxp"));
        ASSERT_TRUE(project()->loadProject(folder.path().c_str(), "a.oxp"));
        const NodePtr loaded = expectOnGoneOption();
        // The feeder offers "uv" and the colour plane, so connecting it again lists the option of
        // either case.
        loaded->replaceInput(project()->getNodeByFullySpecifiedName(feeder), 0);
        EXPECT_EQ(param<KnobChoice>(loaded, "Source_channels")->getActiveEntry().id, c.id) << "offered again";
    }
}

// The layer menu of an input stands on the colour plane until chosen otherwise: an input connected for a while, as
// until an undo, leaves nothing more to save.
TEST_F(NodeRestore, ALayerMenuLeftAloneSavesNothingWhateverItsInputOffered) {
    const NodePtr node = make(maskedSpec());
    // Gives the names of the parameters a save would write now; comparing two such lists shows any
    // parameter that became modified in between.
    const auto saved = [&] {
        std::vector<std::string> names;
        for (const KnobSerializationPtr& knob : NodeSerialization(node).knobs) names.push_back(knob->getName());
        return names;
    };
    const std::vector<std::string> before = saved();
    node->connectInput(makeSource(), 0);
    // Confirms that the connection really moved the menu to the colour plane, so that
    // disconnecting could have left something behind.
    ASSERT_EQ(param<KnobChoice>(node, "Source_channels")->getActiveEntry().id,
              ImagePlaneDesc::getRGBAComponents().getPlaneID());
    node->disconnectInput(0);
    EXPECT_EQ(saved(), before);
}

TEST_F(NodeRestore, SavesModifiedParametersThatArePersistentOrLinked) {
    const NodePtr master = make(), node = make();
    ProbeEffect& effect = probe(node);
    // The final `false` marks a parameter as the plugin's own. `mine` leaves it out, which makes
    // it a user parameter, and those do not appear in the list checked below.
    const auto plain = effect.createDoubleKnob("plain", "Plain", 1, false);
    const auto transient = effect.createDoubleKnob("transient", "Transient", 1, false);
    const auto transientLinked = effect.createDoubleKnob("transientLinked", "Transient linked", 1, false);
    const auto untouched = effect.createDoubleKnob("untouched", "Untouched", 1, false);
    const auto mine = effect.createDoubleKnob("mine", "Mine", 1);
    for (const auto& knob : {transient, transientLinked}) knob->setIsPersistent(false);
    // All but `untouched` now differ from their default, so each remaining absence from the list
    // has another cause.
    for (const auto& knob : {plain, transient, transientLinked, mine}) knob->setValue(3.);
    transientLinked->slaveTo(0, probe(master).gain, 0);

    std::vector<std::string> saved;
    for (const KnobSerializationPtr& knob : NodeSerialization(node).knobs) saved.push_back(knob->getName());
    // `transient` is modified but not persistent, so it is left out. `transientLinked` is not
    // persistent either, yet its link has to be saved.
    EXPECT_THAT(saved, ElementsAre("plain", "transientLinked"));
}

TEST_F(NodeRestore, SavesAGroupsActiveProjectMembersWithTheirInputs) {
    const Group group = makeGroup();
    const NodePtr member = make({}, group.contents), gone = make({}, group.contents);
    member->connectInput(group.input, 0);
    gone->deactivate();
    CreateNodeArgs args(ProbeEffect::registerPlugin({}), group.contents);
    // The helper lives in the group but is marked as outside the project, so it must not be
    // written.
    args.setProperty(kCreateNodeArgsPropOutOfProject, true);
    args.setProperty(kCreateNodeArgsPropSilent, true);
    const NodePtr helper = app()->createNode(args);
    ASSERT_TRUE(helper && !helper->isPartOfProject());
    NodesList members;
    group.contents->getActiveNodes(&members);
    // The group does list the helper as active, so its absence from the record can only be due to
    // that mark.
    ASSERT_EQ(std::count(members.begin(), members.end(), helper), 1);

    group.node->connectInput(makeSource(), 0);
    // With `false` the record leaves out the group's own inputs, as suits a preset used elsewhere.
    // The members inside still keep theirs.
    const NodeSerialization preset(group.node, false);
    EXPECT_TRUE(preset.inputs.empty());
    std::map<std::string, std::map<std::string, std::string>> children;
    for (const NodeSerializationPtr& child : preset.children) children[child->scriptName] = child->inputs;
    EXPECT_EQ(children.size(), 3u) << "the input, the output and the connected member";
    // The two counts are added, so either the helper or the deactivated member turning up would
    // fail the check.
    EXPECT_EQ(children.count(helper->getScriptName()) + children.count(gone->getScriptName()), 0u);
    EXPECT_EQ(children.at(member->getScriptName()).at("Source"), group.input->getScriptName());
    // The group was connected before both records were made, so the default form does write the
    // input that the preset left out.
    EXPECT_FALSE(NodeSerialization(group.node).inputs.empty());
}

/// A copied node's expressions follow its siblings' new names; `app.A` inside a group reads the top-level A, which
/// the copy must keep reading.
TEST_F(NodeRestore, PointsItsExpressionsAtTheRenamedSiblingsOnly) {
    const NodePtr sibling = makeNamed("A"), reader = make();
    // The same name is reached in three ways, and where the copy lands decides which of them mean
    // a renamed sibling.
    probe(reader).gain->setExpression(0, "A.gain.get() + app.A.gain.get() + thisGroup.A.gain.get()", false, true);
    const auto record = std::make_shared<NodeSerialization>(reader);
    const std::map<std::string, std::string> mapping{{"A", "A_2"}};

    // At the top level `app` and `thisGroup` both lead to the siblings, so all three references
    // take the new name.
    const NodePtr atTop = restore(record);
    atTop->restoreKnobsLinks(*record, project()->getNodes(), mapping);
    EXPECT_EQ(probe(atTop).gain->getExpression(0),
              "A_2.gain.get() + app.A_2.gain.get() + thisGroup.A_2.gain.get()");

    const Group group = makeGroup();
    // Inside a group, `app.A` means the top-level node and not a sibling, so that reference alone
    // stays while the other two are renamed.
    const NodePtr inGroup = restore(record, group.contents);
    inGroup->restoreKnobsLinks(*record, {}, mapping);
    EXPECT_EQ(probe(inGroup).gain->getExpression(0),
              "A_2.gain.get() + app.A.gain.get() + thisGroup.A_2.gain.get()");
}

TEST_F(NodeRestore, AdaptsToAPluginWhoseParametersChanged) {
    ProbeSpec before, after;
    // The two specs differ in three ways: "size" gains dimensions, "retyped" changes from integer
    // to double, and "dropped" is gone from the second.
    before.addParams = [](ProbeEffect& effect, const KnobPagePtr&) {
        effect.createIntKnob("size", "Size", 2, false)->setValues(3, 4, ViewSpec::all(), eValueChangedReasonUserEdited);
        effect.createIntKnob("retyped", "Retyped", 1, false)->setValue(5);
        effect.createIntKnob("dropped", "Dropped", 1, false)->setValue(6);
    };
    after.addParams = [](ProbeEffect& effect, const KnobPagePtr&) {
        effect.createIntKnob("size", "Size", 4, false);
        effect.createDoubleKnob("retyped", "Retyped", 1, false);
    };
    const NodeSerialization record(make(before));
    const NodePtr node = make(after);
    // Taken before the record is loaded, so that the last check shows the loaded values reached
    // the hash.
    const std::uint64_t hash = node->getHashValue();
    node->loadKnobs(record);
    node->restoreKnobsLinks(record, {}, {});

    // The record has two values for four dimensions: 3 and 4 go in place, and the last one, 4,
    // fills the other two.
    EXPECT_THAT(param<KnobInt>(node, "size")->getValueForEachDimension_mt_safe(), ElementsAre(3, 4, 4, 4));
    // The recorded 5 belongs to an integer parameter; a double of the same name does not take it
    // and keeps 0. The log below mentions the missing parameter alone.
    EXPECT_EQ(param<KnobDouble>(node, "retyped")->getValue(), 0.);
    EXPECT_THAT(errorLog(), ElementsAre("Could not find a parameter named dropped"));
    EXPECT_NE(node->getHashValue(), hash);
}

TEST_F(NodeRestore, KeepsAConnectedMaskSwitchedOff) {
    const NodePtr original = make(maskedSpec()), mask = makeSource();
    // Connecting a mask switches it on by itself, and that is what must not override a saved "off"
    // further down.
    original->connectInput(mask, 1);
    EXPECT_TRUE(restore(std::make_shared<NodeSerialization>(original))->isMaskEnabled(1)) << "on is saved too";
    param<KnobBool>(original, "enableMask_Mask")->setValue(false);
    NodePtr copy;
    {
        // While this object lives, connections count as part of a load. The scope ends before the
        // call below, so the dependent data is computed with the load finished.
        const CreatingNodeTree_RAII loading(app());
        copy = restore(std::make_shared<NodeSerialization>(original));
        copy->connectInput(mask, 1);
    }
    project()->forceComputeInputDependentDataOnAllTrees();
    EXPECT_FALSE(copy->isMaskEnabled(1));
    const std::uint64_t hash = copy->getHashValue();
    // Computing the hash again must change nothing. A different result would mean the hash was
    // taken without the mask's connection.
    copy->computeHash();
    EXPECT_EQ(copy->getHashValue(), hash) << "the connection made during the load counts";

    // Outside a load, a newly connected mask switches on as usual, even though it was saved off.
    copy->replaceInput(makeSource(), 1);
    EXPECT_TRUE(copy->isMaskEnabled(1));
}

// Builds a node with something for each rule of the page: a name that HTML must escape, a mask
// input, and visible as well as hidden parameters.
ProbeSpec documentedSpec(const std::string& icon) {
    ProbeSpec spec{"A<B", {{"Source"}, {"Mask", true, true}}};
    spec.iconFilePath = icon;
    spec.addParams = [](ProbeEffect& effect, const KnobPagePtr&) {
        const auto centre = KnobFactory::createKnob<KnobInt>(&effect, "centre", 2);
        // Sets the default of the second dimension only, which is why the page shows "x: 0 y: 3".
        centre->setDefaultValue(3, 1);
        const auto mode = KnobFactory::createKnob<KnobChoice>(&effect, "mode");
        mode->setHintToolTip("How");
        // The first entry has neither label nor help and prints as its ID alone. The second has
        // both, which gives "Hard (hard)" followed by its help text.
        mode->populateChoices({ChoiceOption("soft"), ChoiceOption("hard", "Hard", "Sharp")});
        KnobFactory::createKnob<KnobBool>(&effect, "hidden")->setSecretByDefault(true);
    };
    return spec;
}

TEST_F(NodeDocumentation, ListsInputsAndThePluginsOwnParameters) {
    const TempDir folder;
    folder.write("icon.png");
    // A Markdown file beside the icon with the same base name is appended to the page, so "By
    // hand" has to come last.
    folder.write("icon.md", "By hand");
    const NodePtr node = make(documentedSpec(folder.file("icon.png")));

    // With `false` the page is Markdown, where the name keeps its bare "<". Hidden parameters, and
    // those that are not the plugin's own such as `disableNode`, are left out.
    EXPECT_THAT(node->makeDocumentation(false).toStdString(),
                AllOf(StartsWith("A<B node\n==========\n\n![pluginIcon](" + node->getPluginID() + ".png){ width=10% }"),
                      HasSubstr("*This documentation is for version 1.0 of A<B.*"), HasSubstr("Mask | &nbsp; | Yes\n"),
                      HasSubstr("centre / `centre` | Integer | x: 0 y: 3 | &nbsp;\n"),
                      testing::EndsWith(
                          "| Choice | soft | . How\\\n\\\n. **soft**\\\n. **Hard \\(hard\\)**: Sharp\n\n\nBy hand"),
                      Not(HasSubstr("hidden")), Not(HasSubstr("disableNode"))));
    // With `true` the same content becomes HTML, so names and the group title must be escaped
    // while links, tables and bold text turn into elements.
    EXPECT_THAT(node->makeDocumentation(true).toStdString(),
                AllOf(HasSubstr("<title>A&lt;B node &#8212;"), HasSubstr("<h1>A&lt;B node</h1>"),
                      HasSubstr(">Tests &amp; Co nodes<"), HasSubstr("<a href=\"http://example.org/probe\">"),
                      HasSubstr("class=\"inputTable\""), HasSubstr("class=\"controlTable\""),
                      HasSubstr("<strong>soft</strong>")));
}

// There is no Markdown file beside this icon, so nothing may be appended, least of all the text of
// the SVG itself.
TEST_F(NodeDocumentation, NeverTakesAnIconForMarkdown) {
    const TempDir folder;
    folder.write("icon.svg", "<svg/>");
    EXPECT_FALSE(make(documentedSpec(folder.file("icon.svg")))->makeDocumentation(false).contains("<svg/>"));
}

// Compares the whole page, so the reference to the merge page must replace the usual input and
// parameter tables rather than precede them.
TEST_F(NodeDocumentation, SendsAMergeVariantToTheMergePage) {
    EXPECT_EQ(make({"Plus", {}, "kelvo.openfx.MergePlus", 99})->makeDocumentation(false).toStdString(),
              "Plus node\n==========\n\nThe *Plus* node is a convenience node identical to the "
              ":ref:`kelvo.openfx.MergePlugin`, except that the operator is set to *plus* by default.");
}

}  // namespace
}  // namespace Ombrix::Test
