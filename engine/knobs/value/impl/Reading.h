/*
 * Finds the value of a parameter by trying its sources in order. An expression comes first, then a
 * master or the parameter's own curve, and the stored value is the last resort. A source that has
 * nothing to give returns an empty optional, and the next one is tried. Two copies of curves and
 * values exist, one shown in the interface and one for rendering, and the thread or an active
 * ShownValuesScope picks between them. Time changes are handled at the end, by announcing new
 * values and asking for evaluation.
 */
#pragma once

// Knob: values from expressions, masters, curves and storage. Every tile of every render comes through here.

#include <exception>

#include "engine/animation/Curve.h"
#include "engine/animation/StringAnimationManager.h"
#include "engine/base/threading/MainThread.h"
#include "engine/knobs/core/KnobHolder.h"
#include "engine/knobs/value/impl/KnobValueState.h"

namespace Ombrix {

/// Empty when the curve has no keys, or when the plug-in's interpolation fails.
inline std::optional<std::string> animatedText(const StringAnimationManager& texts, const Curve& curve, double time) {
    std::string text;
    try {
        // The plug-in's own interpolation has precedence. If it declines or gives empty text, the
        // lookup below is used.
        if (texts.hasCustomInterp() && texts.customInterpolation(time, &text) && !text.empty()) return text;
    } catch (const std::exception&) {
        // An empty result makes valueFromCurve give nothing, so the reader falls back to the
        // stored text.
        return std::nullopt;
    }
    return texts.stringAt(curve, time, &text) ? std::optional(std::move(text)) : std::nullopt;
}

template <typename T>
T Knob<T>::getValue(int dimension, ViewSpec view, bool clamp) const {
    // This shortcut comes first, so that expressions, curves and masters are all skipped while
    // stored values are asked for.
    if (readsStoredValues()) return storedValue(dimension, /*asShown=*/isMainThread(), clamp);
    if (hasExpression(dimension)) {
        // An expression that yields no value does not end the read; it goes on as if there were
        // none.
        if (auto value = valueFromExpression(getCurrentTime(), dimension, clamp)) return *std::move(value);
    }
    // An animated value depends on time, so the current time is fetched here and the timed path
    // takes over.
    if (isAnimated(dimension, view)) return valueWithoutExpression(getCurrentTime(), dimension, view, clamp, false);

    if (const auto link = getMaster(dimension); link.second) {
        const auto read = [&](const auto& master) { return master.getValue(link.first, view, clamp); };
        // `link.first` is the dimension on the master, which can differ from ours. A master whose
        // type does not convert, such as text read by an int, gives T(), here 0.
        return ValueRules::readAs<T>(link.second.get(), read).value_or(T());
    }
    return storedValue(dimension, /*asShown=*/isMainThread(), clamp);
}

template <typename T>
T Knob<T>::getValueAtTime(double time, int dimension, ViewSpec view, bool clamp, bool byPassMaster) const {
    if (hasExpression(dimension)) {
        if (auto value = valueFromExpression(time, dimension, clamp)) return *std::move(value);
    }
    return valueWithoutExpression(time, dimension, view, clamp, byPassMaster);
}

template <typename T>
T Knob<T>::valueWithoutExpression(double time, int dimension, ViewSpec view, bool clamp, bool byPassMaster) const {
    // With `byPassMaster` the link is ignored and the parameter's own curve and stored value
    // answer.
    if (const auto link = getMaster(dimension); link.second && !byPassMaster) {
        const auto read = [&](const auto& master) { return master.getValueAtTime(time, link.first, view); };
        return ValueRules::readAs<T>(link.second.get(), read).value_or(T());
    }
    if (auto value = valueFromCurve(time, view, dimension, clamp)) return *std::move(value);
    return storedValue(dimension, /*asShown=*/ShownValuesScope::active(), clamp);
}

template <typename T>
std::optional<T> Knob<T>::valueFromCurve(double time, ViewSpec view, int dimension, bool clamp) const {
    // The main thread prefers the curve shown in the editors and falls back to the other one.
    // Masters are bypassed because the caller has already dealt with them.
    CurvePtr curve = isMainThread() ? getGuiCurve(view, dimension, /*byPassMaster=*/true) : nullptr;
    if (!curve) curve = getCurve(view, dimension, /*byPassMaster=*/true);
    // A curve without animation counts as no answer, which sends the caller to the stored value.
    if (!curve || !curve->isAnimated()) return std::nullopt;

    if constexpr (ValueRules::isText<T>) {
        const StringAnimationManager* texts = getStringAnimation();
        return texts ? animatedText(*texts, *curve, time) : std::nullopt;
    } else {
        // Curves hold doubles, so an int parameter reads 2.7 as 2.
        return ValueRules::convert<T>(curve->getValueAt(time, clamp));
    }
}

// Picks the shown or the render copy and limits it inside one `with` call, so value and range come
// from the same visit to the state.
template <typename T>
T Knob<T>::storedValue(int dimension, bool asShown, bool clamp) const {
    return _state->values.with(dimension, [&](const auto& d) {
        const T& value = asShown ? d.shownValue : d.value;
        return clamp ? d.range.clamp(value) : value;
    });
}

template <typename T>
T Knob<T>::getKeyFrameValueByIndex(ViewSpec view, int dimension, int index, bool* ok) const {
    const auto link = getMaster(dimension);
    const auto read = [&](const auto& master) { return master.getKeyFrameValueByIndex(view, link.first, index, ok); };
    // Without a master the pointer is null, the casts in readAs fail, and the search goes on in
    // our own curve.
    if (auto value = ValueRules::readAs<T>(link.second.get(), read)) return *std::move(value);

    const CurvePtr curve = getCurve(view, dimension);
    KeyFrame key;
    *ok = curve && curve->getKeyFrameWithIndex(index, &key);
    // The text of a key is kept by the string animation and not in the key, so it is looked up
    // there, and only for a key that was found.
    if constexpr (ValueRules::isText<T>) {
        return *ok && getStringAnimation() ? getStringAnimation()->stringOfKey(key) : T();
    } else {
        return ValueRules::convert<T>(key.getValue());
    }
}

template <typename T>
T Knob<T>::getRawValue(int dimension) const {
    return storedValue(dimension, /*asShown=*/ShownValuesScope::active(), /*clamp=*/false);
}

template <typename T>
std::list<T> Knob<T>::getValueForEachDimension_mt_safe() const {
    const std::vector<T> values = getValueForEachDimension_mt_safe_vector();
    return {values.begin(), values.end()};
}

template <typename T>
std::vector<T> Knob<T>::getValueForEachDimension_mt_safe_vector() const {
    // Reads the render copy, even on the main thread.
    return _state->values.collect([](const auto& d) { return d.value; });
}

template <typename T>
double Knob<T>::getRawCurveValueAt(double time, ViewSpec view, int dimension) const {
    // Asked once, so that the curve and the stored value below are taken from the same copy.
    const bool shown = ShownValuesScope::active();
    CurvePtr curve = shown ? getGuiCurve(view, dimension, /*byPassMaster=*/true) : nullptr;
    if (!curve) curve = getCurve(view, dimension, /*byPassMaster=*/true);
    if (curve && curve->isAnimated()) return curve->getValueAt(time, /*clamp=*/false);
    // Text has no number, so an unanimated text parameter gives 0 here.
    return ValueRules::toNumber(storedValue(dimension, shown, /*clamp=*/true));
}

template <typename T>
void Knob<T>::onTimeChanged(bool isPlayback, double time) {
    if (getIsSecret()) return;
    if (hasAnimation()) {
        checkAnimationLevel(ViewIdx(0), -1);
        notify(&KnobSignalSlotHandler::valueChanged, ViewSpec::all(), -1, eValueChangedReasonTimeChanged);
    }

    KnobHolder* holder = getHolder();
    // Playback stops here: the new values have been announced above, but no change is queued on
    // the holder.
    if (!holder || isPlayback || !evaluatesOnTimeChange()) return;
    const ScopedChanges changes(holder->isEvaluationBlocked() ? nullptr : holder);
    holder->appendValueChange(shared_from_this(), -1, /*refreshGui=*/false, time, ViewIdx(0),
                              eValueChangedReasonTimeChanged, eValueChangedReasonTimeChanged);
}

}  // namespace Ombrix
