#pragma once

// The value operations that the integer, double and colour parameters share, on any parameter built on Knob<T>.
// Each takes the parameter that the handle has locked for the call; a dimension it lacks reads T() and takes no
// change. For the scripting classes' sources only.

#include <memory>

#include "engine/knobs/value/Knob.h"
#include "engine/scripting/Param.h"

namespace Scripting::ValueOps {

template <class K>
K* lockDimension(const std::shared_ptr<K>& ref, int dimension) {
    return ref->isValidDimension(dimension) ? ref.get() : nullptr;
}

template <typename T, class K>
T getValue(const std::shared_ptr<K>& ref, int dimension) {
    const auto knob = lockDimension(ref, dimension);
    return knob ? knob->getValue(dimension, Ombrix::ViewSpec::current(), true) : T();
}

template <typename T, class K>
T getValueAtTime(const std::shared_ptr<K>& ref, double time, int dimension) {
    const auto knob = lockDimension(ref, dimension);
    return knob ? knob->getValueAtTime(time, dimension, Ombrix::ViewSpec::current(), true, false) : T();
}

template <typename T, class K>
void setValue(const std::shared_ptr<K>& ref, const T& value, int dimension) {
    if (const auto knob = lockDimension(ref, dimension)) {
        knob->setValue(value, Ombrix::ViewSpec::current(), dimension, false);
    }
}

template <typename T, class K>
void setValueAtTime(const std::shared_ptr<K>& ref, const T& value, double time, int dimension) {
    if (const auto knob = lockDimension(ref, dimension)) {
        knob->setValueAtTime(time, value, Ombrix::ViewSpec::current(), dimension);
    }
}

template <typename T, class K>
void setDefaultValue(const std::shared_ptr<K>& ref, const T& value, int dimension) {
    if (const auto knob = lockDimension(ref, dimension)) knob->setDefaultValueWithoutApplying(value, dimension);
}

template <typename T, class K>
T getDefaultValue(const std::shared_ptr<K>& ref, int dimension) {
    const auto knob = lockDimension(ref, dimension);
    if (!knob) return T();
    const std::vector<T> defaults = knob->getDefaultValues_mt_safe();
    return dimension < static_cast<int>(defaults.size()) ? defaults[dimension] : T();
}

template <class K>
void restoreDefaultValue(const std::shared_ptr<K>& ref, int dimension) {
    if (const auto knob = lockDimension(ref, dimension)) {
        knob->resetToDefaultValueWithoutSecretNessAndEnabledNess(dimension);
    }
}

/// Which bound of the range.
enum class Bound { Minimum, Maximum, DisplayMinimum, DisplayMaximum };

template <typename T, class K>
T getBound(const std::shared_ptr<K>& ref, Bound bound, int dimension) {
    const auto knob = lockDimension(ref, dimension);
    if (!knob) return T();
    switch (bound) {
        case Bound::Minimum:
            return knob->getMinimum(dimension);
        case Bound::Maximum:
            return knob->getMaximum(dimension);
        case Bound::DisplayMinimum:
            return knob->getDisplayMinimum(dimension);
        case Bound::DisplayMaximum:
            return knob->getDisplayMaximum(dimension);
    }
    return T();
}

/// The minimum and the display maximum change on any parameter, the maximum and the display minimum on user
/// parameters only.
template <typename T, class K>
void setBound(const std::shared_ptr<K>& ref, Bound bound, const T& value, int dimension) {
    const auto knob = lockDimension(ref, dimension);
    if (!knob) return;
    switch (bound) {
        case Bound::Minimum:
            knob->setMinimum(value, dimension);
            break;
        case Bound::Maximum:
            if (knob->isUserKnob()) knob->setMaximum(value, dimension);
            break;
        case Bound::DisplayMinimum:
            if (knob->isUserKnob()) knob->setDisplayMinimum(value, dimension);
            break;
        case Bound::DisplayMaximum:
            knob->setDisplayMaximum(value, dimension);
            break;
    }
}

/// Sets dimensions 0, 1... in one change, at `frame` when given, skipping those the parameter lacks.
template <typename T, class K>
void setInOneChange(const std::shared_ptr<K>& ref, std::initializer_list<T> values, const double* frame) {
    K* const knob = ref.get();
    knob->beginChanges();
    int dimension = 0;
    for (const T& value : values) {
        if (knob->isValidDimension(dimension)) {
            if (frame) {
                knob->setValueAtTime(*frame, value, Ombrix::ViewSpec::current(), dimension);
            } else {
                knob->setValue(value, Ombrix::ViewSpec::current(), dimension, false);
            }
        }
        ++dimension;
    }
    knob->endChanges();
}

}  // namespace Scripting::ValueOps
