/*
 * Gives scripts typed access to a boolean knob. Each read or write locks the weak knob pointer
 * through live() and hands it to ValueOps with dimension 0, the only one used here. The getValue
 * and setValue names forward to get and set, so both spellings behave alike.
 */
#include "engine/scripting/params/BooleanParam.h"

#include "engine/knobs/types/KnobBool.h"
#include "engine/scripting/params/ValueOps.h"

namespace Scripting {

using namespace Ombrix;

// The base gets the knob for the general parameter calls; the typed copy spares the value calls a
// cast.
BooleanParam::BooleanParam(const KnobBoolPtr& knob) : AnimatedParam(knob), _boolKnob(knob) {}

BooleanParam::~BooleanParam() = default;

bool BooleanParam::get() const {
    return ValueOps::getValue<bool>(live(_boolKnob), 0);
}

bool BooleanParam::get(double frame) const {
    return ValueOps::getValueAtTime<bool>(live(_boolKnob), frame, 0);
}

void BooleanParam::set(bool x) {
    ValueOps::setValue(live(_boolKnob), x, 0);
}

void BooleanParam::set(bool x, double frame) {
    ValueOps::setValueAtTime(live(_boolKnob), x, frame, 0);
}

bool BooleanParam::getValue() const {
    return get();
}

void BooleanParam::setValue(bool value) {
    set(value);
}

bool BooleanParam::getValueAtTime(double time) const {
    return get(time);
}

void BooleanParam::setValueAtTime(bool value, double time) {
    set(value, time);
}

void BooleanParam::setDefaultValue(bool value) {
    ValueOps::setDefaultValue(live(_boolKnob), value, 0);
}

bool BooleanParam::getDefaultValue() const {
    return ValueOps::getDefaultValue<bool>(live(_boolKnob), 0);
}

void BooleanParam::restoreDefaultValue() {
    ValueOps::restoreDefaultValue(live(_boolKnob), 0);
}

// Registers the link first, then returns the value that get() reads; thisDimension affects only
// the link.
bool BooleanParam::addAsDependencyOf(int fromExprDimension, Param* param, int thisDimension) {
    _addAsDependencyOf(fromExprDimension, param, thisDimension);
    return get();
}

}  // namespace Scripting
