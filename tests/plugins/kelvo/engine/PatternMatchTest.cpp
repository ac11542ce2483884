/*
 * Checks a tracking plugin inside the engine against a picture whose motion is known exactly. A
 * generator draws a soft spot from a formula of time, and the fixture connects it to the matcher
 * and keys the true centre at reference frame 1. The tests then send a button change at a chosen
 * time and read back the keys on the centre and correlation knobs. The same centre formulas draw
 * the spot and give the expected values, so the two cannot drift apart.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/effect/EffectInstance.h"
#include "engine/knobs/types/KnobBool.h"
#include "engine/knobs/types/KnobButton.h"
#include "engine/knobs/types/KnobDouble.h"
#include "engine/knobs/types/KnobInt.h"
#include "engine/node/Node.h"
#include "tests/support/EngineTest.h"
#include "tests/support/TestEffects.h"

namespace Ombrix::Test {
namespace {

/// A soft spot on black that moves by (3, 2) pixels a frame from (30, 24) at frame 1.
class MovingSpot : public TestEffect {
public:
    explicit MovingSpot(const NodePtr& node) : TestEffect(node, "MovingSpot", 0) {
        // The picture depends on the render time, so the metadata must say so; otherwise a frame
        // could be taken as valid for another time.
        preferMetadata = [](NodeMetadata& metadata) { metadata.setIsFrameVarying(true); };
    }
    bool isGenerator() const override { return true; }
    StatusEnum getRegionOfDefinition(std::uint64_t, double, const RenderScale&, ViewIdx, RectD* rod) override {
        *rod = RectD(0, 0, 96, 64);
        return eStatusOK;
    }
    // At frame 4 the centre is (30 + 3 * 3, 24 + 2 * 3) = (39, 30).
    static double centreX(double t) { return 30. + 3. * (t - 1.); }
    static double centreY(double t) { return 24. + 2. * (t - 1.); }

protected:
    Shader makeShader(const RenderActionArgs& args, const ImagePlaneDesc&) override {
        return [t = args.time](int x, int y, int channel) {
            // Pixels are sampled at their centres, hence the 0.5. The divisor 18 is 2 * 3 * 3, a
            // Gaussian with a sigma of 3 pixels.
            const double dx = x + 0.5 - centreX(t), dy = y + 0.5 - centreY(t);
            return float(std::exp(-(dx * dx + dy * dy) / 18.) * (channel == 1 ? 0.5 : 1.));
        };
    }
};

class PatternMatch : public EngineTest {
protected:
    void SetUp() override {
        // The path has to be set before the base SetUp runs, and is removed afterwards so that it
        // does not stay in the environment of later tests.
        qputenv("OFX_PLUGIN_PATH", OMBRIX_BUNDLES);
        EngineTest::SetUp();
        qunsetenv("OFX_PLUGIN_PATH");
        matcher = createNode("kelvo.openfx.ZururidER");
        ASSERT_TRUE(matcher->connectInput(createNode<MovingSpot>(), 0));
        center = knob<KnobDouble>("center");
        // One key per dimension puts the pattern on the spot at the reference frame.
        center->setValueAtTime(1, MovingSpot::centreX(1), ViewSpec::all(), 0);
        center->setValueAtTime(1, MovingSpot::centreY(1), ViewSpec::all(), 1);
        knob<KnobInt>("refFrame")->setValue(1);
        knob<KnobBool>("enableRefFrame")->setValue(true);
    }

    template <typename K>
    std::shared_ptr<K> knob(const std::string& name) const {
        auto k = std::dynamic_pointer_cast<K>(matcher->getKnobByName(name));
        EXPECT_TRUE(k) << name;
        return k;
    }

    // Delivers the change straight to the effect, without a user interface; the time passed is the
    // frame that gets matched and keyed.
    void press(const char* button, double time) const {
        matcher->getEffectInstance()->onKnobValueChanged_public(knob<KnobButton>(button).get(),
                                                                eValueChangedReasonOmbrixInternalEdited, time,
                                                                ViewSpec(0), true);
    }

    NodePtr matcher;
    KnobDoublePtr center;
};

TEST_F(PatternMatch, KeysTheMatchedCentreAndItsScore) {
    // Frame 3 is skipped, so at frame 4 the spot lies (9, 6) pixels from the reference.
    for (const double frame : {2., 4.}) {
        press("trackNext", frame);
        // A negative index means no key at that time. This is asserted first because a curve also
        // returns a value between or beyond its keys.
        ASSERT_GE(center->getKeyFrameIndex(ViewSpec::current(), 0, frame), 0) << frame;
        ASSERT_GE(center->getKeyFrameIndex(ViewSpec::current(), 1, frame), 0) << frame;
        EXPECT_NEAR(center->getValueAtTime(frame, 0), MovingSpot::centreX(frame), 0.1) << frame;
        EXPECT_NEAR(center->getValueAtTime(frame, 1), MovingSpot::centreY(frame), 0.1) << frame;
        const auto correlation = knob<KnobDouble>("correlation");
        EXPECT_GE(correlation->getKeyFrameIndex(ViewSpec::current(), 0, frame), 0);
        EXPECT_GE(correlation->getValueAtTime(frame), 0.);
    }
}

TEST_F(PatternMatch, KeysNothingWithoutAMatch) {
    // A search box no larger than the pattern at the far corner: the pattern cannot lie inside it.
    knob<KnobDouble>("searchBoxBtmLeft")->setValues(200., 200., ViewSpec::all(), eValueChangedReasonUserEdited);
    knob<KnobDouble>("searchBoxTopRight")->setValues(210., 210., ViewSpec::all(), eValueChangedReasonUserEdited);
    press("trackNext", 3.);
    // The key from SetUp at frame 1 remains; only frame 3 must stay without one.
    EXPECT_LT(center->getKeyFrameIndex(ViewSpec::current(), 0, 3.), 0);
    EXPECT_LT(knob<KnobDouble>("correlation")->getKeyFrameIndex(ViewSpec::current(), 0, 3.), 0);
}

}  // namespace
}  // namespace Ombrix::Test
