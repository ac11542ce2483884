/*
 * Covers what a read of a parameter returns, whichever of its sources is in charge: the stored
 * value, a curve or a linked master. Ranges are applied on the way out and leave the stored value
 * alone, and a dimension that does not exist reads as zero. The tests set up sources on the
 * fixture's holder, move its frame and read on the main thread; some also read on another thread,
 * one of them while edits are under way.
 */
#include <atomic>
#include <cmath>
#include <functional>

#include "tests/engine/knobs/KnobFixture.h"

namespace Ombrix::Test {
namespace {

using KnobReading = KnobFixture;

TEST_F(KnobReading, OnlyReadsAreClampedAndTheMinimumWins) {
    const auto knob = holder.add<KnobInt>("size");
    knob->setValue(15);
    knob->setMinimumsAndMaximums({0}, {10});
    EXPECT_EQ(knob->getValue(), 10);
    EXPECT_EQ(knob->getValue(0, kAll, false), 15);
    EXPECT_EQ(knob->getRawValue(0), 15);

    // The range is now inverted, with a minimum of 12 above the maximum of 10. The stored 15 must
    // come out as 12, not 10.
    knob->setMinimum(12);
    EXPECT_EQ(knob->getValueAtTime(3.), 12);

    const auto real = holder.add<KnobDouble>("mix");
    real->setMinimum(-1.);
    // Comparisons with NaN are false, so a clamp built on plain comparisons could let it through;
    // the result has to be the minimum.
    EXPECT_EQ(real->clampToMinMax(std::nan(""), 0), -1.);
}

TEST_F(KnobReading, ACurveHidesTheStoredValueAndIsClampedOnRequest) {
    const auto knob = holder.add<KnobDouble>("mix");
    knob->setValue(7.);
    addRamp(*knob, 1., 2.);
    holder.frame = 5;
    // The ramp goes from 1 at frame 0 to 2 at frame 10, so frame 5 gives 1.5 and frame 8 gives
    // 1.8. The stored 7 plays no part while keys exist.
    EXPECT_DOUBLE_EQ(knob->getValue(), 1.5);

    knob->setMaximum(1.25);
    EXPECT_DOUBLE_EQ(knob->getValueAtTime(8.), 1.25);
    EXPECT_DOUBLE_EQ(knob->getValueAtTime(8., 0, kAll, false), 1.8);
    EXPECT_DOUBLE_EQ(knob->getRawCurveValueAt(8., kAll, 0), 1.8);

    bool ok = false;
    EXPECT_EQ(knob->getKeyFrameValueByIndex(kAll, 0, 1, &ok), 2.);
    EXPECT_TRUE(ok);
    // Two keys make index 1 the last valid one; past it, only the flag tells failure from a real
    // value.
    knob->getKeyFrameValueByIndex(kAll, 0, 2, &ok);
    EXPECT_FALSE(ok);
}

TEST_F(KnobReading, ALinkConvertsTheMastersValueAndUsesItsRange) {
    const auto master = holder.add<KnobDouble>("master", 2);
    const auto whole = holder.add<KnobInt>("whole");
    const auto flag = holder.add<KnobBool>("flag");
    ASSERT_TRUE(whole->slaveTo(0, master, 1));
    ASSERT_TRUE(flag->slaveTo(0, master, 1));
    whole->setMinimum(0);

    // Conversion to an integer cuts towards zero, so -2.7 reads as -2, and as a flag it is true.
    // The follower's own minimum of 0 does not raise the -2, because a link uses the master's
    // range. Passing the master by gives the follower's own stored 0.
    master->setValue(-2.7, kAll, 1);
    EXPECT_EQ(whole->getValueAtTime(0.), -2);
    EXPECT_TRUE(flag->getValue());
    EXPECT_EQ(whole->getValueAtTime(0., 0, kAll, true, /*byPassMaster=*/true), 0);

    addRamp(*master, 0., 5., 1);
    holder.frame = 7;
    // The ramp from 0 to 5 is at 3.5 on frame 7, read as 3. The slope stays 0.5 because it is
    // taken from the master's curve, not from the rounded values.
    EXPECT_EQ(whole->getValue(), 3);
    EXPECT_DOUBLE_EQ(whole->getDerivativeAtTime(7., kAll), 0.5);
}

TEST_F(KnobReading, AReadFollowsKeysAndLinksAsTheyComeAndGo) {
    // Each read is made before and after the change, as a walk over a graph reads the same parameters again.
    const auto master = holder.add<KnobDouble>("master");
    master->setValue(8.);
    const auto knob = holder.add<KnobDouble>("size", 2);
    knob->setValue(3., kAll, 1);
    holder.frame = 5;
    struct Case {
        const char* name;
        std::function<void()> attach, detach;
        double driven;
    };
    // At frame 5 the ramp from 10 to 20 gives 15, the link gives the master's stored 8, and the
    // master's own ramp from 0 to 10 gives 5. The last case drives the dimension through two
    // steps, so a change of the master's keys must also reach a reader that only knows the
    // follower.
    const Case cases[] = {
        {"key", [&] { addRamp(*knob, 10., 20., 1); }, [&] { knob->removeAnimation(kAll, 1); }, 15.},
        {"link", [&] { ASSERT_TRUE(knob->slaveTo(1, master, 0)); }, [&] { knob->unSlave(1, false); }, 8.},
        {"key of the master",
         [&] {
             ASSERT_TRUE(knob->slaveTo(1, master, 0));
             addRamp(*master, 0., 10.);
         },
         [&] {
             master->removeAnimation(kAll, 0);
             knob->unSlave(1, false);
         },
         5.},
    };
    for (const Case& c : cases) {
        // Detaching may leave another stored value behind, so each case starts again from 3.
        knob->setValue(3., kAll, 1);
        EXPECT_EQ(knob->getValue(1), 3.) << c.name;
        c.attach();
        EXPECT_EQ(knob->getValue(1), c.driven) << c.name;
        // The other thread must agree with the main thread as soon as the source changes, with no
        // render running to defer it.
        EXPECT_EQ(onRenderThread([&] { return knob->getValue(1); }), c.driven) << c.name;
        EXPECT_FALSE(knob->getMaster(1).second == nullptr && !knob->hasAnimation()) << c.name;
        c.detach();
        // With nothing left to drive it, the dimension gives its stored value, whatever the detach left there.
        EXPECT_EQ(knob->getValue(1), knob->getRawValue(1)) << c.name;
        EXPECT_FALSE(knob->isAnimated(1)) << c.name;
        EXPECT_EQ(knob->getValue(0), 0.) << c.name;
    }
}

TEST_F(KnobReading, DerivativesAndIntegrals) {
    const auto constant = holder.add<KnobInt>("constant");
    constant->setValue(3);
    EXPECT_EQ(constant->getDerivativeAtTime(1., kAll), 0.);
    // A constant integrates to value times length: 3 * (6 - 2) = 12. The ramp below is 2 * frame,
    // so its area from 1 to 3 is 9 - 1 = 8.
    EXPECT_EQ(constant->getIntegrateFromTimeToTime(2., 6., kAll), 12.);

    const auto ramp = holder.add<KnobDouble>("ramp");
    addRamp(*ramp, 0., 20.);
    EXPECT_NEAR(ramp->getDerivativeAtTime(4., kAll), 2., 1e-12);
    EXPECT_NEAR(ramp->getIntegrateFromTimeToTime(1., 3., kAll), 8., 1e-12);

    const auto text = holder.add<KnobString>("text");
    // Text has no area and gives 0, whereas asking for its slope throws.
    EXPECT_EQ(text->getIntegrateFromTimeToTimeSimpson(0., 1., kAll), 0.);
    EXPECT_THAT([&] { text->getDerivativeAtTime(0., kAll); },
                throwsText<std::invalid_argument>("Knob<string>::getDerivativeAtTime() not available"));
    // Integration throws on a bad dimension, unlike the reads and sets in the next test, which
    // quietly do nothing.
    EXPECT_THAT([&] { ramp->getIntegrateFromTimeToTime(0., 1., kAll, -1); },
                throwsText<std::invalid_argument>("Knob::getIntegrateFromTimeToTime(): Dimension out of range"));
}

TEST_F(KnobReading, ADimensionThatDoesNotExistIsNeutralEverywhere) {
    const auto knob = holder.add<KnobDouble>("size", 2);
    const auto other = holder.add<KnobDouble>("other", 2);
    // Values other than zero make a clone that went through visible in the final check.
    other->setValues(4., 5., kAll, kUser);
    holder.forgetReports();

    // With two dimensions, 2 is the first index past the end. In the loop come sets, a reset,
    // clones in both directions and reads, and none may change a value or ask for an evaluation.
    for (const int bad : {-2, 2, 1000}) {
        EXPECT_EQ(knob->setValue(1., kAll, bad), eSetValueResultUnchanged);
        knob->setValueAtTime(1., 1., kAll, bad);
        knob->setDefaultValue(1., bad);
        knob->setMinimum(1., bad);
        knob->resetToDefaultValue(bad);
        knob->clone(other, bad, 0);
        knob->clone(other, 0, bad);
        EXPECT_FALSE(knob->onKeyFrameSet(1., kAll, bad));
        EXPECT_THAT((std::vector{knob->getValue(bad), knob->getValueAtTime(1., bad), knob->getRawValue(bad),
                                 knob->getDefaultValue(bad), knob->getMaximum(bad),
                                 knob->getValueAtWithExpression(1., kAll, bad)}),
                    testing::Each(0.));
    }
    EXPECT_THAT(knob->getValueForEachDimension_mt_safe(), ElementsAre(0., 0.));
    EXPECT_EQ(holder.evaluations, 0);
}

TEST_F(KnobReading, ATimeChangeRefreshesVisibleAnimationAndReportsInputFiles) {
    const auto knob = holder.add<KnobDouble>("mix");
    const auto file = holder.add<KnobFile>("file");
    addRamp(*knob, 0., 1.);
    int refreshes = 0;
    QObject::connect(knob->getSignalSlotHandler().get(), &KnobSignalSlotHandler::valueChanged, [&] { ++refreshes; });
    holder.forgetReports();

    // The first time change refreshes the animated parameter once; after it is made secret, the
    // second one does not, which leaves the count at 1.
    knob->onTimeChanged(false, 3.);
    knob->setSecret(true);
    knob->onTimeChanged(false, 4.);
    EXPECT_EQ(refreshes, 1);

    // An input file reports a time change outside playback only, and even then without an
    // evaluation, since the report just carries the reason.
    file->onTimeChanged(/*isPlayback=*/true, 5.);
    EXPECT_THAT(holder.reasons, IsEmpty());
    file->onTimeChanged(false, 6.);
    EXPECT_THAT(holder.reasons, ElementsAre(eValueChangedReasonTimeChanged));
    EXPECT_EQ(holder.evaluations, 0);
}

TEST_F(KnobReading, RenderThreadsSeeWholeValuesWhileTheMainThreadEdits) {
    const auto number = holder.add<KnobDouble>("number");
    const auto text = holder.add<KnobString>("text");
    // A hundred characters exceed the inline buffer of the usual std::string implementations, so
    // the text lives on the heap and a half-finished replacement would be likely to show as a
    // mismatch.
    const std::string first(100, 'a');
    text->setValueAtTime(0., first);

    std::atomic<bool> done = false;
    auto reader = std::async(std::launch::async, [&] {
        bool sound = true;
        // The body runs at least once, even if the edits finish before this thread starts.
        do {
            const double value = number->getValueAtTime(5.);
            sound = sound && value >= 0. && value <= 1. && text->getValueAtTime(0.) == first;
        } while (!done);
        return sound;
    });
    for (int i = 1; i <= 100; ++i) {
        // Keys land on frames 0 to 9 with values 0 or 1, which gives the reader its bounds. The
        // text keys go to negative frames, so the key at frame 0 keeps its text although the curve
        // around it keeps changing.
        number->setValueAtTime(i % 10, i % 2);
        number->setMinimumsAndMaximums({0.}, {1.});
        text->setValueAtTime(-i, std::string(100, 'b'));
    }
    // Must come before get(), as the reader loops until it sees this flag.
    done = true;
    EXPECT_TRUE(reader.get());
}

}  // namespace
}  // namespace Ombrix::Test
