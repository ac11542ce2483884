#pragma once

#include "ofx/Core.h"

namespace OFX::Host {

/// Whether an action's status counts as a success.
inline bool succeeded(OfxStatus status) {
    return status == kOfxStatOK || status == kOfxStatReplyDefault;
}

/// Where a plug-in or one of its interacts receives actions.
struct EntryPoint {
    OfxPluginEntryPoint* function = nullptr;
    const char* pluginIdentifier = "";
    OfxStatus outOfMemoryStatus = kOfxStatErrMemory;  ///< what std::bad_alloc becomes

    static EntryPoint of(const OfxPlugin& plugin) { return {plugin.mainEntry, plugin.pluginIdentifier}; }

    /// An exception from the plug-in becomes an error message to the image-effect host, and a failed status.
    OfxStatus call(const char* action, const void* handle = nullptr, OfxPropertySetHandle inArgs = nullptr,
                   OfxPropertySetHandle outArgs = nullptr) const;
};

}  // namespace OFX::Host
