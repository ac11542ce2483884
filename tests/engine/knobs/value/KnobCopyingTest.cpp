/*
 * Checks what a copy takes from one knob to another: values converted between types, keys within a
 * range, defaults and the state of listeners. Most tests set up a source, clone it into a fresh
 * knob and look at the copy. They cover both numeric and text knobs, because a text knob must
 * bring the text of each key along with its curve.
 */
#include "ofx/Core.h"
#include "tests/engine/knobs/KnobFixture.h"

namespace Ombrix::Test {
namespace {

using KnobCopying = KnobFixture;

TEST_F(KnobCopying, NumbersConvertOverTheCommonDimensionsAndTextDoesNot) {
    const auto source = holder.add<KnobDouble>("source", 4);
    // Conversion to int cuts towards zero, 2.9 to 2 and -2.9 to -2, and holds 1e30 at the largest
    // int. The fourth value has no place in three dimensions.
    source->setValues(2.9, -2.9, 1e30, 7., kAll, kUser);

    const auto whole = holder.add<KnobInt>("whole", 3);
    whole->clone(source);
    EXPECT_THAT(whole->getValueForEachDimension_mt_safe(), ElementsAre(2, -2, 2147483647));
    EXPECT_FALSE(whole->cloneAndCheckIfChanged(source.get()));
    // Named dimensions need not match: dimension 0 takes the source's dimension 3, which is 7.
    EXPECT_TRUE(whole->cloneAndCheckIfChanged(source.get(), 0, 3));
    EXPECT_EQ(whole->getValue(0), 7);

    const auto text = holder.add<KnobString>("text");
    text->setValue("kept");
    text->clone(source);
    EXPECT_EQ(text->getValue(), "kept");
}

TEST_F(KnobCopying, AnOffsetShiftsKeysByWholeFramesAndTheCopyIsSaved) {
    const auto source = holder.add<KnobString>("source");
    for (const int frame : {0, 10, 20}) source->setValueAtTime(frame, std::to_string(frame));
    RecordingHolder otherNode;
    const auto copy = otherNode.add<KnobString>("copy");

    const OfxRangeD range{5., 25.};
    // The range admits keys 10 and 20, and the offset 2.7 counts as 2, giving 12 and 22. At 21 the
    // text of the first is still in force.
    copy->clone(source, 2.7, &range);
    EXPECT_THAT(copy->getCurve(kAll, 0)->getKeyFrameTimes(), ElementsAre(12., 22.));
    EXPECT_EQ(copy->getValueAtTime(21.), "10");
    EXPECT_EQ(copy->getValueAtTime(22.), "20");
    EXPECT_TRUE(copy->hasModifications());
    EXPECT_TRUE(otherNode.getHasAnimation());
}

TEST_F(KnobCopying, AnOffsetMovesOnlyTheKeysOfARangeAndACopyWithoutOneTakesEveryKeyWhereItIs) {
    const auto source = holder.add<KnobDouble>("source");
    const auto text = holder.add<KnobString>("text");
    for (const int frame : {0, 10, 15, 20, 30}) {
        source->setValueAtTime(frame, frame * 2., kAll, 0);
        text->setValueAtTime(frame, std::to_string(frame));
    }
    // Both ends belong to the range, so 10, 15 and 20 move by 5. Key 15 lands on 20, where the
    // source has a key of its own, so a shift that mixes old and new times would lose one. Without
    // a range the offset is ignored.
    const OfxRangeD range{10., 20.};
    const struct {
        const OfxRangeD* range;
        std::vector<double> times;
    } cases[] = {{&range, {15., 20., 25.}}, {nullptr, {0., 10., 15., 20., 30.}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.range ? "range" : "no range");
        const auto copy = holder.add<KnobDouble>(c.range ? "ranged" : "whole");
        copy->clone(source.get(), 5., c.range);
        const std::list<double> times = copy->getCurve(kAll, 0)->getKeyFrameTimes();
        EXPECT_EQ(std::vector<double>(times.begin(), times.end()), c.times);
        // The first key copied keeps its value at its new time.
        EXPECT_EQ(copy->getValueAtTime(c.times[0]), c.range ? 20. : 0.);

        const auto words = holder.add<KnobString>(c.range ? "rangedText" : "wholeText");
        words->clone(text.get(), 5., c.range);
        const std::list<double> wordTimes = words->getCurve(kAll, 0)->getKeyFrameTimes();
        EXPECT_EQ(std::vector<double>(wordTimes.begin(), wordTimes.end()), c.times);
        EXPECT_EQ(words->getValueAtTime(c.times[0]), c.range ? "10" : "0");
        EXPECT_EQ(words->getValueAtTime(c.times.back()), c.range ? "20" : "30");
    }
}

TEST_F(KnobCopying, ListenersGetTheWholeCopy) {
    const auto source = holder.add<KnobString>("source");
    const auto master = holder.add<KnobString>("master");
    const auto follower = holder.add<KnobString>("follower");
    source->setValueAtTime(1., "keyed");
    ASSERT_TRUE(follower->slaveTo(0, master, 0));

    master->clone(source);
    // With copyState false the follower falls back on its own state, so it can read "keyed" only
    // if the clone had reached it while it was slaved.
    follower->unSlave(0, /*copyState=*/false);
    EXPECT_EQ(follower->getValueAtTime(1.), "keyed");
}

TEST_F(KnobCopying, OnlyDefaultsThatWereGivenAreCopiedAndNoneIsApplied) {
    const auto source = holder.add<KnobInt>("source", 2);
    const auto copy = holder.add<KnobInt>("copy", 2);
    // Just dimension 1 is given a default, so the copy keeps its own 1 in dimension 0. The value
    // stays 0, since a copied default waits for a reset.
    source->setDefaultValue(5, 1);
    copy->setDefaultValue(1, 0);
    copy->cloneDefaultValues(source.get());
    EXPECT_THAT(copy->getDefaultValues_mt_safe(), ElementsAre(1, 5));
    EXPECT_EQ(copy->getValue(1), 0);
}

}  // namespace
}  // namespace Ombrix::Test
