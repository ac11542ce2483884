/*
 * Lets scripts read and edit the curves of a parametric knob through their control points. Each
 * method resolves the weak handle with live() and forwards to the knob; if the pointer is empty,
 * methods with a status answer eStatusFailed, and the others return 0 or do nothing. Points are
 * addressed by curve and index, and as the index follows key order, one obtained earlier may name
 * another point once points are added, moved or removed.
 */
#include "engine/scripting/params/ParametricParam.h"

#include "engine/knobs/types/KnobParametric.h"

namespace Scripting {

using namespace Ombrix;

namespace {
// The one reason that every control-point edit below passes to the knob; the colour and
// default-curve calls pass none.
constexpr ValueChangedReasonEnum kReason = eValueChangedReasonOmbrixInternalEdited;
}

ParametricParam::ParametricParam(const KnobParametricPtr& knob) : Param(knob), _parametricKnob(knob) {}

ParametricParam::~ParametricParam() = default;

void ParametricParam::setCurveColor(int dimension, double r, double g, double b) {
    if (const KnobParametricPtr knob = live(_parametricKnob)) knob->setCurveColor(dimension, r, g, b);
}

void ParametricParam::getCurveColor(int dimension, ColorTuple& ret) const {
    const KnobParametricPtr knob = live(_parametricKnob);
    // Tested before the knob is given pointers into `ret`, so for an unknown curve all four fields
    // keep their values, alpha included.
    if (!knob || !knob->isValidDimension(dimension)) return;
    knob->getCurveColor(dimension, &ret.r, &ret.g, &ret.b);
    ret.a = 1.;
}

StatusEnum ParametricParam::addControlPoint(int dimension, double key, double value, KeyframeTypeEnum interpolation) {
    const KnobParametricPtr knob = live(_parametricKnob);
    return knob ? knob->addControlPoint(kReason, dimension, key, value, interpolation) : eStatusFailed;
}

// Calls with five or six arguments land here, those with three or four on the shorter overload,
// which takes no slopes.
StatusEnum ParametricParam::addControlPoint(int dimension, double key, double value, double leftDerivative,
                                            double rightDerivative, KeyframeTypeEnum interpolation) {
    const KnobParametricPtr knob = live(_parametricKnob);
    if (!knob) return eStatusFailed;
    return knob->addControlPoint(kReason, dimension, key, value, leftDerivative, rightDerivative, interpolation);
}

double ParametricParam::getValue(int dimension, double parametricPosition) const {
    const KnobParametricPtr knob = live(_parametricKnob);
    double value = 0.;
    // The status is dropped, so a result of 0 can mean either a failure or a curve that is 0 at
    // this position.
    if (!knob || knob->getValue(dimension, parametricPosition, &value) != eStatusOK) return 0.;
    return value;
}

int ParametricParam::getNControlPoints(int dimension) const {
    const KnobParametricPtr knob = live(_parametricKnob);
    int count = 0;
    // A failed count becomes 0, so a loop over the points simply does not run.
    if (!knob || knob->getNControlPoints(dimension, &count) != eStatusOK) return 0;
    return count;
}

StatusEnum ParametricParam::getNthControlPoint(int dimension, int nthCtl, double* key, double* value,
                                               double* leftDerivative, double* rightDerivative) const {
    const KnobParametricPtr knob = live(_parametricKnob);
    if (!knob) return eStatusFailed;
    return knob->getNthControlPoint(dimension, nthCtl, key, value, leftDerivative, rightDerivative);
}

StatusEnum ParametricParam::setNthControlPoint(int dimension, int nthCtl, double key, double value,
                                               double leftDerivative, double rightDerivative) {
    const KnobParametricPtr knob = live(_parametricKnob);
    if (!knob) return eStatusFailed;
    // Key, value and both slopes are written together, so to change just one, read the others
    // first with getNthControlPoint(). Moving the key past a neighbour also changes the point's
    // index.
    return knob->setNthControlPoint(kReason, dimension, nthCtl, key, value, leftDerivative, rightDerivative);
}

StatusEnum ParametricParam::setNthControlPointInterpolation(int dimension, int nThCtl, KeyframeTypeEnum interpolation) {
    const KnobParametricPtr knob = live(_parametricKnob);
    return knob ? knob->setNthControlPointInterpolation(kReason, dimension, nThCtl, interpolation) : eStatusFailed;
}

StatusEnum ParametricParam::deleteControlPoint(int dimension, int nthCtl) {
    const KnobParametricPtr knob = live(_parametricKnob);
    // Later points move down by one: once index 1 of four points is removed, the old 2 and 3
    // become 1 and 2. To remove several, go from the highest index down.
    return knob ? knob->deleteControlPoint(kReason, dimension, nthCtl) : eStatusFailed;
}

StatusEnum ParametricParam::deleteAllControlPoints(int dimension) {
    const KnobParametricPtr knob = live(_parametricKnob);
    return knob ? knob->deleteAllControlPoints(kReason, dimension) : eStatusFailed;
}

void ParametricParam::setDefaultCurvesFromCurrentCurves() {
    if (const KnobParametricPtr knob = live(_parametricKnob)) knob->setDefaultCurvesFromCurves();
}

}  // namespace Scripting
