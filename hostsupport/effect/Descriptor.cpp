/*
 * Builds the record in which a plug-in declares its properties, clips and overlay. A new
 * descriptor starts either from a table of effect properties shared by the whole process or from a
 * copy of another descriptor's properties, and both routes end in one private constructor that
 * stores the bundle path and lets the global host adjust the result. Clips are added afterwards
 * and kept twice: a vector owns them in order of definition, and a map finds them by name. The
 * overlay is described only when it is first asked for.
 */
#include "hostsupport/effect/Descriptor.h"

#include "hostsupport/effect/Host.h"
#include "hostsupport/loading/Plugin.h"

namespace OFX::Host::ImageEffect {
namespace {

using Property::eDouble, Property::eInt, Property::ePointer, Property::eString;

// The set is built on the first call and then serves as a template that each new descriptor
// copies, so a plug-in's changes to its own descriptor do not reach others. An entry gives name,
// type, number of values and optionally a default, written as text even for numbers; a count of 0
// leaves the number of values open.
const Property::Set& effectProperties() {
    static const Property::Set properties = {
        {kOfxPropName, eString, 1},
        {kOfxPropIcon, eString, 2},
        {kOfxPluginPropParamPageOrder, eString, 0},
        {kOfxPropType, eString, 1, kOfxTypeImageEffect},
        {kOfxPropLabel, eString, 1},
        {kOfxPropShortLabel, eString, 1},
        {kOfxPropLongLabel, eString, 1},
        {kOfxPropVersion, eInt, 0},
        {kOfxPropVersionLabel, eString, 1},
        {kOfxPropPluginDescription, eString, 1},
        {kOfxImageEffectPropSupportedContexts, eString, 0},
        {kOfxImageEffectPluginPropGrouping, eString, 1},
        {kOfxImageEffectPluginPropSingleInstance, eInt, 1},
        {kOfxImageEffectPluginRenderThreadSafety, eString, 1, kOfxImageEffectRenderInstanceSafe},
        {kOfxImageEffectPluginPropHostFrameThreading, eInt, 1, "1"},
        {kOfxImageEffectPluginPropOverlayInteractV1, ePointer, 1},
        {kOfxImageEffectPropSupportsMultiResolution, eInt, 1, "1"},
        {kOfxImageEffectPropSupportsTiles, eInt, 1, "1"},
        {kOfxImageEffectPropTemporalClipAccess, eInt, 1},
        {kOfxImageEffectPropSupportedPixelDepths, eString, 0},
        {kOfxImageEffectPluginPropFieldRenderTwiceAlways, eInt, 1, "1"},
        {kOfxImageEffectPropMultipleClipDepths, eInt, 1},
        {kOfxImageEffectPropSupportsMultipleClipPARs, eInt, 1},
        {kOfxImageEffectPropClipPreferencesSlaveParam, eString, 0},
        {kOfxImageEffectInstancePropSequentialRender, eInt, 1},
        {kOfxImageEffectPropRenderQualityDraft, eInt, 1},
        {kOfxPluginPropFilePath, eString, 1},
        {kOfxImageEffectPropOpenGLRenderSupported, eString, 1, "false"},
        {kOfxOpenGLPropPixelDepth, eString, 0},
        {kOfxImageEffectPropOpenCLRenderSupported, eString, 1, "false"},
        {kOfxImageEffectPropCudaRenderSupported, eString, 1, "false"},
        {kFnOfxImageEffectPropMultiPlanar, eInt, 1},
        {kFnOfxImageEffectPropPassThroughComponents, eInt, 1},
        {kFnOfxImageEffectPropViewAware, eInt, 1},
        {kFnOfxImageEffectPropViewInvariance, eInt, 1},
        {kFnOfxImageEffectCanTransform, eInt, 1},
        {kTuttleOfxImageEffectPropSupportedExtensions, eString, 0},
        {kTuttleOfxImageEffectPropEvaluation, eDouble, 1, "-1"},
        {kOfxProbPluginVegasPresetThumbnail, eString, 0},
        {kOfxImageEffectPropVegasUpliftGUID, eString, 0},
        {kOfxImageEffectPropHelpFile, eString, 1},
        {kOfxImageEffectPropHelpContextID, eInt, 1},
        {kOmbrixOfxImageEffectPluginUsesMultipleThread, eInt, 1},
        {kOmbrixOfxImageEffectPropChannelSelector, eString, 1, kOfxImageComponentRGBA},
        {kOmbrixOfxImageEffectPropHostMasking, eInt, 1},
        {kOmbrixOfxImageEffectPropHostMixing, eInt, 1},
        {kOmbrixOfxImageEffectPropDeprecated, eInt, 1},
        {kOmbrixOfxImageEffectPropProjectId, eString, 1},
        {kOmbrixOfxImageEffectPropGroupId, eString, 1},
        {kOmbrixOfxImageEffectPropInstanceId, eString, 1},
        {kOmbrixOfxPropDescriptionIsMarkdown, eInt, 1},
        {kOmbrixOfxImageEffectSelectionRectangle, eDouble, 4},
        {kOmbrixOfxImageEffectPropDefaultCursors, eString, 0},
        {kOmbrixOfxParamPropInViewerContextParamsOrder, eString, 0},
        {kOmbrixOfxImageEffectPropInViewerContextDefaultShortcuts, eString, 0},
        {kOmbrixOfxImageEffectPropInViewerContextShortcutSymbol, eInt, 0},
        {kOmbrixOfxImageEffectPropInViewerContextShortcutHasControlModifier, eInt, 0},
        {kOmbrixOfxImageEffectPropInViewerContextShortcutHasShiftModifier, eInt, 0},
        {kOmbrixOfxImageEffectPropInViewerContextShortcutHasAltModifier, eInt, 0},
        {kOmbrixOfxImageEffectPropInViewerContextShortcutHasMetaModifier, eInt, 0},
        {kOmbrixOfxImageEffectPropInViewerContextShortcutHasKeypadModifier, eInt, 0},
        {kOmbrixOfxPropNativeOverlays, eString, 0},
        {kOfxImageEffectPropCanDistort, eInt, 1},
        {kOfxImageEffectPropRenderAllPlanes, eInt, 1},
    };
    return properties;
}

}  // namespace

// The path is written after the properties are copied, so a descriptor made from a root context
// carries its own plug-in's bundle path rather than the copied one. The host hook runs last and
// sees both, but it runs during construction: a class derived from Descriptor is not yet built,
// and its overrides are not in effect.
Descriptor::Descriptor(const Property::Set& properties, const std::string& bundlePath, Plugin* plugin)
    : Base(properties), _plugin(plugin) {
    _properties.setStringProperty(kOfxPluginPropFilePath, bundlePath);
    if (gImageEffectHost) gImageEffectHost->initDescriptor(this);
}

// `plugin` is dereferenced for its bundle path, so it must not be null here or in the next
// constructor.
Descriptor::Descriptor(Plugin* plugin) : Descriptor(plugin->getBinary()->getBundlePath(), plugin) {}

Descriptor::Descriptor(const Descriptor& rootContext, Plugin* plugin)
    : Descriptor(rootContext.getProps(), plugin->getBinary()->getBundlePath(), plugin) {}

// Takes the path directly, so that a descriptor can exist without a plug-in.
Descriptor::Descriptor(const std::string& bundlePath, Plugin* plugin)
    : Descriptor(effectProperties(), bundlePath, plugin) {}

// The descriptor keeps ownership; the returned pointer stays valid for as long as the descriptor
// lives.
ClipDescriptor* Descriptor::defineClip(const std::string& name) {
    return addClip(name, std::make_unique<ClipDescriptor>(name));
}

ClipDescriptor* Descriptor::addClip(const std::string& name, std::unique_ptr<ClipDescriptor> clip) {
    // The vector takes ownership before the map stores the bare pointer. Growth of the vector
    // moves the unique_ptrs and not the clips, so pointers handed out earlier remain valid. For a
    // repeated name the map entry moves to the new clip, while the old one stays alive in the
    // vector.
    return _clips[name] = _clipsByOrder.emplace_back(std::move(clip)).get();
}

Interact::Descriptor& Descriptor::getOverlayDescriptor(int bitDepthPerComponent, bool hasAlpha) {
    // The entry point has to be set before describe can use it. Once the state has left
    // uninitialised, the arguments are ignored and the same overlay is returned. A descriptor
    // without a plug-in passes an empty identifier.
    if (_overlayDescriptor.getState() == Interact::eUninitialised) {
        _overlayDescriptor.setEntryPoint(getOverlayInteractMainEntry(), _plugin ? _plugin->getIdentifier() : "");
        _overlayDescriptor.describe(bitDepthPerComponent, hasAlpha);
    }
    return _overlayDescriptor;
}

}  // namespace OFX::Host::ImageEffect
