#include "engine/animation/Interpolation.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "engine/base/math/RootSolvers.h"

namespace Ombrix::Interpolation {
namespace {

/// Leaves out a zero coefficient, so that an infinite power cannot make the sum undefined.
double term(double coefficient, double power) {
    return coefficient == 0. ? 0. : coefficient * power;
}

/// A segment as a polynomial of s, which runs from 0 at its start to 1 at its end.
struct Cubic {
    double startTime;
    double duration;
    double a0, a1, a2, a3;

    double at(double time) const { return (time - startTime) / duration; }
    double value(double s) const { return a0 + term(a1, s) + term(a2, s * s) + term(a3, s * s * s); }
    double slope(double s) const { return (a1 + term(2. * a2, s) + term(3. * a3, s * s)) / duration; }
    double primitive(double s) const {
        return term(a0, s) + term(a1, s * s / 2.) + term(a2, s * s * s / 3.) + term(a3, s * s * s * s / 4.);
    }
};

Cubic toCubic(const Segment& segment) {
    double t0 = segment.start.getTime();
    double t1 = segment.end.getTime();
    double y0 = segment.start.getValue();
    double y1 = segment.end.getValue();
    double m0 = segment.start.getRightDerivative() * (t1 - t0);
    double m1 = segment.end.getLeftDerivative() * (t1 - t0);
    if (segment.start.getInterpolation() == eKeyframeTypeNone) {
        return {t1 - 1., 1., y1 - m1, m1, 0., 0.};
    }
    if (segment.start.getInterpolation() == eKeyframeTypeConstant) {
        y1 = y0;
        m0 = m1 = 0.;
    }
    if (segment.end.getInterpolation() == eKeyframeTypeNone) {
        return {t0, 1., y0, m0, 0., 0.};
    }
    const double rise = y1 - y0;
    return {t0, t1 - t0, y0, m0, 3. * rise - 2. * m0 - m1, m0 + m1 - 2. * rise};
}

/// Appends the places strictly inside (from, to) where the cubic takes the value `level`.
void appendCrossings(const Cubic& cubic, double level, double from, double to, std::vector<double>& crossings) {
    // The solver's test for zero is absolute, so it is given coefficients of about unit size.
    const double scale = std::max({std::abs(cubic.a1), std::abs(cubic.a2), std::abs(cubic.a3)});
    if (scale == 0. || !(std::abs(level) < DBL_MAX)) return;
    double roots[3];
    int orders[3];
    const int count =
        solveCubic((cubic.a0 - level) / scale, cubic.a1 / scale, cubic.a2 / scale, cubic.a3 / scale, roots, orders);
    std::copy_if(roots, roots + count, std::back_inserter(crossings), [&](double s) { return s > from && s < to; });
}

/// What a key sees of one neighbour.
struct Side {
    double span;        ///< the time between the two
    double secant;      ///< the slope of the line through the two
    double derivative;  ///< the neighbour's tangent on the side that faces the key
    bool linear;

    /// The slope at the key that leaves the segment without curvature there.
    double naturalSlope() const { return linear ? secant : 1.5 * secant - 0.5 * derivative; }
};

Side sideOf(const KeyFrame& key, const KeyFrame& neighbour, double facingDerivative) {
    const double dt = neighbour.getTime() - key.getTime();
    return {std::abs(dt), (neighbour.getValue() - key.getValue()) / dt, facingDerivative,
            neighbour.getInterpolation() == eKeyframeTypeLinear};
}

double slopeThrough(const KeyFrame& previous, const KeyFrame& next) {
    return (next.getValue() - previous.getValue()) / (next.getTime() - previous.getTime());
}

/// The slope of the neighbours, flattened until neither handle (a third of its segment long) passes its neighbour's
/// value. A peak, a trough and the edge of a plateau are flat.
double smoothSlope(double neighbourSlope, const Side& before, const Side& after) {
    if (!(before.secant > 0. && after.secant > 0.) && !(before.secant < 0. && after.secant < 0.)) return 0.;
    const double steepest = 3. * std::min(std::abs(before.secant), std::abs(after.secant));
    return std::clamp(neighbourSlope, -steepest, steepest);
}

/// The slope that gives both segments the same second derivative at the key.
double cubicSlope(const Side& before, const Side& after) {
    if (!before.linear) {
        return (6. * after.span * before.secant + 3. * before.span * after.secant -
                2. * after.span * before.derivative) /
               (4. * after.span + 3. * before.span);
    }
    if (!after.linear) {
        return (3. * after.span * before.secant + 6. * before.span * after.secant -
                2. * before.span * after.derivative) /
               (3. * after.span + 4. * before.span);
    }
    return (before.span * after.secant + after.span * before.secant) / (before.span + after.span);
}

Derivatives bothSides(double slope) {
    return {slope, slope};
}

}  // namespace

double interpolate(const Segment& segment, double time) {
    const Cubic cubic = toCubic(segment);
    return cubic.value(cubic.at(time));
}

double derive(const Segment& segment, double time) {
    const Cubic cubic = toCubic(segment);
    return cubic.slope(cubic.at(time));
}

double derive_clamp(const Segment& segment, double time, double minimum, double maximum) {
    const double value = interpolate(segment, time);
    return value > minimum && value < maximum ? derive(segment, time) : 0.;
}

double integrate(const Segment& segment, double from, double to) {
    const Cubic cubic = toCubic(segment);
    return (cubic.primitive(cubic.at(to)) - cubic.primitive(cubic.at(from))) * cubic.duration;
}

double integrate_clamp(const Segment& segment, double from, double to, double minimum, double maximum) {
    const Cubic cubic = toCubic(segment);
    double start = cubic.at(from);
    const double last = cubic.at(to);
    std::vector<double> ends{last};
    appendCrossings(cubic, minimum, start, last, ends);
    appendCrossings(cubic, maximum, start, last, ends);
    std::sort(ends.begin(), ends.end());

    // Between two crossings the value stays on one side of each bound, so any point tells which.
    double sum = 0.;
    for (const double end : ends) {
        const double middle = cubic.value((start + end) / 2.);
        const bool free = middle > minimum && middle < maximum;
        sum += free ? cubic.primitive(end) - cubic.primitive(start)
                    : std::max(minimum, std::min(maximum, middle)) * (end - start);
        start = end;
    }
    return sum * cubic.duration;
}

Derivatives autoComputeDerivatives(const KeyFrame& previous, const KeyFrame& key, const KeyFrame& next) {
    const KeyframeTypeEnum type = key.getInterpolation();
    const bool isFirst = previous.getInterpolation() == eKeyframeTypeNone;
    const bool isLast = next.getInterpolation() == eKeyframeTypeNone;
    if (type == eKeyframeTypeHorizontal || (isFirst && isLast)) return {};

    const Side before = sideOf(key, previous, previous.getRightDerivative());
    const Side after = sideOf(key, next, next.getLeftDerivative());
    if (isFirst || isLast) {
        const double inner = (isFirst ? after : before).naturalSlope();
        const double outer = type == eKeyframeTypeCatmullRom || type == eKeyframeTypeCubic ? inner : 0.;
        return isFirst ? Derivatives{outer, inner} : Derivatives{inner, outer};
    }

    switch (type) {
        case eKeyframeTypeLinear:
            return {before.naturalSlope(), after.naturalSlope()};
        case eKeyframeTypeSmooth:
            return bothSides(smoothSlope(slopeThrough(previous, next), before, after));
        case eKeyframeTypeCatmullRom:
            return bothSides(slopeThrough(previous, next));
        case eKeyframeTypeCubic:
            return bothSides(cubicSlope(before, after));
        case eKeyframeTypeFree:
        case eKeyframeTypeBroken:
        case eKeyframeTypeNone:
            throw std::runtime_error(
                "Cannot compute derivatives at eKeyframeTypeNone, eKeyframeTypeFree or eKeyframeTypeBroken");
        default:
            return {};
    }
}

}  // namespace Ombrix::Interpolation
