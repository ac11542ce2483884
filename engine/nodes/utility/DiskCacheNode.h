#pragma once

#include "engine/effect/BuiltinEffect.h"
#include "engine/output/OutputEffectInstance.h"

namespace Ombrix {

/// Keeps whole float images of its input in the disk cache, so that a finished branch need not render again.
class DiskCacheNode : public BuiltinEffect<OutputEffectInstance> {
    Q_OBJECT

public:
    static EffectInstancePtr BuildEffect(const NodePtr& node) { return std::make_shared<DiskCacheNode>(node); }

    explicit DiskCacheNode(const NodePtr& node);

    bool isOutput() const override { return true; }
    bool isDiskCacheEffect() const override { return true; }
    int getNInputs() const override { return 1; }
    std::string getInputLabel(int /*inputNb*/) const override { return "Source"; }
    void addSupportedBitDepth(std::list<ImageBitDepthEnum>* depths) const override {
        depths->push_back(eImageBitDepthFloat);
    }
    bool shouldCacheOutput(bool /*isFrameVarying*/, double /*time*/, ViewIdx /*view*/,
                           int /*visitsCount*/) const override {
        return true;
    }

    void initializeKnobs() override;
    bool knobChanged(KnobI* knob, ValueChangedReasonEnum reason, ViewSpec view, double time,
                     bool originatedFromMainThread) override;
    void getFrameRange(double* first, double* last) override;
    StatusEnum render(const RenderActionArgs& args) override;

private:
    KnobChoicePtr _frameRange;
    KnobIntPtr _firstFrame;
    KnobIntPtr _lastFrame;
    KnobButtonPtr _preRender;
};

}  // namespace Ombrix
