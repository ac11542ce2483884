#pragma once

// Knob: sets that wait for a render to end, so that it sees the same values from start to finish.

#include <utility>
#include <vector>

#include "engine/animation/Curve.h"
#include "engine/animation/StringAnimationManager.h"
#include "engine/base/threading/MainThread.h"
#include "engine/knobs/core/KnobHolder.h"
#include "engine/knobs/value/impl/KnobValueState.h"

namespace Ombrix {

/// Answers what the set is expected to do.
template <typename T>
SetValueResultEnum Knob<T>::defer(QueuedSetValue<T> set) {
    if (getEvaluateOnChange()) getHolder()->abortAnyEvaluation(true);

    SetValueResultEnum result = eSetValueResultNoKeyframe;
    if (set.keyTime && !showDeferredKey(set, &result)) {
        const CurvePtr curve = getCurve(set.view, set.dimension, /*byPassMaster=*/true);
        KeyFrame existing;
        const bool replaces = curve && curve->getKeyFrameWithTime(*set.keyTime, &existing);
        result = replaces ? eSetValueResultKeyframeChanged : eSetValueResultKeyframeCreated;
    }
    set.valueChangesBlocked = isValueChangesBlocked();
    if (set.keyTime && !isMainThread() && getKnobGuiPointer()) showKeyOnMainThread(set);
    _state->deferredSets.push(std::move(set));
    return result;
}

/// A key set on another thread goes to the editors' curve as soon as the main thread gets to it, in the order of the
/// edits made there; one that the render's end overtakes lands from the queue.
template <typename T>
void Knob<T>::showKeyOnMainThread(QueuedSetValue<T>& set) {
    set.keyShownLater = std::make_shared<std::atomic<int>>(0);
    postToMainThread([weak = weak_from_this(), set]() mutable {
        const auto self = std::dynamic_pointer_cast<Knob<T>>(weak.lock());
        if (!self || self->holderTakesValues() || set.keyShownLater->load() != 0) return;
        SetValueResultEnum shown = eSetValueResultUnchanged;
        int waiting = 0;
        if (self->showDeferredKey(set, &shown)) set.keyShownLater->compare_exchange_strong(waiting, 1);
    });
}

/// A key set on the main thread goes to the curve that the editors show and edit, as their own edits do while the
/// render runs: an edit made there later finds it, and the parameter's curve takes them all at the render's end, in
/// the order they were made. A text for a frame that the render's curve keys stays in the queue, and so does any text
/// that a plug-in interpolates itself: it would reach the render at once.
template <typename T>
bool Knob<T>::showDeferredKey(QueuedSetValue<T>& set, SetValueResultEnum* result) {
    const CurvePtr shown = isMainThread() ? getGuiCurve(set.view, set.dimension, /*byPassMaster=*/true) : nullptr;
    if (!shown) return false;
    if constexpr (ValueRules::isText<T>) {
        const CurvePtr own = getCurve(set.view, set.dimension, /*byPassMaster=*/true);
        const StringAnimationManager* texts = getStringAnimation();
        KeyFrame existing;
        if (!own || !texts || texts->hasCustomInterp() || own->getKeyFrameWithTime(*set.keyTime, &existing)) {
            return false;
        }
    }
    const SetValueResultEnum written = writeKeyOn(*shown, *set.keyTime, set.value, set.dimension, nullptr);
    if (written != eSetValueResultUnchanged) markGuiCurveChanged(set.dimension, set.reason);
    set.keyShown = true;
    *result =
        written == eSetValueResultKeyframeCreated ? eSetValueResultKeyframeCreated : eSetValueResultKeyframeChanged;
    if (written == eSetValueResultUnchanged) return true;
    notify(&KnobSignalSlotHandler::redrawGuiCurve, eCurveChangeReasonFromEngine, set.view, set.dimension);
    if (written == eSetValueResultKeyframeCreated) {
        notify(&KnobSignalSlotHandler::keyFrameSet, *set.keyTime, set.view, set.dimension, set.reason, true);
    }
    return true;
}

template <typename T>
void Knob<T>::showDeferredValue(const T& value, ViewSpec view, int dimension, ValueChangedReasonEnum reason) {
    if (!isMainThread()) return;
    _state->values.with(dimension, [&](auto& d) { d.shownValue = value; });
    if (!isValueChangesBlocked()) {
        // The holder answers the change as the user sees it, with the values that the render holds back.
        const ShownValuesScope shown;
        getHolder()->onKnobValueChanged_public(this, reason, getCurrentTime(), view, true);
    }
    notify(&KnobSignalSlotHandler::valueChanged, view, dimension, reason);
}

/// Applies the queue, oldest first, and answers what has to be reported. Dimension -1 stands for an edit of several.
template <typename T>
KnobHelper::ModifiedDimensions Knob<T>::applyDeferredSets() {
    ModifiedDimensions modified;
    cloneGuiCurvesIfNeeded(modified);

    bool changedSilently = false;
    std::vector<QueuedSetValue<T>> newKeys;
    _state->deferredSets.drain([&](const QueuedSetValue<T>& set) {
        bool changed = set.storesValue && _state->store(set.dimension, set.value);
        if (set.keyTime) {
            // A key shown at once came over with the widget's curve.
            const bool shown = set.keyShown || (set.keyShownLater && set.keyShownLater->exchange(2) == 1);
            const SetValueResultEnum written =
                shown ? eSetValueResultUnchanged : writeKey(*set.keyTime, set.value, set.dimension, nullptr);
            changed = written != eSetValueResultUnchanged;
            if (written == eSetValueResultKeyframeCreated) newKeys.push_back(set);
            setInternalCurveHasChanged(set.view, set.dimension, true);
        }

        if (set.valueChangesBlocked) {
            changedSilently |= changed && !set.keyTime;
        } else if (set.closesEdit && std::exchange(changedSilently, false)) {
            modified.emplace(-1, set.reason);
        } else if (changed) {
            modified.emplace(set.dimension, set.reason);
        }
    });

    cloneInternalCurvesIfNeeded(modified);
    // A key that waited for the render is announced as it lands, as one set at once would be: the time line, the
    // curve editor and the dope sheet show it.
    for (const QueuedSetValue<T>& set : newKeys) {
        notify(&KnobSignalSlotHandler::keyFrameSet, *set.keyTime, set.view, set.dimension, set.reason, true);
    }
    return modified;
}

template <typename T>
bool Knob<T>::dequeueValuesSet(bool disableEvaluation) {
    const ModifiedDimensions modified = applyDeferredSets();
    if (modified.empty()) return false;
    if (disableEvaluation) return true;

    const ScopedChanges changes(getHolder());
    const double time = getCurrentTime();
    for (const auto& [dimension, reason] : modified) evaluateValueChange(dimension, time, ViewIdx(0), reason);
    return true;
}

}  // namespace Ombrix
