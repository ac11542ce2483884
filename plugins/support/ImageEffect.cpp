/*
 * Turns the typed calls of a plug-in into OpenFX suite calls and property writes. Descriptors and
 * instances resolve their property set and parameter set from the host handle at construction, and
 * later definitions and fetches go through those. The classes for out-arguments hold a property
 * set and write each answer into it under a name that may carry a clip name as suffix. A failed
 * define or fetch leaves as Failure through check, while the message methods swallow every
 * exception. The virtual actions at the end are defaults that leave their out-arguments untouched,
 * so an instance overrides just what it needs besides render.
 */
#include "plugins/support/ImageEffect.h"

#include <cstdio>

#include "ofx/Properties.h"
#include "ofx/Values.h"
#include "plugins/support/Error.h"
#include "plugins/support/Suites.h"

namespace fx {

namespace {
// Runs inside the constructors' initialiser lists, so a failing host call throws out of the
// constructor and no half-built object is left behind.
PropertySet effectProperties(OfxImageEffectHandle handle) {
    OfxPropertySetHandle props = nullptr;
    check(suites().effect->getPropertySet(handle, &props), "Reading an effect's properties");
    return PropertySet(props);
}

// The parameter suite defines and finds parameters through this handle, not through the effect
// handle, which is why it is kept separately.
OfxParamSetHandle effectParams(OfxImageEffectHandle handle) {
    OfxParamSetHandle params = nullptr;
    check(suites().effect->getParamSet(handle, &params), "Reading an effect's parameters");
    return params;
}
}  // namespace

// Both helpers take the constructor argument rather than handle_, so they do not depend on the
// order in which the members are initialised.
EffectDescriptor::EffectDescriptor(OfxImageEffectHandle handle)
    : handle_(handle), props_(effectProperties(handle)), params_(effectParams(handle)) {}

void EffectDescriptor::setLabels(const std::string& label, const std::string& shortLabel,
                                 const std::string& longLabel) {
    // Only the short and long labels have a fallback: setLabels("Soft Glow", "Glow") writes "Glow"
    // as the short label and "Soft Glow" as the other two.
    props_.setString(kOfxPropLabel, label);
    props_.setString(kOfxPropShortLabel, shortLabel.empty() ? label : shortLabel);
    props_.setString(kOfxPropLongLabel, longLabel.empty() ? label : longLabel);
}

void EffectDescriptor::setGrouping(const std::string& grouping) {
    props_.setString(kOfxImageEffectPluginPropGrouping, grouping);
}

void EffectDescriptor::setDescription(const std::string& text) {
    props_.setString(kOfxPropPluginDescription, text);
}

void EffectDescriptor::setSupportedContexts(const std::vector<std::string>& contexts) {
    props_.setStrings(kOfxImageEffectPropSupportedContexts, contexts);
}

void EffectDescriptor::setSupportedPixelDepths(const std::vector<std::string>& depths) {
    props_.setStrings(kOfxImageEffectPropSupportedPixelDepths, depths);
}

void EffectDescriptor::setRenderThreadSafety(const char* safety) {
    props_.setString(kOfxImageEffectPluginRenderThreadSafety, safety);
}

void EffectDescriptor::setHostFrameThreading(bool on) {
    // The property is an int, so the bool is stored as 0 or 1; the other on/off setters below do
    // the same.
    props_.setInt(kOfxImageEffectPluginPropHostFrameThreading, on);
}

void EffectDescriptor::setSupportsTiles(bool on) {
    props_.setInt(kOfxImageEffectPropSupportsTiles, on);
}

void EffectDescriptor::setSupportsMultiResolution(bool on) {
    props_.setInt(kOfxImageEffectPropSupportsMultiResolution, on);
}

void EffectDescriptor::setSupportsMultipleClipDepths(bool on) {
    props_.setInt(kOfxImageEffectPropMultipleClipDepths, on);
}

void EffectDescriptor::setSupportsMultipleClipPARs(bool on) {
    props_.setInt(kOfxImageEffectPropSupportsMultipleClipPARs, on);
}

void EffectDescriptor::setTemporalClipAccess(bool on) {
    props_.setInt(kOfxImageEffectPropTemporalClipAccess, on);
}

// Takes an int rather than a bool because OpenFX has a third value, 2, for an effect that prefers
// sequential frames without requiring them.
void EffectDescriptor::setSequentialRender(int preference) {
    props_.setInt(kOfxImageEffectInstancePropSequentialRender, preference);
}

void EffectDescriptor::setMultiPlanar(bool on) {
    props_.setInt(kFnOfxImageEffectPropMultiPlanar, on);
}

void EffectDescriptor::setPassThroughComponents(int level) {
    props_.setInt(kFnOfxImageEffectPropPassThroughComponents, level);
}

ClipDescriptor EffectDescriptor::defineClip(const std::string& name) {
    OfxPropertySetHandle props = nullptr;
    // The host fills `props` with the new clip's property set. The joined message is a temporary
    // that lives until check returns, so its c_str() stays valid for the call.
    check(suites().effect->clipDefine(handle_, name.c_str(), &props), ("Defining the clip " + name).c_str());
    return ClipDescriptor(PropertySet(props));
}

ParamDescriptor EffectDescriptor::defineParam(const char* type, const std::string& name) {
    OfxPropertySetHandle props = nullptr;
    // `type` is handed on unchanged, so an unsupported type or a rejected name shows up as a
    // Failure that names the parameter.
    check(suites().parameter->paramDefine(params_, type, name.c_str(), &props),
          ("Defining the parameter " + name).c_str());
    return ParamDescriptor(name, PropertySet(props));
}

ParamDescriptor EffectDescriptor::definePage(const std::string& name) {
    // To the host a page is one more parameter, so it needs no suite call of its own.
    return defineParam(kOfxParamTypePage, name);
}

void EffectDescriptor::addToPage(const ParamDescriptor& page, const std::string& childName) {
    // The current number of children is the index of the next one, so names are appended in call
    // order: with two children present, n is 2 and the new name becomes the third. A negative
    // count is raised to 0.
    const int n = std::max(0, page.properties().dimension(kOfxParamPropPageChild));
    page.properties().setString(kOfxParamPropPageChild, childName, n);
}

void ClipPreferences::setComponents(const std::string& clip, const std::string& components) {
    // The property is addressed by the prefix followed directly by the clip name, so `clip` must
    // be spelled exactly as in defineClip. The depth, aspect ratio, components, region and
    // frame-range setters build their names the same way.
    out_.setString((kOfxImageClipPropComponentsPrefix + clip).c_str(), components);
}

void ClipPreferences::setPixelDepth(const std::string& clip, const std::string& depth) {
    out_.setString((kOfxImageClipPropDepthPrefix + clip).c_str(), depth);
}

void ClipPreferences::setPixelAspectRatio(const std::string& clip, double par) {
    out_.setDouble((kOfxImageClipPropPARPrefix + clip).c_str(), par);
}

void ClipPreferences::setOutputPremultiplication(const std::string& premult) {
    // Premultiplication, frame rate, frame varying and format describe the output alone, so their
    // property names carry no clip name.
    out_.setString(kOfxImageEffectPropPreMultiplication, premult);
}

void ClipPreferences::setOutputFrameRate(double fps) {
    out_.setDouble(kOfxImageEffectPropFrameRate, fps);
}

void ClipPreferences::setOutputFrameVarying(bool on) {
    out_.setInt(kOfxImageEffectFrameVarying, on);
}

void ClipPreferences::setOutputFormat(const OfxRectI& format) {
    out_.setInts(kOfxImageClipPropFormat, {format.x1, format.y1, format.x2, format.y2});
}

void ClipComponents::set(const std::string& clip, const std::vector<std::string>& components) {
    out_.setStrings((kFnOfxNeededCompPrefix + clip).c_str(), components);
}

void ClipComponents::setPassThrough(const std::string& clip, double time, int view) {
    // The three properties together name one source. Time and view are written even when the clip
    // name is empty.
    out_.setString(kFnOfxImageEffectPropPassThroughClip, clip);
    out_.setDouble(kFnOfxImageEffectPropPassThroughTime, time);
    out_.setInt(kFnOfxImageEffectPropPassThroughView, view);
}

void RegionsOfInterest::set(const std::string& clip, const OfxRectD& region) {
    out_.setRectD((kOfxImageClipPropRoIPrefix + clip).c_str(), region);
}

void FramesNeeded::set(const std::string& clip, const std::vector<OfxRangeD>& ranges) {
    // Flattens the ranges into one list of doubles, first and last alternating: {1, 3} and {7, 7}
    // become 1, 3, 7, 7. A single frame is a range with equal ends.
    std::vector<double> values;
    for (const auto& r : ranges) {
        values.push_back(r.min);
        values.push_back(r.max);
    }
    out_.setDoubles((kOfxImageClipPropFrameRangePrefix + clip).c_str(), values);
}

ImageEffect::ImageEffect(OfxImageEffectHandle handle)
    : handle_(handle), props_(effectProperties(handle)), params_(effectParams(handle)) {
    // Read in the body, once props_ exists. The general context stands in when the property gives
    // no value.
    context_ = props_.getStringOr(kOfxImageEffectPropContext, kOfxImageEffectContextGeneral);
}

Clip ImageEffect::fetchClip(const std::string& name) const {
    OfxImageClipHandle clip = nullptr;
    OfxPropertySetHandle props = nullptr;
    // Fills the clip handle and its property set in one call. Nothing is cached, so each fetch
    // asks the host again.
    check(suites().effect->clipGetHandle(handle_, name.c_str(), &clip, &props), ("Fetching the clip " + name).c_str());
    return Clip(name, clip, PropertySet(props));
}

Param ImageEffect::fetchParam(const std::string& name) const {
    OfxParamHandle param = nullptr;
    OfxPropertySetHandle props = nullptr;
    // Looks the name up in params_, the parameter set resolved by the constructor.
    check(suites().parameter->paramGetHandle(params_, name.c_str(), &param, &props),
          ("Fetching the parameter " + name).c_str());
    return Param(param, PropertySet(props));
}

bool ImageEffect::aborted() const {
    // The suite returns a flag here, not an OfxStatus. Passing it through check would turn a
    // request to stop into a Failure.
    return suites().effect->abort(handle_) != 0;
}

void ImageEffect::throwIfAborted() const {
    // Aborted does not derive from Failure, so a handler for Failure lets it pass. It unwinds the
    // render, so buffers and images held there should be released by destructors.
    if (aborted()) throw Aborted();
}

namespace {
// The text goes through "%s", so that a % in a file name is not read as a conversion.
void post(const ImageEffect& effect, const char* type, const std::string& text, bool persistent) {
    // Picks the newest message suite available and falls back to stderr. The host's reply is
    // discarded, so a message type that asks a question cannot deliver its answer through here.
    const Suites& s = suites();
    void* handle = effect.handle();
    if (s.message2) {
        if (persistent)
            s.message2->setPersistentMessage(handle, type, nullptr, "%s", text.c_str());
        else
            s.message2->message(handle, type, nullptr, "%s", text.c_str());
    } else if (s.message1) {
        // Version 1 of the suite has no persistent messages, so a persistent request is shown as
        // an ordinary one.
        s.message1->message(handle, type, nullptr, "%s", text.c_str());
    } else {
        std::fprintf(stderr, "%s\n", text.c_str());
    }
}
}  // namespace

void ImageEffect::message(const char* type, const std::string& text) const {
    // Reporting an error must not raise another one, for instance while a Failure is already being
    // handled; the text is then lost silently.
    try {
        post(*this, type, text, false);
    } catch (...) {
    }
}

void ImageEffect::setPersistentMessage(const char* type, const std::string& text) const {
    try {
        post(*this, type, text, true);
    } catch (...) {
    }
}

void ImageEffect::clearPersistentMessage() const {
    try {
        // Without version 2 there is nothing to clear, since post could not have set a persistent
        // message.
        if (suites().message2) suites().message2->clearPersistentMessage(handle_);
    } catch (...) {
    }
}

OfxPointD ImageEffect::projectSize() const {
    // Index 0 is x and index 1 is y, each falling back to 0 on its own. Test for a zero size
    // before dividing by it.
    return {props_.getDoubleOr(kOfxImageEffectPropProjectSize, 0, 0),
            props_.getDoubleOr(kOfxImageEffectPropProjectSize, 0, 1)};
}

OfxPointD ImageEffect::projectOffset() const {
    return {props_.getDoubleOr(kOfxImageEffectPropProjectOffset, 0, 0),
            props_.getDoubleOr(kOfxImageEffectPropProjectOffset, 0, 1)};
}

// An override must fill `rod` before it returns true; with false the rectangle is left as it came
// in. The other bool actions below follow the same pattern with their own out-arguments.
bool ImageEffect::getRegionOfDefinition(const TimeAndScale&, OfxRectD&) {
    return false;
}
void ImageEffect::getRegionsOfInterest(const TimeAndScale&, const OfxRectD&, RegionsOfInterest&) {}
bool ImageEffect::getFramesNeeded(double, FramesNeeded&) {
    return false;
}
bool ImageEffect::getClipPreferences(ClipPreferences&) {
    return false;
}
bool ImageEffect::getTimeDomain(OfxRangeD&) {
    return false;
}
// False means the output must be rendered; `clip` and `time` then carry no answer.
bool ImageEffect::isIdentity(const IsIdentityArguments&, std::string&, double&) {
    return false;
}
bool ImageEffect::getTransform(const TimeAndScale&, std::string&, double[9]) {
    return false;
}
bool ImageEffect::getClipComponents(const TimeAndScale&, ClipComponents&) {
    return false;
}
// These notifications do nothing here, so an override need not call the base version.
void ImageEffect::beginSequenceRender(const SequenceArguments&) {}
void ImageEffect::endSequenceRender(const SequenceArguments&) {}
void ImageEffect::changedParam(const ChangeArguments&, const std::string&) {}
void ImageEffect::changedClip(const ChangeArguments&, const std::string&) {}
void ImageEffect::beginChanged(const std::string&) {}
void ImageEffect::endChanged(const std::string&) {}
void ImageEffect::purgeCaches() {}
void ImageEffect::syncPrivateData() {}

}  // namespace fx
