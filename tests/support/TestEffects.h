#pragma once

// Small effects that render in the test's own process, in float RGBA, and record what they were asked.

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

#include "engine/effect/EffectInstance.h"
#include "engine/image/Image.h"
#include "engine/knobs/core/KnobFactory.h"
#include "engine/knobs/types/KnobDouble.h"
#include "engine/node/NodeMetadata.h"

namespace Ombrix::Test {

/// A sample of a float image; 0 outside its bounds and for a null image.
inline float sampleAt(const ImagePtr& image, int x, int y, int channel) {
    const auto* pixel = image ? reinterpret_cast<const float*>(image->pixelAt(x, y)) : nullptr;
    return pixel ? pixel[channel] : 0.f;
}

/// The base of the test effects. Tests steer it through its public fields; after changing `tiles` or `safety`, call
/// Node::refreshDynamicProperties().
class TestEffect : public EffectInstance {
public:
    using Shader = std::function<float(int x, int y, int channel)>;

    bool tiles = true;
    RenderSafetyEnum safety = eRenderSafetyFullySafe;
    /// Overrides the node's own decision.
    std::optional<bool> cachesOutput;
    /// Runs when the buffers hold -1000 everywhere. Anything but OK ends the render action with that status.
    std::function<StatusEnum(const RenderActionArgs&)> beforeRender;
    /// Amends the default metadata.
    std::function<void(NodeMetadata&)> preferMetadata;
    /// When set, the region asked of every input instead of the render window.
    std::optional<RectD> regionOfInterest;
    std::atomic<int> sequencesBegun{0};
    std::atomic<int> sequencesEnded{0};

    std::vector<RectI> renderedRects() const {
        const std::lock_guard lock(_mutex);
        return _renderedRects;
    }
    int renderCount() const { return static_cast<int>(renderedRects().size()); }
    /// The parameter "amount", which starts at 1.
    const KnobDoublePtr& amount() const { return _amount; }

    std::string getPluginID() const override { return "test." + _label; }
    std::string getPluginLabel() const override { return _label; }
    std::string getPluginDescription() const override { return "An effect for tests."; }
    void getPluginGrouping(std::list<std::string>* grouping) const override { grouping->push_back("Test"); }
    int getMajorVersion() const override { return 1; }
    int getMinorVersion() const override { return 0; }
    int getNInputs() const override { return _nInputs; }
    bool isInputOptional(int inputNb) const override { return inputNb > 0; }
    bool supportsTiles() const override { return tiles; }
    RenderSafetyEnum renderThreadSafety() const override { return safety; }

    void addAcceptedComponents(int /*inputNb*/, PlaneList* planes) override {
        planes->push_back(ImagePlaneDesc::getRGBAComponents());
    }
    void addSupportedBitDepth(std::list<ImageBitDepthEnum>* depths) const override {
        depths->push_back(eImageBitDepthFloat);
    }

    bool shouldCacheOutput(bool isFrameVarying, double time, ViewIdx view, int visitsCount) const override {
        return cachesOutput ? *cachesOutput
                            : EffectInstance::shouldCacheOutput(isFrameVarying, time, view, visitsCount);
    }

    void initializeKnobs() override {
        _amount = KnobFactory::createKnob<KnobDouble>(this, "Amount");
        _amount->setName("amount");
        _amount->setDefaultValue(1.);
    }

    void getRegionsOfInterest(double time, const RenderScale& scale, const RectD& outputRoD, const RectD& renderWindow,
                              ViewIdx view, InputRoIMap* regions) override {
        if (!regionOfInterest) {
            EffectInstance::getRegionsOfInterest(time, scale, outputRoD, renderWindow, view, regions);
            return;
        }
        for (int i = 0; i < getNInputs(); ++i) {
            if (const EffectInstancePtr input = getInput(i)) regions->emplace(input, *regionOfInterest);
        }
    }

    StatusEnum getPreferredMetadata(NodeMetadata& metadata) override {
        if (preferMetadata) preferMetadata(metadata);
        return eStatusOK;
    }

    StatusEnum beginSequenceRender(const SequenceRenderArgs&) override {
        ++sequencesBegun;
        return eStatusOK;
    }
    StatusEnum endSequenceRender(const SequenceRenderArgs&) override {
        ++sequencesEnded;
        return eStatusOK;
    }

    StatusEnum render(const RenderActionArgs& args) override {
        {
            const std::lock_guard lock(_mutex);
            _renderedRects.push_back(args.roi);
        }
        if (beforeRender) {
            for (const auto& output : args.outputPlanes)
                paint(*output.second, args.roi, [](int, int, int) { return -1000.f; });
            if (const StatusEnum status = beforeRender(args); status != eStatusOK) return status;
        }
        for (const auto& [plane, buffer] : args.outputPlanes) paint(*buffer, args.roi, makeShader(args, plane));
        return eStatusOK;
    }

    static void paint(Image& buffer, const RectI& window, const Shader& shader) {
        for (int y = window.y1; y < window.y2; ++y) {
            auto* sample = reinterpret_cast<float*>(buffer.pixelAt(window.x1, y));
            for (int x = window.x1; x < window.x2; ++x) {
                for (int channel = 0; channel < buffer.getComponentsCount(); ++channel)
                    *sample++ = shader(x, y, channel);
            }
        }
    }

protected:
    TestEffect(const NodePtr& node, std::string label, int nInputs)
        : EffectInstance(node), _label(std::move(label)), _nInputs(nInputs) {
        setSupportsRenderScaleMaybe(eSupportsYes);
    }

    virtual Shader makeShader(const RenderActionArgs& args, const ImagePlaneDesc& plane) = 0;

    float amountAt(double time) const { return static_cast<float>(_amount->getValueAtTime(time)); }

    /// Reads an input as a plug-in does: black outside the pixels that were asked for.
    Shader readInput(int inputNb, const RenderActionArgs& args,
                     std::shared_ptr<Transform::Matrix3x3>* transform = nullptr) {
        GetImageArgs request;
        request.inputNb = inputNb;
        request.time = args.time;
        request.view = args.view;
        request.scale = args.requestedScale;
        RectI valid;
        const ImagePtr image = getImage(request, &valid, transform);
        return [=](int x, int y, int channel) { return valid.contains(x, y) ? sampleAt(image, x, y, channel) : 0.f; };
    }

private:
    const std::string _label;
    const int _nInputs;
    KnobDoublePtr _amount;
    mutable std::mutex _mutex;
    std::vector<RectI> _renderedRects;
};

/// "test.Ramp": red is x and green y at the pixel's centre, in full-resolution pixels; blue is the amount and alpha
/// 0.5. Halving the image thus gives the same pixels as rendering it at the next level.
class RampEffect : public TestEffect {
public:
    static EffectInstancePtr BuildEffect(const NodePtr& node) { return std::make_shared<RampEffect>(node); }
    explicit RampEffect(const NodePtr& node, std::string label = "Ramp") : TestEffect(node, std::move(label), 0) {}

    static float valueAt(int x, int y, int channel, unsigned mipMapLevel = 0, float amount = 1.f) {
        const float size = static_cast<float>(1 << mipMapLevel);
        const float pixel[] = {(x + 0.5f) * size, (y + 0.5f) * size, amount, 0.5f};
        return pixel[channel];
    }

    RectD region{0., 0., 64., 48.};

    bool isGenerator() const override { return true; }
    StatusEnum getRegionOfDefinition(std::uint64_t, double, const RenderScale&, ViewIdx, RectD* rod) override {
        *rod = region;
        return eStatusOK;
    }

protected:
    Shader makeShader(const RenderActionArgs& args, const ImagePlaneDesc& /*plane*/) override {
        return [level = Image::getLevelFromScale(args.mappedScale.x), amount = amountAt(args.time)](
                   int x, int y, int c) { return valueAt(x, y, c, level, amount); };
    }
};

/// "test.Gain": multiplies every channel of its input by the amount.
class GainEffect : public TestEffect {
public:
    static EffectInstancePtr BuildEffect(const NodePtr& node) { return std::make_shared<GainEffect>(node); }
    explicit GainEffect(const NodePtr& node, std::string label = "Gain", int nInputs = 1)
        : TestEffect(node, std::move(label), nInputs) {}

    bool isFilter() const override { return true; }

protected:
    Shader makeShader(const RenderActionArgs& args, const ImagePlaneDesc& /*plane*/) override {
        return [source = readInput(0, args), gain = amountAt(args.time)](int x, int y, int channel) {
            return gain * source(x, y, channel);
        };
    }
};

/// A gain that runs `whenAborting` once, when an edit aborts the renders through it: the edit has seen whether the
/// node renders and keeps new renders out of it, and has not yet changed the input.
class ReconnectedGain : public GainEffect {
public:
    explicit ReconnectedGain(const NodePtr& node) : GainEffect(node, "ReconnectedGain") {}
    void abortAnyEvaluation(bool autoRestart) override {
        if (whenAborting) std::exchange(whenAborting, nullptr)();
        GainEffect::abortAnyEvaluation(autoRestart);
    }
    std::function<void()> whenAborting;
};

/// "test.Average": the mean of its inputs "A" and "B".
class AverageEffect : public TestEffect {
public:
    static EffectInstancePtr BuildEffect(const NodePtr& node) { return std::make_shared<AverageEffect>(node); }
    explicit AverageEffect(const NodePtr& node, std::string label = "Average")
        : TestEffect(node, std::move(label), 2) {}

protected:
    Shader makeShader(const RenderActionArgs& args, const ImagePlaneDesc& /*plane*/) override {
        return [a = readInput(0, args), b = readInput(1, args)](int x, int y, int channel) {
            return (a(x, y, channel) + b(x, y, channel)) / 2;
        };
    }
};

}  // namespace Ombrix::Test
