/*
 * Declares the script wrapper of a boolean knob, with short and long names for the same value
 * calls.
 */
#pragma once

#include "engine/scripting/Param.h"

namespace Scripting {

class BooleanParam : public AnimatedParam {
public:
    explicit BooleanParam(const Ombrix::KnobBoolPtr& knob);
    ~BooleanParam() override;

    bool get() const;
    bool get(double frame) const;
    void set(bool x);
    void set(bool x, double frame);
    bool getValue() const;
    void setValue(bool value);
    bool getValueAtTime(double time) const;
    void setValueAtTime(bool value, double time);
    void setDefaultValue(bool value);
    bool getDefaultValue() const;
    void restoreDefaultValue();
    bool addAsDependencyOf(int fromExprDimension, Param* param, int thisDimension);

private:
    // Weak, so this member does not keep the knob alive; the value calls take it through live()
    // each time.
    const Ombrix::KnobBoolWPtr _boolKnob;
};

}  // namespace Scripting
