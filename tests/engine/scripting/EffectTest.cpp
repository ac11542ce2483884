/*
 * Exercises the scripting handle on a node: looking up parameters and inputs, connecting, naming,
 * geometry, layers, grouped changes and the nodes inside a group. The tests build nodes through
 * the fixture, wrap them in an Effect, act through the handle and then compare with the node
 * underneath. Handles do not keep their node alive, so one test destroys the node first and checks
 * what the handle still answers and what it refuses. Tests about unsaved changes save the project
 * beforehand, since otherwise an earlier edit would already count as unsaved.
 */
#include <functional>
#include <thread>

#include "engine/app/CreateNodeArgs.h"
#include "engine/app/plugins/Plugin.h"
#include "engine/group/NodeGroup.h"
#include "engine/node/NodeEnums.h"
#include "engine/project/Project.h"
#include "tests/engine/scripting/ScriptingTest.h"
#include "tests/support/FakeNodeGui.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestEffects.h"

namespace Ombrix::Test {
namespace {

using namespace Scripting;

class EffectTest : public ScriptingTest {};

/// Keeps what a node's interface is told about its place in the graph.
class GeometryGui : public FakeNodeGui {
public:
    // Position sits at 0 and 1, size at 2 and 3, colour at 4 to 6; the setters and getters below
    // must agree on these slots.
    double values[7] = {};
    void setPosition(double x, double y) override { values[0] = x, values[1] = y; }
    void getPosition(double* x, double* y) const override { *x = values[0], *y = values[1]; }
    void setSize(double w, double h) override { values[2] = w, values[3] = h; }
    void getSize(double* w, double* h) const override { *w = values[2], *h = values[3]; }
    void setColor(double r, double g, double b) override { values[4] = r, values[5] = g, values[6] = b; }
    bool getColor(double* r, double* g, double* b) const override {
        *r = values[4], *g = values[5], *b = values[6];
        return true;
    }
};

TEST_F(EffectTest, ParametersGetTheClassOfTheirKind) {
    const NodePtr node = makeControls();
    const Effect effect(node);
    // Int2DParam and the like derive from the class for one dimension, so a dynamic_cast would
    // also accept the base class. Comparing typeid demands the exact class.
    const std::vector<std::pair<const char*, const std::type_info*>> cases = {
        {"count", &typeid(IntParam)},          {"offset", &typeid(Int2DParam)},    {"size", &typeid(DoubleParam)},
        {"translate", &typeid(Double3DParam)}, {"tint", &typeid(ColorParam)},      {"fill", &typeid(ColorParam)},
        {"mode", &typeid(ChoiceParam)},        {"enabled", &typeid(BooleanParam)}, {"text", &typeid(StringParam)},
        {"curves", &typeid(ParametricParam)},  {"press", &typeid(ButtonParam)},    {"options", &typeid(GroupParam)},
        {"controls", &typeid(PageParam)},
    };
    for (const auto& [name, type] : cases) {
        const std::unique_ptr<Param> param(effect.getParam(name));
        ASSERT_TRUE(param) << name;
        // Dereferencing inside typeid gives the dynamic type, which is why the null check above
        // has to stop the test first.
        EXPECT_EQ(typeid(*param), *type) << name;
    }
    // Scripts have no class for four dimensions or for layers.
    EXPECT_EQ(std::unique_ptr<Param>(effect.getParam("matrix")), nullptr);
    // A parameter without a scripting class gives the same null as a name that does not exist, so
    // a script cannot tell the two apart here.
    EXPECT_EQ(std::unique_ptr<Param>(effect.getParam("layers")), nullptr);
    EXPECT_EQ(std::unique_ptr<Param>(effect.getParam("missing")), nullptr);
    EXPECT_EQ(Effect::createParamWrapperForKnob(nullptr), nullptr);

    const auto params = owned(effect.getParams());
    std::vector<std::string> names;
    for (const auto& param : params) names.push_back(param->getScriptName().toStdString());
    // The list skips parameters that have no scripting class, where a lookup by name would give
    // null.
    EXPECT_THAT(names, testing::Not(testing::Contains("matrix")));
    // "inner" is the child of a group parameter, so the list reaches nested parameters as well as
    // those directly on a page.
    EXPECT_THAT(names, testing::IsSupersetOf({"count", "translate", "inner", "controls"}));

    const std::unique_ptr<Param> a(effect.getParam("size")), b(effect.getParam("size"));
    // Each lookup makes a new handle that the caller owns. Both act on one parameter, so the value
    // set through the first is read through the second.
    EXPECT_NE(a, b);
    static_cast<DoubleParam*>(a.get())->set(2.5);
    EXPECT_EQ(static_cast<DoubleParam*>(b.get())->get(), 2.5);
}

TEST_F(EffectTest, ChoiceSuffixIsDroppedOnlyWhileAPythonGroupIsMade) {
    const std::string controlsID = registerEffect<ControlsEffect>();
    restart({"--no-settings"});
    // A Python group whose script names a parameter as older versions did.
    const TempDir folder;
    // The script asks for "sizeChoice" while its group is being made and stores the name of what
    // it found in __main__, where evalPython can read it after the script has returned.
    folder.write("Legacy.py",
                 "def getLabel(): return 'Legacy'\n"
                 "def createInstance(app, group):\n"
                 "    import __main__\n"
                 "    node = app.createNode('" +
                     controlsID +
                     "', -1, group)\n"
                     "    __main__.found = node.getParam('sizeChoice').getScriptName()\n");
    PluginDescription description;
    description.id = description.label = "Legacy";
    appPTR->registerPlugin(description)->setPythonModule(QString::fromStdString(folder.file("Legacy")));
    CreateNodeArgs args("Legacy");
    ASSERT_TRUE(app()->createNode(args));
    // The node has no "sizeChoice"; with the suffix "Choice" dropped, the lookup arrives at
    // "size".
    EXPECT_EQ(evalPython("found"), "size");

    // The same lookup outside the creation of a Python group takes the name literally and finds
    // nothing.
    EXPECT_EQ(std::unique_ptr<Param>(Effect(makeControls()).getParam("sizeChoice")), nullptr);
}

TEST_F(EffectTest, InputsAreFoundByIndexAndByTheFirstMatchingLabel) {
    const NodePtr node = makeControls(), source = createNode<RampEffect>();
    Effect effect(node);
    const Effect sourceHandle(source);
    EXPECT_EQ(effect.getMaxInputCount(), 2);
    // With two inputs the valid indices are 0 and 1, so 2 is the first one out of range.
    EXPECT_FALSE(effect.canConnectInput(2, &sourceHandle));
    EXPECT_FALSE(effect.canConnectInput(0, nullptr));
    ASSERT_TRUE(effect.connectInput(1, &sourceHandle));
    // An input that exists but has nothing connected answers null, as does index 7 below, which
    // does not exist.
    EXPECT_EQ(std::unique_ptr<Effect>(effect.getInput(0)), nullptr);
    EXPECT_EQ(std::unique_ptr<Effect>(effect.getInput(1))->getInternalNode(), source);
    EXPECT_EQ(std::unique_ptr<Effect>(effect.getInput(7)), nullptr);
    // Both inputs carry the label "Source". The lookup stops at the first match, input 0, which is
    // empty, and does not go on to input 1 although a node is connected there.
    EXPECT_EQ(std::unique_ptr<Effect>(effect.getInput(QString("Source"))), nullptr);
    effect.disconnectInput(1);
    // An index without an input is accepted and changes nothing that the following steps depend
    // on.
    effect.disconnectInput(9);
    ASSERT_TRUE(effect.connectInput(0, &sourceHandle));
    // Now that input 0 is connected, the same label yields its node.
    EXPECT_EQ(std::unique_ptr<Effect>(effect.getInput(QString("Source")))->getInternalNode(), source);
    EXPECT_EQ(std::unique_ptr<Effect>(effect.getInput(QString("Other"))), nullptr);
}

TEST_F(EffectTest, InputsOfAnotherFrameRateMayBeConnected) {
    const NodePtr node = makeControls(), film = createNode<RampEffect>(), video = createNode<RampEffect>();
    const auto ramp = effectOf<RampEffect>(video);
    // The hook gives one ramp a rate of its own; it takes effect when the metadata is refreshed on
    // the next line.
    ramp->preferMetadata = [](NodeMetadata& metadata) { metadata.setOutputFrameRate(30.); };
    ramp->refreshMetadata_public(false);
    // Stops the test if the rate did not change, as the checks below would then prove nothing.
    ASSERT_EQ(Effect(video).getFrameRate(), 30.);
    Effect effect(node);
    const Effect filmHandle(film), videoHandle(video);
    // The first connection gives the node a rate for the second input to disagree with.
    ASSERT_TRUE(effect.connectInput(0, &filmHandle));
    // The node reports the differing rate as a status of its own rather than as plain success. The
    // handle treats that status as acceptable, so both its query and its connection succeed.
    EXPECT_EQ(node->canConnectInput(video, 1), eConnectInputStatusDifferentFrameRate);
    EXPECT_TRUE(effect.canConnectInput(1, &videoHandle));
    EXPECT_TRUE(effect.connectInput(1, &videoHandle));
    EXPECT_EQ(node->getRealInput(1), video);
}

TEST_F(EffectTest, AnInputConnectedToAGroupAnswersTheGroup) {
    const NodePtr group = createNode("velkafx.built-in.Group");
    const NodePtr node = makeControls();
    const Effect groupHandle(group);
    Effect effect(node);
    ASSERT_TRUE(effect.connectInput(0, &groupHandle));
    // The handle must answer the group node that was connected, not a node inside it that supplies
    // the image.
    EXPECT_EQ(std::unique_ptr<Effect>(effect.getInput(0))->getInternalNode(), group);
}

// A project names each input within its node's own group: a link across a group's edge would be lost on load.
TEST_F(EffectTest, NodesOfDifferentGroupsAreNotConnected) {
    const NodePtr groupNode = createNode("velkafx.built-in.Group");
    // The group's effect is itself the container in which nodes are created, hence the cast from
    // effect to NodeGroup.
    const auto contents = std::dynamic_pointer_cast<NodeGroup>(groupNode->getEffectInstance());
    const NodePtr inside = makeControls(contents), alsoInside = makeControls(contents), outside = makeControls();
    Effect insideHandle(inside), outsideHandle(outside);
    const Effect alsoInsideHandle(alsoInside);
    // The refusal holds in both directions: a node inside cannot take one outside as its input,
    // nor the other way round.
    EXPECT_FALSE(insideHandle.canConnectInput(0, &outsideHandle));
    EXPECT_FALSE(insideHandle.connectInput(0, &outsideHandle));
    EXPECT_FALSE(outsideHandle.connectInput(0, &alsoInsideHandle));
    // Checks the nodes themselves, so that a refused call cannot have left a link behind.
    EXPECT_EQ(inside->getRealInput(0), nullptr);
    EXPECT_EQ(outside->getRealInput(0), nullptr);
    // Two nodes of the same group do connect, which shows that the refusals above came from the
    // group's edge and not from the nodes.
    EXPECT_TRUE(insideHandle.connectInput(0, &alsoInsideHandle));
    EXPECT_EQ(inside->getRealInput(0), alsoInside);
}

TEST_F(EffectTest, NamesLabelsAndInputLabels) {
    const NodePtr node = makeControls(), other = makeControls();
    Effect effect(node);
    EXPECT_TRUE(effect.setScriptName("renamed"));
    EXPECT_EQ(effect.getScriptName(), "renamed");
    // Both nodes live in the same group, so a script name already taken by one is refused for the
    // other.
    EXPECT_FALSE(Effect(other).setScriptName("renamed"));
    // The accented letter shows that the label survives the way through the node and back
    // unchanged.
    effect.setLabel(QString::fromUtf8("\u00c9tiquette"));
    EXPECT_EQ(effect.getLabel(), QString::fromUtf8("\u00c9tiquette"));
    EXPECT_EQ(effect.getPluginID(), "test.Controls");
    EXPECT_EQ(effect.getInputLabel(1), "Source");
    // A bad index does not raise: it answers a null string and leaves a message in the script
    // editor, checked below.
    EXPECT_EQ(effect.getInputLabel(5), QString());
    EXPECT_THAT(scriptEditorText(), testing::HasSubstr("Index out of range"));
}

TEST_F(EffectTest, NodeGeometryAndColourGoThroughToTheNode) {
    const NodePtr node = makeControls();
    const auto gui = std::make_shared<GeometryGui>();
    // The interface has to be attached before the setters run, because it is what stores the
    // values in this test.
    node->setNodeGuiPointer(gui);
    Effect effect(node);
    effect.setPosition(10., 20.);
    effect.setSize(30., 40.);
    effect.setColor(0.25, 0.5, 0.75);
    double x = 0., y = 0., w = 0., h = 0., r = 0., g = 0., b = 0.;
    effect.getPosition(&x, &y);
    effect.getSize(&w, &h);
    effect.getColor(&r, &g, &b);
    // All seven numbers differ, so a swapped pair such as width and height would show.
    EXPECT_EQ(std::vector<double>({x, y, w, h, r, g, b}), std::vector<double>({10., 20., 30., 40., 0.25, 0.5, 0.75}));
}

TEST_F(EffectTest, ChangesInsideABracketRenderOnce) {
    const NodePtr node = makeControls();
    Effect effect(node);
    // Creating the node may already have evaluated it, so the test compares with this count
    // instead of with zero.
    const int before = controls(node).evaluations;
    effect.beginChanges();
    paramOf<DoubleParam>(node, "size")->set(3.);
    paramOf<IntParam>(node, "count")->set(4);
    // Inside the bracket the new values are held back from rendering, so the counter stands still
    // after two changes.
    EXPECT_EQ(controls(node).evaluations, before);
    effect.endChanges();
    // Closing the bracket evaluates once for both parameters together.
    EXPECT_EQ(controls(node).evaluations, before + 1);
}

TEST_F(EffectTest, UserPlanesNeedANameAndOneToFourChannels) {
    Effect effect(makeControls());
    // No channels is one too few and five is one too many; the accepted range is one to four.
    EXPECT_FALSE(effect.addUserPlane("motion", {}));
    EXPECT_FALSE(effect.addUserPlane("motion", {"a", "b", "c", "d", "e"}));
    EXPECT_FALSE(effect.addUserPlane("", {"X"}));
    ASSERT_TRUE(effect.addUserPlane("vectors", {"X", "Y"}));
    bool found = false;
    for (const ImageLayer& layer : effect.getAvailableLayers(-1)) {
        // The node offers other layers too, so the loop looks for the new one and the flag records
        // that it was met.
        if (layer.getLayerName() != "vectors") continue;
        found = true;
        // No display name was given, so it is joined from the channel names: "X" and "Y" give
        // "XY".
        EXPECT_EQ(layer.getComponentsPrettyName(), "XY");
        EXPECT_EQ(layer.getComponentsNames(), QStringList({"X", "Y"}));
    }
    EXPECT_TRUE(found);
    // The node has two inputs, so index 5 matches none and the list is empty rather than an error.
    EXPECT_TRUE(effect.getAvailableLayers(5).empty());
}

TEST_F(EffectTest, OutputQueriesOfALiveAndADestroyedNode) {
    NodePtr node = makeControls();
    // Held by pointer and made while the node lives, so that the handle can outlast it.
    auto effect = std::make_unique<Effect>(node);
    const RectD rod = effect->getRegionOfDefinition(1., 0);
    EXPECT_EQ(std::vector<double>({rod.x1, rod.y1, rod.x2, rod.y2}), std::vector<double>({0., 0., 32., 16.}));
    std::unique_ptr<PageParam> userPage(effect->getUserPageParam());
    ASSERT_TRUE(userPage);
    EXPECT_EQ(userPage->getTypeName(), "Page");

    node->destroyNode(true, false);
    // The test's own reference must go as well, or the node would stay alive and the handle would
    // still find it.
    node.reset();
    processEvents();
    ASSERT_EQ(effect->getInternalNode(), nullptr);
    // These queries fall back to fixed answers once the node is gone: 24 frames a second, square
    // pixels, float depth, premultiplied, and empty regions and lists.
    EXPECT_EQ(effect->getFrameRate(), 24.);
    EXPECT_EQ(effect->getPixelAspectRatio(), 1.);
    EXPECT_EQ(effect->getBitDepth(), eImageBitDepthFloat);
    EXPECT_EQ(effect->getPremult(), eImagePremultiplicationPremultiplied);
    EXPECT_TRUE(effect->getRegionOfDefinition(1., 0).isNull());
    EXPECT_TRUE(effect->getOutputFormat().isNull());
    EXPECT_FALSE(effect->isReaderNode());
    EXPECT_TRUE(effect->getAvailableLayers(-1).empty());
    // Everything else says that the node is gone, by its name, rather than answer what a live node could.
    const std::function<void()> refused[] = {
        [&] { effect->getScriptName(); },
        [&] { effect->getParams(); },
        [&] { std::unique_ptr<Param>(effect->getParam("size")); },
        [&] { std::unique_ptr<Param>(effect->createIntParam("late", "Late")); },
        [&] { effect->removeParam(nullptr); },
        [&] { std::unique_ptr<PageParam>(effect->getUserPageParam()); },
        [&] { effect->setLabel("ignored"); },
        [&] { effect->connectInput(0, nullptr); },
        [&] { effect->destroy(); },
    };
    for (const auto& call : refused) {
        try {
            call();
            // Reached when nothing was thrown. ADD_FAILURE records the failure without throwing,
            // so the remaining calls are still tried.
            ADD_FAILURE() << "a call on a destroyed node answered";
        } catch (const std::runtime_error& error) {
            // The name can no longer come from the node, so the handle must have kept it from
            // earlier.
            EXPECT_STREQ(error.what(), "The node \"Controls1\" of this Effect no longer exists.");
        }
    }
}

TEST_F(EffectTest, DestroyingANodeLeavesChangesToSave) {
    const TempDir folder;
    const NodePtr node = makeControls();
    ASSERT_TRUE(project()->saveProject(folder.path().c_str(), "a.oxp"));
    // Without a clean state here, the last check would pass whatever destroying the node did.
    ASSERT_TRUE(project()->isSaveUpToDate());
    Effect(node).destroy();
    // Lets the destruction finish before the project is asked about its nodes.
    processEvents();
    EXPECT_FALSE(project()->hasNodes());
    EXPECT_FALSE(project()->isSaveUpToDate()) << "the file still holds the node";
}

// A name or a label given by a script, from the main thread or from a thread of its own, leaves changes to save: quit
// would ask about them.
TEST_F(EffectTest, RenamingOrRelabellingANodeLeavesChangesToSave) {
    const TempDir folder;
    const NodePtr node = makeControls();
    // Each case uses a name or label not used by the others, so that every step is a real change
    // and not a repeat of the current value.
    const struct {
        const char* what;
        bool ownThread;
        std::function<void(Effect&)> change;
    } cases[] = {
        {"a name", false, [](Effect& e) { EXPECT_TRUE(e.setScriptName("renamedHere")); }},
        {"a label", false, [](Effect& e) { e.setLabel("Labelled here"); }},
        {"a name from a thread", true, [](Effect& e) { EXPECT_TRUE(e.setScriptName("renamedThere")); }},
        {"a label from a thread", true, [](Effect& e) { e.setLabel("Labelled there"); }},
    };
    for (const auto& c : cases) {
        // Saves again for each case; otherwise the change of the previous case would still count
        // as unsaved and hide a failure of this one.
        ASSERT_TRUE(project()->saveProject(folder.path().c_str(), "a.oxp"));
        ASSERT_TRUE(project()->isSaveUpToDate()) << c.what;
        Effect effect(node);
        if (c.ownThread) {
            // Joined at once, so the references to the case and the handle stay valid and no two
            // threads change the node together.
            std::thread([&] { c.change(effect); }).join();
        } else {
            c.change(effect);
        }
        // Runs whatever the other thread left for the main thread to do before the state is
        // checked.
        processEvents();
        EXPECT_FALSE(project()->isSaveUpToDate()) << c.what;
    }
}

TEST_F(EffectTest, ChildrenLeaveOutDeactivatedNodes) {
    const NodePtr kept = makeControls(), hidden = makeControls();
    // Deactivating keeps the node alive, and "hidden" still holds it, so its absence below is a
    // choice of the lookup and not a missing node.
    hidden->deactivate();
    const auto scripted = scriptApp();
    // Viewed through the base class, because the lookups tested here are those that an application
    // shares with a group node.
    const Group& group = *scripted;
    std::vector<NodePtr> children;
    // Handles are new objects on each call, so the nodes behind them are compared instead.
    for (const auto& child : owned(group.getChildren())) children.push_back(child->getInternalNode());
    EXPECT_THAT(children, testing::Contains(kept));
    EXPECT_THAT(children, testing::Not(testing::Contains(hidden)));
    // Looking up by name leaves the deactivated node out just as the list does.
    EXPECT_EQ(std::unique_ptr<Effect>(group.getNode(QString::fromStdString(hidden->getScriptName_mt_safe()))), nullptr);
    EXPECT_EQ(std::unique_ptr<Effect>(group.getNode(QString::fromStdString(kept->getScriptName_mt_safe())))
                  ->getInternalNode(),
              kept);
}

TEST_F(EffectTest, AGroupNodeReachesTheNodesInside) {
    const NodePtr groupNode = createNode("velkafx.built-in.Group");
    const auto contents = std::dynamic_pointer_cast<NodeGroup>(groupNode->getEffectInstance());
    const NodePtr inner = makeControls(contents);
    const Effect group(groupNode);
    std::vector<NodePtr> children;
    for (const auto& child : owned(group.getChildren())) children.push_back(child->getInternalNode());
    EXPECT_THAT(children, testing::Contains(inner));
    // A node in a group is reached from the top by its path: the group's script name, a dot, then
    // its own.
    const std::string path = groupNode->getScriptName_mt_safe() + "." + inner->getScriptName_mt_safe();
    EXPECT_EQ(std::unique_ptr<Effect>(scriptApp()->getNode(QString::fromStdString(path)))->getInternalNode(), inner);
    // On a node that is not a group the call answers an empty list and does not raise.
    EXPECT_TRUE(Effect(makeControls()).getChildren().empty());
}

}  // namespace
}  // namespace Ombrix::Test
