#pragma once

#include "engine/scripting/Param.h"
#include "engine/scripting/Tuples.h"

namespace Scripting {

/// An integer parameter. Reads are clamped to the dimension's range; writes key an animated dimension at the
/// current time. A dimension the parameter lacks reads 0 and takes no value.
class IntParam : public AnimatedParam {
public:
    explicit IntParam(const Ombrix::KnobIntPtr& knob);
    ~IntParam() override;

    int get() const;
    int get(double frame) const;
    void set(int x);
    /// Sets or replaces the keyframe at `frame`.
    void set(int x, double frame);
    int getValue(int dimension = 0) const;
    void setValue(int value, int dimension = 0);
    int getValueAtTime(double time, int dimension = 0) const;
    void setValueAtTime(int value, double time, int dimension = 0);
    /// Changes the default only, not the value.
    void setDefaultValue(int value, int dimension = 0);
    int getDefaultValue(int dimension = 0) const;
    /// Removes the dimension's keyframes and expression and gives it its default value.
    void restoreDefaultValue(int dimension = 0);
    void setMinimum(int minimum, int dimension = 0);
    int getMinimum(int dimension = 0) const;
    /// User parameters only.
    void setMaximum(int maximum, int dimension = 0);
    int getMaximum(int dimension = 0) const;
    /// User parameters only.
    void setDisplayMinimum(int minimum, int dimension = 0);
    int getDisplayMinimum(int dimension) const;
    void setDisplayMaximum(int maximum, int dimension = 0);
    int getDisplayMaximum(int dimension) const;
    /// Records that an expression of `param` reads this parameter, then answers the value of dimension 0.
    int addAsDependencyOf(int fromExprDimension, Param* param, int thisDimension);

protected:
    const Ombrix::KnobIntWPtr _intKnob;
};

class Int2DParam : public IntParam {
public:
    explicit Int2DParam(const Ombrix::KnobIntPtr& knob);
    ~Int2DParam() override;

    Int2DTuple get() const;
    Int2DTuple get(double frame) const;
    /// Both dimensions in one change.
    void set(int x, int y);
    void set(int x, int y, double frame);
};

class Int3DParam : public Int2DParam {
public:
    explicit Int3DParam(const Ombrix::KnobIntPtr& knob);
    ~Int3DParam() override;

    Int3DTuple get() const;
    Int3DTuple get(double frame) const;
    void set(int x, int y, int z);
    void set(int x, int y, int z, double frame);
};

}  // namespace Scripting
