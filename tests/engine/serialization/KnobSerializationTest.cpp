/*
 * Records parameters with KnobSerialization and restores them onto others, checking links,
 * aliases, expressions, menu options, ranges and page nesting. Values are read when the record is
 * constructed; links and expressions are put back by separate calls, which take a map of old to
 * new node names. Links also need a finder that turns a node name into its holder, and tracks are
 * reached through their tracker.
 */
#include "engine/serialization/KnobSerialization.h"

#include "tests/engine/knobs/KnobFixture.h"

namespace Ombrix::Test {
namespace {

// A track names its tracker here, and that name is what a link saves as the master's node; the
// track's own name is saved beside it.
struct Track : RecordingHolder {
    Track() : RecordingHolder("track1") {}
    std::string getTrackerScriptName() const override { return "Tracker1"; }
};

struct Tracker : RecordingHolder {
    Tracker() : RecordingHolder("Tracker1") {}
    // The finder given to the restore knows only the tracker, so this lookup is the one way to the
    // track. Null stands for an unknown name.
    KnobHolder* findTrackByName(const std::string& name) const override {
        return name == track.name ? &track : nullptr;
    }

    // Mutable because the const lookup above hands out a non-const pointer to it.
    mutable Track track;
};

// The returned finder copies the pointers but not the holders, so these must outlive it. It gives
// null for a name that is not in the list.
KnobSerialization::HolderFinder among(std::vector<RecordingHolder*> nodes) {
    return [nodes](const std::string& name) -> KnobHolder* {
        const auto found = std::find_if(nodes.begin(), nodes.end(), [&](auto* node) { return node->name == name; });
        return found == nodes.end() ? nullptr : *found;
    };
}

// Both nodes carry a two-dimensional "size", so a link can move from one to the other by node name
// alone. Tests record `original` and restore onto `restored`, which starts without links. The
// holders are declared before the parameters because members are initialised in that order.
class KnobRecord : public KnobFixture {
protected:
    RecordingHolder blur1{"Blur1"};
    RecordingHolder blur2{"Blur2"};
    const KnobDoublePtr size1 = blur1.add<KnobDouble>("size", 2);
    const KnobDoublePtr size2 = blur2.add<KnobDouble>("size", 2);
    const KnobDoublePtr original = holder.add<KnobDouble>("original", 2);
    const KnobDoublePtr restored = holder.add<KnobDouble>("restored", 2);
};

TEST_F(KnobRecord, ALinkFollowsItsNodeToANewName) {
    ASSERT_TRUE(original->slaveTo(1, size1, 0));
    const KnobSerialization record(original);
    // A master dimension of -1 marks a dimension without a link; only dimension 1 was linked
    // above.
    EXPECT_EQ(record.values[0].master.masterDimension, -1);
    EXPECT_EQ(record.values[1].master.masterNodeName, "Blur1");

    // Both nodes can be found, so the result shows that the name map wins over the saved "Blur1"
    // even though that node still exists.
    record.restoreKnobLinks(restored, among({&blur1, &blur2}), {{"Blur1", "Blur2"}});
    EXPECT_FALSE(restored->isSlave(0));
    EXPECT_EQ(restored->getMaster(1), std::pair(0, KnobIPtr(size2)));
}

TEST_F(KnobRecord, ALinkIsDroppedIfItsMasterIsGoneOrNotPersistent) {
    ASSERT_TRUE(original->slaveTo(0, size1, 0));
    const KnobSerialization record(original);
    record.restoreKnobLinks(restored, among({&blur2}), {});
    // The record was taken while size1 was persistent, so it does hold the link; the restore has
    // to look at the master's persistence again.
    size1->setIsPersistent(false);
    record.restoreKnobLinks(restored, among({&blur1}), {});
    EXPECT_FALSE(restored->isSlave(0));

    // A link forced with this flag works in the session but is left out of the record, whose
    // dimension reads -1 as if there were none.
    ASSERT_TRUE(restored->slaveTo(0, size2, 0, /*ignoreMasterPersistence=*/true));
    EXPECT_EQ(KnobSerialization(restored).values[0].master.masterDimension, -1);
}

TEST_F(KnobRecord, AnAliasIsRestoredAsOne) {
    ASSERT_TRUE(original->setKnobAsAliasOfThis(size1, true));
    KnobSerialization(original).restoreKnobLinks(restored, among({&blur1}), {});
    EXPECT_EQ(restored->getAliasMaster(), size1);
    // The alias covers every dimension, so the second one is linked too, not just the first.
    EXPECT_TRUE(restored->isSlave(1));
}

TEST_F(KnobRecord, ALinkToATrackGoesThroughItsTracker) {
    Tracker tracker;
    const KnobIPtr center = tracker.track.add<KnobDouble>("center", 2);
    // Dimension 0 follows the master's dimension 1, so a restore that mixed up the two indices
    // would show in the pair checked at the end.
    ASSERT_TRUE(original->slaveTo(0, center, 1));
    const KnobSerialization record(original);
    EXPECT_EQ(record.values[0].master.masterNodeName, "Tracker1");
    EXPECT_EQ(record.values[0].master.masterTrackName, "track1");

    record.restoreKnobLinks(restored, among({&tracker}), {});
    EXPECT_EQ(restored->getMaster(0), std::pair(1, center));
}

TEST_F(KnobRecord, ExpressionsGetNewNodeNamesInOnePassAndStayEvenIfInvalid) {
    KnobSerialization record;
    record.values.resize(3);
    record.values[0].expression = "Blur1.size.get() + Blur2.size.get() + Blur12.size.get() + Group1.Blur1.size.get()";
    record.values[1].expression = "ret = 1";
    record.values[1].exprHasRetVar = true;
    record.values[2].expression = "2";

    // The new name of the first entry is the old name of the second. Replacing one entry after the
    // other would turn Blur1 into Blur2 and then into Blur3; a single pass gives Blur2. Blur12
    // must stay as it is, since whole names are matched and not prefixes.
    record.restoreExpressions(restored, {{"Blur1", "Blur2"}, {"Blur2", "Blur3"}});
    EXPECT_EQ(restored->getExpression(0),
              "Blur2.size.get() + Blur3.size.get() + Blur12.size.get() + Group1.Blur1.size.get()")
        << "the node of the same name inside a group is another node";
    // The text is kept although it cannot be evaluated here, and a new record of the parameter, as
    // for dimension 1 below, saves it again.
    EXPECT_FALSE(restored->isExpressionValid(0));
    EXPECT_TRUE(restored->isExpressionUsingRetVariable(1));
    EXPECT_EQ(KnobSerialization(restored).values[1].expression, "ret = 1");
}

TEST_F(KnobRecord, AFailedExpressionIsLoggedAndTheNextDimensionsAreStillRestored) {
    // Refuses to hear of the first invalid expression, as a project that runs out of room might.
    struct Refusing : RecordingHolder {
        void setKnobHasInvalidExpression(const KnobIPtr&, bool invalid) override {
            // The counter rises only on invalid reports, so the first of them throws and later
            // ones pass: dimension 0 fails, 1 and 2 go through.
            if (invalid && !refused++) throw std::runtime_error("no room");
        }
        void logKnobError(const std::string& knobName, const QString& message) override {
            logged.push_back(knobName + ": " + message.toStdString());
        }
        int refused = 0;
        std::vector<std::string> logged;
    } node;
    const auto knob = node.add<KnobDouble>("knob", 3);
    KnobSerialization record;
    record.values.resize(3);
    // The digit is also the index: "1" goes to dimension 0, "3" to dimension 2.
    for (const char* text : {"1", "2", "3"}) record.values[text[0] - '1'].expression = text;

    record.restoreExpressions(knob, {});
    EXPECT_THAT(node.logged, ElementsAre("knob: Failed to restore expression: no room"));
    EXPECT_EQ(knob->getExpression(1), "2");
    EXPECT_EQ(knob->getExpression(2), "3");
}

TEST_F(KnobRecord, MenusAlwaysSaveTheirOptionsAndOthersOnlyAsUserParameters) {
    const auto menu = holder.add<KnobChoice>("menu");
    menu->populateChoices({{"a", "A", "First"}, {"b", "B"}});
    menu->setValue(1);
    // The option is saved by its identifier "b", not by index 1. An option without help gives an
    // empty string, which keeps the help list as long as the option list.
    const auto options = std::get<ChoiceExtraData>(KnobSerialization(menu).extraData);
    EXPECT_EQ(options.choiceString, "b");
    EXPECT_THAT(options.helpStrings, ElementsAre("First", ""));
    menu->populateChoices({{"x", "X"}, {"y", "Y"}});
    EXPECT_EQ(std::get<ChoiceExtraData>(KnobSerialization(menu).extraData).choiceString, "b")
        << "the selection left the list, and must not become the option now at its index";

    const auto count = holder.add<KnobInt>("count");
    count->setMinimumsAndMaximums({1}, {9});
    count->setDisplayMinimumsAndMaximums({2}, {8});
    // Same ranges before and after; only the user flag decides whether they are saved.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(KnobSerialization(count).extraData));
    count->setAsUserKnob(true);
    const auto ranges = std::get<ValueExtraData>(KnobSerialization(count).extraData);
    EXPECT_THAT((std::vector{ranges.min, ranges.dmin, ranges.dmax, ranges.max}), ElementsAre(1., 2., 8., 9.));
}

TEST_F(KnobRecord, APageIsCapturedWithItsGroupsNested) {
    const auto page = holder.add<KnobPage>("page");
    const auto group = holder.add<KnobGroup>("group");
    group->setValue(true);
    page->addKnob(group);
    page->addKnob(original);
    group->addKnob(restored);

    const GroupKnobSerialization record(page);
    // `restored` sits in the group and must not be counted on the page too, hence two children and
    // not three.
    ASSERT_EQ(record.children.size(), 2u);
    EXPECT_EQ(record.children.back()->getName(), "original");
    // A cast to a reference throws if the child is not a group record, so the test fails here
    // instead of reading a wrong type.
    const auto& nested = dynamic_cast<const GroupKnobSerialization&>(*record.children.front());
    EXPECT_TRUE(nested.isOpened);
    ASSERT_EQ(nested.children.size(), 1u);
    EXPECT_EQ(nested.children.front()->getKnob(), restored);
}

}  // namespace
}  // namespace Ombrix::Test
