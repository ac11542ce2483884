// The keyframe edits of the curve editor, the dope sheet and scripts.

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>

#include "engine/base/geometry/Transform.h"
#include "engine/knobs/core/KeyframeEdit.h"
#include "engine/knobs/core/KnobGuiI.h"
#include "engine/knobs/core/KnobHolder.h"
#include "engine/knobs/core/KnobI.h"

namespace Ombrix {
namespace {

using Handler = KnobSignalSlotHandler;

// Given with the removal and key-set signals sent from here, and as the reason of removeAnimation.
// It differs from eValueChangedReasonUserEdited, so removeAnimation announces itself and redraws.
constexpr ValueChangedReasonEnum kEditReason = eValueChangedReasonOmbrixInternalEdited;

// Throws where an unusable KeyframeEdit would only end the operation quietly. Callers run it
// before they build the edit, so nothing has changed when it throws.
void checkDimension(const KnobI& knob, int dimension, const std::string& operation) {
    if (!knob.isValidDimension(dimension)) {
        throw std::invalid_argument("KnobHelper::" + operation + "(): Dimension out of range");
    }
}

/// Answers the times whose keys were removed.
std::list<double> removeKeys(KnobI& knob, CurveChangeReason reason, const std::list<double>& times, ViewSpec view,
                             int dimension, bool copyCurveValueFirst) {
    checkDimension(knob, dimension, "deleteValueAtTime");
    KeyframeEdit edit(knob, view, dimension);
    // An empty answer means that nothing changed, and both callers then send no signal.
    if (!edit) return {};
    std::list<double> removed = edit.remove(times, copyCurveValueFirst);
    if (removed.empty()) return {};
    edit.publish();
    // One evaluation stands for the whole set. When times 1 and 5 are asked for and only 5 has a
    // key, the list holds 5 alone and the change is evaluated there, not at 1.
    edit.evaluate(removed.front());
    edit.redraw(reason);
    return removed;
}

// Common path of deleteAnimationBeforeTime and deleteAnimationAfterTime. There is no early return
// when no key lies on that side: the curve is still published and evaluated at the boundary time.
void removeKeysBeyond(KnobI& knob, double time, bool before, ViewSpec view, int dimension,
                      ValueChangedReasonEnum reason) {
    KeyframeEdit edit(knob, view, dimension);
    if (!edit) return;
    const std::list<int> removed = edit.removeBeyond(time, before);
    edit.publish();
    if (reason != eValueChangedReasonUserEdited) edit.redraw(eCurveChangeReasonFromEngine);
    edit.evaluate(time, reason);
    // A parameter's widget puts and takes the marks of its keys itself: taking them here too would take, at its
    // next refresh, the marks that other parameters keep on the same frames.
    if (const KnobGuiIPtr gui = knob.getKnobGuiPointer()) {
        gui->refreshKeyframeMarkers();
    } else if (KnobHolder* holder = knob.getHolder()) {
        holder->removeTimelineKeyframes(removed);
    }
}

// Common path of every move and scale. On entry the times in `keys` name the keys to move; on
// success each element holds the moved key. `destination` works out where a key goes, and
// `landing` what happens when that spot is taken by a key that stays.
bool moveKeys(KnobI& knob, CurveChangeReason reason, ViewSpec view, int dimension, std::vector<KeyFrame>& keys,
              const KeyframeEdit::Destination& destination, double evaluationTime, Curve::Landing landing) {
    KeyframeEdit edit(knob, view, dimension);
    if (!edit || !edit.curve().isAnimated()) return false;
    const std::vector<double> oldTimes = edit.move(keys, destination, landing);
    // A move counts only as a whole: unless there is one old time for each key, the edit is given
    // up before anything is published, signalled or evaluated.
    if (oldTimes.size() != keys.size()) return false;
    edit.publish();
    // oldTimes and keys run in parallel, and keys already holds the results. A key moved from 10
    // to 15 is signalled as 10 and 15, so the old time must come from oldTimes.
    for (std::size_t i = 0; i < keys.size(); ++i) {
        knob.notify(&Handler::keyFrameMoved, view, dimension, oldTimes[i], keys[i].getTime());
    }
    edit.evaluate(evaluationTime);
    edit.redraw(reason);
    return true;
}

bool moveOneKey(KnobI& knob, CurveChangeReason reason, ViewSpec view, int dimension, double time,
                const KeyframeEdit::Destination& destination, double evaluationTime, Curve::Landing landing,
                KeyFrame* newKey) {
    // Keys are looked up by time, so the value given here does not count. The element is
    // overwritten by the moved key.
    std::vector<KeyFrame> keys{KeyFrame(time, 0.)};
    if (!moveKeys(knob, reason, view, dimension, keys, destination, evaluationTime, landing)) return false;
    // Written only after success, so a caller's key is untouched when the answer is false. Null is
    // accepted.
    if (newKey) *newKey = keys.front();
    return true;
}

// A key moved onto another takes its place; a scale, which editors do not stop short of the keys that stay, never
// removes one.
constexpr Curve::Landing kMoveLanding = Curve::Landing::replaces;
// With keys at 10 and 20, scaling only the one at 20 by 0.5 about 0 would land on 10, so the whole
// set is refused. Moving it by -10 instead replaces the key at 10.
constexpr Curve::Landing kScaleLanding = Curve::Landing::isRefused;

// With dt 5 and dv -1, a key at time 10 with value 2 goes to time 15 with value 1.
KeyframeEdit::Destination translation(double dt, double dv) {
    return [dt, dv](const KeyFrame& key) { return std::pair(key.getTime() + dt, key.getValue() + dv); };
}

KeyframeEdit::Destination transformation(const Transform::Matrix3x3& matrix) {
    return [matrix](const KeyFrame& key) {
        // The third coordinate of 1 lets the matrix translate as well as scale. A scale of time by
        // 2 about 10 has the first row 2, 0, -10 and sends time 15 to 20. The third component of
        // the result is not read, so the matrix is taken to be affine.
        const Transform::Point3D point = Transform::matApply(matrix, {key.getTime(), key.getValue(), 1.});
        return std::pair(point.x, point.y);
    };
}

/// Applies `change` to the curve and the index of the key at `time`, then emits `signal`.
template <typename Change>
bool reshapeKey(KnobI& knob, CurveChangeReason reason, ViewSpec view, int dimension, double time,
                void (Handler::*signal)(double, ViewSpec, int), Change change) {
    KeyframeEdit edit(knob, view, dimension);
    // An unusable edit and a time without a key both give -1 and leave the curve alone. The key
    // must stay at `time` during `change`, because the evaluation and the signal below still use
    // that time.
    const int index = edit ? edit.curve().keyFrameIndex(time) : -1;
    if (index == -1) return false;
    change(edit.curve(), index);
    edit.publish();
    edit.evaluate(time);
    edit.redraw(reason);
    knob.notify(signal, time, view, dimension);
    return true;
}

}  // namespace

void KnobI::deleteValuesAtTime(CurveChangeReason reason, const std::list<double>& times, ViewSpec view, int dimension,
                               bool copyCurveValueFirst) {
    const std::list<double> removed = removeKeys(*this, reason, times, view, dimension, copyCurveValueFirst);
    // The signal carries the times that had a key, not the times asked for, and is left out when
    // there were none.
    if (!removed.empty()) notify(&Handler::multipleKeyFramesRemoved, removed, view, dimension, kEditReason);
}

void KnobI::deleteValueAtTime(CurveChangeReason reason, double time, ViewSpec view, int dimension,
                              bool copyCurveValueFirst) {
    if (!removeKeys(*this, reason, {time}, view, dimension, copyCurveValueFirst).empty()) {
        notify(&Handler::keyFrameRemoved, time, view, dimension, kEditReason);
    }
}

void KnobI::onKeyFrameRemoved(double time, ViewSpec view, int dimension, bool copyCurveValueFirst) {
    deleteValueAtTime(eCurveChangeReasonFromEngine, time, view, dimension, copyCurveValueFirst);
}

// Stands in for a row of deleteValueAtTime calls: there is still one keyFrameRemoved for each key,
// but the curve is published, evaluated and redrawn once.
void removeKeysAnnouncingEach(KnobI& knob, CurveChangeReason reason, const std::list<double>& times, ViewSpec view,
                              int dimension, bool copyCurveValueFirst) {
    checkDimension(knob, dimension, "deleteValueAtTime");
    KeyframeEdit edit(knob, view, dimension);
    // The test for an empty list has to come before the call to front below, which is undefined on
    // an empty list.
    if (!edit || times.empty()) return;
    // Alone, the removal at the first time is the one that may copy, and only when that time has a key.
    const bool copy = copyCurveValueFirst && edit.curve().keyFrameIndex(times.front()) >= 0;
    const std::list<double> removed = edit.remove(times, copy);
    if (removed.empty()) return;
    edit.publish();
    // The holder hears of the change at the time of the last removal, as after the removals one by one.
    edit.evaluate(removed.back());
    edit.redraw(reason);
    // Sent after all the removals, so whoever hears the first signal already finds the other keys
    // gone.
    for (const double time : removed) knob.notify(&Handler::keyFrameRemoved, time, view, dimension, kEditReason);
}

bool KnobI::moveValuesAtTime(CurveChangeReason reason, ViewSpec view, int dimension, double dt, double dv,
                             std::vector<KeyFrame>* keys) {
    // `keys` must not be null, unlike the newKey of the single-key edits. A set has no single time
    // of its own, so the change is evaluated at the current time.
    return moveKeys(*this, reason, view, dimension, *keys, translation(dt, dv), getCurrentTime(), kMoveLanding);
}

bool KnobI::moveValueAtTime(CurveChangeReason reason, double time, ViewSpec view, int dimension, double dt, double dv,
                            KeyFrame* newKey) {
    // Evaluated at the time where the key lands, not the one it leaves.
    return moveOneKey(*this, reason, view, dimension, time, translation(dt, dv), time + dt, kMoveLanding, newKey);
}

bool KnobI::transformValuesAtTime(CurveChangeReason reason, ViewSpec view, int dimension,
                                  const Transform::Matrix3x3& matrix, std::vector<KeyFrame>* keys) {
    return moveKeys(*this, reason, view, dimension, *keys, transformation(matrix), getCurrentTime(), kScaleLanding);
}

double nearestFrameNumber(double time) {
    using Limits = std::numeric_limits<int>;
    // Halves go up on both sides of zero: 2.5 gives 3 and -2.5 gives -2, where std::round would
    // give -3. The clamp keeps the result within what an int can hold, so a later conversion is
    // defined.
    return std::clamp(std::floor(time + 0.5), double(Limits::min()), double(Limits::max()));
}

// Like transformValuesAtTime, but the new times are rounded to frames while the values are not.
// Under a scale of 1.5 about 10, a key at 13 goes to 14.5 and then to frame 15.
bool transformValuesToWholeFrames(KnobI& knob, CurveChangeReason reason, ViewSpec view, int dimension,
                                  const Transform::Matrix3x3& matrix, std::vector<KeyFrame>* keys) {
    const KeyframeEdit::Destination toFrame = [matrix](const KeyFrame& key) {
        const double time = key.getTime();
        const Transform::Point3D point = Transform::matApply(matrix, {time, key.getValue(), 1.});
        // The key that the matrix keeps in its place, as a scale keeps the key it scales about, stays there, also
        // where a script put it between frames.
        const bool kept = std::abs(point.x - time) <= 1e-9 * std::max(1., std::abs(time));
        // A kept key gets back its exact own time, without the rounding residue of the matrix: a
        // scale about 10.25 leaves that key at 10.25 instead of pulling it to 10. The tolerance
        // grows with the time, from 1e-9 up to magnitude 1 to 1e-6 at 1000.
        return std::pair(kept ? time : nearestFrameNumber(point.x), point.y);
    };
    return moveKeys(knob, reason, view, dimension, *keys, toFrame, knob.getCurrentTime(), kScaleLanding);
}

bool moveValuesToTimes(KnobI& knob, CurveChangeReason reason, ViewSpec view, int dimension,
                       const std::vector<double>& times, std::vector<KeyFrame>* keys) {
    // times[i] belongs to keys[i], so lists of different lengths are refused before the loop could
    // index past the shorter one.
    if (times.size() != keys->size()) return false;
    std::map<double, double> destinations;
    // A destination function sees a key but not its index, hence the map from old time to new. The
    // lookup is by exact equality, so the times must be those of the curve's keys. If a time
    // occurs twice in `keys`, the later entry wins.
    for (std::size_t i = 0; i < keys->size(); ++i) destinations[(*keys)[i].getTime()] = times[i];
    const KeyframeEdit::Destination toTime = [&destinations](const KeyFrame& key) {
        const auto found = destinations.find(key.getTime());
        // A key without an entry stays where it is, and values never change.
        return std::pair(found == destinations.end() ? key.getTime() : found->second, key.getValue());
    };
    return moveKeys(knob, reason, view, dimension, *keys, toTime, knob.getCurrentTime(), kMoveLanding);
}

bool KnobI::transformValueAtTime(CurveChangeReason reason, double time, ViewSpec view, int dimension,
                                 const Transform::Matrix3x3& matrix, KeyFrame* newKey) {
    // Evaluated at the current time, unlike moveValueAtTime, which evaluates where the key lands.
    return moveOneKey(*this, reason, view, dimension, time, transformation(matrix), getCurrentTime(), kScaleLanding,
                      newKey);
}

bool KnobI::setInterpolationAtTime(CurveChangeReason reason, ViewSpec view, int dimension, double time,
                                   KeyframeTypeEnum interpolation, KeyFrame* newKey) {
    const auto change = [&](Curve& curve, int index) {
        // The key is taken from the result of the call, so newKey receives it with its new
        // interpolation.
        const KeyFrame key = curve.setKeyFrameInterpolation(interpolation, index);
        if (newKey) *newKey = key;
    };
    return reshapeKey(*this, reason, view, dimension, time, &Handler::keyFrameInterpolationChanged, change);
}

// Applies a batch with one publish, one evaluation and one redraw, yet signals each changed key.
// It answers false when none of the times has a key.
bool setInterpolationsAnnouncingEach(KnobI& knob, CurveChangeReason reason, ViewSpec view, int dimension,
                                     const std::vector<InterpolationChange>& changes) {
    KeyframeEdit edit(knob, view, dimension);
    if (!edit) return false;
    std::vector<double> changed;
    for (const InterpolationChange& change : changes) {
        const int index = edit.curve().keyFrameIndex(change.time);
        // A time without a key is skipped, and its change.key is left as it was.
        if (index == -1) continue;
        const KeyFrame key = edit.curve().setKeyFrameInterpolation(change.interpolation, index);
        if (change.key) *change.key = key;
        changed.push_back(change.time);
    }
    if (changed.empty()) return false;
    edit.publish();
    edit.evaluate(changed.back());
    edit.redraw(reason);
    for (const double time : changed) knob.notify(&Handler::keyFrameInterpolationChanged, time, view, dimension);
    return true;
}

bool setInterpolationOfAllKeys(KnobI& knob, CurveChangeReason reason, ViewSpec view, int dimension,
                               KeyframeTypeEnum interpolation) {
    KeyframeEdit edit(knob, view, dimension);
    // An unusable edit and a curve without keys both count as 0, and the answer is then false.
    const int count = edit ? edit.curve().getKeyFramesCount() : 0;
    if (count == 0) return false;
    // The count is taken once, which holds because changing the interpolation neither adds nor
    // removes keys.
    for (int i = 0; i < count; ++i) edit.curve().setKeyFrameInterpolation(interpolation, i);
    // Unlike the other interpolation edits, this one makes no call to evaluate and sends no
    // keyFrameInterpolationChanged.
    edit.publish();
    edit.redraw(reason);
    return true;
}

bool KnobI::moveDerivativesAtTime(CurveChangeReason reason, ViewSpec view, int dimension, double time, double left,
                                  double right) {
    // Needed before reshapeKey, which would only answer false for such a dimension.
    checkDimension(*this, dimension, "moveDerivativesAtTime");
    return reshapeKey(*this, reason, view, dimension, time, &Handler::derivativeMoved, [&](Curve& curve, int index) {
        curve.setKeyFrameInterpolation(eKeyframeTypeFree, index);
        // The tangents are set after the type, so the given slopes are what remains, whatever the
        // change of type did to them.
        curve.setKeyFrameDerivatives(left, right, index);
    });
}

bool KnobI::moveDerivativeAtTime(CurveChangeReason reason, ViewSpec view, int dimension, double time, double derivative,
                                 bool isLeft) {
    checkDimension(*this, dimension, "moveDerivativeAtTime");
    return reshapeKey(*this, reason, view, dimension, time, &Handler::derivativeMoved, [&](Curve& curve, int index) {
        // A broken key may have different slopes on its two sides, so the one not named by isLeft
        // need not follow.
        curve.setKeyFrameInterpolation(eKeyframeTypeBroken, index);
        if (isLeft) {
            curve.setKeyFrameLeftDerivative(derivative, index);
        } else {
            curve.setKeyFrameRightDerivative(derivative, index);
        }
    });
}

void KnobI::cloneCurve(ViewSpec view, int dimension, const Curve& curve) {
    KeyframeEdit edit(*this, view, dimension);
    if (!edit) return;
    // Sent while the old keys are still in the curve, for those who need to look at them before
    // they go.
    notify(&Handler::animationAboutToBeRemoved, view, dimension);
    edit.replaceAll(curve);
    edit.publish();
    // Told once the curve is the new one: those who hear it look at the keys that the parameter has now.
    notify(&Handler::animationRemoved, view, dimension);
    edit.evaluate(getCurrentTime());
    edit.redraw(eCurveChangeReasonFromEngine);
    const std::list<double> times = edit.curve().getKeyFrameTimes();
    // Cloning a curve without keys therefore announces a removal only. The static value is not
    // stored here, unlike in removeAnimationWithReason.
    if (!times.empty()) notify(&Handler::multipleKeyFramesSet, times, view, dimension, kEditReason);
}

void KnobI::removeAnimationWithReason(ViewSpec view, int dimension, ValueChangedReasonEnum reason) {
    checkDimension(*this, dimension, "removeAnimationWithReason");
    KeyframeEdit edit(*this, view, dimension);
    // Without keys there is nothing to remove, so no signal, evaluation or redraw follows.
    if (!edit || !edit.curve().isAnimated()) return;

    // The widget that made a user's edit knows about it already.
    const bool announce = reason != eValueChangedReasonUserEdited;
    if (announce) notify(&Handler::animationAboutToBeRemoved, view, dimension);
    // Has to come before the curve is emptied, which loses the animated value. With linear keys of
    // value 0 at time 0 and 10 at time 10, removal at time 4 leaves 4 as the static value.
    copyValuesFromCurve(dimension);
    edit.replaceAll(Curve());
    edit.publish();
    if (announce) notify(&Handler::animationRemoved, view, dimension);
    edit.evaluate(getCurrentTime(), reason);
    // A user's edit is redrawn too when it reached the widget's curve alone.
    if (announce || edit.isGuiOnly()) edit.redraw(eCurveChangeReasonFromEngine);
}

void KnobI::removeAnimation(ViewSpec view, int dimension) {
    // A type that cannot animate is left alone before the dimension is checked, so an out-of-range
    // dimension does not throw for it.
    if (canAnimate()) removeAnimationWithReason(view, dimension, kEditReason);
}

void KnobI::onAnimationRemoved(ViewSpec view, int dimension) {
    // The user's reason suppresses both removal signals, and the redraw unless the edit is
    // confined to the widget's curve.
    if (canAnimate()) removeAnimationWithReason(view, dimension, eValueChangedReasonUserEdited);
}

void KnobI::deleteAnimationBeforeTime(double time, ViewSpec view, int dimension, ValueChangedReasonEnum reason) {
    // removeKeysBeyond sends no removal signal of its own, here or for deleteAnimationAfterTime;
    // the marks are brought up to date through the widget or the holder.
    removeKeysBeyond(*this, time, true, view, dimension, reason);
}

void KnobI::deleteAnimationAfterTime(double time, ViewSpec view, int dimension, ValueChangedReasonEnum reason) {
    removeKeysBeyond(*this, time, false, view, dimension, reason);
}

}  // namespace Ombrix
