#include "tests/engine/knobs/KnobFixture.h"

namespace Ombrix::Test {
namespace {

std::vector<ChoiceOption> options(std::initializer_list<const char*> ids) {
    std::vector<ChoiceOption> entries;
    for (const char* id : ids) entries.emplace_back(id);
    return entries;
}

TEST(ChoiceMatch, GoesFromStrictToLoose) {
    const std::vector<ChoiceOption> entries = {{"red", "Red"},
                                               {"green", "Green channel"},
                                               {"HD\t1920x1080", "HD 1920x1080"},
                                               {"mask(a)", "Mask A"},
                                               {"RED", "Loud"}};
    const std::pair<const char*, int> cases[] = {{"red", 0},
                                                 {"RED", 4},
                                                 {"Red", 0},
                                                 {"rEd", 0},
                                                 {"HD", 2},
                                                 {"mask[a]", 3},
                                                 {" green ", 1},
                                                 {"red 1", 0},
                                                 {"Green  channel", 1},
                                                 {"HD 1920 x 1080", 2},
                                                 {"blue", -1},
                                                 {"", -1}};
    for (const auto& [text, index] : cases) EXPECT_EQ(choiceMatch(text, entries), index) << text;
}

TEST(ChoiceToolTip, ListsTheOptionsThatHaveHelpUnlessThereAreTooMany) {
    const std::vector<ChoiceOption> entries = {{"r", "Red", "Red\nchannel "}, {"g", "g"}};
    EXPECT_EQ(choiceToolTip(" Channel to use. ", entries, false), "Channel to use.\n\nRed  (r): Red channel\n");
    EXPECT_EQ(choiceToolTip("", {entries[0]}, true), "* **Red  (r)**: Red channel");
    EXPECT_NE(choiceToolTip("Hint", std::vector(40, entries[0]), false), "Hint");
    EXPECT_EQ(choiceToolTip("Hint", std::vector(41, entries[0]), false), "Hint");
}

class ChoiceKnob : public KnobFixture {
protected:
    ChoiceKnob() {
        menu->populateChoices(options({"a", "b", "c"}));
        menu->setValue(2);
        holder.forgetReports();
    }

    const KnobChoicePtr menu = holder.add<KnobChoice>("menu");
};

TEST_F(ChoiceKnob, TheSelectionFollowsItsOptionAndOutlivesIt) {
    menu->populateChoices(options({"c", "a"}));
    EXPECT_EQ(menu->getValue(), 0);
    EXPECT_THAT(holder.reasons, IsEmpty());

    menu->populateChoices(options({"x"}));
    EXPECT_EQ(menu->getActiveEntry().id, "c");
    EXPECT_EQ(menu->getActiveEntryID(), "c");
    EXPECT_FALSE(menu->isActiveEntryPresentInEntries());

    menu->appendChoice(ChoiceOption("c"));
    EXPECT_EQ(menu->getValue(), 1);
    EXPECT_EQ(menu->getActiveEntry().label, "c");
}

// A menu that its owner fills from what an input offers is filled again when the input changes, and filled back when
// the change is undone: the value comes back with the menu, as long as nobody chose since.
TEST_F(ChoiceKnob, AMenuFilledBackGivesBackTheValueItHad) {
    struct Case {
        const char* what;
        std::vector<std::vector<ChoiceOption>> menus;
        int value;
    };
    const Case cases[] = {
        {"moved, then gone", {options({"c"}), options({"x"})}, 2},
        {"moved twice, then gone", {options({"c"}), options({"x", "c"}), options({"y"})}, 2},
        {"moved, then gone where another option is", {options({"c", "a"}), options({"x", "y", "z"})}, 2},
        {"gone, then back where it was", {options({"x"}), options({"a", "b", "c"})}, 2},
        {"moved, then back", {options({"c", "a"}), options({"a", "b", "c"})}, 2},
    };
    // Also while a render holds the refills' sets back until its end.
    for (const bool rendering : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (rendering ? ", during a render" : ""));
            menu->populateChoices(options({"a", "b", "c"}));
            menu->setValue(2);
            holder.rendering = rendering;
            for (const std::vector<ChoiceOption>& entries : c.menus) menu->populateChoices(entries);
            EXPECT_EQ(menu->getValue(), c.value);
            holder.rendering = false;
            holder.dequeueValuesSet();
            EXPECT_EQ(menu->getValue(), c.value);
            EXPECT_EQ(menu->getActiveEntry().id, "c");
        }
    }

    // A choice made between the refills is what stays.
    menu->populateChoices(options({"c", "d"}));
    menu->setValue(1);
    menu->populateChoices(options({"x"}));
    EXPECT_EQ(menu->getValue(), 1);
    EXPECT_EQ(menu->getActiveEntry().id, "d");

    // The mask's case: its default names an option that the menu of an unconnected input lacks.
    const auto mask = holder.add<KnobChoice>("mask");
    mask->populateChoices(options({"None"}));
    mask->setDefaultValue(4);
    mask->setDefaultEntry(ChoiceOption("A"));
    mask->populateChoices(options({"None", "A"}));
    ASSERT_EQ(mask->getValue(), 1);
    mask->populateChoices(options({"None"}));
    EXPECT_EQ(mask->getValue(), 4);
}

// The index that a menu keeps for an option that has gone may be its default: the menu still differs from its default,
// and must be saved, until a reset.
TEST_F(ChoiceKnob, AGoneOptionIsAChangeFromTheDefaultUntilAReset) {
    menu->setValue(0);
    menu->populateChoices(options({"x", "y"}));
    ASSERT_EQ(menu->getValue(), 0);
    EXPECT_TRUE(menu->hasModificationsForSerialization());
    menu->resetToDefaultValue(0);
    EXPECT_FALSE(menu->hasModificationsForSerialization());
    // The option that the reset stood on is followed through the next refill, read or not.
    menu->populateChoices(options({"y", "x"}));
    EXPECT_EQ(menu->getValue(), 1);
    EXPECT_EQ(menu->getActiveEntry().id, "x");

    // A reset is a choice of its own: an option that a refill moved onto the default index and that goes next leaves
    // the menu on the reset's index, not on the one the option came from.
    menu->populateChoices(options({"a", "b", "c"}));
    menu->setValue(2);
    menu->populateChoices(options({"c", "a"}));
    ASSERT_EQ(menu->getValue(), 0);
    menu->resetToDefaultValue(0);
    menu->populateChoices(options({"x"}));
    EXPECT_EQ(menu->getValue(), 0);

    // A default option that the menu lacks is no change.
    const auto mask = holder.add<KnobChoice>("mask");
    mask->setDefaultValue(4);
    mask->setDefaultEntry(ChoiceOption("A"));
    mask->populateChoices(options({"None"}));
    EXPECT_FALSE(mask->hasModificationsForSerialization());
    // Another option at the index that stands for it is one.
    mask->populateChoices(options({"None", "R", "G", "B", "U"}));
    mask->setValueFromID("U");
    ASSERT_EQ(mask->getValue(), 4);
    EXPECT_TRUE(mask->hasModificationsForSerialization());
}

TEST_F(ChoiceKnob, ChangingTheOptionsSetsNoKey) {
    menu->setValueAtTime(0., 1);
    holder.frame = 5;
    menu->populateChoices(options({"b", "a"}));
    menu->choiceRestoration(menu.get(), "a", 1);
    EXPECT_THAT(menu->getCurve(kAll, 0)->getKeyFrameTimes(), ElementsAre(0.));
}

TEST_F(ChoiceKnob, AnUnknownOptionChangesNothing) {
    EXPECT_EQ(menu->setValueFromID("nope"), eSetValueResultUnchanged);
    EXPECT_THAT([&] { menu->setDefaultValueFromID("nope"); },
                throwsText<std::runtime_error>("KnobChoice::setDefaultValueFromLabel: unknown label nope"));
    EXPECT_THAT([&] { menu->getEntry(3); }, throwsText<std::runtime_error>("KnobChoice::getEntry: index out of range"));
    menu->choiceRestoration(holder.add<KnobChoice>("saved").get(), "a", 3);
    EXPECT_EQ(menu->getActiveEntry().id, "c");
    EXPECT_EQ(menu->getValue(), 2);

    menu->setValueFromID("B");
    EXPECT_EQ(menu->getValue(), 1);
}

TEST_F(ChoiceKnob, ASavedSelectionIsFoundByIdNowOrWhenItAppears) {
    const auto saved = KnobFactory::createKnob<KnobChoice>(nullptr, "menu");
    saved->setValue(0);
    menu->choiceRestoration(saved.get(), "b", menu->choiceRestorationId(saved.get(), "b"));
    EXPECT_EQ(menu->getValue(), 1);

    ASSERT_EQ(menu->choiceRestorationId(saved.get(), "depth"), -1);
    menu->choiceRestoration(saved.get(), "depth", -1);
    menu->appendChoice(ChoiceOption("depth"));
    EXPECT_EQ(menu->getValue(), 3);
}

TEST_F(ChoiceKnob, TheMasterOfAnAliasMirrorsItsOptionsUntilTheyPart) {
    RecordingHolder group;
    const auto master = group.add<KnobChoice>("menu");
    ASSERT_TRUE(menu->setKnobAsAliasOfThis(master, true));
    menu->appendChoice(ChoiceOption("d"));
    master->setValueFromID("d");
    EXPECT_EQ(menu->getValue(), 3);
    EXPECT_EQ(menu->getActiveEntry().id, "d");
    EXPECT_EQ(master->getActiveEntryID(), "d");
    EXPECT_EQ(menu->getActiveEntryID(), "d");

    ASSERT_TRUE(menu->setKnobAsAliasOfThis(master, false));
    menu->resetChoices();
    EXPECT_EQ(master->getNumEntries(), 4);
}

}  // namespace
}  // namespace Ombrix::Test
