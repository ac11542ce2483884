#include "hostsupport/host/PluginCall.h"

#include <cxxabi.h>

#include "hostsupport/effect/Host.h"
#include "hostsupport/suites/Guard.h"

namespace OFX::Host {
namespace {

template <class... Texts>
void reportError(const char* format, Texts... texts) {
    if (Host* host = ImageEffect::gImageEffectHost) host->message(kOfxMessageError, "", format, texts...);
}

}  // namespace

OFX_HOST_LETS_CANCELLATION_PASS OfxStatus EntryPoint::call(const char* action, const void* handle,
                                                           OfxPropertySetHandle inArgs,
                                                           OfxPropertySetHandle outArgs) const {
    if (!function) return kOfxStatFailed;
    try {
        return function(action, handle, inArgs, outArgs);
    } catch (const abi::__forced_unwind&) {
        // A thread that is being cancelled must go on unwinding, or the process ends.
        throw;
    } catch (const std::bad_alloc& error) {
        reportError("%s: Memory allocation error occured in plugin %s (%s)", action, pluginIdentifier, error.what());
        return outOfMemoryStatus;
    } catch (const std::exception& error) {
        reportError("%s: Exception occured in plugin %s (%s)", action, pluginIdentifier, error.what());
    } catch (...) {
        reportError("%s:Exception occured in plugin %s", action, pluginIdentifier);
    }
    return kOfxStatFailed;
}

}  // namespace OFX::Host
