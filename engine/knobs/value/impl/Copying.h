/*
 * Copies values, expressions, curves and extra data from another parameter, dimension by dimension
 * as pairDimensions matches them, and announces the result once at the end. The clone methods
 * announce after any copy that had something to pair, while cloneChanges, behind the two checking
 * variants, does so only if a part reports a change. cloneValues and cloneDefaultValues stand
 * apart: the first tells nobody, and the second leaves the current values alone.
 */
#pragma once

// Knob: taking over the state of another parameter.

#include "engine/base/math/Saturate.h"
#include "engine/knobs/core/KnobHolder.h"
#include "engine/knobs/value/impl/KnobValueState.h"

namespace Ombrix {

template <typename T>
void Knob<T>::cloneValues(KnobI* other, int dimension, int otherDimension) {
    cloneValuesAndCheckIfChanged(other, dimension, otherDimension);
}

// Writes straight into the stored state, with no signal and no wait in the deferred queue, so the
// caller has to announce the change.
template <typename T>
bool Knob<T>::cloneValuesAndCheckIfChanged(KnobI* other, int dimension, int otherDimension) {
    bool changed = false;
    for (const auto& [to, from] : pairDimensions(other, dimension, otherDimension)) {
        // The init capture is needed because C++17 lambdas cannot capture a structured binding by
        // name.
        const auto read = [from = from](const auto& source) { return source.getRawValue(from); };
        // A value that readAs cannot give as a T is skipped, and the dimension keeps what it had.
        if (const std::optional<T> value = ValueRules::readAs<T>(other, read)) changed |= _state->store(to, *value);
    }
    return changed;
}

template <typename T>
bool Knob<T>::canCopyFrom(const KnobI* other, int dimension, int otherDimension) const {
    return other != this && !pairDimensions(other, dimension, otherDimension).empty();
}

template <typename T>
void Knob<T>::clone(KnobI* other, int dimension, int otherDimension) {
    if (!canCopyFrom(other, dimension, otherDimension)) return;
    cloneValues(other, dimension, otherDimension);
    cloneExpressions(other, dimension, otherDimension);
    cloneCurves(other, 0, nullptr, dimension, otherDimension);
    cloneExtraData(other, dimension, otherDimension);
    announceCopy(dimension, /*tellWidgets=*/!isValueChangesBlocked());
}

// Curves take the offset as an int, while the extra data takes it as a double. A plain cast to int
// would be undefined for an offset beyond the range of int.
template <typename T>
void Knob<T>::clone(KnobI* other, double offset, const OfxRangeD* range, int dimension, int otherDimension) {
    if (!canCopyFrom(other, dimension, otherDimension)) return;
    cloneValues(other, dimension, otherDimension);
    cloneExpressions(other, dimension, otherDimension);
    // As the curves, the keys of the extra data move only within a range.
    cloneCurves(other, saturateToInt(offset), range, dimension, otherDimension);
    cloneExtraData(other, range ? offset : 0., range, dimension, otherDimension);
    announceCopy(dimension, /*tellWidgets=*/true);
}

template <typename T>
bool Knob<T>::cloneAndCheckIfChanged(KnobI* other, int dimension, int otherDimension) {
    return cloneChanges(other, /*updateGui=*/false, dimension, otherDimension);
}

template <typename T>
void Knob<T>::cloneAndUpdateGui(KnobI* other, int dimension, int otherDimension) {
    cloneChanges(other, /*updateGui=*/true, dimension, otherDimension);
}

// Each step runs whatever the ones before it found; joining them with || would stop copying at the
// first change.
template <typename T>
bool Knob<T>::cloneChanges(KnobI* other, bool updateGui, int dimension, int otherDimension) {
    if (!canCopyFrom(other, dimension, otherDimension)) return false;
    bool changed = cloneValuesAndCheckIfChanged(other, dimension, otherDimension);
    changed |= cloneExpressionsAndCheckIfChanged(other, dimension, otherDimension);
    changed |= cloneCurvesAndCheckIfChanged(other, updateGui, dimension, otherDimension);
    changed |= cloneExtraDataAndCheckIfChanged(other, dimension, otherDimension);
    if (changed) announceCopy(dimension, /*tellWidgets=*/true);
    return changed;
}

// Runs after all parts are copied, since the animation state and the modification flags are worked
// out from the new contents. Widgets and listeners are told separately: tellWidgets does not hold
// back the listeners, which have their own block.
template <typename T>
void Knob<T>::announceCopy(int dimension, bool tellWidgets) {
    constexpr ValueChangedReasonEnum reason = eValueChangedReasonOmbrixInternalEdited;
    if (KnobHolder* holder = getHolder()) holder->updateHasAnimation();
    computeHasModifications();
    if (tellWidgets) notify(&KnobSignalSlotHandler::valueChanged, ViewSpec::all(), dimension, reason);
    if (!isListenersNotificationBlocked()) refreshListenersAfterValueChange(ViewSpec::all(), reason, dimension);
}

template <typename T>
void Knob<T>::cloneDefaultValues(KnobI* other) {
    const auto* source = dynamic_cast<const Knob*>(other);
    // For a parameter of another type the cast gives null, so this relies on pairDimensions
    // finding no pairs then.
    for (const auto& [to, from] : pairDimensions(source, -1, -1)) {
        // A default that was never set is skipped, so the copy does not mark it as set here.
        if (source->isDefaultValueSet(from)) setDefaultValueWithoutApplying(source->getDefaultValue(from), to);
    }
}

}  // namespace Ombrix
