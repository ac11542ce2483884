/*
 * Checks what the host does to an effect's output after the effect has rendered: masking, mixing
 * with the source, restoring unselected channels and replacing NaNs. The small effects only
 * declare which of these they accept; the arithmetic is the host's. Each test feeds them a ramp,
 * sets the host's knobs on the node, renders a frame and compares it with a predicted multiple or
 * shift of that ramp.
 */
#include <limits>

#include "tests/engine/render/Effects.h"

namespace Ombrix::Test {
namespace {

using HostProcessing = RenderTest;

// Input 1 is declared as the mask and is left to the host. Its label is also the suffix of the
// knob names "enableMask_Mask" and "maskChannel_Mask" that the tests look up, so they change
// together.
class MaskedGain : public GainEffect {
public:
    explicit MaskedGain(const NodePtr& node) : GainEffect(node, "MaskedGain", 2) { cachesOutput = true; }
    bool isInputMask(int inputNb) const override { return inputNb == 1; }
    std::string getInputLabel(int inputNb) const override { return inputNb == 1 ? "Mask" : "Source"; }
    bool isHostMaskingEnabled() const override { return true; }
    bool isHostMixingEnabled() const override { return true; }
};

// A shift reads its source away from the window it renders, while mixing needs the source right
// under that window.
class MixedShift : public ShiftEffect {
public:
    explicit MixedShift(const NodePtr& node) : ShiftEffect(node, "MixedShift") {}
    bool isHostMixingEnabled() const override { return true; }
};

TEST_F(HostProcessing, MasksAndMixesAtEveryLevelWithAndWithoutRenderScale) {
    for (const auto& [support, level] :
         {std::pair(eSupportsYes, 0), std::pair(eSupportsYes, 1), std::pair(eSupportsNo, 1)}) {
        auto& mask = add<RampEffect>();
        mask.region = RectD(0., 0., 32., 48.);
        auto& gain = add<MaskedGain>({&add<RampEffect>(), &mask});
        gain.setSupportsRenderScaleMaybe(support);
        gain.amount()->setValue(9.);
        knobOf<KnobBool>(gain, "enableMask_Mask").setValue(true);
        knobOf<KnobDouble>(gain, "hostMix").setValue(0.5);

        // The mask's alpha of 0.5 and the mix leave a quarter of the way from 1 to 9. The right half comes first,
        // when the mask gives no image at all.
        const RectI left(0, 0, 32 >> level, 48 >> level);
        const RectI right(32 >> level, 0, 64 >> level, 48 >> level);
        EXPECT_TRUE(hasPixels(renderFrame(gain, Frame(right, level)).image(), right, rampTimes(1, level)));
        EXPECT_TRUE(hasPixels(renderFrame(gain, Frame(left, level)).image(), left, rampTimes(3, level)));

        // Only the mix is left, so the right half now moves too: 1 + 8 * 0.5 = 5.
        knobOf<KnobBool>(gain, "enableMask_Mask").setValue(false);
        EXPECT_TRUE(hasPixels(renderFrame(gain, Frame(right, level)).image(), right, rampTimes(5, level)));
    }
}

TEST_F(HostProcessing, ReadsTheChosenMaskChannel) {
    auto& mask = add<RampEffect>();
    mask.amount()->setValue(0.25);
    auto& gain = add<MaskedGain>({&add<RampEffect>(), &mask});
    gain.amount()->setValue(5.);
    knobOf<KnobBool>(gain, "enableMask_Mask").setValue(true);
    // Option 2 picks the third channel, which is 1 in a plain ramp and 0.25 here, so the factor is
    // 1 + 4 * 0.25 = 2.
    knobOf<KnobChoice>(gain, "maskChannel_Mask")
        .setValueFromID(ImagePlaneDesc::getRGBAComponents().getChannelOption(2).id);
    EXPECT_TRUE(hasPixels(renderFrame(gain).image(), kWholeRamp, rampTimes(2)));
}

TEST_F(HostProcessing, LeavesUnselectedChannelsAsTheyCame) {
    auto& gain = addGain(add<RampEffect>(), 2.);
    gain.getNode()->setProcessChannelsValues(true, false, true, false);
    EXPECT_TRUE(hasPixels(renderFrame(gain).image(), kWholeRamp,
                          [](int x, int y, int c) { return (c % 2 == 0 ? 2 : 1) * RampEffect::valueAt(x, y, c); }));

    // With no channel selected the result is the source itself, so the effect need not run: the
    // count below is still the 1 from the render above.
    gain.getNode()->setProcessChannelsValues(false, false, false, false);
    EXPECT_TRUE(hasPixels(renderFrame(gain).image(), kWholeRamp, rampTimes(1)));
    EXPECT_EQ(gain.renderCount(), 1);
}

TEST_F(HostProcessing, MixesWithTheSourceUnderTheWindowWhereverTheEffectReads) {
    auto& mixed = add<MixedShift>({&add<RampEffect>()});
    mixed.amount()->setValue(20.);
    knobOf<KnobDouble>(mixed, "hostMix").setValue(0.5);
    auto& below = add<ShiftEffect>({&mixed});
    below.amount()->setValue(0.);

    // Pixel 30 mixes the source at 30 with the source at 10, which gives 20, the same as a shift
    // by 10. The window keeps both reads, 30 to 40 and 10 to 20, inside the ramp.
    const RectI roi(30, 0, 40, 10);
    EXPECT_TRUE(hasPixels(renderFrame(below, roi).image(), roi, shiftedRamp(10)));
}

TEST_F(HostProcessing, TurnsNaNsIntoOne) {
    auto& ramp = add<RampEffect>();
    class NaNs : public GainEffect {
    public:
        explicit NaNs(const NodePtr& node) : GainEffect(node, "NaNs") {}
        Shader makeShader(const RenderActionArgs&, const ImagePlaneDesc&) override {
            return [](int, int, int) { return std::numeric_limits<float>::quiet_NaN(); };
        }
    };
    auto& effect = add<NaNs>({&ramp});
    ::testing::internal::CaptureStdout();
    const ImagePtr image = renderFrame(effect).image();
    // The capture ends before the checks, so that their own messages reach the real output.
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(hasPixels(image, kWholeRamp, [](int, int, int) { return 1.f; }));
    // The text holds the node's name and the full 64 by 48 frame, so renaming the effect or
    // rendering another window changes it.
    EXPECT_NE(printed.find("NaNs1: rendered rectangle (0,0)-(64,48) contains NaN values."), std::string::npos)
        << printed;
}

}  // namespace
}  // namespace Ombrix::Test
