/*
 * Describes clips to plug-ins through property sets. A descriptor starts from a fixed table of
 * rows; an instance copies the descriptor's set, adds the stream rows and hooks itself to them. A
 * plug-in's read of a hooked property then arrives at one of the typed getters below, which calls
 * the matching virtual method of the clip, so the value is as current as the subclass makes it.
 * Writes to the label, the hint and the secret flag come back through notify. Errors inside the
 * hooks leave as property exceptions that carry an OFX status.
 */
#include "hostsupport/effect/Clip.h"

#include "hostsupport/effect/ActionArgs.h"
#include "hostsupport/effect/Instance.h"
#include "hostsupport/property/HookValues.h"

namespace OFX::Host::ImageEffect {
namespace {

using Property::eDouble, Property::eInt, Property::eString, Property::Exception;

const Property::PropSpecs descriptorProperties = {
    {kOfxPropType, eString, 1, kOfxTypeClip},
    {kOfxPropName, eString, 1},
    {kOfxPropLabel, eString, 1},
    {kOfxParamPropSecret, eInt, 1},
    {kOfxParamPropHint, eString, 1},
    {kOfxPropShortLabel, eString, 1},
    {kOfxPropLongLabel, eString, 1},
    {kOfxImageEffectPropSupportedComponents, eString, 0},
    {kOfxImageEffectPropTemporalClipAccess, eInt, 1},
    {kOfxImageClipPropOptional, eInt, 1},
    {kOfxImageClipPropIsMask, eInt, 1},
    {kOfxImageClipPropFieldExtraction, eString, 1, kOfxFieldDoubled},
    {kOfxImageEffectPropSupportsTiles, eInt, 1, "1"},
    {kFnOfxImageEffectCanTransform, eInt, 1},
    {kOfxImageEffectPropCanDistort, eInt, 1},
};

/// What an instance adds. All of them are computed on each read.
const Property::PropSpecs streamProperties = {
    {kOfxImageEffectPropPixelDepth, eString, 1, kOfxBitDepthNone},
    {kOfxImageEffectPropComponents, eString, 1, kOfxImageComponentNone},
    {kOfxImageClipPropUnmappedPixelDepth, eString, 1, kOfxBitDepthNone},
    {kOfxImageClipPropUnmappedComponents, eString, 1, kOfxImageComponentNone},
    {kOfxImageEffectPropPreMultiplication, eString, 1, kOfxImageOpaque},
    {kOfxImagePropPixelAspectRatio, eDouble, 1, "1"},
    {kOfxImageEffectPropFrameRate, eDouble, 1, "25"},
    {kOfxImageEffectPropFrameRange, eDouble, 2},
    {kOfxImageClipPropFieldOrder, eString, 1, kOfxFieldNone},
    {kOfxImageClipPropConnected, eInt, 1},
    {kOfxImageEffectPropUnmappedFrameRange, eDouble, 2},
    {kOfxImageEffectPropUnmappedFrameRate, eDouble, 1, "25"},
    {kOfxImageClipPropContinuousSamples, eInt, 1},
    {kOfxImageClipPropThumbnail, eInt, 1},
    {kOfxImageEffectPropPixelOrder, eInt, 1},
    {kFnOfxImageEffectClipPropPlanesPresent, eString, 0},
    {kOfxImageClipPropFormat, eInt, 4},
};

// Single values return at once; only the two ranges go on to the shared start and end below. A
// frame range of 1 to 100 becomes {1, 100}, so index 0 is the start and index 1 the end.
Property::HookDoubles streamDoubles(const ClipInstance& clip, const std::string& name) {
    if (name == kOfxImagePropPixelAspectRatio) return {clip.getAspectRatio()};
    if (name == kOfxImageEffectPropFrameRate) return {clip.getFrameRate()};
    if (name == kOfxImageEffectPropUnmappedFrameRate) return {clip.getUnmappedFrameRate()};

    double start = 0, end = 0;
    if (name == kOfxImageEffectPropFrameRange) {
        clip.getFrameRange(start, end);
    } else if (name == kOfxImageEffectPropUnmappedFrameRange) {
        clip.getUnmappedFrameRange(start, end);
    } else {
        throw Exception(kOfxStatErrValue);
    }
    return {start, end};
}

// Returns a reference and not a copy, because getStringPropertyN passes the characters of the same
// string on to the plug-in. A temporary string here would leave it with a dangling pointer.
const std::string& streamString(const ClipInstance& clip, const std::string& name) {
    if (name == kOfxImageEffectPropPixelDepth) return clip.getPixelDepth();
    if (name == kOfxImageEffectPropComponents) return clip.getComponents();
    if (name == kOfxImageClipPropUnmappedComponents) return clip.getUnmappedComponents();
    if (name == kOfxImageClipPropUnmappedPixelDepth) return clip.getUnmappedBitDepth();
    if (name == kOfxImageEffectPropPreMultiplication) return clip.getPremult();
    if (name == kOfxImageClipPropFieldOrder) return clip.getFieldOrder();
    throw Exception(kOfxStatErrValue);
}

std::array<int, 4> formatValues(const ClipInstance& clip) {
    const OfxRectI format = clip.getFormat();
    return {format.x1, format.y1, format.x2, format.y2};
}

}  // namespace

const std::string& ClipBase::getShortLabel() const {
    return _properties.firstNonEmptyString({kOfxPropShortLabel, kOfxPropLabel, kOfxPropName});
}

const std::string& ClipBase::getLabel() const {
    return _properties.firstNonEmptyString({kOfxPropLabel, kOfxPropName});
}

const std::string& ClipBase::getLongLabel() const {
    return _properties.firstNonEmptyString({kOfxPropLongLabel, kOfxPropLabel, kOfxPropName});
}

const std::string& ClipBase::getFieldExtraction() const {
    return _properties.getStringProperty(kOfxImageClipPropFieldExtraction);
}

const std::vector<std::string>& ClipBase::getSupportedComponents() const {
    return _properties.getStringValues(kOfxImageEffectPropSupportedComponents);
}

// The search returns the position in the list, or -1 when the components are not there; position 0
// is a valid match.
bool ClipBase::isSupportedComponent(std::string_view components) const {
    return _properties.findStringPropValueIndex(kOfxImageEffectPropSupportedComponents, components) != -1;
}

// The name is the only value set here. The labels start out empty, so they read as the name until
// the plug-in writes them.
ClipDescriptor::ClipDescriptor(const std::string& name) : ClipBase(descriptorProperties) {
    _properties.setStringProperty(kOfxPropName, name);
}

// The output flag is taken from the descriptor once. The isOutput of this class hides the one in
// ClipBase, which is not virtual, so a call through a ClipBase reference compares the name
// instead.
ClipInstance::ClipInstance(Instance* effectInstance, const ClipDescriptor& descriptor)
    : ClipBase(descriptor.getProps()), _effectInstance(effectInstance), _isOutput(descriptor.isOutput()) {
    _properties.addProperties(streamProperties);
    // The rows must be in the set before their hooks are attached. The hooks get the address of
    // this clip, which therefore has to stay where it is; the class forbids copying.
    for (const Property::PropSpec& spec : streamProperties) _properties.setGetHook(spec.name, this);
    for (const char* name : {kOfxPropLabel, kOfxParamPropSecret, kOfxParamPropHint})
        _properties.addNotifyHook(name, this);
}

// Each call rewrites the same vector, so a reference from an earlier call shows the new content.
// It reads _components directly: a subclass that overrides getComponents must override this too if
// the two are to agree.
const std::vector<std::string>& ClipInstance::getComponentsPresent() const {
    _componentsPresent.assign(1, _components);
    return _componentsPresent;
}

// Candidates are tried in the order given, so the caller lists the preferred one first. The result
// points into the clip's own property values and holds only while that list is unchanged.
const std::string* ClipInstance::firstSupported(std::initializer_list<std::string_view> candidates) const {
    for (std::string_view candidate : candidates) {
        const int index = _properties.findStringPropValueIndex(kOfxImageEffectPropSupportedComponents, candidate);
        if (index != -1) return &getSupportedComponents()[index];
    }
    return nullptr;
}

// Tries an exact match, then the substitutes listed for the components, then the two general rules
// at the end. RGBA offered to a clip that takes only alpha gives alpha. RGB has no substitutes of
// its own: a clip that takes only RGBA still gets RGBA by the last rule, but one that takes RGBA
// and alpha gets none if the effect counts RGB as chromatic.
const std::string& ClipInstance::findSupportedComp(const std::string& components) const {
    // Static, because the function returns a reference to it.
    static const std::string none = kOfxImageComponentNone;
    if (isSupportedComponent(components)) return components;

    const std::string* nearest = nullptr;
    if (components == kOmbrixOfxImageComponentXY) {
        nearest = firstSupported({kOfxImageComponentRGB, kOfxImageComponentRGBA, kOfxImageComponentAlpha});
    } else if (components == kOfxImageComponentRGBA) {
        nearest = firstSupported({kOfxImageComponentRGB, kOfxImageComponentAlpha});
    } else if (components == kOfxImageComponentAlpha) {
        nearest = firstSupported({kOfxImageComponentRGBA, kOfxImageComponentRGB});
    }
    if (nearest) return *nearest;
    // Components that the effect does not count as chromatic are returned as they came, though the
    // clip does not list them. A clip without an effect skips this rule.
    if (_effectInstance && !_effectInstance->isChromaticComponent(components)) return components;
    return getSupportedComponents().size() == 1 ? getSupportedComponents().front() : none;
}

OfxStatus ClipInstance::instanceChangedAction(const std::string& reason, OfxTime time, const OfxPointD& renderScale) {
    Property::Set inArgs = Args::instanceChanged(kOfxTypeClip, getName(), reason, time, renderScale);
    if (!_effectInstance) return kOfxStatFailed;
    // The arguments live on this stack frame, so they are valid only until the plug-in returns.
    // The action has no out-arguments.
    return _effectInstance->mainEntry(kOfxActionInstanceChanged, _effectInstance->getHandle(), &inArgs, nullptr);
}

// The value is already in the set at this point, so the setters can read it back through getLabel,
// getHint and isSecret.
void ClipInstance::notify(const std::string& name, bool, int) {
    if (name == kOfxPropLabel) setLabel();
    if (name == kOfxParamPropHint) setHint();
    if (name == kOfxParamPropSecret) setSecret();
}

// The hooked values are computed and have no stored default to return to, so a reset is refused.
void ClipInstance::reset(const std::string&) {
    throw Exception(kOfxStatErrMissingHostFeature);
}

double ClipInstance::getDoubleProperty(const std::string& name, int index) const {
    return streamDoubles(*this, name).at(index, kOfxStatErrValue);
}

void ClipInstance::getDoublePropertyN(const std::string& name, double* values, int count) const {
    if (count <= 0) throw Exception(kOfxStatErrValue);
    streamDoubles(*this, name).copyTo(values, count, kOfxStatErrValue);
}

int ClipInstance::getIntProperty(const std::string& name, int index) const {
    if (name == kOfxImageClipPropConnected) return getConnected();
    if (name == kOfxImageClipPropContinuousSamples) return getContinuousSamples();
    // The name is judged before the index: an unknown name throws kOfxStatErrValue, while the
    // format with index 4 throws kOfxStatErrBadIndex.
    if (name != kOfxImageClipPropFormat) throw Exception(kOfxStatErrValue);
    if (index < 0 || index >= 4) throw Exception(kOfxStatErrBadIndex);
    return formatValues(*this)[index];
}

void ClipInstance::getIntPropertyN(const std::string& name, int* values, int count) const {
    if (count <= 0) throw Exception(kOfxStatErrValue);
    if (name == kOfxImageClipPropFormat) {
        // The format is read whole or not at all: x1, y1, x2 and y2.
        if (count != 4) throw Exception(kOfxStatErrBadIndex);
        // The temporary array lives until the end of this statement, so the copy has to finish
        // within it.
        std::copy_n(formatValues(*this).begin(), count, values);
    } else {
        values[0] = getIntProperty(name, 0);
    }
}

const std::string& ClipInstance::getStringProperty(const std::string& name, int index) const {
    // The planes are the only list here, so they alone accept an index above 0.
    if (name == kFnOfxImageEffectClipPropPlanesPresent) return Property::hookString(getComponentsPresent(), index);
    if (index != 0) throw Exception(kOfxStatErrValue);
    return streamString(*this, name);
}

void ClipInstance::getStringPropertyN(const std::string& name, const char** values, int count) const {
    if (name == kFnOfxImageEffectClipPropPlanesPresent) {
        Property::copyHookStrings(getComponentsPresent(), values, count);
    } else if (count == 1) {
        // The plug-in receives the pointer itself. It stays valid only while the clip's string is
        // neither changed nor destroyed.
        values[0] = streamString(*this, name).c_str();
    } else {
        throw Exception(kOfxStatErrValue);
    }
}

int ClipInstance::getDimension(const std::string& name) const {
    return name == kOfxImageEffectPropFrameRange || name == kOfxImageEffectPropUnmappedFrameRange ? 2 : 1;
}

}  // namespace OFX::Host::ImageEffect
