/*
 * Forwards progress calls to the effect instance, with both versions sharing all but the start
 * function.
 */
#include "hostsupport/suites/EffectHandles.h"
#include "hostsupport/suites/Suites.h"

namespace OFX::Host::Progress {
namespace {

using ImageEffect::instanceOf;

// A null messageId becomes an empty text, whereas a null message is refused with kOfxStatErrValue.
OfxStatus startWithId(void* effect, const char* message, const char* messageId) {
    return guarded([&] { instanceOf(effect).progressStart(requiredText(message), messageId ? messageId : ""); });
}

OfxStatus start(void* effect, const char* label) {
    return startWithId(effect, label, "");
}

// False from the instance becomes kOfxStatReplyNo, which tells the plug-in to stop; it is not an
// error.
OfxStatus update(void* effect, double progress) {
    return guarded([&] { return instanceOf(effect).progressUpdate(progress) ? kOfxStatOK : kOfxStatReplyNo; });
}

OfxStatus end(void* effect) {
    return guarded([&] { instanceOf(effect).progressEnd(); });
}

constexpr OfxProgressSuiteV1 suiteV1 = {start, update, end};
constexpr OfxProgressSuiteV2 suiteV2 = {startWithId, update, end};

}  // namespace

const void* GetSuite(int version) {
    if (version == 1) return &suiteV1;
    return version == 2 ? &suiteV2 : nullptr;
}

}  // namespace OFX::Host::Progress
