// Plug-ins that go wrong while they are loaded, and a sound one after them.

#include <iterator>
#include <new>
#include <stdexcept>

#include "tests/probe/bundle/ProbeApi.h"

namespace {

enum class Fault { None, FailsLoad, ThrowsInLoad, FailsDescribe, OutOfMemory };

OfxHost* host = nullptr;

void setHost(OfxHost* given) {
    host = given;
}

// Each fault gets an instantiation of its own, so the entry point alone tells the plug-ins apart,
// while all of them share one host pointer. Actions other than load and describe succeed.
template <Fault fault>
OfxStatus mainEntry(const char* action, const void* handle, OfxPropertySetHandle, OfxPropertySetHandle) {
    const Probe::Call call{Probe::Api(host), action, static_cast<OfxImageEffectHandle>(const_cast<void*>(handle)),
                           nullptr, nullptr};
    if (call.action == kOfxActionLoad) {
        if (fault == Fault::FailsLoad) return kOfxStatFailed;
        // An int is no std::exception, so only a handler for int or a catch (...) stops it.
        if (fault == Fault::ThrowsInLoad) throw 42;
    }
    if (call.action == kOfxActionDescribe) {
        // The two faults below strike after the filter has been described, not in place of it.
        call.describeFilter("Faulty");
        if (fault == Fault::FailsDescribe) return kOfxStatErrMissingHostFeature;
        if (fault == Fault::OutOfMemory) throw std::bad_alloc();
    }
    return kOfxStatOK;
}

// A host that goes by index reaches the sound plug-in only after it has dealt with all the others.
OfxPlugin plugins[] = {
    {kOfxImageEffectPluginApi, 1, "ombrix.faulty.FailsLoad", 1, 0, setHost, mainEntry<Fault::FailsLoad>},
    {kOfxImageEffectPluginApi, 1, "ombrix.faulty.ThrowsInLoad", 1, 0, setHost, mainEntry<Fault::ThrowsInLoad>},
    {kOfxImageEffectPluginApi, 1, "ombrix.faulty.FailsDescribe", 1, 0, setHost, mainEntry<Fault::FailsDescribe>},
    {kOfxImageEffectPluginApi, 1, "ombrix.faulty.OutOfMemory", 1, 0, setHost, mainEntry<Fault::OutOfMemory>},
    {kOfxImageEffectPluginApi, 2, "ombrix.faulty.OtherApiVersion", 1, 0, setHost, mainEntry<Fault::None>},
    {kOfxImageEffectPluginApi, 1, nullptr, 1, 0, setHost, mainEntry<Fault::None>},
    {kOfxImageEffectPluginApi, 1, "ombrix.faulty.Sound", 1, 0, setHost, mainEntry<Fault::None>},
};

}  // namespace

int OfxGetNumberOfPlugins() {
    // Two indices come before the array: with its 7 entries the count is 9, and index 8 is
    // plugins[6].
    return 2 + static_cast<int>(std::size(plugins));
}

// Index 0 gives null, index 1 throws and index 2 is plugins[0]; nth must lie between 0 and 8.
OfxPlugin* OfxGetPlugin(int nth) {
    if (nth == 1) throw std::runtime_error("no such plug-in");
    return nth == 0 ? nullptr : &plugins[nth - 2];
}
