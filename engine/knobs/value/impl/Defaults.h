/*
 * Keeps two defaults for each dimension, the current one and the first ever given, and derives
 * resets and modification flags from them. Every setter goes through recordDefaults;
 * setDefaultValue then resets the dimension, while the WithoutApplying variants keep the value and
 * only refresh the flags. Resets and isModified both pass the default through valueForDefault, so
 * that a dimension just reset compares equal to its default.
 */
#pragma once

// Knob: defaults, resets and the modification flags.

#include "engine/knobs/value/impl/KnobValueState.h"

namespace Ombrix {

// A dimension that does not exist gives T().
template <typename T>
T Knob<T>::getDefaultValue(int dimension) const {
    return _state->defaults.with(dimension, [](const auto& d) { return d.value; });
}

template <typename T>
std::vector<T> Knob<T>::getDefaultValues_mt_safe() const {
    return _state->defaults.collect([](const auto& d) { return d.value; });
}

template <typename T>
bool Knob<T>::isDefaultValueSet(int dimension) const {
    return _state->defaults.with(dimension, [](const auto& d) { return d.firstValue.has_value(); });
}

// Compares with the first default, not the previous one: after 1, then 2, this is true, and after
// a return to 1 it is false again.
template <typename T>
bool Knob<T>::hasDefaultValueChanged(int dimension) const {
    return _state->defaults.with(dimension, [](const auto& d) { return d.firstValue && *d.firstValue != d.value; });
}

// Fills consecutive dimensions from firstDimension on. Values past the last dimension are dropped,
// because PerDimension::with ignores them. The first default is written once and survives later
// calls.
template <typename T>
void Knob<T>::recordDefaults(std::initializer_list<T> values, int firstDimension) {
    int dimension = firstDimension;
    for (const T& value : values) {
        _state->defaults.with(dimension++, [&](auto& d) {
            d.value = value;
            if (!d.firstValue) d.firstValue = value;
        });
    }
}

// Recording has to come first, as the reset reads the default back. The dimension loses its
// animation and expression too.
template <typename T>
void Knob<T>::setDefaultValue(const T& value, int dimension) {
    recordDefaults({value}, dimension);
    resetToDefaultValueWithoutSecretNessAndEnabledNess(dimension);
}

template <typename T>
void Knob<T>::setDefaultValueWithoutApplying(const T& value, int dimension) {
    recordDefaults({value}, dimension);
    computeHasModifications();
}

template <typename T>
void Knob<T>::setDefaultValuesWithoutApplying(const T& value0, const T& value1) {
    recordDefaults({value0, value1}, 0);
    computeHasModifications();
}

template <typename T>
void Knob<T>::setDefaultValuesWithoutApplying(const T& value0, const T& value1, const T& value2) {
    recordDefaults({value0, value1, value2}, 0);
    computeHasModifications();
}

template <typename T>
void Knob<T>::setDefaultValuesWithoutApplying(const T& value0, const T& value1, const T& value2, const T& value3) {
    recordDefaults({value0, value1, value2, value3}, 0);
    computeHasModifications();
}

// Secretness belongs to the whole parameter, so resetting one dimension restores it for all;
// enabledness is restored for this dimension alone.
template <typename T>
void Knob<T>::resetToDefaultValue(int dimension) {
    if (!isValidDimension(dimension)) return;
    resetToDefaultValueWithoutSecretNessAndEnabledNess(dimension);
    setSecret(getDefaultIsSecret());
    setEnabled(dimension, isDefaultEnabled(dimension));
}

template <typename T>
void Knob<T>::resetToDefaultValueWithoutSecretNessAndEnabledNess(int dimension) {
    if (!isValidDimension(dimension)) return;
    if (canAnimate()) removeAnimationWithReason(ViewSpec::all(), dimension, eValueChangedReasonOmbrixInternalEdited);
    // Read before the expression is cleared. Losing an expression can change the result even if
    // the stored value already equals the default, so setValue is told of it through hasChanged.
    const bool hadExpression = hasExpression(dimension);
    if (hadExpression) clearExpression(dimension, true);
    resetExtraToDefaultValue(dimension);

    setValue(valueForDefault(dimension, getDefaultValue(dimension)), ViewSpec::all(), dimension,
             eValueChangedReasonRestoreDefault, nullptr, /*hasChanged=*/hadExpression);
    // Comes after the value is set, as isModified compares against it.
    computeHasModifications();
    notify(&KnobSignalSlotHandler::valueChanged, ViewSpec::all(), dimension, eValueChangedReasonRestoreDefault);
}

template <typename T>
bool Knob<T>::isModified(int dimension) const {
    // These count as modifications whatever the stored value is, even one equal to the default.
    if (hasExpression(dimension) || isAnimated(dimension) || isSlave(dimension)) return true;
    const T value = getRawValue(dimension);
    const T reset = valueForDefault(dimension, getDefaultValue(dimension));
    // Written so that NaN, which no file can hold, is no modification.
    return value < reset || reset < value || hasModificationsVirtual(dimension);
}

template <typename T>
void Knob<T>::computeHasModifications() {
    bool changed = false;
    // The |= lets the loop reach every dimension, so no flag stays stale, and the signal goes out
    // at most once.
    for (int i = 0; i < getDimension(); ++i) changed |= setHasModifications(i, isModified(i));
    if (changed) notify(&KnobSignalSlotHandler::hasModificationsChanged);
}

}  // namespace Ombrix
