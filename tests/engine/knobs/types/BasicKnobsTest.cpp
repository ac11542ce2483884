/*
 * Covers what the simple knob types share: creation by name or by class, increments, sliders,
 * normalisation, button reports and the order of children in pages and groups. The tests make
 * their knobs either through the fixture's holder, which records what is reported to it, or with
 * no holder at all. A container does not keep its children alive, so the last test lets some die
 * and checks that indices count just the living.
 */
#include "tests/engine/knobs/KnobFixture.h"

namespace Ombrix::Test {
namespace {

using BasicKnobs = KnobFixture;

TEST_F(BasicKnobs, TheFactoryKnowsEveryTypeByItsExactName) {
    const std::string names[] = {"InputFile",  "Int",        "Double",    "Bool",  "Button",
                                 "OutputFile", "Choice",     "Separator", "Group", "Color",
                                 "String",     "Parametric", "Path",      "Page",  "Layers"};
    for (const std::string& name : names) {
        const KnobIPtr knob = KnobFactory::createKnob(name, &holder, "knob");
        ASSERT_TRUE(knob) << name;
        EXPECT_EQ(knob->typeName(), name);
        EXPECT_EQ(holder.getKnobs().back(), knob);
        EXPECT_EQ(knob->getIsPersistent(), name != "Page" && name != "Separator") << name;
        // Color is the one type here whose first dimension is called "r".
        EXPECT_EQ(knob->getDimensionName(0), name == "Color" ? "r" : "x");
    }
    // The name is matched with its case, and a failed creation adds nothing to the holder, which
    // still has the 15 knobs of the loop.
    EXPECT_FALSE(KnobFactory::createKnob("int", &holder, "knob"));
    EXPECT_EQ(holder.getKnobs().size(), std::size(names));
}

TEST_F(BasicKnobs, AKnobWorksWithoutAHolder) {
    const auto knob = KnobFactory::createKnob<KnobDouble>(nullptr, "free", 2);
    knob->setValues(1., 2., kAll, kUser);
    // The key goes to dimension 0 alone, so dimension 1 keeps 2. With no holder there is no format
    // to scale by, and 0.5 comes back as it went in.
    knob->setValueAtTime(0., 3.);
    EXPECT_EQ(knob->getValue(0), 3.);
    EXPECT_EQ(knob->getValue(1), 2.);
    EXPECT_EQ(knob->denormalize(0, 0., 0.5), 0.5);
}

TEST_F(BasicKnobs, IncrementsMustBePositiveAndForAnExistingDimension) {
    const auto whole = holder.add<KnobInt>("whole", 2);
    // An increment of zero is dropped without an error and dimension 0 keeps 1, while a negative
    // dimension throws.
    whole->setIncrement(0, 0);
    whole->setIncrement(5, 1);
    EXPECT_THAT(whole->getIncrements(), ElementsAre(1, 5));
    EXPECT_THAT([&] { whole->setIncrement(1, -1); },
                throwsText<std::runtime_error>("KnobInt::setIncrement , dimension out of range"));

    const auto real = holder.add<KnobDouble>("real", 2);
    // Two dimensions have the indices 0 and 1, so 2 is the first one refused.
    EXPECT_THAT([&] { real->setDecimals(3, 2); },
                throwsText<std::runtime_error>("KnobDouble::setDecimals , dimension out of range"));
}

TEST_F(BasicKnobs, AQtLabelTakesTheSliderFromADoubleOfFourDimensions) {
    // It takes all three to lose the slider: a KnobDouble, a QString label and four dimensions.
    // Each of the other lines changes one of them.
    EXPECT_TRUE(KnobFactory::createKnob<KnobDouble>(&holder, QString("box"), 4)->isSliderDisabled());
    EXPECT_FALSE(KnobFactory::createKnob<KnobDouble>(&holder, std::string("box"), 4)->isSliderDisabled());
    EXPECT_FALSE(KnobFactory::createKnob<KnobDouble>(&holder, QString("size"), 3)->isSliderDisabled());
    EXPECT_FALSE(KnobFactory::createKnob<KnobInt>(&holder, QString("box"), 4)->isSliderDisabled());
}

TEST_F(BasicKnobs, NormalisationFollowsThePolicyOrElseTheDimension) {
    holder.formatSize = QSizeF(1920., 1080.);
    const auto knob = holder.add<KnobDouble>("position", 3);
    // x is divided by the width, 960 / 1920 = 0.5, and y is scaled by the height, 0.5 * 1080 =
    // 540. The third dimension passes through until a policy says otherwise.
    EXPECT_EQ(knob->normalize(0, 0., 960.), 0.5);
    EXPECT_EQ(knob->denormalize(1, 0., 0.5), 540.);
    EXPECT_EQ(knob->normalize(2, 0., 7.), 7.);
    // The policy outranks the dimension: x is now measured against the height, 540 / 1080 = 0.5.
    knob->setNormalizationPolicy(0, eNormalizationPolicyY);
    EXPECT_EQ(knob->normalize(0, 0., 540.), 0.5);
}

TEST_F(BasicKnobs, EachPressOfAButtonReachesTheHolder) {
    const auto button = holder.add<KnobButton>("render");
    button->trigger();
    button->trigger();
    EXPECT_THAT(holder.reasons, ElementsAre(kUser, kUser));
}

TEST_F(BasicKnobs, ContainersKeepTheirChildrenInOrderAndInOnePlace) {
    const auto page = holder.add<KnobPage>("page");
    const auto group = holder.add<KnobGroup>("group");
    const KnobIPtr a = holder.add<KnobInt>("a"), b = holder.add<KnobInt>("b"), c = holder.add<KnobInt>("c");
    page->addKnob(a);
    // An index past the end appends, giving a, c; b then goes in at 1, and adding a again changes
    // nothing.
    page->insertKnob(7, c);
    page->insertKnob(1, b);
    page->addKnob(a);
    EXPECT_THAT(page->getChildren(), ElementsAre(a, b, c));

    EXPECT_FALSE(page->moveOneStepUp(a.get()));
    EXPECT_FALSE(page->moveOneStepDown(c.get()));
    // This leaves a, c, b. Adding a to the group then takes it out of the page, so the page
    // refuses to move it afterwards.
    EXPECT_TRUE(page->moveOneStepUp(c.get()));
    group->addKnob(a);
    EXPECT_THAT(page->getChildren(), ElementsAre(c, b));
    EXPECT_EQ(a->getParentKnob(), group);
    EXPECT_THAT([&] { page->moveOneStepUp(a.get()); },
                throwsText<std::invalid_argument>("Given knob does not belong to this page"));

    // Unlike a, a user knob stays with its page when another container adds it.
    b->setAsUserKnob(true);
    group->addKnob(b);
    EXPECT_EQ(b->getParentKnob(), page);
}

TEST_F(BasicKnobs, AChildThatDiedTakesNoPlaceInTheIndicesOfItsContainer) {
    const auto page = holder.add<KnobPage>("page");
    const KnobIPtr a = holder.add<KnobInt>("a"), b = holder.add<KnobInt>("b"), c = holder.add<KnobInt>("c");
    page->addKnob(a);
    // No holder owns these knobs, so each dies at the end of its statement and leaves a dead entry
    // between a and b.
    for (const char* name : {"gone1", "gone2"}) page->addKnob(KnobFactory::createKnob<KnobInt>(nullptr, name, 1));
    page->addKnob(b);
    ASSERT_THAT(page->getChildren(), ElementsAre(a, b));

    page->insertKnob(1, c);
    EXPECT_THAT(page->getChildren(), ElementsAre(a, c, b));
    EXPECT_TRUE(page->moveOneStepUp(b.get()));
    EXPECT_THAT(page->getChildren(), ElementsAre(a, b, c));

    // Children that die after they were added, before and between the living: an insert and a step each count
    // only the living, with no other call having tidied the container first.
    const auto withDeadChildren = [&](const char* name) {
        const auto container = holder.add<KnobPage>(name);
        KnobIPtr before = KnobFactory::createKnob<KnobInt>(nullptr, "before", 1);
        KnobIPtr between = KnobFactory::createKnob<KnobInt>(nullptr, "between", 1);
        // The list's own copies of the pointers go with the loop, so the two resets below drop the
        // last owners. The entries are then dead, a, dead, b: counted raw, index 1 would put c
        // before a, and a step up would only swap b with a dead entry.
        for (const KnobIPtr& child : {before, a, between, b}) container->addKnob(child);
        before.reset();
        between.reset();
        return container;
    };
    const auto inserted = withDeadChildren("inserted");
    inserted->insertKnob(1, c);
    EXPECT_THAT(inserted->getChildren(), ElementsAre(a, c, b));
    const auto stepped = withDeadChildren("stepped");
    EXPECT_TRUE(stepped->moveOneStepUp(b.get()));
    EXPECT_THAT(stepped->getChildren(), ElementsAre(b, a));
}

}  // namespace
}  // namespace Ombrix::Test
