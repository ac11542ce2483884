/*
 * Checks how nodes are wired together and how their hashes follow the wiring. The tests build
 * small graphs with the fixture's helpers, edit them, and read the result from both ends: the
 * inputs of the reader and the outputs of the node it reads. Edits made while a
 * RenderingFlagSetter lives wait until the last one ends, so the braces in those tests are part of
 * what is checked. Hashes are compared with values taken earlier, and computeHash is called again
 * to show that a stored hash was already up to date.
 */
#include <set>
#include <thread>

#include "engine/node/InspectorNode.h"
#include "engine/node/RenderingFlagSetter.h"
#include "engine/node/graph/NodeHash.h"
#include "tests/engine/node/NodeTest.h"

namespace Ombrix::Test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::Pair;

using NodeConnection = NodeTest;
using NodeHash = NodeTest;

TEST_F(NodeConnection, NamesTheReasonForEachRefusal) {
    const NodePtr source = makeSource(RectD(0, 0, 100, 100));
    const NodePtr merge = make(mergeSpec());
    const NodePtr below = make();
    merge->connectInput(source, 0);
    below->connectInput(merge, 0);
    ProbeSpec singleResolution = mergeSpec();
    singleResolution.multiResolution = false;
    const NodePtr strict = make(singleResolution);
    strict->connectInput(source, 0);
    const Group hollow = makeGroup();
    hollow.output->destroyNode(true, false);
    const auto atRate = [&](double fps) {
        ProbeSpec spec{"Source", {}};
        spec.frameRate = fps;
        return make(spec);
    };

    // The inputs of merge run from 0 to 2, so 3 is the first index out of range. A node makes a
    // cycle with itself just as one downstream does. The rates show a tolerance: beside the source
    // on input 0, 24.005 passes and 25 does not.
    const std::tuple<NodePtr, NodePtr, int, ConnectInputStatusEnum> cases[] = {
        {merge, source, 1, eConnectInputStatusOk},
        {merge, nullptr, 1, eConnectInputStatusNotConnectable},
        {merge, makeBuiltin(kPluginIdBackdrop), 1, eConnectInputStatusNotConnectable},
        {merge, source, 3, eConnectInputStatusIndexOutOfRange},
        {merge, source, 0, eConnectInputStatusAlreadyConnected},
        {merge, hollow.node, 1, eConnectInputStatusGroupWithoutOutput},
        {merge, merge, 1, eConnectInputStatusCycle},
        {merge, below, 1, eConnectInputStatusCycle},
        {merge, atRate(24.005), 1, eConnectInputStatusOk},
        {merge, atRate(25), 1, eConnectInputStatusDifferentFrameRate},
        {strict, makeSource(RectD(0, 0, 100, 100)), 1, eConnectInputStatusOk},
        {strict, makeSource(RectD(0, 0, 50, 100)), 1, eConnectInputStatusMultiResolutionUnsupported},
    };
    for (const auto& c : cases) {
        const auto& [node, input, inputNb, status] = c;
        EXPECT_EQ(node->canConnectInput(input, inputNb), status) << &c - cases;
    }
    // The editing calls have to refuse without the caller asking canConnectInput first, and leave
    // the inputs as they were. If replaceInput gave up the old source before checking the new
    // node, input 0 would end up empty.
    EXPECT_FALSE(merge->connectInput(below, 1));
    EXPECT_FALSE(merge->replaceInput(below, 0));
    EXPECT_FALSE(merge->connectInput(source, 0));
    EXPECT_FALSE(merge->connectInput(source, -1));
    EXPECT_THAT(inputsOf(merge), ElementsAre(source, nullptr, nullptr));
}

// The output list holds one entry for each connection, not for each reader: a feeds merge twice
// and lists it twice. Replacing one of the two must remove a single entry, or the connection that
// remains would go unlisted.
TEST_F(NodeConnection, KeepsOneOutputEntryForEachConnection) {
    const NodePtr a = makeSource(), b = makeSource(), merge = make(mergeSpec());
    merge->connectInput(a, 0);
    merge->connectInput(a, 1);
    EXPECT_THAT(outputsOf(a), ElementsAre(merge, merge));
    merge->replaceInput(b, 0);
    merge->switchInput0And1();
    EXPECT_THAT(inputsOf(merge), ElementsAre(a, b, nullptr));
    EXPECT_THAT(outputsOf(a), ElementsAre(merge));
    EXPECT_EQ(merge->disconnectInput(b.get()), 1);
    EXPECT_EQ(merge->disconnectInput(1), -1);
    EXPECT_THAT(outputsOf(b), IsEmpty());
    // In order: 0 and 1 for the two connections, 0 for the replacement, 0 and 1 for the switch, 1
    // for the disconnection. The call that returned -1 adds nothing.
    EXPECT_THAT(probe(merge).changedInputs, ElementsAre(0, 1, 0, 0, 1, 1));

    probe(merge).spec.inputs.clear();
    merge->initializeInputs();
    EXPECT_THAT(outputsOf(a), IsEmpty());
    EXPECT_THROW(merge->getInputLabel(0), std::invalid_argument);
}

// From reader, filter lies behind two Output nodes; from filter, source lies behind two Input
// nodes. getRealInput stops at the node that is wired, here the group, while getInput goes on to
// the node inside.
TEST_F(NodeConnection, SeesThroughNestedGroups) {
    const NodePtr source = makeSource(), reader = make();
    const Group outer = makeGroup();
    const Group inner = makeGroup(outer.contents);
    const NodePtr filter = make({}, inner.contents);
    chain({inner.input, filter, inner.output});
    chain({outer.input, inner.node, outer.output});
    chain({source, outer.node, reader});

    EXPECT_EQ(reader->getRealInput(0), outer.node);
    EXPECT_EQ(reader->getInput(0), filter);
    EXPECT_EQ(filter->getInput(0), source);
    EXPECT_EQ(inner.input->getPreferredInputNode(), source);
    NodesList outputs;
    outer.node->getOutputsWithGroupRedirection(outputs);
    EXPECT_THAT(outputs, ElementsAre(filter));
    outputs.clear();
    inner.output->getOutputsWithGroupRedirection(outputs);
    EXPECT_THAT(outputs, ElementsAre(reader));

    probe(filter).changedInputs.clear();
    outer.node->disconnectInput(0);
    EXPECT_THAT(probe(filter).changedInputs, ElementsAre(0));

    // A pre-comp whose output is a group hands on what the group renders.
    const NodePtr precomp = make({"Precomp", {}, kPluginIdPrecomp, 99});
    probe(precomp).precompOutput = outer.node;
    reader->replaceInput(precomp, 0);
    EXPECT_EQ(reader->getInput(0), filter);
    EXPECT_EQ(reader->getRealInput(0), precomp);
    // Downstream of a group, a pre-comp's output stands for the nodes that read the pre-comp.
    const NodePtr shown = make();
    // reader now reads precomp, so shown is the only node wired to the group. As shown is the
    // output of precomp, the search must give reader in its place.
    shown->connectInput(outer.node, 0);
    probe(precomp).precompOutput = shown;
    shown->setPrecompNode(precomp->getEffectInstance());
    outputs.clear();
    outer.output->getOutputsWithGroupRedirection(outputs);
    EXPECT_THAT(outputs, ElementsAre(reader));
}

// Inputs are saved by label, so equal labels need distinct keys. Appending #1 to the second label
// would collide with the third, which is already in#1. Each key must also lead back to the input
// it was saved from.
TEST_F(NodeConnection, SavesInputsOfOneLabelUnderDistinctKeys) {
    const NodePtr node = make({"Probe", {{"in"}, {"in"}, {"in#1"}}});
    for (int i = 0; i < 3; ++i) node->connectInput(makeSource(), i);
    const NodeSerialization record(node);
    ASSERT_EQ(record.inputs.size(), 3u);
    EXPECT_EQ(record.inputs.at("in"), "Source1");
    for (const auto& [key, name] : record.inputs) {
        EXPECT_EQ(node->getInput(node->getInputNumberFromLabel(key))->getScriptName(), name) << key;
    }
    EXPECT_THAT(NodeSerialization(node, false).inputs, IsEmpty());
}

// The inputs are declared in reverse of their rank. Filling the input just offered makes the next
// call offer the next one: Source (5), B (4), A (3), Needed (2), Extra (1), Mask (0). A is
// optional like Extra, yet comes before the mandatory Needed.
TEST_F(NodeConnection, PrefersSourceThenBThenMandatoryThenOptionalThenMasks) {
    const NodePtr node = make(
        {"Probe", {{"Mask", true, true}, {"Extra", true}, {"Needed"}, {"A", true}, {"B", true}, {"Source", true}}});
    for (const int expected : {5, 4, 3, 2, 1, 0}) {
        ASSERT_EQ(node->getPreferredInputForConnection(), expected);
        node->connectInput(makeSource(), expected);
    }
    EXPECT_EQ(node->getPreferredInputForConnection(), -1);
    // getPreferredInput answers with an input that is connected. Source has just been emptied, so
    // B, input 4, is the best that remains.
    node->disconnectInput(5);
    EXPECT_EQ(node->getPreferredInput(), 4);

    for (const auto& [version, expected] : {std::pair(2, 0), std::pair(3, 1)}) {
        ProbeSpec shuffle = mergeSpec();
        shuffle.pluginID = kPluginIdOfxShuffle;
        shuffle.majorVersion = version;
        EXPECT_EQ(make(shuffle)->getPreferredInputForConnection(), expected);
    }
}

// Two flags nest on one node, so leaving the inner scope must not apply the edit while the outer
// render still runs. Until then there are two views: getGuiInput shows the pending source, while
// getInput and the hash keep to the one being rendered.
TEST_F(NodeConnection, HoldsBackAnEditUntilTheLastRenderEnds) {
    const NodePtr before = makeSource(), after = makeSource(), node = make();
    node->connectInput(before, 0);
    const std::uint64_t hash = node->getHashValue();
    {
        const RenderingFlagSetter first(node);
        {
            const RenderingFlagSetter second(node);
            EXPECT_TRUE(before->isNodeRendering());
            node->replaceInput(after, 0);
        }
        EXPECT_EQ(node->getGuiInput(0), after);
        EXPECT_EQ(node->getInput(0), before);
        EXPECT_EQ(node->getHashValue(), hash);
    }
    EXPECT_EQ(node->getInput(0), after);
    EXPECT_NE(node->getHashValue(), hash);
    EXPECT_THAT(outputsOf(before), IsEmpty());
    EXPECT_THAT(outputsOf(after), ElementsAre(node)) << "though it was not rendering itself";
}

// The render starts on below, outside the group, yet reads through the Output node, inner and the
// Input node. An edit on either side of the group would change that path midway, so both wait
// although the calls return true.
TEST_F(NodeConnection, HoldsBackAnEditOfAGroupsConnectionsForARenderThroughIt) {
    // source -> [Input -> inner -> Output] -> below, and a spare inside that also reads the Input node.
    const NodePtr source = make(), other = make(), below = make();
    const Group group = makeGroup();
    const NodePtr inner = make({}, group.contents), spare = make({}, group.contents);
    chain({group.input, inner, group.output});
    chain({source, group.node, below});
    ASSERT_TRUE(spare->connectInput(group.input, 0));
    {
        const RenderingFlagSetter rendering(below);
        EXPECT_TRUE(group.node->replaceInput(other, 0));
        EXPECT_TRUE(group.output->replaceInput(spare, 0));
        EXPECT_EQ(inner->getInput(0), source);
        EXPECT_EQ(below->getInput(0), inner);
        EXPECT_EQ(group.node->getGuiInput(0), other);
    }
    EXPECT_EQ(spare->getInput(0), other);
    EXPECT_EQ(below->getInput(0), spare);
}

// The first connection is accepted but not applied yet. The second check has to count it all the
// same, or both edits would be applied later and close the loop.
TEST_F(NodeConnection, RefusesACycleMadeOfHeldBackEdits) {
    const NodePtr a = make(), b = make();
    const RenderingFlagSetter renderingA(a), renderingB(b);
    EXPECT_TRUE(b->connectInput(a, 0));
    EXPECT_FALSE(a->connectInput(b, 0));
}

TEST_F(NodeConnection, RefusesACycleThroughANodeTakenOutOfTheGraph) {
    // source -> removed -> below, with `removed` deactivated: `source` lists no output, yet feeds `below`.
    const NodePtr source = make(), removed = make(), below = make();
    ASSERT_TRUE(removed->connectInput(source, 0));
    removed->deactivate();
    ASSERT_TRUE(below->connectInput(removed, 0));
    ASSERT_THAT(outputsOf(source), IsEmpty());

    // below reads removed, which still reads source, because deactivating keeps a node's own
    // inputs. A search along the outputs of source would end at once, so this cycle shows only
    // when going up the inputs of below.
    EXPECT_EQ(source->canConnectInput(below, 0), eConnectInputStatusCycle);
    EXPECT_FALSE(source->connectInput(below, 0));
    removed->activate();
    EXPECT_THAT(outputsOf(source), ElementsAre(removed));
    EXPECT_FALSE(source->connectInput(below, 0));
    below->disconnectInput(0);
    EXPECT_TRUE(source->connectInput(below, 0));
}

TEST_F(NodeConnection, RefusesACycleThatCrossesAGroupsBoundary) {
    // source -> [Input1 -> merge -> Output] -> below
    const NodePtr source = make(), below = make();
    const Group group = makeGroup();
    const NodePtr merge = make(mergeSpec(), group.contents), spare = make({}, group.contents);
    chain({group.input, merge, group.output});
    chain({source, group.node, below});

    EXPECT_EQ(merge->canConnectInput(below, 1), eConnectInputStatusCycle);
    EXPECT_FALSE(merge->connectInput(below, 1));
    EXPECT_FALSE(source->connectInput(merge, 0));
    // The Output node is emptied first so that its input being taken cannot be the reason for the
    // refusal. below reads the group, so it cannot feed the group's output even while that is
    // empty.
    group.output->disconnectInput(0);
    EXPECT_FALSE(group.output->connectInput(below, 0));
    EXPECT_THAT(inputsOf(merge), ElementsAre(group.input, nullptr, nullptr));
    EXPECT_THAT(inputsOf(source), ElementsAre(nullptr));

    // These edits make a diamond, not a loop: merge reads the Input node both directly and through
    // spare. Refusing any node met twice would be too strict.
    EXPECT_TRUE(spare->connectInput(group.input, 0));
    EXPECT_TRUE(merge->connectInput(spare, 1));
    EXPECT_TRUE(group.output->connectInput(merge, 0));

    // A node inside that reads the group's input cannot feed that input, even past the Output node.
    group.node->disconnectInput(0);
    const NodePtr past = make({}, group.contents);
    ASSERT_TRUE(past->connectInput(group.output, 0));
    for (const NodePtr& inside : {group.input, spare, merge, past}) {
        EXPECT_EQ(group.node->canConnectInput(inside, 0), eConnectInputStatusCycle) << inside->getScriptName();
        EXPECT_FALSE(group.node->connectInput(inside, 0)) << inside->getScriptName();
        EXPECT_FALSE(group.node->replaceInput(inside, 0)) << inside->getScriptName();
    }
    EXPECT_EQ(below->getInput(0), merge);
}

// D lies below A by two paths, through B and through C, and must still be refreshed once. Finding
// 48 in D shows that its refresh came after the new rate had reached its inputs.
TEST_F(NodeConnection, RefreshesEveryNodeDownstreamOnceAndAfterItsInputs) {
    // A feeds B and C, both feed D, and C also feeds E.
    const NodePtr a = make(), b = make(), c = make(), d = make(mergeSpec()), e = make();
    chain({a, b, d});
    chain({a, c, e});
    d->connectInput(c, 1);
    ProbeSpec film{"Source", {}};
    film.frameRate = 48;
    for (const NodePtr& node : {a, b, c, d, e}) probe(node).menuRefreshes = 0;

    a->beginInputEdition();
    a->connectInput(makeSource(), 0);
    a->replaceInput(make(film), 0);
    a->endInputEdition(true);
    for (const NodePtr& node : {a, b, c, d, e}) {
        EXPECT_EQ(probe(node).menuRefreshes, 1) << node->getScriptName();
        EXPECT_EQ(probe(node).getFrameRate(), 48) << node->getScriptName();
    }
}

// A node that is rewired refreshes itself, but the nodes below it refresh only if what it gives
// has changed. The counters run on through both replacements, so a ends at 2 and the others at 1.
TEST_F(NodeConnection, BelowAnInputThatGivesWhatItGaveBeforeOnlyTheHashesMove) {
    const NodePtr a = make(), b = make(), c = make(), d = make();
    chain({makeSource(), a, b, c, d});
    std::map<NodePtr, std::uint64_t> before;
    for (const NodePtr& node : {a, b, c, d}) {
        probe(node).menuRefreshes = 0;
        before[node] = node->getHashValue();
    }

    // Another source of the same kind: the metadata and layers below stay, the images do not.
    a->replaceInput(makeSource(), 0);
    for (const NodePtr& node : {a, b, c, d}) {
        EXPECT_NE(node->getHashValue(), before[node]) << node->getScriptName();
        EXPECT_EQ(probe(node).menuRefreshes, node == a ? 1 : 0) << node->getScriptName();
    }

    ProbeSpec film{"Source", {}};
    film.frameRate = 48;
    a->replaceInput(make(film), 0);
    for (const NodePtr& node : {a, b, c, d}) {
        EXPECT_EQ(probe(node).getFrameRate(), 48) << node->getScriptName();
        EXPECT_EQ(probe(node).menuRefreshes, node == a ? 2 : 1) << node->getScriptName();
    }
}

TEST_F(NodeHash, FollowsAnyChangeUpstreamThroughDiamondsAndGroups) {
    const NodePtr source = makeSource(), side = make(), merge = make(mergeSpec()), end = make();
    const Group group = makeGroup();
    const NodePtr inner = make({}, group.contents);
    chain({group.input, inner, group.output});
    chain({source, merge, end});
    chain({source, side, group.node});
    merge->connectInput(group.node, 1);
    const NodesList downstream = {source, side, group.node, inner, merge, end};
    std::map<NodePtr, std::uint64_t> before;
    for (const NodePtr& node : downstream) before[node] = node->getHashValue();

    probe(source).gain->setValue(2.);
    for (const NodePtr& node : downstream) {
        const std::uint64_t hash = node->getHashValue();
        EXPECT_NE(hash, before[node]) << node->getScriptName();
        // Hashing again with settled inputs must give the same value. A node hashed too early
        // would have taken in an input's old hash, and would change now.
        node->computeHash();
        EXPECT_EQ(node->getHashValue(), hash) << node->getScriptName() << " was hashed before one of its inputs";
    }

    std::set<std::uint64_t> seen = {end->getHashValue()};
    const auto endChanged = [&] { return seen.insert(end->getHashValue()).second; };
    merge->switchInput0And1();
    EXPECT_TRUE(endChanged());
    group.node->setNodeDisabled(true);
    EXPECT_TRUE(endChanged());
    group.output->disconnectInput(0);
    EXPECT_TRUE(endChanged());
}

// Batches nest: closing inner recomputes nothing while outer is open, so d keeps its old hash
// although a and c have both changed.
TEST_F(NodeHash, ABatchRecomputesWhatLiesBelowItsStepsWhenItCloses) {
    const NodePtr a = make(), b = make(), c = make(), d = make();
    chain({makeSource(), a, b, c, d});
    const std::uint64_t end = d->getHashValue();
    {
        const RehashBatch_RAII outer;
        a->replaceInput(makeSource(), 0);
        {
            const RehashBatch_RAII inner;
            c->incrementKnobsAge();
        }
        EXPECT_EQ(d->getHashValue(), end);
    }
    EXPECT_NE(d->getHashValue(), end);
    for (const NodePtr& node : {a, b, c, d}) {
        const std::uint64_t hash = node->getHashValue();
        node->computeHash();
        EXPECT_EQ(node->getHashValue(), hash) << node->getScriptName() << " was left behind";
    }
}

TEST_F(NodeHash, DiffersBetweenNamesakesInTwoGroups) {
    const Group first = makeGroup(), second = makeGroup();
    const NodePtr a = make({}, first.contents), b = make({}, second.contents);
    ASSERT_EQ(a->getScriptName(), b->getScriptName());
    ASSERT_EQ(a->getKnobsAge(), b->getKnobsAge());
    EXPECT_NE(a->getHashValue(), b->getHashValue());

    // The second group takes the name that the first one had, which puts b at the path where a
    // used to be. The hashes must stay apart even so.
    first.node->setScriptName("Renamed");
    second.node->setScriptName("Group1");
    EXPECT_NE(a->getHashValue(), b->getHashValue());
}

TEST_F(NodeHash, DiffersBetweenTheEmbeddedNodesOfTwoContainers) {
    const NodePtr container = make();
    const NodePtr a = embedIn(container), b = embedIn(make());
    EXPECT_NE(a->getHashValue(), b->getHashValue());
    EXPECT_NE(a->getCacheID(), b->getCacheID());

    a->setNodeDisabled(true);
    EXPECT_FALSE(a->isNodeDisabled());
    container->setNodeDisabled(true);
    EXPECT_TRUE(a->isNodeDisabled());
}

TEST_F(NodeHash, IsRecomputedOnTheMainThreadAndSurvivesTheAgesWrap) {
    const NodePtr node = make();
    const std::uint64_t hash = node->getHashValue();
    // The thread is joined before the check, so the unchanged hash is no matter of timing: it
    // waits for the main thread to process its events.
    std::thread([&] { node->incrementKnobsAge(); }).join();
    EXPECT_EQ(node->getHashValue(), hash);
    processEvents();
    EXPECT_NE(node->getHashValue(), hash);

    // Adding one here would give the largest value of the type, but the age goes to 0 instead, so
    // counting never reaches that value.
    node->setKnobsAge(std::numeric_limits<quint64>::max() - 1);
    node->incrementKnobsAge();
    EXPECT_EQ(node->getKnobsAge(), 0u);
}

TEST_F(NodeConnection, AViewerTracksItsActivePairAndMovesANodeBetweenInputs) {
    ProbeSpec spec{"Viewer", {{"1", true}, {"2", true}, {"3", true}}, kPluginIdViewer, 99};
    const auto viewer = std::dynamic_pointer_cast<InspectorNode>(make(spec));
    ASSERT_TRUE(viewer);
    const auto active = [&] {
        std::pair<int, int> pair;
        viewer->getActiveInputs(pair.first, pair.second);
        return pair;
    };
    const NodePtr a = makeSource(), b = makeSource();
    viewer->connectInput(a, 0);
    viewer->connectInput(b, 1);
    EXPECT_THAT(active(), Pair(1, 0));

    // Input 1 is taken by b, so a is refused and both stay. Input 2 is free, so a moves there and
    // leaves input 0 empty, whereas merge could read one node on two inputs.
    EXPECT_FALSE(viewer->connectInput(a, 1));
    EXPECT_THAT(inputsOf(viewer), ElementsAre(a, b, nullptr));
    EXPECT_TRUE(viewer->connectInput(a, 2));
    EXPECT_THAT(inputsOf(viewer), ElementsAre(nullptr, b, a));

    // Only inputs in the active pair count in the hash, so changing b leaves it alone. Once the
    // pair is 2 and 1, b is shown beside a and the hash moves.
    const std::uint64_t showingA = viewer->getHashValue();
    probe(b).gain->setValue(2.);
    EXPECT_EQ(viewer->getHashValue(), showingA) << "that input is not shown";
    viewer->setActiveInputAndRefresh(1, false);
    EXPECT_THAT(active(), Pair(2, 1));
    EXPECT_NE(viewer->getHashValue(), showingA);
}

}  // namespace
}  // namespace Ombrix::Test
