#pragma once

#include <QObject>
#include <QPointF>
#include <functional>
#include <map>
#include <memory>

#include "engine/effect/OverlayActions.h"
#include "engine/EngineFwd.h"
#include "engine/base/geometry/Point.h"
#include "engine/base/geometry/RectD.h"
#include "engine/base/geometry/RectI.h"
#include "engine/base/geometry/RenderScale.h"
#include "engine/base/geometry/ViewIdx.h"
#include "engine/effect/KeySymbols.h"
#include "engine/tracker/node/TrackerNodeInteractI.h"

namespace Ombrix {

class Texture;
class TrackerContext;
class TrackerNode;
struct TrackerNodeKnobs;
class TrackPlacement;

/// What the running drag of the tracker's overlay does. The search-window handles are the range
/// [eTrackerMouseStateDraggingSearchTopLeft, eTrackerMouseStateDraggingSearchLeftEdge], the pattern handles the range
/// [eTrackerMouseStateDraggingPatternTopLeft, eTrackerMouseStateDraggingPatternLeftEdge].
enum TrackerMouseStateEnum {
    eTrackerMouseStateIdle = 0,
    eTrackerMouseStateDraggingCenter,
    eTrackerMouseStateDraggingOffset,
    eTrackerMouseStateDraggingPatternTopLeft,
    eTrackerMouseStateDraggingPatternTopRight,
    eTrackerMouseStateDraggingPatternBottomLeft,
    eTrackerMouseStateDraggingPatternBottomRight,
    eTrackerMouseStateDraggingPatternTopEdge,
    eTrackerMouseStateDraggingPatternRightEdge,
    eTrackerMouseStateDraggingPatternBottomEdge,
    eTrackerMouseStateDraggingPatternLeftEdge,
    eTrackerMouseStateDraggingSearchTopLeft,
    eTrackerMouseStateDraggingSearchTopRight,
    eTrackerMouseStateDraggingSearchBottomLeft,
    eTrackerMouseStateDraggingSearchBottomRight,
    eTrackerMouseStateDraggingSearchTopEdge,
    eTrackerMouseStateDraggingSearchRightEdge,
    eTrackerMouseStateDraggingSearchBottomEdge,
    eTrackerMouseStateDraggingSearchLeftEdge,
    eTrackerMouseStateResizingMagWindow,
    eTrackerMouseStateScalingMagWindow,
    eTrackerMouseStateDraggingInMagWindow,
};

/// The handle under the pointer. The handles of the pattern and of the search window come in the order of their
/// pointer states, each one less.
enum TrackerHoverStateEnum {
    eTrackerHoverNone = 0,
    /// The centre, or the centre plus the offset.
    eTrackerHoverCenter,
    eTrackerHoverPatternTopLeft,
    eTrackerHoverPatternTopRight,
    eTrackerHoverPatternBottomLeft,
    eTrackerHoverPatternBottomRight,
    eTrackerHoverPatternTopEdge,
    eTrackerHoverPatternRightEdge,
    eTrackerHoverPatternBottomEdge,
    eTrackerHoverPatternLeftEdge,
    eTrackerHoverSearchTopLeft,
    eTrackerHoverSearchTopRight,
    eTrackerHoverSearchBottomLeft,
    eTrackerHoverSearchBottomRight,
    eTrackerHoverSearchTopEdge,
    eTrackerHoverSearchRightEdge,
    eTrackerHoverSearchBottomEdge,
    eTrackerHoverSearchLeftEdge,
    /// Shift is held with the pointer inside the magnification window.
    eTrackerHoverMagWindowScaleHint,
};

constexpr bool isSearchWindowHandle(TrackerMouseStateEnum state) {
    return state >= eTrackerMouseStateDraggingSearchTopLeft && state <= eTrackerMouseStateDraggingSearchLeftEdge;
}
constexpr bool isPatternHandle(TrackerMouseStateEnum state) {
    return state >= eTrackerMouseStateDraggingPatternTopLeft && state <= eTrackerMouseStateDraggingPatternLeftEdge;
}

/// The magnification window and the keyframe strip of the magnified track: their pictures, rendered in the
/// background, and where they lie in the viewport. The interaction asks it for new pictures and for hit tests; without
/// one (no GUI) there is no window and nothing is rendered. Main thread.
class TrackerMagnifierI {
public:
    virtual ~TrackerMagnifierI() = default;

    /// (Re)starts the render of the magnified track's picture at the node's current time.
    virtual void refreshSelectedMarkerTexture() = 0;
    /// Starts the render of the thumbnail of the user keyframe `time` of `track`.
    virtual void makeMarkerKeyTexture(int time, const TrackMarkerPtr& track) = 0;
    /// Drops the thumbnail of that keyframe, or all of the track's.
    virtual void removeMarkerKeyTexture(const TrackMarkerPtr& track, int time) = 0;
    virtual void removeAllMarkerKeyTextures(const TrackMarkerPtr& track) = 0;
    /// A background render finished; `watcher` is the object that announced it.
    virtual void onTrackImageRenderingFinished(QObject* watcher) = 0;
    virtual void onKeyFrameImageRenderingFinished(QObject* watcher) = 0;

    /// The window's rectangle in canonical coordinates; false, and `rect` untouched, when there is none: until the
    /// magnified track's picture has arrived.
    virtual bool computeSelectedMarkerCanonicalRect(RectD* rect) const = 0;
    /// `pos` is canonical.
    virtual bool isInsideSelectedMarkerTexture(const QPointF& pos) const = 0;
    virtual bool isNearbySelectedMarkerTextureResizeAnchor(const QPointF& pos) const = 0;
    /// The keyframe whose thumbnail is under the pointer, or INT_MAX. `viewportPos` is `pos` in widget pixels.
    virtual int isInsideKeyFrameTexture(double time, const QPointF& pos, const QPointF& viewportPos) const = 0;
};

/// What the tracker's overlay shows besides the tracks themselves, and what the pointer and keys are doing. Read by
/// the drawing; written by the interaction, and for the pictures by the magnifier. Main thread, no lock.
struct TrackerInteractState {
    /// A click in the viewer creates a track; follows the `addTrack` button and Control+Alt.
    bool addTrackModeActive = false;
    /// Whether Control+Alt, rather than the button, turned add-track mode on.
    bool addTrackModeFromKeys = false;
    /// The pointer at the previous pen event, canonical.
    QPointF lastPenPosition;
    /// Held keys; the left and the right key each count one. Never below 0.
    int controlKeyCount = 0;
    int shiftKeyCount = 0;
    int altKeyCount = 0;
    TrackerMouseStateEnum pointerState = eTrackerMouseStateIdle;
    TrackerHoverStateEnum hoverHandle = eTrackerHoverNone;
    /// The track whose handle, or whose magnification window, is dragged.
    TrackMarkerPtr draggedTrack;
    /// The dragged track as the press found it; the release makes the difference one undo step.
    std::shared_ptr<const TrackPlacement> placementAtPress;
    TrackMarkerPtr hoveredTrack;

    // The magnification window and the keyframe strip.

    /// Thumbnails of the user keyframes, by track and keyframe.
    std::map<std::weak_ptr<TrackMarker>, std::map<int, std::shared_ptr<Texture>>, std::owner_less<>> keyframeTextures;
    std::shared_ptr<Texture> magWindowTexture;
    /// The frame and the pixels of the picture in that texture.
    int magWindowTextureTime = 0;
    RectI magWindowTextureRoI;
    std::weak_ptr<TrackMarker> magnifiedTrack;
    /// The pixel-unpack buffer of the texture uploads; 0 before the first.
    unsigned int pixelBufferId = 0;
    bool magWindowVisible = false;
    /// Both components always equal, within [0.05, 1].
    double magWindowZoomX = 1.;
    double magWindowZoomY = 1.;
    std::weak_ptr<Image> magWindowImage;
    /// From the context's tracking-started to its tracking-finished notification.
    bool trackingInProgress = false;
};

/// The tracker node's viewer interaction: carries out its tool-bar buttons, turns pointer and key events of the viewer
/// into edits of the tracks, and keeps the state that the overlay drawing reads. Made by the node once its parameters
/// exist; holds the node weakly, so that every operation does nothing once the node is gone. Main thread.
class TrackerNodeInteract : public QObject, public TrackerNodeInteractI {
    Q_OBJECT

public:
    /// Connects the node's and its context's notifications to the slots below.
    explicit TrackerNodeInteract(TrackerNode& node);
    ~TrackerNodeInteract() override;

    /// Null once the node or its context is gone.
    std::shared_ptr<TrackerNode> getNode() const;
    TrackerContextPtr getContext() const;
    /// Null once the node is gone.
    const TrackerNodeKnobs* knobs() const;

    const TrackerInteractState& state() const { return _state; }
    TrackerInteractState& state() { return _state; }

    void setMagnifier(const std::shared_ptr<TrackerMagnifierI>& magnifier) { _magnifier = magnifier; }
    TrackerMagnifierI* magnifier() const { return _magnifier.get(); }

    // Buttons, from the node's parameter changes.

    bool nudgeSelectedTracks(int x, int y) override;
    void onStopButtonClicked() override;
    void onTrackBwClicked() override;
    void onTrackPrevClicked() override;
    void onTrackFwClicked() override;
    void onTrackNextClicked() override;
    void onTrackRangeClicked() override;
    void onTrackAllKeyframesClicked() override;
    void onTrackCurrentKeyframeClicked() override;
    void onClearAllAnimationClicked() override;
    void onClearBwAnimationClicked() override;
    void onClearFwAnimationClicked() override;
    void onUpdateViewerClicked(bool update) override;
    void onCenterViewerButtonClicked(bool center) override;
    void onSetKeyframeButtonClicked() override;
    void onRemoveKeyframeButtonClicked() override;
    void onResetOffsetButtonClicked() override;
    void onResetTrackButtonClicked() override;
    void onAddTrackClicked(bool adding) override;
    void refreshSelectedMarkerTexture() override;
    bool isMagWindowVisible() const override { return _state.magWindowVisible; }

    // The overlay. `viewportPos` is in widget pixels, `pos` canonical. Each answers whether it used the event.

    OMBRIX_OVERLAY_ACTION_OVERRIDES_WITH_DOUBLE_CLICK;
    /// Selects the enabled tracks whose centre lies in `rectangle` (canonical, edges included) once it is released.
    void onInteractViewportSelectionUpdated(const RectD& rectangle, bool onRelease) override;
    void onInteractViewportSelectionCleared() override;

    // Pattern editing.

    /// Applies the pointer movement `delta` (canonical) of the handle `state` to the dragged track at `time`.
    void transformPattern(double time, TrackerMouseStateEnum state, const Point& delta);
    /// Whether the point lies within `tolerance` widget pixels of the widget position (x, y) on both axes.
    bool isNearbyPoint(const KnobDoublePtr& knob, double x, double y, double tolerance, double time) const;
    bool isNearbyPoint(const QPointF& point, double x, double y, double tolerance) const;
    /// The end of the tick across the edge from `prev` to `next` at its mid-point `point`, `size` canonical units
    /// along the edge's normal.
    static Point computeMidPointExtent(const Point& prev, const Point& next, const Point& point, const Point& size);

public Q_SLOTS:
    void onTrackingStarted(int step);
    void onTrackingEnded();
    void onContextSelectionChanged(int reason);
    void onKeyframeSetOnTrack(TrackMarkerPtr marker, int key);
    void onKeyframeRemovedOnTrack(TrackMarkerPtr marker, int key);
    void onAllKeyframesRemovedOnTrack(TrackMarkerPtr marker);
    /// A move of a track's centre, offset or search window from anywhere (the table, a script, an undo): the
    /// magnified track's picture is taken again around its new place.
    void onTrackPlacementChanged(TrackMarkerPtr marker, int dimension, int reason);
    void rebuildMarkerTextures();
    void onTrackImageRenderingFinished();
    void onKeyFrameImageRenderingFinished();

private:
    /// Applies `edit` to every selected track, as one undo step named `label` that gives each its placement back.
    void editSelectedTracksAsOneStep(const char* label, const std::function<void(TrackMarker&)>& edit);
    /// Edits the pattern keys of every selected track at the current frame, as one undo step named `label`.
    void editPatternKeysAtCurrentFrame(void (TrackMarker::*edit)(int), const char* label);
    void redrawOverlay() const;
    /// Turns add-track mode on or off, and the `addTrack` button with it.
    void setAddTrackMode(bool active, bool fromKeys);
    /// The track and handle under the pointer, among the enabled tracks, in the context's order.
    struct Hit {
        TrackMarkerPtr track;
        int handle = 0;  ///< A TrackHandle.
        bool selected = false;
    };
    Hit hitTest(const TrackerContext& context, double time, const QPointF& pos) const;
    /// The drag of the pointer state from the last pen position to `pos`; true when something changed.
    bool applyDrag(double time, ViewIdx view, const QPointF& viewportPos, const QPointF& pos);
    /// Whether the magnified track has a picture, and so a window in the viewport.
    bool hasMagWindow() const;
    /// Keeps the dragged track only while it is still one of the node's tracks.
    TrackMarkerPtr liveDraggedTrack(const TrackerContext& context);

    std::weak_ptr<TrackerNode> _node;
    TrackerInteractState _state;
    std::shared_ptr<TrackerMagnifierI> _magnifier;
};

}  // namespace Ombrix
