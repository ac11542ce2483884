/*
 * Declares what a host of image effects offers by default and hands out the function tables that
 * plug-ins call. The constructor loads a fixed list of host properties, whose values a concrete
 * host can then change. Suite requests go through a table of names and lookup functions before
 * they fall back to the base class. The remaining methods are neutral defaults for hooks that a
 * concrete host may override.
 */
#include "hostsupport/effect/Host.h"

#include "hostsupport/suites/Suites.h"

namespace OFX::Host::ImageEffect {
namespace {

using Property::eInt, Property::ePointer, Property::eString;

// Built during static initialisation, so a Host must be constructed after that, as its constructor
// reads this list. Defaults are given as text, even for numbers.
const Property::PropSpecs hostProperties = {
    {kOfxImageEffectHostPropIsBackground, eInt, 1},
    {kOfxImageEffectPropSupportsOverlays, eInt, 1, "1"},
    {kOfxImageEffectPropSupportsMultiResolution, eInt, 1, "1"},
    {kOfxImageEffectPropSupportsTiles, eInt, 1, "1"},
    {kOfxImageEffectPropTemporalClipAccess, eInt, 1, "1"},
    {kOfxImageEffectPropSupportedComponents, eString, 0},
    {kOfxImageEffectPropSupportedPixelDepths, eString, 0},
    {kOfxImageEffectPropSupportedContexts, eString, 0},
    {kOfxImageEffectPropMultipleClipDepths, eInt, 1, "1"},
    {kOfxImageEffectPropSupportsMultipleClipPARs, eInt, 1},
    {kOfxImageEffectPropSetableFrameRate, eInt, 1},
    {kOfxImageEffectPropSetableFielding, eInt, 1},
    {kOfxParamHostPropSupportsCustomInteract, eInt, 1},
    {kOfxParamHostPropSupportsStringAnimation, eInt, 1},
    {kOfxParamHostPropSupportsChoiceAnimation, eInt, 1},
    {kOfxParamHostPropSupportsStrChoiceAnimation, eInt, 1},
    {kOfxParamHostPropSupportsBooleanAnimation, eInt, 1},
    {kOfxParamHostPropSupportsCustomAnimation, eInt, 1},
    {kOfxPropHostOSHandle, ePointer, 1},
    {kOfxParamHostPropSupportsParametricAnimation, eInt, 1},
    {kOfxParamHostPropMaxParameters, eInt, 1, "-1"},
    {kOfxParamHostPropMaxPages, eInt, 1},
    {kOfxParamHostPropPageRowColumnCount, eInt, 2},
    {kOfxImageEffectInstancePropSequentialRender, eInt, 1},
    {kOfxImageEffectPropOpenGLRenderSupported, eString, 1, "false"},
    {kOfxImageEffectPropRenderQualityDraft, eInt, 1},
    {kOfxImageEffectHostPropNativeOrigin, eString, 0},
    {kOfxImageEffectPropOpenCLRenderSupported, eString, 1, "false"},
    {kOfxImageEffectPropCudaRenderSupported, eString, 1, "false"},
    {kFnOfxImageEffectPropMultiPlanar, eInt, 1},
    {kFnOfxImageEffectCanTransform, eInt, 1},
    {kOmbrixOfxHostIsOmbrix, eInt, 1},
    {kOmbrixOfxParamHostPropSupportsDynamicChoices, eInt, 1},
    {kOmbrixOfxParamPropChoiceCascading, eInt, 1},
    {kOmbrixOfxImageEffectPropChannelSelector, eString, 1, kOfxImageComponentNone},
    {kOmbrixOfxImageEffectPropHostMasking, eInt, 1},
    {kOmbrixOfxImageEffectPropHostMixing, eInt, 1},
    {kOmbrixOfxPropDescriptionIsMarkdown, eInt, 1},
    {kOmbrixOfxImageEffectPropDefaultCursors, eString, 0},
    {kOmbrixOfxPropNativeOverlays, eString, 0},
    {kOfxImageEffectPropCanDistort, eInt, 1},
};

// Pairs a suite's name with the function that picks its table for a version.
struct Suite {
    std::string_view name;
    const void* (*tableFor)(int version);
};

// The Vegas progress suite has no lookup of its own: its version 1 is served by version 2 of the
// standard progress suite, and other versions give null.
constexpr Suite suites[] = {
    {kOfxImageEffectSuite, GetSuite},
    {kOfxParameterSuite, Param::GetSuite},
    {kOfxMessageSuite, GetMessageSuite},
    {kOfxDialogSuite, GetDialogSuite},
    {kOfxInteractSuite, Interact::GetSuite},
    {kOfxProgressSuite, Progress::GetSuite},
    {kOfxVegasProgressSuite, [](int version) { return version == 1 ? Progress::GetSuite(2) : nullptr; }},
    {kOfxTimeLineSuite, TimeLine::GetSuite},
    {kOfxMultiThreadSuite, GetMultiThreadSuite},
    {kOfxOpenGLRenderSuite, GetOpenGLRenderSuite},
    {kOfxVegasStereoscopicImageEffectSuite, GetStereoscopicSuite},
    {kOfxParametricParameterSuite, ParametricParam::GetSuite},
    {kFnOfxImageEffectPlaneSuite, GetPlaneSuite},
};

}  // namespace

Host::Host() {
    getProperties().addProperties(hostProperties);
}

// Names are compared by their text, so `name` must be a non-null, terminated string. A matching
// name settles the request: if its lookup returns null for the version, the base class is not
// asked.
const void* Host::fetchSuite(const char* name, int version) {
    for (const Suite& suite : suites) {
        if (suite.name == name) return suite.tableFor(version);
    }
    return OFX::Host::Host::fetchSuite(name, version);
}

// The virtual hook is asked first, so a host can supply its own kind of memory. The size is passed
// on again because a null answer means that a plain block must still be made.
std::unique_ptr<Memory::Instance> Host::imageMemoryAlloc(size_t byteCount) {
    return Memory::suppliedOrPlain(newMemoryInstance(byteCount), byteCount);
}

std::unique_ptr<Memory::Instance> Host::newMemoryInstance(size_t) {
    return nullptr;
}

void Host::initDescriptor(Descriptor*) {}

void Host::loadingStatus(bool, const std::string&, int, int) {}

// Accepts the plug-in and leaves the reason string untouched.
bool Host::pluginSupported(ImageEffectPlugin*, std::string&) const {
    return true;
}

}  // namespace OFX::Host::ImageEffect
