/*
 * Serves the interact suite by turning each handle into its C++ object, refusing null or another
 * kind of object, and answering kOfxStatFailed for exceptions other than a Refusal.
 */
#include "hostsupport/interact/Interact.h"
#include "hostsupport/suites/Guard.h"
#include "hostsupport/suites/Suites.h"

namespace OFX::Host::Interact {
namespace {

Base& baseOf(OfxInteractHandle interact) {
    return required(ofKind<Base>(interact));
}

// A Base that is no Instance is refused with kOfxStatErrBadHandle, whereas getPropertySet accepts
// it.
template <OfxStatus (Instance::*Operation)()>
OfxStatus askView(OfxInteractHandle interact) {
    return guarded(kOfxStatFailed, [&] { return (required(dynamic_cast<Instance*>(&baseOf(interact))).*Operation)(); });
}

OfxStatus getPropertySet(OfxInteractHandle interact, OfxPropertySetHandle* properties) {
    return guarded(kOfxStatFailed, [&] {
        auto& result = cleared(properties);
        result = baseOf(interact).getPropHandle();
    });
}

constexpr OfxInteractSuiteV1 suite = {askView<&Instance::swapBuffers>, askView<&Instance::redraw>, getPropertySet};

}  // namespace

const void* GetSuite(int version) {
    return version == 1 ? &suite : nullptr;
}

}  // namespace OFX::Host::Interact
