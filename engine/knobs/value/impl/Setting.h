/*
 * Carries a new value from a caller to storage, or to a key on the curve. A set is first offered
 * to the widget, which may take it over for undo; next it is deferred if the holder cannot take
 * values now; otherwise it is applied and reported for evaluation. Sets that were deferred earlier
 * are applied before a direct one, and a single report covers them all. The counter
 * `setsInProgress` marks sets made while another is running, so that they are not relayed again.
 * The public overloads differ in the reason they pass and in whether they allow automatic keys.
 */
#pragma once

// Knob: the three roads of a set. It is relayed to the widget's undo stack, deferred, or applied at once.

#include <cmath>

#include "engine/animation/Curve.h"
#include "engine/base/threading/MainThread.h"
#include "engine/knobs/core/KnobHolder.h"
#include "engine/knobs/value/ValueChangesBlocker.h"
#include "engine/knobs/value/impl/KnobValueState.h"

namespace Ombrix {

/// Makes the sets of a scope one undo command, if they come from an overlay interaction.
class InteractionUndoGroup {
public:
    // The holder is kept only if the group applies, so a null `_holder` tells the destructor that
    // there is no level to reset.
    explicit InteractionUndoGroup(KnobHolder* holder)
        : _holder(holder && holder->isDoingInteractAction() && !holder->isApplicationCreatingPythonGroup() ? holder
                                                                                                           : nullptr) {
        // The first set relayed in the scope opens a new command, and relayToWidget then switches
        // the level so that later ones join it.
        if (_holder) _holder->setMultipleParamsEditLevel(KnobHolder::eMultipleParamsEditNewCommand);
    }
    // Destructors are noexcept by default, and an exception from the call below would then end the
    // program.
    ~InteractionUndoGroup() noexcept(false) {
        if (_holder) _holder->setMultipleParamsEditLevel(KnobHolder::eMultipleParamsEditNone);
    }
    InteractionUndoGroup(const InteractionUndoGroup&) = delete;
    InteractionUndoGroup& operator=(const InteractionUndoGroup&) = delete;

private:
    KnobHolder* const _holder;
};

/// The dimension under which one report covers a set of `dimension` and the deferred sets that went before it.
inline int dimensionToReport(int dimension, const KnobHelper::ModifiedDimensions& caughtUp) {
    // True if some other dimension was caught up. For dimension 1, an empty set or {1} gives 1,
    // while {0} or {0, 1} gives -1, which stands for all dimensions.
    return caughtUp.size() > caughtUp.count(dimension) ? -1 : dimension;
}

template <typename T>
SetValueResultEnum Knob<T>::setValue(const T& value, ViewSpec view, int dimension, ValueChangedReasonEnum reason,
                                     KeyFrame* newKey, bool hasChanged) {
    if (!isValidDimension(dimension)) return eSetValueResultUnchanged;
    // Relaying comes before any storage: the widget makes its own set in return, and storing here
    // as well would do the work twice.
    if (relayToWidget(value, std::nullopt, view, dimension, reason)) return eSetValueResultNoKeyframe;

    const double time = getCurrentTime();
    if (!holderTakesValues()) {
        // The main thread keys a dimension that it shows animated: the keys removed in the editors meanwhile are
        // still on the curve that the render reads.
        const CurvePtr shown = isMainThread() ? getGuiCurve(view, dimension, /*byPassMaster=*/false) : nullptr;
        const bool animated = shown ? shown->isAnimated() : isAnimated(dimension, view);
        // A key is planned only if the caller allows one and the dimension is already animated.
        // Without a key time, the deferred set concerns the stored value alone.
        const auto keyTime = newKey && animated ? std::optional(time) : std::nullopt;
        const SetValueResultEnum result = defer({value, dimension, view, reason, keyTime, true, hasChanged});
        // The set is still queued at this point, so the interface is given the new value
        // separately.
        showDeferredValue(value, view, dimension, reason);
        return result;
    }

    // Older sets must go first. Applied later, they would overwrite the newer value stored below.
    const ModifiedDimensions caughtUp = applyDeferredSets();
    // Stays raised until the function returns, so it also covers the evaluation started by
    // reportSet. Sets made by callbacks meanwhile see a count above 0 and are not relayed.
    const SetInProgress inProgress(_state->setsInProgress);
    SetValueResultEnum result = _state->store(dimension, value) ? eSetValueResultNoKeyframe : eSetValueResultUnchanged;
    // Runs even if the stored value did not change, because the curve may still need a key at this
    // time. The outcome of the key then replaces that of the store.
    if (newKey && shouldAutoKey(dimension, reason)) {
        result = writeAndShowKey(time, value, view, dimension, reason, newKey);
    }
    return reportSet(result, hasChanged, caughtUp, time, view, dimension, reason);
}

template <typename T>
SetValueResultEnum Knob<T>::setValueAtTime(double time, const T& value, ViewSpec view, int dimension,
                                           ValueChangedReasonEnum reason, KeyFrame* newKey, bool hasChanged) {
    // NaN has no place in the time order of a curve, so such a set is dropped.
    if (!isValidDimension(dimension) || std::isnan(time)) return eSetValueResultUnchanged;
    // A parameter that cannot be animated loses the time and takes the value as a plain set.
    if (!isAnimationEnabled()) return setValue(value, view, dimension, reason, newKey, hasChanged);
    if (relayToWidget(value, time, view, dimension, reason)) return eSetValueResultKeyframeCreated;

    if (!holderTakesValues()) {
        // The caller gets its key now, although the curve receives it only when the deferred set
        // is applied.
        if (newKey) *newKey = makeKeyFrame(time, value, dimension);
        return defer({value, dimension, view, reason, time, false, hasChanged});
    }

    const ModifiedDimensions caughtUp = applyDeferredSets();
    const SetValueResultEnum result = writeAndShowKey(time, value, view, dimension, reason, newKey);
    return reportSet(result, hasChanged, caughtUp, time, view, dimension, reason);
}

// Decides whether a set needs evaluation. An unchanged value is still reported if an earlier set
// of the group changed something or if deferred sets were caught up. Setting (1, 5) over (0, 5)
// shows why: the first set changes its value but is blocked, so the second must report although 5
// was already there.
template <typename T>
SetValueResultEnum Knob<T>::reportSet(SetValueResultEnum result, bool hasChanged, const ModifiedDimensions& caughtUp,
                                      double time, ViewSpec view, int dimension, ValueChangedReasonEnum reason) {
    if (result == eSetValueResultUnchanged) {
        if (!hasChanged && caughtUp.empty()) return result;
        result = eSetValueResultNoKeyframe;
    }
    evaluateValueChange(dimensionToReport(dimension, caughtUp), time, view, reason);
    return result;
}

template <typename T>
bool Knob<T>::holderTakesValues() const {
    // A parameter without a holder has nothing to wait for, so it takes values at once.
    const KnobHolder* holder = getHolder();
    return !holder || holder->isSetValueCurrentlyPossible();
}

template <typename T>
bool Knob<T>::shouldAutoKey(int dimension, ValueChangedReasonEnum reason) const {
    const KnobHolder* holder = getHolder();
    // The comparison depends on the order of the enum: reasons declared before TimeChanged may
    // create keys, the rest may not. A dimension without an animation level gets no automatic key,
    // and neither does a project that is being loaded.
    return reason < eValueChangedReasonTimeChanged && isAnimationEnabled() && holder && holder->hasApplication() &&
           getAnimationLevel(dimension) != eAnimationLevelNone && !holder->isApplicationLoadingProject();
}

/// True if the widget takes the set over. The set that it makes in return is not relayed again.
template <typename T>
bool Knob<T>::relayToWidget(const T& value, std::optional<double> keyTime, ViewSpec view, int dimension,
                            ValueChangedReasonEnum reason) {
    KnobHolder* holder = getHolder();
    // Four cases keep the set here: it does not come from a plug-in, there is no holder, another
    // set is running, or no widget exists to take it.
    if (reason != eValueChangedReasonPluginEdited || !holder || _state->setsInProgress > 0 || !getKnobGuiPointer()) {
        return false;
    }

    if (const auto level = holder->getMultipleParamsEditLevel(); level != KnobHolder::eMultipleParamsEditNone) {
        const bool createNewCommand = level == KnobHolder::eMultipleParamsEditNewCommand;
        // Switched before the signal goes out, so that the next set is appended to this command.
        // `createNewCommand` has already kept the old state for the signal.
        if (createNewCommand) holder->setMultipleParamsEditLevel(KnobHolder::eMultipleParamsEditAppend);
        // Makes the set that the widget answers with count as nested, so it is applied and not
        // sent back to the widget.
        const SetInProgress inProgress(_state->setsInProgress);
        // The 0 given when there is no key time is a filler; the last argument tells the receiver
        // whether the time counts.
        notify(&KnobSignalSlotHandler::appendParamEditChange, reason, ValueRules::toVariant(value), view, dimension,
               keyTime.value_or(0.), createNewCommand, keyTime.has_value());
        return true;
    }
    // The signal below has no room for a time, so outside an edit group a keyed set is left to the
    // caller.
    if (keyTime || !holder->isDoingInteractAction()) return false;
    notify(&KnobSignalSlotHandler::setValueWithUndoStack, ValueRules::toVariant(value), view, dimension);
    return true;
}

// Sets consecutive dimensions as one change. The objects below are destroyed in reverse order, so
// the bracket of changes closes while the undo group is still open.
template <typename T>
void Knob<T>::setSeveral(std::optional<double> keyTime, std::initializer_list<T> values, ViewSpec view,
                         ValueChangedReasonEnum reason, int firstDimension) {
    const InteractionUndoGroup undoGroup(getHolder());
    const ScopedChanges changes(getHolder());
    // Held in an optional so that it can be released before the scope ends, just ahead of the last
    // set.
    std::optional<ValueChangesBlocker> allButLast(std::in_place, *this);

    KeyFrame key;
    bool changed = false;
    int dimension = firstDimension;
    for (const T& value : values) {
        // Compares addresses, not values, so equal values are told apart. With three values the
        // first two are blocked and the third reports for the group.
        if (&value == values.end() - 1) allButLast.reset();
        const SetValueResultEnum result = keyTime
                                              ? setValueAtTime(*keyTime, value, view, dimension, reason, &key, changed)
                                              : setValue(value, view, dimension, reason, &key, changed);
        // Remembers a change for the sets that follow; the last one needs it to report even if its
        // own value is the same.
        changed |= result != eSetValueResultUnchanged;
        ++dimension;
    }
}

template <typename T>
SetValueResultEnum Knob<T>::setValue(const T& value, ViewSpec view, int dimension, bool turnOffAutoKeying) {
    KeyFrame key;
    return setValue(value, view, dimension, eValueChangedReasonOmbrixInternalEdited,
                    turnOffAutoKeying ? nullptr : &key);
}

template <typename T>
SetValueResultEnum Knob<T>::onValueChanged(const T& value, ViewSpec view, int dimension, ValueChangedReasonEnum reason,
                                           KeyFrame* newKey) {
    return setValue(value, view, dimension, reason, newKey);
}

template <typename T>
SetValueResultEnum Knob<T>::setValueFromPlugin(const T& value, ViewSpec view, int dimension) {
    KeyFrame key;
    // Passing a key allows automatic keying, and the plug-in reason is the one that relayToWidget
    // accepts.
    return setValue(value, view, dimension, eValueChangedReasonPluginEdited, &key);
}

template <typename T>
void Knob<T>::setValueAtTime(double time, const T& value, ViewSpec view, int dimension) {
    // Null does not prevent the key here, since a timed set writes one anyway. It means that the
    // caller does not want it back.
    setValueAtTime(time, value, view, dimension, eValueChangedReasonOmbrixInternalEdited, nullptr);
}

template <typename T>
void Knob<T>::setValueAtTimeFromPlugin(double time, const T& value, ViewSpec view, int dimension) {
    setValueAtTime(time, value, view, dimension, eValueChangedReasonPluginEdited, nullptr);
}

template <typename T>
void Knob<T>::setValues(const T& value0, const T& value1, ViewSpec view, ValueChangedReasonEnum reason,
                        int dimensionStartIndex) {
    // With a start index of 1, the two values go to dimensions 1 and 2.
    setSeveral(std::nullopt, {value0, value1}, view, reason, dimensionStartIndex);
}

template <typename T>
void Knob<T>::setValues(const T& value0, const T& value1, const T& value2, ViewSpec view, ValueChangedReasonEnum reason,
                        int dimensionStartIndex) {
    setSeveral(std::nullopt, {value0, value1, value2}, view, reason, dimensionStartIndex);
}

template <typename T>
void Knob<T>::setValues(const T& value0, const T& value1, const T& value2, const T& value3, ViewSpec view,
                        ValueChangedReasonEnum reason) {
    // Four values leave no choice of start, so they go to dimensions 0 to 3.
    setSeveral(std::nullopt, {value0, value1, value2, value3}, view, reason, 0);
}

template <typename T>
void Knob<T>::setValuesAtTime(double time, const T& value0, const T& value1, ViewSpec view,
                              ValueChangedReasonEnum reason, int dimensionStartIndex) {
    setSeveral(time, {value0, value1}, view, reason, dimensionStartIndex);
}

template <typename T>
void Knob<T>::setValuesAtTime(double time, const T& value0, const T& value1, const T& value2, ViewSpec view,
                              ValueChangedReasonEnum reason, int dimensionStartIndex) {
    setSeveral(time, {value0, value1, value2}, view, reason, dimensionStartIndex);
}

template <typename T>
void Knob<T>::setValuesAtTime(double time, const T& value0, const T& value1, const T& value2, const T& value3,
                              ViewSpec view, ValueChangedReasonEnum reason) {
    setSeveral(time, {value0, value1, value2, value3}, view, reason, 0);
}

template <typename T>
int Knob<T>::get_SetValueRecursionLevel() const {
    // The counter that relayToWidget tests; 0 means that no set is running.
    return _state->setsInProgress;
}

}  // namespace Ombrix
