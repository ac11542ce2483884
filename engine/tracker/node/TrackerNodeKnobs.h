#pragma once

#include <list>
#include <memory>

#include "engine/EngineFwd.h"

namespace Ombrix {

class EffectInstance;
class TrackerContext;
struct PluginActionShortcut;

/// The tracker node's own parameters: its viewer tool bar, the hidden actions behind the viewer's right-click menu
/// and keys, and the track-range dialog. Held weakly: the node owns them.
struct TrackerNodeKnobs {
    std::weak_ptr<KnobButton> addTrack, trackBW, trackPrevious, stopTracking, trackNext, trackFW, trackRange,
        trackAllKeys, trackCurrentKey, setPatternKey, removePatternKey, clearAnimation, clearAnimationBw,
        clearAnimationFw, refreshViewer, centerViewer, createKeyOnMove, showError, resetTrackOffset, resetTrack;
    std::weak_ptr<KnobInt> magWindowSize;
    std::weak_ptr<KnobChoice> rightClickMenu;
    std::weak_ptr<KnobButton> selectAllMenuAction, removeTracks, nudgeBottomAction, nudgeLeftAction, nudgeRightAction,
        nudgeTopAction;
    std::weak_ptr<KnobGroup> trackRangeDialog;
    std::weak_ptr<KnobInt> firstFrame, lastFrame, frameStep;
    std::weak_ptr<KnobButton> okButton, cancelButton;

    /// Creates them on `effect`, on the context's "Tracking" page after the context's own, fills the viewer tool bar
    /// and hands the context the two viewer toggles.
    void create(EffectInstance& effect, TrackerContext& context);
};

/// The script name of the choice whose entries make a viewer's right-click menu.
constexpr char kTrackerRightClickMenuName[] = "OmbrixOfxParamRightClickMenu";

/// Appends the tracker's default viewer shortcuts.
void appendTrackerShortcuts(std::list<PluginActionShortcut>* shortcuts);

}  // namespace Ombrix
