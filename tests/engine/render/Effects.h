#pragma once

// Effects that several tests of the pipeline need.

#include "tests/support/RenderTest.h"

namespace Ombrix::Test {

constexpr RectI kWholeRamp(0, 0, 64, 48);

/// Moves its input right by the amount, in whole pixels; it can hand that over as a matrix, and take one.
class ShiftEffect : public TestEffect {
public:
    explicit ShiftEffect(const NodePtr& node, std::string label = "Shift", int nInputs = 1)
        : TestEffect(node, std::move(label), nInputs) {}

    bool getCanTransform() const override { return true; }
    bool getInputsHoldingTransform(std::list<int>* inputs) const override {
        inputs->push_back(0);
        return true;
    }

    StatusEnum getTransform(double time, const RenderScale& scale, bool, ViewIdx, EffectInstancePtr* input,
                            Transform::Matrix3x3* matrix) override {
        *input = namesItsInput ? getInput(0) : nullptr;
        *matrix = Transform::matTranslation(amountAt(time) * scale.x, 0.);
        return eStatusOK;
    }

    StatusEnum getRegionOfDefinition(std::uint64_t hash, double time, const RenderScale& scale, ViewIdx view,
                                     RectD* rod) override {
        const StatusEnum status = TestEffect::getRegionOfDefinition(hash, time, scale, view, rod);
        rod->translate(amountAt(time), 0.);
        return status;
    }

    void getRegionsOfInterest(double time, const RenderScale&, const RectD&, const RectD& window, ViewIdx,
                              InputRoIMap* regions) override {
        RectD region = window;
        region.translate(-amountAt(time), 0.);
        (*regions)[getInput(0)] = region;
    }

    /// Reads an input through the translation that the host may have folded into it.
    static Shader shifted(Shader source, const std::shared_ptr<Transform::Matrix3x3>& upstream, double own = 0.) {
        const int shift = static_cast<int>(own + (upstream ? (*upstream)(0, 2) : 0.));
        return [=](int x, int y, int channel) { return source(x - shift, y, channel); };
    }

    bool namesItsInput = true;

protected:
    Shader makeShader(const RenderActionArgs& args, const ImagePlaneDesc&) override {
        std::shared_ptr<Transform::Matrix3x3> upstream;
        const Shader source = readInput(0, args, &upstream);
        return shifted(source, upstream, amountAt(args.time) * args.mappedScale.x);
    }
};

/// The ramp moved right, and black beyond its edges.
inline TestEffect::Shader shiftedRamp(int shift) {
    return [=](int x, int y, int c) {
        return kWholeRamp.contains(x - shift, y) ? RampEffect::valueAt(x - shift, y, c) : 0.f;
    };
}

inline std::int64_t pixelsRendered(const TestEffect& effect) {
    std::int64_t total = 0;
    for (const RectI& rect : effect.renderedRects()) total += rect.area();
    return total;
}

}  // namespace Ombrix::Test
