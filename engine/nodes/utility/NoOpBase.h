#pragma once

#include "engine/effect/BuiltinEffect.h"
#include "engine/output/OutputEffectInstance.h"

namespace Ombrix {

/// The base of the nodes that never touch a pixel. It is an identity of input 0, and transforms concatenate across it.
class NoOpBase : public BuiltinEffect<OutputEffectInstance> {
public:
    using BuiltinEffect::BuiltinEffect;

    int getNInputs() const override { return 1; }
    std::string getInputLabel(int /*inputNb*/) const override { return {}; }
    void addAcceptedComponents(int inputNb, PlaneList* planes) override;

    bool isIdentity(double time, const RenderScale& scale, const RectI& roi, ViewIdx view, double* inputTime,
                    ViewIdx* inputView, int* inputNb) override;

    bool getCanTransform() const override { return true; }
    bool getInputsHoldingTransform(std::list<int>* inputs) const override;
    StatusEnum getTransform(double time, const RenderScale& scale, bool draftRender, ViewIdx view,
                            EffectInstancePtr* inputToTransform, Transform::Matrix3x3* transform) override;
};

}  // namespace Ombrix
