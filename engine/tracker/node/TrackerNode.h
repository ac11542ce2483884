#pragma once

#include <cstdint>
#include <memory>

#include "engine/effect/OverlayActions.h"
#include "engine/group/NodeGroup.h"
#include "engine/tracker/node/TrackerNodeInteractI.h"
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
    /// The tracking range of the track-range dialog's values: from `start` by `step` to `end`, which is not tracked.
    /// False when there is nothing to track.
    static bool trackRangeFromDialog(std::int64_t first, std::int64_t last, std::int64_t step, int* start, int* end);
    /// The viewer interaction that the node's buttons, keys and overlay drive; the node makes its own with its
    /// parameters. Without one, those changes go to the context like any other.
    void setInteract(const std::shared_ptr<TrackerNodeInteractI>& interact) { _interact = interact; }
    const std::shared_ptr<TrackerNodeInteractI>& getInteract() const { return _interact; }
    void evaluate(bool isSignificant, bool refreshMetadata) override;
    /// The magnified pattern and the keyframe thumbnails follow a change upstream, of which the node is not told.
    void onNodeHashChanged(std::uint64_t hash) override;
    /// The magnified pattern follows the time, except during playback or an interactive drag.
    void refreshExtraStateAfterTimeChanged(bool isPlayback, double time) override;
    /// The context sets the corner pin's "from" points from the first input, and its pattern-matching tracks follow
    /// the input.
    void onInputChanged(int inputNb) override;
    /// The panel shows what the loaded transform type and motion type call for.
    void onKnobsLoaded() override;
    /// A new node's panel shows what the default transform type and motion type call for, as a loaded one does.
    void onEffectCreated(bool mayCreateFileDialog, const CreateNodeArgs& args) override;
    void onInteractViewportSelectionCleared() override;
    void onInteractViewportSelectionUpdated(const RectD& rectangle, bool onRelease) override;

protected:
    // The overlay belongs to the viewer interaction.
    OMBRIX_OVERLAY_ACTION_OVERRIDES_WITH_DOUBLE_CLICK;

private:
    /// Starts tracking over the range of the track-range dialog; false when nothing was started.
    bool trackFromRangeDialog(const TrackerContextPtr& context);
    void closeRangeDialog();

    std::unique_ptr<TrackerNodeKnobs> _knobs;
    std::shared_ptr<TrackerNodeInteractI> _interact;
};

}  // namespace Ombrix
