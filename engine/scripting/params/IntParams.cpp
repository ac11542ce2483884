/*
 * Reads and writes integer knobs of one to three dimensions for scripts, at the current time or at
 * a given frame. Each call resolves the weak handle `_intKnob` anew with live(), and most end in a
 * ValueOps helper that tests the dimension first. Setting several dimensions at the current time
 * is bracketed as one change, whereas setting them at a frame goes to the knob's own
 * setValuesAtTime(). Frames are doubles even though the values are ints.
 */
#include "engine/scripting/params/IntParams.h"

#include "engine/knobs/types/KnobInt.h"
#include "engine/scripting/params/ValueOps.h"

namespace Scripting {

using namespace Ombrix;
using ValueOps::Bound;

IntParam::IntParam(const KnobIntPtr& knob) : AnimatedParam(knob), _intKnob(knob) {}

IntParam::~IntParam() = default;

int IntParam::get() const {
    return ValueOps::getValue<int>(live(_intKnob), 0);
}

int IntParam::get(double frame) const {
    return ValueOps::getValueAtTime<int>(live(_intKnob), frame, 0);
}

void IntParam::set(int x) {
    ValueOps::setValue(live(_intKnob), x, 0);
}

void IntParam::set(int x, double frame) {
    ValueOps::setValueAtTime(live(_intKnob), x, frame, 0);
}

int IntParam::getValue(int dimension) const {
    // A dimension the knob lacks reads 0, which the caller cannot tell from a stored 0.
    return ValueOps::getValue<int>(live(_intKnob), dimension);
}

void IntParam::setValue(int value, int dimension) {
    ValueOps::setValue(live(_intKnob), value, dimension);
}

int IntParam::getValueAtTime(double time, int dimension) const {
    return ValueOps::getValueAtTime<int>(live(_intKnob), time, dimension);
}

void IntParam::setValueAtTime(int value, double time, int dimension) {
    ValueOps::setValueAtTime(live(_intKnob), value, time, dimension);
}

void IntParam::setDefaultValue(int value, int dimension) {
    ValueOps::setDefaultValue(live(_intKnob), value, dimension);
}

int IntParam::getDefaultValue(int dimension) const {
    return ValueOps::getDefaultValue<int>(live(_intKnob), dimension);
}

void IntParam::restoreDefaultValue(int dimension) {
    // Acts on one dimension only, so resetting a 3D parameter takes a call for each of 0, 1 and 2.
    ValueOps::restoreDefaultValue(live(_intKnob), dimension);
}

void IntParam::setMinimum(int minimum, int dimension) {
    ValueOps::setBound(live(_intKnob), Bound::Minimum, minimum, dimension);
}

int IntParam::getMinimum(int dimension) const {
    return ValueOps::getBound<int>(live(_intKnob), Bound::Minimum, dimension);
}

void IntParam::setMaximum(int maximum, int dimension) {
    // The helper drops this without notice when the knob is not a user knob.
    ValueOps::setBound(live(_intKnob), Bound::Maximum, maximum, dimension);
}

int IntParam::getMaximum(int dimension) const {
    return ValueOps::getBound<int>(live(_intKnob), Bound::Maximum, dimension);
}

void IntParam::setDisplayMinimum(int minimum, int dimension) {
    ValueOps::setBound(live(_intKnob), Bound::DisplayMinimum, minimum, dimension);
}

int IntParam::getDisplayMinimum(int dimension) const {
    return ValueOps::getBound<int>(live(_intKnob), Bound::DisplayMinimum, dimension);
}

void IntParam::setDisplayMaximum(int maximum, int dimension) {
    // Unlike the display minimum, this is applied to knobs that are not user knobs as well.
    ValueOps::setBound(live(_intKnob), Bound::DisplayMaximum, maximum, dimension);
}

int IntParam::getDisplayMaximum(int dimension) const {
    return ValueOps::getBound<int>(live(_intKnob), Bound::DisplayMaximum, dimension);
}

int IntParam::addAsDependencyOf(int fromExprDimension, Param* param, int thisDimension) {
    // Recorded before the read, so the link is already in place when the expression gets its
    // value.
    _addAsDependencyOf(fromExprDimension, param, thisDimension);
    return ValueOps::getValue<int>(live(_intKnob), 0);
}

Int2DParam::Int2DParam(const KnobIntPtr& knob) : IntParam(knob) {}

Int2DParam::~Int2DParam() = default;

Int2DTuple Int2DParam::get() const {
    return {ValueOps::getValue<int>(live(_intKnob), 0), ValueOps::getValue<int>(live(_intKnob), 1)};
}

Int2DTuple Int2DParam::get(double frame) const {
    return {ValueOps::getValueAtTime<int>(live(_intKnob), frame, 0), ValueOps::getValueAtTime<int>(live(_intKnob), frame, 1)};
}

// Hides IntParam::set(int x, double frame): on an Int2DParam set(5, 10.0) converts 10.0 to an int
// and stores it as y instead of keying frame 10.
void Int2DParam::set(int x, int y) {
    // The null frame pointer selects plain writes instead of keyed ones. The helper places them
    // between beginChanges() and endChanges() and counts dimensions from 0, so {4, 9} puts 4 in
    // dimension 0 and 9 in dimension 1.
    ValueOps::setInOneChange(live(_intKnob), {x, y}, nullptr);
}

void Int2DParam::set(int x, int y, double frame) {
    if (const KnobIntPtr knob = live(_intKnob)) {
        // The time goes ahead of the values: set(4, 9, 20) is passed on as 20, 4, 9. Ints and
        // doubles convert to each other silently, so a wrong order could go unnoticed.
        knob->setValuesAtTime(frame, x, y, ViewSpec::current(), eValueChangedReasonOmbrixInternalEdited);
    }
}

Int3DParam::Int3DParam(const KnobIntPtr& knob) : Int2DParam(knob) {}

Int3DParam::~Int3DParam() = default;

Int3DTuple Int3DParam::get() const {
    // On a knob with two dimensions the last read falls back to 0 and the result is (x, y, 0).
    return {ValueOps::getValue<int>(live(_intKnob), 0), ValueOps::getValue<int>(live(_intKnob), 1),
            ValueOps::getValue<int>(live(_intKnob), 2)};
}

Int3DTuple Int3DParam::get(double frame) const {
    return {ValueOps::getValueAtTime<int>(live(_intKnob), frame, 0), ValueOps::getValueAtTime<int>(live(_intKnob), frame, 1),
            ValueOps::getValueAtTime<int>(live(_intKnob), frame, 2)};
}

void Int3DParam::set(int x, int y, int z) {
    // The position in the braces is the dimension number, so the order has to stay x, y, z.
    ValueOps::setInOneChange(live(_intKnob), {x, y, z}, nullptr);
}

void Int3DParam::set(int x, int y, int z, double frame) {
    if (const KnobIntPtr knob = live(_intKnob)) {
        knob->setValuesAtTime(frame, x, y, z, ViewSpec::current(), eValueChangedReasonOmbrixInternalEdited);
    }
}

}  // namespace Scripting
