#pragma once

// Knob: turning values into keyframes.

#include <cmath>

#include "engine/animation/Curve.h"
#include "engine/animation/StringAnimationManager.h"
#include "engine/knobs/core/KnobHolder.h"
#include "engine/knobs/value/impl/KnobValueState.h"

namespace Ombrix {

/// The key of a text gets its value when the text is stored.
template <typename T>
KeyFrame Knob<T>::makeKeyFrame(double time, const T& value, int dimension) const {
    const double number = ValueRules::toNumber(value);
    if (!std::isinf(number)) return {time, number};
    return {time, ValueRules::toNumber(number > 0. ? getMaximum(dimension) : getMinimum(dimension))};
}

/// Keys the dimension's own curve and tells nobody. A key that is the same already is left as it is.
template <typename T>
SetValueResultEnum Knob<T>::writeKey(double time, const T& value, int dimension, KeyFrame* newKey) {
    const CurvePtr curve = getCurve(ViewSpec::all(), dimension, /*byPassMaster=*/true);
    if (!curve) return eSetValueResultUnchanged;
    if (KnobHolder* holder = getHolder()) holder->setHasAnimation(true);
    return writeKeyOn(*curve, time, value, dimension, newKey);
}

/// Keys `curve`, the dimension's own or its widget's, and tells nobody.
template <typename T>
SetValueResultEnum Knob<T>::writeKeyOn(Curve& curve, double time, const T& value, int dimension, KeyFrame* newKey) {
    KeyFrame key = makeKeyFrame(time, value, dimension);
    KeyFrame old;
    bool same = curve.getKeyFrameWithTime(time, &old);
    if constexpr (ValueRules::isText<T>) {
        same = same && getStringAnimation() && getStringAnimation()->stringOfKey(old) == value;
        storeKeyText(value, &key);
    } else {
        // A new key starts with flat tangents, unless it is a step, whose tangents do not show.
        const bool staysStep =
            old.getInterpolation() == eKeyframeTypeConstant && getCurveValueKind() != eCurveValueKindReal;
        const bool isFlat = old.getLeftDerivative() == 0. && old.getRightDerivative() == 0.;
        same = same && old.getValue() == key.getValue() && (staysStep || isFlat);
    }
    if (newKey) *newKey = key;
    if (same) return eSetValueResultUnchanged;

    const bool added = curve.addKeyFrame(key);
    renumberStringKeys();
    return added ? eSetValueResultKeyframeCreated : eSetValueResultKeyframeChanged;
}

template <typename T>
void Knob<T>::storeKeyText([[maybe_unused]] const T& value, [[maybe_unused]] KeyFrame* key) {
    if constexpr (ValueRules::isText<T>) {
        double index = 0.;
        if (StringAnimationManager* texts = getStringAnimation()) texts->insertKeyFrame(key->getTime(), value, &index);
        key->setValue(index);
    }
}

template <typename T>
SetValueResultEnum Knob<T>::writeAndShowKey(double time, const T& value, ViewSpec view, int dimension,
                                            ValueChangedReasonEnum reason, KeyFrame* newKey) {
    const SetValueResultEnum result = writeKey(time, value, dimension, newKey);
    guiCurveCloneInternalCurve(eCurveChangeReasonFromEngine, view, dimension, reason);
    if (result == eSetValueResultKeyframeCreated) {
        notify(&KnobSignalSlotHandler::keyFrameSet, time, view, dimension, reason, true);
    }
    return result;
}

template <typename T>
bool Knob<T>::setKeyFrame(const KeyFrame& key, ViewSpec view, int dimension, ValueChangedReasonEnum reason) {
    KnobHolder* holder = getHolder();
    const CurvePtr guiCurve = holderTakesValues() ? nullptr : getGuiCurve(view, dimension, /*byPassMaster=*/true);
    const CurvePtr curve = guiCurve ? guiCurve : getCurve(view, dimension, /*byPassMaster=*/true);
    if (!curve) return false;
    // Edits that waited for a render that has ended go first: a key written to the dimension's own curve before
    // them would bring back what they removed.
    const ScopedChanges changes(guiCurve ? nullptr : holder);
    if (!guiCurve && holderTakesValues()) dequeueValuesSet(false);

    const bool added = curve->addKeyFrame(key);
    renumberStringKeys();
    if (guiCurve) {
        setGuiCurveHasChanged(view, dimension, true);
    } else {
        if (holder) holder->setHasAnimation(true);
        guiCurveCloneInternalCurve(eCurveChangeReasonFromEngine, view, dimension, reason);
        evaluateValueChange(dimension, key.getTime(), view, reason);
    }
    return added;
}

template <typename T>
bool Knob<T>::onKeyFrameSet(double time, ViewSpec view, int dimension) {
    if (!canAnimate() || !isValidDimension(dimension)) return false;
    // As in setKeyFrame, and before the text of the key is stored.
    const bool takesValues = holderTakesValues();
    const ScopedChanges changes(takesValues ? getHolder() : nullptr);
    if (takesValues) dequeueValuesSet(false);
    const T value = getValueAtTime(time, dimension, view);
    KeyFrame key = makeKeyFrame(time, value, dimension);
    storeKeyText(value, &key);
    return setKeyFrame(key, view, dimension, eValueChangedReasonUserEdited);
}

template <typename T>
bool Knob<T>::onKeyFrameSet(double /*time*/, ViewSpec view, const KeyFrame& key, int dimension) {
    return setKeyFrame(key, view, dimension, eValueChangedReasonUserEdited);
}

template <typename T>
void Knob<T>::copyValuesFromCurve(int dimension) {
    _state->store(dimension, getValueAtTime(getCurrentTime(), dimension));
}

}  // namespace Ombrix
