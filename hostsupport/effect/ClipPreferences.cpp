// What an instance proposes for the depth, components, rate and format of its clips, and the action that amends it.

#include <algorithm>
#include <cmath>
#include <optional>

#include "hostsupport/effect/BitDepth.h"
#include "hostsupport/effect/Host.h"
#include "hostsupport/effect/Instance.h"

namespace OFX::Host::ImageEffect {
namespace {

using Property::eDouble, Property::eInt, Property::eString, Property::Set;

/// What the inputs, taken together, offer.
struct InputSurvey {
    std::string deepest = kOfxBitDepthNone;
    std::string mostChromatic = kOfxImageComponentNone;
    // Empty means that no RGBA input offered premultiplied or unpremultiplied; an opaque one is
    // not recorded. setDefaultClipPreferences then chooses a value.
    std::string premult;
    double frameRate = 0;
};

void mergePremult(std::string& premult, const std::string& offered) {
    // Premultiplied replaces whatever was gathered, while unpremultiplied only fills an empty
    // value, so the two give premultiplied in either order.
    if (offered == kOfxImageAlphaPremultiplied || (offered == kOfxImageAlphaUnPremultiplied && premult.empty()))
        premult = offered;
}

InputSurvey surveyInputs(const Instance& effect) {
    InputSurvey survey;
    // The effect's own rate is a floor: with 25 here, connected inputs of 24 and 30 yield 30, and
    // one of 24 alone leaves 25.
    survey.frameRate = effect.getFrameRate();
    bool found = false;
    for (const auto& [name, clip] : effect.getClips()) {
        if (clip->isOutput()) continue;
        const bool connected = clip->getConnected();
        if (connected) survey.frameRate = std::max(survey.frameRate, clip->getFrameRate());

        const std::string components = clip->findSupportedComp(clip->getUnmappedComponents());
        // A clip without chromatic components has no say in depth, components or
        // premultiplication, though a connected one has already counted towards the frame rate.
        if (!effect.isChromaticComponent(components)) continue;
        if (components == kOfxImageComponentRGBA && (connected || survey.premult.empty()))
            mergePremult(survey.premult, clip->getPremult());
        if (!connected) continue;

        found = true;
        survey.deepest = FindDeepestBitDepth(survey.deepest, clip->getUnmappedBitDepth());
        // Colour on one side and alpha on the other need all four channels. With RGB held and
        // alpha arriving, the two tests differ, RGBA is stored and the next line keeps it; without
        // this step RGB would win and the alpha would be dropped.
        if ((survey.mostChromatic == kOfxImageComponentAlpha) != (components == kOfxImageComponentAlpha))
            survey.mostChromatic = kOfxImageComponentRGBA;
        survey.mostChromatic = effect.findMostChromaticComponents(survey.mostChromatic, components);
    }
    // With no connected chromatic input, the initial none values would otherwise be proposed for
    // the output, so RGBA and float stand in. Frame rate and premultiplication keep what the loop
    // gathered.
    if (!found) {
        survey.mostChromatic = kOfxImageComponentRGBA;
        survey.deepest = kOfxBitDepthFloat;
    }
    return survey;
}

std::vector<const ClipInstance*> connectedInputs(const Instance& effect) {
    std::vector<const ClipInstance*> inputs;
    for (const auto& [name, clip] : effect.getClips()) {
        if (!clip->isOutput() && clip->getConnected()) inputs.push_back(clip);
    }
    return inputs;
}

/// The first input's value. Throws when the inputs must agree and do not.
std::optional<double> inputsValue(const std::vector<const ClipInstance*>& inputs, double (ClipInstance::*read)() const,
                                  bool mustAgree) {
    // An empty result lets each caller supply its own default through value_or. The early return
    // also keeps front() and begin() + 1 below valid.
    if (inputs.empty()) return std::nullopt;
    const double first = (inputs.front()->*read)();
    const auto differs = [&](const ClipInstance* clip) { return (clip->*read)() != first; };
    if (mustAgree && std::any_of(inputs.begin() + 1, inputs.end(), differs))
        throw Property::Exception(kOfxStatErrValue);
    return first;
}

/// That of the first mandatory input, or else the project's, in pixels.
OfxRectI proposedFormat(const Instance& effect, const std::vector<const ClipInstance*>& inputs) {
    for (const ClipInstance* clip : inputs) {
        if (!clip->isOptional()) return clip->getFormat();
    }
    OfxPointD offset{}, extent{};
    effect.getProjectOffset(offset.x, offset.y);
    effect.getProjectExtent(extent.x, extent.y);
    // Dividing x by the pixel aspect ratio turns the project's size into pixels: an extent of 1920
    // at a ratio of 2 becomes 960. Zero or NaN skips the division, whose result could not be cast
    // to int.
    if (const double par = effect.getProjectPixelAspectRatio(); par != 0 && !std::isnan(par)) {
        offset.x /= par;
        extent.x /= par;
    }
    // The far edges are rounded from offset plus extent, not from the rounded offset: 10.6 and
    // 99.8 give 11 and 110.
    return {static_cast<int>(offset.x + 0.5), static_cast<int>(offset.y + 0.5),
            static_cast<int>(offset.x + 0.5 + extent.x), static_cast<int>(offset.y + 0.5 + extent.y)};
}

bool isAnyOf(const std::string& text, std::initializer_list<std::string_view> choices) {
    return std::find(choices.begin(), choices.end(), text) != choices.end();
}

}  // namespace

bool Instance::isChromaticComponent(const std::string& components) const {
    return isAnyOf(components, {kOfxImageComponentRGBA, kOfxImageComponentRGB, kOmbrixOfxImageComponentXY,
                                kOfxImageComponentAlpha});
}

// Host, effect and context must all allow it. Without a global host the answer is false before the
// pointer is used, and the contexts listed here rule it out whatever the effect declares.
bool Instance::canCurrentlyHandleMultipleClipDepths() const {
    return gImageEffectHost &&
           gImageEffectHost->getProperties().getIntProperty(kOfxImageEffectPropMultipleClipDepths) != 0 &&
           supportsMultipleClipDepths() &&
           !isAnyOf(_context,
                    {kOfxImageEffectContextFilter, kOfxImageEffectContextGenerator, kOfxImageEffectContextTransition,
                     kOfxImageEffectContextPaint, kOfxImageEffectContextRetimer});
}

// Tries the depth itself, then its fallbacks in order of preference. Short prefers float to byte,
// so an effect that supports only those two gets float for a short clip and loses no precision.
// Half is not a fallback for any other depth, and a depth that is neither supported nor in the
// table comes back as none.
std::string Instance::bestSupportedDepth(const std::string& depth) const {
    static const std::map<std::string, std::vector<const char*>> fallbacks = {
        {kOfxBitDepthFloat, {kOfxBitDepthShort, kOfxBitDepthByte}},
        {kOfxBitDepthHalf, {kOfxBitDepthFloat, kOfxBitDepthShort, kOfxBitDepthByte}},
        {kOfxBitDepthShort, {kOfxBitDepthFloat, kOfxBitDepthByte}},
        {kOfxBitDepthByte, {kOfxBitDepthShort, kOfxBitDepthFloat}},
    };
    if (isPixelDepthSupported(depth)) return depth;
    if (const auto found = fallbacks.find(depth); found != fallbacks.end()) {
        for (const char* fallback : found->second) {
            if (isPixelDepthSupported(fallback)) return fallback;
        }
    }
    return kOfxBitDepthNone;
}

// RGBA beats RGB whichever argument holds it. If neither occurs, `a` is kept unless it is none, so
// the order matters for other pairs: XY with alpha gives XY, alpha with XY gives alpha.
std::string Instance::findMostChromaticComponents(const std::string& a, const std::string& b) const {
    if (a == kOfxImageComponentNone) return b;
    for (const char* components : {kOfxImageComponentRGBA, kOfxImageComponentRGB}) {
        if (a == components || b == components) return components;
    }
    return a;
}

// One survey, taken before any clip is changed, serves all clips. For mandatory byte and float
// inputs of an effect that supports both depths, both become float when a single depth is
// required; otherwise the byte one stays byte, while chromatic output and optional clips take
// float.
void Instance::setDefaultClipPreferences() {
    const bool multipleDepths = canCurrentlyHandleMultipleClipDepths();
    const InputSurvey inputs = surveyInputs(*this);
    const std::string deepest = bestSupportedDepth(inputs.deepest);
    std::string premult = inputs.premult;

    for (const auto& [name, clip] : _clips) {
        std::string components = clip->findSupportedComp(clip->getUnmappedComponents());
        if (!isChromaticComponent(components)) {
            clip->setPixelDepth(clip->getUnmappedBitDepth());
        } else if (clip->isOutput() || clip->isOptional()) {
            components = clip->findSupportedComp(inputs.mostChromatic);
            clip->setPixelDepth(deepest);
            // When the inputs settled nothing, an output that carries alpha is proposed as
            // premultiplied. An RGB output leaves the value empty, which becomes opaque below.
            if (clip->isOutput() && premult.empty() &&
                isAnyOf(components, {kOfxImageComponentRGBA, kOfxImageComponentAlpha}))
                premult = kOfxImageAlphaPremultiplied;
        } else {
            clip->setPixelDepth(multipleDepths ? bestSupportedDepth(clip->getUnmappedBitDepth()) : deepest);
        }
        clip->setComponents(components);
    }

    // These members hold the proposal until the action amends it, and stay as they are if the
    // action fails. Resetting the two flags keeps the answers of an earlier run from lingering.
    _outputFrameRate = inputs.frameRate;
    _outputFielding = getDefaultOutputFielding();
    _outputPreMultiplication = premult.empty() ? kOfxImageOpaque : premult;
    _continuousSamples = false;
    _frameVarying = false;
}

void Instance::addOutputPreferenceArgs(Set& outArgs) {
    outArgs.addProperties({
        {kOfxImageEffectPropFrameRate, eDouble, 1, "1"},
        {kOfxImageEffectPropPreMultiplication, eString, 1},
        {kOfxImageClipPropFieldOrder, eString, 1},
        {kOfxImageClipPropContinuousSamples, eInt, 1},
        {kOfxImageEffectFrameVarying, eInt, 1},
        {kOfxImageClipPropFormat, eInt, 4},
    });
}

void Instance::addClipPreferenceArgs(Set& outArgs, const std::string& clipName, const std::string& components,
                                     const std::string& depth, double pixelAspectRatio) {
    // The clip's name after a fixed prefix tells its properties apart, and getClipPreferences
    // rebuilds the same names to read the answers. The strings are locals so that the c_str()
    // pointers outlive the call below.
    const std::string componentsName = kOfxImageClipPropComponentsPrefix + clipName;
    const std::string depthName = kOfxImageClipPropDepthPrefix + clipName;
    const std::string parName = kOfxImageClipPropPARPrefix + clipName;
    outArgs.addProperties({
        {componentsName.c_str(), eString, 0},
        {depthName.c_str(), eString, 1, depth.c_str()},
        {parName.c_str(), eDouble, 1, "1"},
    });
    outArgs.setStringProperty(componentsName, components);
    outArgs.setDoubleProperty(parName, pixelAspectRatio);
}

void Instance::setupClipPreferencesArgs(Set& outArgs) {
    // Must come first, as the code below reads the output members and the clips' components and
    // depths that this call sets.
    setDefaultClipPreferences();
    const auto inputs = connectedInputs(*this);
    const bool multiplePARs = supportsMultipleClipPARs();
    // Unless the effect supports differing ratios, connected inputs that disagree raise an
    // exception here, before the action is sent but after the clips have taken their defaults.
    const double outputPar =
        inputsValue(inputs, &ClipInstance::getAspectRatio, !multiplePARs).value_or(getProjectPixelAspectRatio());
    // Rates must agree in every case, and the inputs' common rate replaces the surveyed one: an
    // effect at 30 with connected inputs at 24 proposes 24.
    const double frameRate = inputsValue(inputs, &ClipInstance::getFrameRate, true).value_or(_outputFrameRate);

    addOutputPreferenceArgs(outArgs);
    outArgs.setStringProperty(kOfxImageClipPropFieldOrder, _outputFielding);
    outArgs.setStringProperty(kOfxImageEffectPropPreMultiplication, _outputPreMultiplication);
    outArgs.setDoubleProperty(kOfxImageEffectPropFrameRate, frameRate);
    outArgs.setRect(kOfxImageClipPropFormat, proposedFormat(*this, inputs));
    for (const auto& [name, clip] : _clips) {
        const double par = multiplePARs && !clip->isOutput() ? clip->getAspectRatio() : outputPar;
        addClipPreferenceArgs(outArgs, name, clip->getComponents(), clip->getPixelDepth(), par);
    }
}

bool Instance::getClipPreferences() {
    Set outArgs;
    setupClipPreferencesArgs(outArgs);
    // On failure the clips and output members keep the defaults just set, and _clipPrefsDirty is
    // left untouched.
    if (!succeeded(send(kOfxImageEffectActionGetClipPreferences, nullptr, &outArgs))) return false;

    for (const auto& [name, clip] : _clips) {
        clip->setPixelDepth(outArgs.getStringProperty(kOfxImageClipPropDepthPrefix + name));
        clip->setComponents(outArgs.getStringProperty(kOfxImageClipPropComponentsPrefix + name));
    }
    _outputFrameRate = outArgs.getDoubleProperty(kOfxImageEffectPropFrameRate);
    _outputFielding = outArgs.getStringProperty(kOfxImageClipPropFieldOrder);
    _outputPreMultiplication = outArgs.getStringProperty(kOfxImageEffectPropPreMultiplication);
    _continuousSamples = outArgs.getIntProperty(kOfxImageClipPropContinuousSamples) != 0;
    _frameVarying = outArgs.getIntProperty(kOfxImageEffectFrameVarying) != 0;
    _clipPrefsDirty = false;
    return true;
}

}  // namespace OFX::Host::ImageEffect
