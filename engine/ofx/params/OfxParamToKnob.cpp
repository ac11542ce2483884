/*
 * Copies changes of a knob's presentation and ranges into the properties that the plug-in reads.
 * `connectDynamicProperties` needs a bound knob and sets up the connections; from then on each
 * signal writes its property through `relay`, which drops the write if another copy is under way.
 * The two animation flags are not stored but worked out from the slice whenever they are asked
 * for.
 */
#include "engine/ofx/params/OfxParamToKnob.h"

#include <algorithm>

#include "engine/base/math/Saturate.h"
#include "engine/knobs/core/KnobI.h"

namespace Ombrix {
namespace {

using OFX::Host::Property::Set;
using Signals = KnobSignalSlotHandler;

/// A property that is written again from the knob whenever the signal comes.
struct MirroredProperty {
    // Takes no arguments; signals that carry values are connected separately.
    void (Signals::*signal)();
    // A plain function pointer, so the lambdas in the table must not capture anything.
    void (*write)(const KnobI& knob, Set& properties);
};

// The connections keep references to these entries, which therefore need static lifetime. The
// enabled state is read from dimension 0 alone and stands for the whole knob.
constexpr MirroredProperty kMirroredProperties[] = {
    {&Signals::labelChanged, [](const KnobI& knob, Set& set) { set.setStringProperty(kOfxPropLabel, knob.getLabel()); }},
    {&Signals::secretChanged,
     [](const KnobI& knob, Set& set) { set.setIntProperty(kOfxParamPropSecret, knob.getIsSecret()); }},
    {&Signals::enabledChanged,
     [](const KnobI& knob, Set& set) { set.setIntProperty(kOfxParamPropEnabled, knob.isEnabled(0)); }},
    {&Signals::helpChanged,
     [](const KnobI& knob, Set& set) { set.setStringProperty(kOfxParamPropHint, knob.getHintToolTip()); }},
    {&Signals::inViewerContextLabelChanged,
     [](const KnobI& knob, Set& set) {
         set.setStringProperty(kOmbrixOfxParamPropInViewerContextLabel, knob.getInViewerContextLabel());
     }},
    {&Signals::viewerContextSecretChanged,
     [](const KnobI& knob, Set& set) {
         set.setIntProperty(kOmbrixOfxParamPropInViewerContextSecret, knob.getInViewerContextSecret());
     }},
};

}  // namespace

void* OfxParamToKnob::getCustomOverlayInteractEntryPoint() {
    return getHostParamInstance().getProperties().getPointerProperty(kOfxParamPropInteractV1);
}

void OfxParamToKnob::connectDynamicProperties() {
    const KnobIPtr knob = getKnob();
    const KnobSignalSlotHandlerPtr handler = knob ? knob->getSignalSlotHandler() : nullptr;
    if (!handler) return;

    Set& properties = getHostParamInstance().getProperties();
    // One hook serves both properties and tells them apart by name.
    properties.setGetHook(kOfxParamPropIsAnimating, &_animationState);
    properties.setGetHook(kOfxParamPropIsAutoKeying, &_animationState);

    for (const MirroredProperty& mirrored : kMirroredProperties) {
        // With `this` as context, Qt drops the connection when the adapter is destroyed, so the
        // captured references are not used after that.
        connect(handler.get(), mirrored.signal, this, [this, &mirrored, &properties] {
            // The knob is fetched again instead of captured, so that the connection does not keep
            // it alive.
            if (const KnobIPtr changed = getKnob()) relay([&] { mirrored.write(*changed, properties); });
        });
    }
    connect(handler.get(), &Signals::evaluateOnChangeChanged, this, [this, &properties](bool evaluate) {
        relay([&] { properties.setIntProperty(kOfxParamPropEvaluateOnChange, evaluate); });
    });
    connect(handler.get(), &Signals::minMaxChanged, this, [this](double min, double max, int dimension) {
        writeRange(kOfxParamPropMin, kOfxParamPropMax, min, max, dimension);
    });
    connect(handler.get(), &Signals::displayMinMaxChanged, this, [this](double min, double max, int dimension) {
        writeRange(kOfxParamPropDisplayMin, kOfxParamPropDisplayMax, min, max, dimension);
    });
}

void OfxParamToKnob::writeRange(const char* minProperty, const char* maxProperty, double min, double max,
                                int dimension) {
    // A shared knob also signals for the dimensions of its other parts. With a slice of 2 and 3,
    // dimension 1 is ignored and dimension 3 becomes index 1.
    if (!_slice.contains(dimension)) return;

    Set& properties = getHostParamInstance().getProperties();
    const int index = dimension - _slice.first;
    relay([&] {
        // The type of the minimum decides for both limits. The signal brings doubles, so an
        // integer parameter gets them saturated to the range of int.
        if (properties.fetchIntProperty(minProperty)) {
            properties.setIntProperty(minProperty, saturateToInt(min), index);
            properties.setIntProperty(maxProperty, saturateToInt(max), index);
        } else {
            properties.setDoubleProperty(minProperty, min, index);
            properties.setDoubleProperty(maxProperty, max, index);
        }
    });
}

int OfxParamToKnob::AnimationState::getIntProperty(const std::string& name, int /*index*/) const {
    const KnobIPtr knob = _adapter.getKnob();
    if (!knob || !knob->isAnimationEnabled()) return 0;

    // Any other name is answered as "is animating".
    const bool onlyBetweenKeys = name == kOfxParamPropIsAutoKeying;
    for (int dimension = _adapter._slice.first; dimension < _adapter._slice.end(); ++dimension) {
        // One dimension is enough for a yes, but one driven by an expression does not count, even
        // if it is animated.
        if (!knob->isAnimated(dimension) || knob->hasExpression(dimension)) continue;
        // Auto-keying also asks that the current value be interpolated, not one that lies on a
        // key.
        if (!onlyBetweenKeys || knob->getAnimationLevel(dimension) == eAnimationLevelInterpolatedValue) return 1;
    }
    return 0;
}

void OfxParamToKnob::AnimationState::getIntPropertyN(const std::string& name, int* values, int count) const {
    // Writes one value at most: a count of 4 fills `values[0]` alone, and zero or a negative count
    // fills nothing.
    std::fill_n(values, std::clamp(count, 0, 1), getIntProperty(name, 0));
}

}  // namespace Ombrix
