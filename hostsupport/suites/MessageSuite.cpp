/*
 * Passes a plug-in's messages to its effect instance; post turns the variadic C call into the
 * va_list that both posting methods take.
 */
#include <cstdio>

#include "hostsupport/suites/EffectHandles.h"
#include "hostsupport/suites/Suites.h"

namespace OFX::Host::ImageEffect {
namespace {

template <OfxStatus (Instance::*Post)(const char*, const char*, const char*, va_list)>
OfxStatus post(void* effect, const char* type, const char* id, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const OfxStatus status = guarded(kOfxStatFailed, [&] {
        // Without an effect the text goes to standard output. instanceOf then refuses the null
        // handle, so `args` is not read twice.
        if (!effect && format) std::vprintf(format, args);
        return (instanceOf(effect).*Post)(requiredText(type), id ? id : "", requiredText(format), args);
    });
    // Outside the guarded body, so that a refusal does not skip it.
    va_end(args);
    return status;
}

OfxStatus clearPersistentMessage(void* effect) {
    return guarded(kOfxStatFailed, [&] { return instanceOf(effect).clearPersistentMessage(); });
}

/// Version 1 is the first member of version 2.
constexpr OfxMessageSuiteV2 suite = {post<&Instance::vmessage>, post<&Instance::setPersistentMessage>,
                                     clearPersistentMessage};

}  // namespace

const void* GetMessageSuite(int version) {
    return version == 1 || version == 2 ? &suite : nullptr;
}

}  // namespace OFX::Host::ImageEffect
