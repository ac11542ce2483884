#pragma once

#include <memory>

#include "engine/effect/EffectInstance.h"

namespace Ombrix {

/// The internal effect of a smear paint stroke: its source with the pixels dragged along the stroke. While the
/// stroke is being drawn, each render smears only the newly drawn part over the previous output, continuing the
/// walk where the last render left it; any other render smears the whole visible stroke from the source.
///
/// Renders run on any number of render threads; the walk state is the only shared state, under its own mutex.
class RotoSmear : public EffectInstance {
public:
    static EffectInstancePtr BuildEffect(const NodePtr& node);
    explicit RotoSmear(const NodePtr& node);
    ~RotoSmear() override;

    int getMajorVersion() const override { return 1; }
    int getMinorVersion() const override { return 0; }
    bool isOutput() const override { return false; }
    bool isPaintingOverItselfEnabled() const override { return true; }
    int getNInputs() const override { return 1; }
    bool isInputOptional(int /*inputNb*/) const override { return false; }
    void addAcceptedComponents(int inputNb, PlaneList* planes) override;
    void addSupportedBitDepth(std::list<ImageBitDepthEnum>* depths) const override;
    std::string getInputLabel(int /*inputNb*/) const override { return "Source"; }
    std::string getPluginID() const override;
    std::string getPluginLabel() const override { return "Smear"; }
    void getPluginGrouping(std::list<std::string>* grouping) const override;
    std::string getPluginDescription() const override { return {}; }
    bool getCanTransform() const override { return false; }
    RenderSafetyEnum renderThreadSafety() const override { return eRenderSafetyFullySafeFrame; }
    bool supportsTiles() const override { return false; }
    bool supportsMultiResolution() const override { return true; }

    /// The input's region grown by the stroke's; an empty one counts for nothing.
    StatusEnum getRegionOfDefinition(std::uint64_t hash, double time, const RenderScale& scale, ViewIdx view,
                                     RectD* rod) override;
    /// Input 0 where the stroke does not reach the window.
    bool isIdentity(double time, const RenderScale& scale, const RectI& roi, ViewIdx view, double* inputTime,
                    ViewIdx* inputView, int* inputNb) override;
    StatusEnum render(const RenderActionArgs& args) override;

private:
    struct Implementation;
    std::unique_ptr<Implementation> _imp;
};

}  // namespace Ombrix
