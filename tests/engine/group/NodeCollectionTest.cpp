/*
 * Builds small node graphs in a running application and checks what the project, or a group inside
 * it, makes of them: listing, names, connections, inputs, frame range, saving and restoring. The
 * tests act through the collection and then compare the graph, the knob values or the error log.
 * Script names such as Ramp1 follow from the order in which nodes are made, and many lookups rely
 * on them. The restore tests turn live nodes into records, clear the project, edit the records and
 * only then restore them, so that no live node holds a name that a record needs.
 */
#include <climits>
#include <cmath>
#include <fstream>
#include <mutex>

#include "engine/app/CreateNodeArgs.h"
#include "engine/group/NodeGroup.h"
#include "engine/knobs/types/KnobBool.h"
#include "engine/knobs/types/KnobString.h"
#include "engine/node/Node.h"
#include "engine/node/RenderingFlagSetter.h"
#include "engine/project/Project.h"
#include "engine/serialization/NodeCollectionSerialization.h"
#include "engine/serialization/NodeSerialization.h"
#include "tests/support/EngineTest.h"
#include "tests/support/FakeWriter.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestEffects.h"

namespace Ombrix::Test {
namespace {

using testing::Each;
using testing::ElementsAre;
using testing::IsEmpty;

/// "test.Range": a reader of the frames from `first` to `last`.
class RangeReader : public GainEffect {
public:
    explicit RangeReader(const NodePtr& node) : GainEffect(node, "Range", 0) {}

    bool isReader() const override { return true; }
    void getFrameRange(double* firstFrame, double* lastFrame) override {
        *firstFrame = first;
        *lastFrame = last;
    }

    // The bounds are doubles, so that a test can also set NaN. INT_MIN and INT_MAX stand for no
    // bound on that side, and a reader left with both adds nothing to the project's range.
    double first = INT_MIN;
    double last = INT_MAX;
};

/// "test.Tracking": a node whose instances are nodes of their own, as trackers of old projects had.
class TrackingEffect : public GainEffect {
public:
    explicit TrackingEffect(const NodePtr& node) : GainEffect(node, "Tracking") {}

    bool isTrackerNodePlugin() const override { return true; }
};

// Adds builders for groups to the engine fixture, and a way to compare the outcome of a name check
// as one string, whether the name was taken or refused.
class Collection : public EngineTest {
protected:
    // The property leaves out the nodes that a new group is otherwise given, so that the lists,
    // labels and input numbers in the tests hold just the nodes that the tests put there.
    std::shared_ptr<NodeGroup> createEmptyGroup() {
        CreateNodeArgs args(kPluginIdGroup, project());
        args.setProperty(kCreateNodeArgsPropNodeGroupDisableCreateInitialNodes, true);
        return effectOf<NodeGroup>(app()->createNode(args));
    }

    /// A group with `count` Input nodes, each fed from outside by a ramp of its own.
    struct GroupWithInputs {
        // `group` is the effect that holds the nodes and `node` is the node that carries this
        // effect. `inputs[i]` and `sources[i]` belong together: the source is plugged into input i
        // of `node`.
        std::shared_ptr<NodeGroup> group;
        NodePtr node;
        std::vector<NodePtr> inputs, sources;
    };
    GroupWithInputs createGroupWithInputs(int count) {
        GroupWithInputs made;
        made.group = createEmptyGroup();
        made.node = made.group->getNode();
        // The Input node comes first in each round, because it is what gives the group node its
        // input i. Connecting the source before it would find no such input.
        for (int i = 0; i < count; ++i) {
            made.inputs.push_back(createNode(kPluginIdInput, made.group));
            made.sources.push_back(createNode<RampEffect>());
            // An ASSERT cannot be used here, as it returns without a value and this function has
            // one to return.
            EXPECT_TRUE(made.node->connectInput(made.sources[i], i));
        }
        return made;
    }

    // Turns both outcomes into text: "accepted as" with the name that would be used, or the
    // message of the exception. Another kind of exception passes through and fails the test.
    std::string refusal(const NodeCollection& collection, const std::string& name) {
        try {
            std::string accepted;
            // With these flags a clash throws instead of being solved by another number, while a
            // name that can be mended comes back mended in `accepted`.
            collection.checkNodeName(nullptr, name, false, true, &accepted);
            return "accepted as " + accepted;
        } catch (const std::runtime_error& error) {
            return error.what();
        }
    }
};

TEST_F(Collection, ListsAndFindsNodesThroughGroups) {
    const NodePtr a = createNode<RampEffect>();
    const auto group = createEmptyGroup();
    // Made between `a` and `c` but one level down, so that the two ways of listing give different
    // orders.
    const NodePtr b = createNode<FakeWriter>(group);
    const NodePtr c = createNode<RampEffect>();

    NodesList byLevel, expanded;
    project()->getNodes_recursive(byLevel, true);
    project()->getActiveNodesExpandGroups(&expanded);
    // The first list finishes the project's own level before it enters the group, so `b` comes
    // last. The second opens the group where it stands, so `b` comes before `c`.
    EXPECT_THAT(byLevel, ElementsAre(a, group->getNode(), c, b));
    EXPECT_THAT(expanded, ElementsAre(a, group->getNode(), b, c));
    // Both `a` and `c` are ramps, and the one made later is returned.
    EXPECT_EQ(project()->getLastNode("test.Ramp"), c);
    EXPECT_EQ(project()->getNodeByFullySpecifiedName("Group1.Writer1"), b);
    // Nothing follows the dot, so the path ends at the group itself. In the next lookup the first
    // part names a ramp, which holds no nodes, and the result is null.
    EXPECT_EQ(project()->getNodeByFullySpecifiedName("Group1."), group->getNode());
    EXPECT_EQ(project()->getNodeByFullySpecifiedName("Ramp1.Writer1"), nullptr);

    // The one writer sits inside the group, so it is found only if the search goes into groups.
    std::list<OutputEffectInstance*> writers;
    project()->getWriters(&writers);
    EXPECT_THAT(writers, ElementsAre(b->getEffectInstance().get()));
}

TEST_F(Collection, NamesTakeTheFirstFreeNumberAndClashesAreRefused) {
    const NodePtr first = createNode<RampEffect>();
    createNode<RampEffect>();
    // Frees Ramp1 while Ramp2 stays taken. The next free name is therefore Ramp1 and not Ramp3.
    first->setScriptName("Sky");
    std::string name;
    // The ending OFX is dropped before the number is added: RampOFX becomes Ramp, then Ramp1.
    project()->initNodeName("RampOFX", &name);
    EXPECT_EQ(name, "Ramp1");
    EXPECT_EQ(project()->getNodeByName("Sky"), first);

    // A name may not begin with a digit, so a p is put in front, and the space becomes an
    // underscore. Of "?!" nothing usable is left, so it is refused rather than mended.
    EXPECT_EQ(refusal(*project(), "3D Blur"), "accepted as p3D_Blur");
    EXPECT_EQ(refusal(*project(), "?!"), "Invalid script-name.");
    EXPECT_EQ(refusal(*project(), "Ramp2"), "A node with the script-name Ramp2 already exists.");
    // Inside a group a node's name must also differ from the names of the group's own parameters,
    // which is why this check runs on a group and not on the project.
    EXPECT_THAT(refusal(*createEmptyGroup(), "exportAsPyPlug"), testing::HasSubstr("as a parameter on the group"));
}

TEST_F(Collection, AForcedConnectionInsertsTheNodeOrChangesNothing) {
    const NodePtr source = createNode<RampEffect>(), last = createNode<GainEffect>(),
                  inserted = createNode<GainEffect>();
    const NodePtr downstream = createNode<AverageEffect>();
    ASSERT_TRUE(NodeCollection::connectNodes(0, source, last));
    ASSERT_TRUE(NodeCollection::connectNodes(0, last, downstream));

    // The chain is source, last, downstream, so this link would close a loop. The force flag would
    // otherwise rewire `last`, so the next two checks make sure that neither end was touched
    // before the refusal.
    EXPECT_FALSE(NodeCollection::connectNodes(0, downstream, last, true)) << "a cycle";
    EXPECT_EQ(last->getRealInput(0), source);
    // Input 0 is taken by `last`, so input 1 is where an insertion begun too early would have left
    // `source`.
    EXPECT_EQ(downstream->getRealInput(1), nullptr);

    // Input 0 of `last` is already fed by `source`. Forcing puts the new node between them and
    // hands `source` on to it, giving source, inserted, last.
    EXPECT_TRUE(NodeCollection::connectNodes(0, inserted, last, true));
    EXPECT_EQ(last->getRealInput(0), inserted);
    EXPECT_EQ(inserted->getRealInput(0), source);

    // The flag undoes the insertion: what fed the removed node is plugged into `last` again. The
    // plain call after it finds no link left to cut and returns false.
    EXPECT_TRUE(NodeCollection::disconnectNodes(inserted, last, true));
    EXPECT_EQ(last->getRealInput(0), source);
    EXPECT_FALSE(NodeCollection::disconnectNodes(inserted, last));
}

TEST_F(Collection, ANewNodeGoesAfterTheSelectedOneButBeforeAnOutput) {
    const NodePtr source = createNode<RampEffect>(), writer = createNode<FakeWriter>();
    const NodePtr afterSource = createNode<GainEffect>(), beforeWriter = createNode<GainEffect>();
    // Two ramps have no link to make between them, so nothing is connected.
    EXPECT_FALSE(project()->autoConnectNodes(source, createNode<RampEffect>()));
    EXPECT_TRUE(project()->autoConnectNodes(source, writer));
    // The graph grows one step at a time. After the writer it is source, writer; this call makes
    // it source, afterSource, writer; the next one, with the writer selected, puts `beforeWriter`
    // ahead of the writer instead of behind it.
    EXPECT_TRUE(project()->autoConnectNodes(source, afterSource));
    EXPECT_TRUE(project()->autoConnectNodes(writer, beforeWriter));

    // The writer is left out of the list on purpose. The tree then ends at `beforeWriter`, and the
    // link to the writer is kept as a weak pointer among the head's downstream links, hence the
    // lock().
    std::list<NodesTree> trees;
    extractTreesFromNodes({source, afterSource, beforeWriter}, trees);
    ASSERT_EQ(trees.size(), 1u);
    EXPECT_EQ(trees.front().head.node, beforeWriter);
    EXPECT_EQ(trees.front().head.downstream.front().second.lock(), writer);
    EXPECT_THAT(trees.front().innerNodes, ElementsAre(afterSource));
    EXPECT_EQ(trees.front().entryPoints.front().node, source);
}

TEST_F(Collection, AGroupsInputsFollowItsInputNodes) {
    const auto [group, node, inputs, sources] = createGroupWithInputs(3);
    inputs[2]->setLabel("Mask");
    // The knob belongs to the Input node inside, yet the group node must report the mask outside.
    // An input that is a mask counts as optional too.
    inputs[2]->getEffectInstance()->getKnobByNameAndType<KnobBool>("isMask")->setValue(true);
    EXPECT_THAT(node->getInputLabels(), ElementsAre("1", "2", "Mask"));
    EXPECT_TRUE(group->isInputMask(2) && group->isInputOptional(2) && !group->isInputOptional(1));

    const NodePtr inner = createNode<GainEffect>(group), after = createNode<GainEffect>();
    inner->connectInput(inputs[1], 0);
    createNode(kPluginIdOutput, group)->connectInput(inner, 0);
    // Plugged into the group node, but getInput looks through the group to the node that feeds its
    // Output. getRealInput would name the plugged node itself.
    ASSERT_TRUE(after->connectInput(node, 0));
    EXPECT_EQ(after->getInput(0), inner);

    // Takes input 0 away from the group. sources[1] moves from input 1 to 0 and sources[2] from 2
    // to 1, while `inner`, which reads through inputs[1], must still reach sources[1].
    inputs[0]->deactivate();
    EXPECT_EQ(inner->getInput(0), sources[1]) << "the later connections move down with their inputs";
    EXPECT_EQ(node->getRealInput(1), sources[2]);
    EXPECT_THAT(sources[0]->getOutputs(), IsEmpty());

    // An Input node that comes back goes to the end and does not regain its old place, so the
    // order becomes 2, Mask, 1. Switching the group node off and on must keep that order.
    inputs[0]->activate();
    node->deactivate();
    node->activate();
    EXPECT_THAT(node->getInputLabels(), ElementsAre("2", "Mask", "1"));
}

TEST_F(Collection, ARenderUnderWayKeepsTheGroupInputsItBeganWithWhenAnInputNodeGoes) {
    // sources[i] -> [Input i -> average (A from Input 1, B from Input 2) -> Output] -> after
    const auto [group, node, inputs, sources] = createGroupWithInputs(2);
    const NodePtr average = createNode<AverageEffect>(group), after = createNode<GainEffect>();
    ASSERT_TRUE(average->connectInput(inputs[0], 0));
    ASSERT_TRUE(average->connectInput(inputs[1], 1));
    createNode(kPluginIdOutput, group)->connectInput(average, 0);
    ASSERT_TRUE(after->connectInput(node, 0));

    {
        // Marks `after` as rendering until the end of this block. The change of inputs is held
        // back for the render as long as this object lives, so the block's end is part of the
        // test.
        const RenderingFlagSetter rendering(after);
        // What a render reads through the second input, at each step of the change.
        std::vector<bool> seen;
        // Runs at each signal while the inputs move, so that a state in which `average` briefly
        // reads the wrong source is recorded, not only the final one.
        const auto connection = QObject::connect(node.get(), &Node::inputChanged,
                                                 [&](int) { seen.push_back(average->getInput(1) == sources[1]); });
        inputs[0]->deactivate();
        // The lambda refers to `seen`, which ends with this block, so it must not stay connected.
        QObject::disconnect(connection);
        EXPECT_THAT(seen, Each(true));
        EXPECT_EQ(average->getInput(1), sources[1]);
        EXPECT_EQ(average->getInput(0), sources[0]) << "the render keeps reading through the Input node it began with";
        // The user's side already shows the new state, one input fed by sources[1], while the
        // render's side above still sees both.
        EXPECT_EQ(node->getRealGuiInput(0), sources[1]);
        EXPECT_EQ(node->getNInputs(), 1);
    }
    // The flag is gone by now, and handling the pending events carries out the change held back.
    // The first input of `average` then leads nowhere, while the second still reaches sources[1].
    processEvents();
    EXPECT_EQ(average->getInput(0), nullptr);
    EXPECT_EQ(average->getInput(1), sources[1]);
}

TEST_F(Collection, TheFrameRangeSpansEveryBoundedReader) {
    // The bounds are set once the node exists, since node creation makes the effect itself.
    // Without a group the reader goes into the project.
    const auto reader = [this](double first, double last, const NodeCollectionPtr& group = {}) {
        const auto effect = effectOf<RangeReader>(createNode<RangeReader>(group));
        effect->first = first;
        effect->last = last;
    };
    // Both numbers go in and come out: without a reader they keep the values they had.
    int first = 1, last = 1;
    project()->recomputeFrameRangeForAllReaders(&first, &last);
    EXPECT_EQ(std::pair(first, last), std::pair(1, 1)) << "no reader leaves the range alone";

    // Each line adds a case. The unbounded reader counts for nothing, the one with NaN still gives
    // its last frame 30, and the one in the group gives the first frame -4. No other reader has
    // these two values, so the result -4 to 30 needs both.
    reader(10, 20);
    reader(INT_MIN, INT_MAX);
    reader(std::nan(""), 30);
    reader(1, 5);
    reader(-4, 12, createEmptyGroup());
    first = last = 1;
    project()->recomputeFrameRangeForAllReaders(&first, &last);
    EXPECT_EQ(std::pair(first, last), std::pair(-4, 30));
}

TEST_F(Collection, AWriterRenderingInsideAGroupCountsAsRendering) {
    const auto group = createEmptyGroup();
    const auto writer = effectOf<FakeWriter>(createNode<FakeWriter>(group));
    // Frames render on several threads at once.
    std::mutex seenMutex;
    std::vector<bool> seen;
    writer->onRender = [&](int) {
        // Asked before the lock is taken, so that the mutex guards only the vector and the project
        // is queried while frames really overlap.
        const bool rendering = project()->hasNodeRendering();
        const std::lock_guard<std::mutex> lock(seenMutex);
        seen.push_back(rendering);
        return eStatusOK;
    };
    EXPECT_FALSE(project()->hasNodeRendering());
    // The call returns when the frames are done, so `seen` can be read right after it without the
    // lock. Frames 1 to 2 give two entries.
    ASSERT_TRUE(app()->startWritersRendering(true, {{writer.get(), 1, 2, 1}}));
    EXPECT_THAT(seen, ElementsAre(true, true));
    EXPECT_FALSE(project()->hasNodeRendering());
}

TEST_F(Collection, AGroupComesBackFromAProjectWithEveryConnectionAndLink) {
    const auto group = createEmptyGroup();
    std::vector<NodePtr> sources;
    for (int i = 0; i < 3; ++i) {
        // Inputs 0 and 1 share the label Plate, so a restore that went by label alone could not
        // tell their sources apart.
        createNode(kPluginIdInput, group)->setLabel(i == 2 ? "Matte" : "Plate");
        sources.push_back(createNode<RampEffect>());
        ASSERT_TRUE(group->getNode()->connectInput(sources[i], i));
    }
    // The clone lies inside the group and its master outside, so the link has to be found again
    // across the group's border.
    const NodePtr clone = createNode<GainEffect>(group), master = createNode<GainEffect>();
    master->setScriptName("Master");
    clone->getEffectInstance()->slaveAllKnobs(master->getEffectInstance().get(), false);
    // Names are kept because the load replaces the nodes: what comes back can be compared by name
    // but not by pointer.
    const std::string groupName = group->getNode()->getScriptName(), cloneName = clone->getScriptName();

    const TempDir folder;
    ASSERT_TRUE(project()->saveProject(folder.path().c_str(), "a.oxp"));
    ASSERT_TRUE(project()->loadProject(folder.path().c_str(), "a.oxp"));
    EXPECT_TRUE(project()->wasLoadedCompletely());
    const NodePtr loaded = project()->getNodeByName(groupName);
    ASSERT_NE(loaded, nullptr);
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(loaded->getRealInput(i), nullptr) << i;
        EXPECT_EQ(loaded->getRealInput(i)->getScriptName(), sources[i]->getScriptName()) << i;
    }
    const NodePtr loadedClone = project()->getNodeByFullySpecifiedName(groupName + '.' + cloneName);
    ASSERT_NE(loadedClone, nullptr);
    EXPECT_EQ(loadedClone->getMasterNode(), project()->getNodeByName("Master"));

    std::ifstream saved(folder.file("a.oxp"));
    const std::string text((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
    // One test.Gain becomes test.Gone, a plug-in that does not exist. Both have 9 characters, so
    // the rest of the text stays where it was.
    const std::size_t at = text.find("test.Gain");
    ASSERT_NE(at, std::string::npos);
    folder.write("b.oxp", std::string(text).replace(at, 9, "test.Gone"));
    // A lost node does not make the load fail. It returns true, and only wasLoadedCompletely tells
    // that something is missing.
    ASSERT_TRUE(project()->loadProject(folder.path().c_str(), "b.oxp"));
    EXPECT_FALSE(project()->wasLoadedCompletely()) << "a plug-in is missing inside the group";
}

TEST_F(Collection, ARestoreLogsWhatItLosesAndConnectsTheRest) {
    const NodePtr a = createNode<RampEffect>(), b = createNode<RampEffect>(), mix = createNode<AverageEffect>();
    std::list<NodeSerializationPtr> records;
    // The same node is recorded four times. The records at 2 to 5 are then edited into Average1,
    // Old, Gone and Newer, each with a different thing to cope with.
    for (const NodePtr& node : {a, b, mix, mix, mix, mix}) records.push_back(std::make_shared<NodeSerialization>(node));
    project()->clearNodesBlocking();

    auto record = records.begin();
    std::advance(record, 2);
    (*record)->inputs = {{"A", "Ramp1"}, {"Nope", "Ramp2"}};  // A label that the node no longer has.
    (*++record)->scriptName = "Old";
    (*record)->inputs.clear();
    (*record)->oldInputs = {"Ramp2", "Ramp1"};  // By input number, as old files hold them.
    (*++record)->scriptName = "Gone";
    (*record)->pluginID = "test.Gone";
    (*++record)->scriptName = "Newer";
    (*record)->pluginMajorVersion = 2;
    // Empties the log, so that the messages compared below come from the restore alone.
    appPTR->clearErrorLog_mt_safe();
    NodeCollectionSerialization::PyPlugDecisions decisions;
    // False tells that something was lost, though the rest is in place, as the checks at the end
    // show.
    EXPECT_FALSE(NodeCollectionSerialization::restoreFromSerialization(records, project(), &decisions));

    std::list<LogEntry> log;
    appPTR->getErrorLog_mt_safe(&log);
    std::vector<std::string> messages;
    for (const LogEntry& entry : log) messages.push_back(entry.message.toStdString());
    EXPECT_THAT(messages,
                testing::UnorderedElementsAre(
                    "Could not find input named Nope",
                    "ERROR: The node test.Gone version 1.0 was found in the script but does not exist in the loaded "
                    "plug-ins.",
                    "WARNING: The node Newer (test.Average) version 2.0 was found in the script but was loaded with "
                    "version 1.0 instead."));

    const NodePtr restored = project()->getNodeByName("Average1"), old = project()->getNodeByName("Old");
    ASSERT_TRUE(restored && old);
    // "A" is the label of input 0 and is connected. The unknown label is only logged and not tried
    // on the free input 1.
    EXPECT_EQ(restored->getRealInput(0), project()->getNodeByName("Ramp1"));
    EXPECT_EQ(restored->getRealInput(1), nullptr);
    // The position in the old list is the input number: Ramp2 comes first and goes to input 0,
    // Ramp1 to input 1.
    EXPECT_EQ(old->getRealInput(0), project()->getNodeByName("Ramp2"));
    EXPECT_EQ(old->getRealInput(1), project()->getNodeByName("Ramp1"));
    EXPECT_EQ(project()->getNodeByName("Gone"), nullptr);
    EXPECT_NE(project()->getNodeByName("Newer"), nullptr) << "a node of another version stays";
}

TEST_F(Collection, ACloneRecordNamingItselfOrANodeOfAnotherKindIsRestoredAsAPlainNode) {
    const NodePtr gain = createNode<GainEffect>();
    std::list<NodeSerializationPtr> records;
    for (const auto& [name, master] : {std::pair{"Self", "Self"}, {"Other", "Ramp1"}}) {
        auto record = std::make_shared<NodeSerialization>(gain);
        record->scriptName = name;
        record->masterNodeName = master;
        // Without inputs the restore has no connections to report, so the log holds the messages
        // about links alone.
        record->inputs.clear();
        records.push_back(record);
    }
    project()->clearNodesBlocking();
    // Made after the clearing, so that it takes the name that the second record gives as its
    // master. It is a ramp and the record a gain, so they cannot be linked.
    ASSERT_EQ(createNode<RampEffect>()->getScriptName(), "Ramp1");
    appPTR->clearErrorLog_mt_safe();
    NodeCollectionSerialization::PyPlugDecisions decisions;
    EXPECT_FALSE(NodeCollectionSerialization::restoreFromSerialization(records, project(), &decisions));

    std::list<LogEntry> log;
    appPTR->getErrorLog_mt_safe(&log);
    std::vector<std::string> messages;
    for (const LogEntry& entry : log) messages.push_back(entry.message.toStdString());
    EXPECT_THAT(messages, testing::UnorderedElementsAre("Cannot restore the link between Self and Self.",
                                                        "Cannot restore the link between Other and Ramp1."));
    for (const char* name : {"Self", "Other"}) {
        const NodePtr node = project()->getNodeByName(name);
        ASSERT_NE(node, nullptr) << name;
        EXPECT_EQ(node->getMasterNode(), nullptr) << name;
        // The refused link must not linger in the node, or the next save would write it out again.
        EXPECT_TRUE(NodeSerialization(node).masterNodeName.empty()) << name << " is saved again as a plain node";
    }
}

// An old project may hold an instance without its parent: the restore makes the parent again, wired as the instance.
TEST_F(Collection, AnInstanceWhoseParentWasNotSavedBringsItBack) {
    // The record outlives its node, which is cleared below. It can therefore be restored twice,
    // the second time with a stop.
    auto record = std::make_shared<NodeSerialization>(createNode<TrackingEffect>());
    record->scriptName = "track1";
    record->multiInstanceParentName = "Tracker9";
    record->inputs.clear();
    record->oldInputs = {"Ramp1"};
    project()->clearNodesBlocking();
    const NodePtr ramp = createNode<RampEffect>();
    // The record refers to its input by this name, so another name here would make the connection
    // check meaningless.
    ASSERT_EQ(ramp->getScriptName(), "Ramp1");

    NodeCollectionSerialization::PyPlugDecisions decisions;
    // Making the missing parent loses nothing, so the restore counts as complete.
    EXPECT_TRUE(NodeCollectionSerialization::restoreFromSerialization({record}, project(), &decisions));
    const NodePtr parent = project()->getNodeByName("Tracker9");
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(parent->getPluginID(), "test.Tracking");
    // The input was recorded on the instance. The new parent must have it too.
    EXPECT_EQ(parent->getRealInput(0), ramp);
    const NodePtr instance = project()->getNodeByFullySpecifiedName("Tracker9.track1");
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->getParentMultiInstance(), parent);

    // Stopped as the parent is made (the project closed meanwhile), the restore makes nothing more.
    project()->clearNodesBlocking();
    // Becomes true as soon as the parent exists, so the restore has to ask again between making
    // the parent and making the instance.
    const auto stopped = [this] { return project()->getNodeByName("Tracker9") != nullptr; };
    EXPECT_FALSE(NodeCollectionSerialization::restoreFromSerialization({record}, project(), &decisions, stopped));
    EXPECT_EQ(project()->getNodeByFullySpecifiedName("Tracker9.track1"), nullptr);
}

TEST_F(Collection, ARenamedPathVariableIsRenamedInTheFilesOfEveryNodeButNotInPlainTexts) {
    const auto outer = effectOf<FakeWriter>(createNode<FakeWriter>());
    const auto inner = effectOf<FakeWriter>(createNode<FakeWriter>(createEmptyGroup()));
    const auto text = outer->getKnobByNameAndType<KnobString>("beforeRender");
    ASSERT_NE(text, nullptr);
    // Only a whole variable at the start of the path is renamed. [Projects] merely begins alike,
    // and in the last case the variable comes after an x, so both stay as they are.
    const std::pair<std::string, std::string> cases[] = {{"[Project]/img.####.exr", "[Shots]/img.####.exr"},
                                                         {"[Projects]/a.exr", "[Projects]/a.exr"},
                                                         {"x[Project]/a.exr", "x[Project]/a.exr"}};
    for (const auto& [before, after] : cases) {
        for (const auto& writer : {outer, inner}) writer->filename->setValue(before);
        // Gets the very same value as the file knobs, so that only the kind of knob can explain
        // why it is left alone.
        text->setValue(before);
        project()->fixPathName("Project", "Shots");
        EXPECT_EQ(outer->filename->getValue(), after);
        EXPECT_EQ(inner->filename->getValue(), after) << "inside a group";
        EXPECT_EQ(text->getValue(), before) << "a plain text names no file";
    }
}

TEST_F(Collection, ViewNodesFollowTheProjectsViews) {
    project()->setupProjectForStereo();
    const NodePtr join = createNode(kPluginIdJoinViews), one = createNode(kPluginIdOneView);
    const NodePtr left = createNode<RampEffect>(), right = createNode<RampEffect>();
    // The input is looked up by its label, as the node does not list its inputs in the order of
    // the views: see the labels checked below.
    join->connectInput(left, join->getInputNumberFromLabel("Left"));
    join->connectInput(right, join->getInputNumberFromLabel("Right"));
    one->getEffectInstance()->getKnobByNameAndType<KnobIntBase>("view")->setValue(1);

    // Adds to the two stereo views rather than replacing them. "right" matches Right whatever the
    // case and the empty name is dropped, so only Center is new, as view 2. The join node lists
    // the views backwards: Center, Right, Left.
    project()->createProjectViews({"right", "center", ""});
    EXPECT_THAT(join->getInputLabels(), ElementsAre("Center", "Right", "Left"));

    double time = 0;
    ViewIdx view(0);
    int input = -1;
    // View 1 is still Right, so the input returned must lead to the source that was plugged there
    // before Center came.
    join->getEffectInstance()->isIdentity(5, {1, 1}, {}, ViewIdx(1), &time, &view, &input);
    EXPECT_EQ(join->getInput(input), right);
    // Asked for view 2, the node answers with the view chosen in its knob, 1, which the added view
    // must not have shifted.
    one->getEffectInstance()->isIdentity(5, {1, 1}, {}, ViewIdx(2), &time, &view, &input);
    EXPECT_EQ(view, 1);
}

}  // namespace
}  // namespace Ombrix::Test
