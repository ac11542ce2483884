/*
 * Gives a plug-in access to the curves of a KnobParametric, one curve per dimension. The
 * constructor binds the knob, describes its range, colours and names, then replaces its points
 * with the plug-in's defaults and records those as the knob's own. Afterwards the calls that read
 * or change points go through onCurves, which turns the knob's status into an OfxStatus. The
 * interpolation of added points is chosen once, from the plug-in's identifier.
 */
#include "engine/ofx/params/ParametricParam.h"

#include <cmath>
#include <stdexcept>

#include "engine/app/PluginIds.h"
#include "engine/effect/EffectInstance.h"

namespace Ombrix {
namespace {

// Passed with each change of points below, including the clearing in the constructor, so the knob
// sees them as the plug-in's edits and not the user's.
constexpr ValueChangedReasonEnum kReason = eValueChangedReasonPluginEdited;

/// The suite cannot ask for an interpolation, so the plug-ins that need a particular one are known by name.
KeyframeTypeEnum interpolationFor(const std::string& pluginID) {
    // Whole identifiers are compared, so a plug-in outside these four gets smooth keys.
    if (pluginID == kPluginIdOfxColorCorrect || pluginID == kPluginIdOfxTimeDissolve) return eKeyframeTypeHorizontal;
    if (pluginID == kPluginIdOfxColorLookup || pluginID == kPluginIdOfxRetime) return eKeyframeTypeCubic;
    return eKeyframeTypeSmooth;
}

}  // namespace

OfxParametricInstance::OfxParametricInstance(const ParamSite& site)
    : ParamAdapter(site), _newPointInterpolation(interpolationFor(site.effect.getPluginID())) {
    KnobParametric& knob = bindKnob(site, number<int>(kOfxParamPropParametricDimension));
    setRange();
    setDisplayRange();
    setLabel();
    describeCurves(knob);

    // Lasts to the end of the constructor, so that clearing the curves, building the defaults and
    // recording them do not count as value changes.
    const ValueChangesBlocker silence(knob);
    // A knob kept from an earlier instance starts again from this plug-in's points.
    for (int curve = 0; curve < knob.getDimension(); ++curve) knob.deleteAllControlPoints(kReason, curve);
    // Only kOfxStatFailed stops the construction; another status lets it go on.
    if (defaultInitializeAllCurves(site.descriptor) == kOfxStatFailed) {
        throw std::runtime_error(
            "The parameter failed to create curves from their default\ninitialized by the plug-in.");
    }
    // Has to come after the defaults are built, because it takes the curves as they stand at this
    // moment.
    knob.setDefaultCurvesFromCurves();
}

void OfxParametricInstance::describeCurves(KnobParametric& knob) {
    knob.setPeriodic(flag(kOfxParamPropParametricIsPeriodic));
    const double first = number<double>(kOfxParamPropParametricRange, 0);
    const double last = number<double>(kOfxParamPropParametricRange, 1);
    // An empty or reversed range, such as 0 to 0, is not applied and the knob keeps the range it
    // has.
    if (first < last) knob.setParametricRange(first, last);

    for (int curve = 0; curve < knob.getDimension(); ++curve) {
        // The colours of all curves lie in one flat property, three numbers each: curve 2 reads
        // indices 6, 7 and 8.
        const auto colour = [&](int i) { return number<double>(kOfxParamPropParametricUIColour, 3 * curve + i); };
        knob.setCurveColor(curve, colour(0), colour(1), colour(2));
        knob.setDimensionName(curve, text(kOfxParamPropDimensionLabel, curve));
    }
}

void* OfxParametricInstance::getCustomOverlayInteractEntryPoint() {
    return _properties.getPointerProperty(kOfxParamPropParametricInteractBackground);
}

template <typename Operation>
OfxStatus OfxParametricInstance::onCurves(Operation operation) const {
    // The knob's statuses are reduced to two: whatever is not eStatusOK reaches the plug-in as
    // kOfxStatFailed.
    return withKnob([&](KnobParametric& knob) { return operation(knob) == eStatusOK ? kOfxStatOK : kOfxStatFailed; });
}

OfxStatus OfxParametricInstance::getValue(int curve, OfxTime, double position, double* value) {
    return onCurves([=](KnobParametric& knob) { return knob.getValue(curve, position, value); });
}

OfxStatus OfxParametricInstance::getNControlPoints(int curve, double, int* count) {
    return onCurves([=](KnobParametric& knob) { return knob.getNControlPoints(curve, count); });
}

OfxStatus OfxParametricInstance::getNthControlPoint(int curve, double, int nth, double* key, double* value) {
    return onCurves([=](KnobParametric& knob) { return knob.getNthControlPoint(curve, nth, key, value); });
}

OfxStatus OfxParametricInstance::setNthControlPoint(int curve, double, int nth, double key, double value, bool) {
    // Only the new position and value are passed on, with no interpolation, unlike in
    // addControlPoint.
    return onCurves([=](KnobParametric& knob) { return knob.setNthControlPoint(kReason, curve, nth, key, value); });
}

OfxStatus OfxParametricInstance::addControlPoint(int curve, double time, double key, double value, bool) {
    // The time serves for this check alone: NaN or an infinity refuses the point, and a finite
    // time has no influence on where it goes.
    if (!std::isfinite(time)) return kOfxStatFailed;
    return onCurves(
        [&](KnobParametric& knob) { return knob.addControlPoint(kReason, curve, key, value, _newPointInterpolation); });
}

OfxStatus OfxParametricInstance::deleteControlPoint(int curve, int nth) {
    // Only negative indices are stopped here. For the others the knob's own status decides.
    if (nth < 0) return kOfxStatFailed;
    return onCurves([=](KnobParametric& knob) { return knob.deleteControlPoint(kReason, curve, nth); });
}

OfxStatus OfxParametricInstance::deleteAllControlPoints(int curve) {
    return onCurves([=](KnobParametric& knob) { return knob.deleteAllControlPoints(kReason, curve); });
}

OfxStatus OfxParametricInstance::copyFrom(const OFX::Host::Param::Instance& other, OfxTime offset,
                                          const OfxRangeD* range) {
    return copyKnobFrom(other, offset, range);
}

}  // namespace Ombrix
