/*
 * Wraps the C suites of an OpenFX host for the probe plug-ins. Api fetches suites and reads or
 * sets properties; Call adds the arguments of one action and finds or defines the clips and
 * parameters of its effect. Handles are looked up anew on each call and nothing is cached, so a
 * Call only carries pointers. OfxProbeSetScript is the one entry point by which a test hands in a
 * function that receives such Calls.
 */
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "ofx/Ofx.h"

namespace Probe {

/// The host as a plug-in sees it: suites, and short forms of their commonest calls.
class Api {
public:
    explicit Api(OfxHost* host) : _host(host) {}

    template <class Suite>
    const Suite& suite(const char* name, int version = 1) const {
        // The host must offer the suite in this version, as the pointer is dereferenced at once.
        return *static_cast<const Suite*>(_host->fetchSuite(_host->host, name, version));
    }
    const OfxPropertySuiteV1& props() const { return suite<OfxPropertySuiteV1>(kOfxPropertySuite); }
    const OfxImageEffectSuiteV1& effects() const { return suite<OfxImageEffectSuiteV1>(kOfxImageEffectSuite); }
    const OfxParameterSuiteV1& params() const { return suite<OfxParameterSuiteV1>(kOfxParameterSuite); }

    /// A failed read gives the empty value.
    int getInt(OfxPropertySetHandle set, const char* name, int index = 0) const {
        // The type of the suite function decides T in get(), so the same helper serves ints,
        // doubles, pointers and strings.
        return get(props().propGetInt, set, name, index);
    }
    double getDouble(OfxPropertySetHandle set, const char* name, int index = 0) const {
        return get(props().propGetDouble, set, name, index);
    }
    void* getPointer(OfxPropertySetHandle set, const char* name, int index = 0) const {
        return get(props().propGetPointer, set, name, index);
    }
    std::string getString(OfxPropertySetHandle set, const char* name, int index = 0) const {
        const char* text = get(props().propGetString, set, name, index);
        // A std::string must not be built from a null pointer, which is what a failed read leaves.
        return text ? text : "";
    }

    OfxStatus setStrings(OfxPropertySetHandle set, const char* name, std::initializer_list<const char*> values) const {
        // The length of the list is the number of values set, so it has to suit the dimension of
        // the property.
        return props().propSetStringN(set, name, static_cast<int>(values.size()), values.begin());
    }
    OfxStatus setDoubles(OfxPropertySetHandle set, const char* name, std::initializer_list<double> values) const {
        return props().propSetDoubleN(set, name, static_cast<int>(values.size()), values.begin());
    }

private:
    template <class T>
    static T get(OfxStatus (*read)(OfxPropertySetHandle, const char*, int, T*), OfxPropertySetHandle set,
                 const char* name, int index) {
        // Starts as 0 or null and keeps that if the read fails, because the status is dropped.
        T value{};
        read(set, name, index, &value);
        return value;
    }

    OfxHost* _host;
};

/// One action, as the plug-in receives it.
struct Call : Api {
    // A view, so comparing it with an OFX action name compares the text. It owns nothing: the
    // string of the host has to outlive the Call.
    std::string_view action;
    OfxImageEffectHandle effect;
    OfxPropertySetHandle inArgs;
    OfxPropertySetHandle outArgs;

    // In a describe action `effect` is the descriptor and later an instance; the same lookup
    // serves both. Null if the host refuses.
    OfxPropertySetHandle effectProps() const {
        OfxPropertySetHandle set = nullptr;
        effects().getPropertySet(effect, &set);
        return set;
    }
    OfxParamSetHandle paramSet() const {
        OfxParamSetHandle set = nullptr;
        effects().getParamSet(effect, &set);
        return set;
    }
    OfxImageClipHandle clip(const char* name) const {
        OfxImageClipHandle handle = nullptr;
        // The last argument would receive the properties of the clip; null says they are not
        // wanted.
        effects().clipGetHandle(effect, name, &handle, nullptr);
        return handle;
    }
    OfxParamHandle param(const char* name) const {
        OfxParamHandle handle = nullptr;
        // Goes through the parameter set of the effect each time, so it works for instances only:
        // while describing, use the handle that defineParam returns.
        params().paramGetHandle(paramSet(), name, &handle, nullptr);
        return handle;
    }

    /// Declares a fully safe float effect of the filter and general contexts.
    void describeFilter(const char* label) const {
        setStrings(effectProps(), kOfxPropLabel, {label});
        setStrings(effectProps(), kOfxImageEffectPluginPropGrouping, {"Probe"});
        setStrings(effectProps(), kOfxImageEffectPropSupportedContexts,
                   {kOfxImageEffectContextFilter, kOfxImageEffectContextGeneral});
        setStrings(effectProps(), kOfxImageEffectPropSupportedPixelDepths, {kOfxBitDepthFloat});
        // Fully safe lets the host render one instance on several threads at once, so whatever
        // answers the render action must cope with calls that overlap.
        setStrings(effectProps(), kOfxImageEffectPluginRenderThreadSafety, {kOfxImageEffectRenderFullySafe});
    }

    /// An RGBA clip.
    OfxPropertySetHandle defineClip(const char* name) const {
        // OFX allows clips to be defined only while describing in a context. The returned
        // properties belong to the host and let the caller add to the definition.
        OfxPropertySetHandle set = nullptr;
        effects().clipDefine(effect, name, &set);
        setStrings(set, kOfxImageEffectPropSupportedComponents, {kOfxImageComponentRGBA});
        return set;
    }
    OfxPropertySetHandle defineParam(const char* type, const char* name) const {
        OfxPropertySetHandle set = nullptr;
        // Returns the properties of the new parameter, not its value handle, so that a default can
        // be set right away: Gain passes them to setDoubles with {1}.
        params().paramDefine(paramSet(), type, name, &set);
        return set;
    }
};

using ScriptFunction = OfxStatus (*)(void* data, const Call& call);

}  // namespace Probe

/// Sets the function that answers for "ombrix.probe.Scripted"; null for none.
extern "C" OfxExport void OfxProbeSetScript(Probe::ScriptFunction function, void* data);
