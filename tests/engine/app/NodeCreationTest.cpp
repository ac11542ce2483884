/*
 * Checks how the engine makes nodes: the argument object, the test for inspector inputs, and
 * createNode with built-in, failing and Python plug-ins. The fixture's instance is a Window that
 * refers back to it, so graph items and error messages land in graphItems and errors, and guiFails
 * makes the graph item step throw. addPyPlug writes a script into the temporary folder and
 * registers it, after which a test creates it by its label. The last tests follow failed
 * expressions and the export of documentation.
 */
#include "engine/app/CreateNodeArgs.h"
#include "engine/app/PluginIds.h"
#include "engine/app/cli/CLArgs.h"
#include "engine/app/instance/NodeFactory.h"
#include "engine/group/NodeGroup.h"
#include "engine/node/Node.h"
#include "engine/project/Project.h"
#include "tests/engine/app/ProbeEffects.h"
#include "tests/support/EngineTest.h"
#include "tests/support/TestEffects.h"
#include "tests/support/TempDir.h"

namespace Ombrix::Test {
namespace {

using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;
using testing::StrEq;
using testing::ThrowsMessage;

TEST(CreateNodeArgs, GrowsListsCopiesByValueAndNamesWhatIsWrong) {
    CreateNodeArgs args("a");
    // The property does not exist yet: the last argument allows it to be made, and writing at
    // index 2 fills the places 0 and 1 with false.
    args.setProperty("new", true, 2, false);
    // The two default values are -1, so writing 5 at index 3 fills index 2 with 0 and gives (-1,
    // -1, 0, 5).
    args.setProperty(kCreateNodeArgsPropPluginVersion, 5, 3);
    args.addInitialParamValue("size", 1);
    // Replaces the 1 rather than adding a second element.
    args.addInitialParamValue("size", 2);
    // Changes a temporary copy: the ID in args must still be "a" afterwards.
    CreateNodeArgs(args).setProperty<std::string>(kCreateNodeArgsPropPluginID, "b");

    EXPECT_THAT(args.getPropertyN<bool>("new"), ElementsAre(true, false, true));
    EXPECT_THAT(args.getPropertyN<int>(kCreateNodeArgsPropPluginVersion), ElementsAre(-1, -1, 0, 5));
    EXPECT_THAT(args.getPropertyN<int>("CreateNodeArgsPropParamValue_size"), ElementsAre(2));
    EXPECT_EQ(args.getProperty<std::string>(kCreateNodeArgsPropPluginID), "a");

    // "new" holds three bools by now, so an int is refused even with permission to create, and
    // index 3 is one past the end.
    const std::pair<std::function<void()>, const char*> failures[] = {
        {[&] { args.setProperty("x", 1); }, "CreateNodeArgs::getProp(): Invalid property x"},
        {[&] { args.setProperty("new", 1, 0, false); }, "CreateNodeArgs::getProp(): Invalid property type for new"},
        {[&] { args.getProperty<bool>("new", 3); }, "CreateNodeArgs::getProperty(): index out of range for new"},
        {[&] { args.getPropertyDimension("x"); }, "Invalid property x"},
    };
    for (const auto& [action, message] : failures)
        EXPECT_THAT(action, ThrowsMessage<std::invalid_argument>(StrEq(message)));
}

TEST(InspectorInputs, NeedFiveInputsOfWhichFourAreLikeTheFirst) {
    // B followed by four A names counts, whereas Source followed by four Mask names does not,
    // though the shape is the same. A number is ignored as a whole, so Source10 is like Source1,
    // and four like inputs without a fifth are too few.
    EXPECT_TRUE(hasInspectorInputs({"B", "A", "A2", "A3", "A4"}));
    EXPECT_TRUE(hasInspectorInputs({"Source1", "Source2", "Source3", "Source10", "Mask"}));
    EXPECT_FALSE(hasInspectorInputs({"Source1", "Source2", "Source3", "Source4"}));
    EXPECT_FALSE(hasInspectorInputs({"Source", "Mask", "Mask1", "Mask2", "Mask3"}));
}

class UnloadableEffect : public ProbeWriter {
public:
    using ProbeWriter::ProbeWriter;
    std::string getPluginID() const override { return "test.Unloadable"; }
    void initializeKnobs() override { throw std::runtime_error("no licence"); }
};

/// Remembers the file it was last given, as the Read and Write nodes make their decoder or encoder then.
class FileWatcher : public ProbeWriter {
public:
    using ProbeWriter::ProbeWriter;
    std::string getPluginID() const override { return "test.FileWatcher"; }
    bool knobChanged(KnobI* knob, ValueChangedReasonEnum, ViewSpec, double, bool) override {
        // Updated just on a change notice, so a value set without telling the node leaves watched
        // empty.
        if (knob->getName() == "filename") watched = filename();
        return true;
    }
    std::string watched;
};

class NodeCreation : public EngineTest {
protected:
    class Window : public AppInstance {
    public:
        Window(int appID, NodeCreation& test) : AppInstance(appID), _test(test) {}

        void createNodeGui(const NodePtr& node, const NodePtr&, const CreateNodeArgs&) override {
            if (_test.guiFails) throw std::runtime_error("no room");
            // The front of the list is the outermost node being created, so a Dot made by the Glow
            // script is noted as "Glow1>Dot1" and a group made on its own as "Group1>Group1".
            _test.graphItems.push_back(getNodesBeingCreated().front()->getScriptName() + '>' + node->getScriptName());
        }
        void errorDialog(const std::string& title, const std::string& message, bool) const override {
            _test.errors.push_back(title + '|' + message);
        }

    private:
        NodeCreation& _test;
    };

    AppInstancePtr makeInstance(int appID) override { return std::make_shared<Window>(appID, *this); }

    NodePtr tryCreate(const std::string& pluginID, const char* switchedOn = nullptr) {
        CreateNodeArgs args(pluginID);
        // The name must be that of a property CreateNodeArgs already has, as setProperty throws
        // for an unknown one here.
        if (switchedOn) args.setProperty(switchedOn, true);
        return app()->createNode(args);
    }

    /// Registers a Python plug-in whose `createInstance` is the statement.
    Plugin& addPyPlug(const std::string& label, const std::string& statement) {
        // Just the first line of the statement is indented, so it has to be a single line.
        folder.write(label + ".py",
                     "def getLabel(): return '" + label + "'\ndef createInstance(app, group):\n    " + statement);
        PluginDescription description;
        description.id = description.label = QString::fromStdString(label);
        Plugin* plugin = appPTR->registerPlugin(description);
        plugin->setPythonModule(QString::fromStdString(folder.file(label)));
        return *plugin;
    }

    TempDir folder;
    bool guiFails = false;
    std::vector<std::string> graphItems, errors;
};

TEST_F(NodeCreation, ANewGroupGetsConnectedEndsUnlessItHasNoGraphItem) {
    const NodeGroup* group = createNode(kPluginIdGroup)->isEffectGroup();
    EXPECT_EQ(group->getOutputNode(false)->getLabel(), "Output");
    EXPECT_EQ(group->getOutputNode(false)->getRealInput(0), group->getNodeByName("Input1"));
    EXPECT_FALSE(tryCreate(kPluginIdGroup, kCreateNodeArgsPropNoNodeGUI)->isEffectGroup()->hasNodes());
    // The second group adds nothing to the list, and in the first the Output is made before the
    // Input.
    EXPECT_THAT(graphItems, ElementsAre("Group1>Group1", "Group1>Output1", "Group1>Input1"));
    EXPECT_TRUE(app()->getNodesBeingCreated().empty());
}

TEST_F(NodeCreation, ResolvesOldIdentifiersAndKeepsQuietAboutUnknownAndHiddenOnes) {
    EXPECT_EQ(tryCreate("Backdrop")->getPluginID(), kPluginIdBackdrop);
    EXPECT_FALSE(tryCreate("no.such.plugin"));
    appPTR->getPluginBinary(kPluginIdDot, -1, -1, false)->setActivated(false);
    EXPECT_FALSE(tryCreate(kPluginIdDot));
    EXPECT_TRUE(tryCreate(kPluginIdDot, kCreateNodeArgsPropAllowNonUserCreatablePlugins));
    EXPECT_TRUE(errors.empty());
}

TEST_F(NodeCreation, AFailureIsReportedAndLeavesNoNode) {
    EXPECT_FALSE(tryCreate(registerEffect<UnloadableEffect>()));
    EXPECT_FALSE(tryCreate(registerEffect<UnloadableEffect>(), kCreateNodeArgsPropSilent));
    guiFails = true;
    EXPECT_FALSE(tryCreate(kPluginIdDot));
    // Three failures give two messages, as the silent one is left out. The Dot fails in
    // createNodeGui, and it too must be gone from the project afterwards.
    EXPECT_THAT(errors, ElementsAre("Error while creating node|Error while creating node test.Unloadable: no licence",
                                    EndsWith("velkafx.built-in.Dot: no room")));
    EXPECT_FALSE(project()->hasNodes());
}

TEST_F(NodeCreation, AMultiViewNodeOffersStereoUnlessSilent) {
    tryCreate(kPluginIdJoinViews, kCreateNodeArgsPropSilent);
    EXPECT_EQ(project()->getProjectViewsCount(), 1);
    tryCreate(kPluginIdJoinViews);
    // Window leaves questionDialog to AppInstance, which answers Yes, so the offer is taken and a
    // second view is added.
    EXPECT_EQ(project()->getProjectViewsCount(), 2);
}

TEST_F(NodeCreation, AFailedPythonPlugInLeavesNoTraceOnLaterNodes) {
    addPyPlug("Failing", "raise ValueError");
    addPyPlug("FailingTools", "raise ValueError").setToolsetScript(true);
    CreateNodeArgs args("Failing");
    args.setProperty(kCreateNodeArgsPropNoNodeGUI, true);
    EXPECT_FALSE(app()->createNode(args));
    EXPECT_FALSE(tryCreate("FailingTools"));
    processEvents();

    // The caller's arguments must come back unchanged, even though a group is made for the
    // plug-in.
    EXPECT_EQ(args.getProperty<std::string>(kCreateNodeArgsPropPluginID), "Failing");
    EXPECT_FALSE(project()->hasNodes());
    EXPECT_FALSE(app()->isCreatingPythonGroup() || app()->isCreatingNodeTree());
    // Had the failed scripts left their marks set, this group would lack its Input and Output. The
    // three graph items are the group and those two nodes; the failed attempts added none.
    EXPECT_TRUE(tryCreate("Failing", kCreateNodeArgsPropDoNotLoadPyPlugFromScript)->isEffectGroup()->hasNodes());
    EXPECT_EQ(graphItems.size(), 3u);
}

TEST_F(NodeCreation, APythonPlugInFillsAGroupNamedAfterIt) {
    addPyPlug("Glow", "app.createNode('velkafx.built-in.Dot', -1, group)");
    const NodePtr node = createNode("Glow");
    EXPECT_EQ(node->getScriptName(), "Glow1");
    EXPECT_EQ(node->getPluginPythonModule(), folder.file("Glow.py"));
    // The group gets its graph item before it is renamed after the plug-in, hence Group1 first and
    // Glow1 by the time the script adds the Dot.
    EXPECT_THAT(graphItems, ElementsAre("Group1>Group1", "Glow1>Dot1"));
}

TEST_F(NodeCreation, TheNodesOfAPythonPlugInHearOfTheValuesItsScriptGivesThem) {
    const std::string watcher = registerEffect<FileWatcher>();
    addPyPlug("Shot", "app.createNode('" + watcher + "', -1, group).getParam('filename').setValue('shot.exr')");
    const NodePtr inner = createNode("Shot")->isEffectGroup()->getNodeByName("Probe1");
    ASSERT_TRUE(inner);
    // The script sets the value while the group is still being built, and the node's knobChanged
    // must run nonetheless.
    EXPECT_EQ(effectOf<FileWatcher>(inner)->watched, "shot.exr");
}

TEST_F(NodeCreation, LaterInstancesHaveTheirOwnVariableAndCloseOnTheirOwn) {
    const AppInstancePtr second = appPTR->newBackgroundInstance(CLArgs(), true);
    EXPECT_EQ(app()->getAppIDString(), "app");
    EXPECT_EQ(second->getAppIDString(), "app2");
    EXPECT_EQ(appPTR->getTopLevelInstance(), app());

    CreateNodeArgs args(kPluginIdDot);
    ASSERT_TRUE(second->createNode(args));
    // Quitting is completed by events, which the loop delivers until one instance is left. The
    // shared pointer keeps the second instance alive for the check that follows.
    second->quit();
    while (appPTR->getNumInstances() > 1) processEvents();
    EXPECT_FALSE(second->getProject()->hasNodes());
}

TEST_F(NodeCreation, ExpressionsThatFailedAreTriedAgainUntilTheyHold) {
    const auto amount = effectOf<GainEffect>(createNode<GainEffect>())->amount();
    const auto other = effectOf<GainEffect>(createNode<GainEffect>())->amount();
    amount->setExpression(0, "lateValue + 1", false, false);
    other->setExpression(0, "otherValue + 1", false, false);
    ASSERT_FALSE(amount->isExpressionValid(0) || other->isExpressionValid(0));

    runPython("lateValue = 2");
    app()->recheckInvalidExpressions();
    EXPECT_TRUE(amount->isExpressionValid(0));
    EXPECT_DOUBLE_EQ(amount->getValue(), 3);
    // Still failing, it must remain among those tried at the next recheck, which then gives 4 + 1
    // = 5.
    EXPECT_FALSE(other->isExpressionValid(0));

    runPython("otherValue = 4");
    app()->recheckInvalidExpressions();
    EXPECT_DOUBLE_EQ(other->getValue(), 5);
}

TEST_F(NodeCreation, ANewNodeTriesFailedExpressionsAgainOnceItsTreeIsWhole) {
    const auto amount = effectOf<GainEffect>(createNode<GainEffect>())->amount();
    const auto other = effectOf<GainEffect>(createNode<GainEffect>())->amount();
    amount->setExpression(0, "lateValue + 1", false, false);
    other->setExpression(0, "otherValue + 1", false, false);
    runPython("lateValue = 2\notherValue = 4");
    {
        // A paste or a Python plug-in's script makes many nodes: the expressions are tried at its end.
        const CreatingNodeTree_RAII tree(app());
        createNode(kPluginIdDot);
        {
            const CreatingNodeTree_RAII inner(app());
            createNode(kPluginIdDot);
        }
        // Leaving the inner scope is not the end of the tree: both names are defined by now, but
        // the expressions wait until the outer scope closes.
        EXPECT_FALSE(amount->isExpressionValid(0));
    }
    EXPECT_TRUE(amount->isExpressionValid(0));
    EXPECT_DOUBLE_EQ(amount->getValue(), 3);
    EXPECT_DOUBLE_EQ(other->getValue(), 5);

    // A node made on its own tries them at once.
    amount->setExpression(0, "laterValue + 1", false, false);
    runPython("laterValue = 6");
    createNode(kPluginIdDot);
    // No recheck is asked for here: making the Dot did it, with 6 + 1 = 7.
    EXPECT_DOUBLE_EQ(amount->getValue(), 7);
}

TEST_F(NodeCreation, DocumentationExportWritesEveryPageAndReportsThoseItCannot) {
    registerEffect<ProbeWriter>();
    const std::string docs = folder.file("new/docs");
    ASSERT_TRUE(app()->exportDocs(docs.c_str()));
    EXPECT_FALSE(project()->hasNodes());
    EXPECT_THAT(readFile(docs + "/plugins/test.Probe.md"), HasSubstr("Counts frames"));
    EXPECT_THAT(readFile(docs + "/_group.rst"), EndsWith("    _groupExtra.rst\n    _groupTest_Odd.rst\n\n"));
    EXPECT_THAT(readFile(docs + "/_groupTest_Odd.rst"),
                EndsWith("area.\n\n.. toctree::\n    :maxdepth: 1\n\n    plugins/test.Probe.rst\n\n"));

    // Puts a folder where the export wants to write the file _group.rst, so that this page fails.
    folder.write("blocked/_group.rst/file");
    EXPECT_FALSE(app()->exportDocs(folder.file("blocked").c_str()));
    // The failure turns the result to false but does not stop the export, as this other page is
    // still written.
    EXPECT_THAT(readFile(folder.file("blocked/_prefs.md")), HasSubstr("Preferences\n===========\n"));
}

}  // namespace
}  // namespace Ombrix::Test
