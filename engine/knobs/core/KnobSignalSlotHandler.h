#pragma once

#include <QObject>
#include <QVariant>
#include <list>

#include "engine/EngineFwd.h"
#include "engine/base/geometry/ViewIdx.h"

namespace Ombrix {

/// A value on its way to the undo stack.
using Variant = QVariant;

/// Carries a parameter's notifications to its widgets and to the parameters linked to it. Signals come from whichever
/// thread made the change; the object itself lives on the main thread. `reason` is a ValueChangedReasonEnum, except
/// in redrawGuiCurve, where it is a CurveChangeReason.
class KnobSignalSlotHandler : public QObject {
    Q_OBJECT

public:
    explicit KnobSignalSlotHandler(const KnobIPtr& knob);

    KnobIPtr getKnob() const { return _knob.lock(); }

    /// Starts or stops mirroring the keyframe signals of a master.
    void follow(const KnobSignalSlotHandler& master);
    void stopFollowing(const KnobSignalSlotHandler& master);

Q_SIGNALS:
    void evaluateOnChangeChanged(bool value);
    void animationLevelChanged(ViewSpec view, int dimension);
    void valueChanged(ViewSpec view, int dimension, int reason);
    void secretChanged();
    void viewerContextSecretChanged();
    void enabledChanged();
    void frozenChanged(bool frozen);
    void keyFrameSet(double time, ViewSpec view, int dimension, int reason, bool added);
    void multipleKeyFramesSet(std::list<double> times, ViewSpec view, int dimension, int reason);
    void multipleKeyFramesRemoved(std::list<double> times, ViewSpec view, int dimension, int reason);
    void keyFrameRemoved(double time, ViewSpec view, int dimension, int reason);
    void keyFrameMoved(ViewSpec view, int dimension, double oldTime, double newTime);
    void derivativeMoved(double time, ViewSpec view, int dimension);
    void keyFrameInterpolationChanged(double time, ViewSpec view, int dimension);
    void redrawGuiCurve(int reason, ViewSpec view, int dimension);
    void animationAboutToBeRemoved(ViewSpec view, int dimension);
    void animationRemoved(ViewSpec view, int dimension);
    void knobSlaved(int dimension, bool slaved);
    void setValueWithUndoStack(QVariant v, ViewSpec view, int dim);
    void appendParamEditChange(int reason, QVariant v, ViewSpec view, int dim, double time, bool createNewCommand,
                               bool setKeyFrame);
    void dirty(bool dirty);
    void minMaxChanged(double mini, double maxi, int index);
    void displayMinMaxChanged(double mini, double maxi, int index);
    void helpChanged();
    void expressionChanged(int dimension);
    void hasModificationsChanged();
    void labelChanged();
    void inViewerContextLabelChanged();
    void dimensionNameChanged(int dimension);

public Q_SLOTS:
    void onAnimationRemoved(ViewSpec view, int dimension);

    // Each copies the master's `dimension` into the dimensions linked to it, and repeats the signal for those.
    void onMasterKeyFrameSet(double time, ViewSpec view, int dimension, int reason, bool added);
    void onMasterKeyFrameRemoved(double time, ViewSpec view, int dimension, int reason);
    void onMasterKeyFrameMoved(ViewSpec view, int dimension, double oldTime, double newTime);
    void onMasterAnimationRemoved(ViewSpec view, int dimension);

private:
    /// Answers the dimensions that were updated.
    std::vector<int> copyFromSender(int masterDimension);

    KnobIWPtr _knob;
};

using KnobSignalSlotHandlerPtr = std::shared_ptr<KnobSignalSlotHandler>;

}  // namespace Ombrix
