#pragma once

#include "tests/probe/bundle/ProbeApi.h"

namespace Probe {

void addPlugin(const OfxPlugin& plugin);

/// A static object of this type puts a plug-in, of version 1.0, in the bundle.
template <OfxStatus (*Answer)(const Call&)>
class Registration {
public:
    explicit Registration(const char* identifier) {
        addPlugin({kOfxImageEffectPluginApi, kOfxImageEffectPluginApiVersion, identifier, 1, 0, setHost, mainEntry});
    }

private:
    static void setHost(OfxHost* host) { _host = host; }

    static OfxStatus mainEntry(const char* action, const void* handle, OfxPropertySetHandle inArgs,
                               OfxPropertySetHandle outArgs) {
        return Answer(
            {Api(_host), action, static_cast<OfxImageEffectHandle>(const_cast<void*>(handle)), inArgs, outArgs});
    }

    static inline OfxHost* _host = nullptr;
};

}  // namespace Probe
