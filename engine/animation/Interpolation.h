#pragma once

#include "engine/animation/KeyFrame.h"

/// The mathematics of one stretch of a curve. No function checks that times differ.
namespace Ombrix::Interpolation {

/// The stretch between two consecutive keys: a cubic Hermite curve, or the start value when that key is constant.
/// A key of type None is a virtual one, one unit of time beyond an end of the curve; the stretch is then the straight
/// line that continues the real key.
struct Segment {
    KeyFrame start;
    KeyFrame end;
};

double interpolate(const Segment& segment, double time);
double derive(const Segment& segment, double time);
/// 0 where the value is at or beyond a bound.
double derive_clamp(const Segment& segment, double time, double minimum, double maximum);
double integrate(const Segment& segment, double from, double to);
/// The integral of the value limited to [minimum, maximum]; `from` is not after `to`.
double integrate_clamp(const Segment& segment, double from, double to, double minimum, double maximum);

struct Derivatives {
    double left = 0.;
    double right = 0.;
};

/// The tangents that the type of `key` asks for. A neighbour of type None marks an end of the curve. Throws
/// std::runtime_error for a free, broken or None key between two real ones.
Derivatives autoComputeDerivatives(const KeyFrame& previous, const KeyFrame& key, const KeyFrame& next);

}  // namespace Ombrix::Interpolation
