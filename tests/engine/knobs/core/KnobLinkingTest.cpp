/*
 * Links single dimensions or whole parameters across nodes and checks what travels over the links.
 * The parameters `a`, `b` and `c` sit on separate holders, so the evaluation count of a holder
 * tells whether a change reached that node, and how often. The tests make the links first, then
 * change a master and read the result on the slaves.
 */
#include "tests/engine/knobs/KnobFixture.h"
#include "tests/support/FakeKnobGui.h"

namespace Ombrix::Test {
namespace {

class KnobLinking : public testing::Test {
protected:
    // Must stay above the parameters: members are initialized in order of declaration, and the
    // initializers below call `add` on these.
    RecordingHolder nodeA, nodeB, nodeC;
    KnobDoublePtr a = nodeA.add<KnobDouble>("a", 2);
    KnobDoublePtr b = nodeB.add<KnobDouble>("b", 2);
    KnobDoublePtr c = nodeC.add<KnobDouble>("c", 2);
};

TEST_F(KnobLinking, AChangeReachesEachSlaveOfAChainOnce) {
    ASSERT_TRUE(b->slaveTo(0, a, 0));
    ASSERT_TRUE(c->slaveTo(1, b, 0));
    EXPECT_FALSE(b->isEnabled(0));

    a->setValue(7., kAll, 0, kUser, nullptr);
    // Nothing follows dimension 1 of `a`, so this adds no second report on the other nodes.
    a->setValue(8., kAll, 1, kUser, nullptr);
    EXPECT_EQ(c->getRawValue(1), 7.);
    EXPECT_THAT(nodeB.reasons, ElementsAre(kUser));
    EXPECT_THAT(nodeC.reasons, ElementsAre(kUser));
    EXPECT_EQ(nodeC.evaluations, 1);
}

TEST_F(KnobLinking, SlavesHearOfEveryDimensionOfAMultipleSet) {
    b->slaveTo(0, a, 0);
    a->setValues(1., 2., kAll, kUser);
    EXPECT_EQ(b->getRawValue(0), 1.);
    EXPECT_EQ(nodeB.evaluations, 1);
}

TEST_F(KnobLinking, LoopsAndBadDimensionsAreRefused) {
    ASSERT_TRUE(a->slaveTo(0, b, 0));
    ASSERT_TRUE(b->slaveTo(0, c, 0));
    // `a` follows `b` and `b` follows `c`, so this link would make `c` follow itself.
    EXPECT_FALSE(c->slaveTo(0, a, 0));
    EXPECT_FALSE(c->slaveTo(1, c, 1));
    // Dimension 0 of `a` already has a master, and the next two calls use dimensions outside 0 to
    // 1.
    EXPECT_FALSE(a->slaveTo(0, c, 1));
    EXPECT_FALSE(c->slaveTo(2, a, 1));
    EXPECT_FALSE(c->slaveTo(1, a, -1));
    EXPECT_FALSE(c->setKnobAsAliasOfThis(a, true));
    // A refused link leaves nothing behind, not even on dimension 1, which the alias would also
    // have tied.
    EXPECT_FALSE(c->isSlave(0) || c->isSlave(1));

    // Two dimensions of one parameter may be linked. The 3 then passes from `c` 1 to `c` 0, `b` 0
    // and `a` 0.
    EXPECT_TRUE(c->slaveTo(0, c, 1));
    c->setValue(3., kAll, 1);
    EXPECT_EQ(a->getValue(0), 3.);
    EXPECT_EQ(nodeA.evaluations, 2);
}

TEST_F(KnobLinking, KeysOfTheMasterGoToTheLinkedDimensionOnly) {
    const auto masterGui = FakeKnobGui::attachTo(*a);
    b->setValue(5., kAll, 1);
    b->slaveTo(0, a, 1);
    std::vector<int> keyed;
    QObject::connect(b->getSignalSlotHandler().get(), &KnobSignalSlotHandler::keyFrameSet,
                     [&](double, ViewSpec, int dimension) { keyed.push_back(dimension); });
    a->setValueAtTime(3., 1., kAll, 1);
    a->setValueAtTime(3., 2., kAll, 0);
    // The key on the master's dimension 1 is reported under the slave's own dimension 0; the key
    // on the master's dimension 0 is not reported at all.
    EXPECT_THAT(keyed, ElementsAre(0));
    EXPECT_EQ(b->getValue(1), 5.);

    // Copying into a linked dimension must not write through to the master, which keeps its 1.
    b->clone(c.get(), 0, 0);
    EXPECT_EQ(a->getValue(1), 1.);
}

TEST_F(KnobLinking, UnlinkingOneDimensionLeavesTheOtherFollowing) {
    b->slaveTo(0, a, 0);
    b->slaveTo(1, a, 1);
    a->setValueAtTime(3., 9., kAll, 0);
    // Copying the state leaves the slave with the 9 it had been reading, so the later 1 on the
    // master does not show.
    b->unSlave(0, /*copyState=*/true);
    nodeB.forgetReports();

    a->setValueAtTime(3., 1., kAll, 0);
    a->setValue(2., kAll, 1);
    EXPECT_TRUE(b->isEnabled(0));
    EXPECT_EQ(b->getValue(0), 9.);
    EXPECT_EQ(nodeB.evaluations, 1);

    b->unSlave(1, false);
    KnobI::ListenerDimsMap listeners;
    a->getListeners(listeners);
    EXPECT_THAT(listeners, IsEmpty());
}

TEST_F(KnobLinking, AnAliasLinksEveryDimensionOfTheSameType) {
    const auto integers = nodeA.add<KnobInt>("integers", 2);
    EXPECT_TRUE(KnobI::areTypesCompatibleForSlave(b.get(), integers.get()));
    EXPECT_FALSE(KnobI::areTypesCompatibleForSlave(b.get(), nodeA.add<KnobString>("text").get()));
    // An alias is stricter than a link: integers may drive doubles one dimension at a time, but an
    // alias needs the same type and the same number of dimensions.
    EXPECT_FALSE(b->setKnobAsAliasOfThis(integers, true));
    EXPECT_FALSE(b->setKnobAsAliasOfThis(nodeA.add<KnobDouble>("three", 3), true));

    // This earlier link to `c` must give way to the alias.
    b->slaveTo(0, c, 0);
    b->setDimensionName(1, "height");
    ASSERT_TRUE(b->setKnobAsAliasOfThis(a, true));
    EXPECT_EQ(b->getMaster(0).second, a);
    EXPECT_EQ(a->getDimensionName(1), "height");

    nodeA.deleteKnob(a.get(), false);
    EXPECT_FALSE(b->getAliasMaster() || b->isSlave(0) || b->isSlave(1));
}

TEST_F(KnobLinking, ACloneFollowsItsNamesakesAndKeepsTheirValues) {
    const auto wider = nodeB.add<KnobDouble>("a", 3);
    a->setValues(1., 2., kAll, kUser);
    nodeB.slaveAllKnobs(&nodeA, false);
    EXPECT_EQ(nodeB.evaluations, 1);
    // The namesake has two dimensions, so the third stays free, and `b` has no namesake on the
    // other node.
    EXPECT_FALSE(wider->isSlave(2) || b->isSlave(0));

    nodeB.unslaveAllKnobs();
    a->setValue(9., kAll, 1);
    EXPECT_EQ(wider->getValue(1), 2.);
}

}  // namespace
}  // namespace Ombrix::Test
