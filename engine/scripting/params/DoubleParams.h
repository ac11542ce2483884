/*
 * Declares the double parameter wrappers as a chain: the 3D class extends the 2D one, which
 * extends the scalar one. They share one protected handle, and each level redeclares get() and
 * set() instead of overriding them, so the static type of the object decides how many dimensions a
 * call covers.
 */
#pragma once

#include "engine/scripting/Param.h"
#include "engine/scripting/Tuples.h"

namespace Scripting {

/// A floating-point parameter, with the same rules as `IntParam`.
class DoubleParam : public AnimatedParam {
public:
    explicit DoubleParam(const Ombrix::KnobDoublePtr& knob);
    ~DoubleParam() override;

    double get() const;
    double get(double frame) const;
    void set(double x);
    void set(double x, double frame);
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
    // No default argument, unlike getMinimum(): the caller has to name the dimension.
    double getDisplayMinimum(int dimension) const;
    void setDisplayMaximum(double maximum, int dimension = 0);
    double getDisplayMaximum(int dimension) const;
    double addAsDependencyOf(int fromExprDimension, Param* param, int thisDimension);

protected:
    // Weak, so this member does not keep the knob alive, and const, so the object stays tied to
    // the knob it was built with.
    const Ombrix::KnobDoubleWPtr _doubleKnob;
};

class Double2DParam : public DoubleParam {
public:
    explicit Double2DParam(const Ombrix::KnobDoublePtr& knob);
    ~Double2DParam() override;

    Double2DTuple get() const;
    Double2DTuple get(double frame) const;
    // Hides DoubleParam::set(double x, double frame), which has the same parameter types. On a
    // Double2DParam set(5, 10) stores x = 5 and y = 10; through a DoubleParam reference it keys 5
    // at frame 10.
    void set(double x, double y);
    void set(double x, double y, double frame);
    /// Lets the viewer move the point with a handle of its own.
    void setUsePointInteract(bool use);
    /// Lets the widget fold equal dimensions into one field.
    void setCanAutoFoldDimensions(bool can);
};

class Double3DParam : public Double2DParam {
public:
    explicit Double3DParam(const Ombrix::KnobDoublePtr& knob);
    ~Double3DParam() override;

    Double3DTuple get() const;
    Double3DTuple get(double frame) const;
    // Hides the 2D overload whose third argument is a frame: here set(1, 2, 3) gives z = 3, not a
    // key at frame 3.
    void set(double x, double y, double z);
    void set(double x, double y, double z, double frame);
};

}  // namespace Scripting
