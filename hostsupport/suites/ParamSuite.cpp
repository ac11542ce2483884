/*
 * Defines, finds, reads, writes and animates parameters for plug-ins. Every function runs inside
 * paramCall, directly or through withInstance and withKeyframesAt, which resolve the handle before
 * the operation starts. The variadic functions only open and close the va_list and leave reading
 * it to the instance. The two setters also pass their status through reportChange, which tells the
 * parameter set about a successful change.
 */
#include "hostsupport/param/Instance.h"
#include "hostsupport/suites/Guard.h"
#include "hostsupport/suites/Suites.h"

namespace OFX::Host::Param {
namespace {

// An unexpected exception answers kOfxStatErrUnsupported in this suite; a Refusal keeps its own
// status.
template <class Body>
OfxStatus paramCall(Body body) {
    return guarded(kOfxStatErrUnsupported, body);
}

// ofKind first proves that the handle is a BaseSet, and only then does the cast ask for the Kind.
// Asking for a SetDescriptor therefore refuses an instance's set, and the other way round.
template <class Kind>
Kind& setOf(OfxParamSetHandle set) {
    return required(dynamic_cast<Kind*>(ofKind<BaseSet>(set)));
}

Instance& instanceOf(OfxParamHandle param) {
    return verified<Base, Instance>(param);
}

// A parameter that cannot hold keyframes fails the cast to KeyframeParam and is refused with
// kOfxStatErrBadHandle.
KeyframeParam& keyframesOf(OfxParamHandle param) {
    return verified<Base, KeyframeParam>(param);
}

// Serves both kinds of set: their maps hold different pointer types, which convert to the common
// Base. An unknown name gives null.
template <class Set>
Base* findIn(const Set& set, std::string_view name) {
    const auto found = set.getParams().find(name);
    return found == set.getParams().end() ? nullptr : found->second;
}

/// Runs `use` on the instance, once the times and then the handle have been checked.
template <class Use>
OfxStatus withInstance(OfxParamHandle param, std::initializer_list<OfxTime> times, Use use) {
    return paramCall([&] {
        for (const OfxTime time : times) requiredTime(time, kOfxStatErrValue);
        return use(instanceOf(param));
    });
}

template <class Use>
OfxStatus withKeyframesAt(OfxParamHandle param, OfxTime time, Use use) {
    // The handle is resolved twice on purpose of type: withInstance demands an Instance,
    // keyframesOf then the KeyframeParam side of the same object.
    return withInstance(param, {time}, [&](Instance&) { return use(keyframesOf(param)); });
}

// Reports only a change that succeeded, and only if the instance belongs to a set instance. The
// status is handed through untouched, so a setter can return this call directly.
OfxStatus reportChange(Instance& instance, OfxStatus status) {
    if (status == kOfxStatOK && instance.getParamSetInstance())
        instance.getParamSetInstance()->paramChangedByPlugin(&instance);
    return status;
}

OfxStatus paramDefine(OfxParamSetHandle set, const char* type, const char* name, OfxPropertySetHandle* properties) {
    return paramCall([&] {
        // Parameters can be defined on a descriptor's set only. A null result means that none was
        // made, and answers kOfxStatErrUnsupported.
        const Descriptor* descriptor = setOf<SetDescriptor>(set).paramDefine(requiredText(type), requiredText(name));
        if (!descriptor) return kOfxStatErrUnsupported;
        storeIfAsked(properties, descriptor->getPropHandle());
        return kOfxStatOK;
    });
}

OfxStatus paramGetHandle(OfxParamSetHandle set, const char* name, OfxParamHandle* param,
                         OfxPropertySetHandle* properties) {
    return paramCall([&] {
        // An instance's set is searched for instances, any other for descriptors. setOf<BaseSet>
        // has already refused a handle that is no parameter set.
        const auto* instances = dynamic_cast<SetInstance*>(&setOf<BaseSet>(set));
        // Must come before findIn, whose string_view cannot be built from null.
        requiredText(name);
        const Base* found = instances ? findIn(*instances, name) : findIn(setOf<SetDescriptor>(set), name);
        // An unknown name leaves both out pointers as they were.
        if (!found) return kOfxStatErrUnknown;
        storeIfAsked(param, found->getHandle());
        storeIfAsked(properties, found->getPropHandle());
        return kOfxStatOK;
    });
}

// The out pointer is optional: with null the call still checks the set and answers kOfxStatOK.
OfxStatus paramSetGetPropertySet(OfxParamSetHandle set, OfxPropertySetHandle* properties) {
    return paramCall([&] { storeIfAsked(properties, setOf<BaseSet>(set).getParamSetProps().getHandle()); });
}

OfxStatus paramGetPropertySet(OfxParamHandle param, OfxPropertySetHandle* properties) {
    return paramCall([&] { storeIfAsked(properties, verified<Base>(param).getPropHandle()); });
}

// The number and types of the pointers that follow depend on the parameter, so `args` goes unread
// to getV. va_end stands outside the guarded call and so also runs after a refused handle.
OfxStatus paramGetValue(OfxParamHandle param, ...) {
    va_list args;
    va_start(args, param);
    const OfxStatus status = withInstance(param, {}, [&](Instance& instance) { return instance.getV(args); });
    va_end(args);
    return status;
}

OfxStatus paramGetValueAtTime(OfxParamHandle param, OfxTime time, ...) {
    va_list args;
    va_start(args, time);
    const OfxStatus status = withInstance(param, {time}, [&](Instance& instance) { return instance.getV(time, args); });
    va_end(args);
    return status;
}

OfxStatus paramGetDerivative(OfxParamHandle param, OfxTime time, ...) {
    va_list args;
    va_start(args, time);
    const OfxStatus status =
        withInstance(param, {time}, [&](Instance& instance) { return instance.deriveV(time, args); });
    va_end(args);
    return status;
}

OfxStatus paramGetIntegral(OfxParamHandle param, OfxTime time1, OfxTime time2, ...) {
    va_list args;
    va_start(args, time2);
    // Both times are checked for NaN, but their order is not: time1 may be later than time2.
    const OfxStatus status = withInstance(param, {time1, time2},
                                          [&](Instance& instance) { return instance.integrateV(time1, time2, args); });
    va_end(args);
    return status;
}

OfxStatus paramSetValue(OfxParamHandle param, ...) {
    va_list args;
    va_start(args, param);
    // setV runs first, and its status decides whether the set hears of the change.
    const OfxStatus status =
        withInstance(param, {}, [&](Instance& instance) { return reportChange(instance, instance.setV(args)); });
    va_end(args);
    return status;
}

OfxStatus paramSetValueAtTime(OfxParamHandle param, OfxTime time, ...) {
    va_list args;
    va_start(args, time);
    const OfxStatus status = withInstance(
        param, {time}, [&](Instance& instance) { return reportChange(instance, instance.setV(time, args)); });
    va_end(args);
    return status;
}

// A descriptor's parameter is refused unless it is a KeyframeParam too; `count` is checked only
// after the handle.
OfxStatus paramGetNumKeys(OfxParamHandle param, unsigned int* count) {
    return paramCall([&] { return keyframesOf(param).getNumKeys(required(count)); });
}

OfxStatus paramGetKeyTime(OfxParamHandle param, unsigned int nth, OfxTime* time) {
    // The conversion keeps small indices as they are; 4294967295 arrives as -1.
    return paramCall([&] { return keyframesOf(param).getKeyTime(static_cast<int>(nth), required(time)); });
}

OfxStatus paramGetKeyIndex(OfxParamHandle param, OfxTime time, int direction, int* index) {
    // The time is checked first, then the handle and last `index`, so a NaN time answers
    // kOfxStatErrValue even when the others are null.
    return withKeyframesAt(param, time,
                           [&](KeyframeParam& keys) { return keys.getKeyIndex(time, direction, required(index)); });
}

OfxStatus paramDeleteKey(OfxParamHandle param, OfxTime time) {
    return withKeyframesAt(param, time, [&](KeyframeParam& keys) { return keys.deleteKey(time); });
}

OfxStatus paramDeleteAllKeys(OfxParamHandle param) {
    return paramCall([&] { return keyframesOf(param).deleteAllKeys(); });
}

OfxStatus paramCopy(OfxParamHandle to, OfxParamHandle from, OfxTime offset, const OfxRangeD* range) {
    // Both handles must be instances. `offset` and `range` go to copyFrom as given, null range
    // included.
    return paramCall([&] { return instanceOf(to).copyFrom(instanceOf(from), offset, range); });
}

// Edits are grouped on the set of an instance; a descriptor's set is refused, here and in
// paramEditEnd.
OfxStatus paramEditBegin(OfxParamSetHandle set, const char* name) {
    return paramCall([&] { return setOf<SetInstance>(set).editBegin(requiredText(name)); });
}

OfxStatus paramEditEnd(OfxParamSetHandle set) {
    return paramCall([&] { return setOf<SetInstance>(set).editEnd(); });
}

// Positional: a swapped pair with equal signatures, such as paramSetValue and paramGetValue, would
// still compile.
constexpr OfxParameterSuiteV1 suite = {paramDefine,         paramGetHandle,   paramSetGetPropertySet,
                                       paramGetPropertySet, paramGetValue,    paramGetValueAtTime,
                                       paramGetDerivative,  paramGetIntegral, paramSetValue,
                                       paramSetValueAtTime, paramGetNumKeys,  paramGetKeyTime,
                                       paramGetKeyIndex,    paramDeleteKey,   paramDeleteAllKeys,
                                       paramCopy,           paramEditBegin,   paramEditEnd};

}  // namespace

const void* GetSuite(int version) {
    return version == 1 ? &suite : nullptr;
}

}  // namespace OFX::Host::Param
