#pragma once

#include "engine/group/NodeGroup.h"

namespace Ombrix {

/// The tracker node: a group whose tracker context holds the tracks and whose inner Source -> CornerPin ->
/// Transform -> Output chain moves its input by the solved motion. Its parameter changes go to the context.
class TrackerNode : public NodeGroup {
public:
    static EffectInstancePtr BuildEffect(const NodePtr& node);
    explicit TrackerNode(const NodePtr& node);
    ~TrackerNode() override;

    bool isBuiltinTrackerNode() const override { return true; }
    /// The inner chain is the tracker's own business.
    bool isSubGraphUserVisible() const override { return false; }
    std::shared_ptr<TrackerContextI> createTrackerContext() override;
    bool knobChanged(KnobI* knob, ValueChangedReasonEnum reason, ViewSpec view, double time,
                     bool originatedFromMainThread) override;
    /// The context sets the corner pin's "from" points from the first input, and its pattern-matching tracks follow
    /// the input.
    void onInputChanged(int inputNb) override;
    /// The panel shows what the loaded transform type and motion type call for.
    void onKnobsLoaded() override;
};

}  // namespace Ombrix
