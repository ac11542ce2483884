// What the plug-in can do: planes and depths, transforms, OpenGL, and the small actions that the engine runs.

#include <cxxabi.h>

#include "engine/app/AppInstance.h"
#include "engine/app/plugins/Plugin.h"
#include "engine/base/threading/ThreadCancel.h"
#include "engine/image/Image.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/node/Node.h"
#include "engine/ofx/clip/OfxClipInstance.h"
#include "engine/ofx/effect/ActionScopes.h"
#include "engine/ofx/effect/OfxEffectInstance.h"
#include "engine/ofx/effect/OfxGLContextEffectData.h"
#include "engine/ofx/effect/OfxImageEffectInstance.h"
#include "hostsupport/effect/ImageEffectPlugin.h"

namespace Ombrix {
namespace {

/// Only a plug-in's OK and reply-default succeed.
StatusEnum openGLStatus(OfxStatus status) {
    // Running out of memory keeps a status of its own, so the caller can tell it from other
    // failures.
    switch (status) {
        case kOfxStatOK:
            return eStatusOK;
        case kOfxStatReplyDefault:
            return eStatusReplyDefault;
        case kOfxStatErrMemory:
            return eStatusOutOfMemory;
        default:
            return eStatusFailed;
    }
}

/// The plug-in's transform action, failed when it throws; the unwinding of a cancelled thread passes on.
OMBRIX_LETS_CANCELLATION_PASS OfxStatus transformAction(OfxImageEffectInstance& effect, double time,
                                                        const RenderScale& scale, bool draftRender, ViewIdx view,
                                                        std::string& clipName, double* matrix) {
    try {
        // Opened inside the try, so the clips' thread storage is cleared before a handler runs.
        // The level comes from the horizontal scale alone.
        const ClipsThreadStorageSetter clips(effect, view, Image::getLevelFromScale(scale.x));
        return effect.getTransformAction(time, kOfxFieldNone, {scale.x, scale.y}, draftRender, view, clipName, matrix);
    } catch (const abi::__forced_unwind&) {
        // Thread cancellation unwinds the stack with this exception, and the C++ runtime aborts
        // the process if a handler swallows it. This handler must therefore stay ahead of the
        // catch-all.
        throw;
    } catch (...) {
        return kOfxStatFailed;
    }
}

}  // namespace

// Planes and depths

void OfxEffectInstance::addAcceptedComponents(int inputNb, PlaneList* planes) {
    // A negative number stands for the output.
    OfxClipInstance* clip = inputNb >= 0 ? getClipCorrespondingToInput(inputNb) : _outputClip;
    if (!clip || !planes) return;
    for (const std::string& components : clip->getSupportedComponents()) {
        ImagePlaneDesc plane;
        ImagePlaneDesc paired;
        ImagePlaneDesc::mapOFXComponentsTypeStringToPlanes(components, &plane, &paired);
        // Reduced to the colour plane with the same number of components: a two-component motion
        // type is listed as two-component colour. Types of equal count therefore give repeated
        // entries.
        planes->push_back(ImagePlaneDesc::mapNCompsToColorPlane(plane.getNumComponents()));
    }
}

void OfxEffectInstance::addSupportedBitDepth(std::list<ImageBitDepthEnum>* depths) const {
    if (!_plugin || !depths) return;
    for (const std::string& value :
         _plugin->getDescriptor().getProps().getStringValues(kOfxImageEffectPropSupportedPixelDepths)) {
        // With false, a depth the engine doesn't know comes back as none and is left out of the
        // list.
        const ImageBitDepthEnum depth = OfxClipInstance::ofxDepthToOmbrixDepth(value, false);
        if (depth != eImageBitDepthNone) depths->push_back(depth);
    }
}

// Asks the plug-in which planes it reads from its inputs and writes to its output, keyed by input
// number. Reply-default hands the question to the base class, and another status leaves the
// caller's variables as they were.
void OfxEffectInstance::getComponentsNeededAndProduced(double time, ViewIdx view, NeededComponentsMap* planes,
                                                       double* passThroughTime, ViewIdx* passThroughView,
                                                       int* passThroughInputNb) {
    if (!_effect) return;
    OFX::Host::ImageEffect::ComponentsMap components;
    OFX::Host::ImageEffect::ClipInstance* passThroughClip = nullptr;
    // Start as the requested time and view, which hold unless the action changes them.
    OfxTime ofxPassThroughTime = time;
    int ofxPassThroughView = view;
    OfxStatus status = kOfxStatFailed;
    {
        // The clips' thread storage is needed for the action alone; the scope closes before the
        // base class is called or the answer is read.
        const ClipsThreadStorageSetter clips(*_effect, view, 0);
        status = _effect->getClipComponentsAction(time, view, components, passThroughClip, ofxPassThroughTime,
                                                  ofxPassThroughView);
    }
    if (status == kOfxStatReplyDefault) {
        // The plug-in takes what the engine would choose, passed through from the requested time and view.
        OutputEffectInstance::getComponentsNeededAndProduced(time, view, planes, passThroughTime, passThroughView,
                                                             passThroughInputNb);
        *passThroughTime = time;
        *passThroughView = view;
        return;
    }
    if (status != kOfxStatOK) return;
    auto* passThrough = dynamic_cast<OfxClipInstance*>(passThroughClip);
    *passThroughInputNb = passThrough ? passThrough->getInputNb() : -1;
    *passThroughTime = ofxPassThroughTime;
    *passThroughView = ViewIdx(ofxPassThroughView);
    for (const auto& [clip, strings] : components) {
        auto* ours = dynamic_cast<OfxClipInstance*>(clip);
        // Clips that aren't the engine's own type have no input number to file planes under.
        if (!ours) continue;
        const int inputNb = ours->getInputNb();
        PlaneList& list = (*planes)[inputNb];
        for (const std::string& string : strings) {
            // The colour plane's name carries no channel count, so the count comes from the clip's
            // metadata. With three components there, the entry is the three-component colour
            // plane.
            const ImagePlaneDesc plane = string == kFnOfxImagePlaneColour
                                             ? ImagePlaneDesc::mapNCompsToColorPlane(getMetadataNComps(inputNb))
                                             : ImagePlaneDesc::mapOFXPlaneStringToPlane(string);
            // A string that maps to no components names no plane that could be rendered, and is
            // dropped.
            if (plane.getNumComponents() > 0) list.push_back(plane);
        }
    }
}

// Capabilities

SequentialPreferenceEnum OfxEffectInstance::getSequentialPreference() const {
    // Read from the descriptor once, by createOfxImageEffectInstance.
    return _sequentialPreference;
}

// Both the effect and its output clip have to agree; without an instance the answer is no.
bool OfxEffectInstance::supportsTiles() const {
    if (!_effect) return false;
    const auto* output = _effect->getClip(kOfxImageEffectOutputClipName);
    return _effect->supportsTiles() && output && output->supportsTiles();
}

bool OfxEffectInstance::supportsMultiResolution() const {
    // The descriptor and the instance are both asked, so either can rule it out.
    return _effect && _plugin && _plugin->getDescriptor().supportsMultiResolution() &&
           _effect->supportsMultiResolution();
}

bool OfxEffectInstance::supportsRenderQuality() const {
    return _plugin && properties().supportsRenderQuality();
}

// Reads the instance's property once there is an instance, so the value that
// onEnableOpenGLKnobValueChanged writes takes effect here. Strings other than "needed" and "true",
// "false" among them, mean no support.
PluginOpenGLRenderSupport OfxEffectInstance::supportsOpenGLRender() const {
    if (!_plugin) return ePluginOpenGLRenderSupportNone;
    const std::string& value = properties().getProps().getStringProperty(kOfxImageEffectPropOpenGLRenderSupported);
    if (value == "needed") return ePluginOpenGLRenderSupportNeeded;
    if (value == "true") return ePluginOpenGLRenderSupportYes;
    return ePluginOpenGLRenderSupportNone;
}

PassThroughEnum OfxEffectInstance::isPassThroughForNonRenderedPlanes() const {
    if (!_plugin) return ePassThroughBlockNonRenderedPlanes;
    switch (properties().getPassThroughForNonRenderedPlanes()) {
        case OFX::Host::ImageEffect::Base::ePassThroughNonRenderedPlanes:
            return ePassThroughPassNonRenderedPlanes;
        case OFX::Host::ImageEffect::Base::ePassThroughRenderAllRequestedPlanes:
            return ePassThroughRenderAllRequestedPlanes;
        // Values the engine doesn't recognise block the planes, the same answer as for having no
        // plug-in.
        default:
            return ePassThroughBlockNonRenderedPlanes;
    }
}

ViewInvarianceEnum OfxEffectInstance::isViewInvariant() const {
    if (!_effect) return eViewInvarianceAllViewsDiffer;
    switch (_effect->getViewInvariance()) {
        case 0:
            return eViewInvarianceAllViewsDiffer;
        case 1:
            return eViewInvarianceOnlyPassThroughPlanesDiffer;
        // Covers 2 and everything outside 0 and 1.
        default:
            return eViewInvarianceAllViewsIdentical;
    }
}

bool OfxEffectInstance::getCanTransform() const {
    return _effect && _effect->canTransform();
}

bool OfxEffectInstance::getInputsHoldingTransform(std::list<int>* inputs) const {
    return _effect && _effect->getInputsHoldingTransform(inputs);
}

// Returns false without touching the four flags when the plug-in wants no selector. Otherwise the
// property's value gives the defaults: RGB turns alpha off, Alpha leaves alpha alone on, and other
// values such as RGBA leave all four on. Callers may pass null for flags they don't need.
bool OfxEffectInstance::isHostChannelSelectorSupported(bool* defaultR, bool* defaultG, bool* defaultB,
                                                       bool* defaultA) const {
    if (!_plugin) return false;
    const std::string& value = properties().getProps().getStringProperty(kOmbrixOfxImageEffectPropChannelSelector);
    if (value == kOfxImageComponentNone) return false;
    bool r = true, g = true, b = true, a = true;
    if (value == kOfxImageComponentRGB) {
        a = false;
    } else if (value == kOfxImageComponentAlpha) {
        r = g = b = false;
    }
    if (defaultR) *defaultR = r;
    if (defaultG) *defaultG = g;
    if (defaultB) *defaultB = b;
    if (defaultA) *defaultA = a;
    return true;
}

bool OfxEffectInstance::isHostMaskingEnabled() const {
    return _plugin && properties().isHostMaskingEnabled();
}

bool OfxEffectInstance::isHostMixingEnabled() const {
    return _plugin && properties().isHostMixingEnabled();
}

// Transforms

StatusEnum OfxEffectInstance::getTransform(double time, const RenderScale& scale, bool draftRender, ViewIdx view,
                                           EffectInstancePtr* inputToTransform, Transform::Matrix3x3* transform) {
    if (!_effect) return eStatusFailed;
    std::string clipName;
    // Left uninitialised, so it may be read only after the action has returned OK.
    double matrix[9];
    const OfxStatus status = transformAction(*_effect, time, scale, draftRender, view, clipName, matrix);
    if (status == kOfxStatReplyDefault) return eStatusReplyDefault;
    if (status != kOfxStatOK) return eStatusFailed;
    auto* clip = dynamic_cast<OfxClipInstance*>(_effect->getClip(clipName));
    const EffectInstancePtr input = clip ? clip->getAssociatedNode() : nullptr;
    // An unconnected input gives no image to transform, whatever matrix came back.
    if (!input) return eStatusFailed;
    for (int i = 0; i < 9; ++i) transform->m[i] = matrix[i];
    *inputToTransform = input;
    return eStatusOK;
}

// OpenGL

StatusEnum OfxEffectInstance::attachOpenGLContext(OpenGLContextEffectDataPtr* data) {
    auto ours = std::make_shared<OfxGLContextEffectData>();
    *data = ours;
    if (!_effect) return eStatusFailed;
    void* pluginData = nullptr;
    const OfxStatus status = _effect->contextAttachedAction(pluginData);
    // A plug-in that returns data of its own for a context keeps its state per context, which is
    // taken to mean that renders in several contexts can run at once. The flag is not lowered
    // again on detaching.
    if (status == kOfxStatOK && pluginData) {
        ours->pluginData = pluginData;
        _supportsConcurrentGLRenders = true;
    }
    return openGLStatus(status);
}

StatusEnum OfxEffectInstance::dettachOpenGLContext(const OpenGLContextEffectDataPtr& data) {
    auto* ours = dynamic_cast<OfxGLContextEffectData*>(data.get());
    if (!_effect) return eStatusFailed;
    // Null is passed when the context has no data of this type.
    const OfxStatus status = _effect->contextDetachedAction(ours ? ours->pluginData : nullptr);
    // Cleared whatever the status, so a second detach can't hand the plug-in the same pointer
    // again.
    if (ours) ours->pluginData = nullptr;
    return openGLStatus(status);
}

// Applies to plug-ins for which OpenGL is optional. The test uses the support recorded in the
// node's Plugin, not the instance property set below: after a "false" here, switching back on
// still works, and a "needed" is not overwritten.
void OfxEffectInstance::onEnableOpenGLKnobValueChanged(bool activated) {
    const NodePtr node = getNode();
    const Plugin* plugin = node ? node->getPlugin() : nullptr;
    if (!_effect || !plugin || plugin->getPluginOpenGLRenderSupport() != ePluginOpenGLRenderSupportYes) return;
    _effect->getProps().setStringProperty(kOfxImageEffectPropOpenGLRenderSupported, activated ? "true" : "false");
}

// Small actions

void OfxEffectInstance::purgeCaches() {
    if (!_effect) return;
    {
        const PreferencesLock::Reader reading(*_preferencesLock);
        _effect->purgeCachesAction();
    }
    const RecursionLevelRaiser raised(*this);
    _effect->syncPrivateDataAction();
}

void OfxEffectInstance::beginEditKnobs() {
    if (!_effect) return;
    // A preference change requested through the lock during the action waits for this read to end
    // rather than altering the clips under the plug-in.
    const PreferencesLock::Reader reading(*_preferencesLock);
    _effect->beginInstanceEditAction();
}

void OfxEffectInstance::endEditKnobs() {
    if (!_effect) return;
    const PreferencesLock::Reader reading(*_preferencesLock);
    _effect->endInstanceEditAction();
}

// Emits a signal instead of calling the plug-in. The constructors connect it to
// onSyncPrivateDataRequested with Qt's default connection, which queues the call to the thread
// that owns this object when the emitter is another one. While the application shows a dialog, the
// request is dropped.
void OfxEffectInstance::syncPrivateData_other_thread() {
    const AppInstancePtr app = getApp();
    if (app && app->isShowingDialog()) return;
    Q_EMIT syncPrivateDataRequested();
}

void OfxEffectInstance::onSyncPrivateDataRequested() {
    if (!_effect) return;
    const RecursionLevelRaiser raised(*this);
    _effect->syncPrivateDataAction();
}

// Splits at the last dot: "Group1.Sub.Blur1" gives the group "Group1.Sub" and the instance
// "Blur1", while "Blur1" gives an empty group.
void OfxEffectInstance::onScriptNameChanged(const std::string& fullyQualifiedName) {
    if (!_effect) return;
    const size_t dot = fullyQualifiedName.rfind('.');
    const std::string group = dot == std::string::npos ? std::string() : fullyQualifiedName.substr(0, dot);
    const std::string instance = dot == std::string::npos ? fullyQualifiedName : fullyQualifiedName.substr(dot + 1);
    const AppInstancePtr app = getApp();
    OFX::Host::Property::Set& props = _effect->getProps();
    props.setStringProperty(kOmbrixOfxImageEffectPropProjectId, app ? app->getAppIDString() : std::string());
    props.setStringProperty(kOmbrixOfxImageEffectPropGroupId, group);
    props.setStringProperty(kOmbrixOfxImageEffectPropInstanceId, instance);
}

// Does nothing for a plug-in without the selection parameter. The state is 0 for cleared, 1 while
// the rectangle is being dragged and 2 once it is released.
void OfxEffectInstance::setViewportSelection(const RectD& rectangle, int state) {
    const KnobIntPtr knob = _specialKnobs.selectionRectangleState.lock();
    if (!knob || !_effect) return;
    // Set before the knob, so whatever reacts to the new state already finds the new rectangle.
    _effect->setSelectionRectangleState(rectangle.x1, rectangle.y1, rectangle.x2, rectangle.y2);
    knob->setValue(state);
}

void OfxEffectInstance::onInteractViewportSelectionCleared() {
    setViewportSelection(RectD(), 0);
}

void OfxEffectInstance::onInteractViewportSelectionUpdated(const RectD& rectangle, bool onRelease) {
    setViewportSelection(rectangle, onRelease ? 2 : 1);
}

}  // namespace Ombrix
