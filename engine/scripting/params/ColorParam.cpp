/*
 * Gives scripts access to a colour knob, either as a whole tuple or one dimension at a time. Whole
 * reads go through readColor() and whole writes through ValueOps::setInOneChange(), both of which
 * take an optional frame as a pointer. The other calls pass the caller's dimension straight to
 * ValueOps. As in the other wrappers, the knob is locked through live() on each call.
 */
#include "engine/scripting/params/ColorParam.h"

#include "engine/knobs/types/KnobColor.h"
#include "engine/scripting/params/ValueOps.h"

namespace Scripting {

using namespace Ombrix;
using ValueOps::Bound;

namespace {

// A null `frame` means the current value; otherwise each dimension is read at that frame. One
// function thus serves both forms of get().
ColorTuple readColor(const KnobColorPtr& knob, const double* frame) {
    const auto read = [&](int dimension) {
        return frame ? ValueOps::getValueAtTime<double>(knob, *frame, dimension)
                     : ValueOps::getValue<double>(knob, dimension);
    };
    // Dimension 3 is read only when it exists. A three-dimensional colour of 0.2, 0.4, 0.6 gives
    // {0.2, 0.4, 0.6, 1}, which is opaque.
    return {read(0), read(1), read(2), knob->getDimension() == 4 ? read(3) : 1.};
}

}  // namespace

ColorParam::ColorParam(const KnobColorPtr& knob) : AnimatedParam(knob), _colorKnob(knob) {}

ColorParam::~ColorParam() = default;

ColorTuple ColorParam::get() const {
    return readColor(live(_colorKnob), nullptr);
}

ColorTuple ColorParam::get(double frame) const {
    // The address of the parameter is enough here, because readColor() uses it only during the
    // call.
    return readColor(live(_colorKnob), &frame);
}

// Passes all four values together, where separate setValue() calls would make one change per
// dimension.
void ColorParam::set(double r, double g, double b, double a) {
    ValueOps::setInOneChange(live(_colorKnob), {r, g, b, a}, nullptr);
}

void ColorParam::set(double r, double g, double b, double a, double frame) {
    ValueOps::setInOneChange(live(_colorKnob), {r, g, b, a}, &frame);
}

double ColorParam::getValue(int dimension) const {
    return ValueOps::getValue<double>(live(_colorKnob), dimension);
}

void ColorParam::setValue(double value, int dimension) {
    ValueOps::setValue(live(_colorKnob), value, dimension);
}

double ColorParam::getValueAtTime(double time, int dimension) const {
    return ValueOps::getValueAtTime<double>(live(_colorKnob), time, dimension);
}

void ColorParam::setValueAtTime(double value, double time, int dimension) {
    ValueOps::setValueAtTime(live(_colorKnob), value, time, dimension);
}

void ColorParam::setDefaultValue(double value, int dimension) {
    ValueOps::setDefaultValue(live(_colorKnob), value, dimension);
}

double ColorParam::getDefaultValue(int dimension) const {
    return ValueOps::getDefaultValue<double>(live(_colorKnob), dimension);
}

void ColorParam::restoreDefaultValue(int dimension) {
    ValueOps::restoreDefaultValue(live(_colorKnob), dimension);
}

// The limit calls from here on share setBound() and getBound(); the Bound value selects the limit,
// so each setter and its getter must name the same one.
void ColorParam::setMinimum(double minimum, int dimension) {
    ValueOps::setBound(live(_colorKnob), Bound::Minimum, minimum, dimension);
}

double ColorParam::getMinimum(int dimension) const {
    return ValueOps::getBound<double>(live(_colorKnob), Bound::Minimum, dimension);
}

void ColorParam::setMaximum(double maximum, int dimension) {
    ValueOps::setBound(live(_colorKnob), Bound::Maximum, maximum, dimension);
}

double ColorParam::getMaximum(int dimension) const {
    return ValueOps::getBound<double>(live(_colorKnob), Bound::Maximum, dimension);
}

// The display limits are bounds of their own, so setting one is a separate request from setting
// the minimum or maximum.
void ColorParam::setDisplayMinimum(double minimum, int dimension) {
    ValueOps::setBound(live(_colorKnob), Bound::DisplayMinimum, minimum, dimension);
}

double ColorParam::getDisplayMinimum(int dimension) const {
    return ValueOps::getBound<double>(live(_colorKnob), Bound::DisplayMinimum, dimension);
}

void ColorParam::setDisplayMaximum(double maximum, int dimension) {
    ValueOps::setBound(live(_colorKnob), Bound::DisplayMaximum, maximum, dimension);
}

double ColorParam::getDisplayMaximum(int dimension) const {
    return ValueOps::getBound<double>(live(_colorKnob), Bound::DisplayMaximum, dimension);
}

// The value returned is that of dimension 0, red; thisDimension is used for the link alone.
double ColorParam::addAsDependencyOf(int fromExprDimension, Param* param, int thisDimension) {
    _addAsDependencyOf(fromExprDimension, param, thisDimension);
    return ValueOps::getValue<double>(live(_colorKnob), 0);
}

}  // namespace Scripting
