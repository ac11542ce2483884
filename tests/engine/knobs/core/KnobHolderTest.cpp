/*
 * Exercises how a parameter holder names, orders, nests, resets, duplicates and deletes its
 * parameters. Names are joined into one string in list order, so a single comparison checks both
 * which parameters exist and where they stand. Evaluation counts accumulate in the holder, so
 * set-up that would add to them is followed by `forgetReports` before the step under test.
 */
#include "engine/knobs/core/DockablePanelI.h"
#include "tests/engine/knobs/KnobFixture.h"

namespace Ombrix::Test {
namespace {

// The separator is left out while the result is still empty, so there is no leading space, and an
// empty list gives "".
std::string namesOf(const KnobsVec& knobs) {
    std::string names;
    for (const KnobIPtr& knob : knobs) names += (names.empty() ? "" : " ") + knob->getName();
    return names;
}

// Records deletions in the order they are announced. It holds shared pointers, so the names can
// still be read after the holder has dropped the parameters.
struct Panel : DockablePanelI {
    void refreshGuiForKnobsChanges(bool) override {}
    void recreateUserKnobs(bool) override {}
    void deleteKnobGui(const KnobIPtr& knob) override { deleted.push_back(knob); }

    KnobsVec deleted;
};

using KnobHolding = KnobFixture;

TEST_F(KnobHolding, NamesAreScriptFriendlyAndUnique) {
    const auto first = holder.createIntKnob("my size", "Size", 2);
    holder.createIntKnob("my size", "Size", 2);
    // Renaming follows the same rules as creation: "my size!" is reduced to "my_size", which is
    // taken, as is "my_size2", so it ends as "my_size3".
    holder.createBoolKnob("flag", "Flag")->setName("my size!");
    // Setting the name a parameter already has must not count as a clash with itself, or it would
    // gain a number.
    first->setName("my_size");
    EXPECT_EQ(namesOf(holder.getKnobs()), "my_size my_size2 my_size3");

    // The text is looked up as given: "my_size" finds the first parameter despite the other label
    // and dimension count, while "my size" above matched nothing and made a new one. Another type
    // under a taken name gives null.
    EXPECT_EQ(holder.createIntKnob("my_size", "Other", 1), first);
    EXPECT_EQ(holder.createDoubleKnob("my_size", "Other", 1), nullptr);
    EXPECT_TRUE(first->isUserKnob() && !first->isDeclaredByPlugin());
}

TEST_F(KnobHolding, UserParametersAndPagesMoveAmongTheirSiblings) {
    const auto builtIn = holder.add<KnobPage>("builtIn");
    const auto fixed = holder.add<KnobInt>("fixed");
    builtIn->addKnob(fixed);
    const KnobPagePtr page = holder.getOrCreateUserPageKnob();
    const auto a = holder.createBoolKnob("a", "A");
    const auto b = holder.createSeparatorKnob("b", "B");
    page->addKnob(a);
    page->addKnob(b);

    // None of these has a neighbour to change places with: `fixed` is its page's only child, `a`
    // its page's first child and `builtIn` the first page.
    EXPECT_FALSE(holder.moveKnobOneStepDown(fixed.get()));
    EXPECT_FALSE(holder.moveKnobOneStepUp(a.get()));
    EXPECT_FALSE(holder.moveKnobOneStepUp(builtIn.get()));
    EXPECT_TRUE(holder.moveKnobOneStepDown(a.get()));
    EXPECT_TRUE(holder.moveKnobOneStepUp(page.get()));
    // The list began as "builtIn fixed userOmbrix a b". The two children swapped, then the two
    // pages took each other's places, while `fixed` between them stayed where it was.
    EXPECT_EQ(namesOf(holder.getKnobs()), "userOmbrix fixed builtIn b a");
    EXPECT_EQ(namesOf(page->getChildren()), "b a");
    // The index counts pages only, so `builtIn` has index 1 although it is third in the list.
    EXPECT_EQ(holder.getPageIndex(builtIn.get()), 1);
    EXPECT_EQ(holder.getOrCreateUserPageKnob(), page);

    // A parameter outside any page between two pages: a page moves past it to the other page's place.
    const auto loose = holder.createIntKnob("loose", "Loose", 1);
    const auto last = holder.add<KnobPage>("last");
    ASSERT_EQ(namesOf(holder.getKnobs()), "userOmbrix fixed builtIn b a loose last");
    EXPECT_TRUE(holder.moveKnobOneStepUp(last.get()));
    EXPECT_EQ(holder.getPageIndex(last.get()), 1);
    EXPECT_EQ(holder.getPageIndex(builtIn.get()), 2);
    EXPECT_TRUE(holder.moveKnobOneStepDown(last.get()));
    EXPECT_EQ(holder.getPageIndex(last.get()), 2);
}

TEST_F(KnobHolding, AGroupHidesAndDeletesItsChildren) {
    Panel panel;
    holder.setPanelPointer(&panel);
    const KnobPagePtr page = holder.getOrCreateUserPageKnob();
    const auto group = holder.createGroupKnob("group", "Group");
    const auto child = holder.createDoubleKnob("child", "Child", 2);
    page->addKnob(group);
    group->addKnob(child);
    // Only the group was added to the page, so the child finds its page by climbing through the
    // group.
    EXPECT_EQ(child->getTopLevelPage(), page);
    EXPECT_TRUE(child->shouldDrawOverlayInteract());
    group->setSecret(true);
    EXPECT_FALSE(child->shouldDrawOverlayInteract());

    holder.deleteKnob(group.get(), true);
    // The local pointer keeps the group alive, so a second request is valid to make, but it must
    // not announce anything again.
    holder.deleteKnob(group.get(), true);
    // Children go before the group that contains them.
    EXPECT_EQ(namesOf(panel.deleted), "child group");
    EXPECT_EQ(namesOf(holder.getKnobs()), "userOmbrix");
    EXPECT_THAT(page->getChildren(), IsEmpty());
}

TEST_F(KnobHolding, RestoringDefaultsSparesTheLabelAndEvaluatesOnce) {
    const auto size = holder.add<KnobDouble>("size", 2);
    const auto label = holder.add<KnobString>("userTextArea");
    size->setValues(1., 2., kAll, kUser);
    label->setValue("note");
    // Drops the evaluations caused by the two sets above.
    holder.forgetReports();
    holder.restoreDefaultValues();
    EXPECT_FALSE(size->hasModificationsForSerialization());
    EXPECT_EQ(label->getValue(), "note");
    // Two dimensions are reset, yet the holder evaluates once for the whole restore.
    EXPECT_EQ(holder.evaluations, 1);

    // The values are back at their defaults, but a disabled dimension is also state that has to be
    // saved.
    size->setEnabled(1, false);
    EXPECT_TRUE(size->hasModificationsForSerialization());
}

TEST_F(KnobHolding, ADuplicateOnAPanelDrivesTheOriginalAsAnAlias) {
    const auto original = holder.add<KnobInt>("count", 2);
    original->setMaximum(10, 1);
    original->setDefaultValue(3, 0);
    original->setValueAtTime(5., 7, kAll, 1);
    RecordingHolder dialog;
    const auto duplicate = [&](const std::string& name) {
        return original->createDuplicateOnHolder(&dialog, {}, {}, -1, false, name, "Count", "Help", false, true);
    };
    dialog.add<KnobBool>("taken");
    // A duplicate is refused when its name is taken, instead of being given a numbered name as the
    // create calls do.
    EXPECT_EQ(duplicate("taken"), nullptr);

    const auto copy = std::dynamic_pointer_cast<KnobInt>(duplicate("exported"));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->getMaximum(1), 10);
    EXPECT_EQ(copy->getDefaultValue(0), 3);
    EXPECT_EQ(copy->getValueAtTime(5., 1), 7);
    // The link runs from the duplicate to the original, so a change on the new panel drives the
    // old parameter.
    copy->setValue(4);
    EXPECT_EQ(original->getValue(), 4);
}

TEST_F(KnobHolding, ADuplicateKeepsDefaultsThatAreFractionsOfTheFormat) {
    holder.formatSize = QSizeF(1280., 720.);
    const auto corner = holder.add<KnobDouble>("to3", 2);
    corner->setDefaultValuesAreNormalized(true);
    corner->setDefaultValue(1., 0);
    corner->setDefaultValue(1., 1);
    RecordingHolder tracker;
    tracker.formatSize = holder.formatSize;
    const auto copy = std::dynamic_pointer_cast<KnobDouble>(
        corner->createDuplicateOnHolder(&tracker, {}, {}, -1, true, "to3", "To 3", "", false, false));
    ASSERT_TRUE(copy);
    copy->setValues(5., 6., kAll, kUser);
    copy->resetToDefaultValue(0);
    copy->resetToDefaultValue(1);
    // The default stays the fraction 1 and is scaled on reading: 1 x 1280 for the width, 1 x 720
    // for the height. A plain copy of the number would read 1.
    EXPECT_EQ(copy->getValue(0), 1280.);
    EXPECT_EQ(copy->getValue(1), 720.);
    // At its default, it is no modification for the project file.
    EXPECT_FALSE(copy->hasModificationsForSerialization());
}

TEST_F(KnobHolding, AParameterMayOutliveItsHolder) {
    KnobIntPtr survivor;
    {
        RecordingHolder shortLived;
        survivor = shortLived.add<KnobInt>("survivor");
    }
    // The holder is gone at the end of the block, so the parameter must report null, not a
    // dangling pointer.
    EXPECT_EQ(survivor->getHolder(), nullptr);
    const auto follower = holder.add<KnobInt>("follower");
    follower->slaveTo(0, survivor, 0);
    // The survivor has no holder to evaluate, but the change still travels over the link to the
    // follower's holder.
    survivor->setValue(2);
    EXPECT_EQ(holder.evaluations, 1);
}

}  // namespace
}  // namespace Ombrix::Test
