#include "ofx/Core.h"
#include "tests/engine/knobs/KnobFixture.h"

namespace Ombrix::Test {
namespace {

using KnobCopying = KnobFixture;

TEST_F(KnobCopying, NumbersConvertOverTheCommonDimensionsAndTextDoesNot) {
    const auto source = holder.add<KnobDouble>("source", 4);
    source->setValues(2.9, -2.9, 1e30, 7., kAll, kUser);

    const auto whole = holder.add<KnobInt>("whole", 3);
    whole->clone(source);
    EXPECT_THAT(whole->getValueForEachDimension_mt_safe(), ElementsAre(2, -2, 2147483647));
    EXPECT_FALSE(whole->cloneAndCheckIfChanged(source.get()));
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
    copy->clone(source, 2.7, &range);
    EXPECT_THAT(copy->getCurve(kAll, 0)->getKeyFrameTimes(), ElementsAre(12., 22.));
    EXPECT_EQ(copy->getValueAtTime(21.), "10");
    EXPECT_EQ(copy->getValueAtTime(22.), "20");
    EXPECT_TRUE(copy->hasModifications());
    EXPECT_TRUE(otherNode.getHasAnimation());
}

TEST_F(KnobCopying, ListenersGetTheWholeCopy) {
    const auto source = holder.add<KnobString>("source");
    const auto master = holder.add<KnobString>("master");
    const auto follower = holder.add<KnobString>("follower");
    source->setValueAtTime(1., "keyed");
    ASSERT_TRUE(follower->slaveTo(0, master, 0));

    master->clone(source);
    follower->unSlave(0, /*copyState=*/false);
    EXPECT_EQ(follower->getValueAtTime(1.), "keyed");
}

TEST_F(KnobCopying, OnlyDefaultsThatWereGivenAreCopiedAndNoneIsApplied) {
    const auto source = holder.add<KnobInt>("source", 2);
    const auto copy = holder.add<KnobInt>("copy", 2);
    source->setDefaultValue(5, 1);
    copy->setDefaultValue(1, 0);
    copy->cloneDefaultValues(source.get());
    EXPECT_THAT(copy->getDefaultValues_mt_safe(), ElementsAre(1, 5));
    EXPECT_EQ(copy->getValue(1), 0);
}

}  // namespace
}  // namespace Ombrix::Test
