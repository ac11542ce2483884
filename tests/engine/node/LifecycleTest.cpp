/*
 * Checks how a graph reacts when a node is deactivated, brought back, destroyed or previewed. The
 * tests build small graphs with the fixture, act on one node and then read the wiring, hashes,
 * names or values of its neighbours. The three suite names are aliases of one fixture class, so
 * they only sort the tests. Deactivation keeps the node for a later activate, while destroyNode is
 * final and, if a render is running, finishes through the event loop.
 */
#include <future>

#include "tests/engine/node/NodeTest.h"

namespace Ombrix::Test {
namespace {

using testing::Each;
using testing::ElementsAre;
using testing::IsEmpty;

using NodeActivation = NodeTest;
using NodeDestruction = NodeTest;
using NodePreview = NodeTest;

// The merge reads the node through two inputs, so bridging has to treat each connection separately
// and activate has to restore both.
TEST_F(NodeActivation, BridgesEveryInputItFedAndGetsThemAllBack) {
    const Group group = makeGroup();
    const NodePtr node = make(), merge = make(mergeSpec());
    chain({group.node, node, merge});
    merge->connectInput(node, 1);

    node->deactivate();
    EXPECT_THAT(inputsOf(merge), ElementsAre(group.node, group.node, nullptr));
    // Outputs hold one entry per connection, so the merge is listed twice. After activate the
    // group must be left with the node alone, or the bridge would remain beside the old wiring.
    EXPECT_THAT(outputsOf(group.node), ElementsAre(merge, merge));
    EXPECT_THAT(outputsOf(node), IsEmpty());

    node->activate();
    EXPECT_THAT(inputsOf(merge), ElementsAre(node, node, nullptr));
    EXPECT_THAT(outputsOf(group.node), ElementsAre(node));
}

// The bridged column is the input of the node that takes its place. A first input that is required
// gives -1, whatever the second is; with only the second required it is 1, and with both optional
// it is 0.
TEST_F(NodeActivation, BridgesOnlyAnUnambiguousInput) {
    const struct {
        bool firstOptional, secondOptional;
        int bridged;
    } cases[] = {{false, false, -1}, {false, true, -1}, {true, false, 1}, {true, true, 0}};
    for (const auto& c : cases) {
        const NodePtr node = make({"Probe", {{"x", c.firstOptional}, {"y", c.secondOptional}}}), below = make();
        node->connectInput(makeSource(), 0);
        node->connectInput(makeSource(), 1);
        below->connectInput(node, 0);
        node->deactivate();
        // The pointer difference is the index of the case, shown when the check fails.
        EXPECT_EQ(below->getInput(0), node->getInput(c.bridged)) << &c - cases;
    }
}

TEST_F(NodeActivation, CatchesUpWithWhatChangedUpstreamMeanwhile) {
    const NodePtr source = makeSource(), node = make(), below = make();
    chain({source, node, below});
    const std::uint64_t hash = below->getHashValue();
    node->deactivate();
    // The gain changes while the node is out of the chain. An unchanged hash at the end would mean
    // that below still stands for the old gain.
    probe(source).gain->setValue(2.);
    node->activate();
    EXPECT_NE(below->getHashValue(), hash);
}

TEST_F(NodeActivation, TakesAGroupsMembersAlongAndKeepsTheirWiring) {
    const Group group = makeGroup();
    const NodePtr inner = make({}, group.contents), source = makeSource(), below = make();
    chain({group.input, inner, group.output});
    // Two separate chains: one inside the group from its Input to its Output, one outside through
    // the group node. Deactivating the group node has to act on both.
    chain({source, group.node, below});

    group.node->deactivate();
    EXPECT_FALSE(inner->isActivated());
    EXPECT_EQ(below->getInput(0), source);
    group.node->activate();
    EXPECT_TRUE(inner->isActivated());
    // Although below is connected to the group node, getInput looks through it and gives the
    // member that feeds the group's Output.
    EXPECT_EQ(below->getInput(0), inner);
    EXPECT_THAT(outputsOf(group.input), ElementsAre(inner));

    const std::uint64_t hash = below->getHashValue();
    // This change has to travel through the group's members to reach below, which shows that the
    // inner wiring works again and is not merely listed.
    probe(source).gain->setValue(2.);
    EXPECT_NE(below->getHashValue(), hash);
}

TEST_F(NodeActivation, BringsBackOnlyTheMembersThatWentWithIt) {
    // A member deleted before its group went is still deleted when the group comes back.
    const Group group = makeGroup();
    const NodePtr kept = make({}, group.contents), deleted = make({}, group.contents);
    // This has to come before the group is deactivated. Simply activating every member afterwards
    // would satisfy the check on kept but fail the one on deleted.
    deleted->deactivate();
    group.node->deactivate();
    EXPECT_FALSE(kept->isActivated());
    group.node->activate();
    EXPECT_TRUE(kept->isActivated());
    EXPECT_FALSE(deleted->isActivated());
    // And it comes back with its own undo, and then with the group.
    deleted->activate();
    group.node->deactivate();
    group.node->activate();
    EXPECT_TRUE(deleted->isActivated());
}

TEST_F(NodeActivation, LeavesLinkedParametersWithTheValueTheyHad) {
    const NodePtr master = make(), follower = make();
    probe(master).gain->setValue(3.);
    // The follower is never given 3 directly; it gets it through the link. When the link goes, the
    // value has to stay behind in the follower.
    probe(follower).gain->slaveTo(0, probe(master).gain, 0);
    master->deactivate();
    EXPECT_FALSE(probe(follower).gain->isSlave(0));
    EXPECT_EQ(probe(follower).gain->getValue(), 3.);
}

TEST_F(NodeActivation, InvalidatesTheExpressionsThatReadItUntilItComesBack) {
    const NodePtr master = make(), reader = make();
    // The expression names the master by its qualified name, so its validity depends on whether
    // that name can be found.
    probe(reader).gain->setExpression(0, "app." + master->getFullyQualifiedName() + ".gain.get() * 2", false, true);
    ASSERT_TRUE(probe(reader).gain->isExpressionValid(0));

    master->deactivate();
    std::string error;
    EXPECT_FALSE(probe(reader).gain->isExpressionValid(0, &error));
    EXPECT_EQ(error, "Missing node " + master->getFullyQualifiedName() + " in expression.");
    EXPECT_TRUE(probe(reader).gain->hasExpression(0)) << "the text stays";

    master->activate();
    EXPECT_TRUE(probe(reader).gain->isExpressionValid(0));
}

/// A node kept deactivated for undo holds no name: another node may take it meanwhile, and the scripts and
/// expressions that name it then reach that node. Coming back to find its name taken, the node takes a free one
/// instead of sharing it.
TEST_F(NodeActivation, LeavesItsScriptNameFreeWhileAwayAndTakesAFreeOneIfItWasTaken) {
    const NodePtr away = makeNamed("A"), reader = make();
    probe(away).gain->setValue(3.);
    probe(reader).gain->setExpression(0, "app.A.gain.get() * 2", false, true);
    // Checks validity first, so that a failure shows the expression's own error and the step at
    // which it happened.
    const auto reads = [&](double expected, const char* when) {
        std::string error;
        EXPECT_TRUE(probe(reader).gain->isExpressionValid(0, &error)) << when << ": " << error;
        EXPECT_EQ(probe(reader).gain->getValue(), expected) << when;
    };
    reads(6., "A there");

    away->deactivate({}, true, false, true, false, false);
    EXPECT_EQ(away->getScriptName(), "A") << "it keeps its name while nothing else wants it";
    EXPECT_FALSE(probe(reader).gain->isExpressionValid(0)) << "nothing named A is there";
    const NodePtr other = makeNamed("A");
    EXPECT_EQ(other->getScriptName(), "A");
    EXPECT_EQ(project()->getNodeByName("A"), other);
    probe(other).gain->setValue(5.);
    // The text of the expression is unchanged, but app.A now means the other node: 5 * 2 = 10
    // instead of 3 * 2 = 6.
    reads(10., "another A there");

    away->activate();
    EXPECT_EQ(away->getScriptName(), "A_2");
    EXPECT_EQ(other->getScriptName(), "A");
    EXPECT_EQ(project()->getNodeByName("A"), other);
    EXPECT_EQ(project()->getNodeByName("A_2"), away);
    // The returning node still has a gain of 3, so a result of 6 would mean that the expression
    // had followed it to its new name.
    reads(10., "the first A back under another name");

    // Numbered names too: the first free number passes over no node that is away.
    const NodePtr first = make(), second = make();
    const std::string secondName = second->getScriptName();
    second->deactivate();
    EXPECT_EQ(make()->getScriptName(), secondName);
    EXPECT_NE(first->getScriptName(), secondName);
}

TEST_F(NodeDestruction, OfAnIdleNodeNeedsNoEventLoop) {
    const NodePtr source = makeSource(), below = make();
    // Not const, because the test gives up its reference at the end.
    NodePtr node = make();
    chain({source, node, below});
    node->destroyNode(false, true);
    EXPECT_EQ(below->getInput(0), source);
    EXPECT_THAT(project()->getNodes(), ElementsAre(source, below));
    // A second call on a node already destroyed must do no harm, and the node must refuse new
    // connections from then on.
    node->destroyNode(true, false);
    EXPECT_FALSE(node->connectInput(source, 0));

    // The exchanged pointer is a temporary that dies at the end of this statement. The weak
    // pointer expires only if nothing else still owns the node.
    const NodeWPtr watched = std::exchange(node, nullptr);
    EXPECT_TRUE(watched.expired());
}

TEST_F(NodeDestruction, OfAGroupsInputMovesTheLaterConnectionsDown) {
    const Group group = makeGroup();
    // A second Input gives the group node an input 1, to which b is connected.
    makeBuiltin(kPluginIdInput, group.contents);
    const NodePtr a = makeSource(), b = makeSource();
    group.node->connectInput(a, 0);
    group.node->connectInput(b, 1);
    group.input->destroyNode(false, false);
    // Removing input 0 leaves a single input, and b moves from index 1 to 0. Its source must still
    // list the group node once.
    EXPECT_THAT(inputsOf(group.node), ElementsAre(b));
    EXPECT_THAT(outputsOf(a), IsEmpty());
    EXPECT_THAT(outputsOf(b), ElementsAre(group.node));
}

TEST_F(NodeDestruction, WaitsForAPreviewWithoutBlockingTheMainThread) {
    std::promise<void> started, released;
    std::once_flag once;
    ProbeSpec spec{"Slow", {}};
    spec.region = RectD(0, 0, 8, 8);
    // The shared future keeps the lambda copyable; a plain future would make it move-only.
    spec.onRender = [&, gate = released.get_future().share()] {
        // Rendering may call this more than once, and setting a promise twice throws.
        std::call_once(once, [&] { started.set_value(); });
        gate.wait();
    };
    const NodePtr node = make(spec);
    // The future must be kept: the destructor of one from std::async waits for its task, which
    // cannot end while the gate is closed.
    auto preview = std::async(std::launch::async, [&] {
        int width = 8, height = 8;
        unsigned int words[64];
        node->makePreviewImage(1, &width, &height, words);
    });
    // Without this wait the node could still be idle when it is destroyed, and nothing would have
    // to be waited for.
    started.get_future().wait();

    node->destroyNode(false, false);
    // Asking again while the first request is pending must change nothing.
    node->destroyNode(false, false);
    processEvents();
    EXPECT_TRUE(project()->hasNodes());
    // Only now can the render end. The loop below sleeps until an event arrives, so the end of the
    // destruction has to reach the main thread as one.
    released.set_value();
    while (project()->hasNodes()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    EXPECT_FALSE(node->getEffectInstance());
}

TEST_F(NodePreview, ShowsAGroupsOutputInSrgbUntilProcessingIsAborted) {
    const Group group = makeGroup();
    ProbeSpec spec{"Source", {}};
    spec.region = RectD(0, 0, 512, 256);
    group.output->replaceInput(make(spec, group.contents), 0);
    std::vector<unsigned int> words(64 * 38);
    int width = 64, height = 38;
    // Width and height go in as the space available and come out as the size used, so later calls
    // start from the fitted size.
    const auto preview = [&] { return group.node->makePreviewImage(1, &width, &height, words.data()); };

    ASSERT_TRUE(preview());
    // The scale is the smaller of 64 / 512 = 0.125 and 38 / 256 = 0.148, so 256 rows become 32.
    EXPECT_EQ(std::pair(width, height), std::pair(64, 32));
    EXPECT_THAT(std::vector(words.begin(), words.begin() + 64 * 32), Each(0xFFBCBCBC));

    group.node->abortAnyProcessing_blocking();
    EXPECT_FALSE(preview());
    // An abort makes the node refuse previews until this call lets it accept them again.
    group.node->quitAnyProcessing_blocking(true);
    EXPECT_TRUE(preview());
    // The group's picture is whatever feeds its Output, so without an Output there is nothing to
    // show.
    group.output->destroyNode(true, false);
    EXPECT_FALSE(preview());
}

TEST_F(NodePreview, ShowsAHalfFloatOutputAsItsFloatOne) {
    // The project's colour space for float images, linear by default, applies to half floats too.
    for (const ImageBitDepthEnum depth : {eImageBitDepthFloat, eImageBitDepthHalf}) {
        ProbeSpec spec{"Source", {}};
        spec.region = RectD(0, 0, 512, 256);
        spec.depths = {depth};
        spec.outputDepth = depth;
        const NodePtr node = make(spec);
        node->getEffectInstance()->refreshMetadata_public(false);
        // Stops here if the depth was not taken up, since the half float round would otherwise
        // prove nothing.
        ASSERT_EQ(node->getEffectInstance()->getBitDepth(-1), depth);
        std::vector<unsigned int> words(64 * 38);
        int width = 64, height = 38;
        ASSERT_TRUE(node->makePreviewImage(1, &width, &height, words.data()));
        EXPECT_EQ(std::pair(width, height), std::pair(64, 32));
        EXPECT_THAT(std::vector(words.begin(), words.begin() + 64 * 32), Each(0xFFBCBCBC)) << "depth " << depth;
    }
}

}  // namespace
}  // namespace Ombrix::Test
