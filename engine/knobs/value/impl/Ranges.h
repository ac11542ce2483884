/*
 * Stores two ranges for a dimension, one that limits values and one that is displayed, and gives
 * access to both. The setters share one routine: a RangeKind constant tells it which field of the
 * dimension to write and which signal to send. The getters go straight to the state, through
 * `with` for one dimension and `collect` for a list. Clamping uses the value range, so a change of
 * the display range alters no value that is read.
 */
#pragma once

// Knob: the range that clamps reads, and the one that sliders offer.

#include <algorithm>

#include "engine/knobs/value/impl/KnobValueState.h"

namespace Ombrix {

/// Where one of the two ranges is kept, and the signal that announces it.
template <typename T>
struct RangeKind {
    // Pointers to members name a field and a signal without an object, which lets the same `set`
    // write either range.
    ValueRules::Range<T> DimensionValue<T>::*member;
    void (KnobSignalSlotHandler::*changed)(double, double, int);

    /// A bound that is not given stays.
    void set(const Knob<T>& knob, KnobValueState<T>& state, int dimension, const std::optional<T>& min,
             const std::optional<T>& max) const {
        // An invalid dimension is dropped here, before anything is stored or announced.
        if (!knob.isValidDimension(dimension)) return;
        // The lambda returns the range it has just written, and `range` is a copy of it. The
        // signal below therefore carries the pair that this call stored. With 0 to 10 stored, a
        // minimum of 3 and no maximum, it writes and announces 3 to 10.
        const auto range = state.values.with(dimension, [&](auto& d) {
            return d.*member = {min.value_or((d.*member).min), max.value_or((d.*member).max)};
        });
        // The signal takes doubles, and text bounds do not convert to them, so this call must not
        // be compiled for text.
        if constexpr (!ValueRules::isText<T>) knob.notify(changed, range.min, range.max, dimension);
    }

    void setAll(const Knob<T>& knob, KnobValueState<T>& state, const std::vector<T>& minimums,
                const std::vector<T>& maximums) const {
        // The shorter list decides: 3 minimums and 2 maximums set dimensions 0 and 1 and leave
        // dimension 2 as it was.
        const int count = static_cast<int>(std::min(minimums.size(), maximums.size()));
        for (int i = 0; i < count; ++i) set(knob, state, i, minimums[i], maximums[i]);
    }
};

template <typename T>
constexpr RangeKind<T> kValueRange{&DimensionValue<T>::range, &KnobSignalSlotHandler::minMaxChanged};
template <typename T>
constexpr RangeKind<T> kDisplayRange{&DimensionValue<T>::displayRange, &KnobSignalSlotHandler::displayMinMaxChanged};

template <typename T>
void Knob<T>::setMinimum(const T& value, int dimension) {
    // The missing bound is passed as nullopt, which keeps the stored maximum.
    kValueRange<T>.set(*this, *_state, dimension, value, std::nullopt);
}

template <typename T>
void Knob<T>::setMaximum(const T& value, int dimension) {
    kValueRange<T>.set(*this, *_state, dimension, std::nullopt, value);
}

template <typename T>
void Knob<T>::setDisplayMinimum(const T& value, int dimension) {
    kDisplayRange<T>.set(*this, *_state, dimension, value, std::nullopt);
}

template <typename T>
void Knob<T>::setDisplayMaximum(const T& value, int dimension) {
    kDisplayRange<T>.set(*this, *_state, dimension, std::nullopt, value);
}

template <typename T>
void Knob<T>::setMinimumsAndMaximums(const std::vector<T>& minimums, const std::vector<T>& maximums) {
    kValueRange<T>.setAll(*this, *_state, minimums, maximums);
}

template <typename T>
void Knob<T>::setDisplayMinimumsAndMaximums(const std::vector<T>& minimums, const std::vector<T>& maximums) {
    kDisplayRange<T>.setAll(*this, *_state, minimums, maximums);
}

template <typename T>
T Knob<T>::getMinimum(int dimension) const {
    return _state->values.with(dimension, [](const auto& d) { return d.range.min; });
}

template <typename T>
T Knob<T>::getMaximum(int dimension) const {
    return _state->values.with(dimension, [](const auto& d) { return d.range.max; });
}

template <typename T>
T Knob<T>::getDisplayMinimum(int dimension) const {
    return _state->values.with(dimension, [](const auto& d) { return d.displayRange.min; });
}

template <typename T>
T Knob<T>::getDisplayMaximum(int dimension) const {
    return _state->values.with(dimension, [](const auto& d) { return d.displayRange.max; });
}

template <typename T>
std::vector<T> Knob<T>::getMinimums() const {
    return _state->values.collect([](const auto& d) { return d.range.min; });
}

template <typename T>
std::vector<T> Knob<T>::getMaximums() const {
    return _state->values.collect([](const auto& d) { return d.range.max; });
}

template <typename T>
std::vector<T> Knob<T>::getDisplayMinimums() const {
    return _state->values.collect([](const auto& d) { return d.displayRange.min; });
}

template <typename T>
std::vector<T> Knob<T>::getDisplayMaximums() const {
    return _state->values.collect([](const auto& d) { return d.displayRange.max; });
}

// Gives the limited value and stores nothing. In a range of 0 to 10, 12 gives 10 and -1 gives 0;
// bool and text come back as they are.
template <typename T>
T Knob<T>::clampToMinMax(const T& value, int dimension) const {
    return _state->values.with(dimension, [&](const auto& d) { return d.range.clamp(value); });
}

// Bool and text have no usable bounds, so for them the curve gets the unbounded range.
template <typename T>
CurveRange Knob<T>::getCurveRange(int dimension) const {
    return _state->values.with(dimension, [](const auto& d) { return d.range.forCurves(); });
}

template <typename T>
CurveRange Knob<T>::getCurveDisplayRange(int dimension) const {
    return _state->values.with(dimension, [](const auto& d) { return d.displayRange.forCurves(); });
}

}  // namespace Ombrix
