#pragma once

#include <functional>
#include <list>
#include <vector>

#include "engine/animation/Curve.h"
#include "engine/base/geometry/Transform.h"
#include "engine/knobs/core/KnobI.h"

namespace Ombrix {

/// One edit of the keys of a dimension. It chooses the curve (the widget's while the holder takes no values, else the
/// parameter's own), keeps the texts of a string parameter in step, and tells whoever must know.
class KeyframeEdit {
public:
    /// Where a key goes, as (time, value).
    using Destination = std::function<std::pair<double, double>(const KeyFrame&)>;

    KeyframeEdit(KnobI& knob, ViewSpec view, int dimension);

    /// False when the dimension does not exist or cannot animate; nothing else may be called then.
    explicit operator bool() const { return _curve != nullptr; }
    Curve& curve() const { return *_curve; }
    bool isGuiOnly() const { return _guiOnly; }

    // These change the keys and their texts, and tell nobody.

    /// Answers the times that had a key.
    std::list<double> remove(const std::list<double>& times, bool copyCurveValueFirst);
    /// Answers the truncated times of the removed keys.
    std::list<int> removeBeyond(double time, bool before);
    void replaceAll(const Curve& source);
    /// Replaces each of `keys` by the moved key, and answers the times that they came from; none when it cannot.
    std::vector<double> move(std::vector<KeyFrame>& keys, const Destination& destination,
                             Curve::Landing landing = Curve::Landing::replaces);

    /// Copies the edit to the widget's curve, or marks it as waiting there, and updates the holder's flag.
    void publish();
    /// Reports the change, unless it waits in the widget.
    void evaluate(double time, ValueChangedReasonEnum reason = eValueChangedReasonOmbrixInternalEdited);
    void redraw(CurveChangeReason reason);

private:
    void dropTextsOfRemovedKeys(const std::list<double>& timesBefore);

    KnobI& _knob;
    const ViewSpec _view;
    const int _dimension;
    StringAnimationManager* const _texts;
    CurvePtr _guiCurve;
    CurvePtr _curve;
    bool _guiOnly = false;
};

/// The frame number nearest `time`: beyond the frame numbers, the first or the last of them.
double nearestFrameNumber(double time);

/// As `KnobI::transformValuesAtTime`, for a curve that takes whole frames only: each key goes to the frame number
/// nearest the time that the matrix gives it; one that the matrix keeps at its time stays there.
bool transformValuesToWholeFrames(KnobI& knob, CurveChangeReason reason, ViewSpec view, int dimension,
                                  const Transform::Matrix3x3& matrix, std::vector<KeyFrame>* keys);

/// As `KnobI::moveValuesAtTime`, with each key going to a time of its own, `times[i]` for `keys[i]`, its value kept.
/// An offset and its opposite can leave a key between frames a bit off the time it had: an undo that knows that time
/// puts the key back there exactly.
bool moveValuesToTimes(KnobI& knob, CurveChangeReason reason, ViewSpec view, int dimension,
                       const std::vector<double>& times, std::vector<KeyFrame>* keys);

/// As `KnobI::deleteValueAtTime` at each of `times` in turn, the first one alone told to copy the curve's value first,
/// in one edit of the curve: the keys go at once, the editors redraw once, and then each removed key is announced as
/// its lone removal announces it. Main thread.
void removeKeysAnnouncingEach(KnobI& knob, CurveChangeReason reason, const std::list<double>& times, ViewSpec view,
                              int dimension, bool copyCurveValueFirst);

/// One key's new interpolation; the key as the change leaves it goes to `key` when given.
struct InterpolationChange {
    double time;
    KeyframeTypeEnum interpolation;
    KeyFrame* key;
};

/// As `KnobI::setInterpolationAtTime` for each of `changes` in turn, in one edit of the curve: the keys change in
/// that order, the editors redraw once, and then each changed key is announced as its lone change announces it. False
/// when no key changed. Main thread.
bool setInterpolationsAnnouncingEach(KnobI& knob, CurveChangeReason reason, ViewSpec view, int dimension,
                                     const std::vector<InterpolationChange>& changes);

/// Gives every key of the dimension `interpolation`, in one edit: while a render holds the node, it goes to the
/// widget's curve with the other edits that wait there. The editors are told; the holder is not asked to evaluate,
/// which the caller does once for all the dimensions it changes. False when the dimension has no key.
bool setInterpolationOfAllKeys(KnobI& knob, CurveChangeReason reason, ViewSpec view, int dimension,
                               KeyframeTypeEnum interpolation);

}  // namespace Ombrix
