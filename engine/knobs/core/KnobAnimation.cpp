// Which curve a dimension uses, and what it holds.

#include <stdexcept>

#include "engine/animation/Curve.h"
#include "engine/knobs/core/DimensionSet.h"
#include "engine/knobs/core/KnobCurves.h"
#include "engine/knobs/core/KnobHolder.h"
#include "engine/knobs/core/KnobI.h"
#include "engine/knobs/core/KnobLinks.h"
#include "engine/knobs/expression/KnobExpressions.h"
#include "engine/knobs/value/Knob.h"

namespace Ombrix {
namespace {

// Answers none for a dimension with an expression, or without keys, a holder or an application.
AnimationLevelEnum levelAtTimelineFrame(const KnobI& knob, ViewSpec view, int dimension) {
    const KnobHolder* holder = knob.getHolder();
    const CurvePtr curve = knob.getCurve(view, dimension);
    if (!curve || !knob.isAnimated(dimension, view) || knob.hasExpression(dimension) || !holder ||
        !holder->hasApplication()) {
        return eAnimationLevelNone;
    }
    const double frame = holder->getTimelineFrame();
    // The range is one frame long, so a key at 10.5 counts as being on frame 10.
    return curve->getNKeyFramesInRange(frame, frame + 1.) > 0 ? eAnimationLevelOnKeyframe
                                                              : eAnimationLevelInterpolatedValue;
}

/// The curve that the keyframe queries read, if any: within a scope of shown values, the widget's.
CurvePtr queriedCurve(const KnobI& knob, ViewSpec view, int dimension) {
    if (!knob.canAnimate()) return nullptr;
    // Falls back to the parameter's own curve when the widget has none to offer.
    CurvePtr shown = ShownValuesScope::active() ? knob.getGuiCurve(view, dimension, /*byPassMaster=*/false) : nullptr;
    return shown ? shown : knob.getCurve(view, dimension);
}

}  // namespace

// Null for a dimension out of range. A linked dimension answers with its master's curve unless
// `byPassMaster` is set. The view is only passed on to the master: the parameter's own curves are
// kept by dimension alone.
CurvePtr KnobI::getCurve(ViewSpec view, int dimension, bool byPassMaster) const {
    if (!isValidDimension(dimension)) return {};
    if (!byPassMaster) {
        const auto [masterDimension, master] = getMaster(dimension);
        if (master) return master->getCurve(view, masterDimension);
    }
    return _curves->curves[dimension];
}

// Unlike getCurve(), also null when the parameter cannot animate. Without a widget, the curve held
// in `_curves` stands in for the widget's.
CurvePtr KnobI::getGuiCurve(ViewSpec view, int dimension, bool byPassMaster) const {
    if (!isValidDimension(dimension) || !canAnimate()) return {};
    if (!byPassMaster) {
        const auto [masterDimension, master] = getMaster(dimension);
        if (master) return master->getGuiCurve(view, masterDimension);
    }
    const KnobGuiIPtr gui = getKnobGuiPointer();
    return gui ? gui->getCurve(view, dimension) : _curves->heldGuiCurve(dimension);
}

const std::vector<CurvePtr>& KnobI::getCurves() const {
    return _curves->curves;
}

// Replaces whatever the widget's curve held by the parameter's own keys, never a master's. A
// user's edit sends no redraw from here.
void KnobI::guiCurveCloneInternalCurve(CurveChangeReason curveReason, ViewSpec view, int dimension,
                                       ValueChangedReasonEnum reason) {
    const CurvePtr guiCurve = getGuiCurve(view, dimension, true);
    if (!guiCurve) return;
    guiCurve->clone(*_curves->curves[dimension]);
    if (reason != eValueChangedReasonUserEdited) {
        notify(&KnobSignalSlotHandler::redrawGuiCurve, curveReason, view, dimension);
    }
}

bool KnobI::isAnimated(int dimension, ViewSpec view) const {
    // The stored-values test comes first because it is usually one cached read, which spares the
    // search for the curve.
    return !readsStoredValues() && getKeyFramesCount(view, dimension) > 0;
}

bool KnobI::hasAnimation() const {
    if (readsStoredValues()) return false;
    for (int i = 0; i < getDimension(); ++i) {
        // An expression counts as animation even when the dimension has no key.
        if (hasExpression(i) || isAnimated(i)) return true;
    }
    return false;
}

// True when no dimension has an expression, a master or a key. The answer is cached in one atomic
// word with the generation it was worked out for: generation 6 and true are stored as 13, which
// gives back 6 when shifted right and 1 in the lowest bit. At generation 7 the word no longer
// matches, and the loop runs again. A change to an expression or a link that neither moves the
// generation on nor resets the word would go unnoticed.
bool KnobI::readsStoredValues() const {
    // The cache describes the parameter's own curves, while queries within this scope read the
    // widget's, so it cannot answer for them.
    if (ShownValuesScope::active()) return false;
    const std::uint64_t generation = Curve::keyedGeneration();
    if (const std::uint64_t known = _readsStoredValues.load(std::memory_order_acquire); known >> 1 == generation) {
        return known & 1;
    }
    // Read after the generation: a change that lands meanwhile moves it on, and the next read works this out again.
    bool stored = true;
    for (int i = 0; stored && i < getDimension(); ++i) {
        // Looks at the curves directly, because isAnimated() calls this method and would recurse
        // without end.
        const CurvePtr curve = canAnimate() ? _curves->curves[i] : nullptr;
        stored = !_expressions->has(i) && !_links->master(i).second && !(curve && curve->getKeyFramesCount() > 0);
    }
    // Flag and generation share one word, so a reader on another thread cannot pair the flag with
    // the wrong generation.
    _readsStoredValues.store(generation << 1 | std::uint64_t{stored}, std::memory_order_release);
    return stored;
}

void KnobI::setAnimationEnabled(bool enabled) {
    const KnobHolder* holder = getHolder();
    // The request is ignored when the holder forbids animation; a parameter without a holder
    // decides for itself.
    if (canAnimate() && (!holder || holder->allowsKnobAnimation())) _curves->animationEnabled = enabled;
}

bool KnobI::isAnimationEnabled() const {
    return canAnimate() && _curves->animationEnabled;
}

// Throws for a dimension out of range. For a linked dimension, the master's level is worked out
// afresh before it is read, so this query can store a new level there and notify the master's
// widget.
AnimationLevelEnum KnobI::getAnimationLevel(int dimension) const {
    if (!isValidDimension(dimension)) throw std::invalid_argument("Knob::getAnimationLevel(): Dimension out of range");
    const auto [masterDimension, master] = getMaster(dimension);
    if (!master) return _curves->states[dimension].level;
    master->checkAnimationLevel(ViewSpec(0), masterDimension);
    return master->getAnimationLevel(masterDimension);
}

void KnobI::checkAnimationLevel(ViewSpec view, int dimension) {
    bool changed = false;
    for (const int i : expandDimension(dimension, getDimension())) {
        const AnimationLevelEnum level = levelAtTimelineFrame(*this, view, i);
        // exchange() hands back the old level, so storing and comparing are one atomic step. The
        // |= does not cut the evaluation short: each dimension is updated even after a change was
        // found.
        changed |= _curves->states[i].level.exchange(level) != level;
    }
    const KnobGuiIPtr gui = changed ? getKnobGuiPointer() : nullptr;
    // One notification covers all the dimensions, with the `dimension` that the caller gave. The
    // levels are stored even while the widget is frozen.
    if (gui && !gui->isGuiFrozenForPlayback()) notify(&KnobSignalSlotHandler::animationLevelChanged, view, dimension);
}

int KnobI::getKeyFramesCount(ViewSpec view, int dimension) const {
    const CurvePtr curve = queriedCurve(*this, view, dimension);
    return curve ? curve->getKeyFramesCount() : 0;
}

int KnobI::getKeyFrameIndex(ViewSpec view, int dimension, double time) const {
    const CurvePtr curve = queriedCurve(*this, view, dimension);
    // Without a curve the answer is -1.
    return curve ? curve->keyFrameIndex(time) : -1;
}

bool KnobI::getKeyFrameTime(ViewSpec view, int index, int dimension, double* time) const {
    const CurvePtr curve = queriedCurve(*this, view, dimension);
    KeyFrame key;
    // `time` is written only on success, so the caller's value survives a false answer.
    if (!curve || !curve->getKeyFrameWithIndex(index, &key)) return false;
    *time = key.getTime();
    return true;
}

bool KnobI::getFirstKeyFrameTime(ViewSpec view, int dimension, double* time) const {
    return getKeyFrameTime(view, 0, dimension, time);
}

bool KnobI::getLastKeyFrameTime(ViewSpec view, int dimension, double* time) const {
    // Without keys the index asked for is -1, and the curve has to refuse it for the answer to be
    // false.
    return getKeyFrameTime(view, getKeyFramesCount(view, dimension) - 1, dimension, time);
}

bool KnobI::getNearestKeyFrameTime(ViewSpec view, int dimension, double time, double* nearestTime) const {
    const CurvePtr curve = queriedCurve(*this, view, dimension);
    KeyFrame key;
    // As in getKeyFrameTime(), a false answer leaves the output untouched.
    if (!curve || !curve->getNearestKeyFrameWithTime(time, &key)) return false;
    *nearestTime = key.getTime();
    return true;
}

}  // namespace Ombrix
