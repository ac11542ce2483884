#pragma once

#include <QPointF>

#include "engine/base/geometry/RectD.h"
#include "engine/base/geometry/RenderScale.h"
#include "engine/base/geometry/ViewIdx.h"
#include "engine/effect/KeySymbols.h"

namespace Ombrix {

/// What the tracker node asks of its viewer interaction when one of its buttons, menu actions or keys is used, or when
/// the magnified pattern may need a new picture. Main thread.
class TrackerNodeInteractI {
public:
    virtual ~TrackerNodeInteractI() = default;

    /// Moves the selected tracks by one step; false when nothing moved.
    virtual bool nudgeSelectedTracks(int x, int y) = 0;
    virtual void onStopButtonClicked() = 0;
    virtual void onTrackBwClicked() = 0;
    virtual void onTrackPrevClicked() = 0;
    virtual void onTrackFwClicked() = 0;
    virtual void onTrackNextClicked() = 0;
    virtual void onTrackRangeClicked() = 0;
    virtual void onTrackAllKeyframesClicked() = 0;
    virtual void onTrackCurrentKeyframeClicked() = 0;
    virtual void onClearAllAnimationClicked() = 0;
    virtual void onClearBwAnimationClicked() = 0;
    virtual void onClearFwAnimationClicked() = 0;
    virtual void onUpdateViewerClicked(bool update) = 0;
    virtual void onCenterViewerButtonClicked(bool center) = 0;
    virtual void onSetKeyframeButtonClicked() = 0;
    virtual void onRemoveKeyframeButtonClicked() = 0;
    virtual void onResetOffsetButtonClicked() = 0;
    virtual void onResetTrackButtonClicked() = 0;
    virtual void onAddTrackClicked(bool adding) = 0;

    /// Renders the magnified pattern of the selected track again.
    virtual void refreshSelectedMarkerTexture() = 0;
    virtual bool isMagWindowVisible() const = 0;

    // The node's overlay: the viewer's events reach the interaction through these. `viewportPos` is in widget pixels,
    // `pos` canonical. Each answers whether it used the event; by default nothing is drawn or used.

    virtual void drawOverlay(double /*time*/, const RenderScale& /*scale*/, ViewIdx /*view*/) {}
    virtual bool onOverlayPenDown(double /*time*/, const RenderScale& /*scale*/, ViewIdx /*view*/,
                                  const QPointF& /*viewportPos*/, const QPointF& /*pos*/, double /*pressure*/,
                                  double /*timestamp*/, PenType /*pen*/) {
        return false;
    }
    virtual bool onOverlayPenDoubleClicked(double /*time*/, const RenderScale& /*scale*/, ViewIdx /*view*/,
                                           const QPointF& /*viewportPos*/, const QPointF& /*pos*/) {
        return false;
    }
    virtual bool onOverlayPenMotion(double /*time*/, const RenderScale& /*scale*/, ViewIdx /*view*/,
                                    const QPointF& /*viewportPos*/, const QPointF& /*pos*/, double /*pressure*/,
                                    double /*timestamp*/) {
        return false;
    }
    virtual bool onOverlayPenUp(double /*time*/, const RenderScale& /*scale*/, ViewIdx /*view*/,
                                const QPointF& /*viewportPos*/, const QPointF& /*pos*/, double /*pressure*/,
                                double /*timestamp*/) {
        return false;
    }
    virtual bool onOverlayKeyDown(double /*time*/, const RenderScale& /*scale*/, ViewIdx /*view*/, Key /*key*/,
                                  KeyboardModifiers /*modifiers*/) {
        return false;
    }
    virtual bool onOverlayKeyUp(double /*time*/, const RenderScale& /*scale*/, ViewIdx /*view*/, Key /*key*/,
                                KeyboardModifiers /*modifiers*/) {
        return false;
    }
    virtual bool onOverlayKeyRepeat(double /*time*/, const RenderScale& /*scale*/, ViewIdx /*view*/, Key /*key*/,
                                    KeyboardModifiers /*modifiers*/) {
        return false;
    }
    virtual bool onOverlayFocusGained(double /*time*/, const RenderScale& /*scale*/, ViewIdx /*view*/) { return false; }
    virtual bool onOverlayFocusLost(double /*time*/, const RenderScale& /*scale*/, ViewIdx /*view*/) { return false; }
    virtual void onInteractViewportSelectionUpdated(const RectD& /*rectangle*/, bool /*onRelease*/) {}
    virtual void onInteractViewportSelectionCleared() {}
};

}  // namespace Ombrix
