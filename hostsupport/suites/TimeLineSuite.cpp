/*
 * Serves version 1 of the time line functions to plug-ins: each entry resolves the opaque effect
 * handle with instanceOf and forwards to that instance inside guarded, which supplies the returned
 * status.
 */
#include "hostsupport/suites/EffectHandles.h"
#include "hostsupport/suites/Suites.h"

namespace OFX::Host::TimeLine {
namespace {

using ImageEffect::instanceOf;

OfxStatus getTime(void* effect, double* time) {
    return guarded([&] { required(time) = instanceOf(effect).timeLineGetTime(); });
}

OfxStatus gotoTime(void* effect, double time) {
    return guarded([&] { instanceOf(effect).timeLineGotoTime(requiredTime(time, kOfxStatErrValue)); });
}

OfxStatus getTimeBounds(void* effect, double* first, double* last) {
    return guarded([&] { instanceOf(effect).timeLineGetBounds(required(first), required(last)); });
}

// Initialised by position, so the order must follow the fields of OfxTimeLineSuiteV1.
constexpr OfxTimeLineSuiteV1 suite = {getTime, gotoTime, getTimeBounds};

}  // namespace

const void* GetSuite(int version) {
    return version == 1 ? &suite : nullptr;
}

}  // namespace OFX::Host::TimeLine
