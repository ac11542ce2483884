// The host's identity as plug-ins see it, its messages and dialogs, and the choice of a plug-in's context.

#include "engine/ofx/host/OfxHost.h"

#include <QDateTime>
#include <stdexcept>

#include "engine/app/AppManager.h"
#include "engine/app/Dialogs.h"
#include "engine/app/Settings.h"
#include "engine/ofx/effect/OfxEffectInstance.h"
#include "engine/ofx/effect/OfxImageEffectInstance.h"
#include "engine/ofx/host/PluginMessage.h"
#include "hostsupport/effect/ImageEffectPlugin.h"
#include "hostsupport/effect/PluginCache.h"
#include "hostsupport/loading/PluginCache.h"

namespace Ombrix {
namespace {

constexpr const char* kCursorNames[] = {
    "OmbrixOfxArrowCursor",     "OmbrixOfxUpArrowCursor",    "OmbrixOfxCrossCursor",     "OmbrixOfxIBeamCursor",
    "OmbrixOfxWaitCursor",      "OmbrixOfxBusyCursor",       "OmbrixOfxForbiddenCursor", "OmbrixOfxPointingHandCursor",
    "OmbrixOfxWhatsThisCursor", "OmbrixOfxSizeVerCursor",    "OmbrixOfxSizeHorCursor",   "OmbrixOfxSizeBDiagCursor",
    "OmbrixOfxSizeFDiagCursor", "OmbrixOfxSizeAllCursor",    "OmbrixOfxSplitVCursor",    "OmbrixOfxSplitHCursor",
    "OmbrixOfxOpenHandCursor",  "OmbrixOfxClosedHandCursor", "kOmbrixOfxBlankCursor",    "OmbrixOfxDefaultCursor",
};

/// When a plug-in supports several contexts, the first of these that it supports is its context.
constexpr const char* kContextPreference[] = {
    kOfxImageEffectContextReader,    kOfxImageEffectContextWriter,     kOmbrixOfxImageEffectContextTracker,
    kOfxImageEffectContextGeneral,   kOfxImageEffectContextFilter,     kOfxImageEffectContextPaint,
    kOfxImageEffectContextGenerator, kOfxImageEffectContextTransition,
};

/// Replaces every value, so that a shorter list leaves none of the previous ones.
void setStrings(OFX::Host::Property::Set& set, const char* name, const std::vector<std::string>& values) {
    // A name that the set does not hold as a string property is skipped without an error.
    OFX::Host::Property::String* property = set.fetchStringProperty(name);
    if (!property) return;
    // These pointers borrow the characters of `values`, so the list must stay unchanged until
    // setValueN has returned.
    std::vector<const char*> texts;
    for (const std::string& value : values) texts.push_back(value.c_str());
    property->setValueN(texts.data(), static_cast<int>(texts.size()));
}

// Writes the values at consecutive indices from 0: {2, 3, 14} puts 2 at index 0, 3 at index 1 and
// 14 at index 2. Unlike setStrings, it does not touch entries beyond the end of the list.
void setInts(OFX::Host::Property::Set& set, const char* name, std::initializer_list<int> values) {
    int index = 0;
    for (int value : values) set.setIntProperty(name, value, index++);
}

// The order of kContextPreference decides, not the order of the set: a plug-in with the filter and
// general contexts gets general, which stands earlier in the table. Throws when the set is empty,
// or when it holds several contexts and none of them is in the table.
std::string chooseContext(const std::set<std::string>& contexts) {
    if (contexts.empty()) throw std::runtime_error("Error: Plug-in does not support any context");
    // A sole context is taken as it is, even one that the preference table does not list.
    if (contexts.size() == 1) return *contexts.begin();
    for (const char* context : kContextPreference) {
        if (contexts.count(context)) return context;
    }
    throw std::invalid_argument(OfxHost::tr("OpenFX plug-in does not have any valid context.").toStdString());
}

/// The host's own "Mask" input, for a plug-in that lets the host mask its output.
void addHostMask(OFX::Host::ImageEffect::Descriptor& descriptor, const std::string& context) {
    // A clip named "Mask" that exists already is left alone, whether the plug-in defined it or an
    // earlier call for the same descriptor did.
    if (!descriptor.isHostMaskingEnabled() || descriptor.getClips().count("Mask")) return;
    OFX::Host::ImageEffect::ClipDescriptor* mask = descriptor.defineClip("Mask");
    OFX::Host::Property::Set& props = mask->getProps();
    props.setIntProperty(kOfxImageClipPropIsMask, 1);
    props.setStringProperty(kOfxImageEffectPropSupportedComponents, kOfxImageComponentAlpha, 0);
    // Only the general context marks the mask as optional here; in the others the clip keeps what
    // defineClip gave it.
    if (context == kOfxImageEffectContextGeneral) props.setIntProperty(kOfxImageClipPropOptional, 1);
    // The mask follows the effect: if the effect cannot work on tiles, its mask is not announced
    // as tiled either.
    props.setIntProperty(kOfxImageEffectPropSupportsTiles, descriptor.supportsTiles() ? 1 : 0);
    props.setIntProperty(kOfxImageEffectPropTemporalClipAccess, 0);
}

}  // namespace

// The cache receives `this` while the member is still being initialised, so nothing that its
// constructor calls on the host may use _imageEffectPlugins.
OfxHost::OfxHost() : _imageEffectPlugins(std::make_unique<OFX::Host::ImageEffect::PluginCache>(this)) {}

OfxHost::~OfxHost() {
    // The destructor's body runs before the members are destroyed, so the global cache is cleared
    // while _imageEffectPlugins, which loadOFXPlugins registered with it as a handler, still
    // exists.
    OFX::Host::PluginCache::clearPluginCache();
}

void OfxHost::setProperties() {
    OFX::Host::Property::Set& props = getProperties();
    // Null without a manager; the host then uses its built-in name and leaves RGB out. The raw
    // pointer relies on the manager keeping the settings alive during this method.
    const Settings* settings = appPTR ? appPTR->getCurrentSettings().get() : nullptr;
    // The name can be changed in the settings, so it may differ from the label, which is fixed.
    props.setStringProperty(kOfxPropName, settings ? settings->getHostName() : std::string("Ombrix"));
    props.setStringProperty(kOfxPropLabel, "Ombrix");
    setInts(props, kOfxPropAPIVersion, {1, 4});
    setInts(props, kOfxPropVersion, {2, 3, 14});
    props.setStringProperty(kOfxPropVersionLabel, "2.3.14");
    // The conditional binds last, so this reads as (no manager or background) ? 1 : 0: without a
    // manager the host counts as a background one.
    props.setIntProperty(kOfxImageEffectHostPropIsBackground, !appPTR || appPTR->isBackground() ? 1 : 0);
    props.setIntProperty(kOfxImageEffectPropSupportsOverlays, 1);
    props.setIntProperty(kOfxImageEffectPropSupportsMultiResolution, 1);
    props.setIntProperty(kOfxImageEffectPropSupportsTiles, 1);
    props.setIntProperty(kOfxImageEffectPropTemporalClipAccess, 1);

    std::vector<std::string> components = {kOfxImageComponentRGBA, kOfxImageComponentAlpha};
    if (settings && settings->areRGBPixelComponentsSupported()) components.emplace_back(kOfxImageComponentRGB);
    components.insert(components.end(), {kFnOfxImageComponentMotionVectors, kFnOfxImageComponentStereoDisparity,
                                         kOmbrixOfxImageComponentXY});
    setStrings(props, kOfxImageEffectPropSupportedComponents, components);
    setStrings(props, kOfxImageEffectPropSupportedPixelDepths,
               {kOfxBitDepthFloat, kOfxBitDepthShort, kOfxBitDepthByte});
    // This list does not limit chooseContext, which also accepts contexts that are not announced
    // here, such as reader and writer.
    setStrings(props, kOfxImageEffectPropSupportedContexts,
               {kOfxImageEffectContextGenerator, kOfxImageEffectContextFilter, kOfxImageEffectContextGeneral,
                kOfxImageEffectContextTransition});

    props.setIntProperty(kOfxImageEffectPropMultipleClipDepths, 1);
    props.setIntProperty(kOfxImageEffectPropSupportsMultipleClipPARs, 1);
    props.setIntProperty(kOfxImageEffectPropSetableFrameRate, 1);
    props.setIntProperty(kOfxImageEffectPropSetableFielding, 0);
    props.setIntProperty(kOfxParamHostPropSupportsCustomInteract, 1);
    props.setIntProperty(kOfxParamHostPropSupportsStringAnimation, 1);
    props.setIntProperty(kOfxParamHostPropSupportsChoiceAnimation, 1);
    props.setIntProperty(kOfxParamHostPropSupportsBooleanAnimation, 1);
    props.setIntProperty(kOfxParamHostPropSupportsCustomAnimation, 1);
    // A window handle means something only to the platform that owns it; this one has none to give.
    props.setPointerProperty(kOfxPropHostOSHandle, nullptr);
    props.setIntProperty(kOfxParamHostPropSupportsParametricAnimation, 0);
    props.setIntProperty(kOfxParamHostPropMaxParameters, -1);
    props.setIntProperty(kOfxParamHostPropMaxPages, 0);
    setInts(props, kOfxParamHostPropPageRowColumnCount, {0, 0});
    props.setIntProperty(kOfxImageEffectInstancePropSequentialRender, 2);
    props.setStringProperty(kOfxImageEffectPropOpenGLRenderSupported, "true");
    props.setIntProperty(kOfxImageEffectPropRenderQualityDraft, 1);
    props.setStringProperty(kOfxImageEffectHostPropNativeOrigin, kOfxImageEffectHostPropNativeOriginBottomLeft);
    props.setIntProperty(kFnOfxImageEffectPropMultiPlanar, 1);
    props.setIntProperty(kFnOfxImageEffectCanTransform, 1);
    props.setIntProperty(kOmbrixOfxHostIsOmbrix, 1);
    props.setIntProperty(kOmbrixOfxParamHostPropSupportsDynamicChoices, 1);
    props.setIntProperty(kOmbrixOfxParamPropChoiceCascading, 1);
    props.setStringProperty(kOmbrixOfxImageEffectPropChannelSelector, kOfxImageComponentRGBA);
    props.setIntProperty(kOmbrixOfxImageEffectPropHostMasking, 1);
    props.setIntProperty(kOmbrixOfxImageEffectPropHostMixing, 1);
    props.setIntProperty(kOmbrixOfxPropDescriptionIsMarkdown, 1);
    setStrings(props, kOmbrixOfxImageEffectPropDefaultCursors, {std::begin(kCursorNames), std::end(kCursorNames)});

    // From here on, reads of the name go through getStringProperty below, which needs the value
    // stored above.
    props.setGetHook(kOfxPropName, this);
}

void OfxHost::setOfxHostOSHandle(void* /*nativeWindow*/) {
    // Plug-ins would read the handle as a window of another platform's toolkit: they get none.
    getProperties().setPointerProperty(kOfxPropHostOSHandle, nullptr);
}

const std::string& OfxHost::getStringProperty(const std::string& name, int index) const {
    // The hook is installed for the name alone, which has a single value; any other request is
    // answered with an exception that carries a status.
    if (name != kOfxPropName || index != 0) throw OFX::Host::Property::Exception(kOfxStatErrValue);
    // The raw getter bypasses the hook. The ordinary one would call this method again without end.
    return getProperties().getStringPropertyRaw(kOfxPropName, 0);
}

const void* OfxHost::fetchSuite(const char* name, int version) {
    return OFX::Host::ImageEffect::Host::fetchSuite(name, version);
}

// Log, fatal, error and warning messages go to the error log without a dialog, plain messages open
// one, and questions return the user's answer. The arguments are formatted once, before the type
// is looked at, because a va_list cannot simply be read twice.
OfxStatus OfxHost::vmessage(const char* type, const char* /*id*/, const char* format, va_list args) {
    const std::string text = formatPluginMessage(format, args);
    // A string_view must not be built from a null pointer; the empty type matches no branch and
    // gets the default reply.
    const std::string_view kind = type ? type : "";
    if (kind == kOfxMessageLog || kind == kOfxMessageFatal || kind == kOfxMessageError || kind == kOfxMessageWarning) {
        if (appPTR) {
            appPTR->writeToErrorLog_mt_safe(tr("Plug-in"), QDateTime::currentDateTime(),
                                            QString::fromUtf8(text.c_str()), false);
        }
    } else if (kind == kOfxMessageMessage) {
        Dialogs::informationDialog("Ombrix", text);
    } else if (kind == kOfxMessageQuestion) {
        // Nobody can answer in the background, so the plug-in is told yes and no dialog opens.
        if (!appPTR || appPTR->isBackground()) return kOfxStatReplyYes;
        const StandardButtonEnum answer = Dialogs::questionDialog(
            "Ombrix", text, false, eStandardButtonYes | eStandardButtonNo, eStandardButtonNoButton);
        // Anything other than Yes counts as No, including a dialog closed without a choice.
        return answer == eStandardButtonYes ? kOfxStatReplyYes : kOfxStatReplyNo;
    }
    // Log entries and plain messages end here too, as do unknown types.
    return kOfxStatReplyDefault;
}

// There is no node to keep the message on, so it is treated like a passing one. The reply is
// dropped: even a question returns OK, not the answer.
OfxStatus OfxHost::setPersistentMessage(const char* type, const char* id, const char* format, va_list args) {
    vmessage(type, id, format, args);
    return kOfxStatOK;
}

void OfxHost::runDialogAction(OfxImageEffectInstance* instance, void* userData) {
    // The fallback is looked up per thread, so it works only on the thread that runs the action.
    if (!instance) instance = getActionCaller();
    if (instance) instance->dialog(userData);
}

// The steps depend on each other: the handle must be there before a context is chosen, and the
// context must be described before the host adds its mask. Each failure ends in an exception whose
// text can be shown to the user.
OfxHost::Descriptor* OfxHost::getPluginContextAndDescribe(ImageEffectPlugin* plugin, ContextEnum* context) {
    OFX::Host::PluginHandle* handle = nullptr;
    try {
        handle = plugin->getPluginHandle();
    } catch (const std::exception&) {
        // An exception and a null handle are the same failure to the caller, so both lead to the
        // error below, and the text of the exception is lost.
        handle = nullptr;
    }
    if (!handle) {
        throw std::runtime_error(
            tr("Error: Description (kOfxActionLoad and kOfxActionDescribe) failed while loading %1.")
                .arg(QString::fromStdString(plugin->getIdentifier()))
                .toStdString());
    }
    const std::string chosen = chooseContext(plugin->getContexts());
    Descriptor* descriptor = plugin->getContext(chosen);
    if (!descriptor) {
        throw std::runtime_error(
            tr("Plug-in parameters and inputs description (kOfxImageEffectActionDescribeInContext) failed in context "
               "%1.")
                .arg(QString::fromStdString(chosen))
                .toStdString());
    }
    // Added after the plug-in has described its own clips, so that addHostMask can see a "Mask"
    // among them.
    addHostMask(*descriptor, chosen);
    if (context) *context = OfxEffectInstance::mapToContextEnum(chosen);
    return descriptor;
}

// Leaving out the output makes the position in the list the input number: the clips Output,
// Source, Mask give {Source, Mask}, so Mask is input 1.
std::vector<std::string> OfxHost::getInputClipNames(const Descriptor& descriptor) {
    std::vector<std::string> names;
    for (const auto& clip : descriptor.getClipsByOrder()) {
        if (!clip->isOutput()) names.push_back(clip->getName());
    }
    return names;
}

}  // namespace Ombrix
