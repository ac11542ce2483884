/*
 * Holds one key as plain values and orders keys by time alone. The setters store what they are
 * given and recompute nothing, so a new time or value leaves the derivatives as they were. Because
 * a set hands out its keys as const, changing one means copying it, editing the copy and putting
 * that back.
 */
#pragma once

#include <set>

#include "engine/base/Enums.h"

namespace Ombrix {

/// One key of a curve. Derivatives are in value units per unit of time.
class KeyFrame {
public:
    KeyFrame() = default;
    KeyFrame(double time, double value, double leftDerivative = 0., double rightDerivative = 0.,
             KeyframeTypeEnum interpolation = eKeyframeTypeSmooth)
        : _time(time),
          _value(value),
          _leftDerivative(leftDerivative),
          _rightDerivative(rightDerivative),
          _interpolation(interpolation) {}

    double getTime() const { return _time; }
    double getValue() const { return _value; }
    double getLeftDerivative() const { return _leftDerivative; }
    double getRightDerivative() const { return _rightDerivative; }
    KeyframeTypeEnum getInterpolation() const { return _interpolation; }

    void setTime(double time) { _time = time; }
    void setValue(double value) { _value = value; }
    void setLeftDerivative(double derivative) { _leftDerivative = derivative; }
    void setRightDerivative(double derivative) { _rightDerivative = derivative; }
    void setInterpolation(KeyframeTypeEnum interpolation) { _interpolation = interpolation; }

private:
    double _time = 0.;
    double _value = 0.;
    double _leftDerivative = 0.;
    double _rightDerivative = 0.;
    KeyframeTypeEnum _interpolation = eKeyframeTypeSmooth;
};

// Value and type play no part: inserting a key at 5 with value 2 into a set that holds one at 5
// with value 1 changes nothing.
struct KeyFrame_compare_time {
    bool operator()(const KeyFrame& a, const KeyFrame& b) const { return a.getTime() < b.getTime(); }
};

/// Keys in time order; no two share a time.
using KeyFrameSet = std::set<KeyFrame, KeyFrame_compare_time>;

}  // namespace Ombrix
