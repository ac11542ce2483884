#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/geometry/RectD.h"
#include "engine/effect/BuiltinEffect.h"
#include "engine/output/OutputEffectInstance.h"

namespace Ombrix::Test {

struct ProbeInput {
    std::string label;
    bool optional = false;
    bool mask = false;
};

class ProbeEffect;

/// What a test plug-in declares.
struct ProbeSpec {
    std::string label = "Probe";
    std::vector<ProbeInput> inputs = {{"Source"}};
    /// Made up when empty.
    std::string pluginID = {};
    int majorVersion = 1;
    std::string iconFilePath = {};
    std::list<ImageBitDepthEnum> depths = {eImageBitDepthFloat};
    /// The depth of its output, one of `depths`; the host chooses when unset.
    std::optional<ImageBitDepthEnum> outputDepth = {};
    PluginOpenGLRenderSupport openGL = ePluginOpenGLRenderSupportNone;
    bool hostSelectors = false;
    bool multiResolution = true;
    bool reader = false;
    bool writer = false;
    bool tracker = false;
    /// Makes it a paint effect.
    std::shared_ptr<RotoContextI> shapes = {};
    std::optional<RectD> region = {};
    std::optional<double> frameRate = {};
    std::function<void(ProbeEffect&, const KnobPagePtr&)> addParams = {};
    /// Runs at the start of each render.
    std::function<void()> onRender = {};
};

/// Does as its ProbeSpec says, has a "gain" parameter, renders that value, and records what its node tells it.
class ProbeEffect : public BuiltinEffect<OutputEffectInstance> {
public:
    /// Returns the identifier of a new plug-in.
    static std::string registerPlugin(ProbeSpec spec);

    ProbeEffect(const NodePtr& node, const ProbeSpec& spec);

    int getNInputs() const override { return static_cast<int>(spec.inputs.size()); }
    std::string getInputLabel(int inputNb) const override { return spec.inputs.at(inputNb).label; }
    bool isInputOptional(int inputNb) const override { return spec.inputs.at(inputNb).optional; }
    bool isInputMask(int inputNb) const override { return spec.inputs.at(inputNb).mask; }
    bool isReader() const override { return spec.reader; }
    bool isWriter() const override { return spec.writer; }
    bool isOutput() const override { return spec.writer; }
    bool isTrackerNodePlugin() const override { return spec.tracker; }
    bool isRotoPaintEffect() const override { return spec.shapes != nullptr; }
    NodePtr getPrecompOutputNode() const override { return precompOutput; }
    std::shared_ptr<RotoContextI> createRotoContext() override;
    bool supportsTiles() const override { return true; }
    bool supportsMultiResolution() const override { return spec.multiResolution; }
    PluginOpenGLRenderSupport supportsOpenGLRender() const override { return spec.openGL; }
    bool getCreateChannelSelectorKnob() const override { return spec.hostSelectors; }
    bool isHostMixingEnabled() const override { return spec.hostSelectors; }
    bool isHostChannelSelectorSupported(bool* r, bool* g, bool* b, bool* a) const override;
    void addSupportedBitDepth(std::list<ImageBitDepthEnum>* depths) const override { *depths = spec.depths; }

    void initializeKnobs() override;
    void onInputChanged(int inputNb) override { changedInputs.push_back(inputNb); }
    void onEffectCreated(bool mayCreateFileDialog, const CreateNodeArgs&) override {
        offeredFileDialog = mayCreateFileDialog;
    }
    void onChannelsSelectorRefreshed() override { ++menuRefreshes; }
    StatusEnum getPreferredMetadata(NodeMetadata& metadata) override;
    StatusEnum getRegionOfDefinition(std::uint64_t hash, double time, const RenderScale& scale, ViewIdx view,
                                     RectD* rod) override;
    StatusEnum render(const RenderActionArgs& args) override;

    ProbeSpec spec;
    KnobDoublePtr gain;
    /// What it shows when it stands in for another project.
    NodePtr precompOutput;
    std::vector<int> changedInputs;
    int menuRefreshes = 0;
    bool offeredFileDialog = false;
};

}  // namespace Ombrix::Test
