#pragma once

#include <array>
#include <map>
#include <memory>

#include "engine/EngineFwd.h"

namespace Ombrix {

// Script names that a node looks for among its effect's parameters.
constexpr char kParamFileName[] = "filename";
constexpr char kParamAvailableViews[] = "availableViews";
constexpr char kParamOutputChannels[] = "outputChannels";
constexpr char kParamSublabel[] = "OmbrixOfxParamStringSublabelName";

/// The entries of "GPU Rendering".
enum GpuChoiceEnum { eGpuChoiceEnabled, eGpuChoiceDisabled, eGpuChoiceDisabledIfBackground };

struct MaskSelector {
    KnobBoolWPtr enabled;
    KnobChoiceWPtr channel;
};

/// The parameters that the host adds to an effect, or that it runs for a plug-in. The effect owns them, and any may
/// be missing. Filled while the node is created.
struct HostParams {
    // The "Node" page.
    KnobPageWPtr nodePage;
    KnobStringWPtr label;
    KnobBoolWPtr hideInputs;
    KnobBoolWPtr forceCaching;
    KnobBoolWPtr preview;
    KnobBoolWPtr disable;
    KnobBoolWPtr highDefUpstream;
    KnobIntWPtr lifetimeRange;
    KnobBoolWPtr enableLifetime;
    KnobChoiceWPtr gpuRendering;
    KnobStringWPtr paramChangedCallback;
    KnobStringWPtr inputChangedCallback;
    KnobStringWPtr nodeCreatedCallback;
    KnobStringWPtr nodeRemovalCallback;
    KnobStringWPtr beforeFrameRenderCallback;
    KnobStringWPtr beforeRenderCallback;
    KnobStringWPtr afterFrameRenderCallback;
    KnobStringWPtr afterRenderCallback;

    // The "Info" page.
    KnobPageWPtr infoPage;
    KnobStringWPtr infoText;
    KnobButtonWPtr refreshInfo;

    // The main page.
    /// By input number; -1 is the output.
    std::map<int, KnobChoiceWPtr> layerChoices;
    std::map<int, MaskSelector> maskSelectors;
    KnobBoolWPtr processAllLayers;
    /// Red, green, blue and alpha.
    std::array<KnobBoolWPtr, 4> processChannels;
    /// The host, rather than the plug-in, applies `processChannels`.
    bool hostChannelSelector = false;
    KnobStringWPtr premultWarning;
    KnobDoubleWPtr mix;
    KnobButtonWPtr renderButton;

    // The plug-in's choice of a format.
    KnobChoiceWPtr formatChoice;
    KnobIntWPtr formatSize;
    KnobDoubleWPtr formatPar;
};

/// The parameter's value, or false, zero or the empty text when it is missing.
template <typename K>
auto valueOf(const std::weak_ptr<K>& param) {
    const std::shared_ptr<K> knob = param.lock();
    return knob ? knob->getValue() : typename K::DataType{};
}

/// Does nothing when the parameter is missing.
template <typename K>
void setValueOf(const std::weak_ptr<K>& param, const typename K::DataType& value) {
    if (const std::shared_ptr<K> knob = param.lock()) knob->setValue(value);
}

template <typename K>
bool isParam(const std::weak_ptr<K>& param, const KnobI* knob) {
    return knob && param.lock().get() == knob;
}

}  // namespace Ombrix
