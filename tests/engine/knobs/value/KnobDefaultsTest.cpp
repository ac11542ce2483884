/*
 * Pins down when a parameter counts as modified and what a reset puts back. The stored value is
 * compared with the default as a reset would store it at that moment, while a key or a link counts
 * whatever value it gives. The tests work through the fixture's holder, whose format size and
 * recorded reasons feed some of the checks.
 */
#include "tests/engine/knobs/KnobFixture.h"

namespace Ombrix::Test {
namespace {

using KnobDefaults = KnobFixture;

TEST_F(KnobDefaults, ADefaultCountsAsChangedWhileItDiffersFromTheFirst) {
    const auto knob = holder.add<KnobInt>("size");
    EXPECT_FALSE(knob->isDefaultValueSet(0));
    knob->setDefaultValue(5);
    EXPECT_EQ(knob->getValue(), 5);
    EXPECT_FALSE(knob->hasModificationsForSerialization());

    // The default moves to 7 while the stored value stays 5, so both flags rise; setting 5 again
    // clears them.
    knob->setDefaultValueWithoutApplying(7);
    EXPECT_EQ(knob->getValue(), 5);
    EXPECT_TRUE(knob->hasDefaultValueChanged(0));
    EXPECT_TRUE(knob->hasModifications());

    knob->setDefaultValue(5);
    EXPECT_FALSE(knob->hasDefaultValueChanged(0));
    EXPECT_FALSE(knob->hasModifications());
}

TEST_F(KnobDefaults, AKeyOrALinkIsAModificationEvenAtTheDefaultValue) {
    const auto knob = holder.add<KnobDouble>("size", 3);
    // The key holds 0 and the master gives 0, so neither dimension differs from its default in
    // value. Dimension 2 is left alone as the control.
    knob->setValueAtTime(1., 0., kAll, 0);
    ASSERT_TRUE(knob->slaveTo(1, holder.add<KnobDouble>("master"), 0));
    knob->computeHasModifications();
    EXPECT_TRUE(knob->hasModifications(0));
    EXPECT_TRUE(knob->hasModifications(1));
    EXPECT_FALSE(knob->hasModifications(2));
}

TEST_F(KnobDefaults, AResetRemovesAnimationAndMayRestoreVisibility) {
    const auto knob = holder.add<KnobDouble>("size");
    knob->setDefaultValue(4.);
    addRamp(*knob, 1., 2.);
    knob->setSecret(true);
    knob->setEnabled(0, false);

    knob->resetToDefaultValueWithoutSecretNessAndEnabledNess(0);
    EXPECT_EQ(knob->getValueAtTime(5.), 4.);
    EXPECT_EQ(holder.reasons.back(), eValueChangedReasonRestoreDefault);
    EXPECT_TRUE(knob->getIsSecret());

    knob->resetToDefaultValue(0);
    EXPECT_FALSE(knob->hasModificationsForSerialization());
}

TEST_F(KnobDefaults, NormalisedDefaultsAreComparedAsAResetWouldStoreThem) {
    struct Case {
        bool normalizedDefault;
        NormalizationPolicyEnum policy;
        double defaultValue;
        double stored;
    };
    // At 1920 by 1080, a normalised 0.5 is stored as 0.5 * 1920 = 960, and 540 under a normalising
    // policy as 540 / 1080 = 0.5. When both sides use one scale, nothing is converted.
    const Case cases[] = {{true, eNormalizationPolicyNone, 0.5, 960.},
                          {true, eNormalizationPolicyX, 0.5, 0.5},
                          {false, eNormalizationPolicyY, 540., 0.5},
                          {false, eNormalizationPolicyNone, 540., 540.}};
    for (const Case& c : cases) {
        holder.formatSize = QSizeF(1920., 1080.);
        const auto knob = holder.add<KnobDouble>("center");
        knob->setDefaultValuesAreNormalized(c.normalizedDefault);
        knob->setNormalizationPolicy(0, c.policy);
        knob->setDefaultValue(c.defaultValue);
        EXPECT_EQ(knob->getValue(), c.stored);
        EXPECT_FALSE(knob->hasModificationsForSerialization());

        holder.formatSize = QSizeF(640., 480.);
        // The stored value stays while the default is converted anew: 0.5 * 640 = 320 is not 960,
        // and 540 / 480 = 1.125 is not 0.5.
        EXPECT_EQ(knob->hasModificationsForSerialization(), c.stored != c.defaultValue);
    }
}

}  // namespace
}  // namespace Ombrix::Test
