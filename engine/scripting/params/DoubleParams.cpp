/*
 * Gives scripts typed access to a floating-point knob of one, two or three dimensions. Most calls
 * turn the weak handle `_doubleKnob` into a strong pointer with live() and pass it to a ValueOps
 * helper, which checks the dimension before it touches the knob. The setters for several
 * dimensions and the handle and folding switches talk to the knob directly instead. The 2D and 3D
 * classes add no state of their own: they reuse the handle of DoubleParam and widen get() and
 * set() to more dimensions.
 */
#include "engine/scripting/params/DoubleParams.h"

#include "engine/knobs/types/KnobDouble.h"
#include "engine/scripting/params/ValueOps.h"

namespace Scripting {

using namespace Ombrix;
using ValueOps::Bound;

// The same knob goes to the base class and into a handle typed for doubles, so the methods below
// need no cast to reach it.
DoubleParam::DoubleParam(const KnobDoublePtr& knob) : AnimatedParam(knob), _doubleKnob(knob) {}

DoubleParam::~DoubleParam() = default;

double DoubleParam::get() const {
    // The type is spelled out because the helper's T appears only in its return type; the setters
    // deduce it from the value they are given.
    return ValueOps::getValue<double>(live(_doubleKnob), 0);
}

double DoubleParam::get(double frame) const {
    return ValueOps::getValueAtTime<double>(live(_doubleKnob), frame, 0);
}

void DoubleParam::set(double x) {
    ValueOps::setValue(live(_doubleKnob), x, 0);
}

void DoubleParam::set(double x, double frame) {
    // Value first, then time. Both are doubles, so a swapped pair would compile and key the wrong
    // frame.
    ValueOps::setValueAtTime(live(_doubleKnob), x, frame, 0);
}

double DoubleParam::getValue(int dimension) const {
    return ValueOps::getValue<double>(live(_doubleKnob), dimension);
}

void DoubleParam::setValue(double value, int dimension) {
    ValueOps::setValue(live(_doubleKnob), value, dimension);
}

double DoubleParam::getValueAtTime(double time, int dimension) const {
    return ValueOps::getValueAtTime<double>(live(_doubleKnob), time, dimension);
}

void DoubleParam::setValueAtTime(double value, double time, int dimension) {
    ValueOps::setValueAtTime(live(_doubleKnob), value, time, dimension);
}

void DoubleParam::setDefaultValue(double value, int dimension) {
    // Changes the stored default and leaves the current value alone; restoreDefaultValue() is what
    // applies it.
    ValueOps::setDefaultValue(live(_doubleKnob), value, dimension);
}

double DoubleParam::getDefaultValue(int dimension) const {
    // The helper looks in a copy of the list of defaults and answers 0 for a dimension past its
    // end.
    return ValueOps::getDefaultValue<double>(live(_doubleKnob), dimension);
}

void DoubleParam::restoreDefaultValue(int dimension) {
    ValueOps::restoreDefaultValue(live(_doubleKnob), dimension);
}

void DoubleParam::setMinimum(double minimum, int dimension) {
    ValueOps::setBound(live(_doubleKnob), Bound::Minimum, minimum, dimension);
}

double DoubleParam::getMinimum(int dimension) const {
    return ValueOps::getBound<double>(live(_doubleKnob), Bound::Minimum, dimension);
}

void DoubleParam::setMaximum(double maximum, int dimension) {
    // Ignored without notice unless this is a user knob, so getMaximum() may still answer the old
    // bound afterwards. setMinimum() has no such limit.
    ValueOps::setBound(live(_doubleKnob), Bound::Maximum, maximum, dimension);
}

double DoubleParam::getMaximum(int dimension) const {
    return ValueOps::getBound<double>(live(_doubleKnob), Bound::Maximum, dimension);
}

void DoubleParam::setDisplayMinimum(double minimum, int dimension) {
    ValueOps::setBound(live(_doubleKnob), Bound::DisplayMinimum, minimum, dimension);
}

double DoubleParam::getDisplayMinimum(int dimension) const {
    return ValueOps::getBound<double>(live(_doubleKnob), Bound::DisplayMinimum, dimension);
}

void DoubleParam::setDisplayMaximum(double maximum, int dimension) {
    ValueOps::setBound(live(_doubleKnob), Bound::DisplayMaximum, maximum, dimension);
}

double DoubleParam::getDisplayMaximum(int dimension) const {
    return ValueOps::getBound<double>(live(_doubleKnob), Bound::DisplayMaximum, dimension);
}

double DoubleParam::addAsDependencyOf(int fromExprDimension, Param* param, int thisDimension) {
    _addAsDependencyOf(fromExprDimension, param, thisDimension);
    // The value is that of dimension 0 whatever `thisDimension` says; that argument only goes into
    // the recorded dependency.
    return ValueOps::getValue<double>(live(_doubleKnob), 0);
}

Double2DParam::Double2DParam(const KnobDoublePtr& knob) : DoubleParam(knob) {}

Double2DParam::~Double2DParam() = default;

Double2DTuple Double2DParam::get() const {
    // Two separate reads, each with its own dimension check, so a knob with a single dimension
    // gives (x, 0).
    return {ValueOps::getValue<double>(live(_doubleKnob), 0), ValueOps::getValue<double>(live(_doubleKnob), 1)};
}

Double2DTuple Double2DParam::get(double frame) const {
    return {ValueOps::getValueAtTime<double>(live(_doubleKnob), frame, 0),
            ValueOps::getValueAtTime<double>(live(_doubleKnob), frame, 1)};
}

void Double2DParam::set(double x, double y) {
    if (const KnobDoublePtr knob = live(_doubleKnob)) {
        // One call hands over both coordinates, where ValueOps::setValue() takes one dimension at
        // a time. An empty pointer makes the whole call do nothing.
        knob->setValues(x, y, ViewSpec::current(), eValueChangedReasonOmbrixInternalEdited);
    }
}

void Double2DParam::set(double x, double y, double frame) {
    if (const KnobDoublePtr knob = live(_doubleKnob)) {
        // The knob wants the time first, while this method takes it last. All three are doubles,
        // so the compiler would not catch a mix-up: set(3, 4, 10) has to arrive as 10, 3, 4.
        knob->setValuesAtTime(frame, x, y, ViewSpec::current(), eValueChangedReasonOmbrixInternalEdited);
    }
}

void Double2DParam::setUsePointInteract(bool use) {
    if (const KnobDoublePtr knob = live(_doubleKnob)) knob->setHasHostOverlayHandle(use);
}

void Double2DParam::setCanAutoFoldDimensions(bool can) {
    if (const KnobDoublePtr knob = live(_doubleKnob)) knob->setCanAutoFoldDimensions(can);
}

Double3DParam::Double3DParam(const KnobDoublePtr& knob) : Double2DParam(knob) {}

Double3DParam::~Double3DParam() = default;

Double3DTuple Double3DParam::get() const {
    return {ValueOps::getValue<double>(live(_doubleKnob), 0), ValueOps::getValue<double>(live(_doubleKnob), 1),
            ValueOps::getValue<double>(live(_doubleKnob), 2)};
}

Double3DTuple Double3DParam::get(double frame) const {
    return {ValueOps::getValueAtTime<double>(live(_doubleKnob), frame, 0),
            ValueOps::getValueAtTime<double>(live(_doubleKnob), frame, 1),
            ValueOps::getValueAtTime<double>(live(_doubleKnob), frame, 2)};
}

void Double3DParam::set(double x, double y, double z) {
    if (const KnobDoublePtr knob = live(_doubleKnob)) {
        knob->setValues(x, y, z, ViewSpec::current(), eValueChangedReasonOmbrixInternalEdited);
    }
}

void Double3DParam::set(double x, double y, double z, double frame) {
    if (const KnobDoublePtr knob = live(_doubleKnob)) {
        // As in the 2D version the frame moves to the front: set(1, 2, 3, 24) is passed on as 24,
        // 1, 2, 3.
        knob->setValuesAtTime(frame, x, y, z, ViewSpec::current(), eValueChangedReasonOmbrixInternalEdited);
    }
}

}  // namespace Scripting
