#pragma once

#include <memory>

#include "engine/group/NodeGroup.h"
#include "engine/tracker/node/TrackerNodeKnobs.h"

namespace Ombrix {

/// The tracker node: a group whose tracker context holds the tracks and whose inner Source -> CornerPin ->
/// Transform -> Output chain moves its input by the solved motion. Its parameter changes go to the context.
class TrackerNode : public NodeGroup {
public:
    static EffectInstancePtr BuildEffect(const NodePtr& node);
    explicit TrackerNode(const NodePtr& node);
    ~TrackerNode() override;

    bool isBuiltinTrackerNode() const override { return true; }
    std::string getPluginDescription() const override;
    bool isPluginDescriptionInMarkdown() const override { return true; }
    void getPluginShortcuts(std::list<PluginActionShortcut>* shortcuts) const override;
    bool supportsTiles() const override { return true; }
    bool supportsMultiResolution() const override { return true; }
    bool hasOverlay() const override { return true; }
    /// The node's own parameters, after the context's; none of a plain group's.
    void initializeKnobs() override;
    /// Empty before initializeKnobs.
    const TrackerNodeKnobs& knobs() const { return *_knobs; }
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

private:
    std::unique_ptr<TrackerNodeKnobs> _knobs;
};

}  // namespace Ombrix
