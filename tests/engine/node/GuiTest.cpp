// How a node behaves with a GUI, and towards scripts.

#include <thread>

#include "engine/effect/HostOverlayKnobs.h"
#include "engine/node/RenderingFlagSetter.h"
#include "engine/python/Variables.h"
#include "tests/engine/node/NodeTest.h"
#include "tests/support/FakeKnobGui.h"
#include "tests/support/FakeNodeGui.h"

namespace Ombrix::Test {
namespace {

using testing::AllOf;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;

/// Records what it would show, and answers no.
class WindowInstance : public AppInstance {
public:
    using AppInstance::AppInstance;

    bool isBackground() const override { return false; }
    void errorDialog(const std::string& title, const std::string& message, bool) const override {
        shown.push_back(title + ": " + message);
    }
    StandardButtonEnum questionDialog(const std::string& title, const std::string& message, bool, StandardButtons,
                                      StandardButtonEnum) const override {
        shown.push_back(title + ": " + message);
        return eStandardButtonNo;
    }
    void appendToScriptEditor(const std::string& text) override { shown.push_back(text); }
    void addMultipleKeyframeIndicatorsAdded(const std::list<int>& times, bool) override {
        keyframes.insert(keyframes.end(), times.begin(), times.end());
    }

    mutable std::vector<std::string> shown;
    std::vector<int> keyframes;
};

class NodeWithGui : public NodeTest {
protected:
    void SetUp() override {
        NodeTest::SetUp();
        showsDialogs = true;
    }
    AppInstancePtr makeInstance(int appID) override { return std::make_shared<WindowInstance>(appID); }
    WindowInstance& window() { return static_cast<WindowInstance&>(*app()); }

    static std::shared_ptr<FakeNodeGui> attachGui(const NodePtr& node) {
        const auto gui = std::make_shared<FakeNodeGui>();
        node->setNodeGuiPointer(gui);
        return gui;
    }
};

TEST_F(NodeWithGui, APersistentMessageStaysUntilClearedFromDownstream) {
    const NodePtr node = make(), below = make();
    below->connectInput(node, 0);
    int changes = 0;
    QObject::connect(node.get(), &Node::persistentMessageChanged, [&] { ++changes; });
    node->setPersistentMessage(eMessageTypeWarning, "No file");
    node->setPersistentMessage(eMessageTypeWarning, "No file");
    node->setPersistentMessage(eMessageTypeError, "No file");
    EXPECT_EQ(changes, 2);
    QString text;
    int type = 0;
    node->getPersistentMessage(&text, &type);
    EXPECT_EQ(text.toStdString(), "Probe1 error: No file");

    below->clearPersistentMessage(false);
    EXPECT_TRUE(node->hasPersistentMessage());
    below->clearPersistentMessage(true);
    EXPECT_FALSE(node->hasPersistentMessage());
    node->disconnect();
}

TEST_F(NodeWithGui, ANodeBroughtBackShowsTheMessageItWentWith) {
    const NodePtr node = make(), other = make();
    node->setPersistentMessage(eMessageTypeError, "No file");
    node->deactivate({}, true, false, true, false, true);
    EXPECT_FALSE(node->hasPersistentMessage()) << "a node that is away shows nothing";
    node->activate({}, true, false);
    QString text;
    int type = 0;
    node->getPersistentMessage(&text, &type, false);
    EXPECT_EQ(text.toStdString(), "No file") << "the undone deletion of a node in error shows it again";
    EXPECT_EQ(type, eMessageTypeError);

    // Once back, it is told only what was told last: a message cleared goes for good, and a node that went
    // without one comes back without one.
    node->clearPersistentMessage(false);
    node->deactivate({}, true, false, true, false, true);
    node->activate({}, true, false);
    EXPECT_FALSE(node->hasPersistentMessage());
    other->deactivate({}, true, false, true, false, true);
    other->activate({}, true, false);
    EXPECT_FALSE(other->hasPersistentMessage());
}

using NodeInBackground = NodeTest;

TEST_F(NodeInBackground, APersistentMessageIsPrintedAndOnlyAnErrorIsKept) {
    const NodePtr node = make();
    int changes = 0;
    QObject::connect(node.get(), &Node::persistentMessageChanged, [&] { ++changes; });
    testing::internal::CaptureStdout();
    node->setPersistentMessage(eMessageTypeWarning, "Missing frames");
    EXPECT_FALSE(node->hasPersistentMessage());
    node->setPersistentMessage(eMessageTypeError, "No file");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Persistent message: Missing frames\nPersistent message: No file\n");

    // Kept for the report of the render that fails next.
    QString text;
    int type = 0;
    node->getPersistentMessage(&text, &type, false);
    EXPECT_EQ(text.toStdString(), "No file");
    EXPECT_EQ(type, eMessageTypeError);
    EXPECT_EQ(changes, 0);
    node->clearPersistentMessage(false);
    EXPECT_FALSE(node->hasPersistentMessage());
    node->disconnect();
}

TEST_F(NodeWithGui, AnEmbeddedNodeSpeaksThroughItsContainerAndOnlyOnTheMainThread) {
    const NodePtr container = make();
    const NodePtr embedded = embedIn(container);
    EXPECT_FALSE(embedded->message(eMessageTypeQuestion, "Overwrite?"));
    std::thread([&] { container->message(eMessageTypeError, "Bad frame"); }).join();
    EXPECT_THAT(window().shown, ElementsAre("Probe1: Overwrite?"));
    EXPECT_THAT(errorLog(), ElementsAre("Bad frame"));

    embedded->setPersistentMessage(eMessageTypeError, "No file");
    EXPECT_TRUE(container->hasAnyPersistentMessage());
    EXPECT_FALSE(embedded->hasAnyPersistentMessage());
}

TEST_F(NodeWithGui, AValueSetDuringARenderWaitsForItsEnd) {
    const NodePtr source = makeSource(), node = make();
    node->connectInput(source, 0);
    const std::uint64_t hash = node->getHashValue();
    {
        const RenderingFlagSetter rendering(node);
        probe(source).gain->setValue(2.);
        std::thread([&] { EXPECT_EQ(probe(source).gain->getValue(), 0.5); }).join();
    }
    EXPECT_FALSE(source->isNodeRendering());
    std::thread([&] { EXPECT_EQ(probe(source).gain->getValue(), 2.); }).join();
    EXPECT_NE(node->getHashValue(), hash);
}

TEST_F(NodeWithGui, APanelCountsForTheNodesLinkedToItEvenInALoop) {
    const NodePtr master = make(), clone = make();
    const auto masterGui = attachGui(master), cloneGui = attachGui(clone);
    master->onKnobSlaved(probe(master).gain, probe(clone).gain, 0, true);
    clone->onAllKnobsSlaved(true, &probe(master));
    EXPECT_FALSE(clone->isSettingsPanelVisible());
    master->setSettingsPanelVisible(true);
    EXPECT_TRUE(clone->isSettingsPanelVisible());
}

TEST_F(NodeWithGui, HandlesWaitForTheGuiAndShowOnlyWithThePanel) {
    const NodePtr node = make();
    node->addPositionInteract(probe(node).gain, nullptr);
    EXPECT_FALSE(node->hasOverlay());
    const auto gui = attachGui(node);
    node->initializeHostOverlays();
    node->initializeHostOverlays();
    ASSERT_EQ(gui->overlays.size(), 1u);
    EXPECT_EQ(gui->overlays[0]->getKnob(HostOverlayKnobsPosition::ePositionKnobPosition), probe(node).gain);

    EXPECT_FALSE(node->shouldDrawOverlay());
    node->setSettingsPanelVisible(true);
    EXPECT_TRUE(node->shouldDrawOverlay());
    node->setNodeDisabled(true);
    EXPECT_FALSE(node->shouldDrawOverlay());
}

TEST_F(NodeWithGui, TheGuiHearsOnceWhichInputADisabledNodePassesThrough) {
    const NodePtr merge = make(mergeSpec());
    const auto gui = attachGui(merge);
    merge->connectInput(makeSource(), 0);
    merge->connectInput(makeSource(), 1);
    merge->setNodeDisabled(true);
    processEvents();
    EXPECT_THAT(gui->identityInputs, ElementsAre(1));
    merge->destroyNode(true, false);
    EXPECT_TRUE(gui->destroyed);
}

TEST_F(NodeWithGui, WarnsWhenAlphaIsProcessedWithoutAPremultipliedColour) {
    const NodePtr node = make(maskedSpec());
    node->connectInput(makeSource(), 0);
    const KnobIPtr warning = param<KnobPage>(node, "controls")->getChildren().at(4);
    for (const auto& [red, alpha] : {std::pair(true, true), {false, true}, {false, false}}) {
        node->setProcessChannelsValues(red, true, true, alpha);
        EXPECT_EQ(!warning->getIsSecret(), alpha && !red);
    }
}

TEST_F(NodeWithGui, TellsItsParametersWidgetsOnceWhenItsKeyframesShowOrHide) {
    const NodePtr node = make();
    for (const double time : {8.5, 3.}) probe(node).gain->setValueAtTime(time, 1.);
    const auto gui = FakeKnobGui::attachTo(*probe(node).gain);
    node->showKeyframesOnTimeline(true);
    node->showKeyframesOnTimeline(true);
    EXPECT_TRUE(node->areKeyframesVisibleOnTimeline());
    EXPECT_EQ(gui->markerRefreshes, 1);
    node->hideKeyframesFromTimeline(true);
    EXPECT_FALSE(node->areKeyframesVisibleOnTimeline());
    EXPECT_EQ(gui->markerRefreshes, 2);
    // The markers are the widgets' to put: the node adds none of its own beside them.
    EXPECT_TRUE(window().keyframes.empty());
}

/// Stands a small Python object in for the application's, so that only the node's side is under test.
class NodeScripting : public NodeWithGui {
protected:
    void SetUp() override {
        NodeWithGui::SetUp();
        runPython(R"(
class Named:
    def __init__(self, path): self.path = path
    def getNode(self, name): return Named(name)
    def getParam(self, name): return Named(name)
calls = []
def log(*words): calls.append(' '.join(map(str, words)))
def created(thisNode, app, userEdited): log('created', thisNode.path, app.path, userEdited)
def removed(thisNode, app): log('removed', thisNode.path)
def rewired(inputIndex, thisNode, thisGroup, app): log(inputIndex, thisNode.path, thisGroup.path)
app1 = Named('app')
)");
    }
};

TEST_F(NodeScripting, VariablesFollowTheNodeEvenUnderKeywordNames) {
    ProbeSpec spec;
    spec.addParams = [](ProbeEffect& effect, const KnobPagePtr&) { effect.createIntKnob("in", "In", 1, false); };
    const NodePtr node = make(spec);
    EXPECT_TRUE(Python::isVariableDefined("app1.Probe1.in") && Python::isVariableDefined("app1.Probe1.gain"));

    node->setScriptName("class");
    probe(node).createIntKnob("extra", "Extra", 1);
    EXPECT_TRUE(Python::isVariableDefined("app1.class.extra"));
    EXPECT_FALSE(Python::isVariableDefined("app1.Probe1"));
    EXPECT_THROW(node->setScriptName("getNode"), std::runtime_error);

    node->deactivate();
    EXPECT_FALSE(Python::isVariableDefined("app1.class"));
    node->activate();
    EXPECT_TRUE(Python::isVariableDefined("app1.class.extra"));
}

// An application object that a script made answer every name refuses each name that Python is asked about: a node
// made then still gets a name, the first that its collection accepts, and the program goes on.
TEST_F(NodeScripting, ANodeIsNamedAlsoWhenTheApplicationObjectAnswersEveryName) {
    make();
    runPython("Named.__getattr__ = lambda self, name: Named(name)");
    EXPECT_EQ(make()->getScriptName(), "Probe2");
    EXPECT_EQ(makeNamed("given")->getScriptName(), "Probe3");
    EXPECT_THAT(errorLog(), AllOf(Contains(HasSubstr("(app1.Probe2) already exists")),
                                  Contains(HasSubstr("(app1.given) already exists"))));
}

// A refused name is replaced by the first free one also past a thousand nodes of one kind: the names the collection
// holds do not count among those that Python is asked about.
TEST_F(NodeScripting, ARefusedNameIsReplacedByAFreeOnePastAThousandNodesOfOneKind) {
    for (int n = 1; n <= 1001; ++n) make();
    runPython("app1.Probe1002 = 'a value'");
    EXPECT_EQ(make()->getScriptName(), "Probe1003");
    EXPECT_EQ(evalPython("app1.Probe1002"), "a value");
    EXPECT_TRUE(Python::isVariableDefined("app1.Probe1003.gain"));
}

// A node brought back (an undone deletion) whose name a script or the window gave to something else meanwhile takes a
// free name and an attribute of its own, and leaves the other's alone.
TEST_F(NodeScripting, ANodeBroughtBackWhoseAttributeSomethingElseTookTakesAFreeName) {
    const NodePtr node = make();
    node->deactivate();
    runPython("app1.Probe1 = 'a pane'");
    node->activate();
    EXPECT_EQ(node->getScriptName(), "Probe1_2");
    EXPECT_EQ(evalPython("app1.Probe1"), "a pane");
    EXPECT_TRUE(Python::isVariableDefined("app1.Probe1_2.gain"));

    // A name that is free in Python as in the graph stays.
    node->deactivate();
    node->activate();
    EXPECT_EQ(node->getScriptName(), "Probe1_2");
    EXPECT_TRUE(Python::isVariableDefined("app1.Probe1_2.gain"));
}

// A deleted node, kept for undo, gives its name to the next one. A script that still holds the deleted node renames
// it and adds and removes its parameters: the attributes under that name stay the new node's, and the deleted node
// has its own again once it is back.
TEST_F(NodeScripting, ADeletedNodeLeavesTheAttributesOfTheNodeThatTookItsName) {
    const NodePtr gone = make();
    gone->deactivate();
    ASSERT_EQ(make()->getScriptName(), "Probe1");
    gone->setScriptName("Moved");
    probe(gone).createIntKnob("extra", "Extra", 1);
    gone->removeParameterFromPython("gain");
    EXPECT_TRUE(Python::isVariableDefined("app1.Probe1.gain"));
    EXPECT_FALSE(Python::isVariableDefined("app1.Probe1.extra"));
    EXPECT_FALSE(Python::isVariableDefined("app1.Moved"));

    gone->activate();
    EXPECT_TRUE(Python::isVariableDefined("app1.Moved.extra"));
    EXPECT_TRUE(Python::isVariableDefined("app1.Probe1.gain"));
}

// A script that holds a deleted group makes a node in it and renames it: the group that took the deleted one's name
// keeps its attributes, and the node has its own once its group is back.
TEST_F(NodeScripting, ANodeMadeInADeletedGroupLeavesTheAttributesOfTheGroupThatTookItsName) {
    const Group gone = makeGroup();
    gone.node->deactivate();
    const Group taker = makeGroup();
    ASSERT_EQ(taker.node->getScriptName(), "Group1");
    const NodePtr stray = make({}, gone.contents);
    EXPECT_FALSE(Python::isVariableDefined("app1.Group1." + stray->getScriptName()));
    EXPECT_EQ(make({}, taker.contents)->getScriptName(), stray->getScriptName());
    stray->setScriptName("Moved");
    EXPECT_TRUE(Python::isVariableDefined("app1.Group1.Probe1.gain"));
    EXPECT_FALSE(Python::isVariableDefined("app1.Group1.Moved"));

    gone.node->activate();
    EXPECT_TRUE(Python::isVariableDefined("app1." + stray->getFullyQualifiedName() + ".gain"));
    EXPECT_TRUE(Python::isVariableDefined("app1.Group1.Probe1.gain"));
}

// What scripts hold under the path of a node in a deleted group is another's: the node is renamed, and brought back
// from its own deletion, under the names that its collection leaves it.
TEST_F(NodeScripting, ANodeOfADeletedGroupIsNamedWithoutRegardForTheAttributesOfTheGroupThatTookItsName) {
    const Group gone = makeGroup();
    gone.node->deactivate();
    const Group taker = makeGroup();
    const NodePtr stray = make({}, gone.contents);
    const NodePtr held = make({}, taker.contents);
    ASSERT_EQ(held->getFullyQualifiedName(), "Group1." + stray->getScriptName());
    stray->deactivate();
    stray->activate();
    EXPECT_EQ(stray->getScriptName(), held->getScriptName());
    held->setScriptName("Held");
    EXPECT_NO_THROW(stray->setScriptName("Held"));

    gone.node->activate();
    EXPECT_EQ(stray->getFullyQualifiedName(), "Group1_2.Held");
    EXPECT_TRUE(Python::isVariableDefined("app1.Group1_2.Held.gain"));
    EXPECT_TRUE(Python::isVariableDefined("app1.Group1.Held.gain"));
}

// An instance removed from its parent gives up its attribute with its name, so that the next instance can take both.
TEST_F(NodeScripting, AnInstanceTakenAwayFreesItsAttributeForTheNextOne) {
    ProbeSpec spec;
    spec.tracker = true;
    make(spec);
    const auto instance = [&] {
        CreateNodeArgs args(ProbeEffect::registerPlugin({}), project());
        args.setProperty<std::string>(kCreateNodeArgsPropMultiInstanceParentName, "Probe1");
        return app()->createNode(args);
    };
    const NodePtr first = instance();
    ASSERT_EQ(first->getFullyQualifiedName(), "Probe1.Probe1_1");
    EXPECT_TRUE(Python::isVariableDefined("app1.Probe1.Probe1_1"));

    first->deactivate();
    EXPECT_FALSE(Python::isVariableDefined("app1.Probe1.Probe1_1"));
    const NodePtr second = instance();
    EXPECT_EQ(second->getScriptName(), "Probe1_1");
    EXPECT_TRUE(Python::isVariableDefined("app1.Probe1.Probe1_1.gain"));
    EXPECT_TRUE(errorLog().empty()) << errorLog().front();

    // Brought back, the first takes a free name and an attribute of its own.
    first->activate();
    EXPECT_NE(first->getScriptName(), "Probe1_1");
    EXPECT_TRUE(Python::isVariableDefined("app1." + first->getFullyQualifiedName()));
    EXPECT_TRUE(Python::isVariableDefined("app1.Probe1.Probe1_1"));
}

TEST_F(NodeScripting, AGroupsCallbacksFollowItsMembers) {
    const Group group = makeGroup();
    param<KnobString>(group.node, "afterNodeCreated")->setValue("created");
    param<KnobString>(group.node, "beforeNodeRemoval")->setValue("removed");
    const NodePtr node = make({}, group.contents);
    restore(std::make_shared<NodeSerialization>(node), group.contents);
    param<KnobString>(node, "onInputChanged")->setValue("rewired");
    node->connectInput(group.input, 0);
    node->destroyNode(false, false);
    make();
    EXPECT_EQ(evalPython("'; '.join(calls)"),
              "created Group1.Probe1 app True; created Group1.Probe1_2 app False; "
              "0 Group1.Probe1 Group1; removed Group1.Probe1");
}

// A deleted node has no variable of its own: its input callback would be handed the node that took its name.
// Brought back, it runs it again, under the name it comes back with.
TEST_F(NodeScripting, ADeletedNodeRunsNoInputCallbackForTheNodeThatTookItsName) {
    const NodePtr gone = make(), source = makeSource();
    param<KnobString>(gone, "onInputChanged")->setValue("rewired");
    const std::string name = gone->getScriptName();
    gone->deactivate();
    const NodePtr taker = make();
    if (taker->getScriptName() != name) taker->setScriptName(name);
    ASSERT_EQ(taker->getScriptName(), name);
    ASSERT_TRUE(gone->connectInput(source, 0));
    EXPECT_EQ(evalPython("'; '.join(calls)"), "");

    gone->activate();
    ASSERT_NE(gone->getScriptName(), name);
    gone->disconnectInput(0);
    EXPECT_EQ(evalPython("'; '.join(calls)"), "0 " + gone->getScriptName() + " app");
}

TEST_F(NodeScripting, ACallbackWithOtherArgumentsOrThatRaisesIsReportedAndTheEditGoesOn) {
    runPython("def broken(inputIndex, thisNode, thisGroup, app): raise ValueError('no plate for ' + thisNode.path)");
    const NodePtr node = make(), source = makeSource();
    param<KnobString>(node, "onInputChanged")->setValue("removed");
    EXPECT_TRUE(node->connectInput(source, 0));
    param<KnobString>(node, "onInputChanged")->setValue("broken");
    EXPECT_EQ(node->disconnectInput(0), 0);
    EXPECT_THAT(window().shown,
                ElementsAre(StartsWith("Failed to run onInputChanged callback: The on input changed"),
                            AllOf(StartsWith("Failed to execute callback: "), HasSubstr("no plate for Probe1"))));
    EXPECT_EQ(node->getInput(0), nullptr);
}

}  // namespace
}  // namespace Ombrix::Test
