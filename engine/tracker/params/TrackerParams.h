#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/EngineFwd.h"

namespace Ombrix {

/// The value of `transformType`: which internal node the tracks drive, and what an export makes.
enum TrackerTransformNodeEnum {
    eTrackerTransformNodeTransform = 0,
    eTrackerTransformNodeCornerPin = 1,
};

/// The values of `motionType`. None leaves the image as it is.
enum TrackerMotionTypeEnum {
    eTrackerMotionTypeNone = 0,
    eTrackerMotionTypeStabilize,
    eTrackerMotionTypeMatchMove,
    eTrackerMotionTypeRemoveJitter,
    eTrackerMotionTypeAddJitter,
};

/// The parameters of one tracker, on its pages "Tracking" and "Transform", and its internal chain
/// Source -> CornerPin -> Transform -> Output inside the tracker's group, of which the tracker shows the transform and
/// corner-pin parameters as its own copies (editing a copy edits the internal node).
///
/// Everything is held weakly: the tracker's effect owns the parameters and its group the nodes. A getter answers null
/// once its object is gone, and for the internal nodes' copies when the tracker is not a group or the plug-in lacks
/// the parameter. The references never change after construction, so getters may be called from any thread.
class TrackerParams {
public:
    /// Makes the internal chain (only when the node's effect is a group), then the parameters, in panel order.
    /// Throws std::runtime_error when the corner-pin or the transform plug-in is missing.
    explicit TrackerParams(const NodePtr& node);
    ~TrackerParams();
    TrackerParams(const TrackerParams&) = delete;
    TrackerParams& operator=(const TrackerParams&) = delete;

    // Page "Tracking"
    KnobPagePtr trackingPage() const;
    KnobBoolPtr trackRed() const;
    KnobBoolPtr trackGreen() const;
    KnobBoolPtr trackBlue() const;
    KnobDoublePtr maxError() const;
    KnobIntPtr maxIterations() const;
    KnobBoolPtr bruteForcePreTrack() const;
    KnobBoolPtr normalizeIntensities() const;
    KnobDoublePtr preBlurSigma() const;
    KnobIntPtr defaultPatternSize() const;
    KnobIntPtr defaultSearchSize() const;
    KnobChoicePtr defaultMotionModel() const;
    /// The per-track parameters: `enabled`, then `motionModel`. They show the track selected last.
    KnobBoolPtr perTrackEnabled() const;
    KnobBoolPtr autoKeyEnabled() const;
    KnobChoicePtr perTrackMotionModel() const;
    std::vector<KnobIPtr> perTrackKnobs() const;
    KnobBoolPtr exportLink() const;
    KnobButtonPtr exportButton() const;

    // Page "Transform": how the tracks become a transform
    KnobPagePtr transformPage() const;
    KnobChoicePtr transformType() const;
    KnobChoicePtr motionType() const;
    KnobBoolPtr robustModel() const;
    KnobDoublePtr fittingError() const;
    KnobDoublePtr fittingErrorWarnAbove() const;
    KnobStringPtr fittingErrorWarning() const;
    KnobIntPtr referenceFrame() const;
    KnobButtonPtr setReferenceButton() const;
    KnobIntPtr jitterPeriod() const;
    /// Three dimensions: translation, rotation, scale.
    KnobIntPtr smooth() const;
    KnobIntPtr smoothCornerPin() const;
    KnobBoolPtr autoComputeTransform() const;
    KnobButtonPtr computeTransform() const;
    KnobStringPtr transformOutOfDate() const;
    KnobSeparatorPtr transformControlsSeparator() const;
    KnobBoolPtr disableProcess() const;

    // The internal nodes, and the tracker's copies of their parameters
    NodePtr transformNode() const;
    NodePtr cornerPinNode() const;
    KnobDoublePtr translate() const;
    KnobDoublePtr rotate() const;
    KnobDoublePtr scale() const;
    KnobBoolPtr uniform() const;
    KnobDoublePtr skewX() const;
    KnobDoublePtr skewY() const;
    KnobChoicePtr skewOrder() const;
    KnobDoublePtr center() const;
    KnobBoolPtr invert() const;
    KnobChoicePtr filter() const;
    KnobBoolPtr clamp() const;
    KnobBoolPtr blackOutside() const;
    KnobDoublePtr motionBlur() const;
    KnobDoublePtr shutter() const;
    KnobChoicePtr shutterOffset() const;
    KnobDoublePtr shutterCustomOffset() const;
    KnobGroupPtr fromGroup() const;
    KnobGroupPtr toGroup() const;
    /// `index` 0 to 3: the corner pin's from1 .. from4, to1 .. to4 and enable1 .. enable4.
    KnobDoublePtr fromPoint(int index) const;
    KnobDoublePtr toPoint(int index) const;
    KnobBoolPtr enablePoint(int index) const;
    KnobButtonPtr setToInputRod() const;
    /// Hidden: whether the from points were set from the input once.
    KnobBoolPtr fromPointsSet() const;
    /// The corner pin's extra matrix; null when the plug-in has none.
    KnobDoublePtr cornerPinMatrix() const;
    KnobChoicePtr overlayPoints() const;

    // Small shared rules

    /// The value of `autoComputeransform`.
    bool isTransformAutoGenerationEnabled() const;
    /// Shows or hides the warning that the solved parameters are out of date.
    void setTransformOutOfDate(bool outOfDate);
    /// Greys or ungreys the parameters that a running solve reads.
    void setSolverParamsEnabled(bool enabled);
    /// Enables the internal node that `transformType` and `motionType` call for, and shows the parameters that go
    /// with it.
    void refreshVisibilityFromTransformType();
    void refreshVisibilityFromTransformType(TrackerTransformNodeEnum transformType);

private:
    struct Refs;
    void makeInternalNodes(const NodePtr& node, const std::string& prefix);
    void makeTrackingPage(EffectInstance& effect);
    void makeTransformGeneration(EffectInstance& effect);
    void exposeInternalKnobs(EffectInstance& effect);
    void addOverlays(Node& node);
    void makeExportSection(EffectInstance& effect);

    std::unique_ptr<Refs> _refs;
};

}  // namespace Ombrix
