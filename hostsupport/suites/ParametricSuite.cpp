/*
 * Evaluates and edits the curves of parametric parameters. The functions for control points go
 * through withCurve, which picks one of two targets: the default curve of a descriptor, while the
 * plug-in is still describing the parameter, or the live curve of an instance. Evaluating a curve
 * works on instances only.
 */
#include "hostsupport/param/Parametric.h"
#include "hostsupport/suites/Guard.h"
#include "hostsupport/suites/Suites.h"

namespace OFX::Host::ParametricParam {
namespace {

ParametricInstance& instanceOf(OfxParamHandle param) {
    auto& instance = verified<Param::Base, ParametricInstance>(param);
    // An instance that is not initialized is treated like a bad handle, so no curve operation
    // reaches it.
    if (!instance.isInitialized()) throw Refusal{kOfxStatErrBadHandle};
    return instance;
}

/// Runs `onDefaults` on a descriptor's default curve, or `onInstance` on an instance.
template <class OnInstance, class OnDefaults>
OfxStatus withCurve(OfxParamHandle param, int curveIndex, OnInstance onInstance, OnDefaults onDefaults) {
    return guarded(kOfxStatErrValue, [&] {
        auto* descriptor = dynamic_cast<Param::Descriptor*>(&verified<Param::Base>(param));
        // What is not a descriptor must pass instanceOf, which refuses any parameter other than an
        // initialized parametric one.
        if (!descriptor) return onInstance(instanceOf(param));
        try {
            // Built inside the try so that a Property::Exception from the constructor, like one
            // from `onDefaults`, answers with its own status. guarded would turn it into
            // kOfxStatErrValue.
            DefaultCurve curve(*descriptor, curveIndex);
            onDefaults(curve);
        } catch (const Property::Exception& error) {
            return error.getStatus();
        }
        return kOfxStatOK;
    });
}

// Does not use withCurve: a descriptor's handle is refused with kOfxStatErrBadHandle.
OfxStatus getValue(OfxParamHandle param, int curveIndex, OfxTime time, double position, double* value) {
    return guarded(kOfxStatErrValue,
                   [&] { return instanceOf(param).getValue(curveIndex, time, position, &required(value)); });
}

OfxStatus getNControlPoints(OfxParamHandle param, int curveIndex, OfxTime time, int* count) {
    // Checked up front because both branches write through `count`. It is not cleared, unlike the
    // results of other suites.
    if (!count) return kOfxStatErrBadHandle;
    return withCurve(
        param, curveIndex,
        [&](ParametricInstance& instance) { return instance.getNControlPoints(curveIndex, time, count); },
        [&](DefaultCurve& curve) { *count = curve.size(); });
}

OfxStatus getNthControlPoint(OfxParamHandle param, int curveIndex, OfxTime time, int nth, double* key, double* value) {
    if (!key || !value) return kOfxStatErrBadHandle;
    return withCurve(
        param, curveIndex,
        [&](ParametricInstance& instance) { return instance.getNthControlPoint(curveIndex, time, nth, key, value); },
        [&](DefaultCurve& curve) {
            // The point is fetched whole before anything is stored, so if get throws, *key and
            // *value keep their old contents.
            const ControlPoint point = curve.get(nth);
            *key = point.key;
            *value = point.value;
        });
}

// `time` and `addAnimationKey` matter to an instance only; a descriptor's curve is changed without
// them. With nth = 2, both branches address the point at index 2.
OfxStatus setNthControlPoint(OfxParamHandle param, int curveIndex, OfxTime time, int nth, double key, double value,
                             bool addAnimationKey) {
    return withCurve(
        param, curveIndex,
        [&](ParametricInstance& instance) {
            return instance.setNthControlPoint(curveIndex, time, nth, key, value, addAnimationKey);
        },
        [&](DefaultCurve& curve) {
            curve.set(nth, {key, value});
        });
}

OfxStatus addControlPoint(OfxParamHandle param, int curveIndex, OfxTime time, double key, double value,
                          bool addAnimationKey) {
    return withCurve(
        param, curveIndex,
        [&](ParametricInstance& instance) {
            return instance.addControlPoint(curveIndex, time, key, value, addAnimationKey);
        },
        [&](DefaultCurve& curve) {
            // Takes no index, unlike set; the curve itself places the point.
            curve.add({key, value});
        });
}

// The suite passes no time here, so neither branch receives one. An exception from remove answers
// with its status through withCurve.
OfxStatus deleteControlPoint(OfxParamHandle param, int curveIndex, int nth) {
    return withCurve(
        param, curveIndex, [&](ParametricInstance& instance) { return instance.deleteControlPoint(curveIndex, nth); },
        [&](DefaultCurve& curve) { curve.remove(nth); });
}

OfxStatus deleteAllControlPoints(OfxParamHandle param, int curveIndex) {
    return withCurve(
        param, curveIndex, [&](ParametricInstance& instance) { return instance.deleteAllControlPoints(curveIndex); },
        [](DefaultCurve& curve) { curve.clear(); });
}

// Positional, in the order of the suite's struct.
constexpr OfxParametricParameterSuiteV1 suite = {
    getValue,        getNControlPoints,  getNthControlPoint,    setNthControlPoint,
    addControlPoint, deleteControlPoint, deleteAllControlPoints};

}  // namespace

const void* GetSuite(int version) {
    return version == 1 ? &suite : nullptr;
}

}  // namespace OFX::Host::ParametricParam
