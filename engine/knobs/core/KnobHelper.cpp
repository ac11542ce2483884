// The steps that the value types share to copy animation and to catch up after a render.

#include "engine/knobs/core/KnobHelper.h"

#include <algorithm>

#include "engine/animation/Curve.h"
#include "engine/animation/StringAnimationManager.h"
#include "engine/knobs/core/KnobCurves.h"
#include "engine/knobs/core/KnobHolder.h"

namespace Ombrix {
namespace {

// Copies curves and expressions between parameters, and keeps a dimension's internal curve and its
// widget's curve in step. A copy first turns its dimension arguments into index pairs through
// pairDimensions, then handles one pair at a time. Catching up works through flags in
// _curves->states: marking methods raise them, and cloneGuiCurvesIfNeeded and
// cloneInternalCurvesIfNeeded later lower them and carry the curve across, the first from widget
// to engine, the second the other way. Both add the dimensions they touched to the caller's map,
// where an entry that is already present keeps its reason.
constexpr ViewSpec kAnyView(0);

/// A dimension's own curve and its widget's; either may be missing.
struct OwnCurves {
    OwnCurves(const KnobI& knob, int dimension)
        : internal(knob.getCurve(kAnyView, dimension, true)), gui(knob.getGuiCurve(kAnyView, dimension, true)) {}

    /// What the user sees.
    const CurvePtr& shown() const { return gui ? gui : internal; }

    CurvePtr internal;
    CurvePtr gui;
};

}  // namespace

KnobHelper::KnobHelper(KnobHolder* holder, const std::string& label, int dimension, bool declaredByPlugin)
    : KnobI(holder, label, dimension, declaredByPlugin) {}

std::vector<std::pair<int, int>> KnobHelper::pairDimensions(const KnobI* other, int dimension,
                                                            int otherDimension) const {
    std::vector<std::pair<int, int>> pairs;
    if (!other) return pairs;
    // With -1, dimensions pair up by index as far as the smaller parameter goes, and
    // otherDimension is not looked at: 3 dimensions against 4 give (0,0), (1,1), (2,2).
    if (dimension == -1) {
        for (int i = 0; i < std::min(getDimension(), other->getDimension()); ++i) pairs.emplace_back(i, i);
    } else {
        // An unspecified source dimension means the same index as the target, so (2, -1) becomes
        // the pair (2, 2), provided that both parameters have a dimension 2.
        if (otherDimension == -1) otherDimension = dimension;
        if (isValidDimension(dimension) && other->isValidDimension(otherDimension)) {
            pairs.emplace_back(dimension, otherDimension);
        }
    }
    return pairs;
}

void KnobHelper::cloneCurves(KnobI* other, int offset, const OfxRangeD* range, int dimension, int otherDimension) {
    for (const auto& [own, others] : pairDimensions(other, dimension, otherDimension)) {
        cloneOneCurve(other, offset, range, own, others);
    }
}

void KnobHelper::cloneOneCurve(KnobI* other, int offset, const OfxRangeD* range, int dimension, int otherDimension) {
    const OwnCurves target(*this, dimension);
    const OwnCurves source(*other, otherDimension);
    // The offset moves the keys of a range; a copy without one takes every key where it is.
    if (!range) offset = 0;
    if (target.internal && source.internal) target.internal->clone(*source.internal, offset, range);
    // The widget's curve copies what the source's user sees. If the source has no widget, shown()
    // falls back to its internal curve, so this widget still follows.
    if (target.gui && source.shown()) target.gui->clone(*source.shown(), offset, range);
    checkAnimationLevel(kAnyView, dimension);
}

bool KnobHelper::cloneCurvesAndCheckIfChanged(KnobI* other, bool updateGui, int dimension, int otherDimension) {
    bool changed = false;
    for (const auto& [own, others] : pairDimensions(other, dimension, otherDimension)) {
        // The step stands on the right of |=, which does not short-circuit, so later pairs are
        // copied even after one has reported a change.
        changed |= cloneOneCurveAndCheckIfChanged(other, updateGui, own, others);
    }
    return changed;
}

bool KnobHelper::cloneOneCurveAndCheckIfChanged(KnobI* other, bool updateGui, int dimension, int otherDimension) {
    const OwnCurves target(*this, dimension);
    const OwnCurves source(*other, otherDimension);
    // Past this test source.shown() cannot be null, which the widget copy below relies on. When
    // either internal curve is missing, nothing is copied and no change is reported.
    if (!target.internal || !source.internal) return false;

    // The times must be read before the copy overwrites the curve. They are collected only when
    // signals will need them.
    const std::list<double> oldTimes = updateGui ? target.internal->getKeyFrameTimes() : std::list<double>();
    bool changed = target.internal->cloneAndCheckIfChanged(*source.internal);
    if (target.gui) changed |= target.gui->cloneAndCheckIfChanged(*source.shown());
    if (changed && updateGui) {
        const auto announce = [&](auto signal, const std::list<double>& times) {
            if (times.empty()) return;
            notify(signal, times, ViewSpec::all(), dimension, eValueChangedReasonOmbrixInternalEdited);
        };
        // Removal is signalled before addition, and the two lists are not compared. With old keys
        // at 1 and 10 and new ones at 1 and 20, the first signal carries 1 and 10 and the second 1
        // and 20, so the key at 1 goes and comes back.
        announce(&KnobSignalSlotHandler::multipleKeyFramesRemoved, oldTimes);
        announce(&KnobSignalSlotHandler::multipleKeyFramesSet, target.internal->getKeyFrameTimes());
    }
    // Without updateGui the level is checked even if the curves were equal; with it, only after a
    // change.
    if (changed || !updateGui) checkAnimationLevel(kAnyView, dimension);
    return changed;
}

void KnobHelper::cloneExpressions(KnobI* other, int dimension, int otherDimension) {
    for (const auto& [own, others] : pairDimensions(other, dimension, otherDimension)) {
        if (!other->hasExpression(others)) continue;
        // The text held already is not set again: that would count as a change of expression and take the copies
        // away from the dimensions linked to this one, which a link's refresh may have given them before it came
        // here. One that failed here and works there is set again, to be read anew.
        if (other->getExpression(others) == getExpression(own) &&
            other->isExpressionUsingRetVariable(others) == isExpressionUsingRetVariable(own) &&
            other->isExpressionValid(others) == isExpressionValid(own)) {
            // The expression stays as it is, but the source may hold results that this parameter
            // lacks, so these are still copied.
            cloneExpressionsResults(other, own, others);
            continue;
        }
        cloneOneExpression(other, own, others);
    }
}

bool KnobHelper::cloneExpressionsAndCheckIfChanged(KnobI* other, int dimension, int otherDimension) {
    bool changed = false;
    for (const auto& [own, others] : pairDimensions(other, dimension, otherDimension)) {
        // One of the same text that failed here and works there is set again, to be read anew.
        const bool worksOnlyThere = other->isExpressionValid(others) && !isExpressionValid(own);
        // Unlike cloneExpressions, an identical expression is passed over without copying its
        // results. One that works here but fails there also counts as unchanged, since
        // worksOnlyThere looks in one direction only.
        if (!other->hasExpression(others) ||
            (other->getExpression(others) == getExpression(own) &&
             other->isExpressionUsingRetVariable(others) == isExpressionUsingRetVariable(own) && !worksOnlyThere)) {
            continue;
        }
        cloneOneExpression(other, own, others);
        changed = true;
    }
    return changed;
}

void KnobHelper::cloneOneExpression(KnobI* other, int dimension, int otherDimension) {
    setExpressionInternal(dimension, other->getExpression(otherDimension),
                          other->isExpressionUsingRetVariable(otherDimension), true, false);
    cloneExpressionsResults(other, dimension, otherDimension);
}

void KnobHelper::renumberStringKeys() {
    // The pointer is null for a type that animates no text, and the loop condition then ends the
    // loop before its first pass.
    StringAnimationManager* texts = getStringAnimation();
    for (int i = 0; texts && i < getDimension(); ++i) {
        const OwnCurves curves(*this, i);
        if (curves.internal) texts->renumber(*curves.internal);
        if (curves.gui) texts->renumber(*curves.gui);
    }
}

void KnobHelper::setGuiCurveHasChanged(ViewSpec, int dimension, bool changed) {
    // Only the flag is written. The stored reason stays as it was, unlike in markGuiCurveChanged.
    if (isValidDimension(dimension)) _curves->states[dimension].guiCurveChanged = changed;
}

void KnobHelper::markGuiCurveChanged(int dimension, ValueChangedReasonEnum reason) {
    if (!isValidDimension(dimension)) return;
    KnobCurves::DimensionState& state = _curves->states[dimension];
    // exchange returns the former flag, so only the edit that raises it records a reason. If two
    // edits come before the next catch-up, the second one's reason is dropped.
    if (!state.guiCurveChanged.exchange(true)) state.guiCurveReason = reason;
}

bool KnobHelper::hasGuiCurveChanged(ViewSpec, int dimension) const {
    return isValidDimension(dimension) && _curves->states[dimension].guiCurveChanged;
}

void KnobHelper::setInternalCurveHasChanged(ViewSpec, int dimension, bool changed) {
    if (isValidDimension(dimension)) _curves->states[dimension].internalCurveChanged = changed;
}

void KnobHelper::cloneGuiCurvesIfNeeded(ModifiedDimensions& modifiedDimensions) {
    bool anyChanged = false;
    for (int i = 0; i < getDimension(); ++i) {
        KnobCurves::DimensionState& state = _curves->states[i];
        // The flag is lowered before the curve is copied. An edit that arrives during the copy
        // raises it again and is picked up by the next call, where clearing it afterwards would
        // lose that edit.
        if (!state.guiCurveChanged.exchange(false)) continue;
        // Resetting the stored reason gives a flag raised through setGuiCurveHasChanged, which
        // records none, the reason of a user edit.
        const ValueChangedReasonEnum reason = state.guiCurveReason.exchange(eValueChangedReasonUserEdited);
        const OwnCurves curves(*this, i);
        if (curves.gui) curves.internal->clone(*curves.gui);
        _curves->takeHeldGuiCurve(i);
        if (StringAnimationManager* texts = getStringAnimation()) {
            // The texts of the keys that the widget removed were kept for the render until now.
            texts->renumber(*curves.internal);
            texts->removeKeyFramesNotOn(*curves.internal);
        }
        modifiedDimensions.emplace(i, reason);
        anyChanged = true;
    }
    KnobHolder* holder = getHolder();
    // The holder is asked once, after all dimensions have their new curves, and only if one of
    // them changed.
    if (anyChanged && holder) holder->updateHasAnimation();
}

void KnobHelper::cloneInternalCurvesIfNeeded(ModifiedDimensions& modifiedDimensions) {
    for (int i = 0; i < getDimension(); ++i) {
        // As with the widget's flag, it is lowered first so that a change made meanwhile is not
        // lost.
        if (!_curves->states[i].internalCurveChanged.exchange(false)) continue;
        guiCurveCloneInternalCurve(eCurveChangeReasonFromEngine, kAnyView, i, eValueChangedReasonOmbrixInternalEdited);
        modifiedDimensions.emplace(i, eValueChangedReasonOmbrixInternalEdited);
    }
}

}  // namespace Ombrix
