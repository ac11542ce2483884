#pragma once

#include "engine/scripting/Param.h"
#include "engine/scripting/Tuples.h"

namespace Scripting {

/// A colour parameter of 1, 3 or 4 dimensions (r, g, b, a), with the rules of `DoubleParam`.
class ColorParam : public AnimatedParam {
public:
    explicit ColorParam(const Ombrix::KnobColorPtr& knob);
    ~ColorParam() override;

    /// r, g, b from dimensions 0 to 2; a from dimension 3 on a four-dimensional colour, else 1.
    ColorTuple get() const;
    ColorTuple get(double frame) const;
    /// One change; a is ignored without an alpha dimension.
    void set(double r, double g, double b, double a);
    void set(double r, double g, double b, double a, double frame);
    double getValue(int dimension = 0) const;
    void setValue(double value, int dimension = 0);
    double getValueAtTime(double time, int dimension = 0) const;
    void setValueAtTime(double value, double time, int dimension = 0);
    void setDefaultValue(double value, int dimension = 0);
    double getDefaultValue(int dimension = 0) const;
    void restoreDefaultValue(int dimension = 0);
    void setMinimum(double minimum, int dimension = 0);
    double getMinimum(int dimension = 0) const;
    /// User parameters only.
    void setMaximum(double maximum, int dimension = 0);
    double getMaximum(int dimension = 0) const;
    /// User parameters only.
    void setDisplayMinimum(double minimum, int dimension = 0);
    double getDisplayMinimum(int dimension) const;
    void setDisplayMaximum(double maximum, int dimension = 0);
    double getDisplayMaximum(int dimension) const;
    double addAsDependencyOf(int fromExprDimension, Param* param, int thisDimension);

private:
    const Ombrix::KnobColorWPtr _colorKnob;
};

}  // namespace Scripting
