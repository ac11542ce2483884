#include "engine/scripting/params/ColorParam.h"

#include "engine/knobs/types/KnobColor.h"
#include "engine/scripting/params/ValueOps.h"

namespace Scripting {

using namespace Ombrix;
using ValueOps::Bound;

namespace {

ColorTuple readColor(const KnobColorWPtr& ref, const double* frame) {
    const KnobColorPtr knob = ref.lock();
    if (!knob) return {};
    const auto read = [&](int dimension) {
        return frame ? ValueOps::getValueAtTime<double>(ref, *frame, dimension)
                     : ValueOps::getValue<double>(ref, dimension);
    };
    return {read(0), read(1), read(2), knob->getDimension() == 4 ? read(3) : 1.};
}

}  // namespace

ColorParam::ColorParam(const KnobColorPtr& knob) : AnimatedParam(knob), _colorKnob(knob) {}

ColorParam::~ColorParam() = default;

ColorTuple ColorParam::get() const {
    return readColor(_colorKnob, nullptr);
}

ColorTuple ColorParam::get(double frame) const {
    return readColor(_colorKnob, &frame);
}

void ColorParam::set(double r, double g, double b, double a) {
    ValueOps::setInOneChange(_colorKnob, {r, g, b, a}, nullptr);
}

void ColorParam::set(double r, double g, double b, double a, double frame) {
    ValueOps::setInOneChange(_colorKnob, {r, g, b, a}, &frame);
}

double ColorParam::getValue(int dimension) const {
    return ValueOps::getValue<double>(_colorKnob, dimension);
}

void ColorParam::setValue(double value, int dimension) {
    ValueOps::setValue(_colorKnob, value, dimension);
}

double ColorParam::getValueAtTime(double time, int dimension) const {
    return ValueOps::getValueAtTime<double>(_colorKnob, time, dimension);
}

void ColorParam::setValueAtTime(double value, double time, int dimension) {
    ValueOps::setValueAtTime(_colorKnob, value, time, dimension);
}

void ColorParam::setDefaultValue(double value, int dimension) {
    ValueOps::setDefaultValue(_colorKnob, value, dimension);
}

double ColorParam::getDefaultValue(int dimension) const {
    return ValueOps::getDefaultValue<double>(_colorKnob, dimension);
}

void ColorParam::restoreDefaultValue(int dimension) {
    ValueOps::restoreDefaultValue(_colorKnob, dimension);
}

void ColorParam::setMinimum(double minimum, int dimension) {
    ValueOps::setBound(_colorKnob, Bound::Minimum, minimum, dimension);
}

double ColorParam::getMinimum(int dimension) const {
    return ValueOps::getBound<double>(_colorKnob, Bound::Minimum, dimension);
}

void ColorParam::setMaximum(double maximum, int dimension) {
    ValueOps::setBound(_colorKnob, Bound::Maximum, maximum, dimension);
}

double ColorParam::getMaximum(int dimension) const {
    return ValueOps::getBound<double>(_colorKnob, Bound::Maximum, dimension);
}

void ColorParam::setDisplayMinimum(double minimum, int dimension) {
    ValueOps::setBound(_colorKnob, Bound::DisplayMinimum, minimum, dimension);
}

double ColorParam::getDisplayMinimum(int dimension) const {
    return ValueOps::getBound<double>(_colorKnob, Bound::DisplayMinimum, dimension);
}

void ColorParam::setDisplayMaximum(double maximum, int dimension) {
    ValueOps::setBound(_colorKnob, Bound::DisplayMaximum, maximum, dimension);
}

double ColorParam::getDisplayMaximum(int dimension) const {
    return ValueOps::getBound<double>(_colorKnob, Bound::DisplayMaximum, dimension);
}

double ColorParam::addAsDependencyOf(int fromExprDimension, Param* param, int thisDimension) {
    _addAsDependencyOf(fromExprDimension, param, thisDimension);
    return ValueOps::getValue<double>(_colorKnob, 0);
}

}  // namespace Scripting
