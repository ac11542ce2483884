// An effect that takes and gives half floats only: its inputs are rounded into half floats, its output is widened for
// whoever asks for float, and the host masks, mixes and rescales it as any other effect.

#include "tests/engine/render/Effects.h"

namespace Ombrix::Test {
namespace {

using HalfFloat = RenderTest;

/// "test.HalfGain": multiplies its source by the amount, reading and writing half floats.
class HalfGain : public TestEffect {
public:
    explicit HalfGain(const NodePtr& node) : TestEffect(node, "HalfGain", 2) {
        cachesOutput = true;
        // Index -1 stands for the output and 0 and 1 for the two inputs given to the base class,
        // so all three are declared half float and render() can cast their pixel pointers to
        // _Float16.
        preferMetadata = [](NodeMetadata& metadata) {
            for (int clip = -1; clip < 2; ++clip) metadata.setBitDepth(clip, eImageBitDepthHalf);
        };
    }

    bool isInputMask(int inputNb) const override { return inputNb == 1; }
    std::string getInputLabel(int inputNb) const override { return inputNb == 1 ? "Mask" : "Source"; }
    bool isHostMaskingEnabled() const override { return true; }
    bool isHostMixingEnabled() const override { return true; }
    void addSupportedBitDepth(std::list<ImageBitDepthEnum>* depths) const override {
        depths->push_back(eImageBitDepthHalf);
    }

    StatusEnum render(const RenderActionArgs& args) override {
        GetImageArgs request;
        request.time = args.time;
        request.view = args.view;
        request.scale = args.requestedScale;
        // Receives the rectangle that may be read from the source; pixels outside it are not
        // looked up and come out as 0.
        RectI valid;
        const ImagePtr source = getImage(request, &valid);
        if (source) {
            EXPECT_EQ(source->getBitDepth(), eImageBitDepthHalf);
        }
        const auto gain = _Float16(amountAt(args.time));
        for (const auto& [plane, buffer] : args.outputPlanes) {
            EXPECT_EQ(buffer->getBitDepth(), eImageBitDepthHalf);
            const int channels = buffer->getComponentsCount();
            for (int y = args.roi.y1; y < args.roi.y2; ++y) {
                // Set once for each row and then stepped channel by channel, which relies on the
                // channels of a pixel and the pixels of a row lying next to each other in memory.
                auto* out = reinterpret_cast<_Float16*>(buffer->pixelAt(args.roi.x1, y));
                for (int x = args.roi.x1; x < args.roi.x2; ++x) {
                    const auto* in = source && valid.contains(x, y)
                                         ? reinterpret_cast<const _Float16*>(source->pixelAt(x, y))
                                         : nullptr;
                    // The product is cast back because it may be worked out in a wider type. The
                    // output's channel count also indexes the source, which therefore needs at
                    // least as many channels.
                    for (int c = 0; c < channels; ++c) *out++ = in ? _Float16(gain * in[c]) : _Float16(0);
                }
            }
        }
        return eStatusOK;
    }

protected:
    Shader makeShader(const RenderActionArgs&, const ImagePlaneDesc&) override { return {}; }
};

TEST_F(HalfFloat, AHalfEffectIsMaskedMixedAndRescaledAtEveryLevel) {
    // The last pair asks a gain that declares no render scale for a half-size image, so the host
    // has to do the scaling. At level 1 the 64 by 48 frame becomes 32 by 24.
    for (const auto& [support, level] :
         {std::pair(eSupportsYes, 0), std::pair(eSupportsYes, 1), std::pair(eSupportsNo, 1)}) {
        auto& mask = add<RampEffect>();
        mask.region = RectD(0., 0., 32., 48.);
        auto& gain = add<HalfGain>({&add<RampEffect>(), &mask});
        gain.setSupportsRenderScaleMaybe(support);
        gain.amount()->setValue(9.);
        // Where the mask's alpha is 0.5, a mask and a mix of 0.5 each leave half of the way from 1 to 9; the right
        // half has no mask, which keeps the source there.
        struct Case {
            bool masked;
            double mix;
            float left;
            float right;
        };
        const RectI whole(0, 0, 64 >> level, 48 >> level);
        const RectI left(0, 0, 32 >> level, 48 >> level);
        const RectI right(32 >> level, 0, 64 >> level, 48 >> level);
        // The factor is 1 + 8 * mask * mix: 1 + 8 * 0.5 * 1 = 5, then 1 + 8 * 0.5 * 0.5 = 3.
        // Without the mask it is 1 + 8 * 0.5 = 5, and 9 at full mix.
        for (const Case& c : {Case{true, 1., 5, 1}, Case{true, 0.5, 3, 1}, Case{false, 0.5, 5, 5}, Case{false, 1., 9, 9}}) {
            knobOf<KnobBool>(gain, "enableMask_Mask").setValue(c.masked);
            knobOf<KnobDouble>(gain, "hostMix").setValue(c.mix);
            const ImagePtr image = renderFrame(gain, Frame(whole, level)).image();
            const std::string label = "level " + std::to_string(level) + ", render scale " +
                                      std::to_string(support) + ", mask " + std::to_string(c.masked) + ", mix " +
                                      std::to_string(c.mix);
            EXPECT_TRUE(hasPixels(image, left, rampTimes(c.left, level))) << label;
            EXPECT_TRUE(hasPixels(image, right, rampTimes(c.right, level))) << label;
        }
    }
}

TEST_F(HalfFloat, AFloatEffectAskedForHalfFloatsGivesEverySampleRounded) {
    auto& ramp = add<RampEffect>();
    // A third has no exact half float, so a sample that skipped the rounding would differ from the
    // expected one.
    ramp.amount()->setValue(1. / 3.);
    Frame frame;
    frame.args.bitDepth = eImageBitDepthHalf;
    const ImagePtr image = renderFrame(ramp, frame).image();
    ASSERT_TRUE(image);
    ASSERT_EQ(image->getBitDepth(), eImageBitDepthHalf);
    ASSERT_TRUE(image->getBounds().contains(kWholeRamp));
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) {
            const auto* pixel = reinterpret_cast<const _Float16*>(image->pixelAt(x, y));
            for (int c = 0; c < 4; ++c) {
                // Both sides are widened to float, which loses nothing, and compared with no
                // tolerance. ASSERT stops at the first wrong sample instead of reporting up to 64
                // * 48 * 4 = 12288 of them.
                ASSERT_EQ(float(pixel[c]), float(_Float16(RampEffect::valueAt(x, y, c, 0, 1.f / 3.f))))
                    << x << ", " << y << ", channel " << c;
            }
        }
    }
}

}  // namespace
}  // namespace Ombrix::Test
