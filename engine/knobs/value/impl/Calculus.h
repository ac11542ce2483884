/*
 * Works out the slope of a dimension's values and the area under them. An expression is sampled
 * numerically. Without one, a POD master answers for its own dimension, and failing that the
 * dimension's own curve or stored value does. The one-step Simpson integral skips that choice and
 * samples getValueAtTime directly.
 */
#pragma once

// Knob: the derivative and the integral of a dimension over time.

#include <cmath>
#include <stdexcept>

#include "engine/animation/Curve.h"
#include "engine/knobs/value/impl/KnobValueState.h"

namespace Ombrix {

template <typename T>
void requireCalculus(const Knob<T>& knob, int dimension, const char* operation) {
    if (ValueRules::isText<T>) {
        throw std::invalid_argument(std::string("Knob<string>::") + operation + "() not available");
    }
    if (!knob.isValidDimension(dimension)) {
        throw std::invalid_argument(std::string("Knob::") + operation + "(): Dimension out of range");
    }
}

// Weighs start, middle and end 1, 4, 1, which is exact up to cubic polynomials: t * t from 0 to 2
// gives 2 * (0 + 4 + 4) / 6 = 8/3.
template <typename Function>
double simpsonStep(double a, double b, Function f) {
    return (b - a) * (f(a) + 4. * f((a + b) / 2.) + f(b)) / 6.;
}

/// Simpson's rule, with one step for each frame or part of a frame.
template <typename Function>
double integrateByFrames(double from, double to, Function f) {
    const auto step = [&](double a, double b) { return simpsonStep(a, b, f); };
    const double first = std::ceil(from);
    const double last = std::floor(to);
    // From 1.2 to 1.8, first is 2 and last is 1: no whole frame lies between, so one step does. An
    // infinite span also ends here, as the loop below would never finish it.
    if (last < first || !std::isfinite(last - first)) return step(from, to);

    // From 1.5 to 3.25 the steps are 1.5 to 2, 2 to 3 and 3 to 3.25.
    double sum = from < first ? step(from, first) : 0.;
    for (double frame = 0.; frame < last - first; ++frame) sum += step(first + frame, first + frame + 1.);
    return to > last ? sum + step(last, to) : sum;
}

template <typename T>
double Knob<T>::getDerivativeAtTime(double time, ViewSpec view, int dimension) const {
    requireCalculus(*this, dimension, "getDerivativeAtTime");
    if (hasExpression(dimension)) {
        // The samples lie one frame apart, so their difference needs no division: t * t at 3 gives
        // 12.25 - 6.25 = 6.
        return ValueRules::toNumber(getValueAtTime(time + 0.5, dimension, view)) -
               ValueRules::toNumber(getValueAtTime(time - 0.5, dimension, view));
    }
    if (const auto [masterDimension, master] = getMaster(dimension); master && master->isTypePOD()) {
        return master->getDerivativeAtTime(time, view, masterDimension);
    }
    // A master that is not POD falls through to here, hence the bypass: the slope comes from this
    // dimension's own curve.
    const CurvePtr curve = getCurve(view, dimension, /*byPassMaster=*/true);
    return curve && curve->isAnimated() ? curve->getDerivativeAt(time) : 0.;
}

template <typename T>
double Knob<T>::getIntegrateFromTimeToTime(double time1, double time2, ViewSpec view, int dimension) const {
    requireCalculus(*this, dimension, "getIntegrateFromTimeToTime");
    if (hasExpression(dimension)) {
        return integrateByFrames(time1, time2,
                                 [&](double t) { return ValueRules::toNumber(getValueAtTime(t, dimension, view)); });
    }
    if (const auto [masterDimension, master] = getMaster(dimension); master && master->isTypePOD()) {
        return master->getIntegrateFromTimeToTime(time1, time2, view, masterDimension);
    }
    const bool shown = ShownValuesScope::active();
    // Within a ShownValuesScope the editors' curve goes first, as it may hold keys that still wait
    // for a render to end.
    CurvePtr curve = shown ? getGuiCurve(view, dimension, /*byPassMaster=*/true) : nullptr;
    if (!curve) curve = getCurve(view, dimension, /*byPassMaster=*/true);
    if (curve && curve->isAnimated()) return curve->getIntegrateFromTo(time1, time2);
    // Without animation the area is a rectangle: 2.5 held from 10 to 14 gives 10.
    return (time2 - time1) * ValueRules::toNumber(storedValue(dimension, shown, /*clamp=*/false));
}

template <typename T>
double Knob<T>::getIntegrateFromTimeToTimeSimpson(double time1, double time2, ViewSpec view, int dimension) const {
    // Text gives 0 here, where the two methods above throw.
    if (ValueRules::isText<T>) return 0.;
    return simpsonStep(time1, time2,
                       [&](double t) { return ValueRules::toNumber(getValueAtTime(t, dimension, view)); });
}

}  // namespace Ombrix
