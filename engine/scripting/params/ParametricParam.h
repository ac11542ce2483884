#pragma once

#include "engine/scripting/Param.h"
#include "engine/scripting/Tuples.h"

namespace Scripting {

/// A parameter that holds one curve per dimension, edited through its control points (index order is key order).
/// Edits answer eStatusFailed, and change nothing, for a curve or point that does not exist.
class ParametricParam : public Param {
public:
    explicit ParametricParam(const Ombrix::KnobParametricPtr& knob);
    ~ParametricParam() override;

    void setCurveColor(int dimension, double r, double g, double b);
    /// r, g, b of the curve's colour and a = 1. Leaves `ret` as it is for a curve that does not exist.
    void getCurveColor(int dimension, ColorTuple& ret) const;
    /// Replaces a point at the same key. Fails for a key or value that is not finite.
    Ombrix::StatusEnum addControlPoint(int dimension, double key, double value,
                                       Ombrix::KeyframeTypeEnum interpolation = Ombrix::eKeyframeTypeSmooth);
    Ombrix::StatusEnum addControlPoint(int dimension, double key, double value, double leftDerivative,
                                       double rightDerivative,
                                       Ombrix::KeyframeTypeEnum interpolation = Ombrix::eKeyframeTypeSmooth);
    /// The curve at `parametricPosition`, clamped to its range; 0 on failure.
    double getValue(int dimension, double parametricPosition) const;
    int getNControlPoints(int dimension) const;
    /// Leaves the outputs as they are on failure.
    Ombrix::StatusEnum getNthControlPoint(int dimension, int nthCtl, double* key, double* value, double* leftDerivative,
                                          double* rightDerivative) const;
    Ombrix::StatusEnum setNthControlPoint(int dimension, int nthCtl, double key, double value, double leftDerivative,
                                          double rightDerivative);
    Ombrix::StatusEnum setNthControlPointInterpolation(int dimension, int nThCtl,
                                                       Ombrix::KeyframeTypeEnum interpolation);
    /// Index -1 removes nothing and succeeds.
    Ombrix::StatusEnum deleteControlPoint(int dimension, int nthCtl);
    Ombrix::StatusEnum deleteAllControlPoints(int dimension);
    /// Restoring defaults later brings back the curves as they are now.
    void setDefaultCurvesFromCurrentCurves();

private:
    const Ombrix::KnobParametricWPtr _parametricKnob;
};

}  // namespace Scripting
