/*
 * Checks what a node is given when it is made: its parameters and their order, its bit depths, its
 * plugin's preferences, its identity and its names. A ProbeSpec describes the plugin, and its
 * addParams hook adds the plugin's own parameters to the page before the host's layout is read
 * back. Failures take two forms: a creation that cannot go on returns a null node, while a refused
 * rename throws and leaves the old name. A name refused during creation is only logged, and a
 * generated one takes its place.
 */
#include "tests/engine/node/NodeTest.h"

namespace Ombrix::Test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsSupersetOf;
using testing::ThrowsMessage;

using NodeCreation = NodeTest;
using NodeNaming = NodeTest;

std::vector<std::string> namesOn(const NodePtr& node, const std::string& page) {
    std::vector<std::string> names;
    for (const KnobIPtr& knob : param<KnobPage>(node, page)->getChildren()) names.push_back(knob->getName());
    return names;
}

TEST_F(NodeCreation, LaysOutTheHostParametersAroundThePluginsOwn) {
    ProbeSpec spec = maskedSpec();
    spec.addParams = [](ProbeEffect& effect, const KnobPagePtr& page) {
        page->addKnob(effect.createDoubleKnob("mix", "Mix", 1, false));
        page->addKnob(effect.createBoolKnob("maskInvert", "Invert", false));
    };
    const NodePtr node = make(spec);

    EXPECT_THAT(node->getPagesOrder(), ElementsAre("controls", "Node", "Info"));
    // The plugin adds mix before maskInvert, but the page ends with maskInvert, then mix, both
    // behind the host's parameters. The plugin's mix does not stand in for hostMix, which is still
    // added.
    EXPECT_THAT(namesOn(node, "controls"),
                ElementsAre("OmbrixOfxParamProcessR", "OmbrixOfxParamProcessG", "OmbrixOfxParamProcessB",
                            "OmbrixOfxParamProcessA", "gain", "advancedSep", "Source_channels", "channels",
                            "processAllPlanes", "enableMask_Mask", "maskChannel_Mask", "hostMix", "maskInvert", "mix"));
    EXPECT_THAT(namesOn(node, "Node"), ElementsAre("userTextArea", "hideInputs", "forceCaching", "enablePreview",
                                                   "disableNode", "highDefUpstream", "nodeLifeTime",
                                                   "enableNodeLifeTime", "onParamChanged", "onInputChanged"));
    EXPECT_TRUE(node->getProcessChannel(0));
    EXPECT_FALSE(node->getProcessChannel(3));
    EXPECT_EQ(node->getHostMixingValue(1, ViewIdx(0)), 1.);
    EXPECT_TRUE(NodeSerialization(node).knobs.empty()) << "a new node has nothing to save";
}

TEST_F(NodeCreation, GivesTheSelectorsTheDefaultsThatSavedProjectsExpect) {
    const NodePtr node = make(maskedSpec());
    struct Case {
        const char* name;
        int defaultIndex;
        bool hidden;
        bool sameRow;
        const char* label;
    };
    // A parameter left at its default is not saved, so another default index would change what
    // existing projects load. channels does not end its row, as All Planes follows it there.
    // maskChannel_Mask can go without a label because the switch before it on the row shows Mask.
    for (const Case& c : {Case{"Source_channels", 1, true, false, "Source Layer"},
                          Case{"channels", 0, false, true, "Output Layer"},
                          Case{"maskChannel_Mask", 4, false, false, ""}}) {
        const auto choice = param<KnobChoice>(node, c.name);
        EXPECT_EQ(choice->getDefaultValue(0), c.defaultIndex) << c.name;
        EXPECT_EQ(choice->getDefaultIsSecret(), c.hidden) << c.name;
        EXPECT_EQ(choice->isNewLineActivated(), !c.sameRow) << c.name;
        EXPECT_EQ(choice->getLabel(), c.label) << c.name;
        EXPECT_EQ(choice->getHostCanAddOptions(), std::string(c.name) == "channels") << c.name;
        EXPECT_FALSE(choice->isAnimationEnabled()) << c.name;
    }
    const auto allPlanes = param<KnobBool>(node, "processAllPlanes");
    EXPECT_EQ(allPlanes->getLabel(), "All Planes");
    EXPECT_FALSE(allPlanes->getDefaultValue(0));
    EXPECT_TRUE(allPlanes->getIsMetadataSlave());
    const auto maskSwitch = param<KnobBool>(node, "enableMask_Mask");
    EXPECT_EQ(maskSwitch->getLabel(), "Mask");
    EXPECT_FALSE(maskSwitch->isNewLineActivated());

    for (const auto& [name, label] : {std::pair("OmbrixOfxParamProcessR", "R"), std::pair("OmbrixOfxParamProcessA", "A")}) {
        const auto box = param<KnobBool>(node, name);
        EXPECT_EQ(box->getLabel(), label);
        EXPECT_EQ(box->isNewLineActivated(), std::string(label) == "A") << "only A ends its row in the background";
        EXPECT_FALSE(box->isAnimationEnabled());
    }
}

TEST_F(NodeCreation, GivesEachKindOfNodeItsOwnPages) {
    ProbeSpec writerSpec;
    writerSpec.writer = true;
    const NodePtr writer = make(writerSpec);
    EXPECT_THAT(writer->getPagesOrder(), ElementsAre("controls", "Node", "Info"));
    EXPECT_THAT(namesOn(writer, "controls"), ElementsAre("gain", "startRender"));
    EXPECT_THAT(namesOn(writer, "Node"), IsSupersetOf({"beforeFrameRender", "afterRender"}));

    const NodePtr group = makeBuiltin(kPluginIdGroup);
    EXPECT_THAT(namesOn(group, "Node"), IsSupersetOf({"afterNodeCreated", "beforeNodeRemoval"}));
    EXPECT_FALSE(group->getKnobByName("Info"));
    EXPECT_THAT(namesOn(makeBuiltin(kPluginIdBackdrop), "Node"), ElementsAre("userTextArea"));

    const NodePtr dot = makeBuiltin(kPluginIdDot);
    // A Dot has no parameters at all, so these queries must answer without the ones that hold the
    // state on other nodes.
    EXPECT_TRUE(dot->getKnobs().empty());
    EXPECT_FALSE(dot->isNodeDisabled() || dot->isForceCachingEnabled() || dot->isPreviewEnabled());
}

TEST_F(NodeCreation, CompletesAPluginsPartialSetOfChannelBoxes) {
    ProbeSpec spec = maskedSpec();
    // The plugin declares the alpha box alone and the host adds the other three. Alpha still comes
    // fourth, at index 3, and getProcessChannel(3) must read the plugin's box, or setting it would
    // have no effect.
    spec.addParams = [](ProbeEffect& effect, const KnobPagePtr& page) {
        page->addKnob(KnobFactory::createKnob<KnobBool>(&effect, "OmbrixOfxParamProcessA"));
    };
    const NodePtr node = make(spec);
    EXPECT_EQ(namesOn(node, "controls")[3], "OmbrixOfxParamProcessA");
    EXPECT_TRUE(node->getKnobByName("OmbrixOfxParamProcessA")->isDeclaredByPlugin());
    param<KnobBool>(node, "OmbrixOfxParamProcessA")->setValue(true);
    EXPECT_TRUE(node->getProcessChannel(3));
}

TEST_F(NodeCreation, AppliesInitialValuesAndOffersAFileDialogOnlyWithoutAFileName) {
    const std::string id = ProbeEffect::registerPlugin({});
    CreateNodeArgs plain(id, project());
    // The value read back is the first of the two given, 2. A name that matches no parameter is
    // passed over and the node is still made.
    plain.addInitialParamValuesN<double>("gain", {2., 3.});
    plain.addInitialParamValue<int>("noSuchParam", 1);
    const NodePtr node = app()->createNode(plain);
    EXPECT_EQ(probe(node).gain->getValue(), 2.);
    EXPECT_TRUE(probe(node).offeredFileDialog);

    CreateNodeArgs named(id, project());
    named.addInitialParamValue<std::string>("filename", "a.exr");
    EXPECT_FALSE(probe(app()->createNode(named)).offeredFileDialog);
}

TEST_F(NodeCreation, LeavesNoTraceOfAPluginWithoutBitDepth) {
    ProbeSpec spec;
    // With an empty list creation returns a null node, and the project must not keep a half-made
    // one.
    spec.depths = {};
    CreateNodeArgs args(ProbeEffect::registerPlugin(spec), project());
    EXPECT_FALSE(app()->createNode(args));
    EXPECT_FALSE(project()->hasNodes());
}

TEST_F(NodeCreation, PicksBitDepthsInTheDeclaredOrder) {
    constexpr auto byte = eImageBitDepthByte, word = eImageBitDepthShort, half = eImageBitDepthHalf,
                   real = eImageBitDepthFloat;
    // The declared order counts. Asked for byte, a plugin that lists float before byte gives
    // float. Asked for short, byte is too shallow and float is taken. When nothing reaches the
    // depth asked for, as with byte and short against float, short is the answer. Half alone
    // counts as no support, for the best depth as for the closest.
    const struct {
        std::list<ImageBitDepthEnum> declared;
        ImageBitDepthEnum asked, closest, best;
    } cases[] = {{{byte, real}, byte, byte, real},
                 {{byte, real}, word, real, real},
                 {{real, byte}, byte, real, real},
                 {{byte, word}, real, word, word},
                 {{half}, byte, eImageBitDepthNone, eImageBitDepthNone}};
    for (const auto& c : cases) {
        ProbeSpec spec;
        spec.depths = c.declared;
        const NodePtr node = make(spec);
        EXPECT_EQ(node->getClosestSupportedBitDepth(c.asked), c.closest) << &c - cases;
        EXPECT_EQ(node->getBestSupportedBitDepth(), c.best) << &c - cases;
    }
}

TEST_F(NodeCreation, HonoursThePluginPreferences) {
    ProbeSpec spec;
    spec.openGL = ePluginOpenGLRenderSupportYes;
    const NodePtr node = make(spec);
    EXPECT_TRUE(node->getKnobByName("enableGPURendering"));
    EXPECT_EQ(node->getCurrentRenderThreadSafety(), eRenderSafetyFullySafeFrame);

    // The preferences sit on the plugin and are looked up at each query, so a node that already
    // exists follows them without being made again.
    node->getPlugin()->setMultiThreadingEnabled(false);
    node->getPlugin()->setOpenGLEnabled(false);
    EXPECT_EQ(node->getCurrentRenderThreadSafety(), eRenderSafetyInstanceSafe);
    EXPECT_EQ(node->getCurrentOpenGLRenderSupport(), ePluginOpenGLRenderSupportNone);
    // OpenGL is still switched off here, yet a plugin that cannot render without it goes on
    // reporting Needed.
    node->getPlugin()->setOpenGLRenderSupport(ePluginOpenGLRenderSupportNeeded);
    EXPECT_EQ(node->getCurrentOpenGLRenderSupport(), ePluginOpenGLRenderSupportNeeded);
}

TEST_F(NodeCreation, PresentsAPyPlugsIdentityUntilItIsEdited) {
    const NodePtr group = makeBuiltin(kPluginIdGroup);
    // With a module path alone the group still counts as edited. It takes on the tool's identity
    // once the ID and version are set too. The resources path is the module's folder, /a/b.
    group->setPluginPythonModule("/a/b/Tool.py");
    EXPECT_TRUE(group->hasPyPlugBeenEdited());
    group->setPluginIDAndVersionForGui({"Mine"}, "Tool", "my.tool", "Does things", "", 7);
    EXPECT_EQ(group->getPluginID(), "my.tool");
    EXPECT_EQ(group->getPluginResourcesPath(), "/a/b");
    EXPECT_EQ(NodeSerialization(group).pythonModuleVersion, 7u);

    // After an edit the node answers as a plain group again, with the group's own ID and version,
    // and its record names no module.
    group->setPyPlugEdited(true);
    EXPECT_EQ(group->getPluginID(), kPluginIdGroup);
    EXPECT_EQ(group->getMajorVersion(), 1);
    EXPECT_EQ(NodeSerialization(group).pythonModule, "");
}

TEST_F(NodeCreation, TiesInstancesToTheirParent) {
    ProbeSpec spec;
    spec.tracker = true;
    const NodePtr parent = make(spec);
    CreateNodeArgs args(ProbeEffect::registerPlugin({}), project());
    args.setProperty<std::string>(kCreateNodeArgsPropMultiInstanceParentName, "Probe1");
    const NodePtr child = app()->createNode(args);
    child->fetchParentMultiInstancePointer();
    EXPECT_EQ(child->getFullyQualifiedName(), "Probe1.Probe1_1");

    const NodePtr source = makeSource();
    // Nothing is connected to the child itself: it shows the parent's input, is told when that
    // changes, is saved within the parent's record and goes away with the parent.
    parent->connectInput(source, 0);
    EXPECT_EQ(child->getInput(0), source);
    EXPECT_THAT(probe(child).changedInputs, ElementsAre(0));
    EXPECT_EQ(NodeSerialization(parent).children.size(), 1u);
    parent->deactivate();
    EXPECT_FALSE(child->isActivated());
}

TEST_F(NodeNaming, NumbersGeneratedNamesAndSuffixesGivenOnes) {
    EXPECT_EQ(make()->getScriptName(), "Probe1");
    EXPECT_EQ(make()->getLabel(), "Probe2");
    EXPECT_EQ(makeNamed("my node")->getScriptName(), "my_node");
    // A given name that is valid but taken gets a suffix, here _2. The space in the name before it
    // was simply turned into an underscore.
    EXPECT_EQ(makeNamed("my_node")->getScriptName(), "my_node_2");
}

TEST_F(NodeNaming, FallsBackToAGeneratedNameWhenTheFirstIsRefused) {
    makeNamed("my_node");
    // This name clashes only after its space is replaced. It is then refused instead of getting a
    // suffix, and the node takes the first free generated name, Probe1.
    EXPECT_EQ(makeNamed("my node")->getScriptName(), "Probe1");
    EXPECT_EQ(makeNamed("___")->getScriptName(), "Probe2");
    EXPECT_THAT(errorLog(), ElementsAre("A node with the script-name my_node already exists.",
                                        "The name must at least contain a character"));
}

TEST_F(NodeNaming, RefusesARenameAndKeepsTheOldName) {
    const Group group = makeGroup();
    const NodePtr node = make({}, group.contents);
    // A name is checked against the other nodes of the group and also against the group's
    // parameters, since scripts reach both as attributes of the same object. The Output node keeps
    // its name whatever is asked.
    const std::tuple<NodePtr, const char*, const char*> cases[] = {
        {node, "__", "at least contain a character"},
        {node, "Input1", "Input1 already exists"},
        {node, "disableNode", "as a parameter on the group"},
        {group.output, "Result", "Output node is not a valid operation"},
    };
    for (const auto& [renamed, name, reason] : cases) {
        const std::string before = renamed->getScriptName();
        // C++17 does not let a lambda capture a structured binding directly, so each is bound to a
        // reference of the same name. ThrowsMessage makes the call itself, which is why the rename
        // is wrapped.
        const auto rename = [&renamed = renamed, &name = name] { renamed->setScriptName(name); };
        EXPECT_THAT(rename, ThrowsMessage<std::runtime_error>(HasSubstr(reason)));
        EXPECT_EQ(renamed->getScriptName(), before);
    }
}

// An expression that names a node not there works once one is renamed to that name, as it does when one is made.
TEST_F(NodeNaming, AnExpressionThatNamesNoNodeWorksOnceOneIsRenamedSo) {
    const NodePtr reader = make(), source = make();
    probe(source).gain->setValue(4.);
    // No node is called Plate yet, so the expression is kept but invalid. The rename alone makes
    // it valid, without setting it again, and 4 * 2 gives 8.
    probe(reader).gain->setExpression(0, "Plate.gain.get() * 2", false, false);
    ASSERT_FALSE(probe(reader).gain->isExpressionValid(0));
    source->setScriptName("Plate");
    EXPECT_TRUE(probe(reader).gain->isExpressionValid(0));
    EXPECT_EQ(probe(reader).gain->getValue(), 8.);
}

TEST_F(NodeNaming, QualifiesThroughGroupsAndKeepsTheCacheIDOnRename) {
    const Group outer = makeGroup();
    const NodePtr node = make({}, makeGroup(outer.contents).contents);
    outer.node->setScriptName("Outer");
    node->setScriptName("Blur");
    // Each collection numbers its own nodes, so the inner group is Group1 too. The qualified name
    // follows both renames, while the cache ID keeps the names given at creation.
    EXPECT_EQ(node->getFullyQualifiedName(), "Outer.Group1.Blur");
    EXPECT_EQ(node->getCacheID(), "Group1.Group1.Probe1");
    EXPECT_EQ(project()->getNodeByFullySpecifiedName("Outer.Group1.Blur"), node);
}

/// A label that only showed the script name follows a rename, so that the next new node, which takes the freed name,
/// does not show the same label; a label of its own stays.
TEST_F(NodeNaming, ALabelThatShowedTheNameFollowsARenameAndALabelOfItsOwnStays) {
    const NodePtr renamed = make();
    const NodePtr labelled = make();
    labelled->setLabel("Sky");
    std::vector<std::string> shown;
    QObject::connect(labelled.get(), &Node::labelChanged,
                     [&](const QString& label) { shown.push_back(label.toStdString()); });

    // The slot was connected after the label was set, so shown holds only what this rename of
    // labelled emits: Sky, not Ground.
    renamed->setScriptName("Plate");
    labelled->setScriptName("Ground");
    EXPECT_EQ(renamed->getLabel(), "Plate");
    EXPECT_EQ(labelled->getLabel(), "Sky");
    EXPECT_THAT(shown, ElementsAre("Sky")) << "what the node shows is its label";
    const NodePtr next = make();
    EXPECT_EQ(next->getScriptName(), "Probe1");
    EXPECT_EQ(next->getLabel(), "Probe1");
    EXPECT_FALSE(project()->checkIfNodeLabelExists("Probe1", next.get()));
    EXPECT_EQ(NodeSerialization(renamed).label, "Plate") << "and the project keeps it";
}

TEST_F(NodeNaming, TellsTheNodesItFeedsOfANewLabel) {
    const NodePtr source = makeSource();
    const NodePtr merge = make(mergeSpec());
    merge->connectInput(source, 0);
    merge->connectInput(source, 1);
    // Input 0 is emptied first, so source feeds merge through input 1 alone and only that index is
    // announced. Setting an equal label again announces nothing, so three calls give one signal.
    merge->disconnectInput(0);
    std::vector<int> relabelled;
    QObject::connect(merge.get(), &Node::inputLabelChanged, [&](int inputNb) { relabelled.push_back(inputNb); });
    source->setLabel("Sky");
    source->setLabel("Sky");
    source->setLabel(source->getLabel());
    EXPECT_EQ(source->getLabel(), "Sky");
    EXPECT_THAT(relabelled, ElementsAre(1));
}

}  // namespace
}  // namespace Ombrix::Test
